#pragma once

#include <QtCore/QAtomicInteger>
#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QMutex>
#include <QtCore/QString>
#include <QtCore/QWaitCondition>

#include <functional>
#include <memory>

class QThread;

namespace peers {

// The reader's end of the desk-reader line, as the reader family's frame protocol describes it. It serves, all
// at once, a pseudo-terminal (the RS232 cable), a Unix-domain socket (the USB link: each host write arrives as a
// two-byte length, least significant first, and the bytes; the reader answers in 64-byte pieces) and, for tests
// inside one process, one end of a socket pair carrying the same USB stream.
//
// The host's calls block until the reply comes, so the line runs its own thread and event loop; everything it
// records is guarded, and a handler decides each answer on the line's thread.
//
// Request frame: STX 02, SEQ, ADDR, CMD, LEN (1 + data bytes), 00, data, BCC (XOR from SEQ to the last data
// byte), ETX 03. Reply frame: STX, SEQ, ADDR, LEN (1 + data bytes), STATUS, data, BCC, ETX. On USB a host that
// missed a reply writes a ten-byte resynchronisation block: 00, the SEQ it waits for, eight 00.
class ReaderLine {
public:
    enum class Carrier { Serial, Usb };
    struct Request {
        Carrier carrier = Carrier::Usb;
        bool resync = false;     // a resynchronisation block (USB), not a frame
        QByteArray frame;        // the bytes as they came (the whole frame or the ten-byte block)
        bool bccOk = true;
        // Fields of a frame.
        quint8 seq() const { return quint8(frame.size() > 1 ? frame[1] : 0); }
        quint8 addr() const { return quint8(frame.size() > 2 ? frame[2] : 0); }
        quint8 cmd() const { return quint8(frame.size() > 3 ? frame[3] : 0); }
        // The request data: the bytes after the 00 that follows LEN.
        QByteArray data() const { return frame.size() >= 8 ? frame.mid(6, frame.size() - 8) : QByteArray(); }
    };
    // How the reader answers one request. Times are real milliseconds.
    struct Answer {
        QByteArray bytes;        // as sent; empty: no answer
        int delayMs = 0;         // before the first byte
        int headBytes = -1;      // serial: only this many go at once ...
        int tailDelayMs = 0;     // ... and the rest this late
    };
    using Handler = std::function<Answer(const Request&)>;

    // A well-formed reply frame to a request: its SEQ and ADDR, STATUS and data.
    static QByteArray replyFrame(quint8 seq, quint8 addr, quint8 status, const QByteArray& data);
    static quint8 xorOf(const QByteArray& bytes, int from, int to);

    // The USB socket listens at `socketPath` (one already there is replaced), or at a path of its own when empty.
    explicit ReaderLine(Handler handler, const QString& socketPath = {});
    ~ReaderLine();
    ReaderLine(const ReaderLine&) = delete;
    ReaderLine& operator=(const ReaderLine&) = delete;

    bool isValid() const;
    // Paces serial answers at this line speed (10 bits a byte); 0: as fast as the terminal takes them.
    void setBaud(int baud) { m_baud.storeRelaxed(baud); }
    // The serial device the host opens ("/dev/pts/N").
    QString deviceName() const;
    // The socket the host's USB transport connects to ("socket:" + this path).
    QString socketPath() const;
    // A new in-process USB link: the host's end of a socket pair ("fd:" + the number); owned by the line.
    int socketPairFd();

    // Every host write on USB as it was made (pieces, zero-length writes, resynchronisation blocks), in order.
    QList<QByteArray> usbWrites() const;
    // Every request frame (and resynchronisation block) received, in order.
    QList<Request> requests() const;
    // Waits (real time) until at least `count` requests came.
    bool waitForRequests(int count, int timeoutMs = 10000) const;
    // Waits (real time) until at least `count` USB writes came (a reply may leave before the host's last,
    // empty write has arrived).
    bool waitForWrites(int count, int timeoutMs = 10000) const;
    void clearRecords();

private:
    class Worker;
    void record(const Request& r);
    void recordWrite(const QByteArray& w);
    std::unique_ptr<QThread> m_thread;
    Worker* m_worker = nullptr;
    Handler m_handler;
    mutable QMutex m_mutex;
    mutable QWaitCondition m_changed;
    QList<Request> m_requests;
    QList<QByteArray> m_writes;
    QString m_device;
    QString m_socket;
    bool m_valid = false;
    QAtomicInteger<int> m_baud{0};
};

}  // namespace peers
