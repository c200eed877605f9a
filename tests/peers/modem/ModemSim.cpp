/*
 * Plays a dial-up modem on a pseudo-terminal, with calls carried over local TCP connections to
 * simulated controllers. Bytes from the program enter at onBytes(), and the call state decides
 * whether they build a command line, cancel a dial or travel to the far end. Completed lines run
 * through execute() and runCommands(), whose replies pass through a queue that can delay them,
 * while echo and call data go straight out. A dial waits on a timer, then opens the socket that
 * stands for the carrier. Opens and closes of the terminal are watched with inotify and serve as
 * the DTR signal.
 */
#include "ModemSim.h"

#include "ControllerSim.h"
#include "Pty.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QHash>
#include <QtCore/QPointer>
#include <QtCore/QSocketNotifier>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>

#include <array>
#include <cctype>
#include <deque>
#include <optional>

#include <cerrno>
#include <fcntl.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace peers {

namespace {

// Counts the leading "AT" too. commandByte() stores up to one byte more than this, which is enough
// for execute() to tell that a line was too long: of 300 characters 256 are kept, and the answer
// is ERROR.
constexpr int kMaxLineLength = 255;

// Result codes: verbose text and numeric value.
struct ResultCode {
    const char* text;
    int number;
};
constexpr ResultCode kOk{"OK", 0};
constexpr ResultCode kConnect{"CONNECT", 1};
constexpr ResultCode kNoCarrier{"NO CARRIER", 3};
constexpr ResultCode kError{"ERROR", 4};
constexpr ResultCode kBusy{"BUSY", 7};
constexpr ResultCode kNoAnswer{"NO ANSWER", 8};

// The number as the exchange sees it: digits and the keypad's "*", "#" and "+"; dialling modifiers, pauses and
// punctuation dropped.
QString exchangeNumber(const QString& dial) {
    // Sites are stored and looked up under this form, so "555-12 34" and "5551234" reach the same
    // one.
    QString n;
    for (QChar c : dial)
        if (c.isDigit() || c == u'*' || c == u'#' || c == u'+') n += c;
    return n;
}

}  // namespace

// The modem's whole state, shared by the socket, timer and notifier callbacks. q has to be set
// before init(), which uses it as parent and as context of the connections.
struct ModemSim::Impl {
    ModemSim* q = nullptr;
    // Filled by the constructor without a clock; otherwise clock points at the caller's object and
    // this stays empty.
    std::unique_ptr<platform::SystemClock> ownClock;
    const platform::Clock* clock = nullptr;
    Pty* pty = nullptr;
    // Stays open until the destructor; isValid() requires it.
    int probe = -1;    // our own descriptor of the program's side, to read the speed it set
    int inotify = -1;  // opens and closes of the program's side
    QSocketNotifier* inotifyNotifier = nullptr;
    // Opens by the program that have not been closed yet. DTR counts as dropped when this comes
    // back to 0.
    int openCount = 0;

    // Settings.
    int baud = 0;
    bool answers = true;
    int replyDelay = 0;
    int dialDelay = 2000;
    int carrierSpeed = 9600;
    // Indexed by the number after I. Entries 3 to 9 start empty, and an empty entry makes the
    // command fail with ERROR.
    std::array<QByteArray, 10> identification{QByteArray("33600"), QByteArray("SIMULATED DATA MODEM"),
                                              QByteArray("VERSION 1.0")};
    CommandHook hook;
    struct Site {
        std::optional<Outcome> outcome;
        // Not owned. It turns null when the controller is destroyed, and a dial to that site then
        // ends in NO CARRIER.
        QPointer<ControllerSim> controller;
    };
    QHash<QString, Site> sites;

    // Modem state set by the commands.
    bool echo = true;
    bool verbose = true;
    bool quiet = false;
    int xLevel = 4;
    int cLevel = 1;
    int dLevel = 2;
    // The S registers. The code acts on 2 (escape character), 3 and 4 (line ending), 5
    // (backspace), 7 (wait for an answer) and 12 (guard time); the others are just stored and read
    // back.
    std::array<int, 256> s{};

    // Line assembly in command mode.
    enum class Seek { A, T, Line } seek = Seek::A;
    QByteArray line;

    // Calls.
    State state = State::Command;
    QString dialledNumber;
    Outcome pendingOutcome = Outcome::NoCarrier;
    platform::Timer* dialTimer = nullptr;
    // Set from the end of the dial delay until the call is over. Socket callbacks compare their
    // own socket with it and ignore signals of one that has been replaced or dropped.
    QTcpSocket* bridge = nullptr;
    // "+++" escape.
    int escapeCount = 0;
    QElapsedTimer lastInput;
    platform::Timer* guardTimer = nullptr;

    // Delayed answers.
    std::deque<QByteArray> delayed;
    platform::Timer* replyTimer = nullptr;

    // Observations.
    QByteArray received;
    QList<QByteArray> commands;
    QList<QString> dialled;
    int callsConnected = 0;
    int portOpens = 0;
    int portCloses = 0;

    void init(const platform::Clock& c);
    void resetSettings();
    int lineBaud() const;

    void readWatch();
    void portOpened();
    void portClosed();

    void onBytes(const QByteArray& bytes);
    void commandByte(char c);
    void onlineByte(char c);
    void execute(const QByteArray& commandLine);
    bool runCommands(const QByteArray& body, QList<QByteArray>& infos, bool& finalSent);

    void startDial(const QString& dialString);
    void dialDone();
    void abortDial();
    void escapeGuardPassed();
    void endCall(bool tellProgram);
    void closeBridge();

    void send(const QByteArray& bytes) { pty->send(bytes); }
    void answer(const QByteArray& bytes);
    QByteArray result(const ResultCode& code, const QByteArray& verboseText = {}) const;
    QByteArray info(const QByteArray& text) const;
    // S12 counts fiftieths of a second, so the default 50 gives 1000 ms.
    int guardMs() const { return s[12] * 20; }
};

void ModemSim::Impl::init(const platform::Clock& c) {
    clock = &c;
    resetSettings();
    pty = new Pty(q);
    QObject::connect(pty, &Pty::received, q, [this](const QByteArray& b) {
        // Opens and closes happened before the bytes that follow them: take them first.
        readWatch();
        onBytes(b);
    });
    if (pty->isValid()) {
        const QByteArray dev = pty->deviceName().toLocal8Bit();
        probe = ::open(dev.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        // Watched after our own descriptor is open, so every open and close seen is the program's.
        inotify = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        // Without a watch DTR cannot be followed, so the descriptor is given up and isValid()
        // reports false.
        if (inotify >= 0 && ::inotify_add_watch(inotify, dev.constData(), IN_OPEN | IN_CLOSE) < 0) {
            ::close(inotify);
            inotify = -1;
        }
        if (inotify >= 0) {
            inotifyNotifier = new QSocketNotifier(inotify, QSocketNotifier::Read, q);
            QObject::connect(inotifyNotifier, &QSocketNotifier::activated, q, [this] { readWatch(); });
        }
    }
    dialTimer = new platform::Timer(c, q);
    dialTimer->setSingleShot(true);
    QObject::connect(dialTimer, &platform::Timer::timeout, q, [this] { dialDone(); });
    guardTimer = new platform::Timer(c, q);
    guardTimer->setSingleShot(true);
    QObject::connect(guardTimer, &platform::Timer::timeout, q, [this] { escapeGuardPassed(); });
    replyTimer = new platform::Timer(c, q);
    replyTimer->setSingleShot(true);
    QObject::connect(replyTimer, &platform::Timer::timeout, q, [this] {
        // One answer per timeout, then the timer starts again for the next. With a delay of 100
        // ms, two answers queued at the same moment leave after 100 and 200 ms.
        if (delayed.empty()) return;
        send(delayed.front());
        delayed.pop_front();
        if (!delayed.empty()) replyTimer->start(replyDelay);
    });
}

// Shared by start-up, &F, Z and a DTR drop under &D3. It touches neither the call state nor what
// the simulator's owner has set, such as speed, delays and sites.
void ModemSim::Impl::resetSettings() {
    echo = true;
    verbose = true;
    quiet = false;
    xLevel = 4;
    cLevel = 1;
    dLevel = 2;
    s.fill(0);
    s[2] = '+';
    s[3] = '\r';
    s[4] = '\n';
    s[5] = 8;
    s[6] = 2;
    s[7] = 50;
    s[8] = 2;
    s[10] = 14;
    s[12] = 50;
}

int ModemSim::Impl::lineBaud() const { return pty->lineBaud(); }

// ---- DTR: the program's opens and closes of the port ---------------------------------------------------------

void ModemSim::Impl::readWatch() {
    if (inotify < 0) return;
    alignas(inotify_event) char buf[4096];
    for (;;) {
        // The descriptor is non-blocking, so the loop drains all that is pending and ends when
        // read() fails with nothing left. That lets the getters and the receive handler call this
        // at will.
        const ssize_t n = ::read(inotify, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n;) {
            const auto* ev = reinterpret_cast<const inotify_event*>(buf + i);
            if (ev->mask & IN_OPEN) portOpened();
            if (ev->mask & IN_CLOSE) portClosed();
            // Events vary in length: an optional name of len bytes follows the fixed part.
            i += ssize_t(sizeof(inotify_event)) + ev->len;
        }
    }
}

void ModemSim::Impl::portOpened() {
    ++openCount;
    ++portOpens;
}

void ModemSim::Impl::portClosed() {
    ++portCloses;
    if (openCount > 0) --openCount;
    // Another descriptor of the program is still open, so the line stays up.
    if (openCount > 0) return;
    // DTR dropped. Nobody reads the port now: nothing is answered.
    delayed.clear();
    replyTimer->stop();
    seek = Seek::A;
    line.clear();
    // &D0 ignores DTR: a call or dial goes on, although the half-typed line and the waiting
    // answers are already gone.
    if (dLevel == 0) return;
    if (state == State::Dialling) {
        dialTimer->stop();
        // The delay had passed and the TCP connection was being made. No call existed yet, so
        // endCall() does not emit callEnded here.
        if (bridge) endCall(false);
        state = State::Command;
    } else if (dLevel == 1) {
        if (state == State::Online) {
            // &D1 keeps the call and goes back to commands; the program can resume it with O after
            // opening the port again.
            state = State::OnlineCommand;
            escapeCount = 0;
            guardTimer->stop();
        }
    } else if (q->inCall()) {
        endCall(false);
    }
    if (dLevel == 3) resetSettings();
}

// ---- Bytes from the program ------------------------------------------------------------------------------------

void ModemSim::Impl::onBytes(const QByteArray& bytes) {
    // Recorded before the checks below, so bytes the modem ignores can still be inspected.
    received += bytes;
    if (!answers) return;
    if (baud != 0) {
        const int at = lineBaud();
        // A set speed of 0 accepts anything, and so does a line speed that reads as 0.
        if (at != 0 && at != baud) return;  // garbled at the wrong speed
    }
    for (char c : bytes) {
        // The state is looked up for each byte because the byte before may have changed it: what
        // follows the end of a dial command already meets Dialling.
        switch (state) {
        case State::Command:
        case State::OnlineCommand:
            commandByte(c);
            break;
        case State::Dialling:
            // Line ends are let through, or the line feed of a dial command ended with CR LF would
            // cancel its own dial.
            if (c != '\r' && c != '\n') abortDial();
            break;
        case State::Online:
            onlineByte(c);
            break;
        }
    }
}

void ModemSim::Impl::commandByte(char c) {
    // Echoed before it is acted on, so the echo of the line end precedes the answer, and the line
    // that turns echo off is itself still echoed.
    if (echo) send(QByteArray(1, c));
    const char up = char(std::toupper(static_cast<unsigned char>(c)));
    switch (seek) {
    case Seek::A:
        if (up == 'A') {
            line = QByteArray(1, c);
            seek = Seek::T;
        }
        return;
    case Seek::T:
        if (up == 'T') {
            line += c;
            seek = Seek::Line;
        } else if (up != 'A') {
            seek = Seek::A;
        } else {
            // A second "A" may be the real start, so "AAT" is recognised as "AT".
            line = QByteArray(1, c);
        }
        return;
    case Seek::Line:
        if (c == char(s[3])) {
            seek = Seek::A;
            // Copied and cleared first, since commands such as H go through endCall(), which
            // clears line as well.
            const QByteArray done = line;
            line.clear();
            execute(done);
        } else if (c == char(s[5])) {
            // Backspace cannot remove the "AT" itself.
            if (line.size() > 2) line.chop(1);
        } else if (static_cast<unsigned char>(c) >= 32 && line.size() <= kMaxLineLength) {
            line += c;
        }
        return;
    }
}

void ModemSim::Impl::onlineByte(char c) {
    // An escape has to begin after a quiet guard time, 1000 ms by default. elapsed() is real time,
    // hence the conversion through the clock. lastInput is restarted only after this check, or the
    // pause would read as zero.
    const bool silentBefore = !lastInput.isValid() || lastInput.elapsed() >= clock->realMs(guardMs());
    lastInput.start();
    const char escape = char(s[2]);
    if (escapeCount == 3) {
        // Data after the third escape character: it was data after all.
        escapeCount = 0;
        guardTimer->stop();
    }
    if (c == escape && (escapeCount > 0 || silentBefore)) {
        // The third escape character starts the guard time behind the sequence; if nothing
        // follows, escapeGuardPassed() leaves data mode.
        if (++escapeCount == 3) guardTimer->start(guardMs());
    } else {
        escapeCount = 0;
    }
    // Escape characters are passed on like other data, so the far end sees them too.
    if (bridge) bridge->write(QByteArray(1, c));
}

void ModemSim::Impl::escapeGuardPassed() {
    if (state != State::Online || escapeCount != 3) return;
    escapeCount = 0;
    state = State::OnlineCommand;
    seek = Seek::A;
    answer(result(kOk));
}

// ---- Commands ---------------------------------------------------------------------------------------------------

void ModemSim::Impl::execute(const QByteArray& commandLine) {
    commands.append(commandLine);
    emit q->commandReceived(commandLine);
    // Runs before the command takes effect, so it can change the modem's behaviour for this very
    // line.
    if (hook) hook(commandLine);
    if (!answers) return;  // switched off by the hook
    if (commandLine.size() > kMaxLineLength) {
        answer(result(kError));
        return;
    }
    QList<QByteArray> infos;
    bool finalSent = false;
    const bool ok = runCommands(commandLine.mid(2), infos, finalSent);
    if (finalSent) return;
    // Commands before the failing one keep their effect: "ATE0Y" turns echo off and then answers
    // ERROR. Collected information texts are dropped.
    if (!ok) {
        answer(result(kError));
        return;
    }
    // Formatted after the whole line has run, so new settings already apply: V0 is answered with
    // "0" and Q1 with silence. Texts and OK form one block and share one reply delay.
    QByteArray out;
    for (const QByteArray& text : infos) out += info(text);
    out += result(kOk);
    answer(out);
}

// Runs the commands of one line in order; false at the first that is unknown or out of range. finalSent: the
// line has produced its own ending (a dial, a return online) and gets no OK.
bool ModemSim::Impl::runCommands(const QByteArray& body, QList<QByteArray>& infos, bool& finalSent) {
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < body.size() && body[i] == ' ') ++i;
    };
    // An optional decimal number; absent counts as 0. -1 when it is too long to be valid.
    auto number = [&]() -> int {
        skipBlanks();
        int v = 0;
        int digits = 0;
        while (i < body.size() && body[i] >= '0' && body[i] <= '9') {
            v = v * 10 + (body[i] - '0');
            ++i;
            // A fourth digit is refused whatever the value, so "X0004" fails where "X4" works.
            // This also bounds v; the callers reject -1 through their range checks.
            if (++digits > 3) return -1;
        }
        return v;
    };
    auto inRange = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
    for (;;) {
        skipBlanks();
        if (i >= body.size()) return true;
        const char c = char(std::toupper(static_cast<unsigned char>(body[i++])));
        if (c == 'D') {
            // The rest of the line belongs to the number, so a dial is the last command of its
            // line.
            startDial(QString::fromLatin1(body.mid(i)));
            finalSent = true;
            return true;
        }
        if (c == '&') {
            skipBlanks();
            if (i >= body.size()) return false;
            const char e = char(std::toupper(static_cast<unsigned char>(body[i++])));
            const int v = number();
            switch (e) {
            case 'C':
                if (!inRange(v, 0, 1)) return false;
                cLevel = v;
                break;
            case 'D':
                if (!inRange(v, 0, 3)) return false;
                dLevel = v;
                break;
            case 'F':
                if (v != 0) return false;
                resetSettings();
                break;
            // Checked for range but without effect, like W below and L and M further down.
            case 'K':
                if (!inRange(v, 0, 6)) return false;
                break;
            case 'W':
                if (!inRange(v, 0, 1)) return false;
                break;
            default:
                return false;
            }
            continue;
        }
        if (c == 'S') {
            // A missing number reads as 0, so "S?" asks for register 0. For "S7=60" reg becomes 7
            // and the value 60.
            const int reg = number();
            if (!inRange(reg, 0, 255)) return false;
            skipBlanks();
            if (i >= body.size()) return false;
            if (body[i] == '?') {
                ++i;
                // Three digits with leading zeros: register 7 reads "050" by default.
                infos.append(QByteArray::number(s[reg]).rightJustified(3, '0'));
                continue;
            }
            if (body[i] != '=') return false;
            ++i;
            const int v = number();
            if (!inRange(v, 0, 255)) return false;
            s[reg] = v;
            continue;
        }
        const int v = number();
        switch (c) {
        case 'E':
            if (!inRange(v, 0, 1)) return false;
            echo = v == 1;
            break;
        case 'V':
            if (!inRange(v, 0, 1)) return false;
            verbose = v == 1;
            break;
        case 'Q':
            if (!inRange(v, 0, 1)) return false;
            quiet = v == 1;
            break;
        case 'X':
            if (!inRange(v, 0, 4)) return false;
            xLevel = v;
            break;
        case 'L':
        case 'M':
            if (!inRange(v, 0, 3)) return false;
            break;
        case 'I':
            if (!inRange(v, 0, 9) || identification[size_t(v)].isEmpty()) return false;
            infos.append(identification[size_t(v)]);
            break;
        case 'H':
            if (v != 0) return false;
            // Without a call this does nothing and the line still gets its OK.
            if (q->inCall()) endCall(false);
            break;
        case 'Z':
            if (v != 0) return false;
            // A reset ends the line: what follows is not read.
            if (q->inCall()) endCall(false);
            resetSettings();
            return true;
        case 'O':
            if (v != 0) return false;
            if (state != State::OnlineCommand) {
                answer(result(kNoCarrier));
            } else {
                state = State::Online;
                // The quiet time before an escape counts from the return to data mode.
                lastInput.start();
                answer(result(kConnect, xLevel == 0 ? QByteArray() : QByteArray::number(carrierSpeed)));
            }
            finalSent = true;
            return true;
        default:
            return false;
        }
    }
}

// ---- Dialling and the call ----------------------------------------------------------------------------------------

void ModemSim::Impl::startDial(const QString& dialString) {
    QString number = dialString.trimmed();
    // A leading T or P selects tone or pulse and is not part of the number. "T 0,555-12" is
    // recorded as "0,555-12" and looked up as "055512".
    if (!number.isEmpty() && (number[0].toUpper() == u'T' || number[0].toUpper() == u'P')) number.remove(0, 1);
    number = number.trimmed();
    dialled.append(number);
    dialledNumber = exchangeNumber(number);
    const auto it = sites.constFind(dialledNumber);
    pendingOutcome = Outcome::NoCarrier;
    if (it != sites.constEnd() && it->outcome) pendingOutcome = *it->outcome;
    // A connection needs a living controller; setOutcome() alone can ask for one where none was
    // added.
    if (pendingOutcome == Outcome::Connect && (it == sites.constEnd() || !it->controller))
        pendingOutcome = Outcome::NoCarrier;
    state = State::Dialling;
    // NO ANSWER takes as long as S7 says, in seconds: 50 by default, so 50000 ms. The other
    // outcomes use the dial delay.
    dialTimer->start(pendingOutcome == Outcome::NoAnswer ? s[7] * 1000 : dialDelay);
}

void ModemSim::Impl::dialDone() {
    if (state != State::Dialling) return;
    const bool basic = xLevel == 0;
    switch (pendingOutcome) {
    case Outcome::Connect: {
        // Looked up again because the controller may have been destroyed or the site changed
        // during the delay.
        const auto it = sites.constFind(dialledNumber);
        ControllerSim* controller = it != sites.constEnd() ? it->controller.data() : nullptr;
        if (!controller) {
            state = State::Command;
            answer(result(kNoCarrier));
            return;
        }
        bridge = new QTcpSocket(q);
        QTcpSocket* sock = bridge;
        QObject::connect(sock, &QTcpSocket::connected, q, [this, sock] {
            if (sock != bridge || state != State::Dialling) return;
            state = State::Online;
            escapeCount = 0;
            lastInput.start();
            ++callsConnected;
            // Sent past the reply queue: far-end data goes straight out, and a delayed CONNECT
            // could arrive after it.
            send(result(kConnect, xLevel == 0 ? QByteArray() : QByteArray::number(carrierSpeed)));
            emit q->callConnected(dialledNumber);
        });
        QObject::connect(sock, &QTcpSocket::readyRead, q, [this, sock] {
            if (sock != bridge) return;
            const QByteArray data = sock->readAll();
            if (state == State::Online) send(data);  // in online command mode the far end's data is lost
        });
        QObject::connect(sock, &QTcpSocket::disconnected, q, [this, sock] {
            if (sock == bridge) endCall(true);
        });
        QObject::connect(sock, &QTcpSocket::errorOccurred, q, [this, sock](QAbstractSocket::SocketError) {
            if (sock != bridge) return;
            if (state == State::Dialling) {
                // The connection was never made, so callEnded is not emitted. The socket is
                // deleted later because this runs inside its own signal.
                bridge = nullptr;
                sock->deleteLater();
                state = State::Command;
                answer(result(kNoCarrier));
            } else if (sock->state() != QAbstractSocket::ConnectedState) {
                endCall(true);
            }
        });
        sock->connectToHost(QHostAddress::LocalHost, controller->tcpPort());
        return;
    }
    case Outcome::Busy:
        state = State::Command;
        // X0 knows no BUSY or NO ANSWER, so both are reported as NO CARRIER.
        answer(basic ? result(kNoCarrier) : result(kBusy));
        return;
    case Outcome::NoAnswer:
        state = State::Command;
        answer(basic ? result(kNoCarrier) : result(kNoAnswer));
        return;
    case Outcome::NoCarrier:
        state = State::Command;
        answer(result(kNoCarrier));
        return;
    }
}

// The byte that cancels is used up: it does not start a command line. A connection still being
// made is closed as well.
void ModemSim::Impl::abortDial() {
    dialTimer->stop();
    closeBridge();
    state = State::Command;
    seek = Seek::A;
    answer(result(kNoCarrier));
}

void ModemSim::Impl::closeBridge() {
    if (!bridge) return;
    QTcpSocket* sock = bridge;
    // Cleared and disconnected before abort(), whose disconnected signal would otherwise lead back
    // into endCall().
    bridge = nullptr;
    sock->disconnect(q);
    sock->abort();
    sock->deleteLater();
}

void ModemSim::Impl::endCall(bool tellProgram) {
    // Read before the state is reset below, as callEnded must be emitted for a real call and not
    // for a dial that was broken off.
    const bool wasCall = q->inCall();
    closeBridge();
    dialTimer->stop();
    guardTimer->stop();
    escapeCount = 0;
    state = State::Command;
    seek = Seek::A;
    line.clear();
    // True when the far end or dropCall() ends the call. After H or Z the program gets OK instead,
    // and a closed port has no reader.
    if (tellProgram) send(result(kNoCarrier));
    if (wasCall) emit q->callEnded();
}

// ---- Answers ------------------------------------------------------------------------------------------------------

void ModemSim::Impl::answer(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    // With the delay set back to 0 while answers are waiting, a new one still queues behind them,
    // so the order holds.
    if (replyDelay <= 0 && delayed.empty()) {
        send(bytes);
        return;
    }
    delayed.push_back(bytes);
    if (!replyTimer->isActive()) replyTimer->start(replyDelay);
}

QByteArray ModemSim::Impl::result(const ResultCode& code, const QByteArray& verboseText) const {
    if (quiet) return {};
    const QByteArray cr(1, char(s[3]));
    const QByteArray lf(1, char(s[4]));
    // Numeric form: CONNECT is "1" and a carriage return, without the speed. The verbose form is
    // "CONNECT 9600" between two line ends.
    if (!verbose) return QByteArray::number(code.number) + cr;
    QByteArray text = code.text;
    if (!verboseText.isEmpty()) text += ' ' + verboseText;
    return cr + lf + text + cr + lf;
}

QByteArray ModemSim::Impl::info(const QByteArray& text) const {
    const QByteArray cr(1, char(s[3]));
    const QByteArray lf(1, char(s[4]));
    // Q1 does not suppress these texts. V0 drops the line end in front but keeps the one behind.
    return verbose ? cr + lf + text + cr + lf : text + cr + lf;
}

// ---- The public face ------------------------------------------------------------------------------------------------

ModemSim::ModemSim(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    d->ownClock = std::make_unique<platform::SystemClock>();
    d->init(*d->ownClock);
}

// The clock is kept by address and has to outlive the modem.
ModemSim::ModemSim(const platform::Clock& clock, QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    d->init(clock);
}

ModemSim::~ModemSim() {
    if (d->bridge) {
        // The socket is a child of this object and is destroyed after d is gone, so its handlers
        // must be cut off here.
        d->bridge->disconnect(this);
        d->bridge->abort();
    }
    // Deleted before its descriptor is closed, so that it never watches a closed one.
    delete d->inotifyNotifier;
    d->inotifyNotifier = nullptr;
    if (d->inotify >= 0) ::close(d->inotify);
    if (d->probe >= 0) ::close(d->probe);
}

bool ModemSim::isValid() const { return d->pty->isValid() && d->inotify >= 0 && d->probe >= 0; }
QString ModemSim::deviceName() const { return d->pty->deviceName(); }

void ModemSim::setBaud(int baud) { d->baud = baud; }
int ModemSim::baud() const { return d->baud; }
int ModemSim::lineBaud() const { return d->lineBaud(); }

void ModemSim::setAnswers(bool on) {
    d->answers = on;
    if (on) return;
    d->delayed.clear();
    d->replyTimer->stop();
    d->dialTimer->stop();
    // Also breaks off a dial and sends nothing to the program. A call that was up is reported
    // through callEnded.
    d->endCall(false);
}

void ModemSim::setReplyDelay(int ms) { d->replyDelay = ms; }

void ModemSim::setIdentification(int n, const QByteArray& text) {
    if (n >= 0 && n < int(d->identification.size())) d->identification[size_t(n)] = text;
}

void ModemSim::setCommandHook(CommandHook hook) { d->hook = std::move(hook); }

void ModemSim::addSite(const QString& number, ControllerSim* controller) {
    auto& site = d->sites[exchangeNumber(number)];
    site.controller = controller;
    site.outcome = Outcome::Connect;
}

void ModemSim::setOutcome(const QString& number, Outcome outcome) {
    // The site's controller is kept: after Busy, setting Connect makes the number reachable again
    // without another addSite().
    d->sites[exchangeNumber(number)].outcome = outcome;
}
void ModemSim::setDialDelay(int ms) { d->dialDelay = ms; }
void ModemSim::setCarrierSpeed(int bps) { d->carrierSpeed = bps; }

void ModemSim::dropCall() {
    // Acts as the far end hanging up. A dial still in progress is left alone.
    if (inCall()) d->endCall(true);
}

ModemSim::State ModemSim::state() const { return d->state; }
bool ModemSim::inCall() const { return d->state == State::Online || d->state == State::OnlineCommand; }
const QByteArray& ModemSim::received() const { return d->received; }
const QList<QByteArray>& ModemSim::commands() const { return d->commands; }
const QList<QString>& ModemSim::dialled() const { return d->dialled; }
int ModemSim::callsConnected() const { return d->callsConnected; }
// The watch is read first, so that an open or close the event loop has not delivered yet is counted.
int ModemSim::portOpens() const {
    d->readWatch();
    return d->portOpens;
}
int ModemSim::portCloses() const {
    d->readWatch();
    return d->portCloses;
}
bool ModemSim::isPortOpen() const {
    d->readWatch();
    return d->openCount > 0;
}
bool ModemSim::echo() const { return d->echo; }
bool ModemSim::verbose() const { return d->verbose; }
bool ModemSim::quiet() const { return d->quiet; }
int ModemSim::resultLevel() const { return d->xLevel; }
int ModemSim::dtrMode() const { return d->dLevel; }
int ModemSim::sRegister(int n) const { return n >= 0 && n < 256 ? d->s[size_t(n)] : -1; }

}  // namespace peers
