// "Acquisizione Dati" against the simulated controller: the archive files, the stock, the clear and every way out.
#include "link/ControllerDownload.h"

#include "cards/UidList.h"

#include "shell/LeftChanges.h"

#include "ControllerSim.h"
#include "CrashPoint.h"
#include "FileFault.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QTimer>

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QTemporaryDir>

using namespace comlink;
using peers::ControllerSim;

namespace {

messages::MessageTable numberedMessages() {
    messages::MessageTable t;
    for (int n = 1; n <= 300; ++n) t.set(n, QStringLiteral("[%1]").arg(n));
    return t;
}

QByteArray giacenze(qint64 tank1, qint64 tank2) {
    QByteArray f;
    for (int t = 1; t <= 99; ++t)
        f += tanks::TankStock::formatLine(t == 1 ? tank1 : t == 2 ? tank2 : 0).toLatin1() + "\r\n";
    return f;
}

// Program ms the first byte of a controller's reply is awaited: the simulated controller answers at once, so this
// is a limit against a hang only, which a loaded machine never races. The fixed pauses keep their scaled length,
// and the reply's end by silence is safe since the simulator sends each reply in one write.
constexpr int kReplyLimitMs = 200000;

// The program's side of one download, with the window's view of it recorded.
struct Office {
    explicit Office(const QString& carrier, const QString& argument = {}) {
        s.clock.setScale(0.05);
        s.services.programArgument = argument;
        s.ports.set("COM2", sim.deviceName());
        s.tmp.write("giacenze.txt", giacenze(100000, 50000));  // 1,000.00 and 500.00 litres
        EXPECT_TRUE(stock.load().ok());
        EXPECT_TRUE(pumps.load().ok());
        LinkSettings ls;
        ls.connectionString = carrier == "tcp" ? sim.tcpConnectionString() : carrier;
        ls.linkBaud = 17;
        ls.lanRxTimeoutMs = kReplyLimitMs;
        protocol = std::make_unique<ControllerProtocol>(s.services, table, port, ls);
        download = std::make_unique<ControllerDownload>(s.services, table, *protocol, report, stock, pumps);
        download->setOptions([this] { return options; });
        download->setUidNumber([this](std::uint32_t uid) {
            uids << uid;
            return 77;
        });
        QObject::connect(protocol.get(), &ControllerProtocol::setupLinkRequested, [this] { ++wizards; });
        QObject::connect(download.get(), &ControllerDownload::setupLinkRequested, [this] { ++wizards; });
        QObject::connect(download.get(), &ControllerDownload::acquisitionEnabled, [this](bool on) { button << on; });
        QObject::connect(download.get(), &ControllerDownload::messagePanel, [this](const QString& t) { panel = t; });
        QObject::connect(download.get(), &ControllerDownload::machineCodeRead, [this](int c) { code = c; });
        sim.setCustomerCode(42);
    }
    ControllerDownload::Outcome run() { return download->run(); }
    QStringList reportLines() const {
        QStringList l;
        for (const QString& line : report.lines.lines()) l << line.trimmed();
        return l;
    }
    QByteArray log() const { return s.tmp.exists("VIREO.LOG") ? s.tmp.read("VIREO.LOG") : QByteArray(); }
    QStringList captions() const {
        QStringList c;
        for (const auto& b : s.dialogs.shown()) c << b.caption;
        return c;
    }

    support::TestServices s;
    ControllerSim sim{s.clock};
    messages::MessageTable table = numberedMessages();
    platform::SerialPort port{s.ports};
    tanks::TankStock stock{s.tmp.folder(), s.log};
    tanks::PumpAssignment pumps{s.tmp.folder()};
    archive::ReportState report;
    ControllerDownload::Options options;
    std::unique_ptr<ControllerProtocol> protocol;
    std::unique_ptr<ControllerDownload> download;
    QList<std::uint32_t> uids;
    QList<bool> button;
    QString panel = QStringLiteral("untouched");
    int code = -1;
    int wizards = 0;
};

ControllerSim::Record record(int pump, int pulses, int vehicle) {
    ControllerSim::Record r;
    r.year = 24, r.month = 12, r.day = 12, r.hour = 8, r.minute = 30;
    r.km = 123456;
    r.pump = pump;
    r.pulses = pulses;
    r.vehicle = vehicle;
    r.flags = 0x20;
    r.driver = 3;
    return r;
}

const QByteArray kLineA = "0003,0007,123456,01,0012.34,08,30,20241212,032";
const QByteArray kLineB = "0077,0008,123456,02,0100.00,08,30,20241212,032";

}  // namespace

TEST(Download, TwoRecordsIntoEveryFileThenClearAndStock) {
    for (const char* carrier : {"COM2", "tcp"}) {
        SCOPED_TRACE(carrier);
        Office o(carrier);
        ASSERT_TRUE(o.sim.isValid());
        o.options.uidList = true;
        o.s.tmp.write("VIREO.SAV", "old line\r\n");
        o.s.tmp.write("VIREO.ULT", "previous download\r\n");
        auto b = record(2, 10000, 8);
        b.uid = std::array<int, 4>{12, 255, 0, 7};
        o.sim.addRecord(record(1, 1234, 7));
        o.sim.addRecord(b);

        const auto out = o.run();
        EXPECT_EQ(out.good, 2);
        EXPECT_EQ(out.bad, 0);
        EXPECT_TRUE(out.streamWhole);
        EXPECT_TRUE(out.cleared);
        EXPECT_EQ(o.sim.commands(), QList<QByteArray>({"/C", "/C", "/I", "/I", "/Y", "/X42"}));
        EXPECT_TRUE(o.sim.wasCleared());

        const QByteArray both = kLineA + "\r\n" + kLineB + "\r\n";
        EXPECT_EQ(o.s.tmp.read("VIREO.ULT"), both);
        EXPECT_EQ(o.s.tmp.read("VIREO.SAV"), "old line\r\n" + both);
        EXPECT_EQ(o.s.tmp.read("VIREO.DAT"), both);
        EXPECT_EQ(o.s.tmp.read("VIREO.UID"), kLineA + ",00000000\r\n" + kLineB + ",0cff0007\r\n");
        const QByteArray zeros = ",000,000,000,0000,0000,000,0000000000,0000000000,0000000000,0000000000,0000000000,"
                                 "00000,0000000000,0000000000,0000000000,0000000000,+000000000,+000000000,+000000000,"
                                 "+000000000,+000000000,+000000000\r\n";
        EXPECT_EQ(o.s.tmp.read("vireo.sap"), kLineA + zeros + kLineB + zeros);
        EXPECT_EQ(o.s.tmp.read("vireo.dap"), o.s.tmp.read("vireo.sap"));
        EXPECT_EQ(o.s.tmp.read("zuboxKDX.txt"), "01\t01\t0007\t0003\t 123456\t12,34\t12/12/24 08:30:00\r\n"
                                                "01\t02\t0008\t0077\t 123456\t100,00\t12/12/24 08:30:00U\r\n");
        EXPECT_EQ(o.uids, QList<std::uint32_t>{0x0cff0007u});
        EXPECT_EQ(o.s.tmp.read("VIREO.COD"), "42");
        EXPECT_EQ(o.code, 42);
        // Stock lowered and written once the controller confirmed the clear.
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000 - 1234, 50000 - 10000));
        EXPECT_EQ(o.stock.stock(1), 100000 - 1234);
        // ultimadig.txt rebuilt from the new VIREO.ULT.
        EXPECT_EQ(o.s.tmp.read("ultimadig.txt"), "0007,123456\r\n0008,123456\r\n");

        const QStringList report = o.reportLines();
        ASSERT_GE(report.size(), 6);
        EXPECT_EQ(report[0], "[250]13/12/2024 10:15:30");
        EXPECT_EQ(report[1], "[251]42");
        EXPECT_EQ(report[2], "[252] (1->) 12000 (2->) 8000");
        EXPECT_EQ(report[3], "[253] (1->) 0 (2->) 0");
        EXPECT_EQ(report[4], "");
        EXPECT_EQ(report.last(), "[261]2 [262]");
        EXPECT_EQ(o.report.kind, archive::ReportKind::Download);
        EXPECT_EQ(o.s.dialogs.texts(), QStringList{"[261]"});
        EXPECT_EQ(o.captions(), QStringList{"[255]"});
        EXPECT_TRUE(o.log().contains("         [252] (1->) 12000 (2->) 8000"));
        EXPECT_TRUE(o.log().contains("[263]"));
        EXPECT_EQ(o.button, QList<bool>({false, true}));
        EXPECT_EQ(o.panel, "");
    }
}

// Nobody to ask: the records stay in the controller for a new attempt, as OK would keep them.
TEST(Download, BadChecksumInARunNobodyAttendsKeepsTheRecordsInTheController) {
    Office o("tcp", QStringLiteral("TELEFONA"));
    auto bad = record(2, 5000, 8);
    bad.checksum = (ControllerSim::checksumOf(bad) + 1) & 0xFF;
    o.sim.addRecord(record(1, 1234, 7));
    o.sim.addRecord(bad);
    const auto out = o.run();
    EXPECT_EQ(out.bad, 1);
    EXPECT_FALSE(o.sim.wasCleared());
    EXPECT_EQ(o.s.tmp.read("VIREO.ULT").count('\n'), 2);
    EXPECT_TRUE(o.s.dialogs.texts().isEmpty());
}

TEST(Download, BadChecksumAsksWhetherToKeepTheRecords) {
    struct Case {
        const char* name;
        int answer;
        bool cleared;
    };
    for (const Case c : {Case{"OK keeps them", platform::Dialogs::Ok, false},
                         Case{"Cancel clears", platform::Dialogs::Cancel, true}}) {
        SCOPED_TRACE(c.name);
        Office o("tcp");
        auto bad = record(2, 5000, 8);
        bad.checksum = (ControllerSim::checksumOf(bad) + 1) & 0xFF;
        o.sim.addRecord(record(1, 1234, 7));
        o.sim.addRecord(bad);
        o.s.dialogs.answer(c.answer);
        // The question waits on a person: no other run's change waits on it.
        bool lockFreeAtQuestion = false;
        o.s.dialogs.onNextBox([&] { lockFreeAtQuestion = support::OtherWriter(o.s.tmp.path()).lockFree(); });
        const auto out = o.run();
        EXPECT_TRUE(lockFreeAtQuestion);
        EXPECT_EQ(out.good, 1);
        EXPECT_EQ(out.bad, 1);
        EXPECT_EQ(o.sim.wasCleared(), c.cleared);
        EXPECT_EQ(o.sim.commands().last(), c.cleared ? QByteArray("/X42") : QByteArray("/Y"));
        EXPECT_EQ(o.s.tmp.read("VIREO.ULT").count('\n'), 2);  // the bad record is stored all the same
        EXPECT_EQ(o.protocol->receiveBuffer().isEmpty(), !c.cleared);
        EXPECT_TRUE(o.log().contains("Error on CK"));
        EXPECT_EQ(o.reportLines().last(), "[261]1 [262]");
        if (c.cleared) {
            EXPECT_EQ(o.s.dialogs.texts(), QStringList({"[259]", "[261]"}));
            EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000 - 1234, 50000 - 5000));
        } else {
            EXPECT_EQ(o.s.dialogs.texts(), QStringList({"[259]", "[261]", "[265]"}));
            EXPECT_TRUE(o.log().contains("[264]"));
            EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000, 50000));
            EXPECT_EQ(o.stock.stock(1), 100000);  // read back: the next download lowers it once
        }
    }
}

TEST(Download, EarlyExitsChangeNothingTheyShouldNot) {
    struct Case {
        const char* name;
        std::function<void(Office&)> arrange;
        QStringList boxes;
        QList<QByteArray> commands;
        bool codeFile;
        bool runsEndSteps;
    };
    const Case cases[] = {
        {"port does not open", [](Office& o) { o.s.ports.set("COM2", "/dev/no-such-port"); }, {"[2]"}, {}, false, false},
        {"/C replies differ",
         [](Office& o) {
             o.sim.setCommandHook([&o](const QByteArray& c) {
                 if (c == "/C") o.sim.setCustomerCode(o.sim.customerCode() + 1);
             });
         },
         {"[248]\n[249]"}, {"/C", "/C"}, false, true},
        {"/I replies differ from character 48",
         [](Office& o) {
             o.sim.setCommandHook([&o](const QByteArray& c) {
                 if (c != "/I") return;
                 auto info = o.sim.info();
                 info.meter2 += 1;
                 o.sim.setInfo(info);
             });
         },
         {"[248]\n[249]"}, {"/C", "/C", "/I", "/I"}, true, true},
        {"receiver role on",
         [](Office& o) { o.protocol->settings().receiverEnabled = true; }, {}, {"/C", "/C", "/I", "/I"}, true, true},
        {"no records", [](Office&) {}, {"[254]"}, {"/C", "/C", "/I", "/I", "/Y"}, true, true},
        {"stream without $/K",
         [](Office& o) {
             o.sim.addRecord(record(1, 1234, 7));
             o.sim.addRecord(record(2, 1000, 8));  // the last record, not followed by "$/K", is not taken
             o.sim.setCutBeforeEnd(true);
         },
         {"[258]"}, {"/C", "/C", "/I", "/I", "/Y"}, true, true},
        {"an archive file does not open",
         [](Office& o) {
             o.sim.addRecord(record(1, 1234, 7));
             QDir(o.s.tmp.path()).mkdir("vireo.dap");
         },
         {"[256]\n<folder>/vireo.dap: Is a directory"}, {"/C", "/C", "/I", "/I", "/Y"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office o("tcp");
        if (QString(c.name) == "port does not open") o.protocol->settings().connectionString = "COM2";
        o.s.tmp.write("VIREO.ULT", "previous download\r\n");
        c.arrange(o);
        const auto out = o.run();
        EXPECT_EQ(o.s.dialogs.texts().replaceInStrings(o.s.tmp.path(), "<folder>"), c.boxes);
        EXPECT_EQ(o.sim.commands(), c.commands);
        EXPECT_FALSE(o.sim.wasCleared());
        EXPECT_FALSE(out.cleared);
        EXPECT_EQ(o.s.tmp.exists("VIREO.COD"), c.codeFile);
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000, 50000));
        EXPECT_EQ(o.stock.stock(1), 100000);
        EXPECT_EQ(o.button, c.runsEndSteps ? QList<bool>({false, true}) : QList<bool>());
        if (c.runsEndSteps) { EXPECT_EQ(o.panel, ""); }
        const bool recordsWritten = QString(c.name) == "stream without $/K";
        EXPECT_EQ(o.s.tmp.read("VIREO.ULT"), recordsWritten ? kLineA + "\r\n" : QByteArray("previous download\r\n"));
        if (recordsWritten) { EXPECT_TRUE(o.log().contains("[258]")); }
    }
}

TEST(Download, FirstCodeUnansweredStartsTheWizardOnce) {
    Office o("tcp");
    o.sim.setSilent(true);
    o.protocol->settings().lanRxTimeoutMs = LinkSettings{}.lanRxTimeoutMs;  // no reply comes to race the wait
    o.run();
    EXPECT_EQ(o.wizards, 1);
    EXPECT_EQ(o.button, QList<bool>({false, true}));
    EXPECT_FALSE(o.s.tmp.exists("VIREO.COD"));
}

TEST(Download, CustomerCodeZeroClearsWithFourZeros) {
    Office o("tcp");
    o.sim.setCustomerCode(0);
    o.sim.addRecord(record(1, 1234, 7));
    const auto out = o.run();
    EXPECT_TRUE(out.cleared);
    EXPECT_EQ(o.s.tmp.read("VIREO.COD"), "0");
    EXPECT_EQ(o.sim.commands().last(), "/X0000");
}

TEST(Download, NegativeStockIsWrittenInItsHeldForm) {
    Office o("tcp");
    o.s.tmp.write("giacenze.txt", giacenze(0, 0));
    ASSERT_TRUE(o.stock.load().ok());
    o.sim.addRecord(record(1, 15025, 7));  // 150.25 litres
    o.sim.addRecord(record(0, 999, 7));    // pump 0: no tank
    ASSERT_TRUE(o.run().cleared);
    EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(99984975, 0));
    EXPECT_EQ(o.s.tmp.read("giacenze.txt").left(9), "999849.75");
    EXPECT_EQ(o.stock.held(1), 99984975);
}

TEST(Download, DebugArgumentKeepsTheRecordsInTheController) {
    Office o("tcp", "DEBUG");
    o.sim.addRecord(record(1, 1234, 7));
    const auto out = o.run();
    EXPECT_FALSE(o.sim.wasCleared());
    EXPECT_FALSE(out.cleared);
    EXPECT_TRUE(o.s.dialogs.texts().contains("DATI NON AZZERATI - DEBUG MODE"));
    EXPECT_TRUE(o.reportLines().contains(QStringLiteral("RXTIMEOUT: %1 RXCHARTIMEOUT:300").arg(kReplyLimitMs)));
    EXPECT_TRUE(o.log().contains("[264]"));
    EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000, 50000));
}

TEST(Download, DroppedLinkClearsNothingAndLosesNothing) {
    // Each record is 94 characters and a line end on the wire; the stream ends "$/K", a line end and "*".
    struct Case {
        qint64 dropAt;
        int stored;  // whole records followed by the next record's start
    };
    for (const Case c : {Case{1, 0}, Case{50, 0}, Case{96 + 10, 1}, Case{192 + 2, 1}, Case{192 + 3, 2}}) {
        SCOPED_TRACE(c.dropAt);
        Office o("tcp");
        o.sim.addRecord(record(1, 1234, 7));
        o.sim.addRecord(record(2, 10000, 8));
        o.sim.addRecord(record(2, 2000, 9));
        o.sim.setCommandHook([&o, c](const QByteArray& command) {
            if (command == "/Y") o.sim.dropAfterBytes(c.dropAt);
        });
        const auto out = o.run();
        EXPECT_FALSE(o.sim.wasCleared());
        EXPECT_FALSE(out.cleared);
        const QByteArray ult = o.s.tmp.exists("VIREO.ULT") ? o.s.tmp.read("VIREO.ULT") : QByteArray();
        EXPECT_EQ(ult.count('\n'), c.stored);
        if (c.stored > 0) { EXPECT_TRUE(ult.startsWith(kLineA + "\r\n")); }
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000, 50000));
        EXPECT_EQ(o.stock.stock(1), 100000);
        EXPECT_EQ(o.stock.stock(2), 50000);
        EXPECT_EQ(o.button, QList<bool>({false, true}));
    }
}

TEST(Download, ConnectionEndingAfterAReplyKeepsAWholeReplyAndNeverMisreadsACutOne) {
    // LAN modules and serial-to-TCP converters may close the connection right after a reply.
    const QString mayHaveCleared = QStringLiteral("potrebbero essere stati azzerati");
    struct Case {
        const char* name;
        QByteArray command;     // the exchange whose reply the connection's end follows
        qint64 replyBytes;      // of its reply, before the end (-1: all, "*" included)
        QList<QByteArray> commands;
        QStringList boxes;      // "?" stands for the text saying the controller may have cleared
        bool cleared;           // the clear is taken as confirmed and the lowered stock written
        int wizards;
    };
    const Case cases[] = {
        {"whole clear reply", "/X42", -1, {"/C", "/C", "/I", "/I", "/Y", "/X42"}, {"[261]"}, true, 0},
        {"clear reply cut before its *", "/X42", 3, {"/C", "/C", "/I", "/I", "/Y", "/X42"}, {"[261]", "?"}, false, 0},
        // The records came whole, but the clear cannot go out: plainly not cleared.
        {"whole record stream", "/Y", -1, {"/C", "/C", "/I", "/I", "/Y"}, {"[261]", "[265]"}, false, 0},
        // The next exchange fails with its message; the code is never taken from one answer alone.
        {"whole customer code", "/C", -1, {"/C"}, {}, false, 0},
        {"customer code cut", "/C", 5, {"/C"}, {}, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office o("tcp");
        QStringList linkReport;
        QObject::connect(o.protocol.get(), &ControllerProtocol::reportLine, [&](const QString& l) { linkReport << l; });
        o.sim.addRecord(record(1, 1234, 7));
        o.sim.dropAfterReplyTo(c.command, c.replyBytes);
        const auto out = o.run();
        EXPECT_EQ(o.sim.commands(), c.commands);
        QStringList boxes = o.s.dialogs.texts();
        for (QString& b : boxes)
            if (b.contains(mayHaveCleared)) b = "?";
        EXPECT_EQ(boxes, c.boxes);
        EXPECT_EQ(out.cleared, c.cleared);
        EXPECT_EQ(o.wizards, c.wizards);
        EXPECT_EQ(linkReport.contains("Vireo[231]"), !c.cleared) << linkReport.join('|').toStdString();
        EXPECT_EQ(o.log().contains(mayHaveCleared.toUtf8()), c.boxes.contains("?"));
        const qint64 tank1 = c.cleared ? 100000 - 1234 : 100000;
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(tank1, 50000));
        EXPECT_EQ(o.stock.stock(1), tank1);
        if (c.command == "/C") {
            EXPECT_EQ(o.code, -1);
            EXPECT_FALSE(o.s.tmp.exists("VIREO.COD"));
        }
        if (c.cleared) {
            // The next download on a new connection: nothing comes twice, the stock stays lowered once.
            const auto again = o.run();
            EXPECT_EQ(again.good, 0);
            EXPECT_EQ(o.s.tmp.read("VIREO.SAV"), kLineA + "\r\n");
            EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(tank1, 50000));
            EXPECT_EQ(o.sim.clearCount(), 1);
        }
    }
}

// 2,200 records are more than the receive buffer holds. A LAN module passing them on a record at a time lets the
// buffer fill up at a record's end, so what follows the drop reads as a stream of whole records closed by "$/K": it
// must neither be stored nor clear the controller of the records dropped before it.
TEST(Download, ARecordStreamPastTheReceiveBufferStoresNothingAndClearsNothing) {
    const QString kept = QStringLiteral("conserva tutti i rifornimenti");
    for (const char* argument : {"", "TELEFONA"}) {
        SCOPED_TRACE(argument);
        Office o("tcp", QString::fromLatin1(argument));
        const bool cycle = *argument;
        o.download->setAllSitesCycleCheck([cycle] { return cycle; });
        // The stream comes in many reads: the silence that ends a reply must not fall between two of them.
        o.protocol->settings().lanCharTimeoutMs = 20000;  // a second at this clock
        o.sim.setTcpLineByLine(true);
        for (int i = 1; i <= 2200; ++i) o.sim.addRecord(record(1, 100, i));
        const auto out = o.run();
        EXPECT_FALSE(out.cleared);
        EXPECT_FALSE(o.sim.wasCleared());
        EXPECT_EQ(o.sim.commands(), (QList<QByteArray>{"/C", "/C", "/I", "/I", "/Y"}));
        EXPECT_FALSE(o.s.tmp.exists("VIREO.SAV"));
        EXPECT_FALSE(o.s.tmp.exists("VIREO.ULT"));
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000, 50000));
        EXPECT_EQ(o.stock.stock(1), 100000);
        EXPECT_EQ(o.button, QList<bool>({false, true}));
        const QString left = o.s.tmp.exists("avvisi.txt") ? QString::fromLatin1(o.s.tmp.read("avvisi.txt")) : QString();
        if (cycle) {
            // Nobody attends: the report says it, and the next start with a user shows it.
            EXPECT_TRUE(o.reportLines().join("|").contains(kept)) << o.reportLines().join("|").toStdString();
            EXPECT_TRUE(left.contains(kept)) << left.toStdString();
        } else {
            EXPECT_EQ(o.s.dialogs.texts().filter(kept).size(), 1) << o.s.dialogs.texts().join("|").toStdString();
            EXPECT_TRUE(o.s.dialogs.texts().contains("Buffer di ricezione pieno."));
            EXPECT_TRUE(left.isEmpty());
        }
    }
}

TEST(Download, SerialHangUpInsideTheStreamClearsNothing) {
    Office o("COM2");
    o.sim.addRecord(record(1, 1234, 7));
    o.sim.addRecord(record(2, 10000, 8));
    o.sim.setCommandHook([&o](const QByteArray& command) {
        if (command == "/Y") o.sim.dropAfterBytes(130);
    });
    const auto out = o.run();
    EXPECT_FALSE(o.sim.wasCleared());
    EXPECT_FALSE(out.cleared);
    EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000, 50000));
    EXPECT_EQ(o.stock.stock(1), 100000);
    EXPECT_EQ(o.button, QList<bool>({false, true}));
}

// Litres the archive line cannot hold (10,000.00 or more) name no refuelling it can store: the record is kept apart
// whole as the controller sent it, told once, never taken from the stock, and the batch's other records are stored
// and the controller cleared, over either carrier and in the all-sites cycle alike, since it would send the record
// again with every download. A second download finds the controller empty. The same batch whose fourth record holds
// 125.00 l is the control.
TEST(Download, LitresTheArchiveCannotHoldAreKeptApartAndTheControllerCleared) {
    struct Case {
        const char* carrier;
        int pulses;  // the fourth record's, at 200 pulses a litre
        bool cycle;
    };
    const Case cases[] = {
        {"tcp", 2500000, false}, {"COM2", 2500000, false}, {"tcp", 2500000, true},
        {"tcp", 25000, false},   {"COM2", 25000, false},
    };
    for (const Case& c : cases) {
        const bool unfit = c.pulses == 2500000;
        SCOPED_TRACE(std::string(c.carrier) + (unfit ? " 12,500.00 l" : " 125.00 l") + (c.cycle ? " in the cycle" : ""));
        Office o(c.carrier);
        if (c.cycle) o.download->setAllSitesCycleCheck([] { return true; });
        QList<bool> cycleFlags;
        QObject::connect(o.download.get(), &ControllerDownload::allSitesStepDone, [&](bool whole) { cycleFlags << whole; });
        ControllerSim::Info info;
        info.meter1 = info.meter2 = 200;
        o.sim.setInfo(info);
        o.sim.addRecord(record(1, 1234, 7));    // 6.17 l
        o.sim.addRecord(record(2, 10000, 8));   // 50.00 l
        o.sim.addRecord(record(1, c.pulses, 9));
        o.sim.addRecord(record(2, 4000, 10));   // 20.00 l
        QByteArray wire = o.sim.heldRecords()[2];
        wire.removeIf([](char ch) { return ch == '\r' || ch == '\n'; });

        QStringList reports, boxes;  // each download's report window and boxes
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            o.s.dialogs.clear();
            o.report.lines.clear();
            const auto out = o.run();
            EXPECT_EQ(out.cleared, run == 1);
            EXPECT_EQ(out.streamWhole, run == 1);
            reports << o.reportLines().join('\n');
            boxes << o.s.dialogs.texts().join('|');
        }
        EXPECT_EQ(o.sim.clearCount(), 1);
        EXPECT_EQ(o.sim.commands(),
                  QList<QByteArray>({"/C", "/C", "/I", "/I", "/Y", "/X42", "/C", "/C", "/I", "/I", "/Y"}));
        const QByteArray good = "0003,0007,123456,01,0006.17,08,30,20241212,032\r\n"
                                "0003,0008,123456,02,0050.00,08,30,20241212,032\r\n";
        const QByteArray control = unfit ? QByteArray() : "0003,0009,123456,01,0125.00,08,30,20241212,032\r\n";
        const QByteArray archive = good + control + "0003,0010,123456,02,0020.00,08,30,20241212,032\r\n";
        EXPECT_EQ(o.s.tmp.read("VIREO.SAV"), archive);
        EXPECT_EQ(o.s.tmp.read("VIREO.DAT"), archive);
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000 - 617 - (unfit ? 0 : 12500), 50000 - 5000 - 2000));
        EXPECT_EQ(o.stock.stock(1), 100000 - 617 - (unfit ? 0 : 12500));
        EXPECT_EQ(cycleFlags, c.cycle ? QList<bool>({true, false}) : QList<bool>());

        const QString said = QStringLiteral("Rifornimento non memorizzato, fuori misura: "
                                            "0003,0009,123456,01,12500.00,08,30,20241212,032 (litri fuori misura, "
                                            "pompa 1, impulsi 2500000): tenuto in rifo_centralina_scartati.txt");
        const QString summary = QStringLiteral("Rifornimenti non memorizzati, litri fuori misura: 1. Sono in "
                                               "rifo_centralina_scartati.txt e negli EVENTI; gli altri rifornimenti "
                                               "sono memorizzati.");
        // Told once, by the download that kept it apart; the one after it finds nothing.
        const QString stored = unfit ? "[261]3 [262]" : "[261]4 [262]";
        EXPECT_EQ(reports[0].count(said), unfit ? 1 : 0) << reports[0].toStdString();
        EXPECT_FALSE(reports[1].contains(said)) << reports[1].toStdString();
        EXPECT_EQ(o.log().count(said.toLatin1()), unfit ? 1 : 0) << o.log().constData();
        EXPECT_TRUE(reports[0].contains(stored)) << reports[0].toStdString();
        EXPECT_FALSE(reports.join('\n').contains("[258]")) << reports.join('\n').toStdString();
        if (c.cycle) {
            EXPECT_TRUE(reports[1].contains("[254]")) << reports[1].toStdString();
            EXPECT_EQ(reports.join('\n').count(summary), 1) << reports.join('\n').toStdString();
            EXPECT_EQ(boxes, QStringList({"", ""}));
        } else {
            EXPECT_EQ(boxes, QStringList({unfit ? summary + "|[261]" : QString("[261]"), "[254]"}));
        }
        if (!unfit) {
            EXPECT_FALSE(o.s.tmp.exists("rifo_centralina_scartati.txt"));
            continue;
        }
        // One line: when, the controller, and the record's own characters as they came.
        const QByteArray kept = o.s.tmp.read("rifo_centralina_scartati.txt");
        EXPECT_EQ(kept.count('\n'), 1) << kept.constData();
        EXPECT_TRUE(kept.contains(" centralina 0042: ")) << kept.constData();
        EXPECT_EQ(QByteArray::fromHex(kept.mid(kept.indexOf(": ") + 2).trimmed().replace(' ', "")), wire);
    }
}

// A record dated on a day its month does not have is kept apart whole as the controller sent it, told and logged,
// never stored or taken from the stock; the batch's other record is stored and the controller cleared, since it
// would send the record again for ever. The days that exist beside it are stored.
TEST(Download, ARecordOnADayThatNeverWasIsKeptApartAndTheControllerCleared) {
    struct Case {
        const char* name;
        int year, month, day;
        const char* stored;  // nothing: kept apart
    };
    const Case cases[] = {
        {"31/02", 26, 2, 31, nullptr},
        {"29/02 of a common year", 26, 2, 29, nullptr},
        {"29/02 of a leap year", 24, 2, 29, "0003,0007,123456,01,0012.34,08,30,20240229,032\r\n"},
        {"28/02", 26, 2, 28, "0003,0007,123456,01,0012.34,08,30,20260228,032\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office o("tcp");
        ControllerSim::Record dated = record(1, 1234, 7);
        dated.year = c.year, dated.month = c.month, dated.day = c.day;
        o.sim.addRecord(dated);
        o.sim.addRecord(record(2, 10000, 8));

        const auto out = o.run();

        EXPECT_TRUE(o.sim.wasCleared());
        EXPECT_TRUE(out.cleared);
        const QByteArray other = "0003,0008,123456,02,0100.00,08,30,20241212,032\r\n";
        const QByteArray archive = (c.stored ? QByteArray(c.stored) : QByteArray()) + other;
        EXPECT_EQ(o.s.tmp.read("VIREO.SAV"), archive);
        EXPECT_EQ(o.s.tmp.read("VIREO.DAT"), archive);
        EXPECT_EQ(o.stock.stock(2), 50000 - 10000);
        EXPECT_EQ(o.stock.stock(1), c.stored ? 100000 - 1234 : 100000);
        if (c.stored) {
            EXPECT_FALSE(o.s.tmp.exists("rifo_centralina_scartati.txt"));
            EXPECT_EQ(o.s.dialogs.texts(), QStringList{"[261]"});
            continue;
        }
        const QByteArray kept = o.s.tmp.read("rifo_centralina_scartati.txt");
        EXPECT_EQ(kept.count('\n'), 1) << kept.constData();
        // The record's own characters, as they came: "$/R" and its year, month and day fields.
        const QByteArray wire = QByteArray::fromHex(kept.mid(kept.indexOf(": ") + 2).trimmed().replace(' ', ""));
        EXPECT_TRUE(wire.startsWith("$/R")) << wire.constData();
        EXPECT_TRUE(kept.contains(" centralina 0042: ")) << kept.constData();
        const QString said = QStringLiteral("Rifornimento non memorizzato, fuori misura: "
                                            "0003,0007,123456,01,0012.34,08,30,%1,032 (data inesistente): tenuto in "
                                            "rifo_centralina_scartati.txt")
                                 .arg(20000000 + c.year * 10000 + c.month * 100 + c.day);
        EXPECT_TRUE(o.reportLines().contains(said)) << o.reportLines().join('\n').toStdString();
        EXPECT_TRUE(o.log().contains(said.toLatin1())) << o.log().constData();
        const QStringList told = o.s.dialogs.texts();
        ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
        EXPECT_EQ(told[0], "Rifornimenti non memorizzati, data inesistente: 1. Sono in rifo_centralina_scartati.txt e "
                           "negli EVENTI; gli altri rifornimenti sono memorizzati.");
        EXPECT_EQ(told[1], "[261]");
    }
}

// A controller that is not cleared (OK chosen after a checksum error) sends its records again: the good ones are
// stored again, as a batch not cleared is, but each record kept apart keeps one line in the file however often it
// comes, told once; the download that finally clears the controller adds none and lowers the stock once. A record
// kept apart with a bad checksum asks as any other does: the controller may send it right next time. Once cleared,
// the controller's new records equal to those are new refuellings: kept apart again and told.
TEST(Download, ARecordKeptApartIsKeptOnceWhateverHowOftenItComes) {
    Office o("tcp");
    ControllerSim::Info info;
    info.meter1 = 200;
    o.sim.setInfo(info);
    o.sim.addRecord(record(1, 1234, 7));  // 6.17 l
    ControllerSim::Record big = record(1, 2500000, 8);  // 12,500.00 l
    big.checksum = (ControllerSim::checksumOf(big) + 1) & 0xFF;
    o.sim.addRecord(big);
    ControllerSim::Record dated = record(2, 1234, 9);
    dated.year = 26, dated.month = 2, dated.day = 31;
    o.sim.addRecord(dated);
    const QStringList said = {
        "Rifornimento non memorizzato, fuori misura: 0003,0008,123456,01,12500.00,08,30,20241212,032 (litri fuori "
        "misura, pompa 1, impulsi 2500000): tenuto in rifo_centralina_scartati.txt",
        "Rifornimento non memorizzato, fuori misura: 0003,0009,123456,02,0012.34,08,30,20260231,032 (data "
        "inesistente): tenuto in rifo_centralina_scartati.txt"};
    const QString summary = "Rifornimenti non memorizzati, litri fuori misura: 1; data inesistente: 1. Sono in "
                            "rifo_centralina_scartati.txt e negli EVENTI; gli altri rifornimenti sono memorizzati.";

    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        const bool last = run == 3;
        o.s.dialogs.clear();
        o.s.dialogs.answer(last ? platform::Dialogs::Cancel : platform::Dialogs::Ok);
        EXPECT_EQ(o.run().cleared, last);
        EXPECT_EQ(o.sim.wasCleared(), last);
        EXPECT_EQ(o.s.tmp.read("rifo_centralina_scartati.txt").count('\n'), 2);
        // Held by the controller until its clear is confirmed.
        EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt").count('\n'), last ? 0 : 2);
        EXPECT_EQ(o.s.tmp.read("VIREO.SAV").count('\n'), run);
        for (const QString& line : said)
            EXPECT_EQ(o.reportLines().contains(line), run == 1) << o.reportLines().join('\n').toStdString();
        QStringList boxes = {"[259]", "[261]"};
        if (run == 1) boxes.insert(1, summary);
        if (!last) boxes << "[265]";
        EXPECT_EQ(o.s.dialogs.texts(), boxes);
    }
    for (const QString& line : said) EXPECT_EQ(o.log().count(line.toLatin1()), 1);
    EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000 - 617, 50000));
    EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt"), "");

    o.sim.addRecord(record(1, 1234, 7));
    o.sim.addRecord(big);
    o.sim.addRecord(dated);
    o.s.dialogs.clear();
    o.s.dialogs.answer(platform::Dialogs::Cancel);
    EXPECT_TRUE(o.run().cleared);
    EXPECT_EQ(o.s.tmp.read("rifo_centralina_scartati.txt").count('\n'), 4);
    EXPECT_EQ(o.s.tmp.read("VIREO.SAV").count('\n'), 4);
    for (const QString& line : said) EXPECT_EQ(o.log().count(line.toLatin1()), 2);
    EXPECT_EQ(o.s.dialogs.texts(), QStringList({"[259]", summary, "[261]"}));
    EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000 - 2 * 617, 50000));
    EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt"), "");
}

// Lines of centraline_da_azzerare.txt that name other controllers: the same customer code on another link too.
const QByteArray kOthersUncleared = "01/12/2026 10:00:00 centralina 0007 TCP:10.0.0.9:4001: 24 2F 52 0D\r\n"
                                    "01/12/2026 10:00:00 centralina 0042 COM5@ALTRO: 24 2F 52 0E\r\n";

// A batch the controller is not cleared of (a record with a bad checksum kept there, OK chosen or nobody asked)
// with a record on a day that never was, kept apart and left in centraline_da_azzerare.txt.
ControllerSim::Record keepUnclearedBatch(Office& o) {
    o.s.tmp.write("centraline_da_azzerare.txt", kOthersUncleared);
    ControllerSim::Record dated = record(2, 1234, 9);
    dated.year = 26, dated.month = 2, dated.day = 31;
    ControllerSim::Record bad = record(1, 1234, 7);
    bad.checksum = (ControllerSim::checksumOf(bad) + 1) & 0xFF;
    o.sim.addRecord(dated);
    o.sim.addRecord(bad);
    o.s.dialogs.answer(platform::Dialogs::Ok);
    EXPECT_FALSE(o.run().cleared);
    EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt").count('\n'), 3);
    return dated;
}

// The clear of a batch took but its answer was lost: the next download finds the controller empty ("$/K" alone), so
// the records that batch kept apart no longer wait for it, on every way the controller is reached. A new refuelling
// equal to one of them is then kept apart and told, never passed over as one already kept; the lines of other
// controllers (another code, the same code on another link) stay.
TEST(Download, AControllerFoundEmptyLetsGoOfTheRecordsItsBatchKeptApart) {
    struct Case {
        const char* name;
        const char* carrier;
        bool cycle;
    };
    const Case cases[] = {{"TCP", "tcp", false}, {"serial", "COM2", false}, {"all-sites cycle", "COM2", true}};
    const QByteArray said = "Rifornimento non memorizzato, fuori misura: 0003,0009,123456,02,0012.34,08,30,20260231,032 "
                            "(data inesistente): tenuto in rifo_centralina_scartati.txt";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office o(c.carrier);
        if (c.cycle) o.download->setAllSitesCycleCheck([] { return true; });
        const ControllerSim::Record dated = keepUnclearedBatch(o);

        o.sim.holdRecords({});
        EXPECT_FALSE(o.run().cleared);
        EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt"), kOthersUncleared);

        o.sim.addRecord(dated);
        EXPECT_TRUE(o.run().cleared);
        EXPECT_EQ(o.s.tmp.read("rifo_centralina_scartati.txt").count('\n'), 2);
        EXPECT_EQ(o.log().count(said), 2) << o.log().constData();
        EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt"), kOthersUncleared);
        EXPECT_EQ(o.s.tmp.read("VIREO.SAV").count('\n'), 1);  // the good record of the batch not cleared
        EXPECT_EQ(o.s.tmp.leftCopies(), QStringList{});
    }
}

// The lines that cannot be taken out (the file's new version cannot be written or put in place, another run holds
// the folder's files) stay, told with the file and the reason; the next empty answer takes them out.
TEST(Download, AnEmptyControllerWhoseLinesCannotGoIsToldAndTheNextEmptyAnswerTakesThem) {
    using support::FileFault;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<void>(Office&)> obstacle;
        QString reason;
    };
    const Case cases[] = {
        {"write", [](Office&) { return std::make_shared<FileFault>("centraline_da_azzerare.txt", FileFault::Write); },
         FileFault::reason(FileFault::Write)},
        {"rename", [](Office&) { return std::make_shared<FileFault>("centraline_da_azzerare.txt", FileFault::Rename); },
         FileFault::reason(FileFault::Rename)},
        {"writer lock held",
         [](Office& o) {
             auto other = std::make_shared<support::OtherWriter>(o.s.tmp.path());
             EXPECT_TRUE(other->hold());
             return other;
         },
         "centraline_da_azzerare.txt: "},  // and who holds the lock
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Office o("tcp");
        keepUnclearedBatch(o);
        const QByteArray held = o.s.tmp.read("centraline_da_azzerare.txt");
        o.sim.holdRecords({});
        o.s.dialogs.clear();
        {
            const auto obstacle = c.obstacle(o);
            o.run();
        }
        EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt"), held);
        const QString told = o.s.dialogs.texts().filter("centraline_da_azzerare.txt").join("|");
        EXPECT_TRUE(told.startsWith("Impossibile scrivere il file ") && told.contains(c.reason)) << told.toStdString();
        EXPECT_EQ(o.s.tmp.leftCopies(), QStringList{});

        o.run();
        EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt"), kOthersUncleared);
    }
}

// A kill at any file change of the download that finds the controller empty, then a start: the file holds the
// controller's lines or not, whole, and the other controllers' lines always; the next empty answer takes them out.
TEST(Download, AKillWhileAnEmptyControllerLetsGoOfItsLinesLeavesTheFileWhole) {
    Office reference("tcp");
    keepUnclearedBatch(reference);
    reference.sim.holdRecords({});
    const int points = support::countChanges(reference.s.tmp.path(), [&reference] { reference.run(); }, {"VIREO.LOG"});
    ASSERT_EQ(reference.s.tmp.read("centraline_da_azzerare.txt"), kOthersUncleared);

    int kills = 0, without = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        Office o("tcp");
        keepUnclearedBatch(o);
        o.sim.holdRecords({});
        const QByteArray held = o.s.tmp.read("centraline_da_azzerare.txt");
        const auto run = support::runKilledAt(o.s.tmp.path(), n, [&o] { o.run(); }, {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        ++kills;
        shell::endLeftChanges(o.s.services);
        EXPECT_EQ(o.s.tmp.leftCopies(), QStringList{});
        const QByteArray left = o.s.tmp.read("centraline_da_azzerare.txt");
        EXPECT_TRUE(left == held || left == kOthersUncleared) << left.constData();
        without += left == kOthersUncleared;
        o.run();
        EXPECT_EQ(o.s.tmp.read("centraline_da_azzerare.txt"), kOthersUncleared);
    }
    EXPECT_EQ(kills, points) << "the killed runs met other points than an undisturbed download";
    EXPECT_GE(without, 1);
    EXPECT_LT(without, kills);
}

TEST(Download, TheStockMovesByTheHundredthsTheArchiveLineShows) {
    Office o("tcp");
    ControllerSim::Info info;
    info.meter1 = 800;  // 100 pulses: 0.125 litres, written 0000.12
    o.sim.setInfo(info);
    o.sim.addRecord(record(1, 100, 7));

    const auto out = o.run();

    ASSERT_TRUE(out.cleared);
    EXPECT_EQ(o.s.tmp.read("VIREO.SAV"), "0003,0007,123456,01,0000.12,08,30,20241212,032\r\n");
    EXPECT_EQ(o.stock.stock(1), 100000 - 12);
    EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000 - 12, 50000));
}

// A download whose batch cannot reach one of its files stores it in none: every file of the folder is as before,
// the controller keeps its records, the box names the file and the system's reason, and the next download stores
// each record once.
TEST(Download, AFileThatCannotBeWrittenStoresNothingAndClearsNothing) {
    using support::FileFault;
    struct Case {
        const char* file;
        FileFault::Step step;
        const char* blocked = nullptr;  // a file made a folder, so that it cannot take the change either
    };
    const Case cases[] = {
        {"VIREO.SAV", FileFault::Write}, {"vireo.dap", FileFault::Flush},    {"zuboxKDX.txt", FileFault::Write},
        {"VIREO.ULT", FileFault::Rename}, {"VIREO.UID", FileFault::Open},    {"UIDList.txt", FileFault::Rename},
        // The stock change has no place: the batch, written whole with its last-km file, is taken back.
        {"giacenze.txt", FileFault::Write, "giacenze_sospese.txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.step));
        Office o("COM2");
        if (c.blocked) { ASSERT_TRUE(QDir(o.s.tmp.path()).mkdir(c.blocked)); }
        o.s.tmp.write("ultimadig.txt", "0007,000100\r\n");
        o.options.uidList = true;
        cards::UidList uidList(o.s.tmp.folder(), o.s.dialogs);
        o.download->setUidNumber([&uidList](std::uint32_t uid) { return uidList.findOrAddUidNumber(uid); });
        o.s.tmp.write("VIREO.COD", "42");
        o.s.tmp.write("VIREO.SAV", "old line\r\n");
        o.s.tmp.write("VIREO.ULT", "previous download\r\n");
        o.s.tmp.write("zuboxKDX.txt", "");
        auto b = record(2, 10000, 8);
        b.uid = std::array<int, 4>{12, 255, 0, 7};
        o.sim.addRecord(record(1, 1234, 7));
        o.sim.addRecord(b);
        // The card's new number may stay in UIDList.txt: it names a card, not a refuelling, and the retry uses it.
        const QStringList kept = {"VIREO.LOG", "UIDList.txt"};
        const auto before = o.s.tmp.snapshot(kept);
        {
            FileFault fault(c.file, c.step);
            const auto out = o.run();
            EXPECT_GT(fault.hits(), 0);
            EXPECT_FALSE(out.cleared);
        }
        EXPECT_FALSE(o.sim.wasCleared());
        EXPECT_EQ(o.s.tmp.changedSince(before, kept), QStringList{});
        EXPECT_EQ(o.stock.stock(1), 100000);
        const QString told = o.s.dialogs.texts().filter(c.blocked ? c.blocked : c.file, Qt::CaseInsensitive).join("|");
        EXPECT_TRUE(told.contains(c.blocked ? QString("Is a directory") : FileFault::reason(c.step))) << told.toStdString();

        o.s.dialogs.clear();
        EXPECT_TRUE(o.run().cleared);
        const QByteArray both = kLineA + "\r\n" + "0001,0008,123456,02,0100.00,08,30,20241212,032\r\n";
        EXPECT_EQ(o.s.tmp.read("VIREO.SAV"), "old line\r\n" + both);
        EXPECT_EQ(o.s.tmp.read("VIREO.ULT"), both);
        EXPECT_EQ(o.s.tmp.read("zuboxKDX.txt").count('\n'), 2);
        EXPECT_EQ(o.s.tmp.read("UIDList.txt"), "0001,0CFF0007\r\n");
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000 - 1234, 50000 - 10000));
        EXPECT_EQ(o.s.tmp.read("ultimadig.txt"), "0007,123456\r\n0008,123456\r\n");
    }
}

// In the all-sites cycle a batch that cannot be stored is a line of the cycle's report, the controller keeping its
// records; in a run nobody attends ("TELEFONA") it is also a notice for the next start with a user, never a box.
// A second station downloads the same controller while the first is in the middle of it: the second skips it
// (it would read the records the first has not cleared yet) and says so; the records are stored once.
TEST(Download, AControllerAnotherRunIsDownloadingIsSkippedAndTold) {
    Office o("tcp");
    o.sim.addRecord(record(1, 1234, 7));
    LinkSettings ls = o.protocol->settings();
    ControllerProtocol otherLink(o.s.services, o.table, o.port, ls);
    archive::ReportState otherReport;
    ControllerDownload other(o.s.services, o.table, otherLink, otherReport, o.stock, o.pumps);
    ControllerDownload::Outcome otherOut;
    bool started = false;
    QObject::connect(o.download.get(), &ControllerDownload::messagePanel, [&](const QString& text) {
        if (started || text.isEmpty()) return;
        started = true;
        QTimer::singleShot(0, [&] { otherOut = other.run(); });
    });
    EXPECT_TRUE(o.run().cleared);
    ASSERT_TRUE(started);
    EXPECT_FALSE(otherOut.cleared);
    EXPECT_EQ(o.s.tmp.read("VIREO.SAV"), kLineA + "\r\n");
    EXPECT_EQ(o.s.dialogs.texts().filter("scarico gia' in corso in un altro programma").size(), 1) << o.s.dialogs.texts().join("|").toStdString();
}

TEST(Download, InTheCycleABatchNotStoredIsReportedAndUnattendedLeftAsANotice) {
    for (const char* argument : {"", "TELEFONA"}) {
        SCOPED_TRACE(argument);
        Office o("COM2", QString::fromLatin1(argument));
        o.download->setAllSitesCycleCheck([] { return true; });
        o.s.tmp.write("VIREO.COD", "42");
        o.sim.addRecord(record(1, 1234, 7));
        {
            const support::FileFault fault("VIREO.SAV", support::FileFault::Write);
            EXPECT_FALSE(o.run().cleared);
        }
        EXPECT_FALSE(o.sim.wasCleared());
        EXPECT_TRUE(o.reportLines().join("|").contains("[258]")) << o.reportLines().join("|").toStdString();
        EXPECT_TRUE(o.s.dialogs.texts().isEmpty()) << o.s.dialogs.texts().join("|").toStdString();
        const QString left = o.s.tmp.exists("avvisi.txt") ? QString::fromLatin1(o.s.tmp.read("avvisi.txt")) : QString();
        if (*argument) {
            EXPECT_TRUE(left.contains("[258]") && left.contains("VIREO.SAV")) << left.toStdString();
        } else {
            EXPECT_TRUE(left.isEmpty());
        }
    }
}

// Once the controller has cleared, its records cannot come again: a stock file that cannot be written keeps the
// stock change in a pending file, says so in a box, and the next start applies it once.
TEST(Download, AStockFileThatFailsAfterTheClearKeepsTheChangeForTheNextStart) {
    using support::FileFault;
    for (FileFault::Step step : {FileFault::Write, FileFault::Rename}) {
        SCOPED_TRACE(step);
        Office o("COM2");
        o.sim.addRecord(record(1, 1234, 7));
        {
            FileFault fault("giacenze.txt", step);
            EXPECT_TRUE(o.run().cleared);
        }
        EXPECT_TRUE(o.sim.wasCleared());
        EXPECT_EQ(o.s.tmp.read("VIREO.SAV"), kLineA + "\r\n");
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000, 50000));
        EXPECT_EQ(o.s.tmp.read("giacenze_sospese.txt"), "01;-1234\r\n");
        const QString told = o.s.dialogs.texts().filter("giacenze.txt").join("|");
        EXPECT_TRUE(told.contains(FileFault::reason(step)) && told.contains("giacenze_sospese.txt") &&
                    told.contains("01: -12.34"))
            << told.toStdString();

        // The next start.
        tanks::TankStock next(o.s.tmp.folder(), o.s.log);
        ASSERT_TRUE(next.load().ok());
        const auto applied = next.applyPending();
        ASSERT_TRUE(applied.ok());
        EXPECT_EQ(applied.value(), QStringList{"01: -12.34"});
        EXPECT_EQ(o.s.tmp.read("giacenze.txt"), giacenze(100000 - 1234, 50000));
        EXPECT_FALSE(o.s.tmp.exists("giacenze_sospese.txt"));
        EXPECT_TRUE(next.applyPending().ok());  // nothing applied twice
        EXPECT_EQ(next.stock(1), 100000 - 1234);
        EXPECT_TRUE(o.log().contains("01: -12.34"));
    }
}

// A kill at any file change of a download, then a start and the same download again: every record in every
// archive file once, the record on a day that never was kept apart once, and the stock lowered once, as one download
// without a kill leaves them.
TEST(Download, AKillAtAnyPointThenAStartAndADownloadLeaveEveryRecordOnce) {
    const auto addRecords = [](Office& o) {
        o.sim.addRecord(record(1, 1234, 7));
        ControllerSim::Record dated = record(1, 500, 9);
        dated.year = 26, dated.month = 2, dated.day = 31;
        o.sim.addRecord(dated);
        o.sim.addRecord(record(2, 10000, 8));
    };
    const auto arrange = [&addRecords](Office& o) {
        o.options.uidList = true;
        o.s.tmp.write("VIREO.SAV", "old line\r\n");
        o.s.tmp.write("VIREO.ULT", "previous download\r\n");
        o.s.tmp.write("ultimadig.txt", "0005,000100\r\n");
        addRecords(o);
    };
    // Files a start or a second download rewrites whatever came before, and the new versions a kill left; the
    // records kept apart are compared without the time their line was written.
    const auto files = [](const Office& o) {
        auto all = o.s.tmp.snapshot({"VIREO.LOG", "VIREO.ULT", "rifo_centralina_scartati.txt"});
        std::erase_if(all, [](const auto& f) { return f.first.contains(platform::kNewVersionMark); });
        return all;
    };
    const auto keptApart = [](const Office& o) {
        QList<QByteArray> records;
        for (const QByteArray& line : o.s.tmp.read("rifo_centralina_scartati.txt").split('\n'))
            if (!line.isEmpty()) records << line.mid(line.indexOf(" centralina "));
        return records;
    };
    Office reference("tcp");
    arrange(reference);
    // Every change an undisturbed download makes is a point the sweep must kill at: a killed run that took another
    // way (a reply that came too late, say) would end the sweep early or decide no batch, and the sweep would
    // lose its meaning without a word.
    const int points = support::countChanges(reference.s.tmp.path(), [&reference] { reference.run(); }, {"VIREO.LOG"});
    reference.run();
    ASSERT_TRUE(reference.sim.wasCleared());
    const auto expected = files(reference);
    ASSERT_EQ(expected.at("VIREO.SAV").count('\n'), 3);
    ASSERT_EQ(expected.at("ultimadig.txt"), "0005,000100\r\n0007,123456\r\n0008,123456\r\n");
    const QList<QByteArray> expectedApart = keptApart(reference);
    ASSERT_EQ(expectedApart.size(), 1);

    QTemporaryDir marks;
    int kills = 0, told = 0, doubled = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        Office o("tcp");
        arrange(o);
        const QString cleared = marks.filePath(QString::number(n));
        o.sim.setCommandHook([&cleared](const QByteArray& c) {
            if (c.startsWith("/X")) QFile(cleared).open(QIODevice::WriteOnly);
        });
        const auto run = support::runKilledAt(o.s.tmp.path(), n, [&o] { o.run(); }, {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        ++kills;
        // The controller of the killed run let go of its records when it took the clear.
        if (QFile::exists(cleared)) o.sim.holdRecords({});

        shell::endLeftChanges(o.s.services);
        EXPECT_EQ(o.s.tmp.leftCopies(), QStringList{});
        const bool warned = !o.s.dialogs.texts().isEmpty();
        ASSERT_TRUE(o.stock.load().ok());
        ASSERT_TRUE(o.stock.applyPending().ok());
        o.run();
        qsizetype lines = 3;
        if (warned) {
            // Killed after the batch was decided on, around the clear: the records stay and the user is told. When
            // the controller did not take the clear, the next download brings them again, the record kept apart
            // with them: taken as cleared, as the stock is.
            ++told;
            lines = o.s.tmp.read("VIREO.SAV").count('\n');
            EXPECT_TRUE(lines == 3 || lines == 5) << lines;
            doubled += lines == 5;
            EXPECT_EQ(keptApart(o).size(), lines == 3 ? 1 : 2);
        }
        if (lines == 3) {
            EXPECT_EQ(files(o), expected) << o.s.tmp.changedSince(expected, {"VIREO.LOG", "VIREO.ULT"}).join(", ").toStdString();
            EXPECT_EQ(keptApart(o), expectedApart);
        }
        // Cleared (by the killed run or the download again), the controller records the same again: new refuellings,
        // the one on a day that never was too.
        ASSERT_TRUE(o.sim.heldRecords().isEmpty());
        addRecords(o);
        o.run();
        EXPECT_EQ(o.s.tmp.read("VIREO.SAV").count('\n'), lines + 2);
        EXPECT_EQ(keptApart(o).size(), lines == 3 ? 2 : 3);
        EXPECT_FALSE(o.s.tmp.read("centraline_da_azzerare.txt").contains("centralina"));
    }
    EXPECT_GT(kills, 10);
    EXPECT_EQ(kills, points) << "the killed runs met other points than an undisturbed download";
    EXPECT_GE(told, 1);
    // The window where the clear may or may not have gone out is the journal's own last line, nothing more.
    EXPECT_LE(doubled, 2);
}
