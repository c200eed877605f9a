// The site list impianti.txt, dialling one site through the simulated modem, and the modem call's minute counter.
#include "link/AllSitesCycle.h"
#include "link/ConnectionList.h"
#include "link/ModemCall.h"
#include "link/SiteDialer.h"

#include "ModemSim.h"
#include "Printing.h"
#include "SearchBench.h"

#include "platform/TextFile.h"

#include <QtCore/QRegularExpression>
#include <QtCore/QSet>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace comlink;

namespace {

// Rows as load() gave them, then new ones: row i shows the site read at i.
QList<qsizetype> inOrder(qsizetype rows) {
    QList<qsizetype> shows;
    for (qsizetype i = 0; i < rows; ++i) shows << i;
    return shows;
}

QByteArray line(const char* description, const char* number) {
    return QByteArray(description).leftJustified(30, ' ') + QByteArray(number).leftJustified(30, ' ') + "\r\n";
}

}  // namespace

TEST(ConnectionList, NumberKindsDevicesAndAddresses) {
    struct Case {
        const char* number;
        SiteKind kind;
        bool tcpWellFormed;
        const char* device;  // serial rows
        const char* host;    // TCP rows
        quint16 port;
    };
    const Case cases[] = {
        {"COM2", SiteKind::Serial, false, "COM2", "", 0},
        {" com10 ", SiteKind::Serial, false, "COM10", "", 0},  // used whole, not cut to COM1
        {"/dev/ttyUSB0", SiteKind::Serial, false, "/dev/ttyUSB0", "", 0},
        {"tcp:192.168.001.020:1001", SiteKind::Tcp, true, "", "192.168.1.20", 1001},
        {"TCP:010.000.000.001:0502", SiteKind::Tcp, true, "", "10.0.0.1", 502},
        {"TCP:ZULAN-07", SiteKind::LanModule, true, "", "ZULAN-07", 1001},
        {"TCP:10.0.0.1:502", SiteKind::Tcp, false, "", "", 0},
        {"TCP:192.168.001.020-1001", SiteKind::Tcp, false, "", "", 0},
        {"0551 234567", SiteKind::Telephone, false, "", "", 0},
        {"COMUNE", SiteKind::Telephone, false, "", "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        const Site site{QStringLiteral("Deposito"), QString::fromLatin1(c.number)};
        EXPECT_EQ(site.kind(), c.kind);
        if (c.kind == SiteKind::Serial) {
            EXPECT_EQ(site.serialDevice(), QString::fromLatin1(c.device));
        }
        if (c.kind == SiteKind::Tcp || c.kind == SiteKind::LanModule) {
            EXPECT_EQ(site.tcpWellFormed(), c.tcpWellFormed);
            if (c.tcpWellFormed) {
                EXPECT_EQ(site.address().host, QString::fromLatin1(c.host));
                EXPECT_EQ(site.address().port, c.port);
            }
        }
    }
}

TEST(ConnectionList, LoadsSortedKeepsTheColumnsAndSavesBackByteForByte) {
    support::TestServices s;
    ConnectionList list(s.tmp.folder());
    ASSERT_TRUE(list.load().ok());
    EXPECT_TRUE(list.load().value().isEmpty());  // no file: no sites

    // Out of order, a description of exactly 30 characters, a blank line, a last line without its line end.
    const QByteArray thirty = "Deposito di Castelnuovo Sopra!";
    ASSERT_EQ(thirty.size(), 30);
    s.tmp.write("IMPIANTI.TXT", line("magazzino sud", "0551234567") + "\r\n" + thirty + "COM3" +
                                     QByteArray(26, ' ') + "\r\n" + "Cantiere nord                 TCP:ZULAN-07");
    const auto loaded = list.load();
    ASSERT_TRUE(loaded.ok());
    const QList<Site>& rows = loaded.value();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].description, "Cantiere nord                 ");
    EXPECT_EQ(rows[1].description, thirty);
    EXPECT_EQ(rows[1].key(), "COM3");
    EXPECT_EQ(rows[2].description.trimmed(), "magazzino sud");  // letter case does not put it first
    EXPECT_EQ(rows[2].key(), "0551234567");

    // Rows saved as they were read change nothing: the file is not written at all.
    const QByteArray before = s.tmp.read("IMPIANTI.TXT");
    ASSERT_TRUE(list.save(rows, inOrder(rows.size())).ok());
    EXPECT_EQ(s.tmp.read("IMPIANTI.TXT"), before);
    // One row changed: that row is written in the columns, the lines sorted, the others as they were read.
    QList<Site> changed = rows;
    changed[2].number = "0551234568";
    ASSERT_TRUE(list.save(changed, inOrder(changed.size())).ok());
    EXPECT_EQ(s.tmp.read("IMPIANTI.TXT"), "Cantiere nord                 TCP:ZULAN-07\r\n" + thirty + line("", "COM3").mid(30) +
                                              line("magazzino sud", "0551234568"));
}

TEST(ConnectionList, SaveSkipsHalfRowsAndRefusesWhatTheColumnsCannotHold) {
    support::TestServices s;
    ConnectionList list(s.tmp.folder());
    s.tmp.write("impianti.txt", line("Vecchio", "COM1"));
    ASSERT_TRUE(list.load().ok());
    const QList<Site> good = {{"  Zeta ", " 0551 ,2345 "}, {"", "COM2"}, {"Solo nome", "  "}, {"Alfa", "COM4"}};
    ASSERT_TRUE(list.save(good, inOrder(good.size())).ok());
    EXPECT_EQ(s.tmp.read("impianti.txt"), line("Alfa", "COM4") + line("Zeta", "0551 ,2345"));

    struct Bad {
        const char* why;
        Site site;
        ConnectionList::RowProblem::What what;
    };
    const Bad bad[] = {
        {"description of 31", {QString(31, 'D'), "COM1"}, ConnectionList::RowProblem::LongDescription},
        {"number of 31", {"Deposito", QString(31, '5')}, ConnectionList::RowProblem::LongNumber},
        {"AT command riding on the number", {"Deposito", "0551;ATH"}, ConnectionList::RowProblem::NotDialCharacters},
        {"letters", {"Deposito", "numero ufficio"}, ConnectionList::RowProblem::NotDialCharacters},
        {"a description given twice, letter case aside", {" ALFA", "COM5"}, ConnectionList::RowProblem::SameDescription},
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.why);
        const QList<Site> rows = {{"Alfa", "COM4"}, b.site};
        const auto problem = ConnectionList::check(rows);
        ASSERT_TRUE(problem.has_value());
        EXPECT_EQ(problem->row, 1);
        EXPECT_EQ(problem->what, b.what);
        EXPECT_FALSE(list.save(rows, inOrder(rows.size())).ok());
        EXPECT_EQ(s.tmp.read("impianti.txt"), line("Alfa", "COM4") + line("Zeta", "0551 ,2345"));  // untouched
    }
}

namespace {

// The program's side of a modem call: the protocol with its modem on COM5, the simulated modem there, and the
// report window's text.
// The modem's dialogue is a command and a wait for what came: the waits at their real length, which a modem on a
// busy machine still meets.
struct Call : linktest::SearchBench {
    Call() : SearchBench(1.0) {
        for (int n = 300; n <= 330; ++n) table.set(n, QStringLiteral("[%1]").arg(n));
        services.ports.set(QStringLiteral("COM5"), modem.deviceName());
        settings().modemPort = QStringLiteral("COM5");
        settings().modemInitString = QStringLiteral("&D2&C1X0Q0V1E0S0=0");
        settings().modemBaud = 10;
        modem.addSite(QStringLiteral("0551234"), &controller);
        modem.setOutcome(QStringLiteral("0559999"), peers::ModemSim::Outcome::NoCarrier);
    }
    peers::ModemSim modem{services.clock};
    peers::ControllerSim controller{services.clock};
    archive::ReportLines memo;
    ModemCall call{services.services, table, *protocol};
    SiteDialer dialer{services.services, table, *protocol, call, memo};
};

}  // namespace

TEST(SiteDialer, DialsThroughTheModemToConnectAndTheCallBecomesTheLink) {
    Call c;
    QSignalSpy counter(&c.call, &ModemCall::counterChanged);
    const auto outcome = c.dialer.dial({"Deposito", "0551234"}, false);

    EXPECT_EQ(outcome, SiteDialer::Outcome::ModemConnected);
    EXPECT_TRUE(c.modem.inCall());
    EXPECT_TRUE(c.protocol->modemCallActive());
    EXPECT_EQ(c.modem.dialled(), QStringList({"0551234"}));
    EXPECT_EQ(c.modem.commands(), QList<QByteArray>({"ATZ", "ATE0", "AT&D2&C1X0Q0V1E0S0=0", "ATDT0551234"}));
    // By hand the dialogue is in the report window and the outcome in a box.
    EXPECT_EQ(c.memo.lines().first(), "ATZ");
    EXPECT_TRUE(c.memo.lines().contains("ATDT0551234"));
    EXPECT_TRUE(c.memo.lines().contains("CONNECT"));
    EXPECT_EQ(c.services.dialogs.texts(), QStringList({"[324]"}));
    ASSERT_EQ(counter.size(), 1);
    EXPECT_EQ(counter.at(0).at(0).toString(), "0");

    // The controller answers over the call.
    c.controller.setCustomerCode(42);
    ASSERT_TRUE(c.protocol->sendCommand("/C").ok());
    EXPECT_TRUE(c.protocol->receiveBuffer().bytes().startsWith("$/C0042"));
}

TEST(SiteDialer, UnattendedFailuresAreReportLinesAndNothingIsSentThatIsNoDialString) {
    struct Case {
        const char* why;
        std::function<void(Call&)> setUp;
        const char* number;
        QStringList memo;
        int dials;
    };
    const Case cases[] = {
        {"no carrier", [](Call&) {}, "0559999", {"[325]"}, 1},
        {"modem switched off", [](Call& c) { c.modem.setAnswers(false); }, "0551234", {"[323]"}, 0},
        {"no modem configured", [](Call& c) { c.settings().modemPort = QStringLiteral("0"); }, "0551234", {"[323]"}, 0},
        {"not a dial string", [](Call&) {}, "0551;ATH", {"[325]"}, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.why);
        Call c;
        k.setUp(c);
        EXPECT_EQ(c.dialer.dial({"Deposito", QString::fromLatin1(k.number)}, true), SiteDialer::Outcome::Failed);
        EXPECT_EQ(c.memo.lines(), k.memo);
        EXPECT_TRUE(c.services.dialogs.texts().isEmpty());
        EXPECT_EQ(c.modem.dialled().size(), k.dials);
        EXPECT_FALSE(c.protocol->modemCallActive());
        EXPECT_FALSE(c.modem.isPortOpen());
    }
}

TEST(SiteDialer, SerialAndTcpRowsSwitchTheLink) {
    Call c;
    c.services.tmp.write("server.tcp", "TCP:010.000.000.001:0502");
    EXPECT_EQ(c.dialer.dial({"Officina", "com12"}, false), SiteDialer::Outcome::LinkSwitched);
    EXPECT_EQ(c.settings().connectionString, "COM12");
    EXPECT_EQ(c.settings().linkBaud, 10);
    EXPECT_FALSE(c.services.tmp.exists("server.tcp"));
    EXPECT_FALSE(c.services.end.requested());

    // By hand a TCP row is stored for the next start, which the program ends for.
    EXPECT_EQ(c.dialer.dial({"Cantiere", "tcp:192.168.001.020:1001   "}, false), SiteDialer::Outcome::LinkSwitched);
    EXPECT_EQ(c.settings().connectionString, "TCP:192.168.001.020:1001");
    EXPECT_EQ(c.services.tmp.read("server.tcp"), "TCP:192.168.001.020:1001");
    EXPECT_TRUE(c.services.end.requested());

    // A badly formed address is refused and changes nothing; inside the cycle nothing is stored or ended.
    Call d;
    EXPECT_EQ(d.dialer.dial({"Cantiere", "TCP:10.0.0.1:502"}, false), SiteDialer::Outcome::Failed);
    EXPECT_EQ(d.services.dialogs.texts(), QStringList({"[321]"}));
    EXPECT_EQ(d.dialer.dial({"Cantiere", "TCP:ZULAN-07"}, true), SiteDialer::Outcome::LinkSwitched);
    EXPECT_EQ(d.settings().connectionString, "TCP:ZULAN-07");
    EXPECT_FALSE(d.services.tmp.exists("server.tcp"));
    EXPECT_FALSE(d.services.end.requested());
}

TEST(ModemCall, TheCounterShowsSixtyMinutesAndTheNextTickEndsTheCall) {
    Call c;
    ASSERT_EQ(c.dialer.dial({"Deposito", "0551234"}, true), SiteDialer::Outcome::ModemConnected);
    c.services.clock.setScale(0.0002);  // a minute in 12 ms from here on
    c.call.minuteTimer().start(60000);
    QStringList shown;
    QObject::connect(&c.call, &ModemCall::counterChanged, [&](const QString& t) {
        shown << t;
        // The hang-up's own waits at their real length: the modem's answer must come within them.
        if (t == "60") c.services.clock.setScale(1.0);
    });
    QSignalSpy hidden(&c.call, &ModemCall::counterShown);
    ASSERT_TRUE(c.call.minuteTimer().isActive());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !hidden.isEmpty(); }, 60000));
    ASSERT_EQ(shown.size(), 60);
    EXPECT_EQ(shown.first(), "1");
    EXPECT_EQ(shown.last(), "60");
    EXPECT_FALSE(hidden.first().at(0).toBool());
    EXPECT_FALSE(c.call.minuteTimer().isActive());
    EXPECT_FALSE(c.protocol->modemCallActive());
    EXPECT_FALSE(c.modem.inCall());
    EXPECT_EQ(c.services.dialogs.texts(), QStringList({"[93]"}));
    EXPECT_EQ(c.modem.commands().last(), "ATZ");
}

TEST(ModemCall, HangUpResetsTheModemAndSaysWhetherItAnswered) {
    Call c;
    ASSERT_EQ(c.dialer.dial({"Deposito", "0551234"}, true), SiteDialer::Outcome::ModemConnected);
    c.call.hangUp(true);
    EXPECT_FALSE(c.modem.inCall());
    EXPECT_FALSE(c.protocol->modemCallActive());
    EXPECT_EQ(c.services.dialogs.texts(), QStringList({"[95]"}));

    c.services.dialogs.clear();
    c.modem.setAnswers(false);
    c.call.hangUp(true);
    EXPECT_EQ(c.services.dialogs.texts(), QStringList({"[94]"}));
    c.services.dialogs.clear();
    c.call.hangUp(false);  // the cycle's hang-up asks for no report
    EXPECT_TRUE(c.services.dialogs.texts().isEmpty());
}

namespace {

// The cycle over a list whose sites answer as a test says: `reached` rows connect, the download of a reached
// row ends with `whole` (or stops before its end when the row is in `stops`), everything else fails.
struct Cycle : linktest::SearchBench {
    explicit Cycle(int rows, QString argument = {}) : SearchBench(0.01) {
        for (int n = 300; n <= 330; ++n) table.set(n, QStringLiteral("[%1]").arg(n));
        table.set(92, QStringLiteral("TUTTI"));
        services.services.programArgument = std::move(argument);
        for (int r = 1; r <= rows; ++r) sites.append(Site{QStringLiteral("Sito %1").arg(r).leftJustified(30), "0551"});
        AllSitesCycle::Hooks h;
        h.sites = [this] { return sites; };
        h.dial = [this](int row) {
            dialled << row;
            if (onDial) onDial(row);
            return reached.contains(row);
        };
        h.setReportCaption = [this](const QString& t) { caption = t; };
        h.download = [this] {
            const int row = dialled.last();
            downloads << row;
            if (!stops.contains(row)) cycle->step(true);
        };
        h.hangUp = [this] { ++hangUps; };
        cycle = std::make_unique<AllSitesCycle>(services.services, table, memo, *protocol, std::move(h));
    }
    // Runs the cycle until it ends (the auto-connection timer starts each download).
    void runToEnd() {
        QSignalSpy done(cycle.get(), &AllSitesCycle::finished);
        cycle->step(false);
        if (done.isEmpty()) {
            ASSERT_TRUE(done.wait(120000));  // only against a hang: the cycle ends by its own scaled timers
        }
    }
    QStringList outcome() const {
        QStringList o;
        for (const QString& l : memo.lines())
            if (l.startsWith("[313]")) o << l.mid(5).replace(QRegularExpression(" +\\["), "[");
        return o;
    }

    QList<Site> sites;
    QSet<int> reached, stops;
    QList<int> dialled, downloads;
    std::function<void(int)> onDial;
    QString caption = QStringLiteral("Report");
    int hangUps = 0;
    archive::ReportLines memo;
    std::unique_ptr<AllSitesCycle> cycle;
};

}  // namespace

TEST(AllSitesCycle, ThreeAttemptsASiteReachedSitesOnceAndOneReport) {
    struct Case {
        const char* why;
        int rows;
        QSet<int> reached, stops;
        QList<int> dialled;
        QStringList outcome;
    };
    const Case cases[] = {
        {"all fail: three passes", 3, {}, {}, {1, 2, 3, 1, 2, 3, 1, 2, 3},
         {"Sito 1[315]", "Sito 2[315]", "Sito 3[315]"}},
        {"the last site is downloaded at once, the other tried thrice", 2, {2}, {}, {1, 2, 1, 1},
         {"Sito 1[315]", "Sito 2[314]"}},
        {"a download that stops early is a failed attempt", 1, {1}, {1}, {1, 1, 1}, {"Sito 1[315]"}},
        {"an empty list ends at once", 0, {}, {}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Cycle k(c.rows);
        k.reached = c.reached;
        k.stops = c.stops;
        k.runToEnd();
        EXPECT_EQ(k.dialled, c.dialled);
        EXPECT_EQ(k.outcome(), c.outcome);
        EXPECT_EQ(k.hangUps, 1);
        EXPECT_EQ(k.caption, "");
        EXPECT_FALSE(k.cycle->isRunning());
        EXPECT_FALSE(k.services.end.requested());
        EXPECT_EQ(k.memo.lines().first(), QString(55, '*'));
        EXPECT_EQ(k.memo.lines().last(), "[316]13/12/2024 10:15:30");
        EXPECT_EQ(platform::text::fromDisk(k.services.tmp.read("vireo.rep")), k.memo.lines().join('\n') + '\n');
    }
}

TEST(AllSitesCycle, AttemptNumbersFollowEachSiteAndTheListHasNoFixedLimit) {
    Cycle k(60);
    k.runToEnd();
    EXPECT_EQ(k.dialled.size(), 180);
    EXPECT_EQ(k.outcome().size(), 60);
    QStringList sixtieth;
    for (const QString& l : k.memo.lines())
        if (l.startsWith("[317]Sito 60 ")) sixtieth << l.right(6);
    EXPECT_EQ(sixtieth, QStringList({"[318]1", "[318]2", "[318]3"}));
}

TEST(AllSitesCycle, AStepWhileWaitingCountsAFailureAndAStepWhileDiallingIsIgnored) {
    Cycle k(2);
    k.reached = {1, 2};
    k.stops = {1, 2};
    // A second start while the first site is being dialled (the daily time, a button) does nothing.
    k.onDial = [&k](int) { k.cycle->step(false); };
    k.cycle->step(false);
    EXPECT_EQ(k.dialled, QList<int>({1}));
    EXPECT_TRUE(k.cycle->isWaiting());
    EXPECT_EQ(k.caption, "TUTTI");
    k.onDial = nullptr;
    // "Scarica Adesso" while site 1 waits: a failed attempt for it, and site 2 is dialled.
    k.cycle->autoConnectionTimer().stop();
    k.cycle->step(false);
    EXPECT_EQ(k.dialled, QList<int>({1, 2}));
    EXPECT_EQ(k.cycle->attempts(1), 1);
}

TEST(AllSitesCycle, TelefonaEndsTheProgramOnceTheReportIsWritten) {
    Cycle k(1, QStringLiteral("telefona"));
    k.reached = {1};
    k.runToEnd();
    EXPECT_TRUE(k.services.tmp.read("vireo.rep").contains("[314]"));
    EXPECT_TRUE(k.services.end.requested());
    EXPECT_EQ(k.downloads, QList<int>({1}));
}
