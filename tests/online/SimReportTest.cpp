// The SIM expiry report from a fixture list: rows taken and left, operators, expiry and volume marks, totals.
#include "online/SimReport.h"

#include "FakeOnlineService.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using namespace online;
using Fake = peers::FakeOnlineService;

namespace {

constexpr OnlineSecrets kSeeds{'s', 'i', 'm'};

// A list row as the service lays it out: 167 characters before the line end.
QByteArray row(const char* pump, const char* iccid, const char* network, int extra = 0) {
    // Offsets from 0 are pump 13, modem 47, ICCID 78, network 98, date 104 and filler 120, which
    // makes 13+2+32+30+1+19+1+5+1+16+47 = 167. leftJustified() pads but does not cut, so a longer
    // ICCID would shift what follows. `extra` changes the filler alone: -1 gives 166 characters, 1
    // gives 168.
    QByteArray r = QByteArray(13, '.') + pump + QByteArray(32, '.') + QByteArray("Modem VOL2 r3.40").leftJustified(30) + ' ' +
                   QByteArray(iccid).leftJustified(19) + ' ' + network + ' ' + "12/12/2024 08:30" + QByteArray(47 + extra, '.');
    return r;
}

class SimReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
        service.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
        service.addAccount("1234");
        hosts.onlineService = service.host();
        hosts.makerWeb = service.host();
        hosts.serverModel1 = QStringLiteral("srv1.example");
        // Each label becomes its own number, so the expected texts show which message was used,
        // whatever its real wording.
        for (int n = 738; n <= 752; ++n) messages.set(n, QStringLiteral("M%1:").arg(n));
        messages.set(363, QStringLiteral("Stampato il "));
        // Answers by ICCID: a near expiry with ample volume, a far expiry with exactly 100, and a
        // far expiry with 99.5. Any other SIM gets text that cannot be parsed.
        service.setPage("/vol/1nce.asp", [](const Fake::Call& c) -> QByteArray {
            const QString sim = c.query("iccid");
            if (sim == "8988000000000000001") return R"({"expiry_date":"2025-06-30 00:00:00","volume":500})";
            if (sim == "8988000000000000002") return R"({"expiry_date":"2026-05-01 00:00:00","volume":100})";
            if (sim == "8988000000000000003") return R"({"expiry_date":"2026-01-01 00:00:00","volume":99.5})";
            return "not json";
        });
    }
    // Makes a new client each time, so a second run in the same test starts without the first
    // one's session. The "," is the decimal sign of the report: 99.5 is printed as 99,5.
    SimReport::Result run() {
        m_client = std::make_unique<OnlineClient>(t.services, [] { OnlineConfig c; c.machineCode = "1234"; return c; },
                                                  hosts, kSeeds);
        return SimReport(t.services, *m_client, messages).run("1234", ",");
    }

    support::TestServices t;
    Fake service;
    OnlineHosts hosts;
    messages::MessageTable messages;

private:
    std::unique_ptr<OnlineClient> m_client;
};

}  // namespace

TEST(SimExpiry, WholeMonthRuleOnTheCurrentDate) {
    struct Case {
        QDate today;
        int year, month;
        bool soon;
    };
    // The cases fit a count of months that ignores the day: March 2024 to March 2025 is 12 and
    // still soon, February 2024 to March 2025 is 13 and not. Months already past count as soon.
    const Case cases[] = {
        {{2024, 12, 13}, 2025, 3, true},   // within twelve months (the rule, not the December/March example)
        {{2024, 3, 1}, 2025, 3, true},     {{2024, 2, 28}, 2025, 3, false}, {{2024, 12, 13}, 2024, 1, true},
        {{2024, 12, 13}, 2023, 12, true},  {{2024, 12, 13}, 2026, 1, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SimReport::expiresSoon(c.today, c.year, c.month), c.soon) << c.today.toString().toStdString() << " "
                                                                              << c.year << "-" << c.month;
}

// lasthost.txt keeps a host without the user and password of its entry: the report takes them from the entry.
TEST_F(SimReportTest, TheLastHostTakesTheCredentialsOfItsOwnEntry) {
    hosts.onlineService = "HUser73:HPwA@" + service.host();
    t.tmp.write("lasthost.txt", service.host().toLatin1());
    service.setPage("/vol/listaSchedeVOLZusim.asp", row("01", "8988000000000000001", "90140") + "\n");
    run();
    const auto listed = service.callsTo("/vol/listaSchedeVOLZusim.asp");
    // Stops the test unless there was exactly one list request, since the next line reads the
    // first.
    ASSERT_EQ(listed.size(), 1);
    EXPECT_EQ(listed[0].headers.value("authorization"), "Basic " + QByteArray("HUser73:HPwA").toBase64());
}

TEST_F(SimReportTest, ReportFromTheListWithMarksAndTotals) {
    t.tmp.write("lasthost.txt", "srv1.example");  // a server name: its public host is asked
    // Five rows have the right length: three on 90140, one on 22210 and one on 26201. Rows 06 and
    // 07 are one character short and one too long, and must be left out.
    const QByteArray list = row("01", "8988000000000000001", "90140") + "\n" + row("02", "8988000000000000002", "90140") +
                            "\n" + row("03", "8988000000000000003", "90140") + "\n" +
                            row("04", "3939000000000000004", "22210") + "\n" + row("05", "3939000000000000005", "26201") +
                            "\n" + row("06", "8988000000000000006", "90140", -1) + "\n" +
                            row("07", "8988000000000000007", "90140", 1) + "\n";
    service.setPage("/vol/listaSchedeVOLZusim.asp", list);
    const auto r = run();
    const QString text = r.lines.join('\n');
    EXPECT_TRUE(text.startsWith("\nM738:1234\n\n"));
    // Reckoned from 13/12/2024, the date printed at the end, June 2025 is 6 months away and gets
    // the mark. The modem text keeps the padding of its column.
    EXPECT_TRUE(text.contains("M739:01\nM740:Modem VOL2 r3.40              \nM741:12/12/2024 08:30\n"
                              "M745:8988000000000000001\nM746:30-06-2025     <----------------------\nM747:500\n"));
    // No mark on either line: May 2026 is 17 months away, and a volume of exactly 100 is still
    // enough.
    EXPECT_TRUE(text.contains("M746:01-05-2026\nM747:100\n"));
    EXPECT_TRUE(text.contains("M747:99,5     <----------------------\n"));
    EXPECT_TRUE(text.contains("M743:Vodafone\nM744:3939000000000000004\n"));
    // A network code without a known operator name is printed as it came.
    EXPECT_TRUE(text.contains("M743:26201\n"));
    EXPECT_FALSE(text.contains("M739:06") || text.contains("M739:07"));
    // The totals match three 90140 rows, two rows of other networks, one expiry mark and one
    // volume mark; the rows of wrong length add nothing.
    EXPECT_TRUE(text.endsWith("\n**********************************\nM748:3\nM749:2\nM750:1\nM751:1\n\n"
                              "Stampato il 13/12/2024 10:15:30"));
    EXPECT_TRUE(r.needsRenewal);
    // The file keeps the list byte for byte, including the rows the report leaves out.
    EXPECT_EQ(t.tmp.read("voltmp.csv"), list);
    // lasthost.txt already named a server, so the service was not asked for one.
    EXPECT_TRUE(service.callsTo("/vol/host.asp").isEmpty());
    EXPECT_EQ(service.callsTo("/vol/listaSchedeVOLZusim.asp").first().query("codiceMacchina"), "1234");
}

TEST_F(SimReportTest, HostListFailuresAndUnreadableData) {
    // This test writes no lasthost.txt, so the first run has to ask for the host.
    service.setPage("/vol/host.asp", QByteArray("*VR*1HOST:") + service.host().toLatin1());
    service.setPage("/vol/listaSchedeVOLZusim.asp", "0");
    auto r = run();
    EXPECT_EQ(service.callsTo("/vol/host.asp").size(), 1);
    EXPECT_EQ(r.lines.last(), "ERROR!");
    EXPECT_FALSE(r.needsRenewal);

    service.setPage("/vol/listaSchedeVOLZusim.asp", row("09", "8988000000000000009", "90140") + "\n");
    r = run();
    const QString text = r.lines.join('\n');
    // Expiry data that cannot be read gives "?" twice and no mark. The SIM is still counted, but
    // calls for no renewal.
    EXPECT_TRUE(text.contains("M746:?\nM747:?\n"));
    EXPECT_TRUE(text.contains("M748:1\nM749:0\nM750:0\nM751:0"));
    EXPECT_FALSE(r.needsRenewal);

    service.setPage("/vol/host.asp", "HOST ERROR");
    r = run();
    // Without a host the report stops after its heading, and no "ERROR!" line is added.
    EXPECT_EQ(r.lines, (QStringList{"", "M738:1234", ""}));
}
