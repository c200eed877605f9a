#pragma once

#include "platform/Clock.h"
#include "platform/SerialPort.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>
#include <variant>

namespace tanks::pulse {

// A pulse I/O module's parameter record, as the module holds it.
struct Record {
    int pump = 0;
    int impulses = 0;  // impulses per litre x 10
    int startSeconds = 0;
    int endSeconds = 0;
    bool nozzle = false;
    bool probe = false;
    bool calibration = false;
    int company = 0;
    int product = 0;
};

// The record's fields as the panel shows them.
struct Entry {
    QString pump, impulses, startSeconds, endSeconds;
    bool nozzle = false, probe = false, calibration = false;
    QString company, product;
};

// "<ZBI" + the module number as the field holds it + command + ">".
QByteArray frame(const QString& number, QByteArrayView command);
// The entry checked field by field in the panel's order: the record, or the text of the first failing check.
std::variant<Record, QString> check(const Entry& entry);
// "WPR1" and the ten fields, two upper-case hexadecimal digits each.
QByteArray writeCommand(const Record& record);

// A record reply: 24 characters, the module's number as one hexadecimal digit first and the ten fields from the
// fourth character. Nothing when a field (or the number) is not hexadecimal.
struct Reply {
    int module = 0;
    Record record;
};
std::optional<Reply> parseReply(QByteArrayView reply);
Entry entryOf(const Record& record);

// The exchanges of the configuration panel on the terminal's serial port, as the console opened it. Every wait
// runs the event loop on the program's clock. Nothing is logged.
class ModuleLine {
public:
    ModuleLine(platform::SerialPort& port, const platform::Clock& clock) : m_port(port), m_clock(clock) {}

    // Writes the frame a character at a time, 1 ms apart (the input is not drained first); false when the port
    // failed.
    bool send(const QString& number, QByteArrayView command);
    // Everything pending once 500 ms have passed.
    QByteArray replyAfterWait();

    enum class Outcome { Done, NoAnswer, WrongAnswer, PortFailed };
    struct Result {
        Outcome outcome = Outcome::NoAnswer;
        QByteArray reply;
        Reply parsed;
    };
    // Up to four attempts of "RPR1" (an "ERR4" answer is cleared with "CLR1" in the same attempt), or of the
    // write command, until a 24-character answer; a 24-character answer whose fields are not hexadecimal is a
    // wrong answer.
    Result read(const QString& number);
    Result write(const QString& number, const Record& record);

private:
    Result attempts(const QString& number, const QByteArray& command, bool clearErrors);
    platform::SerialPort& m_port;
    const platform::Clock& m_clock;
};

}  // namespace tanks::pulse
