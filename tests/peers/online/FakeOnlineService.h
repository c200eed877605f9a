#pragma once

#include "HttpServer.h"

#include <QtCore/QByteArray>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace peers {

// A stand-in for the maker's online service on the loopback, built from the service's protocol:
//
//   login    GET  <host>/vol/auth.asp?p=<customer code>        reply "AB,12,CD,34" -> session key "AB12CD34"
//   signed   GET  <host>/<path>.asp?<query>&seckey=<16 chars>  (or "?seckey=" when the URL has no "?")
//            POST <host>/<path>.asp<query>?seckey=...          (the body is not signed)
//
// The check value is recomputed here from the raw request target exactly as it came over the wire (never
// re-encoded), so a client that signs one text and sends another is caught. The signed URL is the host the
// client aimed at (Host header, or the host of an absolute target when the call came through a proxy)
// followed by the target without its seckey suffix; the client may have signed it with or without
// "http://", so both forms are tried and the one that matched is recorded.
//
// One session store serves every host the fake listens on (see addHost()); a session ends when the fake
// answers "SPM..." for it or the test closes it. Every call is recorded with what was found wrong with it.
//
// Example:
//
//   peers::FakeOnlineService service;
//   ASSERT_TRUE(service.listen());
//   service.setSeeds({seedA, seedB, seedC});          // the same seeds the client signs with
//   service.addAccount("1234");
//   service.setNextSessionKey("AB12CD34");            // otherwise keys are generated
//   service.setPage("/vol/checkMsg.asp", "OK");       // or a handler: [](const Call& c) { return c.query("p").toLatin1(); }
//   service.failNext(peers::FakeOnlineService::Fault::Status500);   // the next signed call gets HTTP 500
//
//   ... point the client's online host at service.host() ("127.0.0.1:NNNN", a four-digit port) ...
//
//   EXPECT_EQ(service.loginCount(), 1);
//   EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
//   EXPECT_TRUE(service.calls().last().checkValid);
class FakeOnlineService : public QObject {
    Q_OBJECT
public:
    // The three one-byte seeds of the check value.
    struct Seeds {
        quint8 a = 0;
        quint8 b = 0;
        quint8 c = 0;
    };

    // What the next call(s) are answered with instead of the page.
    enum class Fault {
        Drop,           // connection closed without an answer
        Empty,          // HTTP 200 with an empty body
        Status500,      // HTTP 500
        Redirect302,    // HTTP 302 to <host>/vol/redirected.asp (a call to it is recorded as such)
        Auth401,        // HTTP 401 with a WWW-Authenticate challenge
        ProxyAuth407,   // HTTP 407 with a Proxy-Authenticate challenge
        Delay,          // the page's answer, but only after delayMs() (default: past the client's 30 s limit)
        Held,           // the page's answer, but only at releaseHeld(): the client stays in its call until then
        SessionClosed,  // HTTP 200 "SPM..." and the call's session is closed
        ClosedEarly,    // the page's answer without a length, the connection closed after cutAt() bytes of it
        Gzipped,        // the page's answer compressed with gzip and sent "Content-Encoding: gzip", though the
                        // call asked for no coding
    };
    // Which calls a scripted fault applies to.
    enum class Scope { Signed, Login, Any };

    enum class Kind {
        Login,     // /vol/auth.asp
        Signed,    // carries a seckey
        Unsigned,  // anything else
    };

    struct Call {
        Kind kind = Kind::Unsigned;
        QByteArray method;          // "GET", "POST"
        QByteArray target;          // the request target exactly as received
        QString host;               // the host the client aimed at ("127.0.0.1:NNNN" or a proxied host name)
        bool viaProxy = false;      // absolute target: the call came as a proxy request
        bool proxyChallenged = false;  // proxied without the required credentials: answered 407 and no further
        QString path;               // "/vol/checkMsg.asp"
        QMap<QByteArray, QByteArray> headers;  // names in lower case
        QByteArray body;
        QString customerCode;       // the login's p, or the account of the call's session
        QString sessionKey;         // key handed out (login) or carried in the seckey (signed)
        bool loginAccepted = false; // login: answered with a session key
        bool sessionValid = false;  // signed: the key is an open session
        bool checkValid = false;    // signed: the seckey matches the raw target
        QByteArray seckey;          // signed: the 16 characters received
        QByteArray signedUrl;       // signed: the URL text whose check value matched (or the first one tried)
        std::optional<Fault> fault; // the scripted fault this call was answered with
        QString problem;            // empty when the call was well formed and valid
        QString query(const QString& key) const;  // decoded value of a query key (seckey excluded)
    };

    using PageHandler = std::function<QByteArray(const Call&)>;

    explicit FakeOnlineService(QObject* parent = nullptr);
    ~FakeOnlineService() override;

    // Listens on 127.0.0.1 on a free port from 2000 to 9999.
    bool listen();
    quint16 port() const;
    QString host() const;     // "127.0.0.1:NNNN"
    QString baseUrl() const;  // "http://127.0.0.1:NNNN"
    // One more listener on another port, sharing sessions, pages, faults and records; returns its host
    // (empty when no port was free).
    QString addHost();

    void setSeeds(Seeds seeds);
    Seeds seeds() const;
    // The 16-character check value of a URL (host, path and query, with or without "http://", without the
    // seckey) for a session key, computed independently of any client.
    static QByteArray checkValue(const QByteArray& sessionKey, const QByteArray& url, Seeds seeds,
                                 bool post = false);

    // Customer codes the login accepts.
    void addAccount(const QString& customerCode);
    // The key the next accepted login hands out (8 characters, no commas); later keys are generated.
    void setNextSessionKey(const QString& key);
    // The raw body of the next login reply, whatever the account; a body of the "xx,xx,xx,xx" form opens
    // that session for the code that logged in.
    void queueLoginReply(const QByteArray& body);
    int loginCount() const;
    bool sessionOpen(const QString& key) const;
    QStringList openSessions() const;
    void closeSession(const QString& key);
    void closeAllSessions();

    // The answer to a valid signed call of that path (exact path, e.g. "/vol/authDown.asp").
    // Paths without a page answer 404.
    void setPage(const QString& path, const QByteArray& body);
    void setPage(const QString& path, PageHandler handler);
    // A page that answers calls without a seckey as well (e.g. public notices); signed calls to it are
    // still checked.
    void setUnsignedPage(const QString& path, const QByteArray& body);
    void setUnsignedPage(const QString& path, PageHandler handler);

    // The companion program's session pages, as the service describes them:
    //   <maker>/manutenzione.txt                       the service notice (a notice to show holds "*SERVMES*")
    //   <maker>/vol/host.asp?DEV=CLI_VIREO&cm=<code>&VER=VOLSW_<version>
    //                                                  "*VR*1HOST:<host>" naming the host that holds the code
    //   <host>/vol/listaImpianti.asp?device=CLI&codiceMacchina=<code>
    //                                                  unsigned it is the code probe: "errore..." when that host
    //                                                  does not hold the code; signed it is the plant list
    // servePlantHosts() answers the last two from a table of code -> host (a host as host() names it); an
    // installation the table lacks gets "*VR*0HOST:" from the discovery and "errore" from every probe.
    void servePlantHosts(const QHash<QString, QString>& hostOfCode, const QByteArray& plantList = {});

    // Playing a proxy that asks for a user and password (Basic scheme): a proxied call whose
    // Proxy-Authorization does not carry exactly these gets a 407 challenge and is not served.
    void requireProxyCredentials(const QString& user, const QString& password);

    // The next `count` calls within `scope` are answered with `fault`; queued faults run in order.
    void failNext(Fault fault, int count = 1, Scope scope = Scope::Signed);
    void clearFaults();  // the scripted faults not yet used
    void setDelayMs(int ms);  // for Fault::Delay; default 31000
    // For Fault::ClosedEarly: the bytes of the answer sent (default 0); a negative count leaves that many off its end.
    void setCutAt(int bytes);
    int delayMs() const;
    // The answers Fault::Held keeps so far, and sending them (to the connections still open).
    int heldCount() const;
    void releaseHeld();

    // Called from a page's handler: the call it answers gets its body without a length announced, and the
    // connection closed after it (a reply cut short by a close looks the same to the client).
    void answerUnannounced() { m_unannounced = true; }
    // How the answer of a page ends, for a handler that plays one cut when its connection closed: whole as the
    // page gives it; its first `keep` bytes without a length (the client can only read the close as its end); or
    // the same bytes after the whole answer's length was announced (the client sees it came short).
    enum class Ending { Whole, CutByClose, ShortOfLength };
    // Called from a page's handler with the whole answer: the bytes to return, the call's answer ended so.
    QByteArray answerEnding(const QByteArray& whole, Ending ending, qsizetype keep);

    // Answers to signed calls that fail the checks (HTTP 200 bodies).
    void setUnknownSessionReply(const QByteArray& body);  // default "SPM session closed"
    void setBadCheckReply(const QByteArray& body);        // default "ERR seckey"

    const QList<Call>& calls() const;
    QList<Call> callsTo(const QString& path) const;
    void clearCalls();
    // One line per call that was malformed or failed a check ("" when all were good). Refused logins of
    // unknown customer codes are listed too.
    QString problems() const;

private:
    HttpServer::Response serve(const HttpServer::Request& request);
    bool listenOn(HttpServer* server);

    struct ScriptedFault {
        Fault fault;
        Scope scope;
    };

    QList<HttpServer*> m_servers;
    std::optional<QByteArray> m_proxyCredentials;  // "user:password" a proxied call must carry
    Seeds m_seeds;
    QSet<QString> m_accounts;
    QHash<QString, QString> m_sessions;  // key -> customer code
    QString m_nextKey;
    QList<QByteArray> m_loginReplies;
    int m_loginCount = 0;
    quint32 m_keyCounter = 0;
    QHash<QString, PageHandler> m_pages;
    QSet<QString> m_unsignedPages;
    QSet<QString> m_issuedKeys;
    QSet<QString> m_keysEndedBySpm;  // a client must not use these again
    QList<ScriptedFault> m_faults;
    int m_delayMs = 31000;
    int m_cutAt = 0;
    bool m_unannounced = false;
    std::optional<qsizetype> m_announcedLength;  // of an answer cut short of it
    QByteArray m_unknownSessionReply = "SPM session closed";
    QByteArray m_badCheckReply = "ERR seckey";
    QList<Call> m_calls;
};

}  // namespace peers
