#include "app/ConcurrentUseWiring.h"
#include "app/ReceiverWiring.h"
#include "app/windows/TFormConnessioni.h"

#include "platform/Clock.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "shell/BoxGuard.h"

#include "FakeLanModules.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "Station.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QPlainTextEdit>

#include <memory>

#include <gtest/gtest.h>

using support::Station;

namespace {

bool blockShown(Station& s) {
    return s.control("PanelNoPc")->isVisible() && !s.control("SpeedButtonModem")->isEnabled();
}

// The whole program started on one station of a shared folder: its own logon and computer, every window created
// and the start-up run. Its check timer ticks when the test says, so which station saw what when is the test's.
struct ProgramOnStation {
    ProgramOnStation(const support::TempWorkFolder& shared, const QString& user, const QString& computer)
        : folder(shared), system{user, computer, QStringLiteral(".")}, log(shared.folder(), clock, system) {
        guard.serve(services);
    }
    // Started over the shared settings file, with `extraSettings` in it for this start.
    void start(const QByteArray& extraSettings = {}) {
        support::writeKnownVersionSettings(folder, "LocalTmpFiles=" + (folder.path() + "/tmp/").toUtf8() + "\r\n" +
                                                       extraSettings);
        QDir(folder.path()).mkpath(QStringLiteral("tmp"));
        ctx = std::make_unique<app::AppContext>(services);
        ASSERT_TRUE(ctx->createWindows(app::AppContext::programWindows()));
        support::control<platform::Timer>(window(), "TimerCheckEvent")->stop();
    }
    TFormComPort& window() { return *ctx->windows().formComPort; }
    void tick() { window().concurrentUse().timerCheckEventTimer(); }
    // "VOL Rx" of the connections window.
    void switchReceiverOn() { receiverSwitch()->click(); }
    QCheckBox* receiverSwitch() { return support::control<QCheckBox>(*ctx->windows().formConnessioni, "CheckBoxVOLServer"); }
    bool blocked() {
        return ctx->concurrentUse().blocked() && !support::control(window(), "SpeedButtonModem")->isEnabled();
    }
    // The connections window's memo `MemoAbilitazioni`.
    QString receiverMemo() {
        return support::control<QPlainTextEdit>(*ctx->windows().formConnessioni, "MemoAbilitazioni")->toPlainText();
    }
    // The main window closed: the program's end.
    void end() { ctx.reset(); }

    const support::TempWorkFolder& folder;
    support::FixedClock clock;
    support::ScriptedDialogs dialogs;
    shell::BoxGuard guard{dialogs};
    platform::SystemInfo system;
    shell::EventLog log;
    platform::EndRequest end_;
    support::RecordingUrlOpener urls;
    support::RecordingBeeper beeper;
    platform::PortMap ports;
    shell::Services services{folder.folder(), clock, guard, system, log, end_, urls, beeper, ports, QString()};
    std::unique_ptr<app::AppContext> ctx;
};

}  // namespace

// Station b takes the receiver role while station a runs; a ends before its next tick would have shown it b's role.
// a's end leaves b's name in volserver.usr: b keeps the role at its next tick, and a third station that starts asking
// for the role finds it taken and is blocked (a logout line over b's name, or b's name removed, would have handed the
// role over, and the third station would have run a second receiver beside b's). So too when a held the role itself
// until a second run on its computer gave it up by ending.
TEST(ConcurrentUseWiring, AStationThatEndsLeavesTheReceiverRoleAnotherStationTookSinceItsLastTick) {
    const struct {
        const char* name;
        bool bySwitch;   // b takes the role with "VOL Rx"; otherwise it starts with VOLserver "SI"
        bool aTicksAfter;  // a's last tick came after b took the role (a is blocked when it ends)
        bool aHeldRole;    // a started with the role, and a second run on a's computer ended before b took it
    } cases[] = {
        {"taken at start, a ends before its tick", false, false, false},
        {"taken by the switch, a ends before its tick", true, false, false},
        {"given up by a second run of a, taken at start", false, false, true},
        {"taken at start, a ends after its tick", false, true, false},
    };
    const QByteArray b = "luigi-UFFICIO2";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder shared;
        ProgramOnStation a(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
        ProgramOnStation stationB(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
        ProgramOnStation third(shared, QStringLiteral("anna"), QStringLiteral("MAGAZZINO"));
        if (c.aHeldRole) {
            a.start("VOLserver=SI\r\n");
            ASSERT_EQ(shared.read("volserver.usr"), "mario-UFFICIO1");
            ProgramOnStation secondRun(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
            secondRun.start("VOLserver=SI\r\n");
            secondRun.end();
            ASSERT_EQ(shared.read("volserver.usr"), "LOGOUT:mario-UFFICIO1");
        } else {
            a.start();
        }
        a.tick();
        ASSERT_FALSE(a.blocked());
        if (c.bySwitch) {
            stationB.start();
            stationB.switchReceiverOn();
        } else {
            stationB.start("VOLserver=SI\r\n");
        }
        ASSERT_EQ(shared.read("volserver.usr"), b);
        if (c.aTicksAfter) {
            a.tick();
            ASSERT_TRUE(a.blocked());
        }

        a.end();
        EXPECT_EQ(shared.read("volserver.usr"), b);
        EXPECT_EQ(shared.read("winvirfree.usr"), "LOGOUT:mario-UFFICIO1");
        stationB.tick();
        EXPECT_EQ(shared.read("volserver.usr"), b);
        EXPECT_FALSE(stationB.blocked());
        third.start("VOLserver=SI\r\n");
        EXPECT_TRUE(third.blocked());
        EXPECT_EQ(third.ctx->state().knownReceiverOwner, QString::fromLatin1(b));
        EXPECT_EQ(shared.read("volserver.usr"), b);
    }
}

// Station a clears "VOL Rx" while volserver.usr names b, which took the role since a last looked: a that knows no
// receiver (the file could not be read at its start), or a that held the role until a second run on its computer
// gave it up by ending. b's name stays, so b keeps the role at its next tick (a logout line over it would have read
// as b's hand-over). Control: a that holds the role writes its logout line, and b's tick takes it over.
TEST(ConcurrentUseWiring, ClearingTheReceiverSwitchLeavesTheRoleAnotherStationHolds) {
    enum Start { UnreadFileAtStart, GivenUpBySecondRun, HoldsRole };
    const struct {
        const char* name;
        Start start;
        const char* afterClear;   // volserver.usr once a cleared the switch
        const char* afterTick;    // volserver.usr after b's tick, nullptr: gone
    } cases[] = {
        {"a knows no receiver", UnreadFileAtStart, "luigi-UFFICIO2", "luigi-UFFICIO2"},
        {"a's role given up by its second run", GivenUpBySecondRun, "luigi-UFFICIO2", "luigi-UFFICIO2"},
        {"a holds the role", HoldsRole, "LOGOUT:mario-UFFICIO1", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder shared;
        ProgramOnStation a(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
        ProgramOnStation b(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
        if (c.start == UnreadFileAtStart) {
            ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("volserver.usr")));
            a.start("VOLserver=SI\r\n");
            ASSERT_TRUE(QDir(shared.path()).rmdir(QStringLiteral("volserver.usr")));
            ASSERT_TRUE(a.ctx->state().knownReceiverOwner.isEmpty());
        } else {
            a.start();
            a.switchReceiverOn();
            ASSERT_EQ(shared.read("volserver.usr"), "mario-UFFICIO1");
        }
        if (c.start == GivenUpBySecondRun) {
            ProgramOnStation secondRun(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
            secondRun.start();
            secondRun.end();
            ASSERT_EQ(shared.read("volserver.usr"), "LOGOUT:mario-UFFICIO1");
        }
        b.start("VOLserver=SI\r\n");
        ASSERT_TRUE(a.receiverSwitch()->isChecked());

        a.receiverSwitch()->click();
        EXPECT_FALSE(a.ctx->settings().volServer);
        EXPECT_EQ(shared.read("volserver.usr"), QByteArray(c.afterClear));
        b.tick();
        if (c.afterTick) {
            EXPECT_EQ(shared.read("volserver.usr"), QByteArray(c.afterTick));
        } else {
            EXPECT_FALSE(shared.exists("volserver.usr"));
        }
        EXPECT_FALSE(b.blocked());
    }
}

// Station b started when no station held the receiver role; a takes it before b's next tick. b's switch then asks
// for the role: the file, read again under the writer lock, names a, so b does not write its name over a's (two
// receivers would store the same pushed records) and is blocked at once. Control: with the file naming nobody, b
// takes the role.
TEST(ConcurrentUseWiring, TheSwitchTakesNoRoleAnotherStationTookSinceItsLastLook) {
    for (const bool aTakes : {true, false}) {
        SCOPED_TRACE(aTakes ? "a took the role meanwhile" : "nobody holds the role");
        support::TempWorkFolder shared;
        ProgramOnStation a(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
        ProgramOnStation b(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
        a.start();
        b.start();
        ASSERT_TRUE(b.ctx->state().knownReceiverOwner.isEmpty());
        if (aTakes) {
            a.switchReceiverOn();
            ASSERT_EQ(shared.read("volserver.usr"), "mario-UFFICIO1");
        }

        b.switchReceiverOn();
        EXPECT_EQ(shared.read("volserver.usr"), aTakes ? "mario-UFFICIO1" : "luigi-UFFICIO2");
        EXPECT_EQ(b.receiverSwitch()->isChecked(), !aTakes);
        EXPECT_EQ(b.ctx->settings().volServer, !aTakes);
        EXPECT_EQ(b.blocked(), aTakes);
    }
}

// Station a, the receiver, ends: volserver.usr holds its logout line, which b's tick reads. Before b's tick deletes
// the file, a third station starts asking for the role and takes it (staged while b's tick tells that the
// concurrent-use file, a folder at its name, cannot be written). The delete takes only the logout line read: the
// third station's name stays and blocks b. Control: with nobody taking the role meanwhile, b's tick deletes the
// logout line and lifts its block.
TEST(ConcurrentUseWiring, TheHandOverDeletesOnlyTheLogoutLineItRead) {
    const struct {
        const char* name;
        bool thirdTakes;
    } cases[] = {
        {"nobody takes the role in between", false},
        {"a third station takes the role in between", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder shared;
        ProgramOnStation a(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
        ProgramOnStation b(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
        ProgramOnStation third(shared, QStringLiteral("anna"), QStringLiteral("MAGAZZINO"));
        a.start("VOLserver=SI\r\n");
        b.start();
        ASSERT_TRUE(b.blocked());
        a.end();
        ASSERT_EQ(shared.read("volserver.usr"), "LOGOUT:mario-UFFICIO1");
        ASSERT_TRUE(QFile::remove(shared.file("winvirfree.usr")));
        ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("winvirfree.usr")));

        b.dialogs.onNextBox([] {});  // the concurrent-use file cannot be read
        b.dialogs.onNextBox([&] {    // nor written by the hand-over
            if (c.thirdTakes) third.start("VOLserver=SI\r\n");
        });
        b.tick();
        ASSERT_EQ(b.dialogs.shown().size(), 2);
        EXPECT_TRUE(b.dialogs.shown().at(1).text.contains(shared.file("winvirfree.usr")))
            << b.dialogs.shown().at(1).text.toStdString();
        if (c.thirdTakes) {
            EXPECT_EQ(shared.read("volserver.usr"), QByteArray("anna-MAGAZZINO"));
            EXPECT_TRUE(b.blocked());
            EXPECT_FALSE(third.blocked());
        } else {
            EXPECT_FALSE(shared.exists("volserver.usr"));
            EXPECT_FALSE(b.blocked());
        }
    }
}

// Station a starts asking for the receiver role while another station's download holds the folder past the lock's 30
// seconds: the start logs that wait and tells in the connections memo what the role waits for, and takes the role as
// soon as the download lets go; the receiver then starts as with the window and stores and answers each of the LAN
// module's frames once. Control: b takes the role with "VOL Rx" the moment the folder is free, before a tries it
// again: a leaves b's name, is blocked and runs no receiver.
TEST(ConcurrentUseWiring, AStartThatFindsTheFolderBusyTakesTheReceiverRoleOnceItIsFree) {
    constexpr int kBound = 2000000;  // program time: some 40 s of real time, only a bound against a hang
    for (const bool bTakes : {false, true}) {
        SCOPED_TRACE(bTakes ? "b takes the role as the folder is freed" : "nobody else takes the role");
        support::TempWorkFolder shared;
        ProgramOnStation a(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
        ProgramOnStation b(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
        a.clock.setScale(0.02);
        const auto waits = platform::WriterLock::install({&a.clock, platform::WriterLock::kWaitMs, QStringLiteral("mario"), {}});
        peers::FakeLanModules lan(a.clock, 1);
        shared.write(QStringLiteral("impianti.txt"), lan.connectionList());
        const QString holder = QStringLiteral("anna su MAGAZZINO, winvirfree (scarico)");
        support::OtherRun download(shared.path(), holder);
        ASSERT_TRUE(download.holding());
        b.start();
        a.start("VOLserver=SI\r\n");
        a.ctx->receiver().startWithWindow();  // as the program's run starts it once its windows exist

        EXPECT_FALSE(shared.exists("volserver.usr"));
        EXPECT_FALSE(a.ctx->receiver().receiver().tickActive());
        ASSERT_TRUE(a.ctx->concurrentUse().receiverRoleWaiting());
        const QString why = QStringLiteral("volserver.usr: file di dati in modifica da un altro programma (") + holder +
                            QStringLiteral(") da piu' di 30 secondi");
        EXPECT_TRUE(platform::text::fromDisk(shared.read("VIREO.LOG")).contains(why));
        EXPECT_TRUE(a.receiverMemo().contains(QStringLiteral("ruolo di ricevitore: ") + why)) << a.receiverMemo().toStdString();

        download.kill();
        if (bTakes) {
            b.switchReceiverOn();
            ASSERT_EQ(shared.read("volserver.usr"), "luigi-UFFICIO2");
            ASSERT_TRUE(QTest::qWaitFor([&] { return !a.ctx->concurrentUse().receiverRoleWaiting(); }, 60000));
            EXPECT_EQ(shared.read("volserver.usr"), "luigi-UFFICIO2");
            EXPECT_TRUE(a.blocked());
            EXPECT_EQ(a.ctx->state().knownReceiverOwner, QStringLiteral("luigi-UFFICIO2"));
            EXPECT_FALSE(a.ctx->receiver().receiver().tickActive());
            EXPECT_TRUE(a.receiverMemo().contains(QStringLiteral("ruolo di ricevitore preso da luigi-UFFICIO2")))
                << a.receiverMemo().toStdString();
            continue;
        }
        peers::FakeLanModule& module = lan.module(1);
        ASSERT_TRUE(lan.waitFor([&] { return module.isGreeted(); }, kBound));
        EXPECT_EQ(shared.read("volserver.usr"), "mario-UFFICIO1");
        EXPECT_FALSE(a.ctx->concurrentUse().receiverRoleWaiting());
        EXPECT_TRUE(a.receiverMemo().contains(QStringLiteral("ruolo di ricevitore preso"))) << a.receiverMemo().toStdString();
        peers::FakeLanModule::RefuelFrame f;
        f.year = 26, f.month = 2, f.pump = 1, f.pulses = 5000;
        QByteArray stored;
        for (const int day : {27, 28}) {
            f.day = day;
            const int i = module.push(f);
            ASSERT_TRUE(module.waitIdle(kBound));
            EXPECT_TRUE(module.exchanges()[i].ok());
            stored += f.expectedArchiveLine() + "\r\n";
        }
        EXPECT_EQ(shared.read("VIREO.SAV"), stored);
        EXPECT_EQ(a.ctx->tankStock().stock(1), -10000);
        EXPECT_EQ(module.connectionCount(), 1);
    }
}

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
