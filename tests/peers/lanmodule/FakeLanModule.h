#pragma once

#include "platform/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace peers {

// One LAN module of a Vireo controller as the office receiver meets it. The module is the TCP server; the
// receiver PC connects to it, greets it with "/" and, a second later, "O\r\n", and from then on the module pushes
// its messages, each beginning "*VR*" and ending with a line end:
//   "*VR*R" + a refuelling frame as hexadecimal pairs, answered "*VR*3" when the frame's first digit is "3",
//           otherwise "*VR*1";
//   "*VR*A" + 16 unused characters + a pass text as hexadecimal pairs closed by the pair for ">", answered
//           "*VR*1";
//   "*VR*V:" + a temporary-ID request, answered "*ERR:SINTAX", "*ERR:NONAUT", "*ERR:TMEOUT" or "*" + the grant
//           (value;A;B;C;key;).
// Answers carry no line end. "*VR*1" and "*VR*3" come 300 ms after the message, one character at a time with
// 100 ms after each; an ID answer comes 300 ms after the request, all at once.
//
// The module sends one message (or one batch written together) and waits for its answers before the next. A
// refuelling frame left unanswered for the acknowledgement time is sent again; so is one whose connection dropped
// before its answer, once the next connection has greeted. Notices and ID requests are not sent again. Answers
// name no message, so they are matched to the unanswered messages in the order those were (last) sent; an answer
// that comes when none is waiting is kept apart as stray.
//
// Every time here is program time through the clock, so a scaled test clock runs the module fast; the pacing of
// what arrives is measured in real time and turned back into program time with the clock's scale. Characters sent
// a few real milliseconds apart arrive apart only when the sender's socket has the low-delay option (no Nagle
// coalescing); at real-time pace the 100 ms pauses are long enough either way.
class FakeLanModule : public QObject {
    Q_OBJECT
public:
    // ---- Messages and their formats --------------------------------------------------------------------------

    // One refuelling as the controller pushes it. Values are plain numbers; bytes() splits them into the frame's
    // bytes (binary values; "decimal pairs" are bytes holding 0-99).
    struct RefuelFrame {
        int kind = 0x30;            // byte 0: a first hexadecimal digit "3" asks for "*VR*3"
        int meter2Pump = 1;         // byte 4: the pump measured by meter 2
        int meter1Whole = 100;      // bytes 5, 6: pulses per litre of meter 1 = whole + hundredths / 100
        int meter1Hundredths = 0;
        int meter2Whole = 100;      // bytes 7, 8: meter 2, likewise
        int meter2Hundredths = 0;
        qint64 totaliser1 = 0;      // bytes 19-23, least significant first (40 bits; byte 23 = 255: 32-bit form)
        qint64 totaliser2 = 0;      // bytes 24-28, likewise
        int year = 24;              // bytes 29-31: year of the century, month, day
        int month = 1;
        int day = 1;
        int hour = 0;               // bytes 32, 33
        int minute = 0;
        int km = 0;                 // bytes 34-36: km / 10,000, km / 100 % 100, km % 100
        int pulses = 0;             // bytes 37-39, least significant first
        int vehicle = 0;            // bytes 40, 41: vehicle / 100, vehicle % 100
        int pump = 1;               // byte 42
        int code = 0;               // byte 43: flags; bits 5-7 make the driver count, bit 0 without bit 4 clears km
        int driver = 0;             // bytes 45, 46: driver / 100, driver % 100
        std::optional<std::array<int, 4>> uid;  // bytes 47-50 (first most significant): makes a 53-byte frame

        // The 47 or 53 bytes.
        QByteArray bytes() const;
        // "*VR*R" + the bytes as upper-case hexadecimal + the line end.
        QByteArray message(const QByteArray& lineEnd = "\r\n") const;
        // "*VR*3" or "*VR*1".
        QByteArray expectedAnswer() const;
        // The archive line the receiver stores for this frame (no line end), e.g.
        // "0456,0123,012345,02,0400.00,08,30,20240315,032".
        QByteArray expectedArchiveLine() const;
        // The UID archive line of a 53-byte frame (driver as sent, UID in lower-case hexadecimal); empty without
        // a UID.
        QByteArray expectedUidLine() const;
    };

    // A temporary-ID request. Fields are sent as given (the ID and spare four characters, each code two).
    struct IdRequest {
        QByteArray id = "0000";
        QByteArray spare = "0000";  // characters 12-15, not read by the receiver
        QByteArray a1 = "00", a2 = "00", b1 = "00", b2 = "00", c1 = "00", c2 = "00";
        // "*VR*V:" id "," spare "," a1 "," a2 "," b1 "," b2 "," c1 "," c2 + the line end.
        QByteArray message(const QByteArray& lineEnd = "\r\n") const;
    };

    // "*VR*R" + any bytes as upper-case hexadecimal + the line end (for frames of a wrong length or content).
    static QByteArray refuelMessage(const QByteArray& frameBytes, const QByteArray& lineEnd = "\r\n");
    // "*VR*A" + 16 unused characters + the text's bytes and ">" as hexadecimal + the line end. The receiver reads at
    // most 30 bytes, ">" included.
    static QByteArray passNotice(const QByteArray& text, const QByteArray& lineEnd = "\r\n",
                                 const QByteArray& unused = "0000000000000000");
    // The answer granting an ID: "*" value ";" a ";" b ";" c ";" key ";".
    static QByteArray idGrant(const QByteArray& value, const QByteArray& a, const QByteArray& b,
                              const QByteArray& c, const QByteArray& key);
    // The answer the protocol asks for: "*VR*3"/"*VR*1" for a refuelling, "*VR*1" for a notice, empty for an ID
    // request (its answer depends on the receiver's ID list) and for anything else.
    static QByteArray answerFor(const QByteArray& message);

    // ---- Pushing ---------------------------------------------------------------------------------------------

    enum class Kind { Refuel, Notice, IdRequest, Other };
    struct Push {
        Push(QByteArray text = {}, QByteArray answer = {}) : message(std::move(text)), expected(std::move(answer)) {}
        QByteArray message;
        // The exact answer that counts as right; empty for an ID request: any well-formed ID answer.
        QByteArray expected;
        std::optional<bool> resend;  // default: refuelling frames only
        int splitAt = 0;             // > 0: the first send is written in two parts split here...
        int splitPauseMs = 50;       // ...this long apart
    };

    // One exchange: a message pushed and what came back for it.
    struct Exchange {
        Kind kind = Kind::Other;
        QByteArray message;
        QByteArray expected;
        int sends = 0;               // 1 + the times it was sent again
        int connection = 0;          // the connection (1, 2, ...) it was last sent on
        bool answered = false;
        bool gaveUp = false;         // unanswered: no more resends (or not resent at all)
        QByteArray answer;
        double delayMs = -1;         // program time from the last send to the answer's first byte
        double answerMs = -1;        // ...and to its last byte: how long the module waited for its answer
        double minGapMs = -1;        // program time of the shortest gap between two answer bytes (-1: one byte)
        bool paced = false;          // the delay, and for "*VR*" answers the pauses, as the protocol asks
        bool ok() const;             // answered with the expected answer (or a well-formed ID answer)
    };

    // The greeting of one connection: "/" and, after a pause, "O\r\n".
    struct Greeting {
        int connection = 0;
        bool complete = false;
        double pauseMs = -1;         // program time between "/" and "O"
        bool paced = false;          // at least a second, less the tolerance
    };

    explicit FakeLanModule(const platform::Clock& clock, QObject* parent = nullptr);
    ~FakeLanModule() override;

    // Listening on the loopback at a port of 2000-9999 (stored addresses carry four-digit ports).
    bool isListening() const;
    quint16 port() const;
    // "TCP:127.000.000.001:" + the port as four digits: the site-list number of this module.
    QString connectionNumber() const;
    // Listens on this port in place of the current one (false when it is taken).
    bool listenOn(quint16 port);
    // Stops accepting connections (a module switched off); the current connection stays until dropped.
    // listenOn(port()) brings the module back on the same number.
    void stopListening();

    // Queues a message; returns its exchange index. Messages go out one at a time once the receiver has greeted.
    int push(const RefuelFrame& frame);
    int push(const IdRequest& request, const QByteArray& expected = {});
    int pushNotice(const QByteArray& text);
    int push(const Push& push);
    // Queues messages that go out written together, in one TCP segment; returns the first exchange index.
    int pushTogether(const QList<Push>& pushes);
    // Writes bytes now, outside any exchange (split messages, noise, an overflowing buffer). False unconnected.
    bool sendRaw(const QByteArray& bytes);
    // Drops the current connection; the port keeps listening for the reconnection.
    void dropConnection();
    // A peer that floods: writes `pattern` over and over, as fast as the connection takes it (the module holds
    // little unsent itself), until stopFlood(). floodedBytes() counts what the connection took so far.
    void flood(const QByteArray& pattern);
    void stopFlood();
    qint64 floodedBytes() const;

    void setAckTimeout(int ms);              // 10,000 ms by default
    void setMaxResends(int count);           // -1 (default): resend until answered
    void setLineEnd(const QByteArray& end);  // "\r\n" by default: used by push(frame/request/notice)
    void setPushBeforeGreeting(bool on);     // push as soon as connected, greeting or not
    // Fraction of a pause that may be missing before it counts as unpaced (0.25 by default): timer jitter.
    void setPacingTolerance(double fraction);

    // ---- What the module saw ---------------------------------------------------------------------------------

    bool isConnected() const;
    int connectionCount() const;             // connections accepted so far
    bool isGreeted() const;                  // the current connection completed its greeting
    const QList<Greeting>& greetings() const;
    const QList<Exchange>& exchanges() const;
    const QByteArray& received() const;      // every byte from every connection, in order
    const QByteArray& stray() const;         // bytes that were neither a greeting nor an answer
    bool isIdle() const;                     // nothing queued and nothing waiting for an answer

    // Runs the event loop until `done` holds (checked at every change of the module) or `ms` of program time.
    bool waitFor(const std::function<bool()>& done, int ms);
    bool waitIdle(int ms) { return waitFor([this] { return isIdle(); }, ms); }

signals:
    void connected();
    void disconnected();
    void greeted();
    void exchangeFinished(int index);
    // Any change of what the module saw or holds.
    void changed();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace peers
