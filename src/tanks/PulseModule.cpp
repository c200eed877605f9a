/*
 * Converts a module's parameter record between panel text, numbers and hexadecimal, and exchanges
 * it over the serial port. check turns an entry into a record whose numbers are in range,
 * writeCommand encodes a record as hexadecimal fields, and parseReply and entryOf lead back the
 * other way. Reading and writing share one retry loop, attempts, which sends a framed command,
 * waits, and judges the last reply it got. A port failure ends that loop at once, while silence or
 * a reply of another length uses up the remaining attempts.
 */
#include "tanks/PulseModule.h"

namespace tanks::pulse {

namespace {

constexpr int kReplyLength = 24;
constexpr int kAttempts = 4;

// The field trimmed as a decimal number; text that is not one counts as 0.
int number(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Keeps only the low eight bits, so a value must lie in 0 to 255 to arrive unchanged; 10 gives
// "0A".
QByteArray hex2(int v) { return QByteArray::number(v & 0xFF, 16).toUpper().rightJustified(2, '0'); }

std::optional<int> hexValue(QByteArrayView text) {
    if (text.isEmpty()) return std::nullopt;
    int v = 0;
    for (char c : text) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
        if (d < 0) return std::nullopt;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

QByteArray frame(const QString& number, QByteArrayView command) {
    return "<ZBI" + number.toLatin1() + command.toByteArray() + ">";
}

std::variant<Record, QString> check(const Entry& e) {
    Record r;
    r.pump = number(e.pump);
    r.impulses = number(e.impulses);
    r.startSeconds = number(e.startSeconds);
    r.endSeconds = number(e.endSeconds);
    r.company = number(e.company);
    r.product = number(e.product);
    r.nozzle = e.nozzle;
    r.probe = e.probe;
    r.calibration = e.calibration;
    // Blank or non-numeric text has become 0 by now: the pump, impulse and seconds ranges refuse
    // it, while company and product take it as code 0.
    if (r.pump < 1 || r.pump > 99) return QStringLiteral("Errore: numero pompa 1-99)");
    if (r.impulses < 10 || r.impulses > 2500) return QStringLiteral("Errore: impulsi/litro*10 [10-2500])");
    if (r.startSeconds < 1 || r.startSeconds > 255) return QStringLiteral("Errore: inizio rif 1-255)");
    if (r.endSeconds < 1 || r.endSeconds > 255) return QStringLiteral("Errore: fine rif 1-255)");
    if (r.company < 0 || r.company > 99) return QStringLiteral("Errore: societa  0-99)");
    if (r.product < 0 || r.product > 99) return QStringLiteral("Errore: prodotto 0-99)");
    return r;
}

QByteArray writeCommand(const Record& r) {
    // The impulses can exceed one byte, so they travel as tens and units: 1234 goes out as 123 and
    // 4, "7B04", and the upper limit of 2500 gives 250, which still fits.
    return "WPR1" + hex2(r.pump) + hex2(r.impulses / 10) + hex2(r.impulses % 10) + hex2(r.startSeconds) +
           hex2(r.endSeconds) + hex2(r.nozzle ? 1 : 0) + hex2(r.probe ? 1 : 0) + hex2(r.calibration ? 1 : 0) +
           hex2(r.company) + hex2(r.product);
}

std::optional<Reply> parseReply(QByteArrayView reply) {
    if (reply.size() != kReplyLength) return std::nullopt;
    const auto module = hexValue(reply.first(1));
    if (!module) return std::nullopt;
    int f[10];
    for (int i = 0; i < 10; ++i) {
        // Field i starts at offset 3 + 2i, so the ten fields cover offsets 3 to 22; the characters
        // at 1, 2 and 23 are not examined.
        const auto v = hexValue(reply.sliced(3 + 2 * i, 2));
        if (!v) return std::nullopt;
        f[i] = *v;
    }
    Reply r;
    r.module = *module;
    r.record = Record{f[0], f[1] * 10 + f[2], f[3], f[4], f[5] != 0, f[6] != 0, f[7] != 0, f[8], f[9]};
    return r;
}

Entry entryOf(const Record& r) {
    return Entry{QString::number(r.pump), QString::number(r.impulses), QString::number(r.startSeconds),
                 QString::number(r.endSeconds), r.nozzle, r.probe, r.calibration, QString::number(r.company),
                 QString::number(r.product)};
}

bool ModuleLine::send(const QString& number, QByteArrayView command) {
    const QByteArray bytes = frame(number, command);
    for (char c : bytes) {
        // The wait after each character runs the event loop, so the port's state can change in
        // mid-frame and is tested again before every write.
        if (!m_port.isOpen() || !m_port.write(QByteArrayView(&c, 1))) return false;
        platform::Wait(m_clock, 1);
    }
    return true;
}

QByteArray ModuleLine::replyAfterWait() {
    platform::Wait(m_clock, 500);
    return m_port.readAvailable();
}

ModuleLine::Result ModuleLine::attempts(const QString& number, const QByteArray& command, bool clearErrors) {
    Result r;
    // The reply starts empty, so the first pass runs; after that the length alone decides whether
    // to go on, and each new reply replaces the one before.
    for (int i = 0; i < kAttempts && r.reply.size() != kReplyLength; ++i) {
        if (!send(number, command)) {
            r.outcome = Outcome::PortFailed;
            return r;
        }
        r.reply = replyAfterWait();
        // The error text follows a one-character prefix. The answer to CLR1 takes its place, and
        // unless that is 24 characters long the next pass, if one is left, sends the command
        // again.
        if (clearErrors && r.reply.mid(1, 4) == "ERR4") {
            if (!send(number, "CLR1")) {
                r.outcome = Outcome::PortFailed;
                return r;
            }
            r.reply = replyAfterWait();
        }
    }
    if (r.reply.isEmpty()) {
        r.outcome = Outcome::NoAnswer;
        return r;
    }
    const auto parsed = parseReply(r.reply);
    if (!parsed) {
        r.outcome = Outcome::WrongAnswer;
        return r;
    }
    r.parsed = *parsed;
    r.outcome = Outcome::Done;
    return r;
}

ModuleLine::Result ModuleLine::read(const QString& number) { return attempts(number, "RPR1", true); }

ModuleLine::Result ModuleLine::write(const QString& number, const Record& record) {
    return attempts(number, writeCommand(record), false);
}

}  // namespace tanks::pulse
