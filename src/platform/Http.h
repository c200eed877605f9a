#pragma once

#include "platform/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QString>
#include <QtCore/QUrl>

class QNetworkAccessManager;
class QNetworkProxy;
class QNetworkReply;
class QNetworkRequest;

namespace platform {

class HttpExchange;

// The outcome of one HTTP transfer.
struct HttpReply {
    enum Outcome { Done, Failed, TimedOut };
    Outcome outcome = Failed;
    int status = 0;          // the HTTP status, 0 when none came
    QByteArray body;
    QString error;           // why it failed, for the event log
    bool ok() const { return outcome == Done; }
};

// One request with its own state: a request started while another waits never disturbs the first.
// A redirect is not followed and counts as a failure; a request for authentication aborts the transfer;
// a status from 300 up is a failure.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    const HttpReply& reply() const { return m_reply; }
    bool isFinished() const { return m_finished; }
    void abort();
signals:
    void done(const QByteArray& body);
    void failed(const QString& why);
    void timedOut();
    // After any of the three above.
    void finished();

private:
    friend class Http;
    HttpRequest(const Clock& clock, int timeoutMs, QObject* parent);
    void watch(QNetworkReply* reply);
    void watch(HttpExchange* exchange);
    void complete();
    void settle(HttpReply reply);
    void expire();
    QPointer<QNetworkReply> m_net;
    QPointer<HttpExchange> m_exchange;
    Timer m_timer;
    HttpReply m_reply;
    bool m_finished = false;
};

// How transfers reach the web: direct, through the system's proxy settings (on Linux the usual proxy
// environment variables), or through one named HTTP proxy with optional credentials. The password is only
// handed to the network layer, never logged.
struct HttpProxy {
    enum Kind { None, System, Manual };
    Kind kind = None;
    QString host;
    quint16 port = 80;
    QString user;
    QString password;
};

class Http : public QObject {
    Q_OBJECT
public:
    explicit Http(const Clock& clock, QObject* parent = nullptr);

    // A manual proxy without a host goes direct. A proxy that asks for credentials it was not given, or
    // refuses the ones it got, fails the transfer.
    void setProxy(const HttpProxy& proxy);
    // The simple loader's waits leave clicks and keys queued until the reply is in.
    void setHoldUserInput(bool on) { m_holdUserInput = on; }
    // The User-Agent every later request names (none given: Qt's own); public services ask callers to identify.
    void setUserAgent(const QByteArray& agent) { m_userAgent = agent; }

    // Started at once; the request belongs to this object until it finishes and is then deleted later.
    HttpRequest* get(const QUrl& url, int timeoutMs);
    HttpRequest* post(const QUrl& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs);
    // The same for a request that changes something at the service: on a connection of its own and sent
    // once. (Qt's layer sends a request again by itself when the connection closes before the answer; the
    // service would carry the change out twice.) A dropped connection fails the request.
    HttpRequest* getOnce(const QUrl& url, int timeoutMs);
    HttpRequest* postOnce(const QUrl& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs);

    // The simple loader: waits (the event loop running) for the reply or the time-out.
    HttpReply getAndWait(const QUrl& url, int timeoutMs);
    HttpReply postAndWait(const QUrl& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs);

private:
    HttpRequest* start(QNetworkReply* reply, int timeoutMs);
    HttpRequest* sendOnce(const QByteArray& method, const QUrl& url, const QByteArray& body,
                          const QByteArray& contentType, int timeoutMs);
    QNetworkRequest request(const QUrl& url) const;
    // The proxy of the settings for `url`, as the requests sent once take it.
    QNetworkProxy proxyFor(const QUrl& url) const;
    HttpReply waitFor(HttpRequest* r);
    const Clock& m_clock;
    QNetworkAccessManager* m_nam;
    HttpProxy m_proxy;
    bool m_holdUserInput = false;
    QByteArray m_userAgent;
};

}  // namespace platform
