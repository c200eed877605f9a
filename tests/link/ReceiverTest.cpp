// The online receiver against fake LAN modules on the loopback: greeting, stored and answered refuellings with
// their pacing, notices, temporary-ID requests, refused frames, drops and reconnections.
#include "link/OnlineReceiver.h"
#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "FakeLanModules.h"
#include "Printing.h"
#include "WorkedFrame.h"
#include "TestServices.h"

#include <QtCore/QSet>
#include <QtCore/QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <malloc.h>

#if defined(__SANITIZE_ADDRESS__)
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

static std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

using namespace comlink;
using peers::FakeLanModule;
using peers::FakeLanModules;
using Frame = FakeLanModule::RefuelFrame;
using linktest::workedFrame;

namespace {

constexpr double kScale = 0.2;      // a second of program time lasts 200 ms: pacing stays measurable under load
constexpr int kLongEnough = 60000;  // program ms: never reached when all is well

QByteArray giacenze(qint64 tank2) {
    QByteArray f;
    for (int t = 1; t <= 99; ++t) f += tanks::TankStock::formatLine(t == 2 ? tank2 : 0).toLatin1() + "\r\n";
    return f;
}

// For states of the receiver, which the modules' own waits do not watch.
bool until(const std::function<bool()>& done) { return QTest::qWaitFor(done, 5000); }

// The bytes this process holds allocated now (freed ones not counted, whatever the allocator keeps of them).
qint64 heapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = ::mallinfo2();
    return qint64(m.uordblks + m.hblkhd);
#endif
}
constexpr qint64 kMB = 1024 * 1024;

struct Office {
    explicit Office(int modules = 1, double scale = kScale) {
        s.clock.setScale(scale);
        s.tmp.write("giacenze.txt", giacenze(100000));  // tank 2: 1,000.00 litres
        EXPECT_TRUE(stock.load().ok());
        EXPECT_TRUE(pumps.load().ok());
        lan = std::make_unique<FakeLanModules>(s.clock, modules);
        receiver = std::make_unique<OnlineReceiver>(s.services, stock, pumps);
        receiver->setModuleAddresses([this] { return lan->numbers(); });
        receiver->setUidNumber([this](std::uint32_t uid) {
            uids << uid;
            return 77;
        });
        receiver->setOptions([this] { return options; });
        QObject::connect(receiver.get(), &OnlineReceiver::statusPanel, [this](const QString& t) { status = t; });
    }
    FakeLanModule& module(int k = 1) { return lan->module(k); }
    // Started as the window does with the role on; true once every module is greeted.
    bool start() {
        receiver->start();
        return lan->waitFor([this] {
            for (int k = 1; k <= lan->count(); ++k)
                if (!lan->module(k).isGreeted()) return false;
            return true;
        }, kLongEnough);
    }
    QList<QByteArray> lines(const char* name) const {
        QList<QByteArray> l = s.tmp.read(name).split('\n');
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        for (QByteArray& x : l) x = x.trimmed();
        return l;
    }

    support::TestServices s;
    tanks::TankStock stock{s.tmp.folder(), s.log};
    tanks::PumpAssignment pumps{s.tmp.folder()};
    std::unique_ptr<FakeLanModules> lan;
    std::unique_ptr<OnlineReceiver> receiver;
    OnlineReceiver::Options options;
    QList<std::uint32_t> uids;
    QString status;
};

TEST(Receiver, WorkedFrameIsStoredThenAnsweredWithItsPacing) {
    // Pacing judged at the program's own speed: the module must read the "/" a quarter of a second late to take the
    // greeting's second for a hurried one.
    Office o(1, 1.0);
    ASSERT_TRUE(o.start());
    const auto& greeting = o.module().greetings().first();
    EXPECT_TRUE(greeting.complete);
    EXPECT_TRUE(greeting.paced) << greeting.pauseMs;

    const Frame f = workedFrame();
    ASSERT_EQ(f.expectedArchiveLine(), QByteArray("0456,0123,012345,02,0400.00,08,30,20240315,032"));
    const int i = o.module().push(f);
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    const auto& x = o.module().exchanges()[i];
    EXPECT_TRUE(x.ok());
    EXPECT_EQ(x.answer, QByteArray("*VR*3"));
    EXPECT_TRUE(x.paced) << x.delayMs << " " << x.minGapMs;
    EXPECT_EQ(x.sends, 1);

    const QList<QByteArray> expected{f.expectedArchiveLine()};
    for (const char* file : {"VIREO.ULT", "VIREO.SAV", "VIREO.DAT"}) EXPECT_EQ(o.lines(file), expected) << file;
    EXPECT_FALSE(o.s.tmp.exists("VIREO.UID"));
    EXPECT_EQ(o.stock.stock(2), 100000 - 40000);
    EXPECT_EQ(o.lines("giacenze.txt")[1], QByteArray("000600.00"));
    EXPECT_EQ(o.status, QStringLiteral("VOL Rx:1"));
    EXPECT_EQ(o.receiver->refuelFramesReceived(), 1);
    EXPECT_TRUE(o.receiver->memo().lines().last().endsWith(
        QStringLiteral(" RIFO Rx-> Tag: 123 L.:400 P.2 Tot.1:0 Tot.2:0")))
        << o.receiver->memo().lines().last();
    const QByteArray log = o.s.tmp.read("sockLan.log");
    EXPECT_EQ(log, "13/12/2024 10:15:30;01;" + f.message("") + "\r\n\r\n");
}

TEST(Receiver, TwoFramesInOneSegmentAreBothStoredAndAnswered) {
    Office o;
    ASSERT_TRUE(o.start());
    Frame a = workedFrame(), b = workedFrame();
    b.kind = 0x41;
    b.vehicle = 124;
    const int first = o.module().pushTogether({{a.message(), a.expectedAnswer()}, {b.message(), b.expectedAnswer()}});
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_EQ(o.module().exchanges()[first].answer, QByteArray("*VR*3"));
    EXPECT_EQ(o.module().exchanges()[first + 1].answer, QByteArray("*VR*1"));
    EXPECT_TRUE(o.module().exchanges()[first + 1].ok());
    EXPECT_EQ(o.lines("VIREO.SAV"), (QList<QByteArray>{a.expectedArchiveLine(), b.expectedArchiveLine()}));
    EXPECT_EQ(o.lines("VIREO.ULT"), QList<QByteArray>{b.expectedArchiveLine()});
    EXPECT_EQ(o.stock.stock(2), 100000 - 80000);
}

TEST(Receiver, MessageSplitOverTwoWritesIsHandledWhenItsLineEndComes) {
    Office o;
    ASSERT_TRUE(o.start());
    const Frame f = workedFrame();
    FakeLanModule::Push p(f.message(), f.expectedAnswer());
    p.splitAt = 40;
    const int i = o.module().push(p);
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_TRUE(o.module().exchanges()[i].ok());
    EXPECT_EQ(o.lines("VIREO.SAV").size(), 1);
}

TEST(Receiver, GarbledFrameIsNotAnsweredSoTheModuleSendsItAgain) {
    Office o;
    ASSERT_TRUE(o.start());
    o.module().setAckTimeout(3000);
    o.module().setMaxResends(1);
    const Frame garbled = workedFrame();
    QByteArray bad = garbled.message();
    bad[20] = 'G';  // not hexadecimal: garbled on the line
    FakeLanModule::Push p(bad, garbled.expectedAnswer());
    const int i = o.module().push(p);
    const Frame good = workedFrame();
    const int j = o.module().push(good);
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    const auto& x = o.module().exchanges()[i];
    EXPECT_FALSE(x.answered);
    EXPECT_EQ(x.sends, 2);
    EXPECT_TRUE(o.module().exchanges()[j].ok());
    EXPECT_EQ(o.lines("VIREO.SAV"), QList<QByteArray>{good.expectedArchiveLine()});
    EXPECT_EQ(o.stock.stock(2), 100000 - 40000);
    EXPECT_TRUE(o.module().stray().isEmpty()) << o.module().stray().toStdString();
    // Both arrivals of the refused frame stand in the receiver's log (the good one may come twice on a busy
    // machine: its answer is stored first, and the module's wait for it is real time).
    EXPECT_EQ(o.s.tmp.read("sockLan.log").count(bad.trimmed()), 2);
    EXPECT_FALSE(o.s.tmp.exists(OnlineReceiver::kUnfitFramesFile));
}

TEST(Receiver, UidFrameTakesItsDriverFromTheUidList) {
    Office o;
    o.options.uidList = true;
    ASSERT_TRUE(o.start());
    Frame f = workedFrame();
    f.uid = std::array<int, 4>{0x0A, 0x1B, 0x2C, 0x3D};
    ASSERT_TRUE(o.module().push(f) >= 0);
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_EQ(o.uids, QList<std::uint32_t>{0x0A1B2C3Du});
    EXPECT_EQ(o.lines("VIREO.UID"), QList<QByteArray>{"0077,0123,012345,02,0400.00,08,30,20240315,032,0a1b2c3d"});
    EXPECT_EQ(o.lines("VIREO.SAV"), QList<QByteArray>{"0077,0123,012345,02,0400.00,08,30,20240315,032"});
}

TEST(Receiver, PassNoticeIsShownAndAnswered) {
    Office o;
    ASSERT_TRUE(o.start());
    const int i = o.module().pushNotice("AB-123 PASS");
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_EQ(o.module().exchanges()[i].answer, QByteArray("*VR*1"));
    EXPECT_TRUE(o.module().exchanges()[i].paced);
    EXPECT_EQ(o.status, QStringLiteral("VOL Rx virpass:AB-123 PASS"));
    EXPECT_FALSE(o.s.tmp.exists("sockLan.log"));

    o.options.statusPanelShown = false;
    o.module().pushNotice("X");
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_EQ(o.status, QString());
}

TEST(Receiver, TemporaryIdRequestsAreAnsweredFromTheList) {
    Office o;
    o.s.tmp.write("idList.txt", "1234;00042;00;05;00;20241231;2359;KEY001;\r\n");
    ASSERT_TRUE(o.start());
    FakeLanModule::IdRequest r;
    r.id = "1234";
    r.b2 = "05";
    const int granted = o.module().push(r, FakeLanModule::idGrant("00042", "00", "05", "00", "KEY001"));
    const int repeated = o.module().push(r, "*ERR:NONAUT");
    FakeLanModule::Push broken("*VR*V:1234;0000,00,00,00,00,00,00\r\n", "*ERR:SINTAX");
    const int malformed = o.module().push(broken);
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    for (int i : {granted, repeated, malformed})
        EXPECT_TRUE(o.module().exchanges()[i].ok()) << i << " " << o.module().exchanges()[i].answer.toStdString();
    EXPECT_EQ(o.module().exchanges()[granted].answer, QByteArray("*00042;00;05;00;KEY001;"));
    EXPECT_EQ(o.lines("risplist.txt"),
              QList<QByteArray>{"KEY001;1234;00042;00;05;00;20241231;2359;20241213;1015;OK;"});
    EXPECT_EQ(o.s.tmp.read("idList.txt"), QByteArray());
    EXPECT_EQ(o.s.tmp.read("sockLan.log").count("*VR*V:"), 3);
}

TEST(Receiver, DroppedModuleIsReconnectedAtTheTickAndResentFrameIsStoredOnce) {
    Office o;
    ASSERT_TRUE(o.start());
    const Frame f = workedFrame();
    // The frame is stored; the connection drops in the pause before the answer goes out.
    o.receiver->memo().onChanged = [&] {
        if (o.receiver->memo().lines().last().contains(QStringLiteral("RIFO Rx->")))
            QTimer::singleShot(0, [&] { o.module().dropConnection(); });
    };
    const int i = o.module().push(f);
    ASSERT_TRUE(until([&] { return !o.receiver->isLinkConnected(1); }));
    o.receiver->memo().onChanged = nullptr;
    EXPECT_FALSE(o.module().exchanges()[i].answered);
    o.receiver->tick();
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_EQ(o.module().connectionCount(), 2);
    EXPECT_TRUE(o.module().greetings().last().complete);
    const auto& x = o.module().exchanges()[i];
    EXPECT_TRUE(x.ok());
    EXPECT_EQ(x.connection, 2);
    EXPECT_EQ(o.lines("VIREO.SAV").size(), 1);
    EXPECT_EQ(o.stock.stock(2), 100000 - 40000);
    EXPECT_TRUE(o.receiver->memo().lines().join('\n').contains(QStringLiteral(" CONNECT soc:1")));
}

TEST(Receiver, NineModulesPushingAtOnceAreEachAnsweredWholeAndPacedOnTheirOwnLink) {
    constexpr int kEach = 4;
    Office o(9);
    // Thirty-six paced answers share one event loop with nine modules: a module that gave up after its usual ten
    // seconds would send again and the test would measure the load, not the receiver.
    for (int k = 1; k <= 9; ++k) o.module(k).setAckTimeout(kLongEnough);
    ASSERT_TRUE(o.start());
    QSet<QByteArray> expected;
    qint64 litres = 0;  // hundredths
    for (int k = 1; k <= 9; ++k) {
        for (int i = 0; i < kEach; ++i) {
            Frame f = workedFrame();
            f.kind = k % 2 ? 0x30 : 0x41;  // links next to each other want different answers
            f.vehicle = k * 10 + i;
            f.pulses = 10 * (i + 1);       // 4.00 litres a step at 2.50 pulses a litre
            litres += 400 * (i + 1);
            expected.insert(f.expectedArchiveLine());
            o.module(k).push(f);
        }
    }
    const auto allIdle = [&] {
        for (int k = 1; k <= 9; ++k)
            if (!o.module(k).isIdle()) return false;
        return true;
    };
    ASSERT_TRUE(o.lan->waitFor(allIdle, kLongEnough));
    double longest = 0;
    for (int k = 1; k <= 9; ++k) {
        SCOPED_TRACE(k);
        const auto& m = o.module(k);
        for (const auto& x : m.exchanges()) {
            EXPECT_TRUE(x.ok()) << x.answer.toStdString();
            // With nine modules in one event loop, a module often reads two paced characters at once, so the gap
            // it sees says little. When the last character arrived does: a late read only makes it later. The
            // receiver waits 300 ms before an answer and 100 ms after each character of a "*VR*" answer.
            const double least = 300 + (x.answer.startsWith("*VR*") ? 100.0 * (x.answer.size() - 1) : 0);
            EXPECT_GE(x.answerMs, 0.75 * least) << x.answer.toStdString();
            longest = std::max(longest, x.answerMs);
        }
        EXPECT_TRUE(m.stray().isEmpty()) << m.stray().toStdString();
    }
    // Every frame stored exactly once, whatever a module sent again.
    const QList<QByteArray> stored = o.lines("VIREO.SAV");
    EXPECT_EQ(stored.size(), 9 * kEach);
    EXPECT_EQ(QSet<QByteArray>(stored.begin(), stored.end()), expected);
    EXPECT_EQ(o.stock.stock(2), 100000 - litres);
    ::testing::Test::RecordProperty("longest_answer_wait_ms", static_cast<int>(longest));
}

TEST(Receiver, LinkClosedInsideAnAnswerDropsTheRestAndTheFrameSentAgainIsStoredOnce) {
    Office o;
    ASSERT_TRUE(o.start());
    const Frame f = workedFrame();
    // The module goes away once the first character of its answer came.
    bool dropped = false;
    QObject::connect(&o.module(), &FakeLanModule::changed, [&] {
        if (dropped || !o.module().received().endsWith('*')) return;
        dropped = true;
        QTimer::singleShot(0, [&] { o.module().dropConnection(); });
    });
    const int i = o.module().push(f);
    ASSERT_TRUE(until([&] { return dropped && !o.receiver->isLinkConnected(1); }));
    o.receiver->tick();
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    const auto& x = o.module().exchanges()[i];
    EXPECT_TRUE(x.ok());
    EXPECT_EQ(x.connection, 2);
    EXPECT_TRUE(o.module().greetings().last().complete);
    // Only the first character of the cut answer ever went out; the new connection got its greeting and one whole
    // answer.
    EXPECT_EQ(o.module().stray(), QByteArray("*"));
    EXPECT_EQ(o.lines("VIREO.SAV"), QList<QByteArray>{f.expectedArchiveLine()});
    EXPECT_EQ(o.stock.stock(2), 100000 - 40000);
}

TEST(Receiver, ModuleSwitchedOffIsReconnectedOnceItIsBack) {
    Office o(2);
    ASSERT_TRUE(o.start());
    const quint16 port = o.module(2).port();
    o.module(2).stopListening();
    o.module(2).dropConnection();
    ASSERT_TRUE(until([&] { return !o.receiver->isLinkConnected(2); }));
    o.receiver->tick();  // refused: the attempt ends in an error
    ASSERT_TRUE(until([&] { return o.receiver->memo().lines().join('\n').contains(QStringLiteral(" Error soc:2")); }));
    ASSERT_TRUE(o.module(2).listenOn(port));
    o.receiver->tick();
    ASSERT_TRUE(o.lan->waitFor([&] { return o.module(2).isGreeted(); }, kLongEnough));
    Frame a = workedFrame(), b = workedFrame();
    b.pump = 3;
    o.module(1).push(a);
    o.module(2).push(b);
    ASSERT_TRUE(o.lan->waitFor([&] { return o.module(1).isIdle() && o.module(2).isIdle(); }, kLongEnough));
    EXPECT_EQ(o.lines("VIREO.SAV").size(), 2);
    EXPECT_EQ(o.module(1).connectionCount(), 1);
}

TEST(Receiver, OverlongTextWithoutLineEndIsDroppedWithABeepAndAMessage) {
    Office o;
    ASSERT_TRUE(o.start());
    o.s.dialogs.clear();
    o.s.beeper.beeps = 0;
    ASSERT_TRUE(o.module().sendRaw("*VR*R" + QByteArray(300, '0')));
    ASSERT_TRUE(until([&] { return !o.s.dialogs.shown().isEmpty(); }));
    EXPECT_EQ(o.s.dialogs.shown().first().text, QStringLiteral("Buffer di ricezione pieno."));
    EXPECT_EQ(o.s.beeper.beeps, 1);
    // The link goes on: the next frame is handled whole.
    const int i = o.module().push(workedFrame());
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_TRUE(o.module().exchanges()[i].ok());
}

// A peer that goes on sending while the box about a full buffer waits for the user: the program holds no more of it
// than a socket's worth (the peer is held back), the box comes once, and the link goes on after it.
TEST(Receiver, AFloodWhileTheFullBufferBoxWaitsIsHeldBackAndTheBoxComesOnce) {
    Office o;
    ASSERT_TRUE(o.start());
    o.s.dialogs.clear();
    qint64 flooded = 0, grown = 0;
    bool told = false;
    o.s.dialogs.onNextBox([&] {
        const qint64 before = heapInUse();
        o.module().flood(QByteArray(200, 'x') + "\n");  // lines without a marker: nothing of them is kept afterwards
        // Until the peer can send no more, or has sent more than any socket of the system would hold for us.
        qint64 seen = -1;
        while (o.module().floodedBytes() != seen && o.module().floodedBytes() < 64 * kMB) {
            seen = o.module().floodedBytes();
            QTest::qWait(300);
        }
        flooded = o.module().floodedBytes();
        grown = heapInUse() - before;
        o.module().stopFlood();
        told = true;
    });
    ASSERT_TRUE(o.module().sendRaw("*VR*R" + QByteArray(300, '0')));
    ASSERT_TRUE(QTest::qWaitFor([&] { return told; }, 60000));
    EXPECT_LT(grown, 4 * kMB) << flooded << " bytes flooded";

    const int i = o.module().push(workedFrame());
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_TRUE(o.module().exchanges()[i].ok());
    EXPECT_EQ(o.s.dialogs.texts(), QStringList{QStringLiteral("Buffer di ricezione pieno.")});
}

// A module that sends bad frames without end: the logs take the first few of each minute whole and then only their
// count, however much comes, and the good module on the next link is still answered on time.
TEST(Receiver, EndlessBadFramesGrowTheLogsByABoundedAmountAndTheGoodModuleIsAnswered) {
    Office o(2);
    o.module(2).setAckTimeout(kLongEnough);
    ASSERT_TRUE(o.start());
    QByteArray bad = workedFrame().message();
    bad[20] = 'G';  // not hexadecimal: garbled on the line
    o.module(1).flood(bad);
    ASSERT_TRUE(QTest::qWaitFor([&] { return o.module(1).floodedBytes() > 256 * 1024; }, 30000));
    const Frame good = workedFrame();
    const int i = o.module(2).push(good);
    ASSERT_TRUE(o.module(2).waitIdle(kLongEnough));
    // A minute later the count of the minute over is told, at the next bad frame.
    o.s.clock.advance(61000);
    EXPECT_TRUE(until([&] { return o.s.tmp.read("VIREO.LOG").contains("non registrati nell'ultimo minuto, soc:1"); }));
    o.module(1).stopFlood();
    const qint64 flooded = o.module(1).floodedBytes();

    const auto& x = o.module(2).exchanges()[i];
    EXPECT_TRUE(x.ok());
    // A flood must not stall the good module: it is answered while the flood still goes on, well before its own
    // limit, however slowly a loaded machine under the sanitizers serves both links.
    EXPECT_LT(x.answerMs, kLongEnough / 2) << "program ms";
    EXPECT_EQ(o.lines("VIREO.SAV"), QList<QByteArray>{good.expectedArchiveLine()});
    const QByteArray sockLan = o.s.tmp.read("sockLan.log");
    const QByteArray log = o.s.tmp.read("VIREO.LOG");
    // Two minutes at most, five frames whole in each.
    EXPECT_LE(sockLan.count(bad.trimmed()), 10) << flooded << " bytes flooded";
    EXPECT_LE(log.count("RIFO Rx scartato"), 10);
    EXPECT_LT(sockLan.size() + log.size(), 16 * 1024) << flooded << " bytes flooded";
}

// A peer that sends notices without waiting for their answers: no more than a few answers queue up on its link, and
// the notices are taken at the pace their answers go out.
TEST(Receiver, ABurstOfNoticesIsTakenAtThePaceOfItsAnswers) {
    Office o;
    ASSERT_TRUE(o.start());
    int notices = 0;
    QObject::connect(o.receiver.get(), &OnlineReceiver::statusPanel, [&](const QString& t) {
        if (t.startsWith(QStringLiteral("VOL Rx virpass:"))) ++notices;
    });
    const qint64 before = heapInUse();
    o.module().flood(FakeLanModule::passNotice("PASS"));
    // The queue's worth is taken at once, whenever a busy machine gets to it; then five seconds of program time:
    // about six answers of 800 ms go out, however fast the machine is.
    ASSERT_TRUE(QTest::qWaitFor([&] { return notices >= int(OnlineReceiver::kAnswerQueueLimit); }, 60000)) << notices;
    QTest::qWait(o.s.clock.realMs(5000));
    const qint64 grown = heapInUse() - before;
    o.module().stopFlood();
    EXPECT_GE(notices, int(OnlineReceiver::kAnswerQueueLimit));
    EXPECT_LE(notices, int(OnlineReceiver::kAnswerQueueLimit) + 10);
    EXPECT_LT(grown, 4 * kMB) << o.module().floodedBytes() << " bytes flooded";
    EXPECT_TRUE(o.module().stray().startsWith("*VR*1*VR*1")) << o.module().stray().left(40).constData();
}

}  // namespace

// A kill at any file change while a frame is stored, then a start and the module sending the frame again: the
// record once in the archive, the stock lowered once, and the frame answered.
// The frames stored last with a bad sector: the receiver tells it and receives nothing (a frame sent again would be
// stored twice), the module keeps its record; a start that reads the file receives it once.
TEST(Receiver, StoredFramesThatCannotBeReadKeepTheReceiverWaiting) {
    const Frame f = workedFrame();
    Office o;
    o.s.tmp.write(OnlineReceiver::kStoredFramesFile, QByteArray("00112233\r\n").repeated(3));
    {
        const support::FileFault bad(OnlineReceiver::kStoredFramesFile, support::FileFault::Read, 12);
        o.receiver->start();  // a started receiver links to its modules at once
    }
    QTest::qWait(100);
    EXPECT_EQ(o.module().connectionCount(), 0);
    ASSERT_EQ(o.s.dialogs.texts().size(), 1);
    EXPECT_TRUE(o.s.dialogs.texts()[0].contains(OnlineReceiver::kStoredFramesFile) &&
                o.s.dialogs.texts()[0].contains(support::FileFault::reason(support::FileFault::Read)));
    EXPECT_FALSE(o.s.tmp.exists("VIREO.SAV"));

    ASSERT_TRUE(o.start());
    const int i = o.module().push(f);
    ASSERT_TRUE(o.module().waitIdle(kLongEnough));
    EXPECT_TRUE(o.module().exchanges()[i].ok());
    EXPECT_EQ(o.lines("VIREO.SAV"), QList<QByteArray>{f.expectedArchiveLine()});
}

TEST(Receiver, AKillAtAnyPointWhileAFrameIsStoredLeavesItOnceWhenTheModuleSendsItAgain) {
    // An ordinary frame, and one the archive line cannot hold (hour 154), which is kept apart instead.
    Frame unfit = workedFrame();
    unfit.hour = 154;
    for (const Frame& f : {workedFrame(), unfit}) {
        const bool kept = f.hour == 154;
        SCOPED_TRACE(kept ? "kept apart" : "stored");
        int kills = 0;
        for (int n = 1;; ++n) {
            SCOPED_TRACE(n);
            Office o;
            const auto run = support::runKilledAt(o.s.tmp.path(), n, [&o, &f] {
                if (!o.start()) std::abort();
                o.module().push(f);
                if (!o.module().waitIdle(kLongEnough)) std::abort();
            }, {"VIREO.LOG", OnlineReceiver::kLogFile});
            ASSERT_NE(run, support::CrashRun::Broken);
            if (run == support::CrashRun::Finished) break;
            ++kills;
            // A new start over the same folder.
            platform::ChangeJournal::endLeftChanges(o.s.tmp.path());
            o.receiver.reset();
            ASSERT_TRUE(o.stock.load().ok());
            ASSERT_TRUE(o.stock.applyPending().ok());
            o.receiver = std::make_unique<OnlineReceiver>(o.s.services, o.stock, o.pumps);
            o.receiver->setModuleAddresses([&o] { return o.lan->numbers(); });
            ASSERT_TRUE(o.start());
            const int i = o.module().push(f);
            ASSERT_TRUE(o.module().waitIdle(kLongEnough));
            EXPECT_TRUE(o.module().exchanges()[i].ok());
            const QList<QByteArray> archive = kept ? QList<QByteArray>{} : QList<QByteArray>{f.expectedArchiveLine()};
            EXPECT_EQ(o.lines("VIREO.SAV"), archive);
            EXPECT_EQ(o.lines("VIREO.DAT"), archive);
            EXPECT_EQ(o.lines("giacenze.txt")[1], QByteArray(kept ? "001000.00" : "000600.00"));
            EXPECT_EQ(o.lines(OnlineReceiver::kUnfitFramesFile).size(), kept ? 1 : 0);
        }
        EXPECT_GT(kills, kept ? 2 : 5);
    }
}

// Two receivers over one working folder (a second station that started one too), each linked to a module: the same
// frame reaches both, the second after the first stored it. The second reads the frames stored under the writer
// lock, not the copy it read at its start: it answers the frame and stores it no second time.
TEST(Receiver, AFramePushedToTwoReceiversIsStoredOnceAndAnsweredByBoth) {
    Office o(2);
    tanks::TankStock otherStock{o.s.tmp.folder(), o.s.log};
    ASSERT_TRUE(otherStock.load().ok());
    OnlineReceiver other(o.s.services, otherStock, o.pumps);
    o.receiver->setModuleAddresses([&] { return QStringList{o.lan->numbers()[0]}; });
    other.setModuleAddresses([&] { return QStringList{o.lan->numbers()[1]}; });
    o.receiver->start();
    other.start();
    ASSERT_TRUE(o.lan->waitFor([&] { return o.module(1).isGreeted() && o.module(2).isGreeted(); }, kLongEnough));

    const Frame f = workedFrame();
    for (int k : {1, 2}) {
        const int i = o.module(k).push(f);
        ASSERT_TRUE(o.module(k).waitIdle(kLongEnough));
        EXPECT_TRUE(o.module(k).exchanges()[i].ok()) << k;
        EXPECT_EQ(o.module(k).exchanges()[i].answer, QByteArray("*VR*3")) << k;
    }
    EXPECT_EQ(o.lines("VIREO.SAV"), QList<QByteArray>{f.expectedArchiveLine()});
    EXPECT_EQ(o.lines("giacenze.txt")[1], QByteArray("000600.00"));
    EXPECT_EQ(o.lines("rifo_lan_ricevuti.txt").size(), 1);
    EXPECT_EQ(other.refuelFramesReceived(), 0);
}
