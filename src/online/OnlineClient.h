#pragma once

#include "online/OnlineConfig.h"
#include "online/OnlineHosts.h"
#include "online/OnlineProtocol.h"
#include "online/OnlineSecrets.h"
#include "platform/Http.h"
#include "shell/Services.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

namespace online {

// The program's one road to the online service and to the cloud box service. It logs in with the
// installation's customer code, keeps the session key the service hands out (in memory only), signs every
// other request with the check value and waits for the reply while the event loop runs.
//
// Replies, as every caller tests them: the body text; an empty text when no session could be opened, the
// request has nothing to sign, or nothing came within the limit; "0" when the transfer failed (error status,
// redirect, authentication asked, unreachable host, dropped connection, certificate refused, answer past its
// bound, a cut answer: see `replyCutByClose`) or could not start because another request is still waiting.
// Each request goes out once. A body beginning "SPM" closes the session: the key is forgotten, "Session Closed!"
// is shown, the body is returned and the next request logs in again.
//
// One request at a time: a request started while another waits (from a timer or a click handled during the
// wait) is refused with "0" and leaves the waiting one alone. Every transfer that fails writes one line to the event
// log with its address (never its query, nor a user and password before its host) and the network library's reason, which `lastFailure` keeps for the box
// that tells of it; in an unattended run "Session Closed!" goes to the log too.
class OnlineClient : public QObject {
    Q_OBJECT
public:
    // Read at every request, so a change of the settings applies to the next one.
    using ConfigSource = std::function<OnlineConfig()>;

    // Every request waits at most this long for its reply, whatever its kind (and when a caller names a
    // time-out of 0 or less).
    static constexpr int kWaitLimitMs = 30000;
    static constexpr int kLoginTimeoutMs = 5000;
    // The largest answer each kind of request takes; a larger one fails the request and nothing of it is kept.
    static constexpr qint64 kLoginAnswerLimit = 64 * 1024;     // a login, a command's acceptance
    static constexpr qint64 kPageAnswerLimit = 4 * 1024 * 1024; // a signed page (a download page, a list)

    OnlineClient(const shell::Services& services, ConfigSource config, OnlineHosts hosts = {},
                 OnlineSecrets secrets = {}, QObject* parent = nullptr);

    // How the companion program speaks to the same service; the main program keeps the defaults.
    struct Rules {
        bool emptyOnFailure = false;      // a failed or refused transfer answers "" instead of "0"
        bool aspPagesOnly = false;        // only a URL with ".asp" (exact case) is signed: "&seckey=" after
                                          // ".asp?" or ".ASP?", else "?seckey="; any other URL sends nothing
        bool closedSessionEmpty = false;  // a body beginning "SPM" answers "" (the box and the key go as usual)
        bool holdUserInput = false;       // waits leave clicks and keys queued until the reply is in
        // Opens the session when no key is held, in place of the client's own login (the companion finds its
        // host and logs in through its own steps, then hands the key over with setSessionKey).
        std::function<bool()> openSession;
        // True in a run nobody watches (an unattended mode): "Session Closed!" goes to the event log, as a
        // box would hold the run for ever.
        std::function<bool()> unattended;
    };
    void setRules(Rules rules);

    // Opens a session with the host of `url` (the text before its first "/vol", else the online service host).
    // The key is replaced only by an accepted reply; false otherwise (and while another request waits).
    bool onlineLogin(const QString& url);
    // One signed GET of `url`: a host followed by a path and query, with or without "http://".
    QString httpGetSigned(const QString& url);
    // The same, waiting at most `timeoutMs` for the reply and taking at most `maxBytes` of it.
    QString httpGetSigned(const QString& url, int timeoutMs, qint64 maxBytes = kPageAnswerLimit);
    // One unsigned GET with the proxy of the settings: the body, or "" when the transfer failed or timed out.
    QString plainGet(const QString& url, int timeoutMs, qint64 maxBytes = platform::Http::kDefaultAnswerLimit);
    void setSessionKey(const QByteArray& key) { m_sessionKey = key; }
    void clearSessionKey() { m_sessionKey.clear(); }
    // One signed POST of `postData` (form-encoded text, sent as Windows-1252) to `url`.
    QString httpPostSigned(const QString& url, const QString& postData);

    const QByteArray& sessionKey() const { return m_sessionKey; }
    bool isBusy() const { return m_busy; }
    const OnlineHosts& hosts() const { return m_hosts; }
    // Why the last request brought nothing: the network library's text (certificate, lookup, refused connection,
    // time-out) or the answer's bound; empty when it brought an answer or was never sent.
    const QString& lastFailure() const { return m_lastFailure; }
    // Whether the last request's answer announced where its body ends (see `platform::HttpReply::lengthAnnounced`):
    // false when it brought none, or one that ended only where the connection closed.
    bool lastLengthAnnounced() const { return m_lastLengthAnnounced; }
    // A box's text about the last request with that reason on a line of its own.
    QString withFailureReason(const QString& text) const { return platform::withFailureReason(text, m_lastFailure); }
    // The proxy every request of the program takes, as the settings hold it now: for any other HTTP object of the
    // program, so none goes another way.
    platform::HttpProxySource proxySource() const;
    // The hosts and seeds the installation's settings name, for the requests that follow.
    void setHosts(OnlineHosts hosts, OnlineSecrets secrets);

signals:
    // True when a signed request starts, false on every way out of it: the connection notice follows it.
    void busyChanged(bool busy);

private:
    class BusyScope;
    QString signedRequest(const QString& url, Method method, const QString& postData, int timeoutMs,
                          qint64 maxBytes);
    QString failed() const;
    bool login(QByteArrayView url, const OnlineConfig& config);
    // The reply as it came, its failure noted (and logged) or the last one forgotten.
    platform::HttpReply noted(const QByteArray& url, platform::HttpReply reply);

    const shell::Services& m_services;
    ConfigSource m_config;
    OnlineHosts m_hosts;
    OnlineSecrets m_secrets;
    platform::Http m_http;
    Rules m_rules;
    QByteArray m_sessionKey;
    bool m_busy = false;
    QString m_lastFailure;
    bool m_lastLengthAnnounced = false;
};

// Every answer of the online service and of the cloud box is whole or cut by one rule, for all its readers: an
// answer that announced its length (a Content-Length, or chunks closed by their last one) is whole, as one that
// came short fails the transfer; one that ended only where the connection closed is whole when it is empty or its
// last line has its end (CR or LF), and cut otherwise. The client turns a cut answer into a failed request with
// this reason, so no reader takes a value, a row or a record from it.
inline constexpr const char kReplyCutReason[] = "risposta interrotta: la connessione si e' chiusa prima della fine";
bool replyCutByClose(const platform::HttpReply& reply);

// The proxy of a configuration: "Proxy (auto)" the system's, a host of its own that proxy, otherwise none.
platform::HttpProxy transferProxy(const OnlineConfig& config);

}  // namespace online
