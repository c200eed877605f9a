#pragma once

#include "platform/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QDateTime>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

namespace peers {

class Pty;

// A Vireo fuel controller as the office program meets it: a character protocol with one exchange at a time,
// served at once on a pseudo-terminal (the serial cable) and on a loopback TCP port (a LAN module or a
// serial-to-TCP server).
//
// The exchange: the program may wake the line with CR LF (ignored here), calls attention with "/", the
// controller answers "\r\n" when it is ready (or its 52-character busy text while a pump dispenses), the program
// sends the rest of the command and a line end (CR, LF or CR LF), and the controller answers with its reply text,
// a line end and the closing "*". A "/" always starts a new attention, whatever came before it.
//
// Everything is answered from the event loop: bytes the program writes are read when the event loop next runs,
// never inside the program's own write call.
class ControllerSim : public QObject {
    Q_OBJECT
public:
    // ---- Records, replies and their formats ---------------------------------------------------------------

    // One refuelling as the controller stores it. Values are the plain numbers; formatRecord() splits them into
    // the record's three-digit fields.
    struct Record {
        int year = 24;        // within the century, 0-99
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int km = 0;           // 0-999,999
        int pulses = 0;       // 0-16,777,215 (three bytes)
        int vehicle = 0;      // 0-9,999
        int pump = 1;         // 0-99
        int flags = 0;        // 0-255; bits 5-7 make the driver field count, bit 0 the km rules
        int driver = 0;       // 0-9,999
        // Field 15 as sent; without it the XOR of fields 0-14, so a wrong value here is a bad record.
        std::optional<int> checksum;
        // Card UID, first byte most significant: makes the 114-character record closed by "&".
        std::optional<std::array<int, 4>> uid;
        // The 64-byte block of an extended record (offset 93 "A", then 128 hexadecimal digits). Empty: none.
        QByteArray extended;
        bool lowerCaseHex = false;
        // Characters sent after the 128 hexadecimal digits of an extended record (none by default).
        QByteArray extendedTrailer;
    };
    // The record's wire text without line end: 94 characters, 114 with a UID, 222 (plus trailer) extended.
    static QByteArray formatRecord(const Record& r);
    // The XOR of fields 0-14 as formatRecord() writes them.
    static int checksumOf(const Record& r);
    // Writes `value` big-endian into `bytes` bytes of a 64-byte extended block starting at `offset`.
    static void putBigEndian(QByteArray& block, int offset, int bytes, quint32 value);

    // The reply to "/I": stocks, totalisers and meter constants.
    struct Info {
        qint64 stock1Hundredths = 1200000;   // 12,000.00 litres
        qint64 stock2Hundredths = 800000;
        qint64 totaliser1Hundredths = 0;
        qint64 totaliser2Hundredths = 0;
        int meter1 = 100;                    // pulses per litre
        int meter2 = 100;
        int calibration1 = 0;                // hundredths of a pulse per litre
        int calibration2 = 0;
        int meter1Pump = 1;
        int meter2Pump = 2;
        // true: the 77-character reply (closing "*" included); false: the short reply without calibrations
        // and pump numbers (56 characters).
        bool full = true;
    };
    // The reply text without line end and "*".
    static QByteArray formatInfo(const Info& info);

    // A tank probe's reading, the reply to "/S1" and "/S2".
    struct Probe {
        int levelTenthsCm = 0;
        int litres = 0;
        int temperatureTenths = 0;           // degrees Celsius times 10, may be negative
        int waterTenthsCm = 0;
    };
    // The 59-character reply text for tank 1 or 2 (60 with the closing "*").
    static QByteArray formatProbe(int tank, const Probe& p);

    // One pump in the busy text: its number, its state character ('2' = dispensing) and its litres so far.
    struct PumpActivity {
        int pump = 1;
        char state = '2';
        qint64 litresHundredths = 0;
    };
    // The 52-character busy text (its last two characters are CR LF) that answers an attention while a pump
    // dispenses; it contains "/A".
    static QByteArray formatBusy(const PumpActivity& first, const PumpActivity& second);

    // ---- Life ------------------------------------------------------------------------------------------------

    explicit ControllerSim(QObject* parent = nullptr);
    // Delays and line-speed pacing run in the clock's program time (so a scaled test clock runs them fast).
    explicit ControllerSim(const platform::Clock& clock, QObject* parent = nullptr);
    ~ControllerSim() override;

    // The pseudo-terminal opened and the TCP port listens.
    bool isValid() const;
    // The serial device the program opens ("/dev/pts/N").
    QString deviceName() const;
    // The loopback TCP port (1024-9999: the program's TCP address has four digits for the port).
    quint16 tcpPort() const;
    // "TCP:127.000.000.001:" + the port in four digits: the program's address for this simulator.
    QString tcpConnectionString() const;
    // Listens on this port in place of the one chosen at construction (false when it is taken).
    bool listenOn(quint16 port);

    // ---- What the controller holds ---------------------------------------------------------------------------

    void setCustomerCode(int code);          // 0-9999; "/C" answers "$/C" and the four digits
    int customerCode() const;
    void setInfo(const Info& info);
    const Info& info() const;
    void setProbe(int tank, std::optional<Probe> probe);  // none: the probe answers "$/S1" alone
    // Replaces the held records: each is the wire text of one record (formatRecord() or hand-made).
    void holdRecords(const QList<QByteArray>& records);
    void addRecord(const Record& r);
    void addRecord(const QByteArray& wireText);
    const QList<QByteArray>& heldRecords() const;

    // ---- How the controller behaves --------------------------------------------------------------------------

    // The next `attentions` attentions get `busyText` (-1: every attention until setBusy(0)).
    void setBusy(int attentions, const QByteArray& busyText);
    void setBusy(int attentions, const PumpActivity& first, const PumpActivity& second);
    // Silent: reads everything, answers nothing.
    void setSilent(bool on);
    // Echo only: sends every byte back as it came and answers nothing (a loop-back plug or a controller that
    // is off but echoes): the attention gets "/" alone.
    void setEchoOnly(bool on);
    // The next `commands` commands are refused with "$/?" (-1: all until setRefusals(0)).
    void setRefusals(int commands);
    // "/Y" sends its records and the closing "*" but not "$/K".
    void setCutBeforeEnd(bool on);
    // After `bytes` more bytes sent (counted from this call, both carriers), the link drops: the TCP connection
    // is closed, the pseudo-terminal hangs up (for good: the program sees the line go) or, with
    // Drop::Silence, the controller falls silent (setSilent(false) brings it back). The bytes sent before the drop
    // reach the program first.
    enum class Drop { HangUp, Silence };
    void dropAfterBytes(qint64 bytes, Drop how = Drop::HangUp);
    // The next time this exact command comes, the link drops right after the first `replyBytes` bytes of its
    // reply (-1: the whole reply, "*" and all), as a LAN module or a converter that closes after a reply does.
    void dropAfterReplyTo(const QByteArray& command, qint64 replyBytes = -1);
    // Ready answer to an attention ("\r\n" by default; a LAN module may answer "\r").
    void setReadyText(const QByteArray& text);
    // Line end sent after each record and before the closing "*" ("\r\n" by default; may be empty).
    void setLineEnd(const QByteArray& text);
    // Every answer (ready, busy, reply) starts this late, in program time.
    void setReplyDelay(int ms);
    // Paces the output at this line speed (10 bits a character); 0: as fast as the carrier takes it.
    void setBaud(int baud);
    // Over TCP, every reply goes out a line at a time (a record and its line end), each line in a segment of its own,
    // as a LAN module that passes on the controller's output as it comes: the program reads whole lines.
    void setTcpLineByLine(bool on);
    // Answers this exact command (with its leading "/") with `body` + line end + "*" from now on.
    void setReply(const QByteArray& command, const QByteArray& body);
    // Answers this exact command with exactly these bytes (no line end or "*" added).
    void setWireReply(const QByteArray& command, const QByteArray& bytes);
    void clearReplies();
    // Called with each complete command before its reply is made: a test may change the controller's state
    // between two commands of one exchange sequence (a second "/C" that differs, a drop during "/Y", ...).
    using CommandHook = std::function<void(const QByteArray& command)>;
    void setCommandHook(CommandHook hook);
    // Closes the current TCP connection now (the port keeps listening).
    void closeTcpConnection();

    // ---- What the controller saw -----------------------------------------------------------------------------

    // Every byte received on both carriers, in order.
    const QByteArray& received() const;
    // Every complete command as received (leading "/" included, line end removed), refused ones too.
    const QList<QByteArray>& commands() const;
    int attentions() const;
    // A "/X" with the right customer code cleared the records.
    bool wasCleared() const;
    int clearCount() const;
    // Effects of the operator commands.
    struct Effects {
        std::optional<QDateTime> clock;      // "/D" + ddmmyyhhnn
        bool firmwareLocked = false;         // "/D!!!!!!!!!!"
        QSet<QByteArray> disabledVehicles;   // "/AD" n, removed by "/AR" n
        QSet<QByteArray> disabledDrivers;    // "/Ad" n, removed by "/Ar" n
        QList<QByteArray> kmUnlocked;        // "/AK" + tag text
        std::optional<int> kmBlockMode;      // "/AK0".."/AK3"
        QMap<QByteArray, QByteArray> limits; // "/AL" tag "-" litres
    };
    const Effects& effects() const;

signals:
    void commandReceived(const QByteArray& command);
    void linkDropped();

private:
    struct Channel;
    struct Impl;
    std::unique_ptr<Impl> d;
};

}  // namespace peers
