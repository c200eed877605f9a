#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>

class QTcpServer;
class QTcpSocket;

namespace peers {

// A broken or hostile HTTP/1.1 service (or HTTP proxy: it answers "GET http://..." the same way) on the
// loopback. It reads each request's head and then plays one way of misbehaving. What it writes is paced by
// what the client reads, so the peer's own memory stays small however long it goes on.
class HostileHttp : public QObject {
    Q_OBJECT
public:
    enum class Play {
        EndlessBody,     // 200 without a length, then bytes for ever
        HugeLength,      // a length of 2^63-1, then bytes for ever
        ChunkOverflow,   // a chunk of 7fffffffffffffff bytes, then bytes for ever
        InterimFlood,    // "100 Continue" answers for ever, never the final one
        Trickle,         // a small answer, one byte every 50 ms
        Silence,         // reads the request and says nothing
        DropAfterRequest,  // reads the request and resets the connection
        Redirect,        // 302 to another page
    };
    explicit HostileHttp(Play play, QObject* parent = nullptr);
    bool listen();
    quint16 port() const;
    // The request line and headers of each request that came, in order.
    const QList<QByteArray>& heads() const { return m_heads; }
    qint64 bytesSent() const { return m_sent; }

private:
    void answer(QTcpSocket* s);
    void feed(QTcpSocket* s);
    Play m_play;
    QTcpServer* m_server;
    QList<QByteArray> m_heads;
    qint64 m_sent = 0;
};

// An HTTP proxy that asks for Digest authentication (RFC 7616, MD5, qop "auth") and, once the credentials
// check, answers the request itself with "through"; a CONNECT it tunnels to the named loopback port.
class DigestProxy : public QObject {
    Q_OBJECT
public:
    DigestProxy(QByteArray user, QByteArray password, QObject* parent = nullptr);
    bool listen();
    quint16 port() const;
    const QList<QByteArray>& heads() const { return m_heads; }
    int challenged() const { return m_challenged; }  // requests answered 407
    int passed() const { return m_passed; }          // requests let through

    // Asks for nothing: every request goes through (a plain proxy).
    void setOpen(bool open) { m_open = open; }

private:
    void serve(QTcpSocket* s);
    bool credentialsHold(const QByteArray& head) const;
    void tunnel(QTcpSocket* s, const QByteArray& authority, const QByteArray& rest);
    QByteArray m_user;
    QByteArray m_password;
    QTcpServer* m_server;
    QList<QByteArray> m_heads;
    int m_challenged = 0;
    int m_passed = 0;
    bool m_open = false;
};

}  // namespace peers
