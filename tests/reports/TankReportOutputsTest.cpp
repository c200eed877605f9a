// The tank-history report's files and closing lines. Golden files in tests/fixtures/reports/tank/<case>/;
// WVF_UPDATE_GOLDEN=1 writes them instead, to be checked by eye before they are committed.
#include "TankReportFixture.h"

#include "Printing.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace reports_test;

namespace {

// A golden file that can't be opened reads as empty, so a missing one fails the comparison against
// any output that isn't empty itself.
QByteArray fixture(const QString& relative) {
    QFile f(support::fixturePath("reports/tank/" + relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// In update mode this only writes, so nothing is checked. The ASSERT returns from this helper
// alone: after a failed write the calling test carries on with its next file.
void compare(const QString& golden, const QByteArray& actual) {
    SCOPED_TRACE(golden.toStdString());
    if (qEnvironmentVariableIsSet("WVF_UPDATE_GOLDEN")) {
        // QFile creates no folders, so the case folder must exist before the open below.
        QDir().mkpath(QFileInfo(support::fixturePath("reports/tank/" + golden)).path());
        QFile f(support::fixturePath("reports/tank/" + golden));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual);
        return;
    }
    EXPECT_EQ(actual, fixture(golden));
}

// Tank 2 from a check of 1000 l: a delivery before the start (a CAR row before the STR row), a refuelling, a
// delivery, a level check, a refuelling that empties the tank (stock exactly 0) and a level check of 0.
const QStringList kRegister = {
    "02,20240130,08,00,S,001000.00,00000,Verifica iniziale",
    "02,20240131,09,00,A,000500.00,00000,DDT prima",
    "02,20240205,07,30,A,000200.00,00000,DDT 12",
    "02,20240210,18,00,S,000030.00,00000,Verifica",
    "02,20240213,08,00,S,000000.00,00000,Cisterna vuota",
};

// Driver 7 and vehicle 1 have registry names while driver 12 and vehicle 345 have none, so the
// rows cover both kinds. The last record is on pump 4, which draws from tank 1: its 10 litres must
// stay out of every total of tank 2.
void writeFixture(TankReportFixture& f) {
    f.vehicles = QStringList{registryLine(1, "FIAT DUCATO AB123CD")};
    f.drivers = QStringList{registryLine(7, "ROSSI MARIO")};
    f.writeArchive("VIREO.SAV", {rec(12, 345, 123456, 3, "0045.50", "10,15", "20240201"),
                                 rec(7, 1, 2000, 3, "0030.00", "09,00", "20240212"),
                                 rec(7, 1, 2000, 4, "0010.00", "09,00", "20240212")});
}

}  // namespace

TEST(TankReportOutputs, GoldenReportAndFilesWithEitherSeparatorAndTotalsOnly) {
    struct Case {
        const char* folder;
        const char* separator;
        bool totalsOnly;
    };
    // Both separators change together in each case. The totals-only case must give the same six
    // totals as the full listings, since they are checked inside the loop.
    for (const Case& c : {Case{"virgola", ",", false}, Case{"punto", ".", false}, Case{"solototali", ",", true}}) {
        SCOPED_TRACE(c.folder);
        TankReportFixture f;
        f.decimalSeparator = c.separator;
        f.systemSeparator = c.separator;
        f.settings.intestazioneXLS = "SI";
        writeFixture(f);
        // The starting level check is the first line of kRegister, hence index 0 instead of the
        // helper's default 1.
        reports::TankHistoryRequest r = tankRequest(kRegister, 0);
        r.totalsOnly = c.totalsOnly;
        // Only the end of the window (31/03/2024 23:59) and tank 2 get a level. A call with
        // another time or tank gets 0.0, which the report treats as no level available, and the
        // 25.0 expected below would not appear.
        r.probeLevelAt = [](const QString& key, int tank) -> std::optional<double> {
            return key == "202403312359" && tank == 2 ? 25.7 : 0.0;
        };
        const auto out = f.runTank(r);
        ASSERT_TRUE(out.ran);
        const QString folder = QString::fromLatin1(c.folder) + "/";
        compare(folder + "report.txt", f.reportLines().join('\n').toUtf8() + "\n");
        compare(folder + "report.csv", f.t.tmp.read("tmp/report.csv"));
        compare(folder + "reportOnline.csv", f.t.tmp.read("reportOnline.csv"));
        // 45.50 + 30.00 = 75.5 litres drawn, and the probe's 25.7 is cut to 25. The walk runs 1000
        // + 500 - 45.5 + 200 = 1654.5 before the check of 30, a gap of -1624.5; the refuelling of
        // 30 then brings the stock to 0, which the last check confirms without a further gap.
        EXPECT_EQ(out.lastReportTotals, (std::array<double, 6>{75.5, 75.5, 0.0, 25.0, 2.0, -1624.5}));
    }
}

TEST(TankReportOutputs, StartStockOfZeroAndNoEntryFromTheStart) {
    TankReportFixture f;
    f.decimalSeparator = ",";
    f.writeArchive("VIREO.SAV", {rec(12, 345, 123456, 3, "0001.50", "10,15", "20240201")});
    auto r = tankRequest({"02,20240130,08,00,S,000000.00,00000,"}, 0);
    f.runTank(r);
    EXPECT_EQ(f.reportLines()[7], "******************  +00000,00");
    EXPECT_TRUE(f.t.tmp.read("tmp/report.csv").startsWith("01/02/2024;00:00;STR;"));
    EXPECT_TRUE(f.t.tmp.read("tmp/report.csv").contains(";         ;00000,00;START POINT"));
    // The stock may go below zero: 0 - 1.50 is shown as -1.50, not held at 0.
    EXPECT_TRUE(f.reportLines()[8].startsWith("  01/02/2024 10:15  -00001,50"));

    // Nothing from the start date on: the start stock is the stock after the walk, never an earlier run's.
    f.report.tankReportStartStock = "999.00";
    // The refuelling of 01/02 now falls after the reference check but before the listed period, so
    // it still moves the start stock: 0 - 1.50 = -1.50.
    r.reportFrom = QDate(2024, 3, 1);
    const auto out = f.runTank(r);
    EXPECT_EQ(f.report.tankReportStartStock, "-1.50");
    // This line keeps the point although the decimal separator is a comma, unlike the rows above.
    EXPECT_TRUE(f.reportLines().contains("   Giacenza iniziale                                   : -1.50"));
    EXPECT_EQ(out.lastReportTotals[5], 0.0);
}

TEST(TankReportOutputs, CorrectedArchiveAndWideStocks) {
    TankReportFixture f;
    // The factor is 100 / 125 = 0.8, so a refuelling of 100.00 litres becomes 80.00, the -20 % of
    // the text.
    f.report.litresCorrection = {true, 125, 100, "-20.00 %"};
    const QByteArray onStart = rec(1, 10, 100, 3, "0100.00", "10,00", "20240201");
    const QByteArray dayBefore = rec(1, 10, 100, 3, "0100.00", "10,00", "20240131");
    const QByteArray otherTank = rec(1, 10, 100, 4, "0100.00", "11,00", "20240201");
    // Pump 3 does draw from tank 2, but 07:00 is an hour before the reference check at 08:00, so
    // this record neither moves the stock nor is corrected.
    const QByteArray outside = rec(1, 10, 100, 3, "0100.00", "07,00", "20240130");
    const QByteArray kept = "0001,00x0,000100,03,0100.00,10,00,20240202,000";
    // The blank line and the one starting with an asterisk must not reach the corrected archive;
    // the damaged line and the all-zero record must.
    f.writeArchive("VIREO.SAV", {onStart, "", "*" + dayBefore.mid(1), dayBefore, otherTank, outside, kept,
                                 "0000,0000,000000,03,0000.00,11,00,20240202,000"});
    f.t.dialogs.answer(platform::Dialogs::Cancel);  // the damaged line stays
    const auto out = f.runTank(tankRequest({"02,20240130,08,00,S,123556.78,00000,"}, 0));
    ASSERT_TRUE(out.ran);
    EXPECT_TRUE(out.correctedArchiveComplete);
    // Only the record inside the listed period is rewritten, in the seven characters of its litres
    // field at offset 20. The one of the day before lowers the stock by its full 100 litres and is
    // copied unchanged, and the order of the lines is kept.
    EXPECT_EQ(f.t.tmp.read("tmp/newsav.txt"), QByteArray(onStart).replace(20, 7, "0080.00") + "\r\n" + dayBefore + "\r\n" +
                                                  otherTank + "\r\n" + outside + "\r\n" + kept + "\r\n" +
                                                  "0000,0000,000000,03,0000.00,11,00,20240202,000\r\n");  // no record lost
    const QStringList lines = f.reportLines();
    EXPECT_EQ(lines[3], "  Parametro di correzione litri impostato! (-20.00 %)");
    // 123,556.78 - 100 - 80 = 123,376.78: every digit shown.
    EXPECT_TRUE(lines.contains("******************  +123456.78"));
    EXPECT_TRUE(lines.contains("  01/02/2024 10:00  +123376.78        0010     0001      000100    -0080.00      03"));
}

TEST(TankReportOutputs, ProbeComparisonAndFilesThatCannotBeWritten) {
    struct Case {
        std::optional<double> probe;
        QString line;
        double probeStock;
    };
    // A usable level is cut to whole litres (1234.9 gives 1234) and replaces the stock in the
    // totals; otherwise the calculated 100.0 stays. A negative value is shown as a height, -5000
    // as 50.00 cm. 999999 and no value at all give the same message.
    const Case cases[] = {
        {999999.0, "   Sonda non rilevata.", 100.0},
        {0.0, "   Livello da sonda non disponibile.", 100.0},
        {1234.9, "   Giacenza finale rilevata da sonda                   : 1234.00", 1234.0},
        {-5000.0, "   Sonda senza tabella, cm:50.00", 100.0},
        {std::nullopt, "   Sonda non rilevata.", 100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        TankReportFixture f;
        f.writeArchive("VIREO.SAV", {});
        auto r = tankRequest({"02,20240130,08,00,S,000100.00,00000,"}, 0);
        r.probeLevelAt = [&c](const QString&, int) { return c.probe; };
        const auto out = f.runTank(r);
        EXPECT_EQ(f.reportLines().last(), c.line);
        EXPECT_EQ(out.lastReportTotals[3], c.probeStock);
    }

    // report.csv held by another program (a folder of that name stands in: it cannot be opened by anyone).
    struct Held {
        const char* file;
        QString message;
    };
    for (const Held& h : {Held{"tmp/report.csv", "Errore nell'apertura del file report.csv, chiudere l'applicazione che lo usa (Excel?)"},
                          Held{"reportOnline.csv", "reportOnline.csv"}, Held{"tmp/newsav.txt", "newsav.txt"}}) {
        SCOPED_TRACE(h.file);
        TankReportFixture f;
        f.report.litresCorrection.wizard = true;
        f.writeArchive("VIREO.SAV", {rec(1, 10, 100, 3, "0100.00", "10,00", "20240201")});
        QDir(f.t.tmp.path()).mkpath(h.file);
        // This line must survive the failed run, which shows that the report's text is not cleared
        // before the output files have opened.
        f.report.lines.appendText("earlier report");
        const auto out = f.runTank(tankRequest({"02,20240130,08,00,S,000100.00,00000,"}, 0));
        EXPECT_FALSE(out.ran);
        ASSERT_EQ(f.t.dialogs.shown().size(), 1);
        EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(h.message)) << f.t.dialogs.shown()[0].text.toStdString();
        EXPECT_EQ(f.report.lines.lines(), QStringList{"earlier report"});
        // No ordinary reportOnline.csv may remain, even when a different file caused the stop. The
        // isFile test lets through the folder that this loop itself puts there in the second case.
        EXPECT_FALSE(f.t.tmp.exists("reportOnline.csv") && QFileInfo(f.t.tmp.file("reportOnline.csv")).isFile());
    }
}
