#include "online/OnlineClient.h"

#include "online/OnlineUrl.h"
#include "platform/Codec.h"

#include <QtCore/QPointer>

#include <optional>

namespace online {

namespace {
const QString kFailed = QStringLiteral("0");
}

// Marks the client busy for one request and, for signed requests, tells the connection notice.
class OnlineClient::BusyScope {
public:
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
      m_http(services.clock) {}

void OnlineClient::applyProxy(const OnlineConfig& config) {
    // The login and the signed requests take the same proxy choice. Without a proxy of its own the transfer
    // goes direct.
    if (config.usesManualProxy()) m_http.setProxy(config.proxyHost.trimmed(), config.proxyPortNumber());
    else m_http.setProxy(QString(), 0);
}

bool OnlineClient::onlineLogin(const QString& url) {
    if (m_busy) return false;
    BusyScope busy(*this, false);
    const OnlineConfig config = m_config();
    return login(wireText(url), config);
}

bool OnlineClient::login(QByteArrayView url, const OnlineConfig& config) {
    applyProxy(config);
    const QByteArray request = loginRequest(url, m_hosts, config.machineCode);
    const platform::HttpReply reply = m_http.getAndWait(wireUrl(request), kLoginTimeoutMs);
    if (!reply.ok()) return false;
    const auto key = sessionKeyFromLoginReply(reply.body);
    if (!key) return false;
    m_sessionKey = *key;
    return true;
}

QString OnlineClient::httpGetSigned(const QString& url) { return signedRequest(url, Method::Get, QString()); }

QString OnlineClient::httpPostSigned(const QString& url, const QString& postData) {
    return signedRequest(url, Method::Post, postData);
}

QString OnlineClient::signedRequest(const QString& url, Method method, const QString& postData) {
    if (m_busy) return kFailed;
    BusyScope busy(*this, true);
    const OnlineConfig config = m_config();
    const QByteArray wire = wireText(url);

    if (m_sessionKey.isEmpty() && !login(wire, config)) return QString();
    const auto query = signedQuery(wire, method);
    if (!query) return QString();
    const QByteArray target = withSeckey(wire, seckeyToken(m_sessionKey, *query, wire, m_secrets));

    applyProxy(config);
    // No time-out of the transfer's own: the wait below is the one limit.
    QPointer<platform::HttpRequest> request =
        method == Method::Get
            ? m_http.get(wireUrl(target), 0)
            : m_http.post(wireUrl(target), platform::cp1252::encode(postData),
                          "application/x-www-form-urlencoded", 0);

    std::optional<platform::HttpReply> reply;
    platform::WaitLoop loop(m_services.clock);
    const auto connection = connect(request, &platform::HttpRequest::finished, this, [&] {
        reply = request->reply();
        loop.quit();
    });
    if (request->isFinished()) reply = request->reply();
    if (!reply) loop.run(kWaitLimitMs);
    disconnect(connection);

    if (!reply) {
        if (request) request->abort();
        return QString();
    }
    if (!reply->ok()) return kFailed;
    if (reply->body.startsWith("SPM")) {
        m_sessionKey.clear();
        m_services.dialogs.showMessage(QStringLiteral("Session Closed!"));
    }
    return platform::cp1252::decode(reply->body);
}

}  // namespace online
