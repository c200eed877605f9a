// The client against the fake online service on the loopback: login, signed requests, every failure mode,
// the closed session, one request at a time and the proxy choice.
#include "online/OnlineClient.h"
#include "online/OnlineProtocol.h"
#include "online/OnlineUrl.h"
#include "platform/Codec.h"

#include "FakeOnlineService.h"
#include "FixedClock.h"
#include "HttpServer.h"
#include "Printing.h"
#include "ScopedEnvironment.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

using namespace online;
using Fake = peers::FakeOnlineService;

namespace {

// Test seeds, handed to both sides: the client and the fake service never share code.
constexpr OnlineSecrets kSeeds{'t', 'q', '7'};

class OnlineClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
        service.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
        service.addAccount("1234");
        service.setNextSessionKey("AB12CD34");
        service.setPage("/vol/checkMsg.asp", "MSG:none");
        hosts.onlineService = service.host();
        config.machineCode = "1234";
    }
    OnlineClient& client() {
        if (!m_client) m_client = std::make_unique<OnlineClient>(ts.services, [this] { return config; }, hosts, kSeeds);
        return *m_client;
    }
    QString url(const QString& pathAndQuery) const { return service.host() + pathAndQuery; }
    QString checkMsg() const { return url("/vol/checkMsg.asp?p=1234"); }

    support::TestServices ts;
    Fake service;
    OnlineHosts hosts;
    OnlineConfig config;

private:
    std::unique_ptr<OnlineClient> m_client;
};

}  // namespace

TEST_F(OnlineClientTest, LogsInOnceAndSignsWhatItSends) {
    QSignalSpy busy(&client(), &OnlineClient::busyChanged);
    EXPECT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    EXPECT_EQ(client().sessionKey(), QByteArray("AB12CD34"));
    EXPECT_EQ(busy.count(), 2);

    // Values that need escapes, and a caller's escape that Qt would otherwise rewrite: the raw target the
    // service receives is the signed text, byte for byte.
    service.setPage("/vol/log.asp", "LOGGED");
    const QString logUrl =
        url("/vol/log.asp?p=1234&t=") + QString::fromLatin1(queryValue(QString::fromUtf8("a b/é&x"))) + "%7e";
    EXPECT_EQ(client().httpGetSigned(logUrl), "LOGGED");
    EXPECT_EQ(service.loginCount(), 1);
    const QByteArray wire = wireText(logUrl);
    const QByteArray sent = withSeckey(wire, seckeyToken("AB12CD34", *signedQuery(wire, Method::Get), wire, kSeeds));
    EXPECT_EQ(service.calls().last().target, sent.mid(sent.indexOf('/')));

    // A POST carries its body unsigned; a URL with the scheme in front works the same.
    service.setPage("/vol/authUp.asp", [](const Fake::Call& c) { return "GOT " + c.body; });
    EXPECT_EQ(client().httpPostSigned("http://" + url("/vol/authUp.asp"), "cm=1234&tipo=A&li=x"),
              "GOT cm=1234&tipo=A&li=x");
    EXPECT_EQ(service.calls().last().method, QByteArray("POST"));

    for (const auto& call : service.calls()) {
        if (call.kind == Fake::Kind::Signed) {
            EXPECT_TRUE(call.checkValid) << call.target.toStdString();
        }
    }
    EXPECT_EQ(service.loginCount(), 1);
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
    EXPECT_TRUE(ts.dialogs.shown().isEmpty());
}

TEST_F(OnlineClientTest, RefusedLoginSendsNothingElse) {
    struct Case {
        const char* name;
        std::function<void(Fake&, OnlineConfig&)> script;
    };
    const Case cases[] = {
        {"unknown customer code", [](Fake&, OnlineConfig& c) { c.machineCode = "9999"; }},
        {"comma missing", [](Fake& f, OnlineConfig&) { f.queueLoginReply("AB,12;CD,34"); }},
        {"empty reply", [](Fake& f, OnlineConfig&) { f.queueLoginReply(""); }},
        {"HTTP 500", [](Fake& f, OnlineConfig&) { f.failNext(Fake::Fault::Status500, 1, Fake::Scope::Login); }},
        {"dropped", [](Fake& f, OnlineConfig&) { f.failNext(Fake::Fault::Drop, 1, Fake::Scope::Login); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearCalls();
        config.machineCode = "1234";
        c.script(service, config);
        EXPECT_EQ(client().httpGetSigned(checkMsg()), QString());
        EXPECT_TRUE(client().sessionKey().isEmpty());
        for (const auto& call : service.calls()) EXPECT_EQ(call.kind, Fake::Kind::Login) << call.target.toStdString();
    }

    // The "Test" button's login: an accepted reply replaces the key, a refused one keeps it.
    config.machineCode = "1234";
    ASSERT_TRUE(client().onlineLogin(url("/vol/")));
    EXPECT_EQ(client().sessionKey(), QByteArray("AB12CD34"));
    service.queueLoginReply("ZZ,ZZ,ZZ");
    EXPECT_FALSE(client().onlineLogin(url("/vol/")));
    EXPECT_EQ(client().sessionKey(), QByteArray("AB12CD34"));
}

TEST_F(OnlineClientTest, LoginGoesToTheOnlineServiceWhenTheUrlHasNoVol) {
    Fake cloud;
    ASSERT_TRUE(cloud.listen());
    cloud.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
    hosts.onlineService = "127.0.0.1:1";  // nobody listens: the login fails
    const QString command = cloud.host() + "/servlet/cli?cmd=10203&ac=K";
    EXPECT_EQ(client().httpGetSigned(command), QString());
    EXPECT_TRUE(cloud.calls().isEmpty());
    EXPECT_TRUE(service.calls().isEmpty());
}

TEST_F(OnlineClientTest, RequestsWithNothingToSignAreNotSent) {
    EXPECT_EQ(client().httpGetSigned(url("/vol/index.html")), QString());
    EXPECT_EQ(service.loginCount(), 1);  // the login still happened
    EXPECT_EQ(client().httpPostSigned(url("/vol/cli?cmd=1"), "x=1"), QString());
    EXPECT_EQ(service.calls().size(), 1);
}

TEST_F(OnlineClientTest, FailureModesOfASignedRequest) {
    ASSERT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    struct Case {
        Fake::Fault fault;
        QString reply;
    };
    const Case cases[] = {
        {Fake::Fault::Drop, "0"},        {Fake::Fault::Status500, "0"}, {Fake::Fault::Redirect302, "0"},
        {Fake::Fault::Auth401, "0"},     {Fake::Fault::ProxyAuth407, "0"}, {Fake::Fault::Empty, ""},
        {Fake::Fault::Gzipped, "0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.fault));
        service.failNext(c.fault);
        EXPECT_EQ(client().httpGetSigned(checkMsg()), c.reply);
        EXPECT_FALSE(client().isBusy());
        // The session survives: the next request goes through without a new login.
        EXPECT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    }
    EXPECT_EQ(service.loginCount(), 1);
    EXPECT_TRUE(service.callsTo("/vol/redirected.asp").isEmpty());
    EXPECT_TRUE(ts.dialogs.shown().isEmpty());
}

// A failed request tells where it went and why, never what opens the account: no value of its query (the cloud
// key, an activation password, the check value), no user or password written before the host or in the proxy's
// address, in the event log or in the reason every box and notice about it carries.
TEST_F(OnlineClientTest, AFailedRequestTellsNoSecretInTheLogOrTheReason) {
    ASSERT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");  // logged in: what fails is the request itself
    const QString query = "/servlet/cli?cmd=10202&ac=KEYac7731&pw=Attiva55";
    const QStringList secrets = {"KEYac7731", "Attiva55", "seckey", "Pw0rdX7", "anna"};
    const QString proxyPort = QString::number(service.port());
    struct Case {
        const char* name;
        QString url;
        std::function<void(OnlineConfig&)> arrange;
        QString shown;   // the address as the log line gives it
        QString reason;  // part of the reason
    };
    const Case cases[] = {
        {"mistyped port", "127.0.0.1:80a" + query, {}, "http://127.0.0.1:80a/servlet/cli",
         "indirizzo non valido: http://127.0.0.1:80a/servlet/cli"},
        {"mistyped port, user and password before the host", "anna:Pw0rdX7@127.0.0.1:80a" + query, {},
         "http://127.0.0.1:80a/servlet/cli", "indirizzo non valido: http://127.0.0.1:80a/servlet/cli"},
        {"user and password before the host, refused connection", "http://anna:Pw0rdX7@127.0.0.1:1" + query, {},
         "http://127.0.0.1:1/servlet/cli", "127.0.0.1"},
        {"proxy that refuses its credentials", "online.test" + query,
         [&](OnlineConfig& c) {
             service.requireProxyCredentials("fleet", "right");
             c.proxyAuto = false;
             c.proxyHost = "127.0.0.1";
             c.proxyPort = proxyPort;
             c.proxyUser = "anna";
             c.proxyPassword = "Pw0rdX7";
         },
         "http://online.test/servlet/cli", "407"},
        {"system proxy with its password, of a kind not served", "online.test" + query,
         [](OnlineConfig& c) {
             c.proxyAuto = true;
             qputenv("http_proxy", "ftp://anna:Pw0rdX7@127.0.0.1:1");
         },
         "http://online.test/servlet/cli", "ftp://127.0.0.1:1"},
    };
    support::ScopedEnvironment systemProxy("http_proxy", {});
    const OnlineConfig usual = config;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config = usual;
        if (c.arrange) c.arrange(config);
        QFile::remove(ts.tmp.file("VIREO.LOG"));
        EXPECT_EQ(client().httpGetSigned(c.url), "0");
        const QString log = QString::fromLatin1(ts.tmp.read("VIREO.LOG"));
        const QString box = client().withFailureReason("Connessione a internet fallita");
        EXPECT_TRUE(log.contains("HTTP " + c.shown + ": ")) << log.toStdString();
        EXPECT_TRUE(box.contains(c.reason)) << box.toStdString();
        for (const QString& secret : secrets) {
            EXPECT_FALSE(log.contains(secret)) << log.toStdString();
            EXPECT_FALSE(box.contains(secret)) << box.toStdString();
        }
    }
}

// Every answer is whole or cut by one rule. One that announced its length is whole at that length, whatever its last
// byte. One that ended where its connection closed is whole when its last line has its end (LF, CR LF or a CR
// alone), and otherwise a failed request: nothing of it given, its reason logged with the address and kept for the
// box that tells it. One short of the length it announced fails the same way.
TEST_F(OnlineClientTest, AnAnswerEndedByTheCloseIsWholeOnlyWithItsLastLineEnd) {
    ASSERT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    using Ending = Fake::Ending;
    const struct Case {
        const char* name;
        QByteArray page;
        Ending ending;
        qsizetype keep;      // the bytes sent of an answer ended by the close
        const char* reason;  // nullptr: whole; otherwise part of the failure's reason
    } cases[] = {
        {"announced, its last line without an end", "MSG:a\nMSG:b", Ending::Whole, 0, nullptr},
        {"closed after a LF", "MSG:a\nMSG:b\n", Ending::CutByClose, 12, nullptr},
        {"closed after a CR LF", "MSG:a\r\nMSG:b\r\n", Ending::CutByClose, 14, nullptr},
        {"closed after a CR alone", "MSG:a\rMSG:b\r", Ending::CutByClose, 12, nullptr},
        {"closed inside its last line", "MSG:a\nMSG:b\n", Ending::CutByClose, 9, kReplyCutReason},
        {"closed short of its announced length", "MSG:a\nMSG:b\n", Ending::ShortOfLength, 9, ""},
    };
    QByteArray page;
    Ending ending = Ending::Whole;
    qsizetype keep = 0;
    const auto answer = [&](const Fake::Call&) { return service.answerEnding(page, ending, keep); };
    service.setPage("/vol/checkMsg.asp", answer);
    service.setUnsignedPage("/manutenzione.txt", answer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        page = c.page;
        ending = c.ending;
        keep = c.keep;
        QFile::remove(ts.tmp.file("VIREO.LOG"));
        const QString signedReply = client().httpGetSigned(checkMsg());
        const QString failure = client().lastFailure();
        const QString plain = client().plainGet(url("/manutenzione.txt"), 30000);
        const QString log = QString::fromLatin1(ts.tmp.read("VIREO.LOG"));
        if (!c.reason) {
            const QString whole = QString::fromLatin1(c.page.left(c.ending == Ending::Whole ? c.page.size() : c.keep));
            EXPECT_EQ(signedReply, whole);
            EXPECT_EQ(plain, whole);
            EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
            EXPECT_TRUE(log.isEmpty()) << log.toStdString();
            continue;
        }
        EXPECT_EQ(signedReply, "0");
        EXPECT_EQ(plain, "");
        EXPECT_FALSE(failure.isEmpty());
        EXPECT_TRUE(failure.contains(QLatin1String(c.reason))) << failure.toStdString();
        EXPECT_TRUE(log.contains("HTTP http://" + service.host() + "/vol/checkMsg.asp: " + failure)) << log.toStdString();
        EXPECT_TRUE(log.contains("HTTP http://" + service.host() + "/manutenzione.txt: ")) << log.toStdString();
    }
    // The session outlived every cut answer.
    EXPECT_EQ(service.loginCount(), 1);
    EXPECT_TRUE(ts.dialogs.shown().isEmpty());
}

TEST_F(OnlineClientTest, AnswerPastTheLimitIsAbandonedAndEmpty) {
    ASSERT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    ts.clock.setScale(0.01);  // the 30 s limit lasts 300 ms
    // The answer is held until the call has given up, however slow the machine: it never beats the limit. Only a
    // call that ignored its limit would meet it, 20 s on (a bound against a hang, far past the scaled 300 ms).
    service.failNext(Fake::Fault::Held);
    QTimer::singleShot(20000, &client(), [this] { service.releaseHeld(); });
    QSignalSpy busy(&client(), &OnlineClient::busyChanged);
    EXPECT_EQ(client().httpGetSigned(checkMsg()), QString());
    // The verdict is the client's own: the peer answers in this thread, between the client's waits, so on a busy
    // machine the 300 ms may pass before it has read the request at all.
    EXPECT_LE(service.heldCount(), 1);
    EXPECT_TRUE(client().lastFailure().contains("timed out") || client().lastFailure().contains("tempo scaduto"))
        << qPrintable(client().lastFailure());
    service.releaseHeld();
    EXPECT_EQ(busy.count(), 2);
    EXPECT_EQ(client().sessionKey(), QByteArray("AB12CD34"));
    EXPECT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
}

TEST_F(OnlineClientTest, ClosedSessionIsForgottenOnceAndTheNextRequestLogsInAgain) {
    ASSERT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    service.failNext(Fake::Fault::SessionClosed);
    const QString spm = client().httpGetSigned(checkMsg());
    EXPECT_TRUE(spm.startsWith("SPM")) << qPrintable(spm);
    EXPECT_TRUE(client().sessionKey().isEmpty());
    EXPECT_EQ(ts.dialogs.texts(), QStringList{"Session Closed!"});

    service.setNextSessionKey("EF56GH78");
    EXPECT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    EXPECT_EQ(client().sessionKey(), QByteArray("EF56GH78"));
    EXPECT_EQ(service.loginCount(), 2);
    EXPECT_EQ(ts.dialogs.shown().size(), 1);

    // A session the service dropped on its side answers "SPM" as well.
    service.closeAllSessions();
    EXPECT_TRUE(client().httpGetSigned(checkMsg()).startsWith("SPM"));
    EXPECT_TRUE(client().sessionKey().isEmpty());
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
}

TEST_F(OnlineClientTest, RequestStartedWhileAnotherWaitsIsRefusedAndLeavesItAlone) {
    ASSERT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    service.setDelayMs(300);
    service.failNext(Fake::Fault::Delay);
    QString nested = "not run";
    QTimer::singleShot(50, &client(), [&] {
        EXPECT_TRUE(client().isBusy());
        nested = client().httpPostSigned(url("/vol/authUp.asp"), "x=1");
        EXPECT_FALSE(client().onlineLogin(url("/vol/")));
    });
    QSignalSpy busy(&client(), &OnlineClient::busyChanged);
    service.clearCalls();
    EXPECT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    EXPECT_EQ(nested, "0");
    EXPECT_EQ(busy.count(), 2);  // the refused one neither showed nor hid the connection notice
    ASSERT_EQ(service.calls().size(), 1);
    EXPECT_EQ(service.calls().first().path, "/vol/checkMsg.asp");
}

TEST_F(OnlineClientTest, ProxyChoiceAppliesToTheLoginAndEveryRequest) {
    // Manual proxy: the fake service plays the proxy; the host named in the URL never resolves. The proxy typed
    // carries every host, also one the environment's no_proxy names (a network that lets only the proxy out).
    support::ScopedEnvironment noProxy("no_proxy", "online.test,127.0.0.1");
    config.proxyAuto = false;
    config.proxyHost = "127.0.0.1";
    config.proxyPort = QString::number(service.port());
    hosts.onlineService = "online.test";
    EXPECT_EQ(client().httpGetSigned("online.test/vol/checkMsg.asp?p=1234"), "MSG:none");
    ASSERT_EQ(service.calls().size(), 2);
    for (const auto& call : service.calls()) {
        EXPECT_TRUE(call.viaProxy) << call.target.toStdString();
        EXPECT_EQ(call.host, "online.test");
    }
    EXPECT_TRUE(service.calls().last().checkValid);

    // "Proxy (auto)" ticked: the proxy fields are ignored; with no system proxy the request goes direct.
    config.proxyAuto = true;
    config.proxyPort = "1";
    EXPECT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    EXPECT_FALSE(service.calls().last().viaProxy);
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
}

TEST_F(OnlineClientTest, ManualProxySendsItsCredentialsAndTheAgent) {
    service.requireProxyCredentials("fleet", "pa:ss w0rd");
    config.proxyAuto = false;
    config.proxyHost = "127.0.0.1";
    config.proxyPort = QString::number(service.port());
    config.proxyUser = "fleet";
    config.proxyPassword = "pa:ss w0rd";
    hosts.onlineService = "online.test";
    EXPECT_EQ(client().httpGetSigned("online.test/vol/checkMsg.asp?p=1234"), "MSG:none");
    service.setPage("/vol/authUp.asp", "OK");
    EXPECT_EQ(client().httpPostSigned("online.test/vol/authUp.asp?p=1234", "a=1"), "OK");
    int served = 0;
    for (const auto& call : service.calls()) {
        EXPECT_EQ(call.headers.value("user-agent"), hosts.agent.toLatin1()) << call.target.toStdString();
        served += !call.proxyChallenged;
    }
    EXPECT_EQ(served, 3);  // the login, the GET and the POST, each with the credentials
    EXPECT_EQ(service.loginCount(), 1);
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
}

TEST_F(OnlineClientTest, ProxyCredentialsThatDoNotSatisfyTheProxyEndTheRequest) {
    // Logged in past the proxy first, so that what fails is the signed request itself.
    ASSERT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    service.requireProxyCredentials("fleet", "right");
    config.proxyAuto = false;
    config.proxyHost = "127.0.0.1";
    config.proxyPort = QString::number(service.port());
    const struct {
        const char* user;
        const char* password;
    } cases[] = {{"fleet", "wrong"}, {"", ""}, {"other", "right"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user + std::string("/") + c.password);
        config.proxyUser = c.user;
        config.proxyPassword = c.password;
        service.clearCalls();
        EXPECT_EQ(client().httpGetSigned(checkMsg()), "0");
        EXPECT_FALSE(client().isBusy());
        ASSERT_FALSE(service.calls().isEmpty());
        for (const auto& call : service.calls()) EXPECT_TRUE(call.proxyChallenged);
    }
    // Put right on the main window, the password applies to the next request.
    config.proxyUser = "fleet";
    config.proxyPassword = "right";
    EXPECT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
    EXPECT_TRUE(ts.dialogs.shown().isEmpty());
}

TEST_F(OnlineClientTest, ProxyAutoTakesTheSystemProxy) {
    // On Linux the system's proxy settings are the usual environment variables.
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(service.port()));
    config.proxyAuto = true;
    config.proxyHost = "127.0.0.1";
    config.proxyPort = "1";  // the manual fields are not used
    hosts.onlineService = "online.test";
    EXPECT_EQ(client().httpGetSigned("online.test/vol/checkMsg.asp?p=1234"), "MSG:none");
    {
        // The system's choice is the environment's whole: a host its no_proxy names goes direct.
        support::ScopedEnvironment noProxy("no_proxy", "127.0.0.1");
        EXPECT_EQ(client().httpGetSigned(checkMsg()), "MSG:none");
        EXPECT_FALSE(service.calls().last().viaProxy);
    }
    if (saved.isNull()) qunsetenv("http_proxy");
    else qputenv("http_proxy", saved);
    ASSERT_EQ(service.calls().size(), 3);
    for (const auto& call : service.calls().mid(0, 2)) {
        EXPECT_TRUE(call.viaProxy) << call.target.toStdString();
        EXPECT_EQ(call.host, "online.test");
    }
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
}

TEST_F(OnlineClientTest, ProxyPortThatIsNotANumberMeansPort80) {
    QTcpServer proxy80;
    if (!proxy80.listen(QHostAddress::LocalHost, 80)) GTEST_SKIP() << "port 80 cannot be opened here";
    QByteArray firstLine;
    QObject::connect(&proxy80, &QTcpServer::newConnection, &proxy80, [&] {
        QTcpSocket* s = proxy80.nextPendingConnection();
        QObject::connect(s, &QTcpSocket::readyRead, s, [&firstLine, s] {
            if (firstLine.isEmpty() && s->canReadLine()) firstLine = s->readLine().trimmed();
            s->close();
        });
    });
    config.proxyAuto = false;
    config.proxyHost = "127.0.0.1";
    config.proxyPort = "abc";
    hosts.onlineService = "online.test";
    EXPECT_EQ(client().httpGetSigned("online.test/vol/checkMsg.asp?p=1234"), QString());
    EXPECT_EQ(firstLine, QByteArray("GET http://online.test/vol/auth.asp?p=1234 HTTP/1.1"));
}

TEST(OnlineUrlText, TheWireTextGoesOutUnchangedForEveryByte) {
    // Every byte, raw and as an escape, in the path and in the query: what goes on the wire must be the text
    // that was signed.
    peers::HttpServer server;
    ASSERT_TRUE(server.listen());
    support::FixedClock clock;
    platform::Http http(clock, [] { return platform::HttpProxy{}; });
    const QByteArray host = "127.0.0.1:" + QByteArray::number(server.port());
    for (int b = 0; b < 256; ++b) {
        const QByteArray raw(1, static_cast<char>(b));
        const QByteArray escaped = "%" + QByteArray::number(b, 16).rightJustified(2, '0');
        // A bare '@' in a path reads two ways (a password's): such an address is refused; no page of the service has one.
        const QByteArray inPath = b == '@' ? escaped : raw;
        const QByteArray cp = host + "/vol/p" + inPath + "q.asp?x=" + raw + "&y=" + escaped + "&z=" + escaped.toUpper();
        const QByteArray wire = wireText(platform::cp1252::decode(cp));
        SCOPED_TRACE(b);
        EXPECT_EQ(wireUrl(wire), "http://" + wire);
        http.getAndWait(wireUrl(wire), 5000);
        ASSERT_FALSE(server.requests().isEmpty());
        EXPECT_EQ(server.requests().last().target, wire.mid(wire.indexOf('/')));
    }
    EXPECT_EQ(server.requests().size(), 256);
    EXPECT_EQ(wireUrl("https://h.test/a.asp"), QByteArray("https://h.test/a.asp"));
}
