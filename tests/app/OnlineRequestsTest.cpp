// What the main program puts on the wire, against the fake online service (which also plays the proxy): the
// proxy the user has just typed, the cloud box and the connection check's site named in [Hosts], the query texts
// as the service's interface writes them; and a refused certificate told with its reason.
#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "HttpServer.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "ScopedEnvironment.h"
#include "TestCertificate.h"
#include "HangingLookup.h"

#include "platform/TextFile.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <optional>

namespace {

using Fake = peers::FakeOnlineService;

struct OnlineStation {
    support::RunningProgram p;
    Fake service;
    peers::FakeCloudBox box{service};
    peers::HttpServer site;  // the public site of the connection check

    // `data`: lines of section Data; `cloudBox`: the cloud box host of [Hosts].
    explicit OnlineStation(const QByteArray& data = {}, QByteArray cloudBox = "cloudbox.test") {
        EXPECT_TRUE(service.listen());
        EXPECT_TRUE(site.listen());
        site.setHandler([](const peers::HttpServer::Request&) {
            peers::HttpServer::Response r;
            r.body = "<html>home</html>";
            return r;
        });
        service.setSeeds({'s', 'v', 'w'});
        service.addAccount("7345");
        service.setPage("/vol/log.asp", "OK");
        service.setPage("/vol/checkMsg.asp", "NOP");
        box.setReply("12003", "12100\n");
        p.t.tmp.write("vol.def", "7345\r\n");
        const QByteArray host = service.host().toLatin1();
        // No HostZubox: the cloud box is the one [Hosts] names.
        cloudBox.replace("PORT", QByteArray::number(service.port()));
        p.start("AutKey=KEY1\r\n" + data + "[Hosts]\r\nOnlineService=" + host + "\r\nMakerWeb=" + host +
                "\r\nCloudBox=" + cloudBox + "\r\nConnectionCheck=127.0.0.1:" + QByteArray::number(site.port()) +
                "\r\n[Online]\r\nSeeds=svw\r\n");
    }
    void type(const char* field, const QString& text) { p.find<QLineEdit>(field)->setText(text); }
};

}  // namespace

TEST(OnlineRequests, TheProxyTypedAMomentAgoCarriesTheCommandToTheCloudBoxOfHosts) {
    // Whatever hosts the environment's no_proxy names: a proxy typed carries every request.
    support::ScopedEnvironment noProxy("no_proxy", "cloudbox.test,127.0.0.1");
    OnlineStation s;
    s.service.requireProxyCredentials(QStringLiteral("mario"), QStringLiteral("segreta"));
    auto* cover = s.p.find("PanelNascondiProxy");
    s.p.find("PanelZuBoX")->show();
    s.p.main().resize(1366, 768);
    s.p.main().show();
    auto* host = s.p.find<QLineEdit>("ProxyHostEdit");
    EXPECT_TRUE(cover->isVisible());  // "Proxy (auto)" ticked: the fields are covered
    for (const char* field : {"ProxyHostEdit", "ProxyPortEdit", "ProxyUsernameEdit", "ProxyPasswordEdit"}) {
        auto* edit = s.p.find(field);
        EXPECT_TRUE(cover->geometry().contains(edit->geometry())) << field;
        EXPECT_FALSE(edit->isEnabled()) << field;
    }

    // The user moves to the check box, unticks it and types the proxy: nothing is saved before the request.
    s.p.main().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&s.p.main()));
    s.p.find("CheckBoxProxy")->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(host->isEnabled());
    s.p.click("CheckBoxProxy");
    EXPECT_FALSE(cover->isVisible());
    s.type("ProxyHostEdit", QStringLiteral("127.0.0.1"));
    s.type("ProxyPortEdit", QString::number(s.service.port()));
    s.type("ProxyUsernameEdit", QStringLiteral("mario"));
    s.type("ProxyPasswordEdit", QStringLiteral("segreta"));
    s.p.click("BitBtnCkInternet");

    const auto commands = s.box.commandsOf("12003");
    ASSERT_EQ(commands.size(), 1);
    EXPECT_TRUE(commands[0].signedOk);
    // Qt answers the proxy's challenge with the typed user and password: the served call is the second one.
    QList<Fake::Call> calls;
    for (const auto& c : s.service.callsTo("/servlet/cli"))
        if (!c.proxyChallenged) calls.append(c);
    ASSERT_EQ(calls.size(), 1);
    EXPECT_TRUE(calls[0].viaProxy);  // an absolute-form request line at the proxy
    EXPECT_EQ(calls[0].host, "cloudbox.test");
    EXPECT_TRUE(calls[0].target.startsWith("http://cloudbox.test/servlet/cli?cmd=12003&ac=KEY1,")) << calls[0].target.constData();

    // The address of [Hosts] is the one the settings keep (the save at exit and after each download page).
    s.p.main().saveSettings();
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("\r\nHostZubox=http://cloudbox.test/servlet/\r\n"));
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("\r\nProxyAuto=0\r\nProxyHost=127.0.0.1\r\n"));
}

// A user and password written into an address or a proxy in a shape that reads two ways (a '?', '#' or '/' in the
// password, an '@' in it too), through each place a user names one: the connection test refuses the request before
// any name is looked up (the host a password would give never answers a lookup here), and no text the program
// writes, shows or hands another program holds a part of them.
TEST(OnlineRequests, ACredentialInAnAddressOrProxyOfAnyShapeReachesNoTextAndNoLookup) {
    const struct Case {
        const char* name;
        const char* variable;  // the system's proxy variable set, if any
        QByteArray value;      // PORT: the service's port
        QByteArray data;       // lines of section Data
        QByteArray cloudBox;   // the cloud box host of [Hosts]
    } cases[] = {
        {"cloud box of [Hosts]", nullptr, {}, {}, "HUser73:HPwA@hpwb.test?x=1@127.0.0.1:PORT"},
        {"cloud box of [Hosts], '#' in the password", nullptr, {}, {}, "http://HUser73:HPwA#k=1@127.0.0.1:PORT"},
        {"typed proxy", nullptr, {}, "ProxyAuto=0\r\nProxyHost=HUser73:HPwA@hpwb.test?x=1@127.0.0.1\r\nProxyPort=PORT\r\n",
         "cloudbox.test"},
        {"typed proxy, '/' in the password", nullptr, {},
         "ProxyAuto=0\r\nProxyHost=http://HUser73:HPwA/1@127.0.0.1\r\nProxyPort=PORT\r\n", "cloudbox.test"},
        {"system proxy", "http_proxy", "http://HUser73:HPwA?k=7@127.0.0.1:PORT/", {}, "cloudbox.test"},
        {"system proxy for every scheme", "all_proxy", "http://HUser73:HPwA@hpwb.test#x@127.0.0.1:PORT/", {},
         "cloudbox.test"},
    };
    support::HangingLookup hanging("hpwb.test");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::ScopedEnvironment http("http_proxy", {});
        support::ScopedEnvironment all("all_proxy", {});
        peers::HttpServer probe;  // for the port only: the stations below listen on their own
        ASSERT_TRUE(probe.listen());
        const QByteArray port = QByteArray::number(probe.port());
        std::optional<support::ScopedEnvironment> proxy;
        if (c.variable) proxy.emplace(c.variable, QByteArray(c.value).replace("PORT", port));
        OnlineStation s(QByteArray(c.data).replace("PORT", port), c.cloudBox);
        s.p.click("BitBtnCkInternet");
        EXPECT_TRUE(s.box.commandsOf("12003").isEmpty());
        EXPECT_TRUE(probe.requests().isEmpty());
        const QString log = platform::text::fromDisk(s.p.t.tmp.read("VIREO.LOG"));
        EXPECT_TRUE(log.contains(QLatin1String(" non valido"))) << log.toStdString();
        const QString told = log + platform::text::fromDisk(s.p.t.tmp.read("avvisi.txt")) +
                             platform::text::fromDisk(s.p.t.tmp.read("lasthost.txt")) +
                             s.p.t.dialogs.texts().join(QLatin1Char('\n')) + s.p.t.urls.opened.join(QLatin1Char('\n'));
        for (const char* secret : {"HUser73", "HPwA", "hpwb"})
            EXPECT_FALSE(told.contains(QLatin1String(secret), Qt::CaseInsensitive)) << told.toStdString();
        EXPECT_EQ(hanging.started(), 0);
    }
}

TEST(OnlineRequests, TheCloseTimeLogGoesAsWrittenSignedOverTheSameBytes) {
    OnlineStation s;
    s.p.main().close();
    const auto logged = s.service.callsTo("/vol/log.asp");
    ASSERT_EQ(logged.size(), 1);
    // Commas as they are; only the blanks of the title are encoded, and the check value covers these bytes.
    const QByteArray title = s.p.ctx.state().programVersionTitle.toLatin1().replace(" ", "%20");
    EXPECT_EQ(logged[0].target, "/vol/log.asp?p=734500_WVF,START," + title + "&seckey=" + logged[0].seckey);
    EXPECT_TRUE(logged[0].checkValid);
    EXPECT_TRUE(s.service.problems().isEmpty()) << qPrintable(s.service.problems());
}

TEST(OnlineRequests, AnEmptyCloudReplyIsCheckedAgainstTheSiteOfTheSettings) {
    OnlineStation s;
    s.p.ctx.settings().hostZubox = s.service.baseUrl() + QStringLiteral("/servlet/");
    s.box.setReply("12003", "");
    s.p.click("BitBtnCkInternet");
    // The site of [Hosts] ConnectionCheck answered: the connection is there, and the reply is the service's fault.
    EXPECT_EQ(s.site.requests().size(), 1);
    const QString error = s.p.ctx.messages().text(470) + QLatin1Char(':');
    EXPECT_EQ(s.p.t.dialogs.texts(), QStringList({error, QStringLiteral("Test Ok")}));
}

TEST(OnlineRequests, AnUntrustedCertificateIsToldWithTheBoxAndInTheLog) {
    support::RunningProgram p;
    const auto stranger = support::TestCertificate::make(p.t.tmp, QStringLiteral("stranger"));
    if (!stranger) GTEST_SKIP() << "the openssl command cannot make a test certificate here";
    peers::HttpServer impostor;
    ASSERT_TRUE(impostor.listenTls(stranger->certificate, stranger->key));
    const QByteArray host = impostor.baseUrl().toLatin1();
    p.start("[Hosts]\r\nOnlineService=" + host + "\r\nMakerWeb=" + host + "\r\n");
    // The notice waits one second of program time: a handshake that a loaded machine slows must fail on the
    // certificate, not on that limit.
    p.t.clock.setScale(20.0);
    p.click("BitBtnCkInternet");
    const QStringList shown = p.t.dialogs.texts();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].startsWith(p.ctx.messages().text(467) + QStringLiteral("\nSSL certificate problem"))) << shown[0].toStdString();
    // Each refused request has its line: the notice and the login, with their addresses and the reason.
    const QByteArray log = p.t.tmp.read("VIREO.LOG");
    EXPECT_TRUE(log.contains("HTTP " + host + "/manutenzione.txt: SSL certificate problem")) << log.constData();
    EXPECT_TRUE(log.contains("HTTP " + host + "/vol/auth.asp: SSL certificate problem")) << log.constData();
    EXPECT_TRUE(impostor.requests().isEmpty());
}
