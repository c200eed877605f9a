// The fake LAN modules checked against a receiver link reduced to what the protocol asks of it: connect, greet
// with "/" and a second later "O\r\n", split what arrives at line ends and answer each message, 300 ms after it,
// "*VR*1" and "*VR*3" one character at a time with 100 ms after each.
#include "FakeLanModule.h"
#include "FakeLanModules.h"

#include "FixedClock.h"
#include "Printing.h"

#include <QtCore/QElapsedTimer>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <functional>

namespace {

using peers::FakeLanModule;
using Frame = FakeLanModule::RefuelFrame;

// Program time runs 20 times faster than real time: a second of greeting pause lasts 50 ms.
// Pacing is measured on arrival: a fifth of real time keeps 100 ms gaps clear of a loaded machine's jitter.
constexpr double kScale = 0.2;
constexpr int kLongEnough = 60000;  // program ms: a bound on any wait below, never reached when all is well

Frame workedFrame() {
    Frame f;
    f.kind = 0x30;
    f.meter2Pump = 1;
    f.meter1Whole = 2;
    f.meter1Hundredths = 50;
    f.meter2Whole = 1;
    f.meter2Hundredths = 0;
    f.year = 24;
    f.month = 3;
    f.day = 15;
    f.hour = 8;
    f.minute = 30;
    f.km = 12345;
    f.pulses = 1000;
    f.vehicle = 123;
    f.pump = 2;
    f.code = 32;
    f.driver = 456;
    return f;
}

// The receiver's side of one link, as the protocol describes it.
class RawClient {
public:
    enum class Pacing { AsAsked, AllAtOnce, NoWait, OneWritePerRead };

    explicit RawClient(const platform::Clock& clock) : m_clock(clock), m_timer(clock) {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &platform::Timer::timeout, [this] { step(); });
        QObject::connect(&socket, &QTcpSocket::connected, [this] {
            // Characters a few milliseconds apart must leave one by one, not wait for the last one's ACK.
            socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
            m_greetingWritten = false;
            // A greeting without its pause goes as one write, so the module reads it in one go however slow it is.
            if (greetingPauseMs == 0) return later(0, "/O\r\n");
            later(0, "/");
            if (!pauseFrom) return later(greetingPauseMs, "O\r\n");
            // The pause starts once the module has read the "/": a late read then cannot shorten what it measures.
            const qsizetype before = pauseFrom->received().count('/');
            auto* watch = new QObject(&socket);
            QObject::connect(pauseFrom, &FakeLanModule::changed, watch, [this, watch, before] {
                if (pauseFrom->received().count('/') == before) return;
                // Off at once: another change before the deferred delete must not send the greeting's end twice.
                QObject::disconnect(pauseFrom, nullptr, watch, nullptr);
                watch->deleteLater();
                later(greetingPauseMs, "O\r\n");
            });
        });
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { onRead(); });
        m_elapsed.start();
    }

    void connectTo(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }

    // The answer the protocol asks for; ID requests are refused unless a test says otherwise.
    static QByteArray protocolAnswer(const QByteArray& message) {
        if (message.startsWith("*VR*V:")) return "*ERR:NONAUT";
        return FakeLanModule::answerFor(message);
    }

    int greetingPauseMs = 1000;
    const FakeLanModule* pauseFrom = nullptr;  // the module whose read of "/" starts the greeting's pause
    Pacing pacing = Pacing::AsAsked;
    std::function<QByteArray(const QByteArray& message)> answer = protocolAnswer;
    bool answerFirstOfEachReadOnly = false;  // the fault of handling a whole buffer as one message

    QTcpSocket socket;
    QList<QByteArray> reads;             // each read as it came
    QList<qint64> readNs;                // when (real time)
    qint64 greetingEndNs = -1;           // when "O\r\n" was written: the module sends nothing before it
    QList<QByteArray> messages;          // every complete message, line end included
    int readsBeforeGreeting = 0;

private:
    struct Step {
        int delayMs;
        QByteArray bytes;
    };

    void later(int delayMs, const QByteArray& bytes) {
        m_steps.append(Step{delayMs, bytes});
        if (!m_timer.isActive()) m_timer.start(m_steps.first().delayMs);
    }

    void step() {
        if (m_steps.isEmpty()) return;
        const Step s = m_steps.takeFirst();
        if (s.bytes.endsWith("O\r\n")) {
            m_greetingWritten = true;
            greetingEndNs = m_elapsed.nsecsElapsed();
        }
        if (!s.bytes.isEmpty() && socket.state() == QAbstractSocket::ConnectedState) {
            socket.write(s.bytes);
            socket.flush();
        }
        if (!m_steps.isEmpty()) m_timer.start(m_steps.first().delayMs);
    }

    void onRead() {
        const QByteArray bytes = socket.readAll();
        if (bytes.isEmpty()) return;
        if (!m_greetingWritten) ++readsBeforeGreeting;
        reads.append(bytes);
        readNs.append(m_elapsed.nsecsElapsed());
        m_inbox += bytes;
        QByteArray together;
        bool first = true;
        for (qsizetype end = m_inbox.indexOf('\n'); end >= 0; end = m_inbox.indexOf('\n')) {
            QByteArray message = m_inbox.left(end + 1);
            m_inbox.remove(0, end + 1);
            const qsizetype marker = message.indexOf('*');
            if (marker < 0) continue;
            message.remove(0, marker);
            messages.append(message);
            const QByteArray a = (first || !answerFirstOfEachReadOnly) ? answer(message) : QByteArray();
            first = false;
            if (a.isEmpty()) continue;
            if (pacing == Pacing::OneWritePerRead) together += a;
            else send(a);
        }
        if (!together.isEmpty()) later(300, together);
    }

    void send(const QByteArray& a) {
        if (pacing == Pacing::NoWait) return later(0, a);
        if (pacing == Pacing::AllAtOnce || !a.startsWith("*VR*")) return later(300, a);
        for (int i = 0; i < a.size(); ++i) later(i == 0 ? 300 : 100, a.mid(i, 1));
        later(100, {});
    }

    const platform::Clock& m_clock;
    platform::Timer m_timer;
    QElapsedTimer m_elapsed;
    QList<Step> m_steps;
    QByteArray m_inbox;
    bool m_greetingWritten = false;
};

class LanModuleTest : public ::testing::Test {
protected:
    support::FixedClock clock{QDateTime(QDate(2024, 3, 15), QTime(8, 31)), kScale};
    FakeLanModule module{clock};
    RawClient client{clock};

    void connectAndSettle() {
        client.pauseFrom = &module;
        client.connectTo(module.port());
        ASSERT_TRUE(module.waitIdle(kLongEnough));
    }
};

// ---- Formats -----------------------------------------------------------------------------------------------------

TEST(LanModuleFormats, FramesCarryTheArchiveLinesAndAnswersTheirFieldsDescribe) {
    struct Case {
        const char* name;
        std::function<void(Frame&)> change;
        QByteArray line;
        QByteArray answer;
    };
    const Case cases[] = {
        {"worked example: meter 1 at 2.50", [](Frame&) {}, "0456,0123,012345,02,0400.00,08,30,20240315,032",
         "*VR*3"},
        {"pump of meter 2 at 1.00", [](Frame& f) { f.meter2Pump = 2; f.kind = 0x10; },
         "0456,0123,012345,02,1000.00,08,30,20240315,032", "*VR*1"},
        {"driver bits clear", [](Frame& f) { f.code = 0x02; }, "0000,0123,012345,02,0400.00,08,30,20240315,002",
         "*VR*3"},
        {"driver 10,000", [](Frame& f) { f.driver = 10000; }, "0000,0123,012345,02,0400.00,08,30,20240315,032",
         "*VR*3"},
        {"km cleared by bit 0", [](Frame& f) { f.code = 0x21; }, "0456,0123,000000,02,0400.00,08,30,20240315,033",
         "*VR*3"},
        {"km kept with bit 4", [](Frame& f) { f.code = 0x31; }, "0456,0123,012345,02,0400.00,08,30,20240315,049",
         "*VR*3"},
        {"three-byte pulse count", [](Frame& f) { f.pulses = 0x012345; f.meter1Whole = 100; f.meter1Hundredths = 0; },
         "0456,0123,012345,02,0745.65,08,30,20240315,032", "*VR*3"},
        {"meter constant zero", [](Frame& f) { f.meter1Whole = 0; f.meter1Hundredths = 0; }, "", "*VR*3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Frame f = workedFrame();
        c.change(f);
        EXPECT_EQ(f.expectedArchiveLine(), c.line);
        EXPECT_EQ(f.expectedAnswer(), c.answer);
        EXPECT_EQ(f.bytes().size(), 47);
    }

    // The worked frame byte by byte: binary values, pulse count least significant byte first.
    EXPECT_EQ(workedFrame().message(),
              QByteArray("*VR*R") + "30000000" + "01" + "0232" + "0100" + QByteArray(20, '0') + QByteArray(20, '0') +
                  "18030F" + "081E" + "01172D" + "E80300" + "0117" + "02" + "20" + "00" + "0438" + "\r\n");
    EXPECT_EQ(workedFrame().message("\n").size(), 5 + 94 + 1);

    Frame withUid = workedFrame();
    withUid.uid = std::array<int, 4>{0xDE, 0xAD, 0x0B, 0xEF};
    const QByteArray m = withUid.message();
    EXPECT_EQ(m.size(), 5 + 106 + 2);
    EXPECT_EQ(m.mid(5 + 94, 8), "DEAD0BEF");
    EXPECT_EQ(withUid.expectedUidLine(), "0456,0123,012345,02,0400.00,08,30,20240315,032,dead0bef");
    EXPECT_EQ(workedFrame().expectedUidLine(), "");
}

TEST(LanModuleFormats, NoticeRequestAndGrantLayouts) {
    // The pass text starts at character 22, closed by the pair for ">".
    EXPECT_EQ(FakeLanModule::passNotice("AB-12"), "*VR*A0000000000000000" "41422D3132" "3E" "\r\n");
    EXPECT_EQ(FakeLanModule::answerFor(FakeLanModule::passNotice("X")), "*VR*1");

    FakeLanModule::IdRequest r;
    r.id = "1234";
    r.a1 = "05";
    r.c2 = "07";
    const QByteArray text = r.message();
    EXPECT_EQ(text, "*VR*V:1234,0000,05,00,00,00,00,07\r\n");
    for (int column : {11, 16, 19, 22, 25, 28, 31}) EXPECT_EQ(text[column - 1], ',') << column;
    EXPECT_EQ(text[5], ':');
    EXPECT_EQ(FakeLanModule::answerFor(text), "");

    const QByteArray grant = FakeLanModule::idGrant("00123", "05", "00", "07", "000042");
    EXPECT_EQ(grant, "*00123;05;00;07;000042;");
    EXPECT_EQ(grant.size(), 23);
}

// ---- One module --------------------------------------------------------------------------------------------------

TEST_F(LanModuleTest, PushesOnlyAfterTheGreetingAndTakesAPacedAnswer) {
    const int i = module.push(workedFrame());
    connectAndSettle();

    EXPECT_EQ(client.readsBeforeGreeting, 0);
    EXPECT_EQ(client.messages, QList<QByteArray>{workedFrame().message()});
    ASSERT_EQ(module.greetings().size(), 1);
    EXPECT_TRUE(module.greetings()[0].complete);
    EXPECT_TRUE(module.greetings()[0].paced);
    const FakeLanModule::Exchange& e = module.exchanges()[i];
    EXPECT_EQ(e.answer, "*VR*3");
    EXPECT_TRUE(e.ok());
    EXPECT_TRUE(e.paced) << e.delayMs << " " << e.minGapMs;
    EXPECT_EQ(e.sends, 1);
    EXPECT_EQ(module.received(), "/O\r\n*VR*3");
    EXPECT_EQ(module.stray(), "");
}

TEST_F(LanModuleTest, FlagsWrongAndUnpacedAnswersAndGreetings) {
    struct Case {
        const char* name;
        RawClient::Pacing pacing;
        int greetingPauseMs;
        QByteArray answer;
        bool ok, paced, greetingPaced;
    };
    const Case cases[] = {
        {"as asked", RawClient::Pacing::AsAsked, 1000, "", true, true, true},
        {"all characters at once", RawClient::Pacing::AllAtOnce, 1000, "", true, false, true},
        {"no wait before the answer", RawClient::Pacing::NoWait, 1000, "", true, false, true},
        {"greeting in one go", RawClient::Pacing::AsAsked, 0, "", true, true, false},
        {"wrong digit", RawClient::Pacing::AsAsked, 1000, "*VR*1", false, true, true},
    };
    // At the program's own speed: an answer that does not wait must then be read a quarter of a second late to pass
    // for a paced one.
    support::FixedClock ownSpeed(QDateTime(QDate(2024, 3, 15), QTime(8, 31)), 1.0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeLanModule m(ownSpeed);
        RawClient r(ownSpeed);
        r.pacing = c.pacing;
        r.greetingPauseMs = c.greetingPauseMs;
        r.pauseFrom = &m;
        if (!c.answer.isEmpty()) r.answer = [&c](const QByteArray&) { return c.answer; };
        const int i = m.push(workedFrame());
        r.connectTo(m.port());
        ASSERT_TRUE(m.waitIdle(kLongEnough));
        EXPECT_EQ(m.exchanges()[i].ok(), c.ok);
        EXPECT_EQ(m.exchanges()[i].paced, c.paced);
        ASSERT_EQ(m.greetings().size(), 1);
        EXPECT_EQ(m.greetings()[0].paced, c.greetingPaced);
    }
}

TEST_F(LanModuleTest, ResendsAnUnansweredFrameAfterTheAcknowledgementTime) {
    // Long enough for a paced answer on a loaded machine, so only the withheld answer causes a resend.
    module.setAckTimeout(6000);
    int seen = 0;
    client.answer = [&seen](const QByteArray& m) { return ++seen == 1 ? QByteArray() : RawClient::protocolAnswer(m); };
    const int i = module.push(workedFrame());
    connectAndSettle();

    ASSERT_EQ(client.messages.size(), 2);
    EXPECT_EQ(client.messages[0], client.messages[1]);
    // From the greeting's end, before which the first send cannot come: a late read of the first message would
    // shorten the gap between the two reads on a loaded machine.
    EXPECT_GE(client.readNs[1] - client.greetingEndNs, clock.realMs(6000) * 1000000);
    const FakeLanModule::Exchange& e = module.exchanges()[i];
    EXPECT_EQ(e.sends, 2);
    EXPECT_TRUE(e.ok());
    EXPECT_TRUE(e.paced);
}

TEST_F(LanModuleTest, GivesUpAfterItsResendsAndGoesOnWithTheNext) {
    module.setAckTimeout(6000);
    module.setMaxResends(1);
    Frame next = workedFrame();
    next.kind = 0x10;
    client.answer = [](const QByteArray& m) { return m.startsWith("*VR*R3") ? QByteArray() : RawClient::protocolAnswer(m); };
    const int silent = module.push(workedFrame());
    const int answered = module.push(next);
    connectAndSettle();

    EXPECT_EQ(module.exchanges()[silent].sends, 2);
    EXPECT_TRUE(module.exchanges()[silent].gaveUp);
    EXPECT_FALSE(module.exchanges()[silent].ok());
    EXPECT_TRUE(module.exchanges()[answered].ok());

    // An answer nobody waits for is kept apart.
    client.socket.write("*VR*1");
    ASSERT_TRUE(module.waitFor([&] { return module.stray() == "*VR*1"; }, kLongEnough));
}

TEST_F(LanModuleTest, TwoFramesInOneSegmentWantTwoAnswers) {
    struct Case {
        const char* name;
        bool firstOnly;
        int secondSends;
    };
    for (const Case& c : {Case{"both answered", false, 1}, Case{"buffer handled as one message", true, 2}}) {
        SCOPED_TRACE(c.name);
        FakeLanModule m(clock);
        // Well past two paced answers even on a loaded machine; the resend case still fits the wait below.
        m.setAckTimeout(20000);
        RawClient r(clock);
        r.answerFirstOfEachReadOnly = c.firstOnly;
        Frame second = workedFrame();
        second.kind = 0x10;
        second.pump = 1;
        const int i = m.pushTogether({{workedFrame().message(), "*VR*3"}, {second.message(), "*VR*1"}});
        r.connectTo(m.port());
        ASSERT_TRUE(m.waitIdle(kLongEnough));

        ASSERT_FALSE(r.reads.isEmpty());
        EXPECT_EQ(r.reads[0], workedFrame().message() + second.message());
        EXPECT_TRUE(m.exchanges()[i].ok());
        EXPECT_EQ(m.exchanges()[i].sends, 1);
        EXPECT_TRUE(m.exchanges()[i + 1].ok());
        EXPECT_EQ(m.exchanges()[i + 1].sends, c.secondSends);
    }
}

TEST_F(LanModuleTest, SplitMessageArrivesInTwoReadsAndIsAnsweredOnce) {
    const QByteArray message = workedFrame().message();
    FakeLanModule::Push split(message, "*VR*3");
    split.splitAt = 40;
    split.splitPauseMs = 200;
    const int i = module.push(split);
    connectAndSettle();

    ASSERT_EQ(client.reads.size(), 2);
    EXPECT_EQ(client.reads[0], message.left(40));
    EXPECT_EQ(client.reads[0] + client.reads[1], message);
    EXPECT_TRUE(module.exchanges()[i].ok());
    EXPECT_EQ(module.exchanges()[i].sends, 1);
}

TEST_F(LanModuleTest, IdAnswersAreReadByTheirShapeAndCheckedAgainstTheExpectedOnes) {
    FakeLanModule::IdRequest granted;
    granted.id = "1234";
    granted.a1 = "05";
    QByteArray malformed = granted.message();
    malformed[10] = ';';
    const QByteArray grant = FakeLanModule::idGrant("00123", "05", "00", "00", "000042");
    // A receiver that grants 1234 once, refuses it after, and checks the layout first.
    bool used = false;
    client.answer = [&](const QByteArray& m) -> QByteArray {
        if (m[10] != ',') return "*ERR:SINTAX";
        if (m.mid(6, 4) != "1234" || used) return "*ERR:NONAUT";
        used = true;
        return grant;
    };
    client.pacing = RawClient::Pacing::OneWritePerRead;
    const int first = module.push(granted, grant);
    const int together = module.pushTogether({{granted.message(), "*ERR:NONAUT"}, {malformed, "*ERR:SINTAX"},
                                               {granted.message(), grant}});
    connectAndSettle();

    EXPECT_EQ(module.exchanges()[first].answer, grant);
    EXPECT_TRUE(module.exchanges()[first].ok());
    // The three answers came in one write and are told apart by shape alone.
    EXPECT_EQ(module.exchanges()[together].answer, "*ERR:NONAUT");
    EXPECT_TRUE(module.exchanges()[together].ok());
    EXPECT_EQ(module.exchanges()[together + 1].answer, "*ERR:SINTAX");
    EXPECT_TRUE(module.exchanges()[together + 1].ok());
    EXPECT_EQ(module.exchanges()[together + 2].answer, "*ERR:NONAUT");
    EXPECT_FALSE(module.exchanges()[together + 2].ok());
    EXPECT_EQ(module.stray(), "");

    // Unanswered, a request is not asked again.
    module.setAckTimeout(1000);
    client.answer = [](const QByteArray&) { return QByteArray(); };
    const int silent = module.push(granted);
    ASSERT_TRUE(module.waitIdle(kLongEnough));
    EXPECT_EQ(module.exchanges()[silent].sends, 1);
    EXPECT_TRUE(module.exchanges()[silent].gaveUp);
}

TEST_F(LanModuleTest, UnansweredFrameGoesAgainAfterAReconnectionGreets) {
    struct Case {
        const char* name;
        bool moduleDrops;
    };
    for (const Case& c : {Case{"module drops", true}, Case{"receiver drops", false}}) {
        SCOPED_TRACE(c.name);
        FakeLanModule m(clock);
        RawClient r(clock);
        int seen = 0;
        r.answer = [&](const QByteArray& message) {
            if (++seen > 1) return RawClient::protocolAnswer(message);
            if (c.moduleDrops) m.dropConnection();
            else r.socket.abort();
            return QByteArray();
        };
        const int i = m.push(workedFrame());
        r.connectTo(m.port());
        ASSERT_TRUE(m.waitFor([&] { return m.connectionCount() == 1 && !m.isConnected(); }, kLongEnough));
        EXPECT_FALSE(m.isIdle());
        if (r.socket.state() != QAbstractSocket::UnconnectedState) {
            QSignalSpy gone(&r.socket, &QTcpSocket::disconnected);
            ASSERT_TRUE(gone.wait(5000));
        }

        r.connectTo(m.port());
        ASSERT_TRUE(m.waitIdle(kLongEnough));
        EXPECT_EQ(m.connectionCount(), 2);
        ASSERT_EQ(m.greetings().size(), 2);
        EXPECT_TRUE(m.greetings()[1].complete);
        const FakeLanModule::Exchange& e = m.exchanges()[i];
        EXPECT_EQ(e.sends, 2);
        EXPECT_EQ(e.connection, 2);
        EXPECT_TRUE(e.ok());
    }
}

TEST_F(LanModuleTest, ModuleSwitchedOffRefusesConnectionsUntilBackOnItsNumber) {
    const QString number = module.connectionNumber();
    const quint16 port = module.port();
    module.stopListening();
    client.connectTo(port);
    ASSERT_TRUE(module.waitFor([&] { return client.socket.state() == QAbstractSocket::UnconnectedState; }, 2000) ||
                client.socket.state() == QAbstractSocket::UnconnectedState);
    EXPECT_EQ(module.connectionCount(), 0);

    ASSERT_TRUE(module.listenOn(port));
    EXPECT_EQ(module.connectionNumber(), number);
    client.connectTo(port);
    ASSERT_TRUE(module.waitFor([&] { return module.isGreeted(); }, kLongEnough));
}

// ---- Several modules ---------------------------------------------------------------------------------------------

TEST(LanModules, SiteListGivesEachModuleItsOwnRowAndLink) {
    support::FixedClock clock(QDateTime(QDate(2024, 3, 15), QTime(8, 31)), kScale);
    peers::FakeLanModules modules(clock, 3);
    const QList<QByteArray> lines = modules.connectionList().split('\n');
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[3], "");

    std::vector<std::unique_ptr<RawClient>> clients;
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        const QByteArray& line = lines[k - 1];
        ASSERT_EQ(line.size(), 61);
        EXPECT_EQ(line.left(30), QByteArray("LAN " + QByteArray::number(k)).leftJustified(30));
        const QByteArray number = line.mid(30, 30).trimmed();
        EXPECT_EQ(number, modules.module(k).connectionNumber().toLatin1());
        ASSERT_EQ(number.size(), 24);
        EXPECT_EQ(number.left(20), "TCP:127.000.000.001:");
        // The receiver's reading of the number: port from characters 21-24.
        clients.push_back(std::make_unique<RawClient>(clock));
        clients.back()->connectTo(static_cast<quint16>(number.mid(20, 4).toUInt()));
    }
    const int notice = modules.module(2).pushNotice("AB-12");
    ASSERT_TRUE(modules.waitFor([&] {
        for (int k = 1; k <= 3; ++k)
            if (!modules.module(k).isGreeted() || !modules.module(k).isIdle()) return false;
        return true;
    }, kLongEnough));

    for (int k = 1; k <= 3; ++k) EXPECT_EQ(modules.module(k).greetings().size(), 1);
    EXPECT_EQ(clients[0]->messages, QList<QByteArray>{});
    EXPECT_EQ(clients[1]->messages, QList<QByteArray>{FakeLanModule::passNotice("AB-12")});
    EXPECT_TRUE(modules.module(2).exchanges()[notice].ok());
    EXPECT_TRUE(modules.module(2).exchanges()[notice].paced);

    const QByteArray row = peers::FakeLanModules::connectionListLine("  Deposito nord ", "TCP:ZULAN-07");
    EXPECT_EQ(row, "Deposito nord                 TCP:ZULAN-07                  \r\n");
}

}  // namespace
