// The main window's contacts with the online service: the user's close, the connection test, the help mail and
// the SIM report, against the fake online service and cloud box.
#include "app/ServiceWiring.h"
#include "archive/TFormReport.h"
#include "online/OnlineClient.h"

#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QUrlQuery>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

using Fake = peers::FakeOnlineService;

struct ServiceStation {
    support::RunningProgram p;
    Fake service;
    peers::FakeCloudBox box{service};

    explicit ServiceStation(bool account = true) {
        EXPECT_TRUE(service.listen());
        service.setSeeds({'s', 'v', 'w'});
        if (account) service.addAccount("7345");
        service.setPage("/vol/log.asp", "OK");
        service.setPage("/vol/checkMsg.asp", "MAIL:aggiornare il programma");
        box.setReply("12003", "12100\n");
        box.setReply("12002", "12100\n");
        p.t.tmp.write("vol.def", "7345\r\n");
        const QByteArray host = service.host().toLatin1();
        p.start("AutKey=KEY1\r\nHostZubox=" + box.hostZubox().toLatin1() + "\r\n[Hosts]\r\nOnlineService=" + host +
                "\r\nMakerWeb=" + host + "\r\nHelpAddress=aiuto@vireo.example\r\nFirmHelpAddress=aiuto@tq55.example\r\n"
                "SimServiceSite=https://sim.example/rinnovo\r\n[Online]\r\nSeeds=svw\r\n");
    }
    QString subjectOfMail() const {
        return QUrlQuery(QUrl(p.t.urls.opened.last())).queryItemValue("subject", QUrl::FullyDecoded);
    }
};

}  // namespace

TEST(ServiceOnClose, TheUsersCloseLogsAndShowsTheMessage) {
    ServiceStation s;
    s.p.ctx.state().machineCode = QStringLiteral("ab");
    s.p.main().close();
    EXPECT_EQ(s.p.ctx.state().machineCode, "0000");
    ASSERT_EQ(s.service.callsTo("/vol/log.asp").size(), 0);  // "0000" has no account: nothing sent
    EXPECT_TRUE(s.p.t.end.requested());
    EXPECT_FALSE(s.p.main().isVisible());
}

TEST(ServiceOnClose, CodeSentAsItIsAndTheMessageShown) {
    ServiceStation s;
    ASSERT_EQ(s.p.ctx.state().machineCode, "7345");
    s.p.main().close();
    ASSERT_EQ(s.service.callsTo("/vol/log.asp").size(), 1);
    EXPECT_TRUE(s.service.callsTo("/vol/log.asp").first().target.startsWith("/vol/log.asp?p=734500_WVF,START,"));
    EXPECT_EQ(s.p.t.dialogs.texts().last(), "MAIL:aggiornare il programma");
}

TEST(ServiceOnClose, NotOnAnEndRequest) {
    ServiceStation s;
    s.p.t.end.request();
    s.p.main().close();
    EXPECT_TRUE(s.service.calls().isEmpty());
}

TEST(ConnectionTest, LoginThenTheEditionsCloudDownload) {
    {
        ServiceStation s;
        s.p.click("BitBtnCkInternet");
        EXPECT_EQ(s.box.commandsOf("12003").size(), 1);
        EXPECT_EQ(s.p.t.dialogs.texts().last(), "Test Ok");
    }
    {
        ServiceStation s;
        s.p.ctx.state().editionName = QStringLiteral("ZUBOX");
        s.p.click("BitBtnCkInternet");
        EXPECT_EQ(s.box.commandsOf("12002").size(), 1);
        EXPECT_TRUE(s.box.commandsOf("12003").isEmpty());
        EXPECT_EQ(s.p.t.dialogs.texts().last(), "Test Ok");
    }
    {
        ServiceStation s(false);
        s.p.click("BitBtnCkInternet");
        EXPECT_TRUE(s.box.commands().isEmpty());
        EXPECT_EQ(s.p.t.dialogs.texts(), QStringList{s.p.ctx.messages().text(467)});
    }
}

TEST(HelpMail, SubjectAndAddressByEdition) {
    ServiceStation s;
    s.p.click("SpeedButtonAiuto");
    EXPECT_EQ(s.subjectOfMail(), "cod. 7345");
    EXPECT_TRUE(s.p.t.urls.opened.last().contains("aiuto%40vireo.example"));
    s.p.ctx.state().editionName = QStringLiteral("TARN TQ55");
    s.p.click("SpeedButtonAiuto");
    EXPECT_EQ(s.subjectOfMail(), "TQ55 cod. 7345");
    EXPECT_TRUE(s.p.t.urls.opened.last().contains("aiuto%40tq55.example"));
}

// A row of the SIM list: 167 characters and the line end.
QByteArray simRow(const QByteArray& network) {
    return QByteArray(13, '.') + "01" + QByteArray(32, '.') + QByteArray(30, 'm') + ' ' + "8988000000000000001" + ' ' +
           network + ' ' + "12/12/2024 08:30" + QByteArray(47, '.') + "\n";
}

TEST(SimReportButton, ReportInTheReportWindowAndTheRenewalButton) {
    ServiceStation s;
    s.p.t.tmp.write("lasthost.txt", s.service.host().toLatin1());
    s.service.setPage("/vol/listaSchedeVOLZusim.asp", simRow("90140"));
    s.service.setPage("/vol/1nce.asp", R"({"expiry_date":"2025-01-31 00:00:00","volume":10})");
    s.p.click("SpeedButtonZuSim");
    const QStringList lines = s.p.ctx.reportState().lines.lines();
    EXPECT_TRUE(lines.join('\n').contains(s.p.ctx.messages().text(750) + "1"));
    EXPECT_EQ(s.p.t.dialogs.texts().last(), s.p.ctx.messages().text(752));
    auto* renew = s.p.ctx.windows().formReport->findChild<QAbstractButton*>("BitBtnRinnovaZusim");
    ASSERT_TRUE(renew);
    EXPECT_FALSE(renew->isHidden());
    renew->click();
    EXPECT_EQ(s.p.t.urls.opened.last(), "https://sim.example/rinnovo");
}

// Each answer of the SIM report counts only whole: one that ended where its connection closed inside its last line
// is never read as a host, a row or a value; the report tells the failed request with its reason.
TEST(SimReportButton, ACutAnswerIsToldInTheReportAndReadAsNothing) {
    using Ending = Fake::Ending;
    const struct Case {
        const char* path;  // the page whose answer is cut
        qsizetype keep;    // the bytes of it sent
        bool listed;       // the SIM list was asked
        const char* told;  // the lines that tell it, after the SIM's lines when it was listed
    } cases[] = {
        {"/vol/host.asp", 14, false, "ERROR!"},
        {"/vol/listaSchedeVOLZusim.asp", 120, true, "ERROR!"},
        {"/vol/1nce.asp", 20, true, "?"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        ServiceStation s;
        const QHash<QString, QByteArray> pages = {
            {"/vol/host.asp", "*VR*1HOST:" + s.service.host().toLatin1() + "\r\n"},
            {"/vol/listaSchedeVOLZusim.asp", simRow("90140")},
            {"/vol/1nce.asp", R"({"expiry_date":"2025-01-31 00:00:00","volume":10})" "\n"},
        };
        for (auto page = pages.cbegin(); page != pages.cend(); ++page)
            s.service.setPage(page.key(), [&s, &c, path = page.key(), body = page.value()](const Fake::Call&) {
                return s.service.answerEnding(body, path == c.path ? Ending::CutByClose : Ending::Whole, c.keep);
            });
        s.p.click("SpeedButtonZuSim");
        const QStringList lines = s.p.ctx.reportState().lines.lines();
        const QString text = lines.join('\n');
        EXPECT_EQ(s.service.callsTo("/vol/listaSchedeVOLZusim.asp").size(), c.listed ? 1 : 0);
        EXPECT_FALSE(text.contains("HOST UNKNOW")) << text.toStdString();
        EXPECT_TRUE(text.contains(QString::fromLatin1(c.told) + "\n" + online::kReplyCutReason)) << text.toStdString();
        EXPECT_FALSE(text.contains("31-01-2025")) << text.toStdString();
        EXPECT_EQ(s.p.t.tmp.exists("voltmp.csv"), c.path == QLatin1String("/vol/1nce.asp"));
        EXPECT_TRUE(s.p.ctx.windows().formReport->findChild<QAbstractButton*>("BitBtnRinnovaZusim")->isHidden());
    }
}

// Any account of the folder can write lasthost.txt, and host.asp's reply is not signed: a host that either names
// outside the service's own gets no request (neither the machine code nor a signed call); the report tells it.
// lasthost.txt's is replaced by host.asp's choice; host.asp's ends the report.
TEST(SimReportButton, AHostOutsideTheServiceIsToldAndNotAsked) {
    enum class Named { Nothing, Foreign, ServerName };
    const struct Case {
        Named lastHost, discovered;
        int told;     // lines "HOST UNKNOW!!!:" with the foreign host
        bool listed;  // the SIM list was asked (from the service's host)
    } cases[] = {
        {Named::Foreign, Named::ServerName, 1, true},
        {Named::Nothing, Named::Foreign, 1, false},
        {Named::Foreign, Named::Foreign, 2, false},
        {Named::ServerName, Named::Foreign, 0, true},  // a host of the service: host.asp is not asked
    };
    for (const Case& c : cases) {
        const auto trace = ::testing::Message() << "case " << (&c - cases);
        SCOPED_TRACE(trace);
        ServiceStation s;
        const QString foreign = s.service.addHost();
        ASSERT_FALSE(foreign.isEmpty());
        const auto name = [&](Named n) -> QByteArray {
            if (n == Named::Foreign) return foreign.toLatin1();
            return n == Named::ServerName ? "srv1.vireoonline.example" : "";  // the model 1 server: the service
        };
        if (c.lastHost != Named::Nothing) s.p.t.tmp.write("lasthost.txt", name(c.lastHost));
        s.service.setPage("/vol/host.asp", "*VR*1HOST:" + name(c.discovered) + "\r\n");
        s.service.setPage("/vol/listaSchedeVOLZusim.asp", simRow("22210"));
        s.p.click("SpeedButtonZuSim");

        for (const auto& call : s.service.calls()) EXPECT_NE(call.host, foreign) << call.target.constData();
        const QStringList lines = s.p.ctx.reportState().lines.lines();
        EXPECT_EQ(lines.filter("HOST UNKNOW!!!:").size(), c.told) << lines.join('\n').toStdString();
        EXPECT_EQ(lines.count("HOST UNKNOW!!!:" + foreign), c.told);
        const auto listed = s.service.callsTo("/vol/listaSchedeVOLZusim.asp");
        ASSERT_EQ(listed.size(), c.listed ? 1 : 0);
        if (c.listed) {
            EXPECT_EQ(listed[0].host, s.service.host());
            EXPECT_TRUE(lines.contains(s.p.ctx.messages().text(743) + "Vodafone"));
        } else {
            EXPECT_EQ(lines.mid(0, 3), (QStringList{"", s.p.ctx.messages().text(738) + "7345", ""}));
            EXPECT_EQ(lines.size(), 3 + c.told);
        }
    }
}
