/*
 * Plays a set of numbered modules sharing one serial line. Bytes from the pty pass through the
 * frame reader, and a completed frame is recorded, then ignored, met with a queued raw answer, or
 * handed to the modules it addresses. Answers leave later through a timer whose delay is converted
 * by the clock.
 */
#include "PulseModuleSim.h"

#include "FrameReader.h"
#include "Pty.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

#include <deque>
#include <map>

namespace peers {

namespace {

bool isUpperHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

// Keeps the low byte alone, so 300 (0x12C) gives "2C" and the field stays two characters wide.
QByteArray hex2(int v) { return QByteArray::number(v & 0xFF, 16).toUpper().rightJustified(2, '0'); }

QByteArray hexDigit(int n) { return QByteArray::number(n & 0xF, 16).toUpper(); }

}  // namespace

struct PulseModuleSim::Impl {
    PulseModuleSim* q = nullptr;
    const platform::Clock* clock = nullptr;
    Pty* pty = nullptr;
    // 0 turns the speed check in onFrame() off.
    int baud = 2400;
    int replyDelay = 0;
    bool silent = false;
    struct Module {
        Record record;
        bool error = false;
    };
    std::map<int, Module> modules;  // by number
    std::deque<QByteArray> raw;
    FrameReader reader{"<ZBI"};
    QList<QByteArray> frames;
    QList<int> frameBauds;
    QByteArray received;

    void onBytes(const QByteArray& bytes);
    void onFrame(const QByteArray& frame);
    QByteArray answerOf(int number, Module& m, const QByteArray& command);
    void answer(const QByteArray& bytes, int delayMs);
};

// Ten fields of two hex digits, 20 characters in the order WPR1 reads them back. Impulses are
// split into tens and units: 125 gives 12 and 5, sent as "0C05".
QByteArray PulseModuleSim::fields(const Record& r) {
    return hex2(r.pump) + hex2(r.impulses / 10) + hex2(r.impulses % 10) + hex2(r.startSeconds) + hex2(r.endSeconds) +
           hex2(r.nozzle ? 1 : 0) + hex2(r.probe ? 1 : 0) + hex2(r.calibrationInProbe ? 1 : 0) + hex2(r.company) +
           hex2(r.product);
}

void PulseModuleSim::Impl::onBytes(const QByteArray& bytes) {
    received += bytes;
    QByteArray frame;
    // One chunk can complete several frames; each is handled before the next byte is read.
    for (char c : bytes)
        if (reader.take(c, frame)) onFrame(frame);
}

// The frame and its speed are recorded before any check, so both lists keep matching indexes and
// include frames that get no answer.
void PulseModuleSim::Impl::onFrame(const QByteArray& frame) {
    frames.append(frame);
    const int at = pty->lineBaud();
    frameBauds.append(at);
    emit q->frameReceived(frame);
    if (silent) return;
    // A speed of 0 on either side skips the comparison.
    if (baud != 0 && at != 0 && at != baud) return;  // noise at a speed the modules do not use
    // A queued answer takes the place of the command, which is not carried out: a WPR1 met this
    // way changes no record. Frames dropped above leave the queue untouched.
    if (!raw.empty()) {
        const QByteArray bytes = raw.front();
        raw.pop_front();
        answer(bytes, replyDelay);
        return;
    }
    // Drops the four-character "<ZBI" and the closing character: "<ZBI3RPR1>" leaves "3RPR1".
    const QByteArray body = frame.mid(4, frame.size() - 5);  // number + command
    if (body.isEmpty()) return;
    const char numberChar = body[0];
    if (numberChar < '0' || numberChar > '9') return;
    const int number = numberChar - '0';
    const QByteArray command = body.mid(1);
    if (command == "BRO") {
        if (number != 0) return;
        // Replies are spread by module number, 300 ms apiece, so modules 1 and 3 answer 300 and
        // 900 ms after the reply delay.
        for (auto& [n, m] : modules) answer(hexDigit(n) + (m.error ? QByteArray("ERR4>") : QByteArray("BRO>")), replyDelay + n * 300);
        return;
    }
    // Collect first: a renumbering must not make the same module answer twice in this walk.
    QList<int> addressed;
    for (const auto& [n, m] : modules)
        if (number == 0 || n == number) addressed.append(n);
    QByteArray out;
    // Number 0 addresses every module, and their answers go out joined in ascending order. A
    // renumbering erases just the entry being handled, so the numbers still to come remain in the
    // map.
    for (int n : addressed) out += answerOf(n, modules[n], command);
    if (!out.isEmpty()) answer(out, replyDelay);
}

// NUM and CLR1 are handled before the error check, so a module in error can still be renumbered or
// cleared; other commands get ERR4 from it. Replies carry the number the module had when asked.
QByteArray PulseModuleSim::Impl::answerOf(int number, Module& m, const QByteArray& command) {
    const QByteArray num = hexDigit(number);
    if (command.startsWith("NUM")) {
        const QByteArray arg = command.mid(3);
        if (arg.size() != 1 || arg[0] < '1' || arg[0] > '9') return num + "ERR3>";
        const int to = arg[0] - '0';
        // Copied first because erase() destroys the entry `m` refers to; `m` must not be used
        // after it. A module already holding the new number is replaced.
        Module moved = m;
        modules.erase(number);
        modules[to] = moved;
        return num + "OK>";
    }
    if (command == "CLR1") {
        m.error = false;
        return num + "PR" + fields(m.record) + ">";
    }
    if (m.error) return num + "ERR4>";
    if (command == "RPR1") return num + "PR" + fields(m.record) + ">";
    if (command.startsWith("WPR1")) {
        const QByteArray hex = command.mid(4);
        // Length and digits are checked before anything is stored, so a refused write leaves the
        // record as it was. Lower-case digits are refused too.
        if (hex.size() != 20) return num + "ERR2>";
        for (char c : hex)
            if (!isUpperHex(c)) return num + "ERR2>";
        int v[10];
        for (int i = 0; i < 10; ++i) v[i] = hex.mid(i * 2, 2).toInt(nullptr, 16);
        Record r;
        r.pump = v[0];
        r.impulses = v[1] * 10 + v[2];
        r.startSeconds = v[3];
        r.endSeconds = v[4];
        r.nozzle = v[5] != 0;
        r.probe = v[6] != 0;
        r.calibrationInProbe = v[7] != 0;
        r.company = v[8];
        r.product = v[9];
        m.record = r;
        // Echoes the stored record, not the received text: a flag sent as "05" comes back as "01".
        return num + "PR" + fields(m.record) + ">";
    }
    return num + "ERR1>";
}

void PulseModuleSim::Impl::answer(const QByteArray& bytes, int delayMs) {
    QPointer<Pty> line(pty);
    // With the pty as context, a pending answer is dropped if the pty is destroyed first.
    QTimer::singleShot(int(clock->realMs(delayMs)), pty, [line, bytes] {
        if (line) line->send(bytes);
    });
}

PulseModuleSim::PulseModuleSim(const platform::Clock& clock, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    // Only the address is kept, so the clock must outlive the simulator.
    d->clock = &clock;
    d->pty = new Pty(this);
    connect(d->pty, &Pty::received, this, [this](const QByteArray& b) { d->onBytes(b); });
}

PulseModuleSim::~PulseModuleSim() = default;

bool PulseModuleSim::isValid() const { return d->pty->isValid(); }
QString PulseModuleSim::deviceName() const { return d->pty->deviceName(); }
void PulseModuleSim::setBaud(int baud) { d->baud = baud; }
int PulseModuleSim::lineBaud() const { return d->pty->lineBaud(); }
void PulseModuleSim::setReplyDelay(int ms) { d->replyDelay = ms; }
void PulseModuleSim::addModule(int number) { addModule(number, Record{}); }
// Adding a number already present replaces its record and clears its error.
void PulseModuleSim::addModule(int number, const Record& record) { d->modules[number] = Impl::Module{record, false}; }
bool PulseModuleSim::hasModule(int number) const { return d->modules.count(number) != 0; }
PulseModuleSim::Record PulseModuleSim::record(int number) const {
    // find() instead of operator[], which would create a module that then answers on the line.
    const auto it = d->modules.find(number);
    return it == d->modules.end() ? Record{} : it->second.record;
}
void PulseModuleSim::setError(int number, bool on) {
    const auto it = d->modules.find(number);
    if (it != d->modules.end()) it->second.error = on;
}
void PulseModuleSim::setSilent(bool on) { d->silent = on; }
void PulseModuleSim::queueRawAnswer(const QByteArray& bytes) { d->raw.push_back(bytes); }
const QList<QByteArray>& PulseModuleSim::frames() const { return d->frames; }
const QByteArray& PulseModuleSim::received() const { return d->received; }
const QList<int>& PulseModuleSim::frameBauds() const { return d->frameBauds; }

}  // namespace peers
