#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QUrl>

#include <functional>

class QTcpServer;
class QTcpSocket;

namespace peers {

// A small HTTP/1.1 server on the loopback, the base of the simulated online services.
class HttpServer : public QObject {
    Q_OBJECT
public:
    struct Request {
        QByteArray method;
        QByteArray target;     // path and query as sent
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        QString path() const;
        QString query(const QString& key) const;  // decoded value of a query key
    };
    struct Response {
        int status = 200;
        QByteArray body;
        QByteArray contentType = "text/html";
        QList<QPair<QByteArray, QByteArray>> headers;
        int delayMs = 0;        // answer this late (for time-outs)
        bool held = false;      // answer only at releaseHeld(): a client kept in its call until the test lets it go
        bool dropConnection = false;
        bool unannounced = false;  // no length announced: the body, then the connection closed (its end is the close)
    };
    using Handler = std::function<Response(const Request&)>;

    explicit HttpServer(QObject* parent = nullptr);
    bool listen();
    bool listen(quint16 port);  // a given loopback port (0: any free one)
    // Listens on any free loopback port for TLS with the given certificate and key (PEM); requests are read
    // only after the handshake.
    bool listenTls(const QByteArray& certificatePem, const QByteArray& keyPem);
    quint16 port() const;
    QString baseUrl() const;  // "http://127.0.0.1:<port>" ("https://" with TLS)
    void setHandler(Handler h) { m_handler = std::move(h); }
    const QList<Request>& requests() const { return m_requests; }
    // The answers held so far and not yet sent; releaseHeld() sends them (to the connections still open).
    int heldCount() const { return int(m_held.size()); }
    void releaseHeld();

private:
    void serve(QTcpSocket* s);
    void watch(QTcpServer* server);
    QTcpServer* m_server;
    bool m_tls = false;
    Handler m_handler;
    QList<Request> m_requests;
    QList<std::function<void()>> m_held;
};

}  // namespace peers
