#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

class QTcpSocket;
class QTcpServer;
class QUdpSocket;

namespace platform {

// A TCP client connection. Stored addresses carry four-digit ports, so ports stay below 10000.
class TcpSocket : public QObject {
    Q_OBJECT
public:
    explicit TcpSocket(QObject* parent = nullptr);
    // Takes over a connection accepted by a TcpServer.
    TcpSocket(QTcpSocket* accepted, QObject* parent);
    ~TcpSocket() override;

    void connectToHost(const QString& host, quint16 port);
    void close();
    bool isConnected() const;
    // A connection attempt is under way (host lookup or connecting).
    bool isConnecting() const;
    // Sends small writes at once instead of coalescing them (no Nagle delay): for peers that read paced
    // single characters. Applies to every connection this socket makes from then on.
    void setLowDelay(bool on);
    bool send(QByteArrayView bytes);
    QByteArray readAvailable();
    // At most `most` of the bytes received so far.
    QByteArray read(qint64 most);
    qint64 bytesAvailable() const;
    // Holds at most `bytes` received and unread (0: no bound); past that the connection itself waits, so a peer
    // that sends faster than it is read is slowed down instead of filling the memory.
    void setReadLimit(qint64 bytes);
    QString peerAddress() const;

signals:
    void connected();
    void disconnected();
    void readyRead();
    void failed(const QString& why);

private:
    void wire();
    QTcpSocket* m_socket;
    bool m_lowDelay = false;
};

class TcpServer : public QObject {
    Q_OBJECT
public:
    explicit TcpServer(QObject* parent = nullptr);
    // Listens on the loopback or every address; port 0 picks a free one.
    Status listen(quint16 port, bool loopbackOnly = false);
    quint16 port() const;
    void close();
signals:
    // The connection belongs to the receiver of the signal (parent it or delete it).
    void accepted(platform::TcpSocket* connection);

private:
    QTcpServer* m_server;
};

class UdpSocket : public QObject {
    Q_OBJECT
public:
    explicit UdpSocket(QObject* parent = nullptr);
    Status bind(quint16 port, bool broadcast = false);
    quint16 port() const;
    bool sendTo(QByteArrayView bytes, const QString& host, quint16 port);
    void close();
signals:
    void received(const QByteArray& datagram, const QString& host, quint16 port);

private:
    QUdpSocket* m_socket;
};

}  // namespace platform
