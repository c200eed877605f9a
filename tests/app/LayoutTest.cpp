// Every window as a user sees it on a 1366x768 laptop screen: shown, laid out for real, at the size it opens with
// and at its smallest size; every named control inside the screen, whole, uncovered and wide enough for its text.
#include "app/AppContext.h"
#include "app/TFormComPort.h"

#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "MainWindowCovers.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

#include <vector>

namespace {

void expectWhole(QWidget& window, const QString& what) {
    const QStringList faults = support::layoutFaultsAtBothSizes(window, support::kMainWindowCovers);
    EXPECT_TRUE(faults.isEmpty()) << what.toStdString() << ":\n  "
                                  << faults.join(QStringLiteral("\n  ")).toStdString();
    window.hide();
}

// A click of the user on the middle of a list item: it reaches whatever control lies there on top.
void clickWhereShown(QWidget& window, QListWidget& list, int row) {
    const QPoint at = list.viewport()->mapTo(&window, list.visualItemRect(list.item(row)).center());
    QWidget* top = window.childAt(at);
    ASSERT_TRUE(top) << "nothing shows at " << at.x() << "," << at.y();
    QTest::mouseClick(top, Qt::LeftButton, {}, top->mapFrom(&window, at));
}

}  // namespace

TEST(Layout, LanguageUnitAndConsumptionAreChosenByClickingWhereTheyShow) {
    support::RunningProgram p;
    p.start();
    support::showLaidOut(p.main());
    p.click("SpeedButtonLingua");
    support::showLaidOut(p.main());

    clickWhereShown(p.main(), *p.find<QListWidget>("ListBoxLitri100"), 1);
    EXPECT_TRUE(p.ctx.settings().litri100km);
    EXPECT_FALSE(p.t.end.requested());

    clickWhereShown(p.main(), *p.find<QListWidget>("ListBoxUnit"), 3);
    EXPECT_EQ(p.ctx.settings().unit, "Pint  ");
    EXPECT_EQ(p.ctx.settings().uniChilom, "Miles     ");
    EXPECT_TRUE(p.t.end.requested());

    clickWhereShown(p.main(), *p.find<QListWidget>("ListBoxLingua"), 0);
    EXPECT_EQ(p.t.tmp.read(QStringLiteral("linguadef.txt")), p.t.tmp.read(QStringLiteral("italiano.lin")));
}

TEST(Layout, MainWindowOfEveryEditionFitsTheScreen) {
    // Each edition started as an installation starts it: its argument on the command line, or its name in
    // hardware.txt; the logo, the cloud panel and the buttons only that edition shows or hides tell them apart.
    const struct Edition {
        const char* name;
        const char* argument;
        QByteArray hardware;  // hardware.txt, none when empty
        bool cloud;           // the cloud panel, with the account activation on a first start
        std::vector<const char*> shown, hidden;
        const char* noImage = "";  // the edition's name where its logo would stand, when it shows
    } editions[] = {
        {"Vireo", "", {}, false, {"Vireo"}, {"Tesk", "NoImage", "PanelZuBoX", "SpeedButtonOrsaPumpsDownload"}},
        {"Tesk", "TESK", {}, false, {"Tesk"}, {"Vireo", "NoImage", "PanelZuBoX"}},
        {"ZUBOX", "ZUBOX", {}, true, {"PanelZuBoX"},
         {"Vireo", "Tesk", "NoImage", "SpeedButtonKDXinfo", "PanelOrsaPumps", "SpeedButtonManutenzioni"}},
        {"ZUBOX KDX", "KDX", {}, true, {"PanelZuBoX", "SpeedButtonKDXinfo"}, {"Vireo", "Tesk", "PanelOrsaPumps"}},
        {"TARN TQ55", "TQ55", {}, false, {"PanelZuBoX", "PanelOrsaPumps", "ImagePanelOrsa"},
         {"Vireo", "ImageFluvexa", "SpeedButtonVeveInfo", "SpeedButtonTelegram", "PanelAttivaZuBox"}},
        {"FLUVEXA", "FLUVEX", {}, false, {"PanelZuBoX", "ImageFluvexa", "SpeedButtonVeveInfo"},
         {"Vireo", "ImagePanelOrsa", "PanelAttivaZuBox"}},
        {"unnamed", "", "ZUBOX ORSA PUMPS", false, {"NoImage"}, {"Vireo", "Tesk", "PanelZuBoX"}, "ZUBOX ORSA PUMPS"},
        // An argument that names no edition keeps the edition of the settings, laid out as a named one.
        {"Vireo with another argument", "FOO", {}, false, {"NoImage"}, {"Vireo", "Tesk", "PanelZuBoX"}, "Vireo"},
    };
    // A new installation before its cloud account is activated (no account key), after it, and with the proxy
    // fields uncovered.
    const struct State {
        const char* name;
        QByteArray settings;  // in section Data, besides the version
        bool activated;
        bool proxyRows;
    } states[] = {
        {"first start", "", false, false},
        {"first start, proxy rows shown", "ProxyAuto=0\r\n", false, true},
        {"activated", "AutKey=KEY1\r\n", true, false},
    };
    for (const Edition& e : editions) {
        for (const State& st : states) {
            const QString what = QStringLiteral("%1, %2").arg(QLatin1String(e.name), QLatin1String(st.name));
            SCOPED_TRACE(what.toStdString());
            peers::FakeOnlineService service;
            ASSERT_TRUE(service.listen());
            service.setSeeds({'z', 'b', 'w'});
            peers::FakeCloudBox box{service};
            box.setAuthKey(QStringLiteral("KEY1"));
            box.serveHostDiscovery(box.hostZubox().toLatin1());
            box.setReply(QStringLiteral("10203"), "10203\nPPU;0\nDPU;0\n");
            box.setReply(QStringLiteral("12007"), "12007\n");
            support::RunningProgram p{QLatin1String(e.argument)};
            if (!e.hardware.isEmpty()) p.t.tmp.write(QStringLiteral("hardware.txt"), e.hardware);
            const QByteArray host = service.host().toLatin1();
            // Section Data holds the version and the state's keys only; the online hosts are the fake's.
            p.start(st.settings + "[Hosts]\r\nOnlineService=" + host + "\r\nMakerWeb=" + host + "\r\nCloudBox=" + host +
                    "\r\n[Online]\r\nSeeds=zbw\r\n");
            support::showLaidOut(p.main());
            for (const char* name : e.shown) EXPECT_TRUE(p.find(name)->isVisible()) << name;
            for (const char* name : e.hidden) EXPECT_FALSE(p.find(name)->isVisible()) << name;
            if (*e.noImage) {
                EXPECT_EQ(p.find<QLabel>("NoImage")->text(), QLatin1String(e.noImage));
            }
            if (e.cloud) {
                EXPECT_EQ(p.find("PanelAttivaZuBox")->isVisible(), !st.activated);
                EXPECT_EQ(p.find("EditUserZubox")->isVisible(), !st.activated);
            }
            if (p.find("PanelZuBoX")->isVisible()) {
                EXPECT_EQ(p.find("PanelNascondiProxy")->isVisible(), !st.proxyRows);
            }
            expectWhole(p.main(), what);
            // Maximised on the screen's work area.
            p.main().show();
            p.main().resize(support::kWorkArea);
            support::showLaidOut(p.main());
            const QStringList faults = support::layoutFaults(p.main(), support::kMainWindowCovers);
            EXPECT_TRUE(faults.isEmpty()) << "maximised:\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
            p.main().hide();
        }
    }
}

// The debug mode puts each text's number in front of it: the window still fits the screen, whole.
TEST(Layout, MainWindowInTheDebugModeFitsTheScreen) {
    for (const char* argument : {"DEBUG", "*ZUBOX"}) {
        SCOPED_TRACE(argument);
        support::RunningProgram p{QLatin1String(argument)};
        p.start();
        ASSERT_EQ(p.ctx.services().programArgument, "DEBUG");
        expectWhole(p.main(), QLatin1String(argument));
    }
}

TEST(Layout, MainWindowWithEachWorkPanelOpenFitsTheScreen) {
    support::RunningProgram p;
    p.start();
    for (const char* panel : {"PanelGiacenze", "PanelLimita", "PanelSblocco", "PanelInserimento", "PanelStorico",
                              "PanelVirdesk"}) {
        QWidget* w = p.find(panel);
        w->show();
        expectWhole(p.main(), QLatin1String(panel));
        w->hide();
    }
    p.click("SpeedButtonLingua");
    expectWhole(p.main(), QStringLiteral("language lists"));
}

TEST(Layout, EveryOtherWindowFitsTheScreen) {
    support::RunningProgram p;
    p.start();
    const QStringList neverShown = {QStringLiteral("FormVireoCSV"), QStringLiteral("FormGrigliaCisterne"),
                                    QStringLiteral("FormComPort")};
    for (QWidget* w : p.ctx.createdWindows()) {
        if (neverShown.contains(w->objectName())) continue;
        expectWhole(*w, w->objectName());
    }
}

TEST(Layout, CardDeskWithEachCardPageAndItsPanelsFitsTheScreen) {
    support::RunningProgram p;
    p.start();
    p.find("PanelVirdesk")->show();
    const char* const pages[] = {"PanelAutomezzi", "PanelAutisti", "PanelScaricoDati", "PanelProg800",
                                 "PanelPreselezione"};
    for (const char* page : pages) {
        for (const char* other : pages) p.find(other)->setVisible(QLatin1String(other) == QLatin1String(page));
        expectWhole(p.main(), QLatin1String(page));
    }
    // The programming card's calibration and disabled cards' panels, and the notice of a card transfer.
    for (const char* other : pages) p.find(other)->setVisible(QLatin1String(other) == QLatin1String("PanelProg800"));
    for (const char* inside : {"PanelCalcolaImp", "PanelDisabilitaAutomezzi", "PanelLetturaCarta"}) {
        p.find(inside)->show();
        expectWhole(p.main(), QStringLiteral("PanelProg800 with ") + QLatin1String(inside));
        p.find(inside)->hide();
    }
}
