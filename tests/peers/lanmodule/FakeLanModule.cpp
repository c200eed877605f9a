/*
 * Plays the sending end of a TCP link on localhost: it pushes messages to whoever connects, then
 * matches and times the answers. The push methods add an Exchange and its Options at the same
 * index and queue that index; flush() writes one batch once the receiver has greeted and nothing
 * is unanswered. Incoming bytes go through onBytes() to judge(), which recognises greetings and
 * lets finishAnswer() close the oldest pending exchange and call flush() for the next batch.
 * Timeouts and lost connections either send a message again or give it up. Exchanges are not
 * removed, so an index stays valid.
 */
#include "FakeLanModule.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QPointer>
#include <QtCore/QRandomGenerator>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>

#include <algorithm>

namespace peers {
namespace {

constexpr int kAnswerDelayMs = 300;      // the receiver waits this long before any answer
constexpr int kAnswerCharPauseMs = 100;  // and this long after each character of "*VR*1" / "*VR*3"
constexpr int kGreetingPauseMs = 1000;   // between "/" and "O\r\n"
constexpr int kIdGrantLength = 23;       // "*" value(5) ";" A ";" B ";" C ";" key(6) ";"
const QByteArray kErrorPrefix = "*ERR:";
const QByteArray kGreetingEnd = "O\r\n";

FakeLanModule::Kind kindOf(const QByteArray& message) {
    if (message.startsWith("*VR*R")) return FakeLanModule::Kind::Refuel;
    if (message.startsWith("*VR*A")) return FakeLanModule::Kind::Notice;
    if (message.startsWith("*VR*V:")) return FakeLanModule::Kind::IdRequest;
    return FakeLanModule::Kind::Other;
}

// Accepts the three error texts or a grant of 23 characters. With "*" at 0 the fields fill 1-5,
// 7-8, 10-11, 13-14 and 16-21, so a semicolon must stand at 6, 9, 12, 15 and 22 and nowhere else.
bool isIdAnswer(const QByteArray& a) {
    if (a == "*ERR:SINTAX" || a == "*ERR:NONAUT" || a == "*ERR:TMEOUT") return true;
    if (a.size() != kIdGrantLength || a[0] != '*') return false;
    for (int i = 1; i < a.size(); ++i) {
        const bool separator = i == 6 || i == 9 || i == 12 || i == 15 || i == 22;
        if ((a[i] == ';') != separator) return false;
    }
    return true;
}

}  // namespace

// ---- Formats -----------------------------------------------------------------------------------------------------

QByteArray FakeLanModule::RefuelFrame::bytes() const {
    // Positions not set below stay zero. A UID fills 47-50 of the longer frame, which leaves its
    // last two bytes zero.
    QByteArray b(uid ? 53 : 47, '\0');
    // Only the low eight bits are kept, which is what lets the shifted values below be passed
    // whole.
    const auto put = [&b](int i, qint64 v) { b[i] = static_cast<char>(v & 0xFF); };
    put(0, kind);
    put(4, meter2Pump);
    put(5, meter1Whole);
    put(6, meter1Hundredths);
    put(7, meter2Whole);
    put(8, meter2Hundredths);
    for (int i = 0; i < 5; ++i) {
        // Each totaliser takes five bytes, lowest first.
        put(19 + i, totaliser1 >> (8 * i));
        put(24 + i, totaliser2 >> (8 * i));
    }
    put(29, year);
    put(30, month);
    put(31, day);
    put(32, hour);
    put(33, minute);
    // Kilometres go out as three base-100 digits, highest first: 123456 becomes 12, 34 and 56.
    // Vehicle and driver are split the same way into two.
    put(34, km / 10000);
    put(35, km / 100 % 100);
    put(36, km % 100);
    put(37, pulses);
    put(38, pulses >> 8);
    put(39, pulses >> 16);
    put(40, vehicle / 100);
    put(41, vehicle % 100);
    put(42, pump);
    put(43, code);
    put(45, driver / 100);
    put(46, driver % 100);
    if (uid)
        for (int i = 0; i < 4; ++i) put(47 + i, (*uid)[i]);
    return b;
}

QByteArray FakeLanModule::RefuelFrame::message(const QByteArray& lineEnd) const {
    return refuelMessage(bytes(), lineEnd);
}

QByteArray FakeLanModule::RefuelFrame::expectedAnswer() const { return answerFor(message()); }

QByteArray FakeLanModule::RefuelFrame::expectedArchiveLine() const {
    // Read back from the bytes, so the line describes exactly what goes on the wire.
    const QByteArray b = bytes();
    // The step through quint8 keeps bytes above 127 from turning negative where char is signed.
    const auto at = [&b](int i) { return static_cast<int>(static_cast<quint8>(b[i])); };
    const int pumpNo = at(42);
    // Byte 4 names the pump that runs on meter 2; any other pump uses meter 1. The constant is in
    // hundredths, so 100 and 50 give 10050.
    const int constant = pumpNo == at(4) ? 100 * at(7) + at(8) : 100 * at(5) + at(6);
    if (constant == 0) return {};  // no litres without a meter constant: the receiver must refuse the frame
    const int count = at(37) + at(38) * 256 + at(39) * 65536;
    // The factor 100 undoes the hundredths in the constant: 2010 pulses at 10050 are 201000 /
    // 10050 = 20 litres, printed as "0020.00".
    const double litres = count * 100.0 / constant;
    const int flags = at(43);
    // The driver counts only if one of the three top flag bits is set, and a number that four
    // digits cannot hold becomes 0.
    int driverNo = (flags & 0xE0) ? at(45) * 100 + at(46) : 0;
    if (driverNo > 9999) driverNo = 0;
    int kmValue = at(34) * 10000 + at(35) * 100 + at(36);
    // Flag 0x01 without 0x10 blanks the kilometres: flags 0x01 give 0, while 0x11 keeps the value.
    if ((flags & 0x01) && !(flags & 0x10)) kmValue = 0;
    return QString::asprintf("%04d,%04d,%06d,%02d,%07.2f,%02d,%02d,20%02d%02d%02d,%03d", driverNo,
                             at(40) * 100 + at(41), kmValue, pumpNo, litres, at(32), at(33), at(29), at(30),
                             at(31), flags)
        .toLatin1();
}

QByteArray FakeLanModule::RefuelFrame::expectedUidLine() const {
    const QByteArray line = expectedArchiveLine();
    if (!uid || line.isEmpty()) return {};
    return line + QString::asprintf(",%02x%02x%02x%02x", (*uid)[0] & 0xFF, (*uid)[1] & 0xFF, (*uid)[2] & 0xFF,
                                    (*uid)[3] & 0xFF)
                      .toLatin1();
}

QByteArray FakeLanModule::IdRequest::message(const QByteArray& lineEnd) const {
    return "*VR*V:" + id + ',' + spare + ',' + a1 + ',' + a2 + ',' + b1 + ',' + b2 + ',' + c1 + ',' + c2 + lineEnd;
}

// Each byte becomes two hex digits, so a frame of 47 bytes gives 94 and one of 53 gives 106, after
// the five characters of "*VR*R".
QByteArray FakeLanModule::refuelMessage(const QByteArray& frameBytes, const QByteArray& lineEnd) {
    return "*VR*R" + frameBytes.toHex().toUpper() + lineEnd;
}

// The closing ">" is part of the hex, so the text "A" travels as "413E"; unused goes in as it is,
// ahead of the hex.
QByteArray FakeLanModule::passNotice(const QByteArray& text, const QByteArray& lineEnd, const QByteArray& unused) {
    return "*VR*A" + unused + (text + '>').toHex().toUpper() + lineEnd;
}

// Nothing is padded: the caller passes fields of 5, 2, 2, 2 and 6 characters if the grant is to
// have the 23 that isIdAnswer() wants.
QByteArray FakeLanModule::idGrant(const QByteArray& value, const QByteArray& a, const QByteArray& b,
                                  const QByteArray& c, const QByteArray& key) {
    return '*' + value + ';' + a + ';' + b + ';' + c + ';' + key + ';';
}

// Character 5 is the first hex digit of the frame, the high half of its kind byte, so a kind of
// 0x31 is answered "*VR*3". ID requests have no fixed answer and give an empty one.
QByteArray FakeLanModule::answerFor(const QByteArray& message) {
    switch (kindOf(message)) {
    case Kind::Refuel: return message.size() > 5 && message[5] == '3' ? "*VR*3" : "*VR*1";
    case Kind::Notice: return "*VR*1";
    default: return {};
    }
}

// An expected answer must match exactly. Without one, an ID request is judged by the shape of its
// answer and any other kind passes once answered.
bool FakeLanModule::Exchange::ok() const {
    if (!answered) return false;
    if (!expected.isEmpty()) return answer == expected;
    return kind != Kind::IdRequest || isIdAnswer(answer);
}

// ---- The module --------------------------------------------------------------------------------------------------

struct FakeLanModule::Impl {
    FakeLanModule* q;
    const platform::Clock& clock;
    QTcpServer* server = nullptr;
    quint16 port = 0;            // kept while not listening, so the module comes back on the same number
    QPointer<QTcpSocket> socket;
    QElapsedTimer elapsed;

    struct Options {
        bool resend = false;
        int splitAt = 0;
        int splitPauseMs = 0;
    };
    struct Pending {
        int index;
        platform::Timer* timer;
        qint64 sentNs;
    };
    QList<Exchange> exchanges;
    QList<Options> options;      // per exchange
    QList<QList<int>> queue;     // batches of exchange indexes, each written in one piece
    QList<Pending> pending;      // sent, unanswered, in the order they were (last) sent
    int splitting = -1;          // the exchange whose first send is under way in two parts
    platform::Timer* splitTimer = nullptr;

    QList<Greeting> greetings;
    QByteArray received;
    QByteArray stray;
    QByteArray inbox;            // bytes not judged yet...
    QList<qint64> inboxNs;       // ...and when each arrived
    bool awaitingGreetingEnd = false;
    qint64 slashNs = 0;
    bool greeted = false;
    int connections = 0;

    QByteArray floodChunk;       // non-empty while flooding
    qint64 flooded = 0;
    void topUpFlood();

    int ackTimeoutMs = 10000;
    int maxResends = -1;
    QByteArray lineEnd = "\r\n";
    bool pushBeforeGreeting = false;
    double tolerance = 0.25;

    Impl(FakeLanModule* owner, const platform::Clock& c) : q(owner), clock(c) {}

    // The scale is real milliseconds per program millisecond, taken over a long span to lessen
    // rounding. If 1000000 program ms last 100000 real ms it is 0.1, and 30 real ms count as 300.
    // The huge value for a scale of 0 lets the pace checks pass.
    double programMs(qint64 realNs) const {
        const double scale = static_cast<double>(clock.realMs(1000000)) / 1e6;
        if (scale <= 0) return 1e12;  // program time passes in no real time at all
        return static_cast<double>(realNs) / 1e6 / scale;
    }
    bool listenSomewhere();
    void accept();
    void dropped();
    void onBytes(const QByteArray& bytes);
    void judge();
    int answerLength(const Exchange& e) const;
    void finishAnswer(int need);
    void consume(int n, bool asStray);
    void flush();
    void write(const QByteArray& bytes);
    void startPending(int index);
    void timedOut(int index);
    // sends includes the first one, so with maxResends at 2 a message goes out three times at
    // most; a negative limit means no limit.
    bool mayResend(int index) const {
        return options[index].resend && (maxResends < 0 || exchanges[index].sends - 1 < maxResends);
    }
    void give(int index);
};

bool FakeLanModule::Impl::listenSomewhere() {
    // Start at random so that parallel test runs rarely meet on a port.
    const int start = static_cast<int>(QRandomGenerator::global()->bounded(8000));
    for (int i = 0; i < 8000; ++i) {
        // Tries each port from 2000 to 9999 once, wrapping round at the top, so the number has the
        // four digits connectionNumber() prints.
        const auto port = static_cast<quint16>(2000 + (start + i) % 8000);
        if (server->listen(QHostAddress::LocalHost, port)) {
            this->port = port;
            return true;
        }
    }
    return false;
}

void FakeLanModule::Impl::accept() {
    while (QTcpSocket* next = server->nextPendingConnection()) {
        // A module serves one receiver: a new connection replaces the old one.
        if (socket) {
            // Cut off before abort(), or its disconnected signal would run the handler below and
            // dropped() would be run twice.
            socket->disconnect(q);
            socket->abort();
            socket->deleteLater();
            dropped();
        }
        socket = next;
        // The socket comes as a child of the server; the module takes it over.
        socket->setParent(q);
        ++connections;
        QObject::connect(socket, &QTcpSocket::readyRead, q, [this] { onBytes(socket->readAll()); });
        QObject::connect(socket, &QTcpSocket::bytesWritten, q, [this](qint64 n) {
            if (floodChunk.isEmpty()) return;
            flooded += n;
            topUpFlood();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, q, [this] {
            socket->disconnect(q);
            socket->deleteLater();
            // Cleared before dropped() emits its signals, so a listener already sees isConnected()
            // as false.
            socket = nullptr;
            dropped();
        });
        emit q->connected();
        emit q->changed();
        flush();
    }
}

void FakeLanModule::Impl::dropped() {
    // A frame whose answer never came goes again on the next connection, ahead of anything queued.
    QList<int> again;
    for (const Pending& p : pending) {
        p.timer->stop();
        p.timer->deleteLater();
        if (mayResend(p.index)) again.append(p.index);
        else give(p.index);
    }
    pending.clear();
    // A message sent only in part has not been counted as a send, so it goes back whatever its
    // resend option says, and will be split again.
    if (splitting >= 0) {
        splitTimer->stop();
        again.prepend(splitting);
        splitting = -1;
    }
    // Walking backwards while prepending keeps the order: 3 and 4 end up as 3, 4, then the old
    // queue. Each becomes a batch of its own, so messages once pushed together now wait for each
    // other's answers.
    for (auto it = again.rbegin(); it != again.rend(); ++it) queue.prepend({*it});
    consume(static_cast<int>(inbox.size()), true);
    awaitingGreetingEnd = false;
    greeted = false;
    emit q->disconnected();
    emit q->changed();
}

void FakeLanModule::Impl::onBytes(const QByteArray& bytes) {
    if (bytes.isEmpty()) return;
    const qint64 now = elapsed.nsecsElapsed();
    received += bytes;
    inbox += bytes;
    // One time per byte keeps inboxNs in step with inbox; bytes from the same read share it.
    for (int i = 0; i < bytes.size(); ++i) inboxNs.append(now);
    judge();
    emit q->changed();
}

// The only place that shortens inbox, and it shortens inboxNs by as much; the timing in judge()
// and finishAnswer() relies on equal lengths.
void FakeLanModule::Impl::consume(int n, bool asStray) {
    if (asStray) stray += inbox.left(n);
    inbox.remove(0, n);
    inboxNs.remove(0, n);
}

// Takes from the front of inbox as long as something there can be decided, and returns to wait for
// more bytes when a greeting or an answer is still incomplete.
void FakeLanModule::Impl::judge() {
    while (!inbox.isEmpty()) {
        if (awaitingGreetingEnd) {
            // Compares as much of "O\r\n" as has arrived: a lone "O" matches and waits, while "X"
            // breaks the greeting off at once.
            const int n = static_cast<int>(std::min<qsizetype>(inbox.size(), kGreetingEnd.size()));
            if (inbox.left(n) != kGreetingEnd.left(n)) {
                awaitingGreetingEnd = false;  // the greeting broke off; what follows is judged alone
                continue;
            }
            if (n < kGreetingEnd.size()) return;
            Greeting& g = greetings.last();
            g.complete = true;
            // Measured from "/" to the "O". With the default tolerance of 0.25 a pause of 750 ms
            // or more counts as paced.
            g.pauseMs = programMs(inboxNs.first() - slashNs);
            g.paced = g.pauseMs >= kGreetingPauseMs * (1 - tolerance);
            consume(n, false);
            awaitingGreetingEnd = false;
            greeted = true;
            emit q->greeted();
            flush();
            continue;
        }
        if (inbox[0] == '/') {
            greetings.append(Greeting{connections, false, -1, false});
            slashNs = inboxNs.first();
            awaitingGreetingEnd = true;
            consume(1, false);
            continue;
        }
        if (pending.isEmpty()) {
            consume(static_cast<int>(inbox.size()), true);
            return;
        }
        // Skips one byte at a time to the next "*" or "/", so a line end after the previous answer
        // does not spoil this one.
        if (inbox[0] != '*') {
            consume(1, true);
            continue;
        }
        // Answers are matched to messages in the order of sending, so the front of inbox belongs
        // to the oldest pending one.
        const int need = answerLength(exchanges[pending.first().index]);
        if (need == 0 || inbox.size() < need) return;
        finishAnswer(need);
    }
}

// Returns 0 while the bytes do not yet tell the length. "*ER" could still become "*ERR:", so it
// waits, but "*12" cannot and must be a grant of 23. The error texts have 11 characters, "*VR*1"
// and "*VR*3" have 5.
int FakeLanModule::Impl::answerLength(const Exchange& e) const {
    if (e.kind == Kind::IdRequest) {
        // No line end closes an ID answer: its shape says where it ends.
        if (inbox.size() < kErrorPrefix.size())
            return kErrorPrefix.startsWith(inbox) ? 0 : kIdGrantLength;
        return inbox.startsWith(kErrorPrefix) ? 11 : kIdGrantLength;
    }
    return e.expected.isEmpty() ? 5 : static_cast<int>(e.expected.size());
}

void FakeLanModule::Impl::finishAnswer(int need) {
    const Pending p = pending.takeFirst();
    p.timer->stop();
    p.timer->deleteLater();
    Exchange& e = exchanges[p.index];
    e.answer = inbox.left(need);
    e.answered = true;
    e.gaveUp = false;
    e.delayMs = programMs(inboxNs.first() - p.sentNs);
    e.answerMs = programMs(inboxNs[need - 1] - p.sentNs);
    e.minGapMs = -1;
    for (int i = 1; i < need; ++i) {
        const double gap = programMs(inboxNs[i] - inboxNs[i - 1]);
        if (e.minGapMs < 0 || gap < e.minGapMs) e.minGapMs = gap;
    }
    // With the default tolerance the first character is due no sooner than 225 ms after the send
    // and, by the loop below, the fifth no sooner than (300 + 4 * 100) * 0.75 = 525 ms.
    e.paced = e.delayMs >= kAnswerDelayMs * (1 - tolerance);
    // Each character no sooner after the request than the delay and the pauses before it allow. A late read
    // only makes bytes look later, so a slow machine cannot make a paced answer look hurried; the shortest gap
    // would, as bytes that waited for one read arrive together.
    if (e.answer.startsWith("*VR*"))
        for (int k = 1; k < need; ++k)
            e.paced = e.paced && programMs(inboxNs[k] - p.sentNs) >=
                                     (kAnswerDelayMs + k * kAnswerCharPauseMs) * (1 - tolerance);
    consume(need, false);
    emit q->exchangeFinished(p.index);
    flush();
}

// Needs a live socket. The flush hands the bytes over without waiting for the event loop, so the
// parts of a split message are written apart and the answer time starts close to the real send.
void FakeLanModule::Impl::write(const QByteArray& bytes) {
    socket->write(bytes);
    socket->flush();
}

void FakeLanModule::Impl::flush() {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) return;
    // One batch at a time: the next waits until all of the last one is answered or given up and no
    // split message is half sent.
    if ((!greeted && !pushBeforeGreeting) || !pending.isEmpty() || splitting >= 0 || queue.isEmpty()) return;
    const QList<int> batch = queue.takeFirst();
    const int first = batch.first();
    // Only a message alone in its batch is split, and only on its first send; resends go out
    // whole.
    if (batch.size() == 1 && options[first].splitAt > 0 && exchanges[first].sends == 0) {
        splitting = first;
        write(exchanges[first].message.left(options[first].splitAt));
        splitTimer->start(options[first].splitPauseMs);
        return;
    }
    QByteArray bytes;
    for (int i : batch) bytes += exchanges[i].message;
    write(bytes);
    for (int i : batch) startPending(i);
}

// Called after the write. It counts the send, notes its time and starts a separate answer timer,
// and it appends to pending, so a message sent again moves behind those sent before it.
void FakeLanModule::Impl::startPending(int index) {
    Exchange& e = exchanges[index];
    ++e.sends;
    e.connection = connections;
    auto* timer = new platform::Timer(clock, q);
    timer->setSingleShot(true);
    QObject::connect(timer, &platform::Timer::timeout, q, [this, index] { timedOut(index); });
    timer->start(ackTimeoutMs);
    pending.append(Pending{index, timer, elapsed.nsecsElapsed()});
    emit q->changed();
}

void FakeLanModule::Impl::timedOut(int index) {
    // Looked up by index, because other entries may have left pending since the timer was started.
    const auto it = std::find_if(pending.begin(), pending.end(), [index](const Pending& p) { return p.index == index; });
    if (it == pending.end()) return;
    // A half-arrived answer to the oldest message is given up with it.
    if (it == pending.begin()) consume(static_cast<int>(inbox.size()), true);
    it->timer->stop();
    // deleteLater() is needed because this runs inside the timer's own signal.
    it->timer->deleteLater();
    pending.erase(it);
    if (mayResend(index) && socket && socket->state() == QAbstractSocket::ConnectedState) {
        write(exchanges[index].message);
        startPending(index);
    } else {
        give(index);
        flush();
    }
    emit q->changed();
}

void FakeLanModule::Impl::give(int index) {
    exchanges[index].gaveUp = true;
    emit q->exchangeFinished(index);
}

FakeLanModule::FakeLanModule(const platform::Clock& clock, QObject* parent)
    : QObject(parent), d(std::make_unique<Impl>(this, clock)) {
    // All times of sends and arrivals come from this one clock, so it starts before anything can
    // connect.
    d->elapsed.start();
    d->server = new QTcpServer(this);
    connect(d->server, &QTcpServer::newConnection, this, [this] { d->accept(); });
    d->listenSomewhere();
    d->splitTimer = new platform::Timer(clock, this);
    d->splitTimer->setSingleShot(true);
    connect(d->splitTimer, &platform::Timer::timeout, this, [this] {
        const int index = d->splitting;
        if (index < 0 || !d->socket) return;
        d->splitting = -1;
        d->write(d->exchanges[index].message.mid(d->options[index].splitAt));
        // The answer time counts from the second part, when the message is complete on the line.
        d->startPending(index);
    });
}

FakeLanModule::~FakeLanModule() {
    // d is destroyed before QObject deletes its children. Without this, a socket closing at that
    // point could call handlers that use d.
    if (d->socket) d->socket->disconnect(this);
}

bool FakeLanModule::isListening() const { return d->server->isListening(); }
quint16 FakeLanModule::port() const { return d->port; }

QString FakeLanModule::connectionNumber() const {
    return QStringLiteral("TCP:127.000.000.001:%1").arg(port(), 4, 10, QLatin1Char('0'));
}

// A failure leaves the module not listening, with port() still giving the earlier number. A
// connection already accepted stays open.
bool FakeLanModule::listenOn(quint16 port) {
    d->server->close();
    if (!d->server->listen(QHostAddress::LocalHost, port)) return false;
    d->port = port;
    return true;
}

void FakeLanModule::stopListening() { d->server->close(); }

int FakeLanModule::push(const RefuelFrame& frame) {
    const QByteArray m = frame.message(d->lineEnd);
    return push(Push(m, answerFor(m)));
}

int FakeLanModule::push(const IdRequest& request, const QByteArray& expected) {
    return push(Push(request.message(d->lineEnd), expected));
}

int FakeLanModule::pushNotice(const QByteArray& text) {
    const QByteArray m = passNotice(text, d->lineEnd);
    return push(Push(m, answerFor(m)));
}

int FakeLanModule::push(const Push& p) { return pushTogether({p}); }

// Returns the index of the first exchange; the others follow it without gaps. An empty list queues
// nothing and returns the index the next push will get.
int FakeLanModule::pushTogether(const QList<Push>& pushes) {
    const int first = static_cast<int>(d->exchanges.size());
    QList<int> batch;
    for (const Push& p : pushes) {
        Exchange e;
        e.kind = kindOf(p.message);
        e.message = p.message;
        e.expected = p.expected;
        d->exchanges.append(e);
        // Unless the push says otherwise, refuels are sent again when unanswered and other kinds
        // are not.
        d->options.append(Impl::Options{p.resend.value_or(e.kind == Kind::Refuel), p.splitAt, p.splitPauseMs});
        batch.append(static_cast<int>(d->exchanges.size()) - 1);
    }
    if (!batch.isEmpty()) d->queue.append(batch);
    d->flush();
    emit changed();
    return first;
}

// Goes round the queue and makes no exchange, so a reply to it is stray when nothing is pending.
bool FakeLanModule::sendRaw(const QByteArray& bytes) {
    if (!isConnected()) return false;
    d->write(bytes);
    return true;
}

void FakeLanModule::Impl::topUpFlood() {
    // Never more than a little waits in the module: the rest of the flood is what the receiver's side takes.
    while (socket && !floodChunk.isEmpty() && socket->bytesToWrite() < 4 * floodChunk.size()) socket->write(floodChunk);
}

void FakeLanModule::flood(const QByteArray& pattern) {
    // The chunk holds whole copies, so the pattern runs on unbroken from chunk to chunk: 6 bytes
    // are repeated 2731 times, 16386 bytes in all. An empty pattern leaves the flood off.
    d->floodChunk.clear();
    while (!pattern.isEmpty() && d->floodChunk.size() < 16 * 1024) d->floodChunk += pattern;
    d->topUpFlood();
}

// Bytes already in the socket's buffer still leave, but are no longer counted.
void FakeLanModule::stopFlood() { d->floodChunk.clear(); }

qint64 FakeLanModule::floodedBytes() const { return d->flooded; }

void FakeLanModule::dropConnection() {
    if (d->socket) d->socket->abort();  // abort() emits disconnected, which requeues what was unanswered
}

// Applies to sends from now on; timers already running keep their time.
void FakeLanModule::setAckTimeout(int ms) { d->ackTimeoutMs = ms; }
void FakeLanModule::setMaxResends(int count) { d->maxResends = count; }
void FakeLanModule::setLineEnd(const QByteArray& end) { d->lineEnd = end; }
void FakeLanModule::setPushBeforeGreeting(bool on) {
    d->pushBeforeGreeting = on;
    // A batch held back only by the missing greeting can go at once.
    d->flush();
}
void FakeLanModule::setPacingTolerance(double fraction) { d->tolerance = fraction; }

bool FakeLanModule::isConnected() const {
    return d->socket && d->socket->state() == QAbstractSocket::ConnectedState;
}
int FakeLanModule::connectionCount() const { return d->connections; }
bool FakeLanModule::isGreeted() const { return d->greeted; }
const QList<FakeLanModule::Greeting>& FakeLanModule::greetings() const { return d->greetings; }
const QList<FakeLanModule::Exchange>& FakeLanModule::exchanges() const { return d->exchanges; }
const QByteArray& FakeLanModule::received() const { return d->received; }
const QByteArray& FakeLanModule::stray() const { return d->stray; }
// A message being sent in two parts is in neither list, so it is checked separately.
bool FakeLanModule::isIdle() const { return d->queue.isEmpty() && d->pending.isEmpty() && d->splitting < 0; }

// done() is tried again at each changed signal and once more at the end, so the result is right
// after a timeout too. It should depend on state that emits changed; growing floodedBytes() alone
// does not wake it.
bool FakeLanModule::waitFor(const std::function<bool()>& done, int ms) {
    if (done()) return true;
    platform::WaitLoop loop(d->clock);
    const auto c = connect(this, &FakeLanModule::changed, this, [&] {
        if (done()) loop.quit();
    });
    loop.run(ms);
    disconnect(c);
    return done();
}

}  // namespace peers
