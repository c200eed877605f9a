// The session with the online service: host discovery with its fallbacks, the code probe over the four hosts,
// the login, the signed GET with the companion's rules, the proxy, the code's editions and the service lock.
#include "CompanionFixture.h"
#include "Printing.h"
#include "ScopedEnvironment.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QPlainTextEdit>

using support::CompanionFixture;
using Fake = peers::FakeOnlineService;

namespace {

struct Session : CompanionFixture {
    // A window with code 1234 whose session is opened by hand.
    companion::THttpTestForm& created() {
        create();
        find<QLineEdit>("CodMacEdit")->setText("1234");
        return *form;
    }
    void discoveryAnswers(const QByteArray& reply) {
        service.setUnsignedPage("/vol/host.asp", reply);
    }
    int hostIndex() { return find<QComboBox>("ComboBoxHost")->currentIndex(); }
};

}  // namespace

TEST_F(Session, StartOpensTheSessionTwiceOnTheDiscoveredHost) {
    writeSettings();
    auto& f = start();
    EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();
    EXPECT_EQ(service.loginCount(), 2);
    EXPECT_TRUE(f.session().hasSession());
    EXPECT_EQ(text("URLEdit"), hosts[0] + "/vol/");
    const auto discovery = service.callsTo("/vol/host.asp");
    ASSERT_EQ(discovery.size(), 2);
    EXPECT_EQ(discovery[0].query("DEV"), "CLI_VIREO");
    EXPECT_EQ(discovery[0].query("VER"), "VOLSW_02.03.13");
    EXPECT_TRUE(service.problems().isEmpty()) << service.problems().toStdString();
    EXPECT_TRUE(find<QWidget>("GetButton")->hasFocus() || !f.isVisible());
}

TEST_F(Session, HostChoiceDiscoveryFallbackAndProbe) {
    // Discovery down, lasthost.txt names host 3 (index 2), which holds the code: no box. The file keeps the host
    // without the user and password its entry carries: the entry is the host chosen.
    options.hosts.onlineServiceModel3 = "HUser73:HPwA@" + hosts[2];
    service.servePlantHosts({{"1234", hosts[2]}});
    discoveryAnswers("");
    ts.tmp.write("lasthost.txt", hosts[2].toLatin1());
    auto& f = created();
    EXPECT_TRUE(f.session().connectOnlineService());
    EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();
    EXPECT_EQ(f.session().base(), "HUser73:HPwA@" + hosts[2] + "/vol/");
    EXPECT_EQ(hostIndex(), 2);
    EXPECT_EQ(service.callsTo("/vol/listaImpianti.asp").size(), 1);  // the first probe found the code

    // Discovery names host 1, whose probe says "errore"; host 2 holds the code.
    QFile::remove(ts.tmp.file("lasthost.txt"));
    service.servePlantHosts({{"1234", hosts[1]}});
    discoveryAnswers("*VR*1HOST:" + hosts[0].toLatin1());
    EXPECT_TRUE(f.session().connectOnlineService());
    EXPECT_EQ(f.session().base(), hosts[1] + "/vol/");
    EXPECT_EQ(hostIndex(), 1);
    EXPECT_TRUE(ts.dialogs.texts().isEmpty());

    // No host knows the code: message 26 once, no login.
    service.servePlantHosts({});
    service.clearCalls();
    EXPECT_FALSE(f.session().connectOnlineService());
    EXPECT_EQ(ts.dialogs.texts(), QStringList({"HOST ERROR:*VR*0HOST:", f.messages().text(26)}));
    EXPECT_EQ(service.callsTo("/vol/listaImpianti.asp").size(), 5);
    EXPECT_EQ(service.callsTo("/vol/auth.asp").size(), 0);
}

// The discovered host ends at its line's end, whichever it is: the text of a next line is no part of it.
TEST_F(Session, TheDiscoveredHostEndsAtItsLineEnd) {
    service.servePlantHosts({{"1234", hosts[1]}});
    auto& f = created();
    for (const char* end : {"\r\n", "\n", "\r"}) {
        SCOPED_TRACE(QByteArray(end).toPercentEncoding().toStdString());
        ts.dialogs.clear();
        service.clearCalls();
        discoveryAnswers("*VR*1HOST:" + hosts[1].toLatin1() + end + "SERVER OK" + end);
        EXPECT_TRUE(f.session().connectOnlineService());
        EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();
        EXPECT_EQ(f.session().base(), hosts[1] + "/vol/");
        EXPECT_EQ(service.callsTo("/vol/listaImpianti.asp").size(), 1);  // the host named holds the code
    }
}

// host.asp's reply is not signed and any account of the folder can write lasthost.txt: a host either names outside
// the four gets no request (neither the probe with the code nor the login); the four are probed instead.
TEST_F(Session, HostOutsideTheListIsRefused) {
    const QString foreign = service.addHost();
    ASSERT_FALSE(foreign.isEmpty());
    auto& f = created();
    const struct {
        QByteArray discovery, lastHost;
    } cases[] = {
        {"*VR*1HOST:" + foreign.toLatin1() + " \r\n", {}},
        {"", foreign.toLatin1()},  // discovery down: lasthost.txt's host
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.discovery.isEmpty() ? "lasthost.txt" : "host.asp");
        discoveryAnswers(c.discovery);
        ts.tmp.write("lasthost.txt", c.lastHost);
        ts.dialogs.clear();
        service.clearCalls();
        EXPECT_TRUE(f.session().connectOnlineService());
        EXPECT_EQ(ts.dialogs.texts(),
                  QStringList({"HOST UNKNOW!!!:" + (c.discovery.isEmpty() ? "*VR*1HOST:" + c.lastHost : c.discovery)}));
        EXPECT_EQ(f.session().base(), hosts[0] + "/vol/");
        for (const auto& call : service.calls()) EXPECT_NE(call.host, foreign) << call.target.constData();
        EXPECT_EQ(service.callsTo("/vol/auth.asp").size(), 1);
    }
}

TEST_F(Session, LoginReplies) {
    auto& f = created();
    service.queueLoginReply("");
    EXPECT_FALSE(f.session().connectOnlineService());
    EXPECT_EQ(ts.dialogs.texts(), QStringList({f.messages().text(67)}));

    ts.dialogs.clear();
    service.queueLoginReply("ab,cd,efgh");
    EXPECT_FALSE(f.session().connectOnlineService());
    EXPECT_FALSE(f.session().hasSession());
    EXPECT_TRUE(ts.dialogs.texts().isEmpty());

    service.queueLoginReply("ab,cd,ef,gh");
    EXPECT_TRUE(f.session().connectOnlineService());
    service.setPage("/vol/p.asp", "P");
    EXPECT_EQ(f.session().httpGetSigned(f.session().base() + "p.asp", 1000), "P");
    EXPECT_EQ(service.calls().last().sessionKey, "abcdefgh");
}

TEST_F(Session, SignedGetFollowsTheCompanionsRules) {
    auto& f = created();
    service.setPage("/vol/p.asp", [](const Fake::Call& c) { return "x=" + c.query("x").toLatin1(); });
    const QString base = hosts[0] + "/vol/";
    EXPECT_EQ(f.session().httpGetSigned(base + "p.asp", 5000), "x=");
    EXPECT_TRUE(service.calls().last().target.startsWith("/vol/p.asp?seckey="));
    EXPECT_EQ(f.session().httpGetSigned(base + "p.asp?x=1", 5000), "x=1");
    EXPECT_TRUE(service.calls().last().target.startsWith("/vol/p.asp?x=1&seckey="));
    EXPECT_EQ(service.loginCount(), 1);

    // Nothing to sign: nothing is sent.
    const auto before = service.calls().size();
    EXPECT_EQ(f.session().httpGetSigned(base + "p.php?x=1", 5000), "");
    EXPECT_EQ(f.session().httpGetSigned(base + "P.ASP?x=1", 5000), "");
    EXPECT_EQ(service.calls().size(), before);

    // Failures answer "".
    service.failNext(Fake::Fault::Status500);
    EXPECT_EQ(f.session().httpGetSigned(base + "p.asp?x=1", 5000), "");

    // The service closes the session: "" and the box; the next request logs in again first.
    service.failNext(Fake::Fault::SessionClosed);
    EXPECT_EQ(f.session().httpGetSigned(base + "p.asp?x=2", 5000), "");
    EXPECT_EQ(ts.dialogs.texts(), QStringList({"Session Closed!"}));
    EXPECT_EQ(f.session().httpGetSigned(base + "p.asp?x=3", 5000), "x=3");
    EXPECT_EQ(service.loginCount(), 2);
    EXPECT_TRUE(service.problems().isEmpty()) << service.problems().toStdString();
}

TEST_F(Session, EveryRequestTakesTheProxyOfTheFieldsOrElseTheSystems) {
    const QByteArray port = QByteArray::number(service.port());
    // The typed proxy carries every host, also those the system's no_proxy names; the system's choice is the
    // environment's whole.
    const struct {
        const char* name;
        QByteArray settings;
        QByteArray httpProxy;  // the system's proxy variable (null: none)
        QByteArray noProxy;    // the system's no_proxy (null: none)
        bool viaProxy;
    } cases[] = {
        {"typed in the fields", "ProxyHost=127.0.0.1\r\nProxyPort=" + port + "\r\n", {}, "127.0.0.1", true},
        {"none typed: the system's", "ProxyHost= \r\n", "http://127.0.0.1:" + port, {}, true},
        {"none typed: the system's, which leaves the service out", "ProxyHost= \r\n", "http://127.0.0.1:" + port,
         "127.0.0.1", false},
    };
    service.setPage("/vol/log.asp", "OK");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service.clearCalls();
        support::ScopedEnvironment system("http_proxy", c.httpProxy);
        support::ScopedEnvironment direct("no_proxy", c.noProxy);
        writeSettings(c.settings);
        auto& f = start();
        f.formClose();
        ASSERT_FALSE(service.calls().isEmpty());
        for (const auto& call : service.calls()) EXPECT_EQ(call.viaProxy, c.viaProxy) << call.target.constData();
        EXPECT_TRUE(f.session().hasSession());
        form.reset();
    }
}

TEST_F(Session, CodeSelectsTheEdition) {
    struct Case {
        const char* code;
        const char* argument;
        const char* title;
        bool downloadShown;
    };
    const Case cases[] = {
        {"3456", "", "VireoOnLine", true},
        {"5500", "", "Tesk On Line", true},
        {"1500", "", "Fluvexa On Line", false},
        {"3456", "fluvex", "Fluvexa On Line", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code + std::string(" ") + c.argument);
        create(c.argument);
        find<QLineEdit>("CodMacEdit")->setText(c.code);
        EXPECT_EQ(form->windowTitle(), c.title);
        EXPECT_EQ(find<QWidget>("GetButton")->isHidden(), !c.downloadShown);
        EXPECT_EQ(text("MaskEditCodVireo"), c.code);
    }
}

TEST_F(Session, ServiceAccessCodeUnlocksTheProxyFields) {
    ts.tmp.write("vironline.ini", "[Data]\r\nCodiceServizio=777111\r\n");
    create();
    auto* password = find<QLineEdit>("EditPassword");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    password->setText("583946");
    EXPECT_FALSE(find<QWidget>("ProxyHostEdit")->isEnabled());
    password->setText("777111");
    EXPECT_TRUE(find<QWidget>("DocumentMemo")->isHidden());
    EXPECT_TRUE(find<QWidget>("ProxyPasswordEdit")->isEnabled());
    click("BitBtn1");
    EXPECT_EQ(password->text(), "");
    EXPECT_FALSE(find<QWidget>("DocumentMemo")->isHidden());
    EXPECT_FALSE(find<QWidget>("ProxyHostEdit")->isEnabled());
}
