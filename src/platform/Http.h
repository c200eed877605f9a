#pragma once

#include "platform/Clock.h"

#include <QtCore/QByteArray>
#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <cstddef>
#include <functional>
#include <map>

class QSocketNotifier;
class QTimer;

namespace platform {

// The outcome of one HTTP transfer.
struct HttpReply {
    enum Outcome { Done, Failed, TimedOut };
    Outcome outcome = Failed;
    int status = 0;          // the HTTP status, 0 when none came
    QByteArray body;         // empty whenever the answer went past its bound
    QString error;           // why it failed (the network library's own text, any address in it in its shown
                             // form), for the log and the box
    // The answer announced where its body ends (a length, or chunks closed by their last one), so one that came
    // short failed the transfer; otherwise the body ended where the connection closed, which a cut connection does
    // too, and its last bytes may be the start of something longer.
    bool lengthAnnounced = false;
    bool ok() const { return outcome == Done; }
};

// One request with its own state: a request started while another waits never disturbs the first.
// A redirect is not followed and counts as a failure; a request for authentication by the service fails the
// transfer; a status from 300 up is a failure.
class HttpRequest : public QObject {
    Q_OBJECT
public:
    ~HttpRequest() override;
    const HttpReply& reply() const { return m_reply; }
    bool isFinished() const { return m_finished; }
    // Ends the transfer at once as a failure ("operazione annullata"), unless it has finished.
    void abort();
signals:
    void done(const QByteArray& body);
    void failed(const QString& why);
    void timedOut();
    // After any of the three above.
    void finished();

private:
    friend class Http;
    HttpRequest(const Clock& clock, int timeoutMs, qint64 maxBytes, QObject* parent);
    static size_t onBody(char* data, size_t size, size_t count, void* self);
    static size_t onHead(char* data, size_t size, size_t count, void* self);
    void expire();
    void complete(int code);
    void settle(HttpReply reply);
    // Takes the transfer off the connection it runs on, so nothing more of it is read.
    void detach();
    void* m_easy = nullptr;   // the libcurl transfer
    void* m_multi = nullptr;  // the Http's libcurl driver it runs in, while it runs
    void* m_url = nullptr;
    void* m_headers = nullptr;
    Timer m_timer;
    qint64 m_maxBytes;
    qint64 m_headBytes = 0;
    bool m_tooLarge = false;
    QByteArray m_body;
    char m_errorText[256] = {};
    QStringList m_addresses;  // the request's address and proxy as written: out of any reason the library gives
    HttpReply m_reply;
    bool m_finished = false;
};

// How transfers reach the web: direct, through the system's proxy settings (on Linux the usual proxy
// environment variables, no_proxy included), or through one named proxy with optional credentials, which carries
// every host whatever the environment's no_proxy names. The host of a named proxy may begin with its kind
// ("socks5://", "socks4://", "http://"; none: an HTTP proxy). The password is only handed to the network library,
// never logged.
struct HttpProxy {
    enum Kind { None, System, Manual };
    Kind kind = None;
    QString host;
    quint16 port = 80;
    QString user;
    QString password;
};

// Where an HTTP object takes its proxy from, read afresh for every request: the one choice the user made, so no
// request of the program goes another way.
using HttpProxySource = std::function<HttpProxy()>;

// An address as a log line, a notice or a box may show it: scheme, host, port and path, without the user and
// password in front of the host and without the query and fragment (which carry keys, passwords and check
// values). A malformed address is cut the same way, also where a password holds '/', '?' or '#'.
QString shownAddress(const QString& address);
// `text` with every address in it (and the whole of `known`, each as written, wherever it stands) in its shown
// form: the network library's own reasons may quote an address or a proxy.
QString withoutAddressSecrets(QString text, const QStringList& known = {});
// The log line of a request that failed: the shown address and the reason, itself without an address's secrets.
QString failedRequestLine(const QByteArray& url, const QString& reason);
// A box's text with the reason of the request it tells of on a line of its own (nothing added without one).
QString withFailureReason(const QString& text, const QString& reason);

// Every HTTP and HTTPS request of the program, on libcurl driven from the event loop (no thread of its own).
// Each request goes out exactly once on a connection of its own: nothing is sent again after a dropped
// connection, whatever the request. An https address is verified against the system's certificates (or the
// bundle that SSL_CERT_FILE names); a certificate that does not verify fails the request with the reason.
// A proxy gets whatever authentication it asks for (Basic, Digest, NTLM). The time-out limits the whole
// request, the name lookup included, and the event loop never waits for a lookup: a request ended during one
// leaves the lookup behind to finish by itself. An answer larger than its bound fails the request and nothing of
// it is kept; so does an answer whose body comes in a content coding (gzip, ...), which no request asks for. A failed request carries the library's reason (certificate, lookup, refused connection, time-out).
class Http : public QObject {
    Q_OBJECT
public:
    // The bound of an answer when the caller names none: far more than any page or notice the program reads.
    static constexpr qint64 kDefaultAnswerLimit = 1 << 20;

    // Every request takes its proxy from `proxy` as it stands when the request starts. A manual proxy without a
    // host goes direct. A proxy that asks for credentials it was not given, or refuses the ones it got, fails the
    // transfer.
    Http(const Clock& clock, HttpProxySource proxy, QObject* parent = nullptr);
    ~Http() override;
    // The simple loader's waits leave clicks and keys queued until the reply is in.
    void setHoldUserInput(bool on) { m_holdUserInput = on; }
    // The User-Agent every later request names (none given: none is sent); public services ask callers to identify.
    void setUserAgent(const QByteArray& agent) { m_userAgent = agent; }

    // Started from the event loop, so `finished` never comes before the caller listens; the request belongs to
    // this object until it finishes and is then deleted later. `url` goes on the wire as it is written
    // (percent-escapes and all); without a scheme it is an http address. `timeoutMs` (program time, 0: none)
    // limits the whole request.
    HttpRequest* get(const QByteArray& url, int timeoutMs, qint64 maxBytes = kDefaultAnswerLimit);
    HttpRequest* post(const QByteArray& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs,
                      qint64 maxBytes = kDefaultAnswerLimit);

    // The simple loader: waits (the event loop running) for the reply or the time-out.
    HttpReply getAndWait(const QByteArray& url, int timeoutMs, qint64 maxBytes = kDefaultAnswerLimit);
    HttpReply postAndWait(const QByteArray& url, const QByteArray& body, const QByteArray& contentType,
                          int timeoutMs, qint64 maxBytes = kDefaultAnswerLimit);
    // Waits for a request of this object the same way (its own time-out ends the wait).
    HttpReply waitFor(HttpRequest* r);

private:
    struct Watch {
        QSocketNotifier* read = nullptr;
        QSocketNotifier* write = nullptr;
    };
    HttpRequest* start(const QByteArray& method, const QByteArray& url, const QByteArray& body,
                       const QByteArray& contentType, int timeoutMs, qint64 maxBytes);
    static int onSocket(void* easy, int fd, int what, void* self, void* socketData);
    static int onTimer(void* multi, long timeoutMs, void* self);
    void watchSocket(int fd, int what);
    void act(int fd, int events);
    void collectFinished();

    const Clock& m_clock;
    void* m_multi;
    QTimer* m_timer;
    std::map<int, Watch> m_sockets;
    HttpProxySource m_proxy;
    bool m_holdUserInput = false;
    QByteArray m_userAgent;
};

}  // namespace platform
