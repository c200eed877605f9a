// The link set-up wizard against simulated controllers and absent ports.
#include "link/SetupLink.h"

#include "link/LinkSettings.h"

#include "Printing.h"
#include "SearchBench.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

#include <functional>

using namespace comlink;
using linktest::SearchBench;
using peers::ControllerSim;

namespace {

struct Wizard : SearchBench {
    // Waits run at their real length by default, unlike the bench's 0.1. record() is called in the
    // body because `wizard` does not exist yet while the base is being built.
    explicit Wizard(double scale = 1.0) : SearchBench(scale) { record(wizard); }
    SetupLink wizard{services.services, table, port, *protocol};
};

// Pairs each port with its own outcome by index, so `outcomes` must be at least as long as `ports`
// or it is read past its end. COM1, COM2 with [176], Vireo[165] give [171]COM1, [176], [171]COM2,
// Vireo[165].
QStringList attemptLines(const QStringList& ports, const QStringList& outcomes) {
    QStringList lines;
    for (qsizetype i = 0; i < ports.size(); ++i) lines << "[171]" + ports[i] << outcomes[i];
    return lines;
}

// The serial link file holds the port, CR CR LF, then "br" and the speed in baud. The tests
// compare it byte for byte, so the doubled CR matters.
const QByteArray kOldSer = "COM5\r\r\nbr19200";
const QByteArray kServerTcp = "TCP:192.168.001.010:1001\r\n";

}  // namespace

TEST(SetupLink, FindsTheControllerAndStoresItsPort) {
    Wizard w;
    w.services.tmp.write("vireo.ser", kOldSer);
    w.services.tmp.write("server.tcp", kServerTcp);
    // A silent controller still gives a port that opens, so COM2 ends with Vireo[165] while the
    // absent COM1 ends with [176].
    w.controllerOn("COM2").setSilent(true);
    ControllerSim& sim = w.controllerOn("COM3");
    sim.setCustomerCode(1234);

    ASSERT_TRUE(w.wizard.run());

    EXPECT_EQ(w.report, attemptLines({"COM1", "COM2"}, {"[176]", "Vireo[165]"}) +
                            QStringList({"[171]COM3", "Vireo[172]COM3"}));
    // File and settings hold the speed differently: br2400 on disk is 10 in linkBaud, and br19200
    // is 17.
    EXPECT_EQ(w.services.tmp.read("vireo.ser"), QByteArray("COM3\r\r\nbr2400"));
    // The old TCP setting goes once the serial link is stored;
    // LinkFileThatCannotBeWrittenIsReportedAndTheLinkKept shows that it stays when storing fails.
    EXPECT_FALSE(w.services.tmp.exists("server.tcp"));
    EXPECT_EQ(w.settings().connectionString, "COM3");
    EXPECT_EQ(w.settings().linkBaud, 10);
    // The reply stays for the caller, without line ends and "*"; the port stays open at the speed found.
    EXPECT_EQ(w.protocol->receiveBuffer().bytes(), QByteArray("$/C1234"));
    EXPECT_EQ(sim.commands(), QList<QByteArray>{"/C"});
    EXPECT_TRUE(w.port.isOpen());
    EXPECT_EQ(linktest::lineSpeed(sim.deviceName()), 2400);
    EXPECT_EQ(w.selected, QStringList{"COM3"});
    EXPECT_EQ(w.status[4], "COM3");
    // The text ends in a count, and toInt() gives 0 for anything that is not a number, which fails
    // the check. 7 is the length of $/C1234, a lower bound because the "*" arrives too.
    EXPECT_GE(w.status[0].mid(QStringLiteral("Caratteri ricevuti: ").size()).toInt(), 7);
    EXPECT_TRUE(w.log().contains("Vireo[172]COM3"));
    EXPECT_EQ(w.services.dialogs.texts(), QStringList({"[169]", "Vireo[164]"}));
    EXPECT_EQ(w.services.dialogs.shown()[0].caption, "[170]");
    EXPECT_EQ(w.services.dialogs.shown()[1].caption, "[173]");

    // The next start reads the same link back.
    const LinkSettings again = loadLinkFiles(w.services.tmp.folder(), w.services.log);
    EXPECT_EQ(again.connectionString, "COM3");
    EXPECT_EQ(again.linkBaud, 10);
}

TEST(SetupLink, ControllerAnsweringOnlyAt19200IsFoundInTheSecondPass) {
    Wizard w;
    ControllerSim& sim = w.controllerOn("COM3");
    sim.setSilent(true);
    int firstPorts = 0;
    QObject::connect(&w.wizard, &SetupLink::reportLine, [&](const QString& line) {
        // Silence plays the part of the wrong speed. [171]COM1 is reported once a pass, so its
        // second appearance marks the 19200 baud pass, before COM3 is tried again.
        if (line == "[171]COM1" && ++firstPorts == 2) sim.setSilent(false);   // the 19200-baud pass begins
    });

    ASSERT_TRUE(w.wizard.run());

    const QStringList firstPass = attemptLines(searchPortNames(), {"[176]", "[176]", "Vireo[165]", "[176]", "[176]",
                                                                    "[176]", "[176]", "[176]", "[176]"});
    // The first pass makes 18 lines, two for each of nine ports; COM1 and COM2 add 4 and COM3 adds
    // 2, so 24 in all. Unlike the modem search, the wizard reports no speed line before a pass.
    EXPECT_EQ(w.report, firstPass + attemptLines({"COM1", "COM2"}, {"[176]", "[176]"}) +
                            QStringList({"[171]COM3", "Vireo[172]COM3"}));
    EXPECT_EQ(w.services.tmp.read("vireo.ser"), QByteArray("COM3\r\r\nbr19200"));
    EXPECT_EQ(w.settings().linkBaud, 17);
    EXPECT_EQ(linktest::lineSpeed(sim.deviceName()), 19200);
    EXPECT_EQ(loadLinkFiles(w.services.tmp.folder(), w.services.log).linkBaud, 17);
}

TEST(SetupLink, PortsWithoutAControllerGiveTheirLinesAndNothingFoundKeepsTheOldLink) {
    Wizard w;
    w.services.tmp.write("vireo.ser", kOldSer);
    w.services.tmp.write("server.tcp", kServerTcp);
    // COM1: a loop-back plug, which sends back each "/" of the probe and is never ready.
    w.controllerOn("COM1").setEchoOnly(true);
    // COM2: a device that is ready and then sends the command back.
    w.controllerOn("COM2").setWireReply("/C", "/C\r");
    // COM3: nothing answers.
    w.controllerOn("COM3").setSilent(true);
    // COM4: a device that talks on without ever closing its reply.
    w.controllerOn("COM4").setWireReply("/C", QByteArray(ReceiveBuffer::kSerialLimit + 2000, 'x'));

    QList<int> talkerBuffer;
    // This must be connected after record(), which the constructor has done: Qt calls direct
    // connections in the order they were made, so `report` already holds the line when this runs.
    QObject::connect(&w.wizard, &SetupLink::reportLine, [&](const QString&) {
        // The outcome line of COM4 (recorded just before this runs): what the talker left in the buffer.
        if (w.report.size() >= 2 && w.report[w.report.size() - 2] == "[171]COM4")
            talkerBuffer << w.protocol->receiveBuffer().size();
    });

    EXPECT_FALSE(w.wizard.run());

    // Only COM2, which is ready but answers wrongly, gets [174]Vireo[175]. An echo, silence and an
    // endless reply all end in Vireo[165], and ports without a device in [176].
    const QStringList pass = attemptLines(searchPortNames(), {"Vireo[165]", "[174]Vireo[175]", "Vireo[165]",
                                                               "Vireo[165]", "[176]", "[176]", "[176]", "[176]",
                                                               "[176]"});
    EXPECT_EQ(w.report, pass + pass);
    ASSERT_FALSE(talkerBuffer.isEmpty());
    EXPECT_EQ(talkerBuffer[0], ReceiveBuffer::kSerialLimit);   // full, and never past its size
    ASSERT_EQ(w.services.dialogs.shown().size(), 2);
    EXPECT_EQ(w.services.dialogs.shown()[1].text, "Vireo[177]Vireo[178]");
    EXPECT_EQ(w.services.dialogs.shown()[1].caption, "[179]");
    // The link values in force before come back; no file is touched and the port is closed.
    EXPECT_EQ(w.settings().connectionString, "TCP:192.168.001.010:1001");
    EXPECT_EQ(w.settings().linkBaud, 17);
    EXPECT_EQ(w.services.tmp.read("vireo.ser"), kOldSer);
    EXPECT_EQ(w.services.tmp.read("server.tcp"), kServerTcp);
    EXPECT_FALSE(w.port.isOpen());
    EXPECT_TRUE(w.selected.isEmpty());
}

TEST(SetupLink, RefusedOrDeclinedSearchChangesNothing) {
    struct Case {
        const char* name;
        std::function<void(Wizard&)> arrange;
        QStringList boxes;
    };
    const Case cases[] = {
        {"all-sites cycle running", [](Wizard& w) { w.protocol->setAllSitesCycleCheck([] { return true; }); }, {}},
        {"modem call connected", [](Wizard& w) { w.protocol->setModemCallActive(true); }, {"[154]"}},
        {"user cancels", [](Wizard& w) { w.services.dialogs.answer(platform::Dialogs::Cancel); }, {"[169]"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wizard w;
        // A controller on COM1 would receive the very first probe, so an empty received() shows
        // that the refusal comes before a port is tried. The all-sites case is refused without a
        // box.
        ControllerSim& sim = w.controllerOn("COM1");
        c.arrange(w);
        EXPECT_FALSE(w.wizard.run());
        EXPECT_EQ(w.services.dialogs.texts(), c.boxes);
        EXPECT_TRUE(w.report.isEmpty());
        EXPECT_TRUE(sim.received().isEmpty());
        EXPECT_EQ(w.settings().connectionString, "TCP:192.168.001.010:1001");
        EXPECT_FALSE(w.services.tmp.exists("vireo.ser"));
    }
}

TEST(SetupLink, StoppedSearchKeepsTheOldLink) {
    Wizard w;
    w.controllerOn("COM2").setSilent(true);
    w.controllerOn("COM3");
    QObject::connect(&w.wizard, &SetupLink::reportLine, [&](const QString& line) {
        // cancel() is called from inside the wizard's own signal, while run() is still on the
        // stack. COM2 then gets no outcome line, and COM3, where a controller would answer, is not
        // tried.
        if (line == "[171]COM2") w.wizard.cancel();
    });
    EXPECT_FALSE(w.wizard.run());
    EXPECT_EQ(w.report, QStringList({"[171]COM1", "[176]", "[171]COM2"}));
    EXPECT_EQ(w.services.dialogs.texts(), QStringList{"[169]"});   // no closing box
    EXPECT_EQ(w.settings().connectionString, "TCP:192.168.001.010:1001");
    EXPECT_EQ(w.settings().linkBaud, 17);
    EXPECT_FALSE(w.services.tmp.exists("vireo.ser"));
}

TEST(SetupLink, LinkFileThatCannotBeWrittenIsReportedAndTheLinkKept) {
    Wizard w;
    QDir(w.services.tmp.path()).mkdir("vireo.ser");   // a rename over it must fail
    w.services.tmp.write("server.tcp", kServerTcp);
    w.controllerOn("COM1");
    ASSERT_TRUE(w.wizard.run());
    // The boxes are the opening [169], the write error [137] and the usual closing Vireo[164].
    // run() still returns true, and the settings in memory take the link found.
    ASSERT_EQ(w.services.dialogs.shown().size(), 3);
    EXPECT_TRUE(w.services.dialogs.shown()[1].text.startsWith("[137] vireo.ser")) << ::testing::PrintToString(w.services.dialogs.shown()[1].text);
    EXPECT_EQ(w.services.dialogs.shown()[2].text, "Vireo[164]");
    EXPECT_EQ(w.settings().connectionString, "COM1");
    EXPECT_EQ(w.settings().linkBaud, 10);
    // The TCP setting that worked stays for the next start, since the serial one could not be stored.
    EXPECT_EQ(w.services.tmp.read("server.tcp"), kServerTcp);
}

TEST(SetupLink, FirstRunFindsTheControllerAndTheNextExchangeUsesIt) {
    Wizard w;
    // "0" means that no link is configured and makes openLink() run the wizard. NotConfigured
    // comes back although a controller was found; the second openLink() below then works with
    // COM2.
    w.settings().connectionString = "0";
    ControllerSim& sim = w.controllerOn("COM2");
    sim.setCustomerCode(4321);

    const auto first = w.protocol->openLink();
    EXPECT_EQ(first.fault(), platform::Fault::NotConfigured);
    EXPECT_EQ(w.services.dialogs.texts(), QStringList({"[138]Vireo[139]", "[169]", "Vireo[164]"}));
    EXPECT_FALSE(w.port.isOpen());   // the caller starts again on a closed link
    EXPECT_EQ(w.services.tmp.read("vireo.ser"), QByteArray("COM2\r\r\nbr2400"));

    ASSERT_TRUE(w.protocol->openLink().ok());
    const auto st = w.protocol->sendCommand("/C");
    // Closing comes before the assertion, so a failed command does not leave the link open. The
    // reply outlives closeLink(), and here it keeps the closing "*" that the wizard strips.
    w.protocol->closeLink();
    ASSERT_TRUE(st.ok()) << ::testing::PrintToString(st.error().detail);
    EXPECT_EQ(w.protocol->receiveBuffer().bytes(), QByteArray("$/C4321*"));
}
