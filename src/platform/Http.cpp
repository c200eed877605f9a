#include "platform/Http.h"

#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <limits>

namespace platform {

HttpRequest::HttpRequest(QNetworkReply* reply, const Clock& clock, int timeoutMs, QObject* parent)
    : QObject(parent), m_net(reply), m_timer(clock, this) {
    connect(reply, &QNetworkReply::finished, this, &HttpRequest::complete);
    m_timer.setSingleShot(true);
    connect(&m_timer, &Timer::timeout, this, &HttpRequest::expire);
    if (timeoutMs > 0) m_timer.start(timeoutMs);
}

void HttpRequest::abort() {
    if (m_net && !m_finished) m_net->abort();
}

void HttpRequest::expire() {
    if (m_finished) return;
    m_finished = true;
    m_reply.outcome = HttpReply::TimedOut;
    m_reply.error = QStringLiteral("time-out");
    if (m_net) {
        m_net->disconnect(this);
        m_net->abort();
        m_net->deleteLater();
    }
    emit timedOut();
    emit finished();
}

void HttpRequest::complete() {
    if (m_finished || !m_net) return;
    m_finished = true;
    m_timer.stop();
    QNetworkReply* net = m_net;
    m_reply.status = net->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    m_reply.body = net->readAll();
    if (net->error() != QNetworkReply::NoError) {
        m_reply.outcome = HttpReply::Failed;
        m_reply.error = net->errorString();
    } else if (m_reply.status >= 300) {
        m_reply.outcome = HttpReply::Failed;
        m_reply.error = QStringLiteral("HTTP status %1").arg(m_reply.status);
    } else {
        m_reply.outcome = HttpReply::Done;
    }
    net->deleteLater();
    if (m_reply.ok()) emit done(m_reply.body);
    else emit failed(m_reply.error);
    emit finished();
}

Http::Http(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock), m_nam(new QNetworkAccessManager(this)) {
    m_nam->setProxy(QNetworkProxy::NoProxy);
    m_nam->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(m_nam, &QNetworkAccessManager::authenticationRequired, this,
            [](QNetworkReply* reply, QAuthenticator*) { reply->abort(); });
    connect(m_nam, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            [](const QNetworkProxy&, QAuthenticator*) {});
}

namespace {
// The proxy the system names for each request, looked up afresh so that a changed setting applies at once.
class SystemProxies : public QNetworkProxyFactory {
public:
    QList<QNetworkProxy> queryProxy(const QNetworkProxyQuery& query) override { return systemProxyForQuery(query); }
};
}  // namespace

void Http::setProxy(const HttpProxy& proxy) {
    if (proxy.kind == HttpProxy::System) {
        m_nam->setProxyFactory(new SystemProxies);
    } else if (proxy.kind == HttpProxy::Manual && !proxy.host.trimmed().isEmpty()) {
        m_nam->setProxy(
            QNetworkProxy(QNetworkProxy::HttpProxy, proxy.host.trimmed(), proxy.port, proxy.user, proxy.password));
    } else {
        m_nam->setProxy(QNetworkProxy::NoProxy);
    }
}

QNetworkRequest Http::request(const QUrl& url) const {
    QNetworkRequest req(url);
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    if (!m_userAgent.isEmpty()) req.setHeader(QNetworkRequest::UserAgentHeader, m_userAgent);
    return req;
}

HttpRequest* Http::start(QNetworkReply* reply, int timeoutMs) {
    auto* r = new HttpRequest(reply, m_clock, timeoutMs, this);
    connect(r, &HttpRequest::finished, r, &QObject::deleteLater);
    return r;
}

HttpRequest* Http::get(const QUrl& url, int timeoutMs) { return start(m_nam->get(request(url)), timeoutMs); }

HttpRequest* Http::post(const QUrl& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs) {
    QNetworkRequest req = request(url);
    req.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    return start(m_nam->post(req, body), timeoutMs);
}

HttpReply Http::waitFor(HttpRequest* r) {
    WaitLoop loop(m_clock, m_holdUserInput);
    HttpReply out;
    connect(r, &HttpRequest::finished, r, [&] {
        out = r->reply();
        loop.quit();
    });
    // The request's own timer ends the wait; the loop's limit is only a backstop.
    loop.run(std::numeric_limits<int>::max() / 2);
    return out;
}

HttpReply Http::getAndWait(const QUrl& url, int timeoutMs) { return waitFor(get(url, timeoutMs)); }

HttpReply Http::postAndWait(const QUrl& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs) {
    return waitFor(post(url, body, contentType, timeoutMs));
}

}  // namespace platform
