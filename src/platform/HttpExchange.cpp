/*
 * Carries one HTTP/1.1 request over a TCP socket, to the server or through a proxy, and reports
 * its end with one signal. start() queues connectToPeer(), the connected socket triggers
 * sendRequest(), and arriving bytes go to readAnswer(), which runs parseHead() and then
 * parseBody() over the shared buffer m_in. Both parsers can be called again with more bytes, since
 * their progress is kept in members. A closing connection passes through connectionEnded(), and
 * every outcome meets in finish(), where m_finished lets the first one win.
 */
#include "platform/HttpExchange.h"

#include <QtCore/QTimer>

namespace platform {

namespace {
constexpr qsizetype kHeadLimit = 64 * 1024;  // an answer's status line and headers
}

HttpExchange::HttpExchange(Request request, QNetworkProxy proxy, QObject* parent)
    : QObject(parent), m_request(std::move(request)), m_proxy(std::move(proxy)) {
    // An HTTP proxy is spoken to here rather than by Qt: this flag picks the peer, the form of the
    // request target and whether a 407 is answered.
    m_viaHttpProxy = m_proxy.type() == QNetworkProxy::HttpProxy || m_proxy.type() == QNetworkProxy::HttpCachingProxy;
}

void HttpExchange::start() {
    if (m_started) return;
    m_started = true;
    // The zero timer keeps finished() from being emitted inside start(); an abort() made before it
    // fires leaves nothing to connect.
    QTimer::singleShot(0, this, [this] {
        if (!m_finished) connectToPeer();
    });
}

void HttpExchange::abort() { finish(HttpReply::Failed, QStringLiteral("Operation canceled")); }

void HttpExchange::connectToPeer() {
    // On the second attempt this runs inside a slot of the old socket, so its signals are cut
    // first and its deletion is deferred.
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
        m_socket->deleteLater();
    }
    // Everything read from an earlier answer is reset, but m_sentCredentials stays, which limits
    // the retry to one.
    m_in.clear();
    m_headDone = false;
    m_chunked = false;
    m_length = -1;
    m_at = 0;
    m_challenge.clear();
    m_reply = HttpReply();

    m_socket = new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::connected, this, &HttpExchange::sendRequest);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpExchange::readAnswer);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpExchange::connectionEnded);
    connect(m_socket, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
        if (error == QAbstractSocket::RemoteHostClosedError) connectionEnded();
        else finish(HttpReply::Failed, m_socket->errorString());
    });
    if (m_viaHttpProxy) {
        m_socket->setProxy(QNetworkProxy::NoProxy);
        m_socket->connectToHost(m_proxy.hostName(), m_proxy.port());
    } else {
        m_socket->setProxy(m_proxy.type() == QNetworkProxy::Socks5Proxy ? m_proxy : QNetworkProxy(QNetworkProxy::NoProxy));
        m_socket->connectToHost(m_request.url.host(), static_cast<quint16>(m_request.url.port(80)));
    }
}

void HttpExchange::sendRequest() {
    const QUrl& url = m_request.url;
    QUrl target = url;
    if (target.path().isEmpty()) target.setPath(QStringLiteral("/"));
    QUrl::FormattingOptions format = QUrl::RemoveFragment | QUrl::RemoveUserInfo | QUrl::FullyEncoded;
    // A proxy is told the whole URL, a server only the path and query.
    if (!m_viaHttpProxy) format |= QUrl::RemoveScheme | QUrl::RemoveAuthority;
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    // QUrl gives an IPv6 host without brackets; they are needed to tell its colons from the one
    // before the port.
    if (host.contains(':')) host = '[' + host + ']';
    if (url.port() != -1 && url.port() != 80) host += ':' + QByteArray::number(url.port());

    QByteArray out = m_request.method + ' ' + target.toEncoded(format) + " HTTP/1.1\r\nHost: " + host + "\r\n";
    if (!m_request.userAgent.isEmpty()) out += "User-Agent: " + m_request.userAgent + "\r\n";
    if (m_request.method != "GET") {
        if (!m_request.contentType.isEmpty()) out += "Content-Type: " + m_request.contentType + "\r\n";
        out += "Content-Length: " + QByteArray::number(m_request.body.size()) + "\r\n";
    }
    if (m_sentCredentials) {
        out += "Proxy-Authorization: Basic " +
               (m_proxy.user() + QLatin1Char(':') + m_proxy.password()).toUtf8().toBase64() + "\r\n";
    }
    out += "Connection: close\r\n\r\n" + m_request.body;
    m_socket->write(out);
}

void HttpExchange::readAnswer() {
    if (m_finished) return;
    m_in += m_socket->readAll();
    if (!parseHead() || !parseBody()) return;

    // A second 407, another scheme or an empty user name falls through and ends as Done with
    // status 407.
    if (m_reply.status == 407 && m_viaHttpProxy && !m_sentCredentials && !m_proxy.user().isEmpty() &&
        m_challenge.trimmed().toLower().startsWith("basic")) {
        // The proxy stopped the request before passing it on: it goes once more, with the credentials.
        m_sentCredentials = true;
        connectToPeer();
        return;
    }
    finish(HttpReply::Done, QString());
}

void HttpExchange::connectionEnded() {
    if (m_finished) return;
    // readAnswer() may replace the socket. The old one is still allocated then, so the pointers
    // differ and the new attempt is left alone.
    const QTcpSocket* ended = m_socket;
    readAnswer();
    if (m_finished || m_socket != ended) return;  // whole, failed, or asked again with the proxy's credentials
    if (m_headDone && !m_chunked && m_length < 0) {
        // No length announced: the answer ends with the connection.
        m_reply.body = m_in;
        finish(HttpReply::Done, QString());
        return;
    }
    finish(HttpReply::Failed, m_headDone || !m_in.isEmpty() ? QStringLiteral("Connection closed before the whole answer")
                                                            : QStringLiteral("Connection closed"));
}

bool HttpExchange::parseHead() {
    // Loops because an interim answer and the final head may arrive in the same read.
    while (!m_headDone) {
        const qsizetype end = m_in.indexOf("\r\n\r\n");
        if (end < 0) {
            if (m_in.size() > kHeadLimit) finish(HttpReply::Failed, QStringLiteral("answer head too long"));
            return false;
        }
        const QList<QByteArray> lines = m_in.left(end).split('\n');
        const QList<QByteArray> status = lines.value(0).trimmed().split(' ');
        bool isNumber = false;
        const int code = status.value(1).toInt(&isNumber);
        if (!status.value(0).startsWith("HTTP/1.") || !isNumber) {
            finish(HttpReply::Failed, QStringLiteral("not an HTTP answer"));
            return false;
        }
        m_in.remove(0, end + 4);
        if (code >= 100 && code < 200) continue;  // an interim answer; the real one follows
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon <= 0) continue;
            const QByteArray name = lines[i].left(colon).trimmed().toLower();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            if (name == "content-length") m_length = value.toLongLong();
            else if (name == "transfer-encoding") m_chunked = value.toLower().contains("chunked");
            else if (name == "proxy-authenticate") m_challenge = value;
        }
        // These statuses have no body whatever their headers say; a length of 0 lets parseBody()
        // finish at once.
        if (code == 204 || code == 304) {
            m_chunked = false;
            m_length = 0;
        }
        m_reply.status = code;
        m_headDone = true;
    }
    return true;
}

bool HttpExchange::parseBody() {
    if (!m_chunked) {
        // A length of -1 means none was announced, so the body waits for connectionEnded().
        if (m_length < 0 || m_in.size() < m_length) return false;
        m_reply.body = m_in.left(m_length);
        return true;
    }
    for (;;) {
        // With "5\r\nhello\r\n" at m_at 0, lineEnd is 1, ten bytes are needed, and m_at moves to
        // 10.
        const qsizetype lineEnd = m_in.indexOf("\r\n", m_at);
        if (lineEnd < 0) break;
        QByteArray sizeText = m_in.mid(m_at, lineEnd - m_at);
        const qsizetype extension = sizeText.indexOf(';');
        if (extension >= 0) sizeText.truncate(extension);
        bool isNumber = false;
        const qint64 size = sizeText.trimmed().toLongLong(&isNumber, 16);
        if (!isNumber || size < 0) {
            finish(HttpReply::Failed, QStringLiteral("bad chunk in the answer"));
            return false;
        }
        if (size == 0) return true;  // the last chunk; trailers are not used
        if (m_in.size() < lineEnd + 2 + size + 2) break;
        m_reply.body += m_in.mid(lineEnd + 2, size);
        m_at = lineEnd + 2 + size + 2;
    }
    // Decoded chunks are already in the reply; only the incomplete one stays, at the buffer's
    // start, for the next read.
    m_in.remove(0, m_at);
    m_at = 0;
    return false;
}

void HttpExchange::finish(HttpReply::Outcome outcome, const QString& error) {
    if (m_finished) return;
    m_finished = true;
    m_reply.outcome = outcome;
    m_reply.error = error;
    if (m_socket) {
        // Disconnected before abort(), which can itself emit signals that would lead back into
        // this object.
        m_socket->disconnect(this);
        m_socket->abort();
    }
    emit finished();
}

}  // namespace platform
