// The main window's contacts with the online service: the user's close, the connection test, the help mail and
// the SIM report, against the fake online service and cloud box.
#include "app/ServiceWiring.h"
#include "archive/TFormReport.h"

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

TEST(SimReportButton, ReportInTheReportWindowAndTheRenewalButton) {
    ServiceStation s;
    s.p.t.tmp.write("lasthost.txt", s.service.host().toLatin1());
    const QByteArray row = QByteArray(13, '.') + "01" + QByteArray(32, '.') + QByteArray(30, 'm') + ' ' +
                           "8988000000000000001" + ' ' + "90140" + ' ' + "12/12/2024 08:30" + QByteArray(47, '.');
    s.service.setPage("/vol/listaSchedeVOLZusim.asp", row + "\n");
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
