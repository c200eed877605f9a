/*
 * Runs whole reports over small archives written to a temporary folder and compares the outcome as
 * text and bytes. A test fills a ReportFixture with settings, registry lines and records, writes
 * the archive, calls runStandard, then reads back report lines, the two CSV files, the archive
 * itself and the message boxes shown. The setup must come before runStandard, dialog answers
 * included. A report may also write to its archive, marking duplicate or damaged records with a
 * leading "*", so a second run on the same fixture starts from the changed file. Expected texts
 * are spelled out blank by blank, because column widths are part of what is checked.
 */
#include "ReportFixture.h"

#include "Printing.h"

#include "FileFault.h"

#include <gtest/gtest.h>

using namespace reports_test;
using reports::ReportArchive;

namespace {

// Width of the name columns in the CSV rows: a vehicle or driver without a registered name still
// fills its column with 40 blanks.
const QString kBlank40(40, QLatin1Char(' '));

// The record lines of a report: those that carry a record offset and are not daily totals.
QStringList recordLines(const ReportFixture& f) {
    // A line with no record behind it has a negative offset; offset 0 is valid and means the first
    // record of the archive, hence the test for >= 0.
    QStringList out;
    const QStringList lines = f.reportLines();
    for (int i = 0; i < lines.size(); ++i)
        if (f.report.lines.recordOffset(i) >= 0) out << lines[i];
    return out;
}

// Reading as Latin-1 turns each byte into one character, which is enough for ASCII rows; a test on
// Windows-1252 letters compares the raw bytes instead.
QStringList csvLines(const ReportFixture& f, const QString& path) {
    QString text = QString::fromLatin1(f.t.tmp.read(path));
    // The counts differ as soon as one LF lacks its CR. The check does not stop the test, so the
    // rows are still compared afterwards.
    EXPECT_EQ(text.count(QLatin1Char('\n')), text.count(QLatin1String("\r\n"))) << "every line ends with CR LF";
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QStringList lines = text.split(QLatin1Char('\n'));
    // The CR LF after the last row leaves an empty piece behind it. Dropping it makes the list
    // size the number of rows, and gives an empty list for an empty file.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Lines from the first one equal to `from` up to the next empty line, `from` excluded.
QStringList linesAfter(const QStringList& lines, const QString& from) {
    QStringList out;
    // When `from` is not found, indexOf gives -1 and i starts at 0, so the condition i > 0 ends
    // the loop at once and the result is empty rather than the top of the report.
    for (qsizetype i = lines.indexOf(from) + 1; i > 0 && i < lines.size() && !lines[i].isEmpty(); ++i) out << lines[i];
    return out;
}

}  // namespace

// One refuelling, as the list orders it and as the report and both CSV files show it, by the vehicle's counter.
TEST(ChronologicalReport, RecordLineEntryAndCsvRowsByCounterType) {
    // `km` is the reading as stored in the record, at most six digits; `memo` and `onlineRow` hold
    // it as completed by the counter type in the vehicle's registry line.
    struct Case {
        const char* name;
        QString vehicle;  // registry line of vehicle 0012, empty when not registered
        int km;
        QString memo;
        QString onlineRow;  // reportOnline.csv; report.csv adds ";" and the group
        QString group;
    };
    // Date, time, vehicle and driver are the same in every case, so the rows below differ from the
    // counter column on.
    const QString head = QStringLiteral("01/03/2024;08:15;0012;0001;");
    // With type '2', 45678 becomes 2045678, but 987654 becomes 1987654; with type '1', 950123
    // becomes 0950123. Type '!' puts a decimal separator before the last digit in the CSV files
    // only: 12345 is 01234,5 there and 012345 in the report. A ";" in a name turns into "," in the
    // CSV files and stays in the report, while leading blanks are kept in the CSV files and
    // dropped in the report. A registered vehicle without a group gets 50 blanks, an unregistered
    // one an empty group.
    const Case cases[] = {
        {"not registered", {}, 45678, "  01/03/2024 08:15     0012     0001      045678     0030.50      03",
         head + "045678;0030,50;03;" + kBlank40 + ";" + kBlank40, {}},
        {"two millions, a ';' in name and group", registryLine(12, "FURGONE; IVECO", "NORD;EST", '2'), 45678,
         "  01/03/2024 08:15     0012     0001     2045678     0030.50      03 FURGONE; IVECO",
         head + "2045678;0030,50;03;" + QString("FURGONE, IVECO").leftJustified(40) + ";" + kBlank40,
         QString("NORD,EST").leftJustified(50)},
        {"a reading of 9... belongs to the million before", registryLine(12, "FURGONE", {}, '2'), 987654,
         "  01/03/2024 08:15     0012     0001     1987654     0030.50      03 FURGONE",
         head + "1987654;0030,50;03;" + QString("FURGONE").leftJustified(40) + ";" + kBlank40, QString(50, ' ')},
        {"one million, reading 950123", registryLine(12, "FURGONE", {}, '1'), 950123,
         "  01/03/2024 08:15     0012     0001     0950123     0030.50      03 FURGONE",
         head + "0950123;0030,50;03;" + QString("FURGONE").leftJustified(40) + ";" + kBlank40, QString(50, ' ')},
        {"tenths of hours, name with leading blanks", registryLine(12, "  GRU", {}, '!'), 12345,
         "  01/03/2024 08:15     0012     0001      012345     0030.50      03 GRU",
         head + "01234,5;0030,50;03;" + QString("  GRU").leftJustified(40) + ";" + kBlank40, QString(50, ' ')},
        {"hours", registryLine(12, "TRATTORE", {}, '*'), 1234,
         "  01/03/2024 08:15     0012     0001      001234     0030.50      03 TRATTORE",
         head + "001234;0030,50;03;" + QString("TRATTORE").leftJustified(40) + ";" + kBlank40, QString(50, ' ')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        // The separator reaches the CSV files alone: the same litres are 0030,50 there and 0030.50
        // in the report.
        f.decimalSeparator = ",";
        if (!c.vehicle.isEmpty()) f.vehicles = QStringList{c.vehicle};
        f.writeArchive("VIREO.SAV", {rec(1, 12, c.km, 3, "0030.50", "08,15", "20240301", 130)});
        ASSERT_TRUE(f.runStandard(marchRequest()).ran);

        // Stops the test before seen[0] is read if the run left no state, or more than one.
        ASSERT_EQ(f.seen.size(), 1u);
        const auto& list = f.seen[0].state.chronological;
        ASSERT_EQ(list.size(), 1);
        // The list keeps the stored six-digit reading, without millions or vehicle name; those are
        // added when the report line and the rows are made. The record's job value 130 is listed
        // as 002.
        EXPECT_EQ(reports::toString(list.displayLine(0)),
                  QString("01/03/2024 08:15     0012     0001      %1     0030.50      03 002").arg(c.km, 6, 10, QChar('0')));
        // The sort text puts the year first, so that text order is date order, and ends with "*"
        // and the record's offset in the archive, here 0.
        EXPECT_EQ(list.text(0),
                  QString("2024/03/01 08:15     0012     0001      %1     0030.50      03 002*0").arg(c.km, 6, 10, QChar('0')).toLatin1());
        EXPECT_EQ(recordLines(f), QStringList{c.memo});
        // The offset ties a report line to its record; a single record starts at 0.
        EXPECT_EQ(f.report.lines.recordOffset(f.reportLines().indexOf(c.memo)), 0);
        EXPECT_EQ(csvLines(f, "reportOnline.csv"), QStringList{c.onlineRow});
        EXPECT_EQ(csvLines(f, "tmp/report.csv"), QStringList{c.onlineRow + ";" + c.group});
    }
}

// The line and the rows are built from the archive's bytes: a Windows-1252 byte of the record (here in the minutes,
// which nothing checks; 0x81 is one the code page leaves undefined) and names with letters of the code page and
// beyond it come out as the window's text and as the files' Windows-1252.
TEST(ChronologicalReport, TextBeyondAsciiInTheRecordAndTheNames) {
    ReportFixture f;
    f.decimalSeparator = ",";
    // The euro sign exists in Windows-1252 (0x80) but the Greek capital omega does not, so the
    // files show "?" for it while the report keeps the letter. The same goes for the L with stroke
    // in the driver's name.
    f.vehicles = QStringList{registryLine(12, QString::fromUtf8("CAFF\u00c8 \u03a9;\u20ac"), QString::fromUtf8("\u00c0\u00c9;\u03a9"))};
    f.drivers = QStringList{registryLine(1, QString::fromUtf8("JOS\u00c9 \u0141UKASZ"))};
    QByteArray record = rec(1, 12, 45678, 3, "0030.50", "08,15", "20240301", 130);
    // Bytes 31 and 32 are the two minute digits of "08,15". They are overwritten in place, so the
    // record keeps its length.
    record[31] = '\x81';
    record[32] = '\x80';
    f.writeArchive("VIREO.SAV", {record});
    ASSERT_TRUE(f.runStandard(marchRequest()).ran);

    EXPECT_EQ(recordLines(f), QStringList{QString::fromUtf8("  01/03/2024 08:\u0081\u20ac     0012     0001      045678     "
                                                            "0030.50      03 CAFF\u00c8 \u03a9;\u20ac")});
    // Padding counts bytes, which fits because each letter is one byte by then. In these literals
    // a hex escape must be followed by a character that is no hex digit, or the compiler would
    // take that character into the escape.
    const QByteArray row = "01/03/2024;08:\x81\x80;0012;0001;045678;0030,50;03;" + QByteArray("CAFF\xc8 ?,\x80").leftJustified(40) +
                           ";" + QByteArray("JOS\xc9 ?UKASZ").leftJustified(40);
    EXPECT_EQ(f.t.tmp.read("reportOnline.csv"), row + "\r\n");
    EXPECT_EQ(f.t.tmp.read("tmp/report.csv"), row + ";" + QByteArray("\xc0\xc9,?").leftJustified(50) + "\r\n");
}

// Of the six records five fall in the period. The one without a vehicle counts for its pump and
// the grand total but gets no vehicle line, and the one with 0000.00 litres is listed as a record
// yet adds no line to either table.
TEST(ChronologicalReport, TotalsPerVehicleAndPumpAndTheGrandTotal) {
    ReportFixture f;
    f.decimalSeparator = ",";
    f.settings.intestazioneXLS = "SI";
    f.vehicles = QStringList{registryLine(12, "FURGONE;IVECO")};
    f.pumpItems = QStringList{"01,BENZINA", "03,GASOLIO"};
    f.writeArchive("VIREO.SAV", {
                                    rec(1, 12, 45678, 3, "0023.45", "09,00", "20240310"),
                                    rec(1, 12, 45000, 3, "0100.00", "09,00", "20240305"),
                                    rec(1, 0, 0, 4, "0015.00", "10,00", "20240305"),     // no vehicle
                                    rec(1, 7, 500, 2, "0000.00", "11,00", "20240305"),   // nothing dispensed
                                    rec(1, 20, 1000, 1, "0010.00", "12,00", "20240305"),  // not registered
                                    rec(1, 30, 1000, 1, "0099.00", "12,00", "20240401"),  // after the period
                                });
    // Vehicle 12 has 23.45 + 100.00 = 123.45 litres. Its reading is that of 10 March, the latest
    // refuelling, although that record comes first in the file. Vehicle 20 is not registered and
    // so has no name.
    const QStringList vehicleTotals = {"  0012      0000123.45      045678   FURGONE;IVECO", "  0020      0000010.00      001000"};
    const QStringList pumpTotals = {"    01    0000010.00      BENZINA", "    03    0000123.45      GASOLIO",
                                    "    04    0000015.00"};
    // 10.00 + 123.45 + 15.00 over the three pumps; the vehicle lines alone add up to 133.45, since
    // the refuelling without a vehicle is missing there.
    const QString grand = "          0000148.45      Tot.";

    // Both passes share one fixture, so the second also shows that a report replaces the lines and
    // CSV rows of the one before.
    for (const bool totalsOnly : {false, true}) {
        SCOPED_TRACE(totalsOnly ? "totals only" : "listing");
        reports::ReportRequest r = marchRequest();
        r.totalsOnly = totalsOnly;
        const auto out = f.runStandard(r);
        const QStringList lines = f.reportLines();
        EXPECT_EQ(linesAfter(lines, "  Tag        Totale Litri      Km . (a ultimo rifornimento)"), vehicleTotals);
        EXPECT_EQ(linesAfter(lines, "  Pompa    Totale Litri"), pumpTotals + QStringList{grand});
        EXPECT_DOUBLE_EQ(out.grandTotal, 148.45);
        EXPECT_EQ(recordLines(f).size(), totalsOnly ? 0 : 5);
        const QStringList csv = csvLines(f, "tmp/report.csv");
        ASSERT_FALSE(csv.isEmpty());
        // The heading row comes from intestazioneXLS being "SI"; tests that leave the setting
        // alone find data in the first row.
        EXPECT_TRUE(csv[0].startsWith("DATA;ORA;MEZZO;"));
        if (totalsOnly) {
            // Only the vehicle rows, the name's ";" kept out of the columns.
            EXPECT_EQ(csv.mid(1), QStringList({"0012;0000123,45;045678;" + QString("FURGONE,IVECO").leftJustified(40),
                                               "0020;0000010,00;001000;"}));
            EXPECT_TRUE(csvLines(f, "reportOnline.csv").isEmpty());
        } else {
            // The heading and one row per record of the period, including the one with no litres.
            EXPECT_EQ(csv.size(), 1 + 5);
        }
    }

    // Daily totals and averages list no vehicle totals; every report lists its pumps.
    for (const bool averages : {false, true}) {
        // The first pass sets loadUnload together with chronological, the second sets averages
        // alone.
        reports::ReportRequest r = marchRequest();
        r.loadUnload = !averages;
        r.chronological = !averages;
        r.averages = averages;
        f.runStandard(r);
        const QStringList lines = f.reportLines();
        EXPECT_FALSE(lines.contains("  Totali erogati per automezzo"));
        EXPECT_TRUE(lines.contains("  Totali erogati per Pompa"));
    }
}

// Each day line shows the litres of the day and the totaliser after it, which starts from
// startTotaliser and grows by each day's litres. The report cuts the totaliser to whole litres
// except on the last line; the CSV row cuts it on every line. The fraction is cut for display only
// and still counts on the next day.
TEST(ChronologicalReport, DailyTotalsCarryTheTotaliserForward) {
    // Builds the expected report line; `row` below builds the CSV row with the same column widths.
    const auto day = [](const QString& date, const QString& litres, const QString& totaliser) {
        return "   " + date + " " + litres.rightJustified(26) + "    " + totaliser.rightJustified(21);
    };
    const auto row = [](const QString& date, const QString& litres, const QString& totaliser) {
        return date + ";" + litres.rightJustified(26) + ";" + totaliser.rightJustified(21);
    };
    struct Case {
        const char* name;
        QString start;
        QList<QByteArray> archive;
        bool totalsOnly;
        QStringList lines;
        // -1 is a line with no record behind it, and -2 leaves the offset of that line unchecked.
        QList<int> offsets;  // of the day lines
        QStringList rows;
    };
    // On 1 March 10.50 + 20.00 = 30.5, so from 1000 the totaliser is 1030.5, shown as 1030; with
    // 5.25 more it ends at 1035.75. The copy of `first` is counted once, and the record of pump 1
    // is left out, so 2 March has no line.
    const QByteArray first = rec(1, 12, 100, 3, "0010.50", "09,00", "20240301");
    const QByteArray second = rec(2, 13, 200, 3, "0020.00", "17,00", "20240301");
    const QByteArray third = rec(1, 12, 150, 3, "0005.25", "08,30", "20240303");
    // A busy day: 38 refuellings of 2.20 litres.
    QList<QByteArray> busy;
    // Minute and reading change with i, so no two of these records count as copies: 38 times 2.20
    // gives 83.6.
    for (int i = 0; i < 38; ++i) busy << rec(1, 12, 100 + i, 3, "0002.20", qPrintable(QString::asprintf("09,%02d", i)), "20240301");
    // Records take 48 bytes with their CR LF, which gives the offsets. A day line points to the
    // last refuelling of its day: in the first case `second`, third in the file, at 96, and
    // `third` at 0. In the truncated case 12345.99 shows as 12345, and the next litre makes
    // 12346.99. A start that is no number counts as 0.
    const Case cases[] = {
        {"two days with a day between, a copy and another pump",
         "00001000",
         {third, first, second, first, rec(1, 12, 100, 1, "0099.00", "12,00", "20240302")},
         false,
         {day("01/03/2024", "30,5", "1030"), day("03/03/2024", "5,25", "1035,75")},
         {96, 0},
         {row("01/03/2024", "30,5", "1030"), row("03/03/2024", "5,25", "1035")}},
        {"nothing in the period", "00001000", {}, false, {day("", "0", "1000")}, {-1}, {row("", "0", "1000")}},
        {"truncated but on the last line, totals only",
         "12345",
         {rec(1, 12, 100, 3, "0000.99", "09,00", "20240301"), rec(1, 12, 100, 3, "0001.00", "09,00", "20240302")},
         true,
         {day("01/03/2024", "0,99", "12345"), day("02/03/2024", "1", "12346,99")},
         {-2, -2},
         {row("01/03/2024", "0,99", "12345"), row("02/03/2024", "1", "12346")}},
        {"a totaliser that is no number", "ABC", {first}, false, {day("01/03/2024", "10,5", "10,5")}, {0}, {row("01/03/2024", "10,5", "10")}},
        // Sums of hundredths that binary fractions miss: a whole litre must not be cut off, nor a tail shown.
        {"hundredths making whole litres",
         "00001000",
         {rec(1, 12, 100, 3, "0030.36", "09,00", "20240301"), rec(2, 13, 200, 3, "0040.12", "10,00", "20240301"),
          rec(3, 14, 300, 3, "0002.52", "11,00", "20240301"), rec(1, 12, 150, 3, "0010.00", "08,30", "20240303")},
         false,
         {day("01/03/2024", "73", "1073"), day("03/03/2024", "10", "1083")},
         {96, 144},
         {row("01/03/2024", "73", "1073"), row("03/03/2024", "10", "1083")}},
        {"hundredths making whole litres from 0",
         "00000000",
         {rec(1, 12, 100, 3, "0047.44", "09,00", "20240301"), rec(2, 13, 200, 3, "0001.73", "10,00", "20240301"),
          rec(3, 14, 300, 3, "0002.83", "11,00", "20240301")},
         false,
         {day("01/03/2024", "52", "52")},
         {96},
         {row("01/03/2024", "52", "52")}},
        {"a busy day", "0", busy, false, {day("01/03/2024", "83,6", "83,6")}, {-2}, {row("01/03/2024", "83,6", "83")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.decimalSeparator = ",";
        f.writeArchive("VIREO.SAV", c.archive);
        reports::ReportRequest r = marchRequest();
        r.loadUnload = true;
        r.totalsOnly = c.totalsOnly;
        // The range from pump 03 to pump 03 limits the report to that one pump.
        r.pumps = {"03", "03"};
        r.startTotaliser = c.start;
        ASSERT_TRUE(f.runStandard(r).ran);
        const QStringList lines = f.reportLines();
        const QString period = "  Storico dati acquisiti dal 01/03/2024 08:00 al31/03/2024 18:00 sulla pompa03-03";
        // The first day line follows the period line directly with totals only, otherwise two
        // lines further down, after the column heading.
        const qsizetype at = lines.indexOf(period) + (c.totalsOnly ? 1 : 3);
        // A period line that is not found gives -1 and thus `at` of 0 or 2, which this stops
        // before `at` is used as an index.
        ASSERT_GT(at, 3);
        if (!c.totalsOnly) {
            EXPECT_EQ(lines[at - 1], "     Giorno     - Totale Litri  erogati     -    Totalizzatore");
        }
        EXPECT_EQ(lines.mid(at, c.lines.size()), c.lines);
        // An empty line right after the expected ones shows that no further day follows.
        EXPECT_EQ(lines[at + c.lines.size()], "");
        for (int i = 0; i < c.offsets.size(); ++i)
            if (c.offsets[i] != -2) {
                EXPECT_EQ(f.report.lines.recordOffset(int(at) + i), c.offsets[i]) << i;
            }
        EXPECT_EQ(csvLines(f, "tmp/report.csv"), c.rows);
        EXPECT_TRUE(csvLines(f, "reportOnline.csv").isEmpty());
    }
}

TEST(ChronologicalReport, DuplicatesAreMarkedAndOnlyDuplicates) {
    // 131 and 130 are listed as jobs 003 and 002, so job2 sorts before job3 although it is written
    // after it.
    const QByteArray job3 = rec(1, 12, 1000, 5, "0010.00", "09,00", "20240305", 131);
    const QByteArray job2 = rec(1, 12, 1000, 5, "0010.00", "09,00", "20240305", 130);
    const QByteArray copy = rec(2, 13, 2000, 5, "0020.00", "10,00", "20240305");
    const QByteArray max = rec(3, 14, 3000, 5, "0655.35", "11,00", "20240305");
    const QByteArray twiceMax = rec(3, 14, 3000, 5, "1310.70", "11,00", "20240305");
    // The next three differ from one another in litres or in the reading, so none of them is a
    // copy.
    const QByteArray litres30 = rec(4, 15, 4000, 5, "0030.00", "12,00", "20240305");
    const QByteArray litres31 = rec(4, 15, 4000, 5, "0031.00", "12,00", "20240305");
    const QByteArray otherKm = rec(4, 15, 4001, 5, "0030.00", "12,00", "20240305");
    const QList<QByteArray> archive = {job3, job2, copy, copy, copy, max, max, twiceMax, twiceMax, litres30, litres31, otherKm};

    ReportFixture f;
    f.writeArchive("VIREO.SAV", archive);
    ASSERT_TRUE(f.runStandard(marchRequest()).ran);

    // The job does not count: of the two, the one whose job sorts second goes, although it is first in the file.
    // Of three copies the first in list order stays (offsets order as texts: "144" before "192" and "96").
    // The controller's maximum litres never count as copies.
    QByteArray expected;
    // The "*" replaces the first byte of a record instead of being inserted, so the file keeps its
    // length and the offsets of the other records stay valid.
    for (qsizetype i = 0; i < archive.size(); ++i) expected += (i == 0 || i == 2 || i == 4 ? "*" + archive[i].mid(1) : archive[i]) + "\r\n";
    EXPECT_EQ(f.t.tmp.read("VIREO.SAV"), expected);
    // Twelve records less the three marked ones.
    EXPECT_EQ(recordLines(f).size(), 9);
    EXPECT_TRUE(recordLines(f)[0].endsWith("      05"));
    EXPECT_EQ(f.report.lines.recordOffset(f.reportLines().indexOf(recordLines(f)[0])), 48);  // job 2's record
    const auto& sub = f.seen[0].state;
    // Litres are summed in hundredths, indexed by vehicle number: 1000 is 10.00. Vehicle 14 keeps
    // its four records, 655.35 twice and 1310.70 twice; vehicle 15 has 30 + 31 + 30 litres.
    EXPECT_EQ(sub.vehicleLitres[12], 1000);
    EXPECT_EQ(sub.vehicleLitres[13], 2000);
    EXPECT_EQ(sub.vehicleLitres[14], 2 * 65535 + 2 * 131070);
    EXPECT_EQ(sub.vehicleLitres[15], 9100);
    EXPECT_TRUE(f.t.dialogs.shown().isEmpty());

    // The marked lines are gone for the next report; nothing else is.
    f.runStandard(marchRequest());
    EXPECT_EQ(f.t.tmp.read("VIREO.SAV"), expected);
    EXPECT_EQ(recordLines(f).size(), 9);

    // The last download is cleaned in its own file.
    f.writeArchive("VIREO.SAV", {copy, copy});
    f.writeArchive("VIREO.ULT", {copy, copy});
    reports::ReportRequest r = marchRequest();
    r.archive = ReportArchive::LastBatch;
    f.runStandard(r);
    EXPECT_EQ(f.t.tmp.read("VIREO.ULT"), copy + "\r\n*" + copy.mid(1) + "\r\n");
    EXPECT_EQ(f.t.tmp.read("VIREO.SAV"), copy + "\r\n" + copy + "\r\n");
}

// Two refuellings alike but for the litres are not copies: they stay in the report, and the user
// may be warned about them.
TEST(ChronologicalReport, SameMinuteWarning) {
    struct Case {
        const char* name;
        const char* setting;
        int pump;
        bool exporting;
        bool warned;
    };
    const Case cases[] = {
        {"asked for", "SI", 5, false, true},
        {"not asked for", "NO", 5, false, false},
        {"pump for outside refuellings", "SI", 90, false, false},
        {"export", "SI", 5, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.settings.doppiWarning = c.setting;
        // The third record has the maximum litres and sorts right after 0031.00, yet no warning
        // pairs the two.
        f.writeArchive("VIREO.SAV", {rec(4, 15, 4000, c.pump, "0031.00", "12,00", "20240305"),
                                     rec(4, 15, 4000, c.pump, "0030.00", "12,00", "20240305"),
                                     rec(4, 15, 4000, c.pump, "0655.35", "12,00", "20240305")});
        reports::ReportRequest r = marchRequest();
        if (c.exporting) r.exportFile = f.t.tmp.file("export.vir");
        // The export asks a question of its own, so its answer has to be queued before the run.
        if (c.exporting) f.t.dialogs.answer(platform::Dialogs::No);
        ASSERT_TRUE(f.runStandard(r).ran);
        EXPECT_EQ(recordLines(f).size(), 3);
        QStringList warnings;
        for (const auto& shown : f.t.dialogs.shown())
            if (shown.caption != f.messages.text(225)) warnings << shown.text;  // not the export's own question
        if (!c.warned) {
            EXPECT_TRUE(warnings.isEmpty()) << warnings.join('|').toStdString();
            continue;
        }
        const QString pump = QString::number(c.pump).rightJustified(2, '0');
        const QString l30 = "05/03/2024 12:00     0015     0004      004000     0030.00      " + pump;
        const QString l31 = "05/03/2024 12:00     0015     0004      004000     0031.00      " + pump;
        // The warning names the later line in list order first, then the one before it, although
        // the file holds 31 litres before 30.
        EXPECT_EQ(warnings, QStringList{f.messages.text(647) + l31 + "\n" + l30});
    }
}

// Records whose fields are all digits are compared by their numbers, any other by its text: the warning and the
// copies come out the same where the two kinds meet (a decimal point that is not one sorts between them).
TEST(ChronologicalReport, SameMinuteAndCopiesWhereDigitAndTextRecordsMeet) {
    ReportFixture f;
    f.settings.doppiWarning = "SI";
    // These records differ in the litres text alone. In list order that gives 0029x00, 0030.00,
    // 0031.00 twice and 0031x00 twice, because "." sorts before "x".
    const auto at = [](const char* litres) { return rec(4, 15, 4000, 5, litres, "12,00", "20240305"); };
    const QByteArray text29 = at("0029x00"), digits30 = at("0030.00"), digits31 = at("0031.00"), text31 = at("0031x00");
    f.writeArchive("VIREO.SAV", {digits31, text31, digits30, digits31, text31, text29});
    ASSERT_TRUE(f.runStandard(marchRequest()).ran);
    QStringList warnings;
    for (const auto& shown : f.t.dialogs.shown()) warnings << shown.text;
    const auto listing = [](const char* litres) {
        return "05/03/2024 12:00     0015     0004      004000     " + QString::fromLatin1(litres) + "      05";
    };
    const auto warning = [&](const char* litres, const char* before) {
        return f.messages.text(647) + listing(litres) + "\n" + listing(before);
    };
    // One warning for each change of litres between neighbours; the two pairs of equal records
    // give none, being copies.
    EXPECT_EQ(warnings, (QStringList{warning("0030.00", "0029x00"), warning("0031.00", "0030.00"), warning("0031x00", "0031.00")}));
    // The second copy of each in list order goes (offsets order as texts: "0" before "144", "192" before "48").
    EXPECT_EQ(f.t.tmp.read("VIREO.SAV"), digits31 + "\r\n*" + text31.mid(1) + "\r\n" + digits30 + "\r\n*" + digits31.mid(1) +
                                             "\r\n" + text31 + "\r\n" + text29 + "\r\n");
    EXPECT_EQ(recordLines(f).size(), 4);
    // 29 + 30 + 31 + 31 litres in hundredths: the "x" in the place of the point does not keep a
    // record from being counted, and the marked copies are left out.
    EXPECT_EQ(f.seen[0].state.vehicleLitres[15], 12100);
}

TEST(ChronologicalReport, DamagedReadingLeavesTheRecordOutAndGoesOn) {
    const QByteArray before = rec(1, 12, 1000, 5, "0010.00", "09,00", "20240305");
    // Puts a letter into the counter reading, one byte for one, so the record length and the
    // offset of the next record do not change.
    const QByteArray damaged = QByteArray(rec(1, 13, 1000, 5, "0020.00", "10,00", "20240305")).replace(11, 1, "a");
    const QByteArray after = rec(1, 14, 1000, 5, "0030.00", "11,00", "20240305");
    // Either answer leaves the record out of the report; Ok also marks it in the archive, while
    // Cancel leaves its bytes as they were.
    for (const int answer : {int(platform::Dialogs::Cancel), int(platform::Dialogs::Ok)}) {
        SCOPED_TRACE(answer);
        ReportFixture f;
        f.writeArchive("VIREO.SAV", {before, damaged, after});
        f.t.dialogs.answer(answer);
        const auto out = f.runStandard(marchRequest());
        ASSERT_EQ(f.t.dialogs.shown().size(), 1);
        EXPECT_EQ(f.t.dialogs.shown()[0].caption, "Errore nel formato del file");
        EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(QString::fromLatin1(damaged) + "\n")) << f.t.dialogs.shown()[0].text.toStdString();
        EXPECT_EQ(recordLines(f).size(), 2);
        // 10.00 + 30.00, without the 20.00 of the damaged record.
        EXPECT_DOUBLE_EQ(out.grandTotal, 40.0);
        EXPECT_EQ(f.t.tmp.read("VIREO.SAV"), before + "\r\n" + (answer == platform::Dialogs::Ok ? "*" + damaged.mid(1) : damaged) +
                                                 "\r\n" + after + "\r\n");
    }
}

// Corrected litres can make two different refuellings look alike; the stored litres decide.
TEST(ChronologicalReport, LitresCorrectionRemovesOnlyTrueCopies) {
    ReportFixture f;
    // Halves the litres: 100.00 becomes 50.00, and so does 99.99 after rounding.
    f.report.litresCorrection = {true, 2, 1, "-50 %"};
    const QByteArray hundred = rec(1, 12, 1000, 5, "0100.00", "09,00", "20240305");
    const QByteArray lessByOne = rec(1, 12, 1000, 5, "0099.99", "09,00", "20240305");  // 49.995 rounds to 50.00
    f.writeArchive("VIREO.SAV", {hundred, hundred, lessByOne});
    f.runStandard(marchRequest());
    // The archive keeps the stored litres, and the mark goes to the second 100.00 only.
    EXPECT_EQ(f.t.tmp.read("VIREO.SAV"), hundred + "\r\n*" + hundred.mid(1) + "\r\n" + lessByOne + "\r\n");
    const QStringList lines = recordLines(f);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].contains(" 0050.00 ")) << lines[0].toStdString();
    // The two remaining lines read the same, though they come from different records.
    EXPECT_EQ(lines[1], lines[0]);
}

// A CSV file that cannot be written (or even made) costs its rows, never the report: one box at the end names each.
TEST(ChronologicalReport, CsvFailuresAreReportedOnceAtTheEnd) {
    ReportFixture f;
    f.writeArchive("VIREO.SAV", {rec(1, 12, 1000, 5, "0010.00", "09,00", "20240305"),
                                 rec(1, 13, 1000, 5, "0020.00", "10,00", "20240305")});
    // reportOnline.csv cannot be created (a folder holds its name); every write to report.csv fails.
    ASSERT_TRUE(QDir(f.t.tmp.path()).mkdir("reportOnline.csv"));
    const support::FileFault broken("report.csv", support::FileFault::Write);
    const auto out = f.runStandard(marchRequest());
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(recordLines(f).size(), 2);
    EXPECT_DOUBLE_EQ(out.grandTotal, 30.0);
    // Two records and two failing files still give a single box.
    ASSERT_EQ(f.t.dialogs.shown().size(), 1);
    for (const char* file : {"/report.csv", "/reportOnline.csv"})
        EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(file)) << f.t.dialogs.shown()[0].text.toStdString();
}
