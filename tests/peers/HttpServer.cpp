#include "HttpServer.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtCore/QUrlQuery>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QSslConfiguration>
#include <QtNetwork/QSslKey>
#include <QtNetwork/QSslServer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <utility>

namespace peers {

QString HttpServer::Request::path() const {
    const int q = target.indexOf('?');
    return QString::fromLatin1(q < 0 ? target : target.left(q));
}

QString HttpServer::Request::query(const QString& key) const {
    const int q = target.indexOf('?');
    if (q < 0) return {};
    const QUrlQuery uq(QString::fromLatin1(target.mid(q + 1)));
    // Percent codes are decoded, so "a%20b" reads as "a b"; a key that is absent gives an empty
    // string, like a target without "?".
    return uq.queryItemValue(key, QUrl::FullyDecoded);
}

HttpServer::HttpServer(QObject* parent) : QObject(parent), m_server(new QTcpServer(this)) { watch(m_server); }

void HttpServer::watch(QTcpServer* server) {
    // A TLS connection is handed over once its handshake is done.
    connect(server, &QTcpServer::pendingConnectionAvailable, this, [this, server] {
        while (QTcpSocket* s = server->nextPendingConnection()) serve(s);
    });
}

bool HttpServer::listenTls(const QByteArray& certificatePem, const QByteArray& keyPem) {
    auto* server = new QSslServer(this);
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.setLocalCertificate(QSslCertificate(certificatePem, QSsl::Pem));
    config.setPrivateKey(QSslKey(keyPem, QSsl::Rsa, QSsl::Pem));
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(config);
    // Deleting the plain server also ends its signal connection, which is why the new one needs
    // its own watch() call.
    delete m_server;
    m_server = server;
    m_tls = true;
    watch(server);
    return server->listen(QHostAddress::LocalHost, 0);
}

bool HttpServer::listen() { return listen(0); }

bool HttpServer::listen(quint16 port) { return m_server->listen(QHostAddress::LocalHost, port); }

quint16 HttpServer::port() const { return m_server->serverPort(); }

QString HttpServer::baseUrl() const {
    return (m_tls ? QStringLiteral("https://127.0.0.1:%1") : QStringLiteral("http://127.0.0.1:%1")).arg(port());
}

void HttpServer::serve(QTcpSocket* s) {
    s->setParent(this);
    auto buffer = std::make_shared<QByteArray>();
    connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    connect(s, &QTcpSocket::readyRead, this, [this, s, buffer] {
        buffer->append(s->readAll());
        // One read may bring several requests, or part of one: whole ones are taken in turn, the
        // rest waits in the buffer.
        for (;;) {
            const int headEnd = buffer->indexOf("\r\n\r\n");
            if (headEnd < 0) return;
            Request req;
            const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            req.method = first.value(0);
            req.target = first.value(1);
            for (int i = 1; i < lines.size(); ++i) {
                const int c = lines[i].indexOf(':');
                if (c > 0) req.headers.insert(lines[i].left(c).trimmed().toLower(), lines[i].mid(c + 1).trimmed());
            }
            const int length = req.headers.value("content-length", "0").toInt();
            // With a head of 40 bytes and a length of 5, the request is whole at 49 bytes.
            if (buffer->size() < headEnd + 4 + length) return;
            req.body = buffer->mid(headEnd + 4, length);
            buffer->remove(0, headEnd + 4 + length);
            m_requests.append(req);
            Response r;
            if (m_handler) r = m_handler(req);
            else r.status = 404;
            auto answer = [s, r] {
                if (r.dropConnection) {
                    s->abort();
                    return;
                }
                QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\n";
                out += "Content-Type: " + r.contentType + "\r\n";
                // Without a length the client can tell the end of the body only by the close, so
                // the connection must be shut after writing.
                if (r.unannounced) out += "Connection: close\r\n";
                else out += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
                for (const auto& h : r.headers) out += h.first + ": " + h.second + "\r\n";
                out += "\r\n" + r.body;
                s->write(out);
                if (r.unannounced) s->disconnectFromHost();  // after what was written has gone
            };
            // `answer` holds a bare socket pointer, and the socket deletes itself on disconnect.
            // The guarded pointer skips a held answer whose client has left; the timer has the
            // socket as its context and is dropped with it.
            if (r.held) m_held.append([socket = QPointer<QTcpSocket>(s), answer] {
                if (socket) answer();
            });
            else if (r.delayMs > 0) QTimer::singleShot(r.delayMs, s, answer);
            else answer();
        }
    });
}

void HttpServer::releaseHeld() {
    // The list is emptied before the answers run, so each is sent once, in order of arrival, and
    // one held meanwhile waits for the next release.
    for (const auto& answer : std::exchange(m_held, {})) answer();
}

}  // namespace peers
