#include "link/OnlineReceiver.h"

#include "link/ConnectionString.h"

#include "archive/ArchiveWriter.h"
#include "archive/UnfitRecords.h"
#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cmath>

namespace comlink {

namespace {

constexpr int kAnswerDelayMs = 300;
constexpr int kCharPauseMs = 100;
constexpr int kGreetingPauseMs = 1000;
constexpr int kReconnectPauseMs = 100;
// Fifty frames a link: a module sends a frame again on its own link, however many the other links store meanwhile.
constexpr size_t kRecentFrames = 50 * OnlineReceiver::kMaxLinks;

// The pass text of a notice: hexadecimal pairs from the 22nd character of the message, up to and without the
// ">" that closes it, at most 30 bytes read; a pair that is not hexadecimal reads as 0.
QString passText(const QByteArray& message) {
    QByteArray bytes;
    for (qsizetype at = 21; bytes.size() < 30 && at + 1 < message.size(); at += 2) {
        if (message[at] == '\r' || message[at] == '\n') break;
        bool ok = false;
        const int v = message.mid(at, 2).toInt(&ok, 16);
        bytes.append(char(ok ? v : 0));
        if (ok && v == '>') break;
    }
    if (!bytes.isEmpty()) bytes.chop(1);
    return QString::fromLatin1(bytes);
}

QByteArray withoutLineEnd(QByteArray text) {
    while (text.endsWith('\n') || text.endsWith('\r')) text.chop(1);
    return text;
}

}  // namespace

OnlineReceiver::OnlineReceiver(const shell::Services& services, tanks::TankStock& stock,
                               const tanks::PumpAssignment& pumps, QObject* parent)
    : QObject(parent), m_services(services), m_stock(stock), m_pumps(pumps), m_idList(services, m_memo),
      m_timer(services.clock, this) {
    m_timer.setObjectName(QStringLiteral("TimerVOLserver"));
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &platform::Timer::timeout, this, &OnlineReceiver::tick);
    for (int k = 1; k <= kMaxLinks; ++k) {
        Link& l = m_links[size_t(k - 1)];
        l.socket = new platform::TcpSocket(this);
        l.socket->setLowDelay(true);
        l.socket->setReadLimit(kSocketReadLimit);
        l.pacer = new platform::Timer(services.clock, this);
        l.pacer->setSingleShot(true);
        connect(l.socket, &platform::TcpSocket::connected, this, [this, k] { greet(k); });
        connect(l.socket, &platform::TcpSocket::readyRead, this, [this, k] { receive(k); });
        connect(l.socket, &platform::TcpSocket::failed, this, [this, k] { linkError(k); });
        connect(l.socket, &platform::TcpSocket::disconnected, this, [this, k] { dropOut(m_links[size_t(k - 1)]); });
        connect(l.pacer, &platform::Timer::timeout, this, [this, k] { paceOut(k); });
    }
}

OnlineReceiver::~OnlineReceiver() { *m_alive = false; }

QString OnlineReceiver::dateTime() const {
    return m_services.clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"));
}

bool OnlineReceiver::wait(int ms) {
    const auto alive = m_alive;
    platform::Wait(m_services.clock, ms);
    return *alive;
}

bool OnlineReceiver::isLinkConnected(int link) const {
    return link >= 1 && link <= kMaxLinks && m_links[size_t(link - 1)].socket->isConnected();
}

void OnlineReceiver::loadLinks() {
    const QStringList addresses = m_addresses ? m_addresses() : QStringList();
    m_linkCount = 0;
    for (const QString& a : addresses) {
        if (m_linkCount == kMaxLinks) break;
        const LinkAddress parsed = parseConnectionString(a.trimmed());
        if (parsed.kind != LinkAddress::Kind::Tcp) continue;
        Link& l = m_links[size_t(m_linkCount++)];
        if (l.host != parsed.host || l.port != parsed.port) closeLink(l);
        l.host = parsed.host;
        l.port = parsed.port;
    }
    for (int k = m_linkCount; k < kMaxLinks; ++k) {
        closeLink(m_links[size_t(k)]);
        m_links[size_t(k)].host.clear();
        m_links[size_t(k)].port = 0;
    }
    m_timer.start();
}

void OnlineReceiver::closeLinks() {
    for (Link& l : m_links) closeLink(l);
}

void OnlineReceiver::closeLink(Link& l) {
    l.socket->close();
    dropOut(l);
}

void OnlineReceiver::start() {
    loadLinks();
    // Without the frames stored last, a frame whose answer a kill took away would be stored a second time, and the
    // next frame would rewrite the file from part of it: the receiver waits (the modules keep their records until
    // answered) for a start that reads it.
    if (const auto read = readStoredFrames(); !read.ok()) {
        m_services.log.logEvent(shell::EventLog::Errors, read.error().detail);
        m_services.dialogs.showMessage(platform::unreadMessage(read.error()));
        return;
    }
    m_idList.importIdLists(true);
    const Options o = options();
    emit statusPanel(o.statusPanelShown ? QStringLiteral("VOL Rx:") + QString::number(m_framesReceived) : QString());
    m_timer.start();
    tick();
}

void OnlineReceiver::stopTick() { m_timer.stop(); }

void OnlineReceiver::tick() {
    m_idList.importIdLists(false);
    if (m_tickBusy) return;
    m_tickBusy = true;
    const auto alive = m_alive;
    for (int k = 1; k <= m_linkCount; ++k) {
        Link& l = m_links[size_t(k - 1)];
        if (l.socket->isConnecting()) {
            memoLine(QStringLiteral(" Wait connect soc:") + QString::number(k));
            break;
        }
        if (l.socket->isConnected()) continue;
        closeLink(l);
        if (!wait(kReconnectPauseMs)) return;
        memoLine(QStringLiteral(" CONNECT soc:") + QString::number(k));
        // A message cut short by the drop is sent again whole on the new connection.
        l.buffer.clear();
        l.socket->connectToHost(l.host, l.port);
    }
    if (*alive) m_tickBusy = false;
}

void OnlineReceiver::greet(int link) {
    // "O" follows a second later only while the link stays connected: a close drops it.
    queueOut(link, "/", 0, 0);
    queueOut(link, "O\r\n", kGreetingPauseMs, 0);
}

void OnlineReceiver::linkError(int link) {
    closeLink(m_links[size_t(link - 1)]);
    if (!wait(kReconnectPauseMs)) return;
    memoLine(QStringLiteral(" Error soc:") + QString::number(link));
}

void OnlineReceiver::receive(int link) {
    Link& l = m_links[size_t(link - 1)];
    // Data that comes while a message of this link is handled, or while the box about its full buffer waits, stays in
    // the socket for this pass: at most kSocketReadLimit of it, and TCP holds the peer back from there.
    if (l.busy) return;
    l.busy = true;
    const auto alive = m_alive;
    for (;;) {
        // Reading goes on when answers have gone out (paceOut).
        if (l.outgoing.size() >= kAnswerQueueLimit) break;
        l.buffer += l.socket->read(kBufferLimit - l.buffer.size());
        const qsizetype end = l.buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = l.buffer.left(end + 1);
            l.buffer.remove(0, end + 1);
            handleMessage(link, line);
            if (!*alive) return;
            continue;
        }
        if (l.buffer.size() >= kBufferLimit) {
            l.buffer.clear();
            m_services.beeper.beep();
            m_services.dialogs.messageBox(QStringLiteral("Buffer di ricezione pieno."), QString(),
                                          platform::Dialogs::OkOnly, platform::Dialogs::Warning);
            if (!*alive) return;
            continue;
        }
        if (!l.buffer.contains('*')) l.buffer.clear();
        if (l.socket->bytesAvailable() == 0) break;
    }
    l.busy = false;
}

void OnlineReceiver::handleMessage(int link, const QByteArray& line) {
    if (const qsizetype at = line.indexOf("*VR*A"); at >= 0) return handleNotice(link, line.mid(at));
    if (const qsizetype at = line.indexOf("*VR*R"); at >= 0) return handleRefuel(link, line.mid(at));
    if (const qsizetype at = line.indexOf("*VR*V:"); at >= 0) return handleIdRequest(link, line.mid(at));
}

void OnlineReceiver::handleNotice(int link, const QByteArray& message) {
    const QString text = passText(message);
    queueOut(link, "*VR*1", kAnswerDelayMs, kCharPauseMs);
    const Options o = options();
    emit statusPanel(o.statusPanelShown ? QStringLiteral("VOL Rx virpass:") + text : QString());
    m_memo.add(QString::fromLatin1(withoutLineEnd(message)));
}

void OnlineReceiver::tellUntold(int link, int untold) const {
    if (untold > 0)
        m_services.log.logEvent(shell::EventLog::Errors,
                                QStringLiteral("RIFO Rx: altri %1 messaggi non registrati nell'ultimo minuto, soc:%2")
                                    .arg(untold)
                                    .arg(link));
}

bool OnlineReceiver::logUnstored(int link, const QByteArray& message) {
    int untold = 0;
    const bool whole = m_links[size_t(link - 1)].unstored.take(m_services.clock.now(), untold);
    tellUntold(link, untold);
    if (whole) logMessage(link, message);
    return whole;
}

void OnlineReceiver::handleRefuel(int link, const QByteArray& message) {
    const QByteArray frame = withoutLineEnd(message.mid(5));
    auto decoded = PushedRefuel::decode(frame);
    // A whole frame the archive line cannot hold comes again unchanged: it is kept apart and answered. Text garbled on
    // the line is not answered, so the module sends it again; what a module sends that is not stored reaches the logs
    // at a bounded rate, however much of it comes.
    const bool unfit = !decoded.ok() && decoded.error().fault == platform::Fault::BadLine;
    if (!decoded.ok() && !unfit) {
        if (logUnstored(link, message)) {
            memoLine(QStringLiteral(" RIFO Rx ERRORE: ") + decoded.error().detail);
            m_services.log.logEvent(shell::EventLog::Errors,
                                    QStringLiteral("RIFO Rx scartato (") + decoded.error().detail + QStringLiteral(")"));
        }
        return;
    }
    const Stored stored = unfit ? keepUnfit(link, frame, decoded.error().detail) : storeRefuel(decoded.value(), frame);
    const bool again = stored == Stored::Already;
    if (again) {
        if (logUnstored(link, message)) memoLine(QStringLiteral(" RIFO Rx ripetuto, soc:") + QString::number(link));
    } else {
        logMessage(link, message);
        tellUntold(link, m_links[size_t(link - 1)].unstored.overdue(m_services.clock.now()));
    }
    if (stored == Stored::Failed) return;
    // Queued only now that the frame is stored or kept: a module takes its answer as the word that the frame is safe.
    queueOut(link, frame.startsWith('3') ? QByteArrayLiteral("*VR*3") : QByteArrayLiteral("*VR*1"), kAnswerDelayMs,
             kCharPauseMs);
    if (stored != Stored::Now) return;
    const Options o = options();
    if (o.statusPanelShown) {
        ++m_framesReceived;
        emit statusPanel(QStringLiteral("VOL Rx:") + QString::number(m_framesReceived));
    } else {
        emit statusPanel(QString());
    }
}

void OnlineReceiver::handleIdRequest(int link, const QByteArray& message) {
    const QString request = QString::fromLatin1(withoutLineEnd(message));
    m_memo.add(QStringLiteral("richiesta:") + request);
    m_idList.importIdLists(false);
    logMessage(link, message);
    queueOut(link, m_idList.answerIdRequest(request).toLatin1(), kAnswerDelayMs, 0);
}

void OnlineReceiver::queueOut(int link, const QByteArray& bytes, int leadMs, int gapMs) {
    Link& l = m_links[size_t(link - 1)];
    l.outgoing.push_back(Outgoing{bytes, leadMs, gapMs});
    // The first text starts its lead now; a later one when the texts before it and their pauses are over.
    if (l.outgoing.size() == 1) {
        l.sent = 0;
        l.pacer->start(leadMs);
    }
}

void OnlineReceiver::paceOut(int link) {
    Link& l = m_links[size_t(link - 1)];
    if (l.outgoing.empty()) return;
    const Outgoing& out = l.outgoing.front();
    if (l.sent < out.bytes.size()) {
        const qsizetype n = out.gapMs > 0 ? 1 : out.bytes.size() - l.sent;
        if (!l.socket->send(QByteArrayView(out.bytes).sliced(l.sent, n))) {
            dropOut(l);
            return;
        }
        l.sent += n;
        // A paced text pauses after each character, its last one too, before what follows it.
        if (out.gapMs > 0) {
            l.pacer->start(out.gapMs);
            return;
        }
    }
    l.outgoing.pop_front();
    l.sent = 0;
    if (!l.outgoing.empty()) l.pacer->start(l.outgoing.front().leadMs);
    // An answer less to go: what the link held back while the queue was full is read now.
    if (l.outgoing.size() == kAnswerQueueLimit - 1) receive(link);
}

void OnlineReceiver::dropOut(Link& l) {
    // A module sends an unanswered frame again once it is connected again; the rest of an answer would be noise.
    l.pacer->stop();
    l.outgoing.clear();
    l.sent = 0;
}

void OnlineReceiver::logMessage(int link, const QByteArray& message) const {
    // Each message keeps its own line end, so an empty line follows it in the file.
    const QString line = dateTime() + QStringLiteral(";%1;").arg(link, 2, 10, QLatin1Char('0')) +
                         QString::fromLatin1(withoutLineEnd(message)) + QLatin1Char('\n');
    if (const auto st = platform::text::appendLine(m_services.folder.find(QLatin1String(kLogFile)), line); !st.ok())
        m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
}

OnlineReceiver::Stored OnlineReceiver::storeRefuel(PushedRefuel refuel, QByteArrayView frameText) {
    return settleFrame(frameText, &refuel, {});
}

OnlineReceiver::Stored OnlineReceiver::keepUnfit(int link, QByteArrayView frameText, const QString& why) {
    const Link& l = m_links[size_t(link - 1)];
    const QString source = QStringLiteral("LAN %1:%2").arg(l.host).arg(l.port);
    const QString bytes = archive::UnfitRecords::bytesText(QByteArray::fromHex(frameText.toByteArray()));
    const QByteArray line = archive::UnfitRecords::line(m_services.log.dateTime(), source, bytes);
    const Stored kept = settleFrame(frameText, nullptr, line);
    if (kept != Stored::Kept) return kept;
    const QString file = QLatin1String(kUnfitFramesFile);
    memoLine(QStringLiteral(" RIFO Rx fuori misura, non memorizzato (") + why + QStringLiteral("), soc:") +
             QString::number(link) + QStringLiteral(": tenuto in ") + file);
    m_services.log.logEvent(shell::EventLog::Errors, QLatin1String(archive::UnfitRecords::kText) + bytes +
                                                         QStringLiteral(" (") + source + QStringLiteral(", ") + why +
                                                         QStringLiteral("): tenuto in ") + file);
    return kept;
}

OnlineReceiver::Stored OnlineReceiver::settleFrame(QByteArrayView frameText, PushedRefuel* refuel,
                                                   const QByteArray& unfitLine) {
    // The frame's records, its stock change (or its bytes kept apart) and the frame among those stored are one
    // change: a kill before it is decided leaves none of them (the module, unanswered, sends the frame again), after
    // it all of them.
    platform::ChangeJournal journal(m_services.folder.root(), refuel ? QStringLiteral("Ricezione rifornimento LAN")
                                                                     : QStringLiteral("Rifornimento LAN fuori misura"));
    const auto failed = [&](const QString& why) {
        memoLine(QStringLiteral(" RIFO Rx ERRORE: ") + why);
        m_services.log.logEvent(shell::EventLog::Errors, why);
        return Stored::Failed;
    };
    if (const auto begun = journal.begin(); !begun.ok()) {
        journal.undo();
        return failed(begun.error().detail);
    }
    // The frames stored as the file holds them now, under the writer lock: another receiver, or this one before a
    // kill, may have stored this frame since it was sent the first time.
    auto read = readStoredFrames();
    if (!read.ok()) {
        journal.undo();
        return failed(read.error().detail);
    }
    std::deque<QByteArray> frames = std::move(read.value());
    const QByteArray frame(frameText.data(), frameText.size());
    if (std::find(frames.begin(), frames.end(), frame) != frames.end()) {
        journal.forget();
        return Stored::Already;
    }

    platform::Status ready = platform::success();
    tanks::TankStock::Table before{};
    tanks::TankStock::Kept kept;
    if (refuel) {
        archive::ArchiveWriter writer(m_services.folder);
        writer.setJournal(&journal);
        const int files = archive::ArchiveWriter::kRecordFiles | (refuel->hasUid ? archive::ArchiveWriter::Uid : 0);
        if (const auto opened = writer.open(files); !opened.ok()) {
            journal.undo();
            return failed(opened.error().detail);
        }
        memoLine(refuel->memoText());
        platform::Status written = platform::success();
        if (refuel->hasUid) {
            if (options().uidList && m_uidNumber) {
                const int number = m_uidNumber(refuel->uid);
                if (refuel->uid != 0 && number > 0) refuel->record.driver = number;
            }
            written = writer.appendUid(refuel->record, refuel->uid);
        }
        if (written.ok()) written = writer.appendRecord(refuel->record);
        if (!written.ok()) writer.abandon(written.error());
        if (const auto closed = writer.close(); !closed.ok()) {
            journal.undo();
            return failed(closed.error().detail);
        }

        // The stock as the file holds it now, under the writer lock: the record's litres go onto what other runs left.
        m_stock.reloadForChange();
        before = m_stock.table();
        if (refuel->record.pump >= 1 && refuel->record.pump <= 99)
            (void)m_stock.add(m_pumps.tank(refuel->record.pump), -refuel->record.centilitres());
        // A stock file that cannot be written keeps the change in the pending file; when neither can, or the frame
        // cannot be noted, nothing is stored and the frame is not answered.
        kept = m_stock.stage(before, journal);
        if (!kept.saved.ok() && !kept.pending.ok()) ready = kept.pending;
    } else {
        ready = journal.append(m_services.folder.find(QLatin1String(kUnfitFramesFile)), unfitLine);
    }
    // The file is rewritten from what it held under the lock and this frame.
    frames.push_back(frame);
    while (frames.size() > kRecentFrames) frames.pop_front();
    const QString framesPath = m_services.folder.find(QLatin1String(kStoredFramesFile));
    if (ready.ok()) ready = journal.keeping(framesPath);
    if (ready.ok()) {
        QStringList lines;
        for (const QByteArray& f : frames) lines.append(QString::fromLatin1(f.toHex()));
        ready = platform::text::rewriteLines(framesPath, lines);
    }
    if (ready.ok()) ready = journal.decide();
    if (!ready.ok()) {
        journal.undo();
        if (refuel) {
            m_stock.staged(false);
            m_stock.restoreTable(before);
        }
        return failed(ready.error().detail);
    }
    if (const auto st = journal.finish(); !st.ok()) m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
    if (!refuel) return Stored::Kept;
    m_stock.staged(true);
    if (kept.toTell()) {
        if (!kept.saved.ok()) memoLine(QStringLiteral(" RIFO Rx ERRORE: ") + kept.saved.error().detail);
        m_services.dialogs.messageBox(kept.message(), QStringLiteral("Errore"), platform::Dialogs::OkOnly,
                                      platform::Dialogs::Critical);
    }
    return Stored::Now;
}

platform::Result<std::deque<QByteArray>> OnlineReceiver::readStoredFrames() const {
    const QString path = m_services.folder.find(QLatin1String(kStoredFramesFile));
    std::deque<QByteArray> frames;
    if (!QFile::exists(path)) return frames;
    const auto lines = platform::text::readLines(path, kStoredFramesLargestFile);
    if (!lines.ok()) return lines.error();
    for (const QString& line : lines.value())
        if (!line.trimmed().isEmpty()) frames.push_back(QByteArray::fromHex(line.trimmed().toLatin1()));
    return frames;
}

}  // namespace comlink
