/*
 * Simulates a fuel controller that answers its character protocol on a pseudo-terminal and on a
 * loopback TCP port. Bytes from either carrier go through onBytes() to feed(), which gathers a
 * command; execute() then picks a refusal, a scripted reply or the built-in one. Answers are not
 * written at once: queue() appends them to the carrier's output and arms a timer, and pump() sends
 * as much as line speed, unread data, line splitting and a planned drop allow, re-arming itself
 * until the output is empty. Each carrier has its own parser state and output, while records,
 * settings, counters and the drop countdown are shared by both.
 */
#include "ControllerSim.h"

#include "Pty.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>
#include <cmath>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace peers {

namespace {

// Counts the leading "/". Further characters are discarded without an error, and the shortened
// command still runs at its line end.
constexpr int kMaxCommandLength = 256;
// Flow control on the pseudo-terminal: the master side cannot tell how much of a write went through, so the
// simulator writes in small pieces and only while the program's side has little unread.
constexpr int kPtyChunk = 1024;
// A chunk goes out while fewer than 2048 bytes are unread, so the measured backlog after a write
// is at most 2047 + 1024 = 3071 bytes.
constexpr int kPtyBacklogLimit = 2048;
constexpr int kPtyFlowMs = 2;
// One tick at 9600 baud (960 characters a second) is worth 9 or 10 characters.
constexpr int kPaceTickMs = 10;

// Pads but never cuts: 7 in width 3 gives "007", while 1234 in width 3 stays "1234" and shifts
// everything after it. The value must not be negative, since the zeros would go before the sign.
QByteArray digits(qint64 value, int width) { return QByteArray::number(value).rightJustified(width, '0'); }

// Empty text does not count as digits, so a command whose number is left out is refused by the
// callers.
bool allDigits(const QByteArray& text) {
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The 18 three-digit fields of a record, in order (field 15 is the checksum).
std::array<int, 18> fieldsOf(const ControllerSim::Record& r, int checksum) {
    // Larger numbers are split to fit three digits. Kilometres and card numbers go in decimal
    // pairs, highest first: km 123456 gives 12, 34, 56. Pulses go in bytes, lowest first: 70000
    // gives 112, 17, 1 (112 + 17 * 256 + 65536).
    return {r.year % 100,
            r.month,
            r.day,
            r.hour,
            r.minute,
            (r.km / 10000) % 100,
            (r.km / 100) % 100,
            r.km % 100,
            r.pulses & 0xFF,
            (r.pulses >> 8) & 0xFF,
            (r.pulses >> 16) & 0xFF,
            (r.vehicle / 100) % 100,
            r.vehicle % 100,
            r.pump,
            r.flags & 0xFF,
            checksum,
            (r.driver / 100) % 100,
            r.driver % 100};
}

}  // namespace

// One carrier's side of the conversation: its parser state and its outgoing bytes.
struct ControllerSim::Channel {
    // Idle skips everything except "/"; Collecting gathers characters up to a line end.
    enum class State { Idle, Collecting };
    State state = State::Idle;
    // The command so far, with its leading "/".
    QByteArray command;
    // Answer bytes not yet handed to the carrier. Finding it empty is what makes queue() restart
    // the pacing.
    QByteArray out;
    // True while either of the two timers is due to call pump(), so that at most one call is
    // pending per channel.
    bool scheduled = false;
    // Line-speed pacing: bytes sent since the output last started from empty.
    QElapsedTimer paceStart;
    qint64 paceSent = 0;
    // Runs on the simulator's clock, for the reply delay and the pacing ticks; flowTimer below
    // runs in real time.
    platform::Timer* timer = nullptr;
    QTimer* flowTimer = nullptr;
    bool isTcp = false;
};

// The whole state behind the public class. The Qt objects in it are children of q, and their
// handlers reach back into this struct, so it must outlive the signals they send.
struct ControllerSim::Impl {
    ControllerSim* q = nullptr;
    // Filled only when the caller passes no clock. Otherwise `clock` points to the caller's
    // object, which must live as long as the simulator.
    std::unique_ptr<platform::SystemClock> ownClock;
    const platform::Clock* clock = nullptr;

    Pty* pty = nullptr;
    int slaveProbe = -1;  // our own handle on the program's side, only to measure what it has not read
    QTcpServer* server = nullptr;
    // The one current client, null when nobody is connected.
    QTcpSocket* socket = nullptr;
    Channel ptyChannel;
    Channel tcpChannel;

    int customerCode = 0;
    Info info;
    // Indexed by tank number minus one; an empty entry is a tank without a reading.
    std::optional<Probe> probes[2];
    QList<QByteArray> records;

    // Attentions still to be answered with busyText: 0 is none, and a negative count is never used
    // up.
    int busyLeft = 0;
    QByteArray busyText;
    bool silent = false;
    bool echoOnly = false;
    int refusalsLeft = 0;
    bool cutBeforeEnd = false;
    // Bytes that may still go out before the link drops, counted over both carriers together.
    // Empty means that no drop is planned.
    std::optional<qint64> dropLeft;
    Drop dropHow = Drop::HangUp;
    // The command to wait for and how many bytes of its reply to let through; a negative number
    // means the whole reply.
    std::optional<std::pair<QByteArray, qint64>> dropAfterReply;
    QByteArray readyText = "\r\n";
    QByteArray lineEnd = "\r\n";
    int replyDelay = 0;
    int baud = 0;
    bool tcpLineByLine = false;
    // Complete replies by exact command, closing characters included. They win over the built-in
    // replies.
    QMap<QByteArray, QByteArray> wireReplies;
    CommandHook hook;

    QByteArray received;
    QList<QByteArray> commands;
    int attentions = 0;
    int clears = 0;
    Effects effects;

    void init(const platform::Clock& c);
    void setUpChannel(Channel& ch, bool tcp);
    void onBytes(Channel& ch, const QByteArray& bytes);
    void feed(Channel& ch, char c);
    void execute(Channel& ch, const QByteArray& command);
    QByteArray builtInReply(const QByteArray& command);
    // With the default line end, "$/K" becomes "$/K", CR, LF, "*".
    QByteArray framed(const QByteArray& body) const { return body + lineEnd + '*'; }
    void queue(Channel& ch, const QByteArray& bytes);
    void pump(Channel& ch);
    void write(Channel& ch, const QByteArray& bytes);
    void drop(Channel& ch);
    void hangUpWhenRead(int triesLeft);
    int ptyBacklog() const;
    void acceptConnection();
};

// Needs q to be set, as it becomes the parent of everything made here. The clock is stored first
// because setUpChannel() builds its timers on it.
void ControllerSim::Impl::init(const platform::Clock& c) {
    clock = &c;
    pty = new Pty(q);
    // O_NOCTTY keeps the device from becoming the controlling terminal of the test process.
    if (pty->isValid()) slaveProbe = ::open(pty->deviceName().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    QObject::connect(pty, &Pty::received, q, [this](const QByteArray& b) { onBytes(ptyChannel, b); });
    setUpChannel(ptyChannel, false);
    setUpChannel(tcpChannel, true);

    server = new QTcpServer(q);
    QObject::connect(server, &QTcpServer::newConnection, q, [this] { acceptConnection(); });
    // The program's TCP address has a four-digit port: pick one from 2000-9999, starting at random so that
    // parallel test runs rarely meet.
    const int start = 2000 + static_cast<int>(QRandomGenerator::global()->bounded(8000));
    // Tries each port once and wraps at the top: a start of 9998 goes 9998, 9999, 2000 and so on.
    // If none is free the server does not listen, and isValid() reports it.
    for (int i = 0; i < 8000; ++i) {
        const auto port = static_cast<quint16>(2000 + (start - 2000 + i) % 8000);
        if (server->listen(QHostAddress::LocalHost, port)) break;
    }
}

// The timer handlers keep a reference to the channel, so it has to stay at the same address; both
// channels are members of the heap-allocated Impl.
void ControllerSim::Impl::setUpChannel(Channel& ch, bool tcp) {
    ch.isTcp = tcp;
    ch.timer = new platform::Timer(*clock, q);
    ch.timer->setSingleShot(true);
    QObject::connect(ch.timer, &platform::Timer::timeout, q, [this, &ch] {
        // Cleared before pump(), which arms the next timer only when nothing is scheduled. Left
        // set, the rest of the output would never go out.
        ch.scheduled = false;
        pump(ch);
    });
    // Waiting for the program to read is flow control, not a time-out of the protocol: it runs in real time.
    ch.flowTimer = new QTimer(q);
    ch.flowTimer->setSingleShot(true);
    QObject::connect(ch.flowTimer, &QTimer::timeout, q, [this, &ch] {
        ch.scheduled = false;
        pump(ch);
    });
}

void ControllerSim::Impl::acceptConnection() {
    // Takes every waiting connection in turn, so the last of several ends up as the client.
    while (QTcpSocket* next = server->nextPendingConnection()) {
        // A LAN module serves one client: a new connection replaces the old one.
        if (socket) {
            // Detached first: abort() reports the disconnection, and the handler below would then
            // clear `socket` before deleteLater() is called on it.
            socket->disconnect(q);
            socket->abort();
            socket->deleteLater();
        }
        socket = next;
        if (tcpLineByLine) socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        // A half-typed command and unsent output belonged to the previous client and must not
        // reach this one.
        tcpChannel.state = Channel::State::Idle;
        tcpChannel.command.clear();
        tcpChannel.out.clear();
        QObject::connect(socket, &QTcpSocket::readyRead, q, [this, s = socket] {
            if (s == socket) onBytes(tcpChannel, s->readAll());
        });
        QObject::connect(socket, &QTcpSocket::disconnected, q, [this, s = socket] {
            // Ignores a socket that has already been replaced, so its end cannot clear the state
            // of the new client.
            if (s != socket) return;
            socket = nullptr;
            tcpChannel.out.clear();
            s->deleteLater();
        });
    }
}

// Bytes are logged before the mode is looked at, so received() also shows what a silent or echoing
// controller was sent. In echo mode nothing is parsed: no attention or command is counted.
void ControllerSim::Impl::onBytes(Channel& ch, const QByteArray& bytes) {
    received += bytes;
    if (silent) return;
    if (echoOnly) {
        queue(ch, bytes);
        return;
    }
    for (char c : bytes) feed(ch, c);
}

void ControllerSim::Impl::feed(Channel& ch, char c) {
    // Checked for each character too, because a command earlier in the same chunk may have
    // silenced the controller through its hook.
    if (silent) return;
    // Restarts the command even in the middle of another one, which is then lost without a reply.
    // A command can therefore hold no second "/".
    if (c == '/') {
        ++attentions;
        ch.command = "/";
        if (busyLeft != 0) {
            if (busyLeft > 0) --busyLeft;
            // Staying idle makes the rest of a command sent in spite of the busy text fall away.
            // With setBusy(2, ...) two attentions end here and the third gets the ready text.
            ch.state = Channel::State::Idle;
            queue(ch, busyText);
        } else {
            ch.state = Channel::State::Collecting;
            queue(ch, readyText);
        }
        return;
    }
    if (ch.state != Channel::State::Collecting) return;  // wake-up line ends and stray bytes
    // Either character ends the command. After CR LF the command runs at the CR, and the LF
    // arrives in the idle state and is skipped.
    if (c == '\r' || c == '\n') {
        ch.state = Channel::State::Idle;
        const QByteArray command = ch.command;
        ch.command.clear();
        // A line end straight after "/" is no command: nothing is logged or answered beyond the
        // ready text.
        if (command.size() > 1) execute(ch, command);
        return;
    }
    if (ch.command.size() < kMaxCommandLength) ch.command += c;
}

// The command is logged and announced before any reply is chosen, so refused and scripted commands
// show up in commands() as well. The hook runs before the reply is built, so what it changes
// already counts for this reply.
void ControllerSim::Impl::execute(Channel& ch, const QByteArray& command) {
    commands.append(command);
    emit q->commandReceived(command);
    if (hook) hook(command);
    // The hook or a slot of commandReceived() may just have silenced the controller.
    if (silent) return;
    if (refusalsLeft != 0) {
        if (refusalsLeft > 0) --refusalsLeft;
        // Returns before the checks below, so a refused command does not use up a planned
        // dropAfterReplyTo().
        queue(ch, framed("$/?"));
        return;
    }
    const auto scripted = wireReplies.constFind(command);
    // builtInReply() also carries out the command. With a scripted reply it is not called, so a
    // scripted "/X" leaves the records in place.
    const QByteArray reply = scripted != wireReplies.cend() ? *scripted : builtInReply(command);
    if (dropAfterReply && dropAfterReply->first == command) {
        const qint64 n = dropAfterReply->second;
        // Works once: the plan is removed before the countdown starts. A count beyond the reply is
        // cut to its length, so the drop does not wait for bytes of a later answer.
        dropAfterReply.reset();
        q->dropAfterBytes(n < 0 ? reply.size() : std::min<qint64>(n, reply.size()));
    }
    queue(ch, reply);
}

// Carries out the command and returns its full wire text. The exact texts "/D" and "/D!!!!!!!!!!"
// are tested before the general "/D" case, which would refuse them for not being ten digits.
QByteArray ControllerSim::Impl::builtInReply(const QByteArray& command) {
    const QByteArray refused = framed("$/?");
    if (command == "/C") return framed("$/C" + digits(customerCode, 4));
    if (command == "/I") return framed(formatInfo(info));
    // Sending the records does not remove them; a repeated "/Y" gives them again until "/X"
    // succeeds. The text is not passed to framed(), because each line already has its line end and
    // "*" follows directly.
    if (command == "/Y") {
        QByteArray out;
        for (const auto& r : std::as_const(records)) out += r + lineEnd;
        if (!cutBeforeEnd) out += "$/K" + lineEnd;
        return out + '*';
    }
    if (command.startsWith("/X")) {
        const QByteArray code = command.mid(2);
        // Compared as a number, so for customer code 42 both "0042" and "42" are accepted.
        if (!allDigits(code) || code.toInt() != customerCode) return refused;
        records.clear();
        ++clears;
        return framed("$/K");
    }
    if (command == "/S1" || command == "/S2") {
        const int tank = command.at(2) - '0';
        const auto& probe = probes[tank - 1];
        // Without a reading the answer is only the tank's prefix, such as "$/S1".
        return framed(probe ? formatProbe(tank, *probe) : QByteArray("$/S") + char('0' + tank));
    }
    if (command == "/D") return framed("$/K");
    if (command == "/D!!!!!!!!!!") {
        effects.firmwareLocked = true;
        return framed("$/K");
    }
    if (command.startsWith("/D")) {
        // Day, month, year, hour and minute, two digits each: "3112241530" sets 31 December 2024,
        // 15:30. An impossible date such as 31 February is refused and leaves the clock as it was.
        const QByteArray t = command.mid(2);
        if (t.size() != 10 || !allDigits(t)) return refused;
        const QDate date(2000 + t.mid(4, 2).toInt(), t.mid(2, 2).toInt(), t.mid(0, 2).toInt());
        const QTime time(t.mid(6, 2).toInt(), t.mid(8, 2).toInt());
        if (!date.isValid() || !time.isValid()) return refused;
        effects.clock = QDateTime(date, time);
        return framed("$/K");
    }
    // The length check guarantees at least one character after the operation letter, which the
    // cases below read without checking again.
    if (command.size() > 3 && command.startsWith("/A")) {
        const char op = command.at(2);
        const QByteArray arg = command.mid(3);
        switch (op) {
        case 'D':
        case 'd':
        case 'R':
        case 'r': {
            if (!allDigits(arg)) return refused;
            // Upper case letters act on vehicles and lower case ones on drivers; D or d disables
            // and R or r enables. Removing a number that is not in the set is still confirmed.
            auto& set = (op == 'D' || op == 'R') ? effects.disabledVehicles : effects.disabledDrivers;
            if (op == 'D' || op == 'd') set.insert(arg);
            else set.remove(arg);
            return framed(QByteArray("$/K") + op + arg);
        }
        case 'K':
            // "/AK0".."/AK3" set the km block of every card; any other number clears one card's wrong entry.
            if (arg.size() == 1 && arg.at(0) >= '0' && arg.at(0) <= '3') {
                effects.kmBlockMode = arg.at(0) - '0';
                return framed("$/K");
            }
            if (!allDigits(arg)) return refused;
            effects.kmUnlocked.append(arg);
            return framed("$/KK" + arg);
        case 'G': {
            // The first digit names the stock and the rest is whole litres: "/AG15000" sets stock
            // 1 to 5000 litres, kept as 500000 hundredths, and the next "/I" reports it.
            const QByteArray litres = arg.mid(1);
            if ((arg.at(0) != '1' && arg.at(0) != '2') || !allDigits(litres)) return refused;
            (arg.at(0) == '1' ? info.stock1Hundredths : info.stock2Hundredths) = litres.toLongLong() * 100;
            return framed("$/KG" + arg);
        }
        case 'L': {
            const qsizetype dash = arg.indexOf('-');
            // Refuses a missing dash as well as an empty tag. "12-300" gives tag "12" and 300
            // litres; a second dash fails the digit check on the litres.
            if (dash <= 0) return refused;
            const QByteArray tag = arg.left(dash);
            const QByteArray litres = arg.mid(dash + 1);
            if (!allDigits(tag) || !allDigits(litres)) return refused;
            effects.limits.insert(tag, litres);
            return framed("$/KL" + arg);
        }
        default:
            return refused;
        }
    }
    return refused;
}

// Adds to what is still waiting, so answers leave in the order they were queued. If a send is
// already scheduled, the new bytes join it and get no delay of their own.
void ControllerSim::Impl::queue(Channel& ch, const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    // Without a client the answer is discarded, so that it is not kept for the next connection.
    if (ch.isTcp && !socket) return;
    // Pacing restarts after every pause; otherwise the idle time would count as line time and let
    // a long answer out in one burst.
    if (ch.out.isEmpty()) {
        ch.paceStart.start();
        ch.paceSent = 0;
    }
    ch.out += bytes;
    if (!ch.scheduled) {
        ch.scheduled = true;
        // Even without a delay the answer leaves from a later turn of the event loop.
        ch.timer->start(replyDelay);
    }
}

// Asks through our own handle how much input waits on the program's side. When that cannot be
// measured it returns 0, so sending goes on and a hang-up is not held back.
int ControllerSim::Impl::ptyBacklog() const {
    int unread = 0;
    if (slaveProbe < 0 || ::ioctl(slaveProbe, FIONREAD, &unread) != 0) return 0;
    return unread;
}

// Starts from the whole output and lets each limit in turn lower `allowed`, then sends that many
// bytes and schedules the rest.
void ControllerSim::Impl::pump(Channel& ch) {
    if (ch.out.isEmpty()) return;
    qint64 allowed = ch.out.size();
    bool paced = false;
    if (baud > 0) {
        const qint64 realPerSecond = clock->realMs(1000);
        if (realPerSecond > 0) {
            // Converts real time to program time. If 1000 program milliseconds last 100 real ones,
            // 50 real milliseconds are 500 program ones, which at 9600 baud and 10 bits a
            // character makes 480 characters due.
            const double programMs = ch.paceStart.nsecsElapsed() / 1e6 * 1000.0 / double(realPerSecond);
            const auto due = static_cast<qint64>(std::floor(programMs * baud / 10.0 / 1000.0));
            // Works from the total due since the start, not from one tick, so a late timer is made
            // up for: with 480 due and 400 sent, 80 may go now.
            allowed = std::clamp<qint64>(due - ch.paceSent, 0, ch.out.size());
            paced = true;
        }
    }
    bool waitForReader = false;
    if (!ch.isTcp) {
        const int backlog = ptyBacklog();
        // All or nothing: a full chunk while the backlog is below the limit, otherwise no byte
        // until the program has read some.
        const qint64 room = backlog >= kPtyBacklogLimit ? 0 : kPtyChunk;
        if (room < allowed) waitForReader = true;
        allowed = std::min(allowed, room);
    }
    if (ch.isTcp && tcpLineByLine) {
        // Cuts after the first line feed only when more would follow it; a last line or text
        // without a line feed goes out as it is.
        if (const qsizetype end = ch.out.indexOf('\n'); end >= 0 && end + 1 < allowed) {
            allowed = end + 1;
            waitForReader = true;  // the next line from a later turn of the event loop
        }
    }
    // Applied last, so no byte beyond the planned drop gets out.
    if (dropLeft) allowed = std::min(allowed, *dropLeft);

    const QByteArray piece = ch.out.left(allowed);
    ch.out.remove(0, allowed);
    ch.paceSent += allowed;
    if (!piece.isEmpty()) write(ch, piece);
    // Its own write, so the line is its own segment (no delay for an acknowledgement merges lines).
    if (ch.isTcp && tcpLineByLine && socket) socket->flush();
    if (dropLeft) {
        *dropLeft -= allowed;
        // With a count of 0 the link drops at the next output without sending any of it. drop()
        // empties both outputs, so nothing is left to schedule.
        if (*dropLeft <= 0) {
            drop(ch);
            return;
        }
    }
    if (ch.out.isEmpty() || ch.scheduled) return;
    ch.scheduled = true;
    // A paced send waits for its next tick on the simulator's clock. Waiting for the reader or for
    // the next TCP line uses real time instead: 0 ms on TCP, 2 ms on the pseudo-terminal.
    if (paced && !waitForReader) ch.timer->start(kPaceTickMs);
    else ch.flowTimer->start(ch.isTcp ? 0 : kPtyFlowMs);
}

void ControllerSim::Impl::write(Channel& ch, const QByteArray& bytes) {
    if (ch.isTcp) {
        if (socket) socket->write(bytes);
    } else {
        pty->send(bytes);
    }
}

// Discards the unsent output of both carriers, whichever one reached the count. linkDropped()
// follows at once for silence and TCP, but for the pseudo-terminal only after the hang-up.
void ControllerSim::Impl::drop(Channel& ch) {
    dropLeft.reset();
    ptyChannel.out.clear();
    tcpChannel.out.clear();
    if (dropHow == Drop::Silence) {
        silent = true;
    } else if (ch.isTcp) {
        if (socket) socket->disconnectFromHost();
    } else {
        // Closing the master discards what the program has not read yet: let it take the bytes sent before the
        // drop (for a short while at most), then hang up.
        silent = true;
        hangUpWhenRead(100);
        return;
    }
    emit q->linkDropped();
}

// Looks every 2 ms whether the program has read everything. 100 tries make about 200 ms, after
// which it hangs up even if bytes are still unread.
void ControllerSim::Impl::hangUpWhenRead(int triesLeft) {
    if (ptyBacklog() > 0 && triesLeft > 0) {
        QTimer::singleShot(2, q, [this, triesLeft] { hangUpWhenRead(triesLeft - 1); });
        return;
    }
    // Give the program's reader a moment to take the last piece out of its own buffer.
    QTimer::singleShot(20, q, [this] {
        if (slaveProbe >= 0) ::close(slaveProbe);
        slaveProbe = -1;
        pty->hangUp();
        // TCP can be served again from here on, while the pseudo-terminal stays gone.
        silent = false;
        emit q->linkDropped();
    });
}

// ---- Formats ------------------------------------------------------------------------------------------------

int ControllerSim::checksumOf(const Record& r) {
    // The 0 only fills field 15, which the loop does not reach. A default record has 24, 1, 1 and
    // pump 1 as its non-zero fields, and their XOR is 25.
    const auto f = fieldsOf(r, 0);
    int x = 0;
    for (int k = 0; k <= 14; ++k) x ^= f[k] & 0xFF;
    return x;
}

// The prefix of 4 characters and 18 fields of 5 ("007, ") make the 94 characters. That holds only
// while every field stays within three digits.
QByteArray ControllerSim::formatRecord(const Record& r) {
    const auto f = fieldsOf(r, r.checksum.value_or(checksumOf(r)));
    QByteArray out = "$/R:";
    for (int v : f) out += digits(v, 3) + ", ";
    if (!r.extended.isEmpty()) {
        // Brings the block to exactly 64 bytes, filling with zero bytes or cutting the excess, so
        // there are always 128 digits. An extended block takes precedence: a UID in the same
        // record is not written.
        QByteArray block = r.extended.leftJustified(64, '\0', true);
        // Offset 93 is the space after the last field; it is replaced, so the length does not
        // change.
        out[93] = 'A';
        QByteArray hex = block.toHex();
        if (!r.lowerCaseHex) hex = hex.toUpper();
        return out + hex + r.extendedTrailer;
    }
    if (r.uid) {
        // Padded with spaces, unlike the fields before. The last number has no space after its
        // comma, so the UID adds 19 characters and "&" makes 20.
        for (int k = 0; k < 4; ++k) out += QByteArray::number((*r.uid)[k]).rightJustified(3, ' ') + (k < 3 ? ", " : ",");
        return out + '&';
    }
    return out;
}

// Fills from the last byte backwards: 0x1234 in 2 bytes at offset 10 puts 0x12 at 10 and 0x34 at
// 11. Higher bytes that do not fit are dropped. The range must lie within the block, which is
// first lengthened to 64 bytes if shorter.
void ControllerSim::putBigEndian(QByteArray& block, int offset, int bytes, quint32 value) {
    if (block.size() < 64) block = block.leftJustified(64, '\0');
    for (int i = bytes - 1; i >= 0; --i) {
        block[offset + i] = char(value & 0xFF);
        value >>= 8;
    }
}

QByteArray ControllerSim::formatInfo(const Info& i) {
    // The width counts the digits before the separator: 1200000 hundredths in width 7 gives
    // "0012000.00". A value too large for its width would shift all later positions.
    const auto litres = [](qint64 hundredths, int width, char sep) {
        return digits(hundredths / 100, width) + sep + digits(hundredths % 100, 2);
    };
    QByteArray out = "$/I:";
    out += litres(i.stock1Hundredths, 7, '.');          // 5-14
    out += litres(i.stock2Hundredths, 8, '.');          // 15-25
    out += litres(i.totaliser1Hundredths, 7, '.');      // 26-35
    out += litres(i.totaliser2Hundredths, 7, '.');      // 36-45
    out += digits(i.meter1, 5) + digits(i.meter2, 5);   // 46-55
    if (!i.full) return out;
    out += digits(i.calibration1, 5) + digits(i.calibration2, 5);  // 56-65
    out += digits(i.meter1Pump, 5) + digits(i.meter2Pump, 5);      // 66-75
    return out + ';';                                               // 76, then "*" makes 77
}

QByteArray ControllerSim::formatProbe(int tank, const Probe& p) {
    // Writes tenths without a decimal point, and the width covers the sign: in width 3, 235
    // becomes "0235" and -35 becomes "-035", so both take four characters.
    const auto tenths = [](int value, int width) {
        const QByteArray whole = QByteArray::number(std::abs(value) / 10).rightJustified(value < 0 ? width - 1 : width, '0');
        return (value < 0 ? "-" + whole : whole) + QByteArray::number(std::abs(value) % 10);
    };
    QByteArray out = QByteArray("$/S") + char('0' + tank) + '<';   // 1-5
    out += QByteArray(20, ' ');                                     // 6-25
    out += tenths(p.levelTenthsCm, 3) + ' ';                        // 26-30
    out += digits(p.litres, 5) + ' ';                               // 31-36
    out += tenths(p.temperatureTenths, 3) + ' ';                    // 37-41
    out += tenths(p.waterTenthsCm, 3);                              // 42-45
    return out + QByteArray(14, ' ');                               // 46-59
}

QByteArray ControllerSim::formatBusy(const PumpActivity& first, const PumpActivity& second) {
    QByteArray out(52, ' ');
    out.replace(0, 3, "$/A");
    // `at` counts from 1 like the positions in the notes below, hence the -1 for the pump number;
    // `at + 2` as an index from 0 is the third position after it.
    const auto put = [&out](int at, const PumpActivity& p) {
        out.replace(at - 1, 2, digits(p.pump % 100, 2));
        out[at + 2] = p.state;
        // Keeps the last seven characters, so the field never grows: 12345.67 litres are shown as
        // "2345.67".
        const QByteArray litres = (digits(p.litresHundredths / 100, 4) + '.' + digits(p.litresHundredths % 100, 2)).right(7);
        out.replace(at + 4, 7, litres);
    };
    put(15, first);   // 15-16, 18, 20-26
    put(38, second);  // 38-39, 41, 43-49
    out.replace(50, 2, "\r\n");
    return out;
}

// ---- Life ---------------------------------------------------------------------------------------------------

ControllerSim::ControllerSim(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {
    // Set before init(), which uses it as parent and as receiver of the connections.
    d->q = this;
    d->ownClock = std::make_unique<platform::SystemClock>();
    d->init(*d->ownClock);
}

ControllerSim::ControllerSim(const platform::Clock& clock, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>()) {
    d->q = this;
    d->init(clock);
}

ControllerSim::~ControllerSim() {
    // Opened by init() apart from the Pty, which does not close it. It is already -1 after a
    // hang-up.
    if (d->slaveProbe >= 0) ::close(d->slaveProbe);
    // The carriers go before the state their handlers use.
    delete d->server;
    delete d->pty;
}

bool ControllerSim::isValid() const { return d->pty->isValid() && d->server->isListening(); }
QString ControllerSim::deviceName() const { return d->pty->deviceName(); }
quint16 ControllerSim::tcpPort() const { return d->server->serverPort(); }

QString ControllerSim::tcpConnectionString() const {
    // A port below 1000 is filled with zeros, so 80 is written "0080".
    return QStringLiteral("TCP:127.000.000.001:%1").arg(tcpPort(), 4, 10, QLatin1Char('0'));
}

bool ControllerSim::listenOn(quint16 port) {
    // The server can listen on one port at a time. If the new one is taken, the old one is not
    // restored and isValid() becomes false.
    d->server->close();
    return d->server->listen(QHostAddress::LocalHost, port);
}

void ControllerSim::setCustomerCode(int code) { d->customerCode = code; }
int ControllerSim::customerCode() const { return d->customerCode; }
void ControllerSim::setInfo(const Info& info) { d->info = info; }
const ControllerSim::Info& ControllerSim::info() const { return d->info; }

void ControllerSim::setProbe(int tank, std::optional<Probe> probe) {
    // Other tank numbers are ignored.
    if (tank == 1 || tank == 2) d->probes[tank - 1] = probe;
}

void ControllerSim::holdRecords(const QList<QByteArray>& records) { d->records = records; }
void ControllerSim::addRecord(const Record& r) { d->records.append(formatRecord(r)); }
void ControllerSim::addRecord(const QByteArray& wireText) { d->records.append(wireText); }
const QList<QByteArray>& ControllerSim::heldRecords() const { return d->records; }

void ControllerSim::setBusy(int attentions, const QByteArray& busyText) {
    d->busyLeft = attentions;
    d->busyText = busyText;
}

void ControllerSim::setBusy(int attentions, const PumpActivity& first, const PumpActivity& second) {
    // The text is made once, here, so the litres do not advance from one attention to the next.
    setBusy(attentions, formatBusy(first, second));
}

void ControllerSim::setSilent(bool on) { d->silent = on; }
void ControllerSim::setEchoOnly(bool on) { d->echoOnly = on; }
void ControllerSim::setRefusals(int commands) { d->refusalsLeft = commands; }
void ControllerSim::setCutBeforeEnd(bool on) { d->cutBeforeEnd = on; }

void ControllerSim::dropAfterBytes(qint64 bytes, Drop how) {
    // Replaces an earlier countdown; a negative count is taken as 0.
    d->dropLeft = std::max<qint64>(0, bytes);
    d->dropHow = how;
}

void ControllerSim::dropAfterReplyTo(const QByteArray& command, qint64 replyBytes) {
    d->dropAfterReply = std::make_pair(command, replyBytes);
}

void ControllerSim::setReadyText(const QByteArray& text) { d->readyText = text; }
void ControllerSim::setLineEnd(const QByteArray& text) { d->lineEnd = text; }
void ControllerSim::setReplyDelay(int ms) { d->replyDelay = std::max(0, ms); }
void ControllerSim::setBaud(int baud) { d->baud = std::max(0, baud); }
void ControllerSim::setTcpLineByLine(bool on) {
    d->tcpLineByLine = on;
    // Changes the connection that is open now; acceptConnection() does the same for later ones.
    if (d->socket) d->socket->setSocketOption(QAbstractSocket::LowDelayOption, on ? 1 : 0);
}
void ControllerSim::setReply(const QByteArray& command, const QByteArray& body) {
    // Framed with the line end set at this moment; a later setLineEnd() does not change replies
    // already stored.
    d->wireReplies.insert(command, d->framed(body));
}
void ControllerSim::setWireReply(const QByteArray& command, const QByteArray& bytes) {
    d->wireReplies.insert(command, bytes);
}
void ControllerSim::clearReplies() { d->wireReplies.clear(); }
void ControllerSim::setCommandHook(CommandHook hook) { d->hook = std::move(hook); }

void ControllerSim::closeTcpConnection() {
    // Data already handed to the socket is still sent before it closes, while output waiting in
    // the channel is discarded when the disconnection is reported.
    if (d->socket) d->socket->disconnectFromHost();
}

const QByteArray& ControllerSim::received() const { return d->received; }
const QList<QByteArray>& ControllerSim::commands() const { return d->commands; }
int ControllerSim::attentions() const { return d->attentions; }
bool ControllerSim::wasCleared() const { return d->clears > 0; }
int ControllerSim::clearCount() const { return d->clears; }
const ControllerSim::Effects& ControllerSim::effects() const { return d->effects; }

}  // namespace peers
