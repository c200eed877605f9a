/*
 * Exchanges framed requests and replies with the level gauge over a serial port, then decodes the
 * replies by fixed character positions counted from 1. A request is framed, logged and written
 * after stale input is discarded, and the reply is gathered until its end mark or silence. One
 * busy flag covers sending and receiving, because the waits run the event loop and a second call
 * can arrive in between. The decoding functions are separate from the line: they take reply bytes
 * and return nothing, or -1, on a malformed field.
 */
#include "tanks/GaugeProtocol.h"

#include "platform/AppendFile.h"
#include "platform/Codec.h"

#include <QtCore/QFile>

namespace tanks::gauge {

namespace {

// 199 polls 10 ms apart without a character end the reply.
constexpr int kSilenceMs = 1990;
// The entry for 1023 starts at 9 x 23 + 7 = 214 and takes nine characters, so the closing ">"
// stands at 223.
constexpr int kParameterReplyLength = 223;
constexpr int kStatusLength = 55;

// The sum is not checked for overflow; the callers here pass at most five characters.
std::optional<int> digits(QByteArrayView text) {
    if (text.isEmpty()) return std::nullopt;
    int v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Characters from position `from` (counted from 1), fewer at the end of the reply.
QByteArrayView at(QByteArrayView reply, int from, int length) {
    // The start is tested first because slicing past the end is not allowed; a field beyond a
    // short reply is empty and so fails the comparisons.
    const qsizetype start = from - 1;
    if (start >= reply.size()) return {};
    return reply.sliced(start, std::min<qsizetype>(length, reply.size() - start));
}

QString text(QByteArrayView bytes) { return platform::cp1252::decode(bytes); }

// A live value with its "not available" code shown as dashes.
QString orDashes(QByteArrayView bytes, QByteArrayView unavailable, const char* dashes) {
    return bytes == unavailable ? QString::fromLatin1(dashes) : text(bytes);
}

}  // namespace

// Number "01" with payload "W:1013,005" gives "<ZUS01W:1013,005>".
QByteArray frame(const QString& number, QByteArrayView payload) {
    return "<ZUS" + number.toLatin1() + payload.toByteArray() + ">";
}

GaugeLine::GaugeLine(platform::SerialPort& port, const platform::Clock& clock, const platform::WorkFolder& folder,
                     const shell::EventLog& log, Hooks hooks)
    : m_port(port), m_clock(clock), m_folder(folder), m_log(log), m_hooks(std::move(hooks)) {}

void GaugeLine::logLine(bool reply, QByteArrayView bytes) {
    QFile file(m_folder.find(QStringLiteral("ZuLevel.LOG")));
    if (!platform::openForAppend(file).ok()) return;
    file.write("  " + platform::cp1252::encode(m_log.dateTime()) + (reply ? " Rx:" : " Tx:") + bytes.toByteArray() +
               "\r\n");
}

// Throws away bytes left from an earlier exchange, which would otherwise be read as the start of
// the next reply.
bool GaugeLine::drain() {
    for (;;) {
        if (!m_port.isOpen()) return false;
        if (m_port.readAvailable().isEmpty()) return true;
    }
}

namespace {
// Holds the line for one exchange.
struct Busy {
    // The destructor clears the flag on every return path, so a lost port cannot leave the line
    // blocked.
    explicit Busy(bool& flag) : flag(flag) { flag = true; }
    ~Busy() { flag = false; }
    Busy(const Busy&) = delete;
    Busy& operator=(const Busy&) = delete;
    bool& flag;
};
}  // namespace

QByteArray GaugeLine::send(const QString& number, QByteArrayView payload) {
    if (m_busy) return {};
    const Busy busy(m_busy);
    if (m_hooks.stopTimer) m_hooks.stopTimer();
    const QByteArray request = frame(number, payload);
    logLine(false, request);
    if (!drain()) return lost();
    for (char c : request)
        if (!m_port.write(QByteArrayView(&c, 1))) return lost();
    return collect();
}

QByteArray GaugeLine::lost() {
    if (m_hooks.gaugeLost) m_hooks.gaugeLost();
    return QByteArray();
}

bool GaugeLine::write(QByteArrayView bytes) {
    logLine(false, bytes);
    if (m_port.write(bytes)) return true;
    lost();
    return false;
}

// Nothing is drained here: the answer may already be waiting in the port and would be lost.
QByteArray GaugeLine::receive() {
    if (m_busy) return {};
    const Busy busy(m_busy);
    return collect();
}

// Reads first and waits only when nothing is there. Silence returns the partial reply, logged; a
// port failure discards it. The callers hold the busy flag.
QByteArray GaugeLine::collect() {
    QByteArray reply;
    bool failed = false;
    platform::WaitLoop wait(m_clock);
    const auto readConnection = QObject::connect(&m_port, &platform::SerialPort::readyRead, [&wait] { wait.quit(); });
    const auto errorConnection =
        QObject::connect(&m_port, &platform::SerialPort::lineError, [&](const QString&) { failed = true; wait.quit(); });
    for (;;) {
        if (failed || !m_port.isOpen()) break;
        const QByteArray got = m_port.readAvailable();
        if (!got.isEmpty()) {
            const qsizetype end = got.indexOf('>');
            if (end >= 0) {
                // What follows the end in the same read is not part of the reply.
                reply += got.left(end + 1);
                break;
            }
            reply += got;
            continue;
        }
        // The silence is counted again from every character received.
        if (!wait.run(kSilenceMs)) break;
    }
    QObject::disconnect(readConnection);
    QObject::disconnect(errorConnection);
    if (failed || !m_port.isOpen()) return lost();
    logLine(true, reply);
    return reply;
}

// ---- Replies --------------------------------------------------------------------------------------------------

int parameter(int address, QByteArrayView reply) {
    if (address < 1000 || address > 1023) return -1;
    // Entries are nine characters, ":aaaa,vvv". For 1016, p is 151: the address is at 152-155, the
    // comma at 156 and the value at 157-159.
    const int p = 9 * (address - 1000) + 7;
    if (at(reply, p, 1) != ":" || at(reply, p + 5, 1) != ",") return -1;
    const auto a = digits(at(reply, p + 1, 4));
    const auto v = digits(at(reply, p + 6, 3));
    if (!a || !v || *a != address || at(reply, p + 6, 3).size() != 3 || *v > 255) return -1;
    return *v;
}

// 83 and 5 make 8305, shown as "0.8305"; 100 and 20 make 10020, shown as "1.002" with the last
// digit dropped.
QString densityText(int high, int low) {
    const QString v = QString::number(high * 100 + low);
    if (high < 100) return QStringLiteral("0.") + v;
    return v.left(1) + QLatin1Char('.') + v.mid(1, 3);
}

std::optional<Parameters> readParameters(QByteArrayView reply) {
    if (at(reply, 1, 4) != "<SND" || at(reply, 6, 2) != "R:" || at(reply, kParameterReplyLength, 1) != ">")
        return std::nullopt;
    if (parameter(1023, reply) != 65) return std::nullopt;
    bool ok = true;
    // A bad entry only clears ok and reading goes on; numbers computed from its -1 never leave,
    // since ok is tested before the return.
    auto value = [&](int address) {
        const int v = parameter(address, reply);
        if (v < 0) ok = false;
        return v;
    };
    Parameters p;
    p.tableState = value(1000);
    p.temperatureOffset = value(1004);
    // High byte times 256 plus low byte: 19 and 136 give 5000. The zero level below joins its two
    // parts by hundreds instead, so 12 and 34 give 1234.
    if (p.tableState != 0) p.maxLevel = value(1005) * 256 + value(1006);
    if (p.tableState != 0 && p.tableState != 1) {
        p.lastLevel = value(1007) * 256 + value(1008);
        p.lastMm = value(1009) * 256 + value(1010);
    }
    // The value is not kept, but an unreadable entry here still rejects the whole reply.
    value(1015);
    p.zeroLevel = value(1016) * 100 + value(1017);
    p.readings = value(1018);
    p.flags = value(1019);
    const int high = value(1021);
    const int low = value(1022);
    p.density = densityText(high, low);
    p.relay1 = value(1013);
    p.relay2 = value(1014);
    if (!ok) return std::nullopt;
    return p;
}

std::optional<Status> readStatus(QByteArrayView reply) {
    // A ">" at position 55 also proves that every field read below is complete.
    if (at(reply, 1, 4) != "<SND" || at(reply, kStatusLength, 1) != ">") return std::nullopt;
    const auto state = digits(at(reply, 13, 1));
    if (!state) return std::nullopt;
    Status s;
    s.track = text(at(reply, 7, 2));
    s.probeType = text(at(reply, 10, 2));
    s.sensorState = *state;
    s.serial = orDashes(at(reply, 15, 5), "99999", "-----");
    s.level = orDashes(at(reply, 21, 5), "+9999", "-----");
    s.volume = orDashes(at(reply, 27, 5), "99999", "-----");
    s.temperature = text(at(reply, 33, 3)) + QLatin1Char('.') + text(at(reply, 36, 1));
    s.water = orDashes(at(reply, 38, 4), "9999", "----");
    s.sensorValue = orDashes(at(reply, 43, 8), "99999999", "--------");
    return s;
}

std::optional<QList<DumpRow>> readDump(QByteArrayView reply) {
    QList<DumpRow> rows;
    // Slots of ten characters such as ":012,00450" are counted from the start of the view, so rows
    // must begin at multiples of ten. A slot without the colon and comma is skipped, while a row
    // cut short voids the whole dump.
    for (qsizetype from = 0; from < reply.size(); from += 10) {
        const QByteArrayView slot = reply.sliced(from, std::min<qsizetype>(10, reply.size() - from));
        if (slot.size() < 5 || slot[0] != ':' || slot[4] != ',') continue;
        const auto row = digits(slot.sliced(1, 3));
        const auto litres = digits(slot.sliced(5));
        if (!row || !litres || slot.size() != 10) return std::nullopt;
        // Row 0 is the grid's header: a table row lives from 1 to 499.
        if (*row < 1 || *row > 499) continue;
        rows.append({*row, QString::asprintf("%05d", *litres)});
    }
    return rows;
}

// For 1234 mm, rows 123 and 124 are used: with 10000 and 10100 litres the result is 10000 + 4 x
// 100 / 10 = 10040. Row 0 is not read and counts as 0 litres. Row i + 1 is read even at an exact
// centimetre, so 4989 mm is the highest level that stays within row 499.
int interpolateLitres(int mm, const GaugeTable& table) {
    const int i = mm / 10;
    const int lower = i == 0 ? 0 : table.at(i);
    const int upper = table.at(i + 1);
    return lower + (mm - 10 * i) * (upper - lower) / 10;
}

}  // namespace tanks::gauge
