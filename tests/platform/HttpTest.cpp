// The HTTP client against broken and hostile peers on the loopback: every request goes out once, keeps its
// memory bounded and ends within its time-out; https is spoken and verified; a proxy's Digest challenge is met.
#include "platform/Http.h"

#include "FixedClock.h"
#include "HangingLookup.h"
#include "HostileHttp.h"
#include "HttpServer.h"
#include "ScopedEnvironment.h"
#include "TempWorkFolder.h"
#include "TestCertificate.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <optional>

using namespace platform;
using Play = peers::HostileHttp::Play;

namespace {

qint64 statusKb(const char* field) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field)) return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// Starts the peak of the resident memory afresh at what is resident now.
void resetPeak() {
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly)) f.write("5");
}

int threadCount() { return static_cast<int>(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size()); }

}  // namespace

TEST(HttpHostilePeers, EachRequestGoesOnceStaysBoundedAndEnds) {
    struct Case {
        const char* name;
        Play play;
        const char* error;  // part of the failure's text, when it is known
        bool endsByTime;    // only the request's time-out can end it
    };
    const Case cases[] = {
        {"endless body", Play::EndlessBody, "supera 1048576 byte", false},
        {"huge length", Play::HugeLength, "supera 1048576 byte", false},
        {"chunk size overflow", Play::ChunkOverflow, "supera 1048576 byte", false},
        {"interim answers without end", Play::InterimFlood, "supera 65536 byte", false},
        {"slow answer", Play::Trickle, "", true},
        {"silence", Play::Silence, "", true},
        {"drop after the request", Play::DropAfterRequest, "", false},
        {"redirect", Play::Redirect, "stato HTTP 302", false},
    };
    // A peer that goes on for ever is ended by the bound its bytes reach, whatever the time it takes them: its
    // 30 s limit runs at its real length. Only the time-out cases run it at a hundredth; the trickle would go on
    // for more than an hour, so a limit that restarted with each byte would never end it.
    support::FixedClock realTime(QDateTime(QDate(2024, 12, 13), QTime(10, 0)));
    support::FixedClock fast(QDateTime(QDate(2024, 12, 13), QTime(10, 0)), 0.01);
    for (const bool viaProxy : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (viaProxy ? " (proxy)" : ""));
            peers::HostileHttp peer(c.play);
            ASSERT_TRUE(peer.listen());
            HttpProxy proxy;
            Http http(c.endsByTime ? fast : realTime, [&] { return proxy; });
            QByteArray url = "http://127.0.0.1:" + QByteArray::number(peer.port()) + "/vol/inviaComando.asp?p=1";
            if (viaProxy) {
                proxy = {HttpProxy::Manual, QStringLiteral("127.0.0.1"), peer.port(), {}, {}};
                url = "http://online.test/vol/inviaComando.asp?p=1";
            }
            const qint64 residentKb = statusKb("VmRSS:");
            resetPeak();
            QElapsedTimer elapsed;
            elapsed.start();
            const HttpReply reply = http.getAndWait(url, 30000, 1 << 20);
            if (c.endsByTime) {
                EXPECT_EQ(reply.outcome, HttpReply::TimedOut) << reply.error.toStdString();
                EXPECT_GE(elapsed.elapsed(), 300);
                EXPECT_LT(elapsed.elapsed(), 30000) << "the limit did not hold";
            } else {
                EXPECT_NE(reply.outcome, HttpReply::TimedOut) << reply.error.toStdString();
            }
            EXPECT_NE(reply.outcome, HttpReply::Done);
            EXPECT_TRUE(reply.body.isEmpty());
            EXPECT_TRUE(reply.error.contains(QLatin1String(c.error))) << reply.error.toStdString();
            // Whatever the peer still sends, no second request comes.
            QTest::qWait(100);
            ASSERT_EQ(peer.heads().size(), 1);
            EXPECT_TRUE(peer.heads()[0].startsWith("GET " + (viaProxy ? url : QByteArray("/vol/inviaComando.asp?p=1"))));
            EXPECT_LT(statusKb("VmHWM:") - residentKb, 8 * 1024) << peer.bytesSent() << " bytes sent";
        }
    }
    // No request left a thread behind (a process that forks must have only one).
    EXPECT_EQ(threadCount(), 1);
}

// Whether an answer announced where its body ends: by its length or by chunks, its body came whole (one short of
// either fails); one that ends at the connection's close says nothing of whether it was cut.
TEST(HttpReplyFraming, AnAnswerSaysWhetherItsEndWasAnnounced) {
    const struct {
        const char* name;
        QByteArray header;  // a header of the answer's own ("": none)
        QByteArray sent;    // the body as it goes on the wire
        bool closed;        // the connection closed after it, no length sent by the server
        bool done;
        QByteArray body;
        bool announced;
    } cases[] = {
        {"a length", "", "12100\n501", false, true, "12100\n501", true},
        {"chunks", "Transfer-Encoding: chunked", "6\r\n12100\n\r\n3\r\n501\r\n0\r\n\r\n", true, true, "12100\n501",
         true},
        {"the close", "", "12100\n501", true, true, "12100\n501", false},
        {"short of its length", "Content-Length: 12", "12100\n501", true, false, "", false},
        {"chunks without their last", "Transfer-Encoding: chunked", "6\r\n12100\n\r\n3\r\n501\r\n", true, false, "",
         false},
    };
    support::FixedClock clock(QDateTime(QDate(2024, 12, 13), QTime(10, 0)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        peers::HttpServer server;
        server.setHandler([&](const peers::HttpServer::Request&) {
            peers::HttpServer::Response r;
            r.body = c.sent;
            r.endedByClose = c.closed;
            if (!c.header.isEmpty()) r.headers.append({c.header.split(':')[0], c.header.split(':')[1].trimmed()});
            return r;
        });
        ASSERT_TRUE(server.listen());
        Http http(clock, {});
        const HttpReply reply = http.getAndWait(server.baseUrl().toLatin1() + "/cli", 30000);
        EXPECT_EQ(reply.ok(), c.done) << reply.error.toStdString();
        EXPECT_EQ(reply.body, c.body);
        EXPECT_EQ(reply.lengthAnnounced, c.announced);
    }
}


// What a log line, a notice or a box may show of an address: never the user and password before the host, whatever
// characters they hold, never the query or the fragment. An address whose host part ends at '?' or '#' with an '@'
// after it, or whose path holds an '@' (a password with a bare '/', '?' or '#'), reads two ways: only its scheme
// shows. An '@' in the query after the path is a value, never a user, but a port written with no user before it is
// then not shown. The shown form of a shown form is itself.
TEST(HttpShownAddress, NoUserPasswordQueryOrFragmentShows) {
    const struct {
        const char* address;
        const char* shown;
    } cases[] = {
        {"http://anna:Pw0rdX7@cloud.test:8080/servlet/cli?cmd=10202&ac=KEY7#Pw0rdX7", "http://cloud.test:8080/servlet/cli"},
        {"https://anna:Pw=0rdX7@cloud.test", "https://cloud.test"},
        {"http://anna:Pw%40rd%2FX7%3F@cloud.test/p?ac=KEY7", "http://cloud.test/p"},
        {"anna:Pw0rdX7@cloud.test:80a/servlet/cli?ac=KEY7", "cloud.test:80a/servlet/cli"},
        {"http://anna:Pw@rd@cloud.test/p", "http://cloud.test/p"},
        {"http://anna:Pw0rdX7@[::1]:8080/p?ac=KEY7", "http://[::1]:8080/p"},
        {"https://[fe80::1]/vol/", "https://[fe80::1]/vol/"},
        {"socks5h://anna:Pw0rdX7@10.0.0.1:1080", "socks5h://10.0.0.1:1080"},
        {"cloud.test/vol/rema.asp?mail=anna@fleet.test&pw=KEY7", "cloud.test/vol/rema.asp"},
        {"https://service.example/api?anna@example.org", "https://service.example/api"},
        {"http://h.example/p?a@b@c", "http://h.example/p"},
        // Read two ways: only the scheme, or a fixed text where none was written.
        {"http://anna:Pw/0rdX7@cloud.test/p?ac=KEY7", "http://"},
        {"http://anna:Pw?0rdX7@cloud.test/p?ac=KEY7", "http://"},
        {"http://anna:Pw#0rd=X7@cloud.test/", "http://"},
        {"http://anna:Pw0rd?k=7@proxy:3128/", "http://"},
        {"http://anna:1234?k=7@proxy:3128/", "http://"},
        {"HUser73:HPwA@HPwB?x=1@cloud.test/vol/", "indirizzo non mostrato"},
        {"anna:Pw0rd?x@cloud.test", "indirizzo non mostrato"},
        // A host part that is no host (a port that is no number) may be a user and the start of a password.
        // A host part that is no host (a port that is no number) with an '@' after it may be a user and the start
        // of a password; without one it is a mistyped port, shown.
        {"https://mario:Pass/word?x=1@service.example/api", "https://"},
        {"https://mario:Pass/word?a=b&c=@d", "https://"},
        {"http://mario:/word?x=1@service.example/api", "http://"},
        {"http://[::1]x/p?u@h", "http://"},
        {"http://[::1]:80a/p?u@h", "http://"},
        {"http://a:1:2/p?u@h", "http://"},
        {"mario:Pass/word?x=1@service.example/api", "indirizzo non mostrato"},
        // A name and a port with an '@' after them: the port may be a password of digits.
        {"https://mario:1234/abc?x@service.example/api", "https://"},
        {"http://mario:8080/word?x=1@service.example/api", "http://"},
        {"mario:1234/abc#x@service.example", "indirizzo non mostrato"},
        {"http://anna:Pw0rdX7@cloud.test:8080/p?mail=anna@fleet.test", "http://cloud.test:8080/p"},
        {"http://cloud.test:8080/p?ac=KEY7", "http://cloud.test:8080/p"},
        {"http://[::1]:8080/word?x=1@service.example/api", "http://[::1]:8080/word"},
        {"https://mario:Pass/word?x=1", "https://mario:Pass/word"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        const QString shown = shownAddress(QLatin1String(c.address));
        EXPECT_EQ(shown, QLatin1String(c.shown));
        EXPECT_EQ(shownAddress(shown), shown);
    }
    EXPECT_EQ(withoutAddressSecrets(QStringLiteral("Unsupported proxy scheme for 'ftp://anna:Pw0rdX7@10.0.0.1:3128'")),
              QStringLiteral("Unsupported proxy scheme for 'ftp://10.0.0.1:3128'"));
    EXPECT_EQ(withoutAddressSecrets(QStringLiteral("Unsupported proxy syntax in 'anna:Pw0r@dX7@@10.0.0.1'"),
                                    {QStringLiteral("anna:Pw0r@dX7@@10.0.0.1")}),
              QStringLiteral("Unsupported proxy syntax in '10.0.0.1'"));
}

// An address or a proxy that reads two ways is refused before anything is looked up or sent: the host a password
// would give (here one that never answers a lookup) is never asked for, and the reason shows no part of it.
TEST(HttpShownAddress, AnAddressOrProxyThatReadsTwoWaysIsRefusedUnasked) {
    support::FixedClock clock;
    peers::HttpServer server;
    ASSERT_TRUE(server.listen());
    const QByteArray port = QByteArray::number(server.port());
    support::HangingLookup hanging("hpwb.test");
    const struct {
        const char* name;
        QByteArray url;
        HttpProxy proxy;
        const char* variable;
        QByteArray value;
        const char* error;
    } cases[] = {
        {"user and password of the address", "HUser73:HPwA@hpwb.test?x=1@127.0.0.1:" + port + "/vol/", {}, nullptr, {},
         "indirizzo non valido: http://"},
        {"'?' in the password", "http://HUser73:HPwA?k=7@127.0.0.1:" + port + "/vol/", {}, nullptr, {},
         "indirizzo non valido: http://"},
        {"typed proxy", "http://127.0.0.1:" + port + "/vol/",
         {HttpProxy::Manual, QStringLiteral("HUser73:HPwA@hpwb.test?x=1@127.0.0.1"), server.port(), {}, {}}, nullptr, {},
         "proxy non valido: indirizzo non mostrato"},
        {"system proxy", "http://127.0.0.1:" + port + "/vol/", {HttpProxy::System, {}, 80, {}, {}}, "http_proxy",
         "http://HUser73:HPwA#1@hpwb.test:" + port + "/", "proxy del sistema non valido (http_proxy): http://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<support::ScopedEnvironment> variable;
        if (c.variable) variable.emplace(c.variable, c.value);
        Http http(clock, [&] { return c.proxy; });
        QElapsedTimer elapsed;
        elapsed.start();
        const HttpReply reply = http.getAndWait(c.url, 30000);
        EXPECT_LT(elapsed.elapsed(), 10000);  // refused before its 30 s, and no lookup started (below)
        EXPECT_EQ(reply.outcome, HttpReply::Failed);
        EXPECT_EQ(reply.error, QLatin1String(c.error));
        EXPECT_TRUE(server.requests().isEmpty());
        EXPECT_EQ(hanging.started(), 0);
    }
}

TEST(HttpTls, HttpsIsSpokenAndOnlyATrustedCertificateTakesTheRequest) {
    support::TempWorkFolder tmp;
    const auto trusted = support::TestCertificate::make(tmp, QStringLiteral("trusted"));
    const auto stranger = support::TestCertificate::make(tmp, QStringLiteral("stranger"));
    if (!trusted || !stranger) GTEST_SKIP() << "the openssl command cannot make a test certificate here";
    support::ScopedEnvironment bundle("SSL_CERT_FILE", QFile::encodeName(trusted->certificateFile));
    support::FixedClock clock;
    HttpProxy proxy;
    Http http(clock, [&] { return proxy; });
    auto serve = [](peers::HttpServer& server) {
        server.setHandler([](const peers::HttpServer::Request&) {
            peers::HttpServer::Response r;
            r.body = "*VR*1CmdInsOk";
            return r;
        });
    };

    peers::HttpServer secure;
    ASSERT_TRUE(secure.listenTls(trusted->certificate, trusted->key));
    serve(secure);
    const HttpReply ok = http.getAndWait(secure.baseUrl().toLatin1() + "/vol/cli.asp?cmd=REMA&seckey=AB%2F", 30000);
    EXPECT_EQ(ok.outcome, HttpReply::Done) << ok.error.toStdString();
    EXPECT_EQ(ok.body, "*VR*1CmdInsOk");
    // The server reads requests only after its handshake: the request came encrypted.
    ASSERT_EQ(secure.requests().size(), 1);
    EXPECT_EQ(secure.requests()[0].target, "/vol/cli.asp?cmd=REMA&seckey=AB%2F");

    // Through an HTTP proxy the request goes in a tunnel: the proxy sees only where it goes.
    peers::DigestProxy tunnel("fleet", "pw");
    tunnel.setOpen(true);
    ASSERT_TRUE(tunnel.listen());
    proxy = {HttpProxy::Manual, QStringLiteral("127.0.0.1"), tunnel.port(), {}, {}};
    EXPECT_EQ(http.getAndWait(secure.baseUrl().toLatin1() + "/vol/cli.asp?cmd=REMA", 30000).outcome, HttpReply::Done);
    ASSERT_EQ(tunnel.heads().size(), 1);
    EXPECT_TRUE(tunnel.heads()[0].startsWith("CONNECT 127.0.0.1:" + QByteArray::number(secure.port()) + " "));
    EXPECT_FALSE(tunnel.heads()[0].contains("cli.asp"));
    EXPECT_EQ(secure.requests().size(), 2);
    proxy = {};

    // A certificate the system does not trust: refused, told, and nothing is sent.
    peers::HttpServer impostor;
    ASSERT_TRUE(impostor.listenTls(stranger->certificate, stranger->key));
    serve(impostor);
    const HttpReply refused = http.getAndWait(impostor.baseUrl().toLatin1() + "/vol/cli.asp?cmd=REMA", 30000);
    EXPECT_EQ(refused.outcome, HttpReply::Failed);
    EXPECT_TRUE(refused.error.contains(QLatin1String("certificate"))) << refused.error.toStdString();
    EXPECT_TRUE(impostor.requests().isEmpty());
}

TEST(HttpProxyAuthentication, ADigestProxyLetsTheRequestThrough) {
    peers::DigestProxy proxy("fleet", "pa:ss w0rd");
    ASSERT_TRUE(proxy.listen());
    support::FixedClock clock;
    HttpProxy settings{HttpProxy::Manual, QStringLiteral("127.0.0.1"), proxy.port(), QStringLiteral("fleet"),
                       QStringLiteral("pa:ss w0rd")};
    Http http(clock, [&] { return settings; });
    const HttpReply reply = http.getAndWait("http://online.test/vol/checkMsg.asp?p=1234", 30000);
    EXPECT_EQ(reply.outcome, HttpReply::Done) << reply.error.toStdString();
    EXPECT_EQ(reply.body, "through");
    EXPECT_EQ(proxy.passed(), 1);

    // A wrong password stays outside.
    settings.password = QStringLiteral("wrong");
    EXPECT_EQ(http.getAndWait("http://online.test/vol/checkMsg.asp?p=1234", 30000).outcome, HttpReply::Failed);
    EXPECT_EQ(proxy.passed(), 1);
}

TEST(HttpNameLookup, ALookupThatNeverAnswersCostsNoMoreThanTheTimeLimitAndNeverHoldsTheLoop) {
    // Long enough that a request waiting for the lookup would plainly miss its limit.
    support::HangingLookup silent("never.answers.test", 6000);
    // The limit at its real length: a loop that stood still for it would leave a gap far above what a busy
    // machine's scheduling leaves.
    support::FixedClock clock(QDateTime(QDate(2024, 12, 13), QTime(10, 0)));
    const QByteArray url = "http://never.answers.test/vol/inviaComandoModem.asp?comando=/AD1234";
    QElapsedTimer elapsed;
    qint64 lastTick = 0;
    qint64 longestGap = 0;
    const auto tick = [&] {
        longestGap = std::max(longestGap, elapsed.elapsed() - lastTick);
        lastTick = elapsed.elapsed();
    };
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, tick);
    ticker.start(10);

    // Ended by its time-out, with the lookup as the reason.
    auto http = std::make_unique<Http>(clock, [] { return HttpProxy{}; });
    elapsed.start();
    const HttpReply reply = http->getAndWait(url, 2000);
    const qint64 took = elapsed.elapsed();
    tick();
    EXPECT_EQ(silent.started(), 1);
    EXPECT_EQ(reply.outcome, HttpReply::TimedOut);
    EXPECT_TRUE(reply.error.contains(QLatin1String("Resolving timed out"))) << reply.error.toStdString();
    EXPECT_GE(took, 1990);
    EXPECT_LT(took, 6000);
    EXPECT_LT(longestGap, 1000) << "the event loop stood still";

    // Ended by the user, and by the end of the HTTP object (a window that closes): at once.
    for (const bool abort : {true, false}) {
        SCOPED_TRACE(abort ? "abort" : "object ended");
        HttpRequest* request = http->get(url, 4000);
        QTest::qWait(50);
        elapsed.restart();
        lastTick = 0;
        longestGap = 0;
        if (abort) {
            request->abort();
            EXPECT_EQ(request->reply().error, QStringLiteral("operazione annullata"));
        } else {
            http.reset();
        }
        QTest::qWait(20);
        tick();
        EXPECT_LT(longestGap, 1000) << "the event loop stood still";
    }
    EXPECT_EQ(silent.started(), 3);
}
