#include "platform/Http.h"

#include <QtCore/QPointer>
#include <QtCore/QRegularExpression>
#include <QtCore/QSocketNotifier>
#include <QtCore/QTimer>

#include <curl/curl.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

namespace platform {

namespace {
// The status lines and headers of one answer (interim answers and a proxy's included): far more than any
// service sends, little enough that a flood of them ends the request.
constexpr qint64 kHeadLimit = 64 * 1024;
// The proxy environment variables libcurl reads for the system's choice.
constexpr const char* kProxyVariables[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"};

CURL* easyOf(void* p) { return static_cast<CURL*>(p); }
CURLM* multiOf(void* p) { return static_cast<CURLM*>(p); }

QString tooLarge(qint64 limit) { return QStringLiteral("la risposta supera %1 byte").arg(limit); }

// Whether the final answer's body came with its end announced: a length, or chunks (libcurl fails a chunked body
// whose last chunk did not come, as it fails one short of its length).
bool endAnnounced(CURL* e) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(e, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length >= 0) return true;
    curl_header* h = nullptr;
    for (size_t i = 0; curl_easy_header(e, "Transfer-Encoding", i, CURLH_HEADER, -1, &h) == CURLHE_OK; ++i)
        if (QByteArray(h->value).toLower().contains("chunked")) return true;
    return false;
}

// The coding of the final answer's body that no request asks for (none asks, so the library undoes none: the body is
// still in it), or nothing: a body compressed with gzip would pass for text, its bytes for a page.
QByteArray unaskedCoding(CURL* e) {
    curl_header* h = nullptr;
    for (size_t i = 0; curl_easy_header(e, "Content-Encoding", i, CURLH_HEADER, -1, &h) == CURLHE_OK; ++i)
        for (const QByteArray& coding : QByteArray(h->value).split(',')) {
            const QByteArray c = coding.trimmed().toLower();
            if (!c.isEmpty() && c != "identity") return QByteArray(h->value).trimmed();
        }
    return {};
}

// The library ends a request at its time-out with the reason (the lookup, the connection or the answer that did
// not come in time); the request's own timer, a tenth later, only ends one the library would not.
int backstopMs(int timeoutMs) {
    return static_cast<int>(std::min<qint64>(qint64(timeoutMs) + std::max(timeoutMs / 10, 1), std::numeric_limits<int>::max()));
}
}  // namespace

namespace {
qsizetype queryStart(const QString& text, qsizetype from = 0) {
    const qsizetype q = text.indexOf(QLatin1Char('?'), from);
    const qsizetype f = text.indexOf(QLatin1Char('#'), from);
    return q < 0 ? f : f < 0 ? q : std::min(q, f);
}

// An address as the requests read it (libcurl's URL parser: the authority ends at the first '/', '?' or '#', the
// user and password at an '@' in it). A password written with a bare '/', '?' or '#' ends the authority early: the
// user name (and part of the password) would then pass for the host, and the rest for a path or a query holding an
// '@'. So an address whose authority ends at '?' or '#' with an '@' after it, or whose path holds an '@', reads two
// ways: only its scheme is shown, and it is never requested. An '@' in the query of an address whose authority ends
// at its path's '/' is a value (an e-mail address), never a user, unless the authority is no host (a port that is
// no number): then it may be a user and part of a password, and only the scheme is shown too. An address the
// parser refuses (a mistyped port) is not requested either; without an '@' after its host part it is shown like
// any other.
// Whether `host` (the authority after any user and password) can be a host: a port after it, if any, is a number. A
// port that is none ("mario:Pass" of "https://mario:Pass/word?x=1@service.example/api") may be a user and the start
// of a password that holds a '/', '?' or '#', when an '@' comes after it.
bool isHostAndPort(const QString& host) {
    const qsizetype bracket = host.startsWith(QLatin1Char('[')) ? host.indexOf(QLatin1Char(']')) : -1;
    const qsizetype colon = host.indexOf(QLatin1Char(':'), bracket + 1);
    if (colon < 0) return bracket < 0 || bracket == host.size() - 1;
    if (bracket >= 0 && colon != bracket + 1) return false;
    const QStringView port = QStringView(host).mid(colon + 1);
    return !port.isEmpty() &&
           std::all_of(port.begin(), port.end(), [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

struct AddressReading {
    bool certain = false;
    QString shown;
};

AddressReading readAddress(const QString& address) {
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.\\-]*://"));
    const QRegularExpressionMatch m = scheme.match(address);
    const QString schemeText = m.hasMatch() ? m.captured() : QString();
    const QString rest = address.mid(schemeText.size());
    const qsizetype query = queryStart(rest);
    const qsizetype slash = rest.indexOf(QLatin1Char('/'));
    const qsizetype end = slash >= 0 && (query < 0 || slash < query) ? slash : query >= 0 ? query : rest.size();
    const QString authority = rest.left(end);
    const QString after = rest.mid(end);
    const qsizetype pathEnd = queryStart(after);
    const QString path = pathEnd < 0 ? after : after.left(pathEnd);
    const bool atPath = end < rest.size() && rest[end] == QLatin1Char('/');
    AddressReading out;
    const QString host = authority.mid(authority.lastIndexOf(QLatin1Char('@')) + 1);
    const bool noHost = !isHostAndPort(host);
    const QString unshown = schemeText.isEmpty() ? QStringLiteral("indirizzo non mostrato") : schemeText;
    if ((noHost ? after : atPath ? path : after).contains(QLatin1Char('@'))) {
        out.shown = unshown;
        return out;
    }
    // A name and a port of digits written with no user ("mario:1234") may as well be a user and the start of a
    // password of digits that holds a bare '/', when an '@' comes later: then the port would show those digits. The
    // request still goes to the host and port (a service's own port, an '@' in a value of its query), only its shown
    // form keeps them back. A bracketed address is no user name.
    const bool portMayBePassword = !authority.contains(QLatin1Char('@')) && !host.startsWith(QLatin1Char('[')) &&
                                   host.contains(QLatin1Char(':')) && after.contains(QLatin1Char('@'));
    out.shown = portMayBePassword ? unshown : schemeText + host + path;
    CURLU* url = curl_url();
    const QByteArray full = (schemeText.isEmpty() ? QByteArray("http://") : QByteArray()) + address.toUtf8();
    out.certain = url && !authority.isEmpty() &&
                  curl_url_set(url, CURLUPART_URL, full.constData(),
                               CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS | CURLU_NON_SUPPORT_SCHEME) == CURLUE_OK;
    curl_url_cleanup(url);
    return out;
}
}  // namespace

QString shownAddress(const QString& address) { return readAddress(address).shown; }

QString withoutAddressSecrets(QString text, const QStringList& known) {
    for (const QString& k : known)
        if (!k.isEmpty()) text.replace(k, shownAddress(k));
    static const QRegularExpression address(QStringLiteral("[A-Za-z][A-Za-z0-9+.\\-]*://[^\\s'\"<>]*"));
    QString out;
    qsizetype last = 0;
    for (auto it = address.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += text.mid(last, m.capturedStart() - last) + shownAddress(m.captured());
        last = m.capturedEnd();
    }
    return out + text.mid(last);
}

QString failedRequestLine(const QByteArray& url, const QString& reason) {
    const QString address = QString::fromLatin1(url);
    return QStringLiteral("HTTP ") + shownAddress(address) + QStringLiteral(": ") +
           withoutAddressSecrets(reason, {address});
}

QString withFailureReason(const QString& text, const QString& reason) {
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

HttpRequest::HttpRequest(const Clock& clock, int timeoutMs, qint64 maxBytes, QObject* parent)
    : QObject(parent), m_timer(clock, this), m_maxBytes(maxBytes) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &Timer::timeout, this, &HttpRequest::expire);
    if (timeoutMs > 0) m_timer.start(backstopMs(timeoutMs));
}

HttpRequest::~HttpRequest() {
    detach();
    if (m_easy) curl_easy_cleanup(easyOf(m_easy));
    curl_slist_free_all(static_cast<curl_slist*>(m_headers));
    curl_url_cleanup(static_cast<CURLU*>(m_url));
}

size_t HttpRequest::onBody(char* data, size_t size, size_t count, void* self) {
    auto* r = static_cast<HttpRequest*>(self);
    const auto n = static_cast<qint64>(size * count);
    // Past the bound nothing more is taken and nothing of the answer is kept.
    if (r->m_body.size() + n > r->m_maxBytes) {
        r->m_tooLarge = true;
        r->m_body = QByteArray();
        return 0;
    }
    r->m_body.append(data, n);
    return size * count;
}

size_t HttpRequest::onHead(char*, size_t size, size_t count, void* self) {
    auto* r = static_cast<HttpRequest*>(self);
    r->m_headBytes += static_cast<qint64>(size * count);
    if (r->m_headBytes <= kHeadLimit) return size * count;
    r->m_tooLarge = true;
    return 0;
}

void HttpRequest::detach() {
    if (!m_multi) return;
    CURLM* multi = multiOf(m_multi);
    m_multi = nullptr;
    curl_multi_remove_handle(multi, easyOf(m_easy));
}

void HttpRequest::abort() {
    if (m_finished) return;
    detach();
    HttpReply reply;
    reply.error = QStringLiteral("operazione annullata");
    settle(std::move(reply));
}

void HttpRequest::expire() {
    if (m_finished) return;
    detach();
    HttpReply reply;
    reply.outcome = HttpReply::TimedOut;
    reply.error = QStringLiteral("tempo scaduto");
    settle(std::move(reply));
}

void HttpRequest::complete(int code) {
    if (m_finished) return;
    detach();
    HttpReply reply;
    long status = 0;
    curl_easy_getinfo(easyOf(m_easy), CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<int>(status);
    const auto result = static_cast<CURLcode>(code);
    const QByteArray coding = result == CURLE_OK ? unaskedCoding(easyOf(m_easy)) : QByteArray();
    if (!coding.isEmpty()) {
        // Nothing of it is kept: a reader would take its compressed bytes for a page.
        reply.error = QStringLiteral("risposta in una codifica non richiesta (Content-Encoding: %1)")
                          .arg(QString::fromLatin1(coding.left(64)));
    } else if (result == CURLE_OK) {
        reply.outcome = HttpReply::Done;
        reply.body = std::exchange(m_body, QByteArray());
        reply.lengthAnnounced = endAnnounced(easyOf(m_easy));
    } else if (m_tooLarge || result == CURLE_FILESIZE_EXCEEDED) {
        reply.error = tooLarge(m_tooLarge && m_headBytes > kHeadLimit ? kHeadLimit : m_maxBytes);
    } else {
        reply.outcome = result == CURLE_OPERATION_TIMEDOUT ? HttpReply::TimedOut : HttpReply::Failed;
        reply.error = withoutAddressSecrets(
            m_errorText[0] ? QString::fromUtf8(m_errorText) : QString::fromUtf8(curl_easy_strerror(result)), m_addresses);
    }
    m_body = QByteArray();
    settle(std::move(reply));
}

void HttpRequest::settle(HttpReply reply) {
    if (m_finished) return;
    m_finished = true;
    m_timer.stop();
    if (reply.outcome == HttpReply::Done && reply.status >= 300) {
        reply.outcome = HttpReply::Failed;
        reply.error = QStringLiteral("stato HTTP %1").arg(reply.status);
    }
    m_reply = std::move(reply);
    if (m_reply.ok()) emit done(m_reply.body);
    else if (m_reply.outcome == HttpReply::TimedOut) emit timedOut();
    else emit failed(m_reply.error);
    emit finished();
}

Http::Http(const Clock& clock, HttpProxySource proxy, QObject* parent)
    : QObject(parent), m_clock(clock), m_timer(new QTimer(this)), m_proxy(std::move(proxy)) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    Q_UNUSED(initialised);
    m_multi = curl_multi_init();
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETFUNCTION, &Http::onSocket);
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERFUNCTION, &Http::onTimer);
    curl_multi_setopt(multiOf(m_multi), CURLMOPT_TIMERDATA, this);
    m_timer->setSingleShot(true);
    m_timer->setTimerType(Qt::PreciseTimer);
    connect(m_timer, &QTimer::timeout, this, [this] { act(CURL_SOCKET_TIMEOUT, 0); });
}

Http::~Http() {
    // The requests leave the driver before it goes.
    const QList<HttpRequest*> requests = findChildren<HttpRequest*>(Qt::FindDirectChildrenOnly);
    qDeleteAll(requests);
    curl_multi_cleanup(multiOf(m_multi));
}

int Http::onSocket(void*, int fd, int what, void* self, void*) {
    static_cast<Http*>(self)->watchSocket(fd, what);
    return 0;
}

int Http::onTimer(void*, long timeoutMs, void* self) {
    QTimer* timer = static_cast<Http*>(self)->m_timer;
    // libcurl's own deadlines are in real time; the program's time-out is the request's timer.
    if (timeoutMs < 0) timer->stop();
    else timer->start(static_cast<int>(std::min<long>(timeoutMs, std::numeric_limits<int>::max())));
    return 0;
}

void Http::watchSocket(int fd, int what) {
    // A notifier that goes is switched off at once and deleted later: it may be the one being served.
    auto drop = [](QSocketNotifier*& n) {
        if (!n) return;
        n->setEnabled(false);
        n->deleteLater();
        n = nullptr;
    };
    if (what == CURL_POLL_REMOVE) {
        auto it = m_sockets.find(fd);
        if (it == m_sockets.end()) return;
        drop(it->second.read);
        drop(it->second.write);
        m_sockets.erase(it);
        return;
    }
    Watch& w = m_sockets[fd];
    auto keep = [&](QSocketNotifier*& n, bool wanted, QSocketNotifier::Type type, int event) {
        if (!wanted) {
            drop(n);
        } else if (!n) {
            n = new QSocketNotifier(fd, type, this);
            connect(n, &QSocketNotifier::activated, this, [this, fd, event] { act(fd, event); });
        }
    };
    keep(w.read, what & CURL_POLL_IN, QSocketNotifier::Read, CURL_CSELECT_IN);
    keep(w.write, what & CURL_POLL_OUT, QSocketNotifier::Write, CURL_CSELECT_OUT);
}

void Http::act(int fd, int events) {
    int running = 0;
    curl_multi_socket_action(multiOf(m_multi), fd, events, &running);
    collectFinished();
}

void Http::collectFinished() {
    // Told only after libcurl has returned: a listener may start or end other requests.
    std::vector<std::pair<QPointer<HttpRequest>, CURLcode>> ended;
    int left = 0;
    while (CURLMsg* msg = curl_multi_info_read(multiOf(m_multi), &left)) {
        if (msg->msg != CURLMSG_DONE) continue;
        HttpRequest* r = nullptr;
        curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &r);
        if (r) ended.emplace_back(r, msg->data.result);
    }
    for (auto& [r, code] : ended)
        if (r) r->complete(code);
}

HttpRequest* Http::start(const QByteArray& method, const QByteArray& url, const QByteArray& body,
                         const QByteArray& contentType, int timeoutMs, qint64 maxBytes) {
    auto* r = new HttpRequest(m_clock, timeoutMs, maxBytes, this);
    connect(r, &HttpRequest::finished, r, &QObject::deleteLater);
    CURL* e = curl_easy_init();
    r->m_easy = e;

    // The address goes on the wire as written: no escaping added, none undone, no dot-segment removed.
    CURLU* address = curl_url();
    r->m_url = address;
    const QByteArray full = url.contains("://") ? url : QByteArray("http://") + url;
    const CURLUcode parsed =
        curl_url_set(address, CURLUPART_URL, full.constData(), CURLU_ALLOW_SPACE | CURLU_PATH_AS_IS);
    const HttpProxy proxy = m_proxy ? m_proxy() : HttpProxy{};
    const QString proxyHost = proxy.host.trimmed();
    // An address (or a proxy) that cannot be read with certainty is refused before anything is looked up: a host
    // name taken from part of a password must never reach a name server or a log.
    QString refused;
    if (!e || parsed != CURLUE_OK || !readAddress(QString::fromLatin1(full)).certain)
        refused = QStringLiteral("indirizzo non valido: %1").arg(shownAddress(QString::fromLatin1(full)));
    else if (proxy.kind == HttpProxy::Manual && !proxyHost.isEmpty() && !readAddress(proxyHost).certain)
        refused = QStringLiteral("proxy non valido: %1").arg(shownAddress(proxyHost));
    else if (proxy.kind == HttpProxy::System)
        for (const char* name : kProxyVariables)
            if (const QString value = QString::fromLocal8Bit(qgetenv(name)).trimmed();
                !value.isEmpty() && !readAddress(value).certain && refused.isEmpty())
                refused = QStringLiteral("proxy del sistema non valido (%1): %2").arg(QLatin1String(name), shownAddress(value));
    if (!refused.isEmpty()) {
        QTimer::singleShot(0, r, [r, refused] {
            HttpReply reply;
            reply.error = refused;
            r->settle(std::move(reply));
        });
        return r;
    }
    curl_easy_setopt(e, CURLOPT_CURLU, address);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_PRIVATE, r);
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r->m_errorText);
    // CURLOPT_NOSIGNAL stays off: libcurl then keeps SIGPIPE away while it writes to a connection the peer
    // closed (a TLS write could raise it); its resolver here is threaded and needs no signal.
    // A request that ends while its name is still being looked up (time-out, abort) leaves the lookup thread to
    // finish by itself instead of joining it: a name server that never answers would otherwise hold the event
    // loop for as long as the system's resolver waits.
    curl_easy_setopt(e, CURLOPT_QUICK_EXIT, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &HttpRequest::onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, r);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &HttpRequest::onHead);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, r);
    // Sent once, on a connection of its own that goes with the request: a request that changes something at
    // the service is never carried out twice, and a dropped connection is a failure.
    curl_easy_setopt(e, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(e, CURLOPT_FORBID_REUSE, 1L);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    if (timeoutMs > 0)
        curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(std::clamp<qint64>(
                                                    m_clock.realMs(timeoutMs), 1, std::numeric_limits<long>::max())));
    if (!m_userAgent.isEmpty()) curl_easy_setopt(e, CURLOPT_USERAGENT, m_userAgent.constData());
    // The common name for a bundle of trusted certificates in place of the system's.
    if (const QByteArray bundle = qgetenv("SSL_CERT_FILE"); !bundle.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAINFO, bundle.constData());
    if (const QByteArray folder = qgetenv("SSL_CERT_DIR"); !folder.isEmpty())
        curl_easy_setopt(e, CURLOPT_CAPATH, folder.constData());

    r->m_addresses = QStringList{QString::fromLatin1(full), QString::fromLatin1(url)};
    if (proxy.kind == HttpProxy::Manual && !proxyHost.isEmpty()) {
        r->m_addresses.append(proxyHost);
        curl_easy_setopt(e, CURLOPT_PROXY, proxyHost.toUtf8().constData());
        // The proxy the user named carries every request: no host of the environment's no_proxy goes around it.
        curl_easy_setopt(e, CURLOPT_NOPROXY, "");
        curl_easy_setopt(e, CURLOPT_PROXYPORT, static_cast<long>(proxy.port));
        curl_easy_setopt(e, CURLOPT_PROXYAUTH, CURLAUTH_ANY);
        if (!proxy.user.isEmpty() || !proxy.password.isEmpty()) {
            curl_easy_setopt(e, CURLOPT_PROXYUSERNAME, proxy.user.toUtf8().constData());
            curl_easy_setopt(e, CURLOPT_PROXYPASSWORD, proxy.password.toUtf8().constData());
        }
    } else if (proxy.kind == HttpProxy::System) {
        // The system's proxy may carry its user and password in its address, which a reason may quote.
        for (const char* name : kProxyVariables)
            if (const QByteArray value = qgetenv(name); !value.isEmpty()) r->m_addresses.append(QString::fromLocal8Bit(value));
    } else {
        // Otherwise libcurl takes the proxy environment variables, as the system's choice does.
        curl_easy_setopt(e, CURLOPT_PROXY, "");
    }

    curl_slist* headers = nullptr;
    headers = curl_slist_append(headers, "Connection: close");
    headers = curl_slist_append(headers, "Expect:");
    if (method == "POST") {
        headers = curl_slist_append(headers, QByteArray("Content-Type: " + contentType).constData());
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, body.constData());
    } else {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    }
    r->m_headers = headers;
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);

    r->m_multi = m_multi;
    // The transfer starts on libcurl's first timer, from the event loop.
    curl_multi_add_handle(multiOf(m_multi), e);
    return r;
}

HttpRequest* Http::get(const QByteArray& url, int timeoutMs, qint64 maxBytes) {
    return start("GET", url, {}, {}, timeoutMs, maxBytes);
}

HttpRequest* Http::post(const QByteArray& url, const QByteArray& body, const QByteArray& contentType, int timeoutMs,
                        qint64 maxBytes) {
    return start("POST", url, body, contentType, timeoutMs, maxBytes);
}

HttpReply Http::waitFor(HttpRequest* r) {
    WaitLoop loop(m_clock, m_holdUserInput);
    HttpReply out = r->reply();
    if (r->isFinished()) return out;
    connect(r, &HttpRequest::finished, r, [&] {
        out = r->reply();
        loop.quit();
    });
    // The request's own limit ends the wait; the loop's limit is only a backstop.
    loop.run(std::numeric_limits<int>::max() / 2);
    return out;
}

HttpReply Http::getAndWait(const QByteArray& url, int timeoutMs, qint64 maxBytes) {
    return waitFor(get(url, timeoutMs, maxBytes));
}

HttpReply Http::postAndWait(const QByteArray& url, const QByteArray& body, const QByteArray& contentType,
                            int timeoutMs, qint64 maxBytes) {
    return waitFor(post(url, body, contentType, timeoutMs, maxBytes));
}

}  // namespace platform
