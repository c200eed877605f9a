/*
 * Plays the reader's end of the link on a thread of its own. Bytes from a pseudo-terminal, a local
 * socket or an in-process socket pair are cut into requests, the handler picks an answer, and the
 * answer goes back over the same carrier, delayed, split or paced as set. The Worker and its
 * carriers live on that thread, so the outer class reaches them through blocking calls into it.
 * Requests and USB writes are recorded under one mutex, where other threads can copy them or wait
 * for a count.
 */
#include "ReaderLine.h"

#include "Pty.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDeadlineTimer>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QThread>
#include <QtCore/QTimer>
#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

#include <atomic>
#include <sys/socket.h>
#include <unistd.h>

namespace peers {

namespace {

constexpr char kStx = 0x02;
constexpr char kEtx = 0x03;

// Cuts requests out of the byte stream that came so far; what is not yet whole stays in `buffer`.
QList<ReaderLine::Request> takeRequests(QByteArray& buffer, ReaderLine::Carrier carrier) {
    QList<ReaderLine::Request> out;
    while (!buffer.isEmpty()) {
        if (buffer[0] == kStx) {
            if (buffer.size() < 5) break;
            // LEN counts the data bytes plus one, and the rest of the frame is eight bytes, so the
            // whole is LEN + 7: LEN 3 means two data bytes and 10 bytes in all.
            const int total = quint8(buffer[4]) + 7;
            if (buffer.size() < total) break;
            ReaderLine::Request r;
            r.carrier = carrier;
            r.frame = buffer.left(total);
            // A frame with a wrong BCC or ETX is still handed on, with bccOk false, and the
            // handler decides what to do with it.
            r.bccOk = ReaderLine::xorOf(r.frame, 1, total - 3) == quint8(r.frame[total - 2]) && r.frame[total - 1] == kEtx;
            buffer.remove(0, total);
            out.append(r);
        } else if (carrier == ReaderLine::Carrier::Usb && buffer[0] == 0x00) {
            // Only USB has this block; on serial a leading 00 falls through to the noise branch
            // and is dropped.
            if (buffer.size() < 10) break;
            ReaderLine::Request r;
            r.carrier = carrier;
            r.resync = true;
            r.frame = buffer.left(10);
            buffer.remove(0, 10);
            out.append(r);
        } else {
            buffer.remove(0, 1);  // line noise before a frame
        }
    }
    return out;
}

// A reply on USB goes in 64-byte pieces: as many as its LEN byte says the host reads (a frame of 64 bytes takes
// a second, empty piece), or as many as the bytes need.
QByteArray inPieces(const QByteArray& bytes) {
    int pieces = (int(bytes.size()) + 63) / 64;
    // A reply frame is LEN + 6 bytes long. With LEN 58 it is 64 bytes: the bytes alone need one
    // piece, but 64 / 64 + 1 gives two. Taking the larger count keeps the resize from cutting
    // bytes whose LEN says too little.
    if (bytes.size() >= 4) pieces = std::max(pieces, (quint8(bytes[3]) + 6) / 64 + 1);
    QByteArray out = bytes;
    out.resize(qsizetype(pieces) * 64, '\0');
    return out;
}

// Atomic because each line runs setUp on its own thread; with the process id it keeps the default
// paths of several lines apart.
std::atomic<int> g_socketCounter{0};

}  // namespace

// Lives on the line's thread: the carriers and their buffers.
class ReaderLine::Worker : public QObject {
public:
    explicit Worker(ReaderLine& line) : m_line(line) {}

    void setUp(const QString& socketPath) {
        m_pty = new Pty(this);
        QObject::connect(m_pty, &Pty::received, this, [this](const QByteArray& bytes) {
            m_serialBuffer.append(bytes);
            for (const Request& r : takeRequests(m_serialBuffer, Carrier::Serial)) handle(r, nullptr);
        });
        m_server = new QLocalServer(this);
        const QString path = !socketPath.isEmpty() ? socketPath
                                                    : QDir::temp().filePath(QStringLiteral("rflink-reader-%1-%2.sock")
                                                                                .arg(QCoreApplication::applicationPid())
                                                                                .arg(g_socketCounter++));
        // A socket file left by an earlier run would make listen() fail. If listening fails all
        // the same, m_socketPath stays empty and the line reports itself invalid.
        QLocalServer::removeServer(path);
        if (m_server->listen(path)) m_socketPath = m_server->fullServerName();
        QObject::connect(m_server, &QLocalServer::newConnection, this, [this] {
            while (QLocalSocket* s = m_server->nextPendingConnection()) adopt(s);
        });
    }

    int addSocketPair() {
        int fds[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return -1;
        auto* s = new QLocalSocket(this);
        if (!s->setSocketDescriptor(fds[1])) {
            ::close(fds[0]);
            ::close(fds[1]);
            delete s;
            return -1;
        }
        adopt(s);
        // The host's end stays open until tearDown closes it, so the caller must not close it as
        // well; the other end now belongs to the socket.
        m_hostEnds.append(fds[0]);
        return fds[0];
    }

    void tearDown() {
        for (int fd : m_hostEnds) ::close(fd);
        m_hostEnds.clear();
        // The children go here, on their own thread and with the Worker still whole, so the
        // destroyed handlers set in adopt still run and free the buffers.
        const auto children = this->children();
        for (QObject* c : children) delete c;
        if (!m_socketPath.isEmpty()) QLocalServer::removeServer(m_socketPath);
    }

    QString deviceName() const { return m_pty && m_pty->isValid() ? m_pty->deviceName() : QString(); }
    QString socketPath() const { return m_socketPath; }

private:
    void adopt(QLocalSocket* s) {
        auto* raw = new QByteArray;
        auto* stream = new QByteArray;
        QObject::connect(s, &QLocalSocket::readyRead, this, [this, s, raw, stream] {
            raw->append(s->readAll());
            // The socket may deliver half a write or several at once, so `raw` keeps what is not
            // yet whole. Length bytes 05 01 mean 261 bytes; 00 00 is an empty write, which is
            // recorded but adds nothing to `stream`.
            while (raw->size() >= 2) {
                const int n = quint8((*raw)[0]) | (quint8((*raw)[1]) << 8);
                if (raw->size() < 2 + n) break;
                const QByteArray write = raw->mid(2, n);
                raw->remove(0, 2 + n);
                m_line.recordWrite(write);
                stream->append(write);
            }
            for (const Request& r : takeRequests(*stream, Carrier::Usb)) handle(r, s);
        });
        QObject::connect(s, &QObject::destroyed, this, [raw, stream] {
            delete raw;
            delete stream;
        });
        QObject::connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
    }

    void handle(const Request& r, QLocalSocket* usb) {
        // The answer is chosen before the request is on record: whoever waits for the record finds it decided.
        const Answer a = m_line.m_handler ? m_line.m_handler(r) : Answer{};
        m_line.record(r);
        if (a.bytes.isEmpty()) return;
        // The host may hang up during the delay, which deletes the socket; the pointer then reads
        // null and the answer is dropped.
        QPointer<QLocalSocket> socket(usb);
        if (usb) {
            const QByteArray pieces = inPieces(a.bytes);
            later(a.delayMs, [socket, pieces] {
                if (socket) socket->write(pieces);
            });
            return;
        }
        // Ten bits a byte make at * 10000 / baud milliseconds: at 9600 baud the chunk at byte 8
        // leaves after 8 ms, the one at 16 after 16 ms. Pacing comes first, so headBytes has no
        // effect while a speed is set.
        if (const int baud = m_line.m_baud.loadRelaxed(); baud > 0) {
            // Bytes leave at the line speed: each small chunk goes when the wire has carried the ones before it.
            for (qsizetype at = 0; at < a.bytes.size(); at += 8) {
                const QByteArray chunk = a.bytes.mid(at, 8);
                later(a.delayMs + int(at * 10000 / baud), [this, chunk] { m_pty->send(chunk); });
            }
            return;
        }
        if (a.headBytes >= 0 && a.headBytes < a.bytes.size()) {
            const QByteArray head = a.bytes.left(a.headBytes);
            const QByteArray tail = a.bytes.mid(a.headBytes);
            later(a.delayMs, [this, head] { m_pty->send(head); });
            later(a.delayMs + a.tailDelayMs, [this, tail] { m_pty->send(tail); });
            return;
        }
        const QByteArray bytes = a.bytes;
        later(a.delayMs, [this, bytes] { m_pty->send(bytes); });
    }

    template <class F>
    void later(int ms, F f) {
        // Without a delay the send happens at once, within handle, and does not wait for another
        // turn of the event loop.
        if (ms <= 0)
            f();
        else
            QTimer::singleShot(ms, Qt::PreciseTimer, this, f);
    }

    ReaderLine& m_line;
    Pty* m_pty = nullptr;
    QLocalServer* m_server = nullptr;
    QString m_socketPath;
    QByteArray m_serialBuffer;
    QList<int> m_hostEnds;
};

// Both ends are inclusive, and a `to` beyond the last byte stops at the end of the bytes.
quint8 ReaderLine::xorOf(const QByteArray& bytes, int from, int to) {
    quint8 x = 0;
    for (int i = from; i <= to && i < bytes.size(); ++i) x ^= quint8(bytes[i]);
    return x;
}

QByteArray ReaderLine::replyFrame(quint8 seq, quint8 addr, quint8 status, const QByteArray& data) {
    QByteArray f;
    f.append(kStx);
    f.append(char(seq));
    f.append(char(addr));
    f.append(char(quint8(data.size() + 1)));
    f.append(char(status));
    f.append(data);
    // At this point the frame ends with the data, so the BCC covers SEQ to the last data byte: SEQ
    // 01, ADDR 00, LEN 02, STATUS 00 and data AA give A9.
    f.append(char(xorOf(f, 1, int(f.size()) - 1)));
    f.append(kEtx);
    return f;
}

ReaderLine::ReaderLine(Handler handler, const QString& socketPath)
    : m_thread(std::make_unique<QThread>()), m_handler(std::move(handler)) {
    m_worker = new Worker(*this);
    m_worker->moveToThread(m_thread.get());
    m_thread->start();
    // Running setUp on the line's thread gives the carriers that thread's event loop. The blocking
    // call keeps the captured reference valid and has the two names filled in before the
    // constructor returns; they do not change afterwards, so their getters need no lock.
    QMetaObject::invokeMethod(
        m_worker,
        [this, &socketPath] {
            m_worker->setUp(socketPath);
            m_device = m_worker->deviceName();
            m_socket = m_worker->socketPath();
        },
        Qt::BlockingQueuedConnection);
    m_valid = !m_device.isEmpty() && !m_socket.isEmpty();
}

ReaderLine::~ReaderLine() {
    // The carriers must go while the event loop still runs to take this call; the worker itself is
    // deleted only once the thread has ended.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->tearDown(); }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_worker;
}

bool ReaderLine::isValid() const { return m_valid; }
QString ReaderLine::deviceName() const { return m_device; }
QString ReaderLine::socketPath() const { return m_socket; }

int ReaderLine::socketPairFd() {
    int fd = -1;
    // Blocks until the line's thread has run it, so a call from a handler, which is on that
    // thread, would deadlock.
    QMetaObject::invokeMethod(m_worker, [this, &fd] { fd = m_worker->addSocketPair(); }, Qt::BlockingQueuedConnection);
    return fd;
}

void ReaderLine::record(const Request& r) {
    QMutexLocker lock(&m_mutex);
    m_requests.append(r);
    m_changed.wakeAll();
}

void ReaderLine::recordWrite(const QByteArray& w) {
    QMutexLocker lock(&m_mutex);
    m_writes.append(w);
    m_changed.wakeAll();
}

QList<QByteArray> ReaderLine::usbWrites() const {
    QMutexLocker lock(&m_mutex);
    return m_writes;
}

QList<ReaderLine::Request> ReaderLine::requests() const {
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

bool ReaderLine::waitForRequests(int count, int timeoutMs) const {
    QMutexLocker lock(&m_mutex);
    // The deadline is fixed once, so wake-ups for USB writes, which share the condition, do not
    // lengthen the wait. After a timeout the count is checked again, as it may just have been
    // reached.
    QDeadlineTimer deadline(timeoutMs);
    while (m_requests.size() < count) {
        if (!m_changed.wait(&m_mutex, deadline)) return m_requests.size() >= count;
    }
    return true;
}

bool ReaderLine::waitForWrites(int count, int timeoutMs) const {
    QMutexLocker lock(&m_mutex);
    QDeadlineTimer deadline(timeoutMs);
    while (m_writes.size() < count) {
        if (!m_changed.wait(&m_mutex, deadline)) return m_writes.size() >= count;
    }
    return true;
}

void ReaderLine::clearRecords() {
    QMutexLocker lock(&m_mutex);
    // Later waits count from zero again.
    m_requests.clear();
    m_writes.clear();
}

}  // namespace peers
