#include "app/ConcurrentUseWiring.h"

#include "platform/Clock.h"

#include "Printing.h"
#include "Station.h"

#include <QtTest/QTest>

#include <gtest/gtest.h>

using support::Station;

namespace {

bool blockShown(Station& s) {
    return s.control("PanelNoPc")->isVisible() && !s.control("SpeedButtonModem")->isEnabled();
}

}  // namespace

TEST(ConcurrentUseWiring, ABlockedStationIsCoveredReleasedByHandAndUnblockedWhenTheReceiverEnds) {
    support::TempWorkFolder shared;
    Station rx(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    Station other(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
    rx.ctx.settings().volServer = true;
    rx.window.concurrentUse().checkSharedFilesAtStart();
    rx.window.concurrentUse().takeReceiverRoleAtStart();
    // Only the other station's ticks are under test: the receiver's own ticks would race with them on a busy
    // machine (each station warns about the other's name in the shared file).
    rx.window.findChild<platform::Timer*>(QStringLiteral("TimerCheckEvent"))->stop();

    other.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other.window));
    auto* timer = other.window.findChild<platform::Timer*>(QStringLiteral("TimerCheckEvent"));
    ASSERT_TRUE(timer);
    EXPECT_FALSE(timer->isActive());
    other.window.concurrentUse().checkSharedFilesAtStart();
    EXPECT_TRUE(blockShown(other));
    EXPECT_TRUE(other.ctx.concurrentUse().blocked());
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), app::ConcurrentUseWiring::kFirstTickMs);
    EXPECT_TRUE(QTest::qWaitFor([&] { return timer->interval() == app::ConcurrentUseWiring::kTickMs; }, 2000));

    // A double click uncovers the direct buttons for good and removes the download markers; the connections
    // button stays disabled, and the ticks do not cover the buttons again.
    shared.write(QStringLiteral("nopc.txt"), "SCARICO DA CARTA");
    shared.write(QStringLiteral("rifoonline.txt"), "x");
    QTest::mouseDClick(other.control("PanelNoPc"), Qt::LeftButton);
    EXPECT_FALSE(other.control("PanelNoPc")->isVisible());
    EXPECT_FALSE(other.control("SpeedButtonModem")->isEnabled());
    EXPECT_FALSE(shared.exists(QStringLiteral("nopc.txt")));
    EXPECT_FALSE(shared.exists(QStringLiteral("rifoonline.txt")));
    QTest::qWait(40);
    EXPECT_FALSE(other.control("PanelNoPc")->isVisible());

    // The receiver station ends: the settings save gives the role up, the shutdown writes the logout lines.
    rx.ctx.concurrentUse().giveUpReceiverRole();
    ASSERT_TRUE(rx.ctx.concurrentUse().writeLogoutLines().ok());
    EXPECT_TRUE(QTest::qWaitFor([&] { return other.control("SpeedButtonModem")->isEnabled(); }, 2000));
    EXPECT_FALSE(other.control("PanelNoPc")->isVisible());
    EXPECT_FALSE(shared.exists(QStringLiteral("volserver.usr")));
    EXPECT_EQ(other.dialogs.texts(), QStringList{"mario-UFFICIO1 si e' disconnesso dal programma"});

    // A new receiver covers the buttons again at the next tick.
    Station third(shared, QStringLiteral("anna"), QStringLiteral("MAGAZZINO"));
    third.ctx.settings().volServer = true;
    third.window.concurrentUse().checkSharedFilesAtStart();
    third.window.concurrentUse().takeReceiverRoleAtStart();
    EXPECT_TRUE(QTest::qWaitFor([&] { return blockShown(other); }, 2000));
}

TEST(ConcurrentUseWiring, TheTimerStartsTheOnlineDownloadOncePerRun) {
    support::TempWorkFolder shared;
    Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    s.ctx.settings().autoScarico = QStringLiteral("SI");
    s.ctx.state().machineCode = QStringLiteral("0000");
    int downloads = 0;
    s.window.concurrentUse().onlineDownload = [&] { ++downloads; };
    s.window.concurrentUse().checkSharedFilesAtStart();
    QTest::qWait(30);
    EXPECT_EQ(downloads, 0);
    // The customer code becomes known during the run (a download from a controller, say).
    s.ctx.state().machineCode = QStringLiteral("0042");
    EXPECT_TRUE(QTest::qWaitFor([&] { return downloads > 0; }, 2000));
    QTest::qWait(40);
    EXPECT_EQ(downloads, 1);
}
