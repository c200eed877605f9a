#include "shell/ConcurrentUse.h"

#include "platform/AtomicFile.h"
#include "platform/Clock.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "shell/Notices.h"

#include <QtCore/QFile>

namespace shell {

namespace {
constexpr int kMsgRunAlsoBy = 679;
constexpr int kMsgCloseOther = 680;
constexpr int kMsgErrorCaption = 3;
const QString kConcurrentLogText = QStringLiteral("Esecuzione contemporanea in rete del programma da:");

bool isLogout(const QString& line) { return line.startsWith(QLatin1String(ConcurrentUse::kLogoutPrefix)); }
}  // namespace

ConcurrentUse::ConcurrentUse(const Services& services, Bindings bindings, std::function<QString(int)> messageText)
    : m_services(services), m_b(bindings), m_text(std::move(messageText)) {}

ConcurrentUse::~ConcurrentUse() = default;

QString ConcurrentUse::stationTag() const { return m_services.system.stationTag(); }

QString ConcurrentUse::logoutLine() const { return QStringLiteral("LOGOUT:") + stationTag(); }

QString ConcurrentUse::usrPathFor(const platform::WorkFolder& folder, const QString& programName) {
    return folder.find(programName.toLower() + QStringLiteral(".usr"));
}

QString ConcurrentUse::receiverPath() const { return m_services.folder.find(QLatin1String(kReceiverFile)); }

std::optional<QString> ConcurrentUse::readLine(const QString& path, bool* unread) {
    const auto line = platform::readFirstLineLimited(path, kLineLimit);
    // A file there that cannot be read, or that is refused (a link, not a regular file), is told, never taken for a
    // missing one.
    const bool failed = !line.ok() && line.fault() != platform::Fault::FileMissing;
    if (unread) *unread = failed;
    if (!failed) {
        m_unreadTold.remove(path);
    } else if (!m_unreadTold.contains(path)) {
        // Noted before its box, as for a write: a tick while the box is open does not tell it again.
        m_unreadTold.insert(path);
        m_services.log.logEvent(EventLog::Errors, line.error().detail);
        tell(m_services, platform::unreadMessage(line.error()));
    }
    if (!line.ok() || line.value().isEmpty()) return std::nullopt;
    return line.value();
}

bool ConcurrentUse::writeTag(const QString& path, const QString& text, platform::WriterLock* held) {
    // A file that cannot be written stays as it was; the caller goes on. The failure is noted before its box, so a
    // tick that runs while the box is open does not tell it again.
    const auto written = platform::text::rewrite(path, text);
    // The change is over: the box must not keep other stations' changes waiting for the user.
    if (held) held->release();
    if (written.ok()) {
        m_failureTold.remove(path);
        return true;
    }
    if (m_failureTold.contains(path)) return false;
    m_failureTold.insert(path);
    m_services.log.logEvent(EventLog::Errors, written.error().detail);
    tell(m_services, written.error().detail, m_text(kMsgErrorCaption), platform::Dialogs::Critical);
    return false;
}

void ConcurrentUse::setBlocked(bool blocked) {
    m_blocked = blocked;
    if (onBlockChanged) onBlockChanged(blocked);
}

void ConcurrentUse::checkAtStart() {
    const QString own = stationTag();
    m_b.knownReceiverOwner.clear();
    // Unread, the receiver file may name another station: taking the role then could make two stations store the
    // same pushed records.
    if (const auto receiver = readLine(receiverPath(), &m_receiverUnknown); receiver && !isLogout(*receiver)) {
        m_b.knownReceiverOwner = *receiver;
        if (*receiver != own) setBlocked(true);
    }

    m_b.usrFilePath = usrPathFor(m_services.folder, QLatin1String(kProgramName));
    bool unread = false;
    const auto user = readLine(m_b.usrFilePath, &unread);
    if (user && *user != own && !isLogout(*user) && *user != m_b.knownReceiverOwner) {
        m_services.dialogs.showMessage(QStringLiteral("Il programma e' in esecuzione da: ") + *user +
                                       QStringLiteral("\nChiudere il programma sull'altra utenza per evitare errori "
                                                      "nell'applicazione\n"));
        m_services.log.logEvent(EventLog::General, kConcurrentLogText + *user);
    }
    // A logout line found at start is never announced; one left in place by a failed write stays unannounced.
    m_unreplacedLogout = user && isLogout(*user) ? *user : QString();
    // A file refused by the read (a link, a FIFO: told already) is left as it stands.
    if (!unread && writeTag(m_b.usrFilePath, own)) m_unreplacedLogout.clear();
}

platform::Status ConcurrentUse::lockReceiverFile(platform::WriterLock& lock) {
    auto taken = lock.take(m_services.folder.root());
    if (!taken.ok())
        m_services.log.logEvent(EventLog::Errors,
                                QLatin1String(kReceiverFile) + QStringLiteral(": ") + taken.error().detail);
    return taken;
}

std::optional<QString> ConcurrentUse::receiverLineNow(platform::WriterLock& lock, bool& unknown) {
    unknown = !lockReceiverFile(lock).ok();
    if (unknown) return std::nullopt;
    return readLine(receiverPath(), &unknown);
}

std::optional<QString> ConcurrentUse::receiverNamedNow(platform::WriterLock& lock, bool& unknown) {
    const auto line = receiverLineNow(lock, unknown);
    if (!line || isLogout(*line)) return std::nullopt;
    return line;
}

bool ConcurrentUse::receiverFileLeftToThisStation(platform::WriterLock& lock) {
    bool unknown = false;
    const auto named = receiverNamedNow(lock, unknown);
    return !unknown && (!named || *named == stationTag());
}

void ConcurrentUse::takeReceiverRoleAtStart() {
    if (!m_b.settings.volServer || !m_b.knownReceiverOwner.isEmpty() || m_receiverUnknown) return;
    if (takeRoleAtStart(true)) return;
    // Another run (another station's download, say) holds the folder past the wait: the role this start asks for
    // is taken once the folder is free, or the station would receive nothing until someone started it again.
    m_roleWaiting = true;
    if (!m_roleRetry) {
        m_roleRetry = std::make_unique<platform::Timer>(m_services.clock);
        m_roleRetry->setSingleShot(true);
        m_roleRetry->setInterval(kRoleRetryMs);
        QObject::connect(m_roleRetry.get(), &platform::Timer::timeout, [this] { retryRoleAtStart(); });
    }
    m_roleRetry->start();
}

bool ConcurrentUse::receiverRoleWaiting() const { return m_roleWaiting; }

bool ConcurrentUse::takeRoleAtStart(bool wait) {
    // Written under the writer lock: an ending station reads the file under it to know whether it may write there.
    platform::WriterLock lock;
    if (const auto taken = lock.take(m_services.folder.root(), wait); !taken.ok()) {
        const bool busy = taken.error().fault == platform::Fault::Busy;
        if (busy && m_roleWaiting) return false;  // the wait was told when it began
        const QString why = QLatin1String(kReceiverFile) + QStringLiteral(": ") + taken.error().detail;
        m_services.log.logEvent(EventLog::Errors, why);
        if (busy && onReceiverRoleWaiting) onReceiverRoleWaiting(why);
        return !busy;
    }
    bool unread = false;
    if (leftToOtherReceiver(lock, unread)) return true;
    if (unread) {
        // It may name another station: not taken, and told once the lock is let go.
        lock.release();
        readLine(receiverPath());
        return true;
    }
    m_b.knownReceiverOwner = stationTag();
    writeTag(receiverPath(), m_b.knownReceiverOwner, &lock);
    return true;
}

bool ConcurrentUse::leftToOtherReceiver(platform::WriterLock& lock, bool& unread) {
    // Read quietly, so no box keeps the lock.
    const auto now = platform::readFirstLineLimited(receiverPath(), kLineLimit);
    unread = !now.ok() && now.fault() != platform::Fault::FileMissing;
    const QString named = now.ok() ? now.value() : QString();
    if (named.isEmpty() || isLogout(named) || named == stationTag()) return false;
    lock.release();
    m_b.knownReceiverOwner = named;
    if (!m_blocked) setBlocked(true);
    return true;
}

void ConcurrentUse::retryRoleAtStart() {
    // Asked for no more: the switch cleared, the role taken by the switch, or another station the receiver now.
    const bool asked = m_b.settings.volServer && m_b.knownReceiverOwner.isEmpty() && !m_blocked;
    if (asked && !takeRoleAtStart(false)) return m_roleRetry->start();
    stopWaitingForRole();
    const bool taken = asked && m_b.knownReceiverOwner == stationTag();
    if (taken)
        m_services.log.logEvent(EventLog::General, QLatin1String(kReceiverFile) +
                                                       QStringLiteral(": file di dati libero, ruolo di ricevitore preso"));
    if (onReceiverRoleWaitOver) onReceiverRoleWaitOver(taken);
}

void ConcurrentUse::stopWaitingForRole() {
    m_roleWaiting = false;
    if (m_roleRetry) m_roleRetry->stop();
}

void ConcurrentUse::tick() {
    const QString own = stationTag();
    m_b.usrFilePath = usrPathFor(m_services.folder, QLatin1String(kProgramName));

    // Every notice comes after the change that keeps it from repeating, since a later tick can run while its
    // box is open.
    if (const auto user = readLine(m_b.usrFilePath)) {
        if (isLogout(*user)) {
            // A logout line this station could not replace is still the same station leaving: told once.
            const bool told = *user == m_unreplacedLogout;
            m_unreplacedLogout = *user;
            if (writeTag(m_b.usrFilePath, own)) m_unreplacedLogout.clear();
            m_otherUserNoticeShown = false;
            // A receiver station that is not blocked sees stations come and go without a word.
            if (!told && (!m_b.settings.volServer || m_blocked))
                m_services.dialogs.showMessage(user->mid(7, 50) + QStringLiteral(" si e' disconnesso dal programma"));
        } else if (!m_otherUserNoticeShown && *user != own && m_b.knownReceiverOwner != own) {
            m_otherUserNoticeShown = true;
            m_services.dialogs.showMessage(m_text(kMsgRunAlsoBy) + *user + QLatin1Char('\n') + m_text(kMsgCloseOther));
            m_services.log.logEvent(EventLog::General, kConcurrentLogText + *user);
        }
    }

    checkReceiverFile(own);

    if (m_b.settings.autoScarico == QLatin1String("SI") && !m_autoDownloadStarted &&
        m_b.machineCode != QLatin1String("0000")) {
        // Set first: the download runs the event loop, and a tick that comes meanwhile must not start another.
        m_autoDownloadStarted = true;
        if (startOnlineDownload) startOnlineDownload();
    }
}

void ConcurrentUse::checkReceiverFile(const QString& own) {
    auto receiver = readLine(receiverPath());
    if (!receiver) return;
    if (isLogout(*receiver) && *receiver != logoutLine()) {
        // Another station gave the role up. This one does not take it now: only at its next start or through the
        // connections window. The concurrent-use file first, outside the lock: a box telling its failure must not
        // keep the folder's writer lock while it waits for the user.
        writeTag(m_b.usrFilePath, own);
        // Read again and deleted in one hold of the writer lock, and only while the file still holds the logout line
        // read: a station that took the role in between keeps it, and blocks this one below.
        const QString seen = *receiver;
        platform::WriterLock lock;
        bool unknown = false;
        receiver = receiverLineNow(lock, unknown);
        if (unknown) return;
        if (receiver == seen) {
            // Gone only where this station could have written it: a file it may not write (read-only, another
            // account's) or something else at the name stays as it stands; its logout line frees the role all the
            // same.
            if (platform::replaceable(receiverPath()).ok()) QFile::remove(receiverPath());
            lock.release();
            setBlocked(false);
            return;
        }
        lock.release();
    }
    if (receiver && !isLogout(*receiver) && *receiver != own && !m_blocked) setBlocked(true);
}

void ConcurrentUse::giveUpReceiverRole() {
    stopWaitingForRole();  // the run ends
    if (m_b.knownReceiverOwner != stationTag()) return;
    m_b.knownReceiverOwner.clear();
    // Only while the file still names this station: another one may hold the role by now.
    platform::WriterLock lock;
    bool unknown = false;
    if (receiverNamedNow(lock, unknown) == stationTag()) QFile::remove(receiverPath());
}

platform::Status ConcurrentUse::writeLogoutLines() {
    stopWaitingForRole();
    const QString line = logoutLine();
    const auto write = [&line](const QString& path) { return platform::text::rewrite(path, line); };
    if (auto st = write(m_b.usrFilePath.isEmpty() ? usrPathFor(m_services.folder, QLatin1String(kProgramName))
                                                  : m_b.usrFilePath);
        !st.ok())
        return st;
    if (m_blocked) return platform::success();
    platform::WriterLock lock;
    if (!receiverFileLeftToThisStation(lock)) return platform::success();
    return write(receiverPath());
}

bool ConcurrentUse::switchReceiver(bool on) {
    const QString own = stationTag();
    if (!m_b.knownReceiverOwner.isEmpty() && m_b.knownReceiverOwner != own) return false;
    if (on) {
        // The role is taken only when the receiver file names this station: otherwise another station would
        // not see it taken and could take it too, and both would store the same pushed records. Written under the
        // writer lock: an ending station reads the file under it to know whether it may write there.
        platform::WriterLock lock;
        auto st = lock.take(m_services.folder.root());
        if (st.ok()) {
            // A file that cannot be read is told by the rewrite below, once.
            bool unread = false;
            if (leftToOtherReceiver(lock, unread)) return false;
            st = platform::text::rewrite(receiverPath(), own);
        }
        if (!st.ok()) {
            m_b.knownReceiverOwner.clear();
            const QString why = QStringLiteral("volserver.usr non scrivibile: ") + st.error().detail;
            m_services.log.logEvent(EventLog::Errors, why);
            tell(m_services, why);
            return false;
        }
        m_b.knownReceiverOwner = own;
        m_b.settings.volServer = true;
    } else {
        m_b.settings.volServer = false;
        m_b.knownReceiverOwner.clear();
        platform::WriterLock lock;
        if (receiverFileLeftToThisStation(lock)) writeTag(receiverPath(), logoutLine(), &lock);
    }
    return true;
}

bool ConcurrentUse::holdsReceiverRole() {
    const auto receiver = readLine(receiverPath());
    return receiver && *receiver == stationTag();
}

void ConcurrentUse::releaseDirectButtons() {
    for (const char* marker : {"rifoonline.txt", "nopc.txt"}) QFile::remove(m_services.folder.find(QLatin1String(marker)));
}

}  // namespace shell
