/*
 * Answers HTTP requests on local ports as an online service with logins, signed calls and scripted
 * pages, and logs what it received. The HttpServers opened by listen() and addHost() hand their
 * requests to serve(), which sorts them into login, signed and unsigned calls, finds the body and
 * then applies a scripted fault. A login opens a session whose key must reappear inside the check
 * value of later signed calls; serve() recomputes that value with checkValue() and the seeds.
 * Sessions, pages, faults and the call log are shared by the listening ports, so a key issued on
 * one port is valid on the others. Protocol mistakes of the client are written into the logged
 * call and read back through problems().
 */
#include "FakeOnlineService.h"

#include <QtCore/QRandomGenerator>
#include <QtCore/QUrlQuery>

#include <zlib.h>

#include <utility>

namespace peers {

namespace {

// Both ends are included, so there are 8000 candidate ports, each of four digits.
constexpr int kFirstPort = 2000;
constexpr int kLastPort = 9999;
constexpr int kMaxUrlLength = 507;  // the client copies the URL into a 508-byte work area
const QString kLoginPath = QStringLiteral("/vol/auth.asp");
// Target of the Redirect302 fault. No page is needed there: a call that arrives is logged with a
// problem, which shows that the client followed the redirection.
const QString kRedirectedPath = QStringLiteral("/vol/redirected.asp");

// Two upper-case digits, so 7 gives "07". The case matters because serve() compares check values
// byte for byte.
QByteArray hex2(quint8 v) { return QByteArray::number(v, 16).toUpper().rightJustified(2, '0'); }

// `body` as a gzip stream (RFC 1952), as a service that compresses its pages sends it.
QByteArray gzipped(const QByteArray& body) {
    z_stream z{};
    // 15 window bits, plus 16: the gzip header and trailer.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // The whole stream must fit, since deflate() is called just once. deflateBound() needs the
    // initialised stream, so this comes after deflateInit2().
    QByteArray out(int(deflateBound(&z, uLong(body.size()))) + 32, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
    z.avail_in = uInt(body.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    // Z_FINISH returns Z_STREAM_END only when the input is consumed and the trailer written; any
    // other result yields an empty array below rather than a partial stream.
    const int done = deflate(&z, Z_FINISH);
    // total_out is the real compressed length; the rest of the buffer is zero filling and must not
    // be sent.
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return done == Z_STREAM_END ? out : QByteArray();
}

// The part of the URL that the check bytes A and B cover; nullopt when the URL has nothing to sign.
std::optional<QByteArray> signedQuery(const QByteArray& url, bool post) {
    const int asp = url.indexOf(".asp");
    if (asp >= 0) return url.mid(asp + 4);
    if (post) {
        // ".php" marks the start only for a POST; a GET of such a page is covered from its "?" on.
        const int php = url.indexOf(".php");
        if (php >= 0) return url.mid(php + 4);
        return std::nullopt;
    }
    const int q = url.indexOf('?');
    if (q >= 0) return url.mid(q);
    return std::nullopt;
}

// "AB,12,CD,34" -> "AB12CD34"; empty when the reply is not of that form.
QString keyOfLoginReply(const QByteArray& reply) {
    // Only the length and the three commas are tested, not the characters between them. Text after
    // the eleventh character, such as a line end, is ignored.
    if (reply.size() < 11 || reply[2] != ',' || reply[5] != ',' || reply[8] != ',') return {};
    return QString::fromLatin1(reply.mid(0, 2) + reply.mid(3, 2) + reply.mid(6, 2) + reply.mid(9, 2));
}

// The reverse of keyOfLoginReply(): "AB12CD34" becomes "AB,12,CD,34". Characters after the eighth
// are not sent, so a key must have exactly eight for the client to be able to give it back.
QByteArray loginReplyOf(const QString& key) {
    const QByteArray k = key.toLatin1();
    return k.mid(0, 2) + ',' + k.mid(2, 2) + ',' + k.mid(4, 2) + ',' + k.mid(6, 2);
}

}  // namespace

QString FakeOnlineService::Call::query(const QString& key) const {
    // The check value is withheld under any spelling of the name, so to a page handler it looks
    // absent; the raw value is in the call's seckey field.
    if (key.compare(QLatin1String("seckey"), Qt::CaseInsensitive) == 0) return {};
    const int q = target.indexOf('?');
    if (q < 0) return {};
    const QUrlQuery uq(QString::fromLatin1(target.mid(q + 1)));
    // Percent escapes are decoded but a "+" stays a "+", as QUrlQuery does not take it for a
    // space. A repeated key gives its first value, a missing one an empty string.
    return uq.queryItemValue(key, QUrl::FullyDecoded);
}

FakeOnlineService::FakeOnlineService(QObject* parent) : QObject(parent) {}

FakeOnlineService::~FakeOnlineService() = default;

bool FakeOnlineService::listenOn(HttpServer* server) {
    // Start at a random port so that tests running side by side rarely meet.
    const int span = kLastPort - kFirstPort + 1;
    const int start = static_cast<int>(QRandomGenerator::global()->bounded(span));
    for (int i = 0; i < span; ++i) {
        // The modulo wraps the search: from start 7999 the first try is port 9999 and the next is
        // 2000. Each port is tried once before giving up.
        const auto port = static_cast<quint16>(kFirstPort + (start + i) % span);
        if (server->listen(port)) return true;
    }
    return false;
}

bool FakeOnlineService::listen() {
    // Calling it again keeps the existing port, so addresses already handed out stay valid.
    if (!m_servers.isEmpty()) return true;
    auto* server = new HttpServer(this);
    if (!listenOn(server)) {
        delete server;
        return false;
    }
    server->setHandler([this](const HttpServer::Request& r) { return serve(r); });
    m_servers.append(server);
    return true;
}

QString FakeOnlineService::addHost() {
    // The main server is opened first because port(), host() and baseUrl() refer to the first
    // entry of the list.
    if (m_servers.isEmpty() && !listen()) return {};
    auto* server = new HttpServer(this);
    if (!listenOn(server)) {
        delete server;
        return {};
    }
    // The same handler as the main server's: pages tell the hosts apart by the host named in the
    // call, not by the server that took it.
    server->setHandler([this](const HttpServer::Request& r) { return serve(r); });
    m_servers.append(server);
    return QStringLiteral("127.0.0.1:%1").arg(server->port());
}

// 0 until listen() has succeeded, so host() and baseUrl() are usable only after that.
quint16 FakeOnlineService::port() const { return m_servers.isEmpty() ? 0 : m_servers.first()->port(); }

QString FakeOnlineService::host() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }

QString FakeOnlineService::baseUrl() const { return QStringLiteral("http://") + host(); }

void FakeOnlineService::setSeeds(Seeds seeds) { m_seeds = seeds; }

FakeOnlineService::Seeds FakeOnlineService::seeds() const { return m_seeds; }

QByteArray FakeOnlineService::checkValue(const QByteArray& sessionKey, const QByteArray& url, Seeds seeds,
                                         bool post) {
    // Without a signable part the result is empty, which cannot equal a 16-character check value.
    const auto q = signedQuery(url, post);
    if (!q) return {};
    quint8 a = seeds.a;
    quint8 b = seeds.b;
    // Bytes at even positions go into A, those at odd positions into B. With zero seeds "?x=1"
    // gives A = 3F xor 3D = 02 and B = 78 xor 31 = 49.
    for (int i = 0; i < q->size(); ++i) {
        if (i % 2 == 0) a ^= static_cast<quint8>(q->at(i));
        else b ^= static_cast<quint8>(q->at(i));
    }
    // T has 14 characters for an 8-character key. Key "AB12CD34" with A = 02 and B = 49 gives
    // "AB1202CD344900"; the two digits of C make it 16.
    const QByteArray t = sessionKey.left(4) + hex2(a) + sessionKey.mid(4, 4) + hex2(b) + "00";
    // C covers bytes 4-18 of the work area: the URL as NUL-terminated text with T and a NUL written over
    // its start. Bytes past the URL's end are taken as zero.
    QByteArray area = url;
    area.append('\0');
    if (area.size() < 19) area.append(19 - area.size(), '\0');
    // T and its NUL cover bytes 0-14, so bytes 15-18 still come from the URL. That is why C
    // differs between a URL with and without its scheme, while A and B do not.
    area.replace(0, t.size() + 1, t + '\0');
    if (area.size() < 19) area.append(19 - area.size(), '\0');
    quint8 c = seeds.c;
    for (int i = 4; i <= 18; ++i) c ^= static_cast<quint8>(area.at(i));
    return t + hex2(c);
}

void FakeOnlineService::addAccount(const QString& customerCode) { m_accounts.insert(customerCode); }

// Used by the next login that is answered from the known accounts, then forgotten. A key that is
// open or was ended with "SPM" is passed over for a generated one.
void FakeOnlineService::setNextSessionKey(const QString& key) { m_nextKey = key; }

// Queued replies are used in order, one per login, and come before the account check.
void FakeOnlineService::queueLoginReply(const QByteArray& body) { m_loginReplies.append(body); }

int FakeOnlineService::loginCount() const { return m_loginCount; }

bool FakeOnlineService::sessionOpen(const QString& key) const { return m_sessions.contains(key); }

QStringList FakeOnlineService::openSessions() const { return m_sessions.keys(); }

// The key is not marked as ended with "SPM", so the client's next call with it gets the
// unknown-session reply without being logged as a problem.
void FakeOnlineService::closeSession(const QString& key) { m_sessions.remove(key); }

void FakeOnlineService::closeAllSessions() { m_sessions.clear(); }

void FakeOnlineService::setPage(const QString& path, const QByteArray& body) {
    m_pages.insert(path, [body](const Call&) { return body; });
}

void FakeOnlineService::setPage(const QString& path, PageHandler handler) { m_pages.insert(path, std::move(handler)); }

// The page goes into the common table and its path is marked as well, so it answers calls with and
// without a check value.
void FakeOnlineService::setUnsignedPage(const QString& path, const QByteArray& body) {
    setPage(path, body);
    m_unsignedPages.insert(path);
}

void FakeOnlineService::setUnsignedPage(const QString& path, PageHandler handler) {
    setPage(path, std::move(handler));
    m_unsignedPages.insert(path);
}

void FakeOnlineService::servePlantHosts(const QHash<QString, QString>& hostOfCode, const QByteArray& plantList) {
    setUnsignedPage(QStringLiteral("/vol/host.asp"), [hostOfCode](const Call& c) -> QByteArray {
        const QString host = hostOfCode.value(c.query(QStringLiteral("cm")));
        return host.isEmpty() ? QByteArray("*VR*0HOST:") : "*VR*1HOST:" + host.toLatin1() + "\r\n";
    });
    // One path serves two purposes: a signed call gets the plant list, while an unsigned one asks
    // whether the host it was sent to is the one for this code. The hosts are compared as text,
    // port included, so the table must hold them in the form addHost() returns.
    setUnsignedPage(QStringLiteral("/vol/listaImpianti.asp"), [hostOfCode, plantList](const Call& c) -> QByteArray {
        if (c.kind == Kind::Signed) return plantList;
        const QString code = c.query(QStringLiteral("codiceMacchina"));
        return hostOfCode.value(code) == c.host ? QByteArray("OK\r\n") : QByteArray("errore: codice sconosciuto\r\n");
    });
}

void FakeOnlineService::failNext(Fault fault, int count, Scope scope) {
    // One entry per call to be hit. Entries wait until a call of a matching scope takes them, so
    // faults for signed calls survive a login in between.
    for (int i = 0; i < count; ++i) m_faults.append({fault, scope});
}

void FakeOnlineService::clearFaults() { m_faults.clear(); }

void FakeOnlineService::setDelayMs(int ms) { m_delayMs = ms; }

// From 0 up, the number of body bytes that ClosedEarly lets through; below 0, the number it leaves
// off the end.
void FakeOnlineService::setCutAt(int bytes) { m_cutAt = bytes; }

int FakeOnlineService::delayMs() const { return m_delayMs; }

int FakeOnlineService::heldCount() const {
    int held = 0;
    for (const HttpServer* server : m_servers) held += server->heldCount();
    return held;
}

void FakeOnlineService::releaseHeld() {
    for (HttpServer* server : m_servers) server->releaseHeld();
}

void FakeOnlineService::setUnknownSessionReply(const QByteArray& body) { m_unknownSessionReply = body; }

void FakeOnlineService::setBadCheckReply(const QByteArray& body) { m_badCheckReply = body; }

const QList<FakeOnlineService::Call>& FakeOnlineService::calls() const { return m_calls; }

QList<FakeOnlineService::Call> FakeOnlineService::callsTo(const QString& path) const {
    QList<Call> out;
    for (const Call& c : m_calls)
        if (c.path == path) out.append(c);
    return out;
}

void FakeOnlineService::requireProxyCredentials(const QString& user, const QString& password) {
    // Kept in the decoded "user:password" form that serve() compares with. Only requests that name
    // a whole URL are asked for it; direct ones pass without.
    m_proxyCredentials = (user + QLatin1Char(':') + password).toUtf8();
}

void FakeOnlineService::clearCalls() { m_calls.clear(); }

// One line for each logged call with a problem; an empty result means that none had one.
QString FakeOnlineService::problems() const {
    QStringList lines;
    for (const Call& c : m_calls)
        if (!c.problem.isEmpty()) lines.append(QString::fromLatin1(c.method + ' ' + c.target) + ": " + c.problem);
    return lines.join(QLatin1Char('\n'));
}

// Handles one request from start to end and logs it. The body is found first and the fault's
// status and headers are put on afterwards, so a problem in the request is noted even when a fault
// replaces the answer.
HttpServer::Response FakeOnlineService::serve(const HttpServer::Request& request) {
    Call call;
    call.method = request.method;
    call.target = request.target;
    call.headers = request.headers;
    call.body = request.body;

    // A proxy request names the whole URL; a direct one names the host in its Host header.
    QByteArray pathAndQuery = request.target;
    if (request.target.startsWith("http://")) {
        call.viaProxy = true;
        const QByteArray rest = request.target.mid(7);
        const int slash = rest.indexOf('/');
        call.host = QString::fromLatin1(slash < 0 ? rest : rest.left(slash));
        pathAndQuery = slash < 0 ? QByteArray("/") : rest.mid(slash);
    } else {
        call.host = QString::fromLatin1(request.headers.value("host"));
    }
    const int qm = pathAndQuery.indexOf('?');
    call.path = QString::fromLatin1(qm < 0 ? pathAndQuery : pathAndQuery.left(qm));
    QStringList problems;

    if (call.viaProxy && m_proxyCredentials) {
        // "Basic" followed by base64 of user:password; the scheme name is not case-sensitive.
        const QByteArray authorization = request.headers.value("proxy-authorization").trimmed();
        const int space = authorization.indexOf(' ');
        const bool granted = space > 0 && authorization.left(space).toLower() == "basic" &&
                             QByteArray::fromBase64(authorization.mid(space + 1).trimmed()) == *m_proxyCredentials;
        if (!granted) {
            // The challenge comes before everything else: it uses up no scripted fault, counts no
            // login and notes no problem, so the client's repeat with credentials meets the state
            // unchanged.
            call.proxyChallenged = true;
            m_calls.append(call);
            HttpServer::Response challenge;
            challenge.status = 407;
            challenge.headers.append(qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"proxy\"")));
            return challenge;
        }
    }

    // The check value travels last, after "&" or "?".
    const int sk = request.target.lastIndexOf("seckey=");
    // The character before must be a separator, so a longer key that merely ends in "seckey" does
    // not make a call signed.
    const bool hasSeckey = sk > 0 && (request.target[sk - 1] == '&' || request.target[sk - 1] == '?');

    HttpServer::Response response;
    // A late answer is still the page's; any other fault stands in place of it.
    const auto answersThePage = [](std::optional<Fault> f) {
        return !f || *f == Fault::Delay || *f == Fault::Held || *f == Fault::ClosedEarly || *f == Fault::Gzipped;
    };
    const auto answerLate = [this, &response, &answersThePage](std::optional<Fault> f) {
        if (f == Fault::Delay) response.delayMs = m_delayMs;
        else if (f == Fault::ClosedEarly) {
            // A cut of -3 on a 10-byte body leaves 7 bytes; one that exceeds the body leaves none.
            response.body.truncate(m_cutAt >= 0 ? m_cutAt : qMax(0, int(response.body.size()) + m_cutAt));
            response.endedByClose = true;
        }
        else if (f == Fault::Held) response.held = true;
        else if (!answersThePage(f)) response.body.clear();
    };
    // Takes the first waiting fault that fits and stores it in the call for the switch further
    // down. Asked with Scope::Any it yields only faults of that scope, which is how unsigned calls
    // use it.
    auto scriptedFault = [this, &call](Scope kind) -> std::optional<Fault> {
        for (int i = 0; i < m_faults.size(); ++i) {
            if (m_faults[i].scope == Scope::Any || m_faults[i].scope == kind) {
                const Fault f = m_faults.takeAt(i).fault;
                call.fault = f;
                return f;
            }
        }
        return std::nullopt;
    };

    if (call.path == kLoginPath) {
        call.kind = Kind::Login;
        call.customerCode = call.query(QStringLiteral("p"));
        if (call.method != "GET") problems << QStringLiteral("login sent as %1").arg(QString::fromLatin1(call.method));
        if (hasSeckey) problems << QStringLiteral("login carries a seckey");
        const auto fault = scriptedFault(Scope::Login);
        // Counts attempts, including those that a fault answers or that are refused.
        ++m_loginCount;
        if (!answersThePage(fault)) {
            // Answered below; no session is opened.
        } else if (!m_loginReplies.isEmpty()) {
            response.body = m_loginReplies.takeFirst();
            // A scripted reply of the normal form opens a session even for a customer code that is
            // not an account; any other text is sent as it is and opens none.
            const QString key = keyOfLoginReply(response.body);
            if (!key.isEmpty()) {
                m_sessions.insert(key, call.customerCode);
                m_issuedKeys.insert(key);
                // A key handed out again is current once more, so using it must not be reported as
                // the reuse of an ended session.
                m_keysEndedBySpm.remove(key);
                call.sessionKey = key;
                call.loginAccepted = true;
            }
        } else if (m_accounts.contains(call.customerCode)) {
            QString key = m_nextKey;
            m_nextKey.clear();
            while (key.isEmpty() || m_sessions.contains(key) || m_keysEndedBySpm.contains(key)) {
                // The product wraps at 32 bits, and as the multiplier is odd, different counters
                // give different keys until the sum itself wraps. The loop repeats only for a key
                // that is open or ended.
                const quint32 v = (0x5EC0u + ++m_keyCounter) * 2654435761u;
                key = QString::number(v, 16).toUpper().rightJustified(8, QLatin1Char('0'));
            }
            m_sessions.insert(key, call.customerCode);
            m_issuedKeys.insert(key);
            m_keysEndedBySpm.remove(key);
            call.sessionKey = key;
            call.loginAccepted = true;
            response.body = loginReplyOf(key);
        } else {
            problems << QStringLiteral("login refused: unknown customer code \"%1\"").arg(call.customerCode);
            response.body = "ERR unknown customer";
        }
        answerLate(fault);
    } else if (hasSeckey) {
        call.kind = Kind::Signed;
        call.seckey = request.target.mid(sk + 7);
        const QByteArray signedTarget = request.target.left(sk - 1);
        const char separator = request.target[sk - 1];
        // Characters 4-5 are A and 6-9 the second half of the key: "AB1202CD344900" plus C yields
        // "AB12CD34".
        const QString key = QString::fromLatin1(call.seckey.left(4) + call.seckey.mid(6, 4));
        call.sessionKey = key;
        call.sessionValid = m_sessions.contains(key);
        call.customerCode = m_sessions.value(key);

        // The client signed the URL it was given: host and target, with or without the scheme.
        QList<QByteArray> urls;
        // The target of a proxy request already holds scheme and host, so the bare form is made by
        // dropping the first 7 characters; for a direct request both are put in front.
        if (call.viaProxy) urls = {signedTarget.mid(7), signedTarget};
        else urls = {call.host.toLatin1() + signedTarget, "http://" + call.host.toLatin1() + signedTarget};
        const bool post = call.method == "POST";
        // Stays the form without scheme unless the other one matches, in line with the expected
        // value named in the problem text.
        call.signedUrl = urls.first();
        // Anything after the check value in the target lengthens it, so a parameter added behind
        // it is caught here too.
        if (call.seckey.size() != 16) {
            problems << QStringLiteral("seckey of %1 characters (or not last)").arg(call.seckey.size());
        } else if (!signedQuery(urls.first(), post)) {
            problems << QStringLiteral("URL has nothing to sign");
        } else {
            for (const QByteArray& url : urls) {
                if (checkValue(key.toLatin1(), url, m_seeds, post) == call.seckey) {
                    call.checkValid = true;
                    call.signedUrl = url;
                    break;
                }
            }
            if (!call.checkValid) {
                problems << QStringLiteral("check value %1, expected %2")
                                .arg(QString::fromLatin1(call.seckey),
                                     QString::fromLatin1(checkValue(key.toLatin1(), urls.first(), m_seeds, post)));
            }
        }
        // "/vol/a.asp" must continue with "?seckey=" and "/vol/a.asp?x=1" with "&seckey=". A wrong
        // separator makes the check fail even if the value itself matched.
        if (separator != (signedTarget.contains('?') ? '&' : '?')) {
            call.checkValid = false;
            problems << QStringLiteral("seckey appended with '%1'").arg(QLatin1Char(separator));
        }
        if (call.signedUrl.size() > kMaxUrlLength) problems << QStringLiteral("URL longer than 507 characters");
        // A key the service ended with "SPM", or never handed out, must not come back.
        if (!call.sessionValid && (m_keysEndedBySpm.contains(key) || !m_issuedKeys.contains(key)))
            problems << QStringLiteral("session %1 is not open").arg(key);

        const auto fault = scriptedFault(Scope::Signed);
        // The session ends on the service's side during this very call, so a later call with the
        // same key is a problem; the client has to log in again.
        if (fault == Fault::SessionClosed) {
            m_sessions.remove(key);
            m_keysEndedBySpm.insert(key);
        } else if (!answersThePage(fault)) {
            // Answered below.
        } else if (!call.checkValid) {
            // The check comes before the session: a call wrong in both gets the bad-check reply.
            response.body = m_badCheckReply;
        } else if (!call.sessionValid) {
            response.body = m_unknownSessionReply;
            // Once the client has been told "SPM" it must drop the key. The first call after
            // closeSession() is therefore accepted, the second one logged as a problem.
            if (response.body.startsWith("SPM")) m_keysEndedBySpm.insert(key);
        } else if (const auto page = m_pages.constFind(call.path); page != m_pages.constEnd()) {
            // The handler runs only for a valid check and an open session. The call is not yet in
            // calls() at this point, as it is logged at the end.
            response.body = (*page)(call);
        } else {
            response.status = 404;
            problems << QStringLiteral("no page");
        }
        answerLate(fault);
    } else {
        call.kind = Kind::Unsigned;
        const auto fault = scriptedFault(Scope::Any);
        if (call.path == kRedirectedPath) {
            problems << QStringLiteral("followed a redirection");
        } else if (m_unsignedPages.contains(call.path)) {
            // Here the handler runs even when a fault will replace the answer; answerLate() then
            // clears the body.
            response.body = m_pages.value(call.path)(call);
        } else if (m_pages.contains(call.path)) {
            // The path exists but was not set up as unsigned, so the client gets the same reply as
            // for a wrong check value.
            problems << QStringLiteral("call without seckey");
            response.body = m_badCheckReply;
        } else {
            response.status = 404;
            problems << QStringLiteral("no page");
        }
        answerLate(fault);
    }

    if (call.fault) {
        switch (*call.fault) {
        case Fault::Drop: response.dropConnection = true; break;
        // The body is already cleared; the status is set because an unsigned call to an unknown
        // path has made it 404.
        case Fault::Empty: response.status = 200; break;
        case Fault::Status500: response.status = 500; break;
        case Fault::Redirect302:
            response.status = 302;
            response.headers.append(qMakePair(QByteArray("Location"), "http://" + call.host.toLatin1() + kRedirectedPath.toLatin1()));
            break;
        case Fault::Auth401:
            response.status = 401;
            response.headers.append(qMakePair(QByteArray("WWW-Authenticate"), QByteArray("Basic realm=\"vol\"")));
            break;
        case Fault::ProxyAuth407:
            response.status = 407;
            response.headers.append(qMakePair(QByteArray("Proxy-Authenticate"), QByteArray("Basic realm=\"proxy\"")));
            break;
        case Fault::Delay:
        case Fault::Held:
        case Fault::ClosedEarly: break;
        case Fault::Gzipped:
            // Compressed here, when the body is final. answerLate() leaves a Gzipped answer
            // untouched.
            response.body = gzipped(response.body);
            response.headers.append(qMakePair(QByteArray("Content-Encoding"), QByteArray("gzip")));
            break;
        case Fault::SessionClosed:
            response.status = 200;
            // The client recognises the end of a session by "SPM", so an unknown-session reply
            // that begins otherwise is not used for this fault.
            response.body = m_unknownSessionReply.startsWith("SPM") ? m_unknownSessionReply : "SPM session closed";
            break;
        }
    }
    // Reading the mark also clears it, so an ending asked for by a page handler applies to one
    // answer only.
    if (std::exchange(m_unannounced, false)) response.endedByClose = true;
    if (const auto announced = std::exchange(m_announcedLength, std::nullopt)) {
        response.endedByClose = true;
        // The announced length is that of the whole body while fewer bytes may follow before the
        // close, which lets the client notice the cut.
        response.headers.append(qMakePair(QByteArray("Content-Length"), QByteArray::number(*announced)));
    }
    call.problem = problems.join(QStringLiteral("; "));
    m_calls.append(call);
    return response;
}

// Meant to be called from a page handler, which returns the result as its body: the ending is left
// in members that serve() picks up before the answer goes out. With 10 bytes and keep 4,
// CutByClose sends 4 bytes with no length set here; the remaining ending sends the same 4 under a
// Content-Length of 10.
QByteArray FakeOnlineService::answerEnding(const QByteArray& whole, Ending ending, qsizetype keep) {
    if (ending == Ending::Whole) return whole;
    if (ending == Ending::CutByClose) m_unannounced = true;
    else m_announcedLength = whole.size();
    return whole.left(keep);
}

}  // namespace peers
