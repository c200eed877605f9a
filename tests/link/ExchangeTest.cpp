// The controller exchange against the simulated controller, on a pseudo-terminal and on loopback TCP.
#include "link/ControllerProtocol.h"

#include "ControllerSim.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QtCore/QTimer>

using namespace comlink;
using platform::Fault;
using peers::ControllerSim;

namespace {

// Message texts stand in as their numbers, so a test reads which message was shown.
messages::MessageTable numberedMessages() {
    messages::MessageTable t;
    for (int n : {2, 3, 118, 138, 139, 140, 141, 142, 143, 144, 228, 229, 230, 231, 232, 233, 234, 235})
        t.set(n, QStringLiteral("[%1]").arg(n));
    return t;
}

// Program ms the first byte of a reply is awaited over TCP: the simulated controller answers at once, so this is a
// limit against a hang only, which a loaded machine never races. A case about a silent controller puts the
// program's own limit back.
constexpr int kReplyLimitMs = 200000;

// The program's side of one controller link, with everything the window would show recorded.
struct Bench {
    explicit Bench(const QString& connection, double scale = 0.1, const QString& argument = {}) {
        services.clock.setScale(scale);
        services.services.programArgument = argument;
        services.ports.set("COM2", sim.deviceName());
        LinkSettings s;
        s.connectionString = connection == "sim-tcp" ? sim.tcpConnectionString() : connection;
        s.linkBaud = 17;
        s.lanRxTimeoutMs = kReplyLimitMs;
        protocol = std::make_unique<ControllerProtocol>(services.services, table, port, s);
        QObject::connect(protocol.get(), &ControllerProtocol::reportLine, [this](const QString& l) { report << l; });
        QObject::connect(protocol.get(), &ControllerProtocol::traceLine, [this](const QString& l) { trace << l; });
        QObject::connect(protocol.get(), &ControllerProtocol::messagePanel, [this](const QString& t) { panel << t; });
        QObject::connect(protocol.get(), &ControllerProtocol::statusPanel,
                         [this](int n, const QString& t) { status[n] = t; });
        QObject::connect(protocol.get(), &ControllerProtocol::setupLinkRequested, [this] { ++wizards; });
    }
    platform::Status exchange(const QByteArray& command) {
        const auto opened = protocol->openLink();
        if (!opened.ok()) return opened;
        const auto st = protocol->sendCommand(command);
        protocol->closeLink();
        return st;
    }
    QByteArray reply() const { return protocol->receiveBuffer().bytes(); }

    support::TestServices services;
    ControllerSim sim{services.clock};
    messages::MessageTable table = numberedMessages();
    platform::SerialPort port{services.ports};
    std::unique_ptr<ControllerProtocol> protocol;
    QStringList report, trace, panel;
    QMap<int, QString> status;
    int wizards = 0;
};

}  // namespace

TEST(Exchange, CommandAndReplyOnBothCarriers) {
    for (const char* carrier : {"COM2", "sim-tcp"}) {
        SCOPED_TRACE(carrier);
        Bench b(carrier);
        ASSERT_TRUE(b.sim.isValid());
        b.sim.setCustomerCode(1234);
        const auto st = b.exchange("/C");
        ASSERT_TRUE(st.ok()) << ::testing::PrintToString(st.error().detail);
        // Line ends are gone and the "*" closes the text on both carriers.
        EXPECT_EQ(b.reply(), QByteArray("$/C1234*"));
        EXPECT_EQ(b.sim.commands(), QList<QByteArray>{"/C"});
        EXPECT_TRUE(b.panel.contains("[232]Vireo[233]"));
        EXPECT_EQ(b.panel.last(), "");   // emptied when the link closes
        EXPECT_TRUE(b.status[0].startsWith("Caratteri ricevuti: "));
        EXPECT_GE(b.status[0].mid(20).toInt(), 7);
        EXPECT_TRUE(b.services.dialogs.shown().isEmpty());
        EXPECT_EQ(b.services.beeper.beeps, 0);
    }
}

TEST(Exchange, RepliesAndRecordsArriveWhole) {
    ControllerSim::Record r;
    r.vehicle = 42;
    r.pulses = 12345;
    for (const char* carrier : {"COM2", "sim-tcp"}) {
        SCOPED_TRACE(carrier);
        Bench b(carrier);
        b.sim.addRecord(r);
        b.sim.addRecord(r);
        ASSERT_TRUE(b.exchange("/Y").ok());
        const QByteArray rec = ControllerSim::formatRecord(r);
        EXPECT_TRUE(b.reply().startsWith(rec + rec)) << ::testing::PrintToString(b.reply());
        EXPECT_TRUE(b.reply().endsWith("$/K*")) << ::testing::PrintToString(b.reply());
    }
}

TEST(Exchange, SerialStatusShowsThePortAndTheProgress) {
    Bench b("COM2");
    QStringList progress;
    QObject::connect(b.protocol.get(), &ControllerProtocol::statusPanel, [&](int n, const QString& t) {
        if (n == 2) progress << t;
    });
    ASSERT_TRUE(b.exchange("/I").ok());
    EXPECT_EQ(b.status[3], "COM2");
    EXPECT_EQ(progress, QStringList({"/", "I", ""}));
}

TEST(Exchange, BusyControllerShowsItsPumpsAndIsAskedAgain) {
    const auto busy = ControllerSim::formatBusy({3, '2', 1234}, {7, '2', 56789});
    for (const char* carrier : {"COM2", "sim-tcp"}) {
        SCOPED_TRACE(carrier);
        Bench b(carrier, 0.2);   // the whole busy text must come within one attention wait
        b.sim.setBusy(2, busy);
        const auto st = b.exchange("/C");
        ASSERT_TRUE(st.ok()) << ::testing::PrintToString(st.error().detail);
        const QString both = "[228]Pompa 03: " + QString::fromLatin1(busy.mid(19, 7)) + "Pompa 07: " +
                             QString::fromLatin1(busy.mid(42, 7));
        EXPECT_EQ(b.panel.count(both), 2);
        EXPECT_EQ(b.sim.commands(), QList<QByteArray>{"/C"});
    }
    // Only pumps that dispense are named; a busy answer of another length names none.
    EXPECT_EQ(ControllerProtocol::busyPumpText(ControllerSim::formatBusy({3, '1', 0}, {7, '2', 100})).count("Pompa"), 1);
    EXPECT_EQ(ControllerProtocol::busyPumpText("xx/Axx\r\n"), "");
}

TEST(Exchange, BusyInTheAllSitesCycleGoesToTheReport) {
    Bench b("COM2", 0.2);
    b.protocol->setAllSitesCycleCheck([] { return true; });
    b.sim.setBusy(-1, ControllerSim::PumpActivity{1, '2', 500}, ControllerSim::PumpActivity{2, '0', 0});
    const auto st = b.exchange("/C");
    EXPECT_EQ(st.fault(), Fault::Busy);
    ASSERT_EQ(b.report.size(), 1);
    EXPECT_TRUE(b.report[0].startsWith("[228]Pompa 01: "));
    EXPECT_TRUE(b.services.dialogs.shown().isEmpty());
}

TEST(Exchange, EndlessBusyRetryEndsOnCancel) {
    for (const char* carrier : {"COM2", "sim-tcp"}) {
        SCOPED_TRACE(carrier);
        Bench b(carrier);
        b.sim.setBusy(-1, ControllerSim::PumpActivity{1, '2', 500}, ControllerSim::PumpActivity{2, '2', 0});
        int busyShown = 0;
        QObject::connect(b.protocol.get(), &ControllerProtocol::messagePanel, [&](const QString& t) {
            if (t.startsWith("[228]") && ++busyShown == 3) b.protocol->cancel();
        });
        EXPECT_EQ(b.exchange("/C").fault(), Fault::Cancelled);
        EXPECT_EQ(busyShown, 3);
        EXPECT_TRUE(b.sim.commands().isEmpty());
    }
}

TEST(Exchange, RefusalIsRepeatedOnceThenGivenUpSilently) {
    struct Case { const char* carrier; int refusals; bool ok; };
    const Case cases[] = {{"COM2", 1, true}, {"COM2", 2, false}, {"sim-tcp", 1, true}, {"sim-tcp", 2, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.carrier) + " refusals " + std::to_string(c.refusals));
        // At the program's own waits: scaled down, a loaded machine could let the serial attention windows pass
        // before the controller's echo was read, and the refusal would never be reached.
        Bench b(c.carrier, 1.0);
        b.sim.setCustomerCode(77);
        b.sim.setRefusals(c.refusals);
        const auto st = b.exchange("/C");
        EXPECT_EQ(st.ok(), c.ok);
        EXPECT_EQ(b.sim.commands(), QList<QByteArray>({"/C", "/C"}));
        if (c.ok) EXPECT_EQ(b.reply(), QByteArray("$/C0077*"));
        else {
            EXPECT_EQ(st.fault(), Fault::Refused);
            EXPECT_TRUE(b.reply().isEmpty());
        }
        EXPECT_TRUE(b.services.dialogs.shown().isEmpty());
        EXPECT_TRUE(b.report.isEmpty());
    }
}

TEST(Exchange, EchoOnlyLineMeansTheControllerIsOff) {
    // The program's real waits: at a compressed scale a loaded machine can delay the echo past the wait, and an
    // echo that comes late reads as a silent line.
    Bench serial("COM2", 1.0);
    serial.sim.setEchoOnly(true);
    EXPECT_FALSE(serial.exchange("/C").ok());
    EXPECT_EQ(serial.services.dialogs.texts(), QStringList{"[229]Vireo[230]"});
    EXPECT_EQ(serial.services.beeper.beeps, 1);

    // Over TCP both failures go to the report, each with its beep.
    Bench tcp("sim-tcp");
    tcp.sim.setEchoOnly(true);
    EXPECT_FALSE(tcp.exchange("/C").ok());
    EXPECT_EQ(tcp.report, QStringList({"[229]Vireo[230]", "Vireo[231]"}));
    EXPECT_EQ(tcp.services.beeper.beeps, 2);
    EXPECT_TRUE(tcp.services.dialogs.shown().isEmpty());
}

TEST(Exchange, SilentControllerDoesNotAnswer) {
    Bench serial("COM2", 0.02);
    serial.sim.setSilent(true);
    EXPECT_EQ(serial.exchange("/C").fault(), Fault::TimedOut);
    EXPECT_EQ(serial.services.dialogs.texts(), QStringList{"Vireo[231]"});
    EXPECT_EQ(serial.wizards, 0);

    Bench cycle("COM2", 0.02);
    cycle.protocol->setAllSitesCycleCheck([] { return true; });
    cycle.sim.setSilent(true);
    EXPECT_FALSE(cycle.exchange("/C").ok());
    EXPECT_EQ(cycle.report, QStringList{"Vireo[231]"});
    EXPECT_TRUE(cycle.services.dialogs.shown().isEmpty());
}

TEST(Exchange, MissingReplyIsRetriedOnceAfterReopeningThenTheWizardRuns) {
    Bench b("COM2");
    b.sim.setWireReply("/C", "");   // ready for the attention, then nothing
    const auto st = b.protocol->openLink();
    ASSERT_TRUE(st.ok());
    EXPECT_EQ(b.protocol->sendCommand("/C").fault(), Fault::TimedOut);
    EXPECT_EQ(b.sim.commands(), QList<QByteArray>({"/C", "/C"}));
    ASSERT_EQ(b.services.dialogs.shown().size(), 1);
    EXPECT_EQ(b.services.dialogs.shown()[0].text, "[235]");
    EXPECT_EQ(b.services.dialogs.shown()[0].caption, "[3]");
    EXPECT_EQ(b.wizards, 1);
    EXPECT_FALSE(b.port.isOpen());
    EXPECT_TRUE(b.reply().isEmpty());
}

TEST(Exchange, SerialReplyLongerThanTheBufferIsRefusedWithoutOverrun) {
    struct Case { int length; bool ok; };
    for (const Case c : {Case{199998, true}, Case{199999, false}}) {
        SCOPED_TRACE(c.length);
        Bench b("COM2");
        b.sim.setWireReply("/Y", QByteArray(c.length, 'x') + "*");
        const auto st = b.exchange("/Y");
        EXPECT_EQ(st.ok(), c.ok);
        if (c.ok) {
            EXPECT_EQ(b.reply().size(), 199999);
            EXPECT_TRUE(b.services.dialogs.shown().isEmpty());
        } else {
            EXPECT_TRUE(b.reply().isEmpty());
            ASSERT_EQ(b.services.dialogs.shown().size(), 1);
            EXPECT_EQ(b.services.dialogs.shown()[0].text, "[234]");
            EXPECT_EQ(b.services.dialogs.shown()[0].caption, "[3]");
        }
    }
}

TEST(Exchange, TcpStreamPastTheFullMarkFailsTheExchange) {
    // The text that filled the buffer is dropped; whatever follows it, up to a closing "*", is no reply either.
    struct Case {
        const char* name;
        QByteArray stream;
        bool lineByLine;
    };
    const Case cases[] = {
        {"ending at the drop", QByteArray(199800, 'x') + "*", false},
        {"a tail after the drop", (QByteArray(94, 'x') + "\r\n").repeated(2200) + "*", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bench b("sim-tcp");
        // The stream comes in many reads: the silence that ends a reply must not fall between two of them.
        b.protocol->settings().lanCharTimeoutMs = 10000;
        b.sim.setTcpLineByLine(c.lineByLine);
        b.sim.setWireReply("/Y", c.stream);
        EXPECT_EQ(b.exchange("/Y").fault(), Fault::BadReply);
        EXPECT_EQ(b.services.dialogs.texts(), QStringList{"Buffer di ricezione pieno."});
        EXPECT_EQ(b.services.beeper.beeps, 1);
        EXPECT_TRUE(b.reply().isEmpty());
        EXPECT_EQ(b.status[0], "Caratteri ricevuti: " + QString::number(c.stream.size() + 2));  // ready answer and stream
    }
}

TEST(Exchange, TcpSilenceAfterTheCommandIsAFailure) {
    Bench b("sim-tcp");
    // The command's reply never comes, so its wait runs out; the ready answer before it still comes well within.
    b.protocol->settings().lanRxTimeoutMs = 20000;
    b.sim.setWireReply("/C", "");
    EXPECT_EQ(b.exchange("/C").fault(), Fault::TimedOut);
    EXPECT_EQ(b.report, QStringList{"Vireo[231]"});
}

TEST(Exchange, DebugTraceFollowsTheTcpExchange) {
    Bench b("sim-tcp", 0.1, "debug");
    b.services.clock.set(QDateTime(QDate(2024, 12, 13), QTime(10, 15, 7, 45)));
    b.sim.setCustomerCode(1234);
    ASSERT_TRUE(b.exchange("/C").ok());
    ASSERT_GE(b.trace.size(), 5);
    EXPECT_EQ(b.trace[0], "7.45 -> /");
    EXPECT_TRUE(b.trace[1].startsWith("7.45 <- \r")) << ::testing::PrintToString(b.trace[1]);
    EXPECT_TRUE(b.trace.contains("7.45 -> C"));
    EXPECT_TRUE(b.trace.contains("7.45 -> cr+lf"));
    EXPECT_TRUE(b.trace.last().contains("$/C1234")) << ::testing::PrintToString(b.trace.last());
}

TEST(Exchange, TcpConnectionOutlivesCloseAndFollowsANewAddress) {
    Bench b("sim-tcp");
    b.sim.setCustomerCode(1);
    ASSERT_TRUE(b.exchange("/C").ok());
    ASSERT_TRUE(b.exchange("/C").ok());
    EXPECT_EQ(b.sim.commands().size(), 2);

    // Another site: its controller must answer, not the one still connected.
    ControllerSim other(b.services.clock);
    other.setCustomerCode(2);
    b.protocol->settings().connectionString = other.tcpConnectionString();
    ASSERT_TRUE(b.exchange("/C").ok());
    EXPECT_EQ(b.reply(), QByteArray("$/C0002*"));
    EXPECT_EQ(b.sim.commands().size(), 2);
}

TEST(Exchange, TcpConnectionRefusedIsShownOnceAndTheCommandFailsQuietly) {
    quint16 freePort = 0;
    {
        ControllerSim gone;
        freePort = gone.tcpPort();
    }
    Bench b(QStringLiteral("TCP:127.000.000.001:%1").arg(freePort, 4, 10, QLatin1Char('0')));
    EXPECT_EQ(b.protocol->openLink().fault(), Fault::LinkDropped);
    ASSERT_EQ(b.services.dialogs.shown().size(), 1);
    EXPECT_TRUE(b.services.dialogs.shown()[0].text.startsWith("[118]"));
    EXPECT_EQ(b.protocol->sendCommand("/C").fault(), Fault::LinkDropped);
    EXPECT_EQ(b.services.dialogs.shown().size(), 1);
}

TEST(Exchange, FirstRunAsksForTheWizardAndACommandOnTheClosedPortIsReported) {
    Bench b("0");
    EXPECT_EQ(b.protocol->openLink().fault(), Fault::NotConfigured);
    ASSERT_EQ(b.services.dialogs.shown().size(), 1);
    EXPECT_EQ(b.services.dialogs.shown()[0].text, "[138]Vireo[139]");
    EXPECT_EQ(b.services.dialogs.shown()[0].caption, "[140]");
    EXPECT_EQ(b.wizards, 1);
    EXPECT_TRUE(b.services.tmp.read("VIREO.LOG").contains("[01]  ")) << ::testing::PrintToString(b.services.tmp.read("VIREO.LOG"));
    EXPECT_TRUE(b.services.tmp.read("VIREO.LOG").contains("[141]"));

    EXPECT_EQ(b.protocol->sendCommand("/C").fault(), Fault::WriteFailed);
    ASSERT_EQ(b.services.dialogs.shown().size(), 2);
    EXPECT_EQ(b.services.dialogs.shown()[1].text, "[2]");
}

TEST(Exchange, ModemCallKeepsItsPortAndModemSetUpStartsTheSearch) {
    Bench b("COM2");
    int searches = 0;
    QObject::connect(b.protocol.get(), &ControllerProtocol::modemSearchRequested, [&] { ++searches; });
    b.protocol->settings().modemPort = "0";
    EXPECT_EQ(b.protocol->openModemLink().fault(), Fault::NotConfigured);
    EXPECT_EQ(searches, 1);
    EXPECT_EQ(b.services.dialogs.texts(), QStringList{"[142]"});

    b.protocol->settings().modemPort = "COM2";
    b.protocol->settings().modemBaud = 17;
    ASSERT_TRUE(b.protocol->openModemLink().ok());
    b.protocol->setModemCallActive(true);
    b.sim.setCustomerCode(55);
    b.protocol->closeLink();                      // the call keeps its port
    EXPECT_TRUE(b.port.isOpen());
    EXPECT_TRUE(b.protocol->openLink().ok());
    EXPECT_FALSE(b.protocol->openModemLink().ok());
    EXPECT_EQ(b.services.dialogs.texts().last(), "Il modem e' gia' attivo!");
    ASSERT_TRUE(b.protocol->sendCommand("/C").ok());
    EXPECT_EQ(b.reply(), QByteArray("$/C0055*"));
}

TEST(Exchange, LinkDroppedInsideTheReplyIsAFailure) {
    ControllerSim::Record r;
    r.vehicle = 7;
    for (const char* carrier : {"COM2", "sim-tcp"}) {
        SCOPED_TRACE(carrier);
        Bench b(carrier, 0.05);
        for (int i = 0; i < 5; ++i) b.sim.addRecord(r);
        b.sim.setCommandHook([&](const QByteArray& c) {
            if (c == "/Y") b.sim.dropAfterBytes(150);
        });
        EXPECT_FALSE(b.exchange("/Y").ok());
        if (QString(carrier) == "sim-tcp") {
            EXPECT_EQ(b.report, QStringList{"Vireo[231]"});
        } else {
            // The line error, and the repeat finds the port unusable or the controller gone. Which comes first
            // depends on when the line's end reaches the program against its read time-out.
            const QStringList shown = b.services.dialogs.texts();
            EXPECT_TRUE(shown.contains("IO error")) << ::testing::PrintToString(shown);
            EXPECT_TRUE(shown.contains("[2]") || shown.contains("Vireo[231]")) << ::testing::PrintToString(shown);
        }
        EXPECT_FALSE(b.sim.wasCleared());
    }
}
