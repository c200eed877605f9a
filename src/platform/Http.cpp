#include "platform/Http.h"

#include "platform/HttpExchange.h"

#include <QtNetwork/QAuthenticator>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QNetworkProxyFactory>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <limits>

namespace platform {

HttpRequest::HttpRequest(const Clock& clock, int timeoutMs, QObject* parent) : QObject(parent), m_timer(clock, this) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &Timer::timeout, this, &HttpRequest::expire);
    if (timeoutMs > 0) m_timer.start(timeoutMs);
}

void HttpRequest::watch(QNetworkReply* reply) {
    m_net = reply;
    connect(reply, &QNetworkReply::finished, this, &HttpRequest::complete);
}

void HttpRequest::watch(HttpExchange* exchange) {
    m_exchange = exchange;
    exchange->setParent(this);
    connect(exchange, &HttpExchange::finished, this, [this] {
        if (m_exchange) settle(m_exchange->reply());
    });
    exchange->start();
}

void HttpRequest::abort() {
    if (m_finished) return;
    if (m_net) m_net->abort();
    if (m_exchange) m_exchange->abort();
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
    if (m_exchange) {
        m_exchange->disconnect(this);
        m_exchange->abort();
    }
    emit timedOut();
    emit finished();
}

void HttpRequest::complete() {
    if (m_finished || !m_net) return;
    QNetworkReply* net = m_net;
    HttpReply reply;
    reply.status = net->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    reply.body = net->readAll();
    if (net->error() != QNetworkReply::NoError) {
        reply.outcome = HttpReply::Failed;
        reply.error = net->errorString();
    } else {
        reply.outcome = HttpReply::Done;
    }
    net->deleteLater();
    settle(std::move(reply));
}

void HttpRequest::settle(HttpReply reply) {
    if (m_finished) return;
    m_finished = true;
    m_timer.stop();
    if (reply.outcome == HttpReply::Done && reply.status >= 300) {
        reply.outcome = HttpReply::Failed;
        reply.error = QStringLiteral("HTTP status %1").arg(reply.status);
    }
    m_reply = std::move(reply);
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
    m_proxy = proxy;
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
    auto* r = new HttpRequest(m_clock, timeoutMs, this);
    r->watch(reply);
    connect(r, &HttpRequest::finished, r, &QObject::deleteLater);
    return r;
}

QNetworkProxy Http::proxyFor(const QUrl& url) const {
    if (m_proxy.kind == HttpProxy::System) {
        const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
        return proxies.isEmpty() ? QNetworkProxy(QNetworkProxy::NoProxy) : proxies.first();
    }
    if (m_proxy.kind == HttpProxy::Manual && !m_proxy.host.trimmed().isEmpty())
        return QNetworkProxy(QNetworkProxy::HttpProxy, m_proxy.host.trimmed(), m_proxy.port, m_proxy.user, m_proxy.password);
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

HttpRequest* Http::sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                            const QByteArray& contentType, int timeoutMs) {
    auto* r = new HttpRequest(m_clock, timeoutMs, this);
    r->watch(new HttpExchange({method, url, body, contentType, m_userAgent}, proxyFor(url)));
    connect(r, &HttpRequest::finished, r, &QObject::deleteLater);
    return r;
}

HttpRequest* Http::getOnce(const QUrl& url, int timeoutMs) { return sendOnce("GET", url, {}, {}, timeoutMs); }

HttpRequest* Http::postOnce(const QUrl& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs) {
    return sendOnce("POST", url, body, contentType, timeoutMs);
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
