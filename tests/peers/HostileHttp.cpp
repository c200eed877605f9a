/*
 * Runs two loopback peers for testing an HTTP client. The first waits for a whole request head and
 * then misbehaves in the way chosen at construction; its endless answers are topped up as the
 * socket reports bytes written, so the client's reading sets the pace. The second is a proxy that
 * challenges requests until a Digest response checks out, then replies itself or joins the
 * connection to a loopback port. Both work inside Qt signal handlers, so their thread must run an
 * event loop, and each peer owns the sockets it accepted.
 */
#include "HostileHttp.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QMap>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <functional>
#include <memory>

namespace peers {

namespace {
constexpr qint64 kPiece = 64 * 1024;
// With pieces of 64 KiB, four fill an empty socket buffer to exactly this limit and feed() stops.
constexpr qint64 kBacklog = 256 * 1024;  // written ahead of what the client has taken

// Collects what comes on `s` until a head ("\r\n\r\n") is whole, then hands it over once.
void onHead(QTcpSocket* s, QObject* context, std::function<void(const QByteArray& head, const QByteArray& rest)> take) {
    // Held by shared pointers because the handler outlives this call and a lambda that is not
    // mutable cannot change its own copies.
    auto in = std::make_shared<QByteArray>();
    auto done = std::make_shared<bool>(false);
    QObject::connect(s, &QTcpSocket::readyRead, context, [s, in, done, take] {
        // Later bytes are read and thrown away, so they do not pile up in the socket; a second
        // request on the same connection gets no answer of its own.
        if (*done) {
            s->readAll();
            return;
        }
        in->append(s->readAll());
        const qsizetype end = in->indexOf("\r\n\r\n");
        if (end < 0) return;
        *done = true;
        // The head is passed without its blank line; the 4 skips "\r\n\r\n".
        take(in->left(end), in->mid(end + 4));
    });
}

QByteArray md5Hex(const QByteArray& text) { return QCryptographicHash::hash(text, QCryptographicHash::Md5).toHex(); }

// The fields of a "Digest a=b, c="d"" header value.
QMap<QByteArray, QByteArray> digestFields(const QByteArray& value) {
    QMap<QByteArray, QByteArray> out;
    // Starts at the space after the scheme name. A value without a space gives -1, the loop does
    // not run and the map stays empty.
    qsizetype i = value.indexOf(' ');
    while (i >= 0 && i < value.size()) {
        while (i < value.size() && (value[i] == ' ' || value[i] == ',')) ++i;
        const qsizetype eq = value.indexOf('=', i);
        if (eq < 0) break;
        const QByteArray key = value.mid(i, eq - i).trimmed().toLower();
        i = eq + 1;
        QByteArray v;
        if (i < value.size() && value[i] == '"') {
            // A quoted value runs to the next quote, so a comma inside it does not end the field.
            // If the quote is never closed, parsing stops and the fields read so far are kept.
            const qsizetype close = value.indexOf('"', i + 1);
            if (close < 0) break;
            v = value.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            // An unquoted value runs to the next comma, or to the end if there is none: in
            // "qop=auth, nc=00000001" the first value is "auth".
            const qsizetype comma = value.indexOf(',', i);
            v = value.mid(i, comma < 0 ? -1 : comma - i).trimmed();
            i = comma < 0 ? value.size() : comma;
        }
        out.insert(key, v);
    }
    return out;
}

// `name` must be given in lower case, since only the header's side is lowered. The first match
// wins, trimming removes the "\r" left by the split, and a missing header gives an empty value.
QByteArray headerValue(const QByteArray& head, const QByteArray& name) {
    for (const QByteArray& line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name) return line.mid(colon + 1).trimmed();
    }
    return {};
}
}  // namespace

HostileHttp::HostileHttp(Play play, QObject* parent) : QObject(parent), m_play(play), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied.
        while (QTcpSocket* s = m_server->nextPendingConnection()) {
            s->setParent(this);
            onHead(s, s, [this, s](const QByteArray& head, const QByteArray&) {
                m_heads.append(head);
                answer(s);
            });
        }
    });
}

bool HostileHttp::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 HostileHttp::port() const { return m_server->serverPort(); }

void HostileHttp::answer(QTcpSocket* s) {
    // Counts bytes when they are handed to the socket, which can be more than the client has
    // received.
    auto send = [this, s](const QByteArray& bytes) {
        m_sent += bytes.size();
        s->write(bytes);
    };
    // Cases that end in `break` go on to the endless feed below; those that `return` have said all
    // they will say, or leave the rest to a timer.
    switch (m_play) {
    case Play::EndlessBody:
        send("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\n\r\n");
        break;
    case Play::HugeLength:
        send("HTTP/1.1 200 OK\r\nContent-Length: 9223372036854775807\r\n\r\n");
        break;
    case Play::ChunkOverflow:
        send("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n7fffffffffffffff\r\n");
        break;
    // Sends nothing here, because feed() writes the interim answers themselves.
    case Play::InterimFlood:
        break;
    case Play::Trickle: {
        send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
        // A child of the socket, so the ticking ends with it. At 20 bytes a second the promised
        // 100000 bytes would take 5000 seconds.
        auto* timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [send] { send("x"); });
        timer->start(50);
        return;
    }
    case Play::Silence:
        return;
    case Play::DropAfterRequest:
        s->abort();
        return;
    case Play::Redirect:
        send("HTTP/1.1 302 Found\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n");
        return;
    }
    // Each time the socket passes bytes on, the backlog is filled again; the direct call below
    // starts the cycle.
    connect(s, &QTcpSocket::bytesWritten, s, [this, s] { feed(s); });
    feed(s);
}

void HostileHttp::feed(QTcpSocket* s) {
    // Needed before the loop: on a closed socket write() adds nothing to bytesToWrite(), so the
    // loop would not end.
    if (s->state() != QAbstractSocket::ConnectedState) return;
    // An interim piece is 1000 whole answers of 39 bytes, so none is split between pieces. Seven
    // pieces, 273000 bytes, take an empty buffer past the limit.
    const QByteArray piece = m_play == Play::InterimFlood
                                 ? QByteArray("HTTP/1.1 100 Continue\r\nX-Wait: more\r\n\r\n").repeated(1000)
                                 : QByteArray(kPiece, 'x');
    while (s->bytesToWrite() < kBacklog) {
        m_sent += piece.size();
        s->write(piece);
    }
}

DigestProxy::DigestProxy(QByteArray user, QByteArray password, QObject* parent)
    : QObject(parent), m_user(std::move(user)), m_password(std::move(password)), m_server(new QTcpServer(this)) {
    connect(m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* s = m_server->nextPendingConnection()) serve(s);
    });
}

bool DigestProxy::listen() { return m_server->listen(QHostAddress::LocalHost, 0); }

quint16 DigestProxy::port() const { return m_server->serverPort(); }

void DigestProxy::serve(QTcpSocket* s) {
    s->setParent(this);
    // Each request on its own reading of the connection: a client may send the next after a 407.
    auto in = std::make_shared<QByteArray>();
    connect(s, &QTcpSocket::readyRead, s, [this, s, in] {
        in->append(s->readAll());
        for (;;) {
            const qsizetype end = in->indexOf("\r\n\r\n");
            if (end < 0) return;
            const QByteArray head = in->left(end);
            // A request without the header gives an empty value, which converts to 0, so its head
            // alone makes it whole.
            const qsizetype length = headerValue(head, "content-length").toLongLong();
            if (in->size() < end + 4 + length) return;
            // What came after this request. After a 407 it goes back into the buffer and the loop
            // looks at it at once, since no new readyRead may come for bytes already read.
            const QByteArray rest = in->mid(end + 4 + length);
            in->clear();
            m_heads.append(head);
            if (!m_open && !credentialsHold(head)) {
                ++m_challenged;
                s->write("HTTP/1.1 407 Proxy Authentication Required\r\n"
                         "Proxy-Authenticate: Digest realm=\"loopback\", nonce=\"5f3c0a7e91\", qop=\"auth\", "
                         "algorithm=MD5\r\nContent-Length: 0\r\n\r\n");
                *in = rest;
                continue;
            }
            ++m_passed;
            const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
            if (first.value(0) == "CONNECT") {
                // The tunnel sets its own reader on this socket; if this one stayed, it would take
                // bytes meant for the far side.
                disconnect(s, &QTcpSocket::readyRead, s, nullptr);
                tunnel(s, first.value(1), rest);
                return;
            }
            s->write("HTTP/1.1 200 OK\r\nContent-Length: 7\r\n\r\nthrough");
            // Closes after the pending reply has been written, so "through" is not cut off.
            s->disconnectFromHost();
            return;
        }
    });
}

bool DigestProxy::credentialsHold(const QByteArray& head) const {
    const QByteArray value = headerValue(head, "proxy-authorization");
    if (!value.startsWith("Digest ")) return false;
    const auto f = digestFields(value);
    const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
    if (f.value("username") != m_user || f.value("nonce") != "5f3c0a7e91" || f.value("qop") != "auth") return false;
    // The response is computed again from the known password and compared. The method comes from
    // the request line, so a response made for GET does not hold for CONNECT.
    const QByteArray ha1 = md5Hex(m_user + ":" + f.value("realm") + ":" + m_password);
    const QByteArray ha2 = md5Hex(first.value(0) + ":" + f.value("uri"));
    const QByteArray expected =
        md5Hex(ha1 + ":" + f.value("nonce") + ":" + f.value("nc") + ":" + f.value("cnonce") + ":auth:" + ha2);
    return f.value("realm") == "loopback" && f.value("response") == expected;
}

void DigestProxy::tunnel(QTcpSocket* s, const QByteArray& authority, const QByteArray& rest) {
    // A child of the client's socket, so it cannot outlive it.
    auto* far = new QTcpSocket(s);
    const qsizetype colon = authority.lastIndexOf(':');
    // Success is reported once the far side is really connected; bytes the client sent right
    // behind its CONNECT go out first.
    connect(far, &QTcpSocket::connected, s, [s, far, rest] {
        s->write("HTTP/1.1 200 Connection established\r\n\r\n");
        if (!rest.isEmpty()) far->write(rest);
    });
    connect(s, &QTcpSocket::readyRead, far, [s, far] { far->write(s->readAll()); });
    connect(far, &QTcpSocket::readyRead, s, [s, far] { s->write(far->readAll()); });
    // Either side closing closes the other, after what is still waiting to be written.
    connect(far, &QTcpSocket::disconnected, s, [s] { s->disconnectFromHost(); });
    connect(s, &QTcpSocket::disconnected, far, [far] { far->disconnectFromHost(); });
    // Only loopback services are reached from here.
    far->connectToHost(QHostAddress::LocalHost, authority.mid(colon + 1).toUShort());
}

}  // namespace peers
