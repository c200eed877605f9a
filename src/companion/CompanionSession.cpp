/*
 * Finds which of the four service hosts answers for the machine code, logs in there and leaves the
 * session key in the shared client. The constructor hands the client a callback to
 * connectOnlineService, so a signed request can open the session by itself. That method settles
 * m_base first, from a discovery reply or the saved host and then by probing, because the login
 * address is built on it. The window is reached only through its callbacks.
 */
#include "companion/CompanionSession.h"

#include "online/OnlineProtocol.h"
#include "online/OnlineUrl.h"
#include "platform/TextFile.h"


namespace companion {

namespace {
const QString kHostReply = QStringLiteral("*VR*1HOST:");
constexpr int kNoCodeOnline = 26;
constexpr int kNoConnection = 67;
constexpr int kLastHostLineMax = 98;
// Counted after the ten characters of kHostReply, so the host is looked for in positions 10 to 39
// of the reply.
constexpr int kHostMax = 30;

QString queryText(const QString& value) { return QString::fromLatin1(online::queryValue(value)); }
}  // namespace

CompanionSession::CompanionSession(const shell::Services& services, const messages::MessageTable& messages,
                                   online::OnlineClient& client, online::OnlineHosts hosts, Window window)
    : m_services(services), m_messages(messages), m_client(client), m_hosts(std::move(hosts)),
      m_window(std::move(window)) {
    online::OnlineClient::Rules rules;
    rules.emptyOnFailure = true;
    rules.aspPagesOnly = true;
    rules.closedSessionEmpty = true;
    rules.holdUserInput = true;
    // The client keeps lambdas that capture this object, so the session must outlive the client's
    // use of these rules.
    rules.openSession = [this] { return connectOnlineService(); };
    rules.unattended = [this] { return m_window.unattended && m_window.unattended(); };
    m_client.setRules(std::move(rules));
    m_base = hostList().first() + QStringLiteral("/vol/");
}

QStringList CompanionSession::hostList() const {
    // The order is the index given to hostChosen, and the probe loop reads kHostCount entries, so
    // list and constant must change together.
    return {m_hosts.onlineService, m_hosts.onlineServiceModel2, m_hosts.onlineServiceModel3, m_hosts.teskService};
}

void CompanionSession::choose(int index) {
    if (m_window.hostChosen) m_window.hostChosen(index, m_base);
}

bool CompanionSession::probeFinds(int timeoutMs) {
    const QString reply = m_client.plainGet(
        m_base + QStringLiteral("listaImpianti.asp?device=CLI&codiceMacchina=") + queryText(m_window.machineCode()),
        timeoutMs);
    // Only the word "errore" rejects a host. An empty reply passes too, and a silent host then
    // shows up at the login.
    return !reply.contains(QLatin1String("errore"));
}

bool CompanionSession::connectOnlineService() {
    // Each request gets this time-out to itself, and a connect can make eight: notice, discovery,
    // one probe, four more and the login.
    const int timeoutMs = m_window.timeOutMs();
    const QString maker = m_hosts.makerWeb;
    const QStringList hosts = hostList();

    const QString notice = m_client.plainGet(maker + QStringLiteral("/manutenzione.txt"), timeoutMs);
    if (notice.contains(QLatin1String("*SERVMES*"))) tell(notice);

    QString reply = m_client.plainGet(maker + QStringLiteral("/vol/host.asp?DEV=CLI_VIREO&cm=") +
                                          queryText(m_window.machineCode()) + QStringLiteral("&VER=VOLSW_") +
                                          QLatin1String(kVersion),
                                      timeoutMs);
    if (!reply.startsWith(kHostReply)) {
        platform::TextReader last;
        QString line;
        if (last.open(m_services.folder.find(QStringLiteral("lasthost.txt"))).ok())
            line = last.readLineLimited(kLastHostLineMax);
        // A host file that fails to read gives no host, as a missing one: part of a name is no host.
        if (last.isOpen() && last.status().ok()) {
            // The prefix makes the saved line look like a discovery reply, so both go through the
            // same host check below.
            reply = kHostReply + line;
        } else {
            tell(withFailureReason(QStringLiteral("HOST ERROR:") + reply));
        }
    }

    // m_base is not changed here: without a host reply, the first probe uses the base left by the
    // last connect or choice.
    choose(0);
    if (reply.startsWith(kHostReply)) {
        // The host ends at its line end; blanks around it are no part of a host name.
        const QString host = platform::text::firstLine(reply.mid(kHostReply.size(), kHostMax)).trimmed().toString();
        // indexOf gives -1 when the entry is not one of the four hosts.
        const int index = static_cast<int>(hosts.indexOf(m_hosts.entryFor(host)));
        if (index >= 0) {
            m_base = hosts[index] + QStringLiteral("/vol/");
            choose(index);
        } else {
            // A host the installation does not know may not take the session (and its key) elsewhere: the
            // known hosts are probed instead.
            tell(QStringLiteral("HOST UNKNOW!!!:") + reply);
            m_base = hosts.first() + QStringLiteral("/vol/");
            choose(0);
        }
    }

    if (!probeFinds(timeoutMs)) {
        bool found = false;
        for (int i = 0; i < kHostCount && !found; ++i) {
            m_base = hosts[i] + QStringLiteral("/vol/");
            choose(i);
            // The loop stops with m_base already on the host that passed, which the login then
            // uses.
            found = probeFinds(timeoutMs);
        }
        if (!found) {
            tell(m_messages.text(kNoCodeOnline));
            return false;
        }
    }

    const QString login =
        m_client.plainGet(m_base + QStringLiteral("auth.asp?p=") + queryText(m_window.shownCode()), timeoutMs,
                          online::OnlineClient::kLoginAnswerLimit);
    if (login.isEmpty()) {
        m_services.beeper.beep();
        // The reason belongs to the client's last request, so this must come before another one is
        // sent.
        tell(withFailureReason(m_messages.text(kNoConnection)));
        if (m_window.setActionButtonsEnabled) m_window.setActionButtonsEnabled(true);
        return false;
    }
    const auto key = online::sessionKeyFromLoginReply(login.toLatin1());
    if (!key) return false;
    m_client.setSessionKey(*key);
    return true;
}

QString CompanionSession::httpGetSigned(const QString& url, int timeoutMs, qint64 maxBytes) {
    return m_client.httpGetSigned(url, timeoutMs, maxBytes);
}

void CompanionSession::tell(const QString& text) const {
    if (m_window.unattended && m_window.unattended()) m_services.log.logEvent(shell::EventLog::Errors, text);
    else m_services.dialogs.showMessage(text);
}

}  // namespace companion
