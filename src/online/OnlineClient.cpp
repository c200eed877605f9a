/*
 * Sends the online service's requests one at a time, plain or signed with a token made from the
 * session key. A signed request first obtains a session if none is held, then builds its target,
 * sends it and decodes the answer as cp1252. Replies of logins, plain and signed requests all pass
 * through noted(), which records and logs failures. The session key lasts from one request to the
 * next until an answer beginning "SPM" clears it; m_busy refuses a request made while another
 * runs.
 */
#include "online/OnlineClient.h"

#include "online/OnlineUrl.h"
#include "platform/Codec.h"

#include <optional>

namespace online {

namespace {
const QString kFailed = QStringLiteral("0");

// Every request has an end: a time-out of none (a setting of 0 or less) is the usual limit.
int limitOf(int timeoutMs) { return timeoutMs > 0 ? timeoutMs : OnlineClient::kWaitLimitMs; }
}

// Marks the client busy for one request and, for signed requests, tells the connection notice.
class OnlineClient::BusyScope {
public:
    // The destructor clears m_busy on every return path, without looking at who set it. Callers
    // therefore test m_busy before making a scope: a nested one would mark the client free while
    // the outer request still runs.
    BusyScope(OnlineClient& client, bool notify) : m_client(client), m_notify(notify) {
        m_client.m_busy = true;
        if (m_notify) emit m_client.busyChanged(true);
    }
    ~BusyScope() {
        m_client.m_busy = false;
        if (m_notify) emit m_client.busyChanged(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    OnlineClient& m_client;
    bool m_notify;
};

OnlineClient::OnlineClient(const shell::Services& services, ConfigSource config, OnlineHosts hosts,
                           OnlineSecrets secrets, QObject* parent)
    : QObject(parent),
      m_services(services),
      m_config(config ? std::move(config) : [] { return OnlineConfig(); }),
      m_hosts(std::move(hosts)),
      m_secrets(secrets),
      m_http(services.clock, proxySource()) {
    // The login and the signed requests take the same proxy choice, which the HTTP object reads at each request.
    m_http.setUserAgent(m_hosts.agent.toLatin1());
}

platform::HttpProxy transferProxy(const OnlineConfig& config) {
    // Not ticked and without a host of its own the transfer goes direct.
    platform::HttpProxy proxy;
    // The automatic setting wins: a manual host entered beside it is ignored.
    if (config.proxyAuto) {
        proxy.kind = platform::HttpProxy::System;
    } else if (config.usesManualProxy()) {
        proxy.kind = platform::HttpProxy::Manual;
        proxy.host = config.proxyHost.trimmed();
        proxy.port = config.proxyPortNumber();
        proxy.user = config.proxyUser;
        proxy.password = config.proxyPassword;
    }
    return proxy;
}

platform::HttpProxySource OnlineClient::proxySource() const {
    // The configuration is read at each call, so a changed proxy setting holds from the next
    // request. The function captures this and must not outlive the client.
    return [this] { return transferProxy(m_config()); };
}

void OnlineClient::setHosts(OnlineHosts hosts, OnlineSecrets secrets) {
    m_hosts = std::move(hosts);
    m_secrets = secrets;
    m_http.setUserAgent(m_hosts.agent.toLatin1());
}

bool replyCutByClose(const platform::HttpReply& reply) {
    // With no announced length, the closing of the connection is the only sign of the end, so a
    // missing line end counts as a cut: "12007" is cut, "12007" with LF is whole. An empty body is
    // not counted as cut.
    if (!reply.ok() || reply.lengthAnnounced || reply.body.isEmpty()) return false;
    const char last = reply.body.back();
    return last != '\n' && last != '\r';
}

// Callers must go on with the reply returned here, not the one passed in, since a cut reply is
// turned into a failure. That is done first, so that the recorded failure and the log line cover
// it too.
platform::HttpReply OnlineClient::noted(const QByteArray& url, platform::HttpReply reply) {
    if (replyCutByClose(reply)) {
        // Nothing of a cut answer is taken: its last line may be the start of a longer value or record.
        reply.outcome = platform::HttpReply::Failed;
        reply.body.clear();
        reply.error = QString::fromLatin1(kReplyCutReason);
    }
    m_lastFailure = reply.ok() ? QString() : reply.error;
    m_lastLengthAnnounced = reply.ok() && reply.lengthAnnounced;
    if (!reply.ok()) m_services.log.logEvent(shell::EventLog::Errors, platform::failedRequestLine(url, reply.error));
    return reply;
}

bool OnlineClient::onlineLogin(const QString& url) {
    if (m_busy) return false;
    BusyScope busy(*this, false);
    const OnlineConfig config = m_config();
    return login(wireText(url), config);
}

// Does not test or set m_busy: the caller already holds the scope. The key is replaced only once
// the reply yields a new one, so a failed login leaves the old key as it was.
bool OnlineClient::login(QByteArrayView url, const OnlineConfig& config) {
    const QByteArray request = loginRequest(url, m_hosts, config.machineCode);
    const QByteArray address = wireUrl(request);
    const platform::HttpReply reply = noted(address, m_http.getAndWait(address, kLoginTimeoutMs, kLoginAnswerLimit));
    if (!reply.ok()) return false;
    const auto key = sessionKeyFromLoginReply(reply.body);
    if (!key) return false;
    m_sessionKey = *key;
    return true;
}

void OnlineClient::setRules(Rules rules) {
    m_rules = std::move(rules);
    m_http.setHoldUserInput(m_rules.holdUserInput);
}

// The answer for a failure other than a time-out: "0", or empty text under emptyOnFailure.
QString OnlineClient::failed() const { return m_rules.emptyOnFailure ? QString() : kFailed; }

QString OnlineClient::httpGetSigned(const QString& url) {
    return signedRequest(url, Method::Get, QString(), kWaitLimitMs, kPageAnswerLimit);
}

QString OnlineClient::httpGetSigned(const QString& url, int timeoutMs, qint64 maxBytes) {
    return signedRequest(url, Method::Get, QString(), timeoutMs, maxBytes);
}

QString OnlineClient::httpPostSigned(const QString& url, const QString& postData) {
    return signedRequest(url, Method::Post, postData, kWaitLimitMs, kPageAnswerLimit);
}

// Needs no session and ignores the rules' failure text: busy, failed and an empty body all come
// back as empty text.
QString OnlineClient::plainGet(const QString& url, int timeoutMs, qint64 maxBytes) {
    if (m_busy) return QString();
    BusyScope busy(*this, false);
    m_lastFailure.clear();
    const QByteArray address = wireUrl(wireText(url));
    const platform::HttpReply reply = noted(address, m_http.getAndWait(address, limitOf(timeoutMs), maxBytes));
    return reply.ok() ? platform::cp1252::decode(reply.body) : QString();
}

QString OnlineClient::signedRequest(const QString& url, Method method, const QString& postData, int timeoutMs,
                                    qint64 maxBytes) {
    // Returns before the last-failure fields are reset, as they belong to the request still
    // running.
    if (m_busy) return failed();
    m_lastFailure.clear();
    m_lastLengthAnnounced = false;
    // Runs before the busy scope is made, so that the callback can use this client: onlineLogin()
    // refuses while m_busy is set.
    if (m_sessionKey.isEmpty() && m_rules.openSession && !m_rules.openSession()) return QString();
    BusyScope busy(*this, true);
    const OnlineConfig config = m_config();
    const QByteArray wire = wireText(url);

    // Where openSession is set, it is the only way to a session: a key still empty after it ends
    // the request, with no login tried here.
    if (m_sessionKey.isEmpty() && (m_rules.openSession || !login(wire, config))) return QString();
    std::optional<QByteArray> query;
    QByteArray target;
    if (m_rules.aspPagesOnly) {
        const qsizetype asp = wire.indexOf(".asp");
        if (asp < 0) return QString();
        // The query starts right after ".asp" and keeps its "?": "a.asp?x=1" gives "?x=1" and the
        // target goes on with "&seckey=", while "a.asp" gives an empty query and "?seckey=".
        query = wire.mid(asp + 4);
        const bool hasQuery = wire.contains(".asp?") || wire.contains(".ASP?");
        target = wire + (hasQuery ? "&seckey=" : "?seckey=") +
                 percentEncoded(seckeyToken(m_sessionKey, *query, wire, m_secrets));
    } else {
        query = signedQuery(wire, method);
        if (!query) return QString();
        target = withSeckey(wire, seckeyToken(m_sessionKey, *query, wire, m_secrets));
    }

    // The time-out limits the whole request; whatever happens it has ended when the wait does.
    const QByteArray address = wireUrl(target);
    const platform::HttpReply reply = noted(
        address, method == Method::Get
                     ? m_http.getAndWait(address, limitOf(timeoutMs), maxBytes)
                     : m_http.postAndWait(address, platform::cp1252::encode(postData),
                                          "application/x-www-form-urlencoded", limitOf(timeoutMs), maxBytes));
    // A time-out gives empty text under all rules, so a caller that gets "0" from failed() can
    // tell other failures from it.
    if (reply.outcome == platform::HttpReply::TimedOut) return QString();
    if (!reply.ok()) return failed();
    if (reply.body.startsWith("SPM")) {
        // Without a key the next signed request opens a new session; this one is not repeated.
        // Unless closedSessionEmpty is set, the "SPM" answer itself goes back to the caller.
        m_sessionKey.clear();
        if (m_rules.unattended && m_rules.unattended())
            m_services.log.logEvent(shell::EventLog::Errors, QStringLiteral("Session Closed!"));
        else
            m_services.dialogs.showMessage(QStringLiteral("Session Closed!"));
        if (m_rules.closedSessionEmpty) return QString();
    }
    return platform::cp1252::decode(reply.body);
}

}  // namespace online
