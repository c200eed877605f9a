// The receiver role of the connections window and the receiver's start with it, on a whole program context.
#include "app/ReceiverWiring.h"

#include "FakeLanModules.h"
#include "LineEnds.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "Station.h"
#include "TestServices.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <functional>

#include <gtest/gtest.h>

using support::Station;

namespace {

// The started program's receiver started as the connections window starts it with the role this station's, on
// `lan`'s one module: true once the module is greeted.
bool startReceiving(support::RunningProgram& p, peers::FakeLanModules& lan) {
    if (!p.ctx.tankStock().load().ok()) return false;
    p.ctx.receiver().setModuleAddresses([&] { return QStringList{lan.module(1).connectionNumber()}; });
    p.ctx.settings().volServer = true;
    p.t.tmp.write("volserver.usr", "mario-UFFICIO1");  // the role is this station's
    p.ctx.receiver().startWithWindow();
    return lan.waitFor([&] { return lan.module(1).isGreeted(); }, 60000);
}

}  // namespace

TEST(ReceiverWiring, RoleIsTakenOnlyWhenTheReceiverFileNamesThisStation) {
    support::TempWorkFolder shared;
    Station s(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    app::ReceiverWiring& rx = s.ctx.receiver();

    // A folder in the file's place: the file cannot be written, so the role is not taken, and the user is told why.
    ASSERT_TRUE(QDir(shared.path()).mkdir(QStringLiteral("volserver.usr")));
    EXPECT_FALSE(rx.switchRole(true));
    EXPECT_FALSE(s.ctx.settings().volServer);
    ASSERT_EQ(s.dialogs.shown().size(), 1);
    EXPECT_TRUE(s.dialogs.shown().first().text.startsWith("volserver.usr non scrivibile: " + shared.file("volserver.usr")))
        << s.dialogs.shown().first().text.toStdString();
    s.dialogs.clear();
    ASSERT_TRUE(QDir(shared.path()).rmdir(QStringLiteral("volserver.usr")));

    EXPECT_TRUE(rx.switchRole(true));
    EXPECT_TRUE(s.ctx.settings().volServer);
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("mario-UFFICIO1"));
    ASSERT_EQ(s.dialogs.shown().size(), 1);
    EXPECT_EQ(s.dialogs.shown().first().text, QString::fromLatin1(app::ReceiverWiring::kRoleTakenText));
    EXPECT_TRUE(rx.switchRole(true));  // held already: no second notice
    EXPECT_EQ(s.dialogs.shown().size(), 1);

    EXPECT_TRUE(rx.switchRole(false));
    EXPECT_FALSE(s.ctx.settings().volServer);
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("LOGOUT:mario-UFFICIO1"));

    // Another station holds the role: neither switch changes anything.
    s.ctx.state().knownReceiverOwner = QStringLiteral("luigi-UFFICIO2");
    EXPECT_FALSE(rx.switchRole(true));
    EXPECT_FALSE(rx.switchRole(false));
    EXPECT_FALSE(s.ctx.settings().volServer);
}

TEST(ReceiverWiring, WithTheRoleTheReceiverStartsAndReportsInTheStatusBar) {
    support::TestServices s;
    s.clock.setScale(0.05);
    s.tmp.write("winvirfree.ini", "[Data]\r\nCurrentVertion=01.15.05\r\n");
    peers::FakeLanModules lan(s.clock, 1);
    app::AppContext ctx(s.services);
    ASSERT_TRUE(ctx.createWindows(app::AppContext::programWindows()));
    TFormComPort& window = *ctx.windows().formComPort;
    ASSERT_TRUE(ctx.tankStock().load().ok());
    ctx.receiver().setModuleAddresses([&] { return QStringList{lan.module(1).connectionNumber()}; });
    ctx.settings().volServer = true;
    s.tmp.write("volserver.usr", "mario-UFFICIO1");  // the role is this station's

    ctx.receiver().startWithWindow();
    EXPECT_TRUE(window.findChild<QWidget*>("SpeedButtonAcquisizione")->isHidden());
    EXPECT_TRUE(window.findChild<QWidget*>("SpeedButtonVireoOnLine")->isHidden());
    EXPECT_TRUE(ctx.receiver().receiver().tickActive());
    ASSERT_TRUE(lan.waitFor([&] { return lan.module(1).isGreeted(); }, 60000));

    peers::FakeLanModule::RefuelFrame f;
    f.month = 3;
    f.day = 15;
    f.pulses = 5000;  // 50.00 litres at 100 pulses per litre
    f.pump = 1;
    const int i = lan.module(1).push(f);
    ASSERT_TRUE(lan.module(1).waitIdle(60000));
    EXPECT_TRUE(lan.module(1).exchanges()[i].ok());
    EXPECT_EQ(window.statusPanelText(app::ReceiverWiring::kStatusPanel), QStringLiteral("VOL Rx:1"));
    EXPECT_EQ(s.tmp.read("VIREO.SAV"), f.expectedArchiveLine() + "\r\n");
    EXPECT_EQ(ctx.tankStock().stock(1), -5000);
}

TEST(ReceiverWiring, ARefuellingStoredWhileExportDeletionAsksStaysInTheArchive) {
    support::RunningProgram p;
    p.t.clock.set(QDateTime(QDate(2024, 4, 15), QTime(10, 0)));
    p.t.clock.setScale(0.05);
    peers::FakeLanModules lan(p.t.clock, 1);
    const QByteArray exported = "0001,0012,000100,01,0010.00,09,00,20240305,000\r\n";
    const QByteArray kept = "0002,0020,000500,01,0020.00,10,00,20240306,000\r\n";
    p.t.tmp.write("VIREO.SAV", exported + kept);
    p.start();
    ASSERT_TRUE(startReceiving(p, lan));

    p.click("SpeedButtonStorico");
    p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
    p.find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
    p.find<QLineEdit>("MaskEditDalMezzo")->setText(QStringLiteral("0012"));
    p.t.dialogs.chooseFile(p.t.tmp.file("marzo.vir"));
    p.t.dialogs.answer(platform::Dialogs::Yes);
    // While the question waits, the module pushes a refuelling and the receiver stores and answers it.
    peers::FakeLanModule::RefuelFrame f;
    f.month = 3, f.day = 20, f.pulses = 5000, f.pump = 1;
    bool stored = false;
    const auto duringQuestion = [&] {
        if (p.t.dialogs.shown().last().caption != QStringLiteral("Cancellazione storico")) return;
        const int i = lan.module(1).push(f);
        stored = lan.module(1).waitIdle(60000) && lan.module(1).exchanges()[i].ok();
    };
    for (int box = 0; box < 4; ++box) p.t.dialogs.onNextBox(duringQuestion);
    p.click("SpeedButtonEsportaDati");

    ASSERT_TRUE(stored);
    EXPECT_EQ(p.t.tmp.read("marzo.vir"), exported);
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kept + f.expectedArchiveLine() + "\r\n");
    EXPECT_EQ(p.t.dialogs.shown().last().text, p.ctx.messages().text(227));
}

// The receiver key is shared by every station of the folder; the role is the one station volserver.usr names. A
// main program open on another station (its connections window created and shown again) starts no receiver while
// the module pushes: the module has one connection and each refuelling is stored once.
TEST(ReceiverWiring, OnlyTheStationTheReceiverFileNamesRunsTheReceiver) {
    support::TempWorkFolder shared;
    Station rx(shared, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    Station other(shared, QStringLiteral("luigi"), QStringLiteral("UFFICIO2"));
    for (Station* s : {&rx, &other}) s->clock.setScale(0.05);
    peers::FakeLanModules lan(rx.clock, 1);
    shared.write(QStringLiteral("volserver.usr"), "mario-UFFICIO1");
    for (Station* s : {&rx, &other}) {
        ASSERT_TRUE(s->ctx.tankStock().load().ok());
        s->ctx.receiver().setModuleAddresses([&] { return QStringList{lan.module(1).connectionNumber()}; });
        s->ctx.settings().volServer = true;
    }
    other.ctx.receiver().startWithWindow();
    EXPECT_FALSE(other.ctx.receiver().receiver().tickActive());
    rx.ctx.receiver().startWithWindow();
    ASSERT_TRUE(lan.waitFor([&] { return lan.module(1).isGreeted(); }, 60000));

    peers::FakeLanModule::RefuelFrame f;
    f.month = 3, f.day = 15, f.pulses = 5000, f.pump = 1;
    for (int day : {15, 16}) {
        f.day = day;
        other.ctx.receiver().showWindow();
        EXPECT_FALSE(other.ctx.receiver().receiver().tickActive());
        const int i = lan.module(1).push(f);
        ASSERT_TRUE(lan.module(1).waitIdle(60000));
        EXPECT_TRUE(lan.module(1).exchanges()[i].ok());
    }
    QTest::qWait(3100);  // past a reconnect tick of the program's time
    EXPECT_EQ(lan.module(1).connectionCount(), 1);
    QByteArray expected;
    for (int day : {15, 16}) {
        f.day = day;
        expected += f.expectedArchiveLine() + "\r\n";
    }
    EXPECT_EQ(shared.read("VIREO.SAV"), expected);
}

// The id list another program drops and the card UID list, as another editor saved them: every line is one entry
// whatever the lines end with. The receiver's start takes all three ids into idList.txt; a refuelling by a listed
// card is booked to that card's driver number, and a new card's number goes into the list beside every other one.
TEST(ReceiverWiring, TheIdAndUidListsAreReadLineByLineWhateverTheirLinesEndWith) {
    const QByteArrayList ids = {"KEY003;3333;00003;00;00;00;20301231;2359;", "KEY001;1111;00001;00;00;00;20301231;2359;",
                                "KEY002;2222;00002;00;00;00;20301231;2359;"};
    const QByteArrayList cards = {"0005,0A1B2C3D", "0007,11223344", "0009,55667788"};
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        support::RunningProgram p;
        p.t.clock.set(QDateTime(QDate(2024, 12, 13), QTime(14, 30)));
        p.t.clock.setScale(0.05);
        peers::FakeLanModules lan(p.t.clock, 1);
        p.t.tmp.write("templist.txt", support::withLineEnds(ids, ends));
        p.t.tmp.write("UIDList.txt", support::withLineEnds(cards, ends));
        p.start("UIDlist=SI\r\n");
        ASSERT_TRUE(startReceiving(p, lan));
        EXPECT_EQ(p.t.tmp.read("idList.txt"), "1111;00001;00;00;00;20301231;2359;KEY001;\r\n"
                                              "2222;00002;00;00;00;20301231;2359;KEY002;\r\n"
                                              "3333;00003;00;00;00;20301231;2359;KEY003;\r\n");
        EXPECT_FALSE(p.t.tmp.exists("templist.txt"));

        peers::FakeLanModule::RefuelFrame listed;
        listed.month = 3, listed.day = 15, listed.pulses = 5000, listed.pump = 1;
        listed.uid = std::array<int, 4>{0x11, 0x22, 0x33, 0x44};
        peers::FakeLanModule::RefuelFrame unlisted = listed;
        unlisted.day = 16;
        unlisted.uid = std::array<int, 4>{0x99, 0xAA, 0xBB, 0xCC};
        for (const auto& f : {listed, unlisted}) {
            const int i = lan.module(1).push(f);
            ASSERT_TRUE(lan.module(1).waitIdle(60000));
            EXPECT_TRUE(lan.module(1).exchanges()[i].ok());
        }
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"),
                  "0007" + listed.expectedArchiveLine().mid(4) + "\r\n0001" + unlisted.expectedArchiveLine().mid(4) + "\r\n");
        EXPECT_EQ(p.t.tmp.read("UIDList.txt"), "0001,99AABBCC\r\n0005,0A1B2C3D\r\n0007,11223344\r\n0009,55667788\r\n");
    }
}

// A frame whole on the line whose values the archive line cannot hold would come again unchanged for ever and hold
// back every later refuelling of its module: its bytes are kept apart in rifo_lan_scartati.txt, told in the
// connections memo and VIREO.LOG with that file's name, and it is answered; sent again (its answer lost) it is
// answered and kept no second time. A date that does not exist (31/02, 29/02 of a year that is not leap) is such a
// value. Text garbled on the line stays unanswered, so the module sends it again. Either way nothing of it reaches
// the archive or the stock, and the next ordinary frame (dated 28/02/2026) is stored once and answered.
TEST(ReceiverWiring, AWholeFrameTheArchiveLineCannotHoldIsKeptApartAndAnsweredAGarbledOneIsNot) {
    using Frame = peers::FakeLanModule::RefuelFrame;
    const auto changed = [](const std::function<void(Frame&)>& change) {
        Frame f;
        f.month = 3, f.day = 15, f.hour = 8, f.pump = 1, f.pulses = 5000, f.vehicle = 12;
        change(f);
        return f.bytes();
    };
    const QByteArray good = changed([](Frame&) {});
    QByteArray kmByte150 = good;
    kmByte150[35] = char(150);
    QByteArray notHex = peers::FakeLanModule::refuelMessage(good);
    notHex[20] = 'G';
    const struct {
        const char* name;
        QByteArray message;
        bool kept;  // false: garbled on the line
    } cases[] = {
        {"litres 10,000.00", peers::FakeLanModule::refuelMessage(changed([](Frame& f) { f.pulses = 1000000; })), true},
        {"hour 154", peers::FakeLanModule::refuelMessage(changed([](Frame& f) { f.hour = 154; })), true},
        {"31/02/2026", peers::FakeLanModule::refuelMessage(changed([](Frame& f) { f.year = 26, f.month = 2, f.day = 31; })), true},
        {"29/02/2026", peers::FakeLanModule::refuelMessage(changed([](Frame& f) { f.year = 26, f.month = 2, f.day = 29; })), true},
        {"km byte 150", peers::FakeLanModule::refuelMessage(kmByte150), true},
        {"meter 0.00", peers::FakeLanModule::refuelMessage(changed([](Frame& f) { f.meter2Whole = 0; })), true},
        {"not hexadecimal", notHex, false},
        {"wrong length", peers::FakeLanModule::refuelMessage(good.left(46)), false},
        {"empty", "*VR*R\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        p.t.clock.setScale(0.05);
        peers::FakeLanModules lan(p.t.clock, 1);
        p.start();
        ASSERT_TRUE(startReceiving(p, lan));
        peers::FakeLanModule& module = lan.module(1);
        // A frame that is answered gets all the time a busy machine may need; a garbled one, never answered, is
        // given up after one resend at the module's short wait.
        constexpr int kAnswered = 200000;
        constexpr int kIdleBound = 2000000;  // program time: some 100 s of real time, only a bound
        module.setAckTimeout(c.kept ? kAnswered : 3000);
        module.setMaxResends(1);

        const QByteArray answer = peers::FakeLanModule::answerFor(c.message);
        const int odd = module.push(peers::FakeLanModule::Push(c.message, answer));
        // The same frame once more, as a module whose answer was lost sends it.
        const int again = c.kept ? module.push(peers::FakeLanModule::Push(c.message, answer)) : -1;
        ASSERT_TRUE(module.waitIdle(kIdleBound));
        Frame next;
        next.year = 26, next.month = 2, next.day = 28, next.pump = 1, next.pulses = 5000;
        module.setAckTimeout(kAnswered);
        const int ordinary = module.push(next);
        ASSERT_TRUE(module.waitIdle(kIdleBound));

        const auto& x = module.exchanges()[odd];
        EXPECT_EQ(x.answered, c.kept);
        if (c.kept) {
            EXPECT_TRUE(x.ok()) << x.answer.constData();
            EXPECT_TRUE(module.exchanges()[again].ok());
        } else {
            EXPECT_EQ(x.sends, 2);
        }
        EXPECT_TRUE(module.exchanges()[ordinary].ok());
        for (const char* archive : {"VIREO.SAV", "VIREO.DAT"})
            EXPECT_EQ(p.t.tmp.read(archive), next.expectedArchiveLine() + "\r\n") << archive;
        EXPECT_EQ(p.ctx.tankStock().stock(1), -5000);

        const QString file = QStringLiteral("rifo_lan_scartati.txt");
        const QString memo = p.ctx.windows().formConnessioni->findChild<QPlainTextEdit*>("MemoAbilitazioni")->toPlainText();
        if (!c.kept) {
            EXPECT_FALSE(p.t.tmp.exists(file));
            EXPECT_FALSE(memo.contains(file));
            continue;
        }
        const QByteArray bytes = QByteArray::fromHex(c.message.mid(5).trimmed()).toHex(' ').toUpper();
        const QByteArray kept = p.t.tmp.read(file);
        EXPECT_EQ(kept.count('\n'), 1) << kept.constData();
        EXPECT_TRUE(kept.endsWith(": " + bytes + "\r\n")) << kept.constData();
        EXPECT_TRUE(memo.contains(file)) << memo.toStdString();
        const QByteArray log = p.t.tmp.read("VIREO.LOG");
        EXPECT_TRUE(log.contains(bytes) && log.contains(file.toLatin1())) << log.constData();
    }
}
