/*
 * Runs the averages pass of the history report from end to end and pins what it leaves behind: the
 * window's lines, report.csv, the dialogs shown and the deletion marks in the archive. A test
 * fills an AveragesFixture with registry lists, settings and archive records, and runAverages()
 * then builds the lookups and runs HistoryReport with that one pass. Lists, settings and archive
 * must therefore be in place before the run, while section(), refuellings() and csv() read the
 * result after it. Further down, the number formatting functions are called directly without a
 * fixture, and the last test compares a whole month with stored files byte for byte.
 */
#include "reports/AveragesPass.h"
#include "reports/ReportNumbers.h"
#include "reports/VehicleSummary.h"

#include "platform/Codec.h"

#include "ReportFixture.h"

#include "Printing.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

using namespace reports_test;

namespace {

// A registry line: number, name, group, tag, counter type, replaced mark.
QString registryLine(const char* number, const char* name, const char* group = "", char type = ' ', bool x = false) {
    // The name is padded to 40 columns and the group to 50, and this padding comes back in the
    // expected window lines and csv rows. leftJustified() does not shorten a longer text, so such
    // a name would shift the columns behind it.
    return QString::fromLatin1(number) + ',' + QString::fromLatin1(name).leftJustified(40) + ',' +
           QString::fromLatin1(group).leftJustified(50) + ",0000," + QChar::fromLatin1(type) + ',' + (x ? 'X' : ' ');
}

// The report window's averages section, the refuelling lines and report.csv of an averages report.
struct AveragesFixture : ReportFixture {
    // Handed to the run as its decimal separator. The summary and report.csv use it, as in 11,67,
    // while the refuelling lines of the window keep their point, as in 011.66.
    QString separator = ",";
    QString edition;  // the plain edition shows the exact-average lines

    AveragesFixture() {
        // Number 0003 matches the driver 3 that the records carry, so their lines end with this
        // name. Vehicles are left to each test, since the counter type in the registry line
        // decides how the readings are taken.
        drivers = QStringList{registryLine("0003", "MARIO ROSSI")};
        pumpItems = QStringList{"01,GASOLIO", "12,BENZINA"};
    }

    reports::ReportOutcome runAverages(reports::ReportRequest r) {
        // The request is a copy, so setting these two flags leaves the caller's request as it was
        // and a test can run it again with another option.
        r.chronological = false;
        r.averages = true;
        // Built anew for each run so that lists changed by the test since the last run take
        // effect. It must exist before the environment, which is given the object itself.
        lookups = std::make_unique<reports::NameListLookups>(vehicles, drivers, jobs, pumpItems);
        reports::ReportEnvironment env{t.services, messages, settings, pumps, *lookups, report};
        env.decimalSeparator = separator;
        env.editionName = edition;
        std::vector<std::unique_ptr<reports::ReportPass>> passes;
        passes.push_back(std::make_unique<reports::AveragesPass>());
        // Cleared just before the run, so shown() counts the boxes of this run and not those of an
        // earlier one on the same fixture.
        t.dialogs.clear();
        return reports::HistoryReport(env, std::move(passes)).run(r);
    }
    reports::ReportOutcome runAverages() { return runAverages(marchRequest()); }

    // The lines after the section's heading and its blank line, up to the grand total.
    QStringList section() const {
        const QStringList all = reportLines();
        const qsizetype at = all.indexOf("  Medie Chilometriche");
        // The count of size - at - 3 leaves out the heading, the blank line and the last line. A
        // pass without vehicles has just those three, which gives a count of 0 and an empty list;
        // a missing heading gives an empty list too.
        return at < 0 ? QStringList() : all.mid(at + 2, all.size() - at - 3);
    }
    // The refuelling lines: those that carry a record.
    QStringList refuellings() const {
        QStringList out;
        const QStringList all = reportLines();
        // The index is used for both lists, so reportLines() must return one entry for each line
        // of the report, in the same order. A negative offset marks headings, blank lines and
        // totals, which stand for no archive record.
        for (qsizetype i = 0; i < all.size(); ++i)
            if (report.lines.recordOffset(int(i)) >= 0) out << all[i];
        return out;
    }
    QStringList csv() const {
        QStringList rows = QString::fromLatin1(t.tmp.read("tmp/report.csv")).split("\r\n");
        // Rows end with CR LF, so the split leaves an empty piece behind the last one. An empty or
        // absent text also splits into one empty piece, and the result is then an empty list.
        rows.removeLast();
        return rows;
    }
};

// The distance and consumption block of a refuelling line.
QString block(const QString& line) { return line.mid(48, 17); }

// Applies to a vehicle counted in km with consumption in km per litre. Litres per 100 km use
// another heading, whose columns are spaced a little differently.
const QString kKmHeading = "     Data e ora    Autista     Km .      Litri   Percorsi Km /L.  P.  Nome autista      N.Commessa";

}  // namespace

// The first refuelling has no reading before it, so its distance and consumption stay blank. Its
// 30 litres count as delivered, 90 in all, but not as consumed: 700 km stand against 60 litres.
// The lines and the exact average cut 11.666 to 11.66, and the period's average rounds 700 / 60 to
// 11.67.
TEST(AveragesPass, KmVehicleLinesRowsAndSummary) {
    AveragesFixture f;
    f.vehicles = QStringList{registryLine("0012", "FIAT DUCATO AB123CD", "NORD")};
    // The arguments of rec() show up in the expected lines in this order: driver, vehicle, counter
    // reading, pump, litres, time and date. An optional last one carries the job.
    f.writeArchive("VIREO.SAV", {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"),
                                 rec(3, 12, 10350, 1, "0030.00", "09,00", "20240310"),
                                 rec(3, 12, 10700, 1, "0030.00", "09,00", "20240315")});
    ASSERT_TRUE(f.runAverages().ran);
    EXPECT_EQ(f.section(), QStringList({
        " ----- Automezzo  :0012,FIAT DUCATO AB123CD                     ,NORD",
        kKmHeading,
        "  05/03/2024 09:00 0003      010000     0030.00                   01 MARIO ROSSI          000 GASOLIO",
        "  10/03/2024 09:00 0003      010350     0030.00    0350   011.66  01 MARIO ROSSI          000 GASOLIO",
        "  15/03/2024 09:00 0003      010700     0030.00    0350   011.66  01 MARIO ROSSI          000 GASOLIO",
        "",
        " ----- Totale Litri  erogati         :90",
        " ----- Consumo medio su Km  esatti Km /L. : 11,66",  // cut, where the period's average is rounded
        " ----- Chilometri percorsi calcolabili: 700",
        " ----- Km  a inizio periodo: 10000",
        " ----- Km  a fine periodo: 10700",
        " ----- Litri  consumati: 60,00",
        " ----- Km  percorsi: 700",
        " ----- Media Km /L.  :11,67",
    }));
    // Each refuelling line opens its own record.
    const QStringList lines = f.reportLines();
    // Entry 2 is the first refuelling, behind the vehicle line and the column heading. The three
    // refuelling lines differ in date and reading, so indexOf() cannot hit the wrong one.
    const qsizetype first = lines.indexOf(f.section()[2]);
    EXPECT_EQ(f.report.lines.recordOffset(int(first)), 0);
    // Offsets grow by 48 bytes for each archive record, which puts the third one at 96.
    EXPECT_EQ(f.report.lines.recordOffset(int(first + 2)), 2 * 48);

    const QString name = QString("FIAT DUCATO AB123CD").leftJustified(40) + ";" + QString("NORD").leftJustified(50);
    const QString driver = QString("MARIO ROSSI").leftJustified(40);
    // A row gives the reading seven digits where the window shows six. A distance or consumption
    // that cannot be given is written as four or six blanks, so the fields keep their width and
    // the row its column count.
    EXPECT_EQ(f.csv(), QStringList({
        "0012;" + name + ";05/03/2024;09:00;0003;0010000;0030,00;    ;      ;01;" + driver + ";000;000;GASOLIO;",
        "0012;" + name + ";10/03/2024;09:00;0003;0010350;0030,00;0350;011,66;01;" + driver + ";000;000;GASOLIO;",
        "0012;" + name + ";15/03/2024;09:00;0003;0010700;0030,00;0350;011,66;01;" + driver + ";000;000;GASOLIO;",
    }));

    // In litres per 100 km: the line's value is cut, the period's rounded; the heading changes.
    f.settings.litri100km = true;
    // The same fixture runs again with one setting changed, and the lines read afterwards are
    // those of the new run. 30 litres on 350 km are 8.571 per 100 km, hence 008.57 in the line and
    // 8,57 for the period.
    f.runAverages();
    const QStringList per100 = f.section();
    EXPECT_EQ(per100[1], "     Data e ora    Autista     Km .       Litri    Percorsi L. /100Km  P.   Nome autista      N.Commessa");
    EXPECT_EQ(block(per100[3]), "   0350   008.57 ");
    EXPECT_EQ(per100[7], " ----- Consumo medio su Km  esatti Km /L. : 08,57");
    EXPECT_EQ(per100.last(), " ----- Media L. /100Km  :8,57");
}

// Checks line by line when a refuelling gets a distance, when it also gets a consumption, and how
// a delivery split over several records is joined. The window block and the csv fields are
// compared side by side because they differ for the later part of a split.
TEST(AveragesPass, DistanceAndConsumptionPerRefuelling) {
    struct Case {
        const char* name;
        QList<QByteArray> archive;  // one km vehicle, 0012
        // Upper limit for a believable consumption in km per litre. A value at or above it is left
        // blank while the distance is still shown.
        int consumoMax;
        QStringList blocks;         // the distance and consumption block of each line
        QStringList percorsiMedia;  // PERCORSI;MEDIA of each row
    };
    // Seventeen blanks, the full width that block() cuts out, stand for a refuelling without
    // distance and consumption.
    const QString none(17, ' ');
    // 350 km on 20 + 10 litres delivered at one reading.
    const QList<QByteArray> split = {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"),
                                     rec(3, 12, 10350, 1, "0020.00", "09,00", "20240310"),
                                     rec(3, 12, 10350, 1, "0010.00", "09,05", "20240310")};
    // In the split, 350 km on the first 20 litres give 17.50; the second part has the same
    // reading, so it shows ^^^^ and 350 / (20 + 10) = 11.66 with a star. Its csv distance stays
    // blank, so adding up that column counts the 350 km once. A fallen counter gives nothing, nor
    // does a jump of 10000, but the next line measures from the newest reading: 19300 - 19000 =
    // 300. Zero litres leave no quotient. 29 / 100 must print 0.29, although 0.29 * 100 falls just
    // below 29 in binary and a plain cut would give 0.28.
    const Case cases[] = {
        {"split delivery",
         split,
         50,
         {none, "   0350   017.50 ", "   ^^^^   011.66*"},
         {"    ;      ", "0350;017,50", "    ;011,66"}},
        {"split delivery, first part above the limit",
         split,
         15,
         {none, "   0350          ", "   ^^^^   011.66*"},
         {"    ;      ", "0350;      ", "    ;011,66"}},
        {"counter falls, then 10000 ahead, then measured from there",
         {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"), rec(3, 12, 9000, 1, "0030.00", "09,00", "20240306"),
          rec(3, 12, 19000, 1, "0030.00", "09,00", "20240307"), rec(3, 12, 19300, 1, "0030.00", "09,00", "20240308")},
         50,
         {none, none, none, "   0300   010.00 "},
         {"    ;      ", "    ;      ", "    ;      ", "0300;010,00"}},
        {"above the limit: distance without consumption",
         {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"), rec(3, 12, 10600, 1, "0010.00", "09,00", "20240306")},
         50,
         {none, "   0600          "},
         {"    ;      ", "0600;      "}},
        {"no litres",
         {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"), rec(3, 12, 10100, 1, "0000.00", "09,00", "20240306")},
         50,
         {none, "   0100          "},
         {"    ;      ", "0100;      "}},
        {"a hundredth is not lost to the binary fraction",
         {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"), rec(3, 12, 10029, 1, "0100.00", "09,00", "20240306")},
         50,
         {none, "   0029   000.29 "},
         {"    ;      ", "0029;000,29"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fixture of its own, so no setting, archive or report line of the case
        // before can leak in.
        AveragesFixture f;
        f.settings.consumoMax = c.consumoMax;
        f.writeArchive("VIREO.SAV", c.archive);
        f.runAverages();
        QStringList blocks, rows;
        // mid() returns fewer characters when a line ends early. Padding to 70 columns gives
        // block() its full 17 and makes the comparison with the blank block fair.
        for (const QString& l : f.refuellings()) blocks << block(l.leftJustified(70));
        // Counted from 0, fields 8 and 9 are the two columns PERCORSI and MEDIA of the header row.
        for (const QString& r : f.csv()) rows << r.section(';', 8, 9);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(rows, c.percorsiMedia);
    }
}

TEST(AveragesPass, ExactSumsOfSplitDeliveries) {
    // The exact average counts each distance once and every litre that belongs to it.
    struct Case {
        const char* name;
        int consumoMax;
        const char* exact;
    };
    // Both cases must give 350 / 30 = 11.66. Counting the distance for each part would give 700 /
    // 30 = 23.33, and leaving out the first part's litres would give 350 / 10 = 35. With limit 15
    // the first part's own 17.50 is not shown, yet its 20 litres stay in the sum.
    for (const Case& c : {Case{"both parts counted", 50, " ----- Consumo medio su Km  esatti Km /L. : 11,66"},
                          Case{"first part above the limit", 15, " ----- Consumo medio su Km  esatti Km /L. : 11,66"}}) {
        SCOPED_TRACE(c.name);
        AveragesFixture f;
        f.settings.consumoMax = c.consumoMax;
        f.writeArchive("VIREO.SAV", {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"),
                                     rec(3, 12, 10350, 1, "0020.00", "09,00", "20240310"),
                                     rec(3, 12, 10350, 1, "0010.00", "09,05", "20240310")});
        f.runAverages();
        EXPECT_TRUE(f.section().contains(c.exact));
        EXPECT_TRUE(f.section().contains(" ----- Chilometri percorsi calcolabili: 350"));
    }
}

// A consumption must be strictly below the limit to be shown and to enter the exact sums. Many of
// these cases lie right on the limit or one hundredth of a litre beside it, where a comparison of
// rounded or binary values could go either way.
TEST(AveragesPass, LimitAndCutsAreJudgedOnTheExactConsumption) {
    // Two refuellings of vehicle 0020, `consumoMax` 50: the second's block, and the summary's exact average and
    // exact distance. Equal exact consumptions get equal treatment, whatever their binary quotients are.
    struct Case {
        const char* name;
        // Counter type from the registry: a blank counts km, '!' tenths of an hour and '*' whole
        // hours. Both hour types are measured in litres per hour.
        char type;
        // Changes the printed value but not the test against the limit. 0.14 litres on 7 km would
        // print as 2.00 per 100 km, yet it is judged as 7 / 0.14 = 50 km per litre and left out.
        bool per100;
        int distance;
        const char* litres;
        const char* block;  // of the second line
        const char* exact;  // the exact average's value, nothing when not shown
        // Given in the counter's own unit, so 3 means three tenths of an hour for '!' and three
        // hours for '*'. It is 0 when the second refuelling fails the limit, because its distance
        // then leaves the exact sum as well.
        int exactDistance;
    };
    // 7 / 0.15 is 46.666 and is cut to 46.66, while 7 / 0.14 is exactly 50 and is dropped. For
    // tenths of hours, 14.99 / 0.3 is 49.966 and prints as 49.96. An average of exactly 10 appears
    // in the summary as a bare 10, whereas 12.01 / 1.2 = 10.008 is cut to 10,00, so the two forms
    // tell an exact value from a cut one.
    const Case cases[] = {
        {"7 km on 0.14 l is exactly the limit", ' ', false, 7, "0000.14", "   0007          ", nullptr, 0},
        {"1 km on 0.02 l is exactly the limit", ' ', false, 1, "0000.02", "   0001          ", nullptr, 0},
        {"a hundredth more litres: below", ' ', false, 7, "0000.15", "   0007   046.66 ", " 46,66", 7},
        {"a hundredth fewer litres: above", ' ', false, 7, "0000.13", "   0007          ", nullptr, 0},
        {"litres per 100 km judged as km per litre", ' ', true, 7, "0000.14", "   0007          ", nullptr, 0},
        {"litres per 100 km below the limit", ' ', true, 7, "0000.15", "   0007   002.14 ", " 02,14", 7},
        {"15.00 l in 0.3 h is exactly the limit", '!', false, 3, "0015.00", "   0003          ", nullptr, 0},
        {"5.00 l in 0.1 h is exactly the limit", '!', false, 1, "0005.00", "   0001          ", nullptr, 0},
        {"14.99 l in 0.3 h: below", '!', false, 3, "0014.99", "   0003   049.96 ", " 49,96", 3},
        {"150.00 l in 3 h is exactly the limit", '*', false, 3, "0150.00", "   0003          ", nullptr, 0},
        {"149.99 l in 3 h: below", '*', false, 3, "0149.99", "   0003   049.99 ", " 49,99", 3},
        {"12.00 l in 1.2 h is exactly 10", '!', false, 12, "0012.00", "   0012   010.00 ", " 10", 12},
        {"5.00 l in 0.5 h is exactly 10", '!', false, 5, "0005.00", "   0005   010.00 ", " 10", 5},
        {"11.99 l in 1.2 h: below 10", '!', false, 12, "0011.99", "   0012   009.99 ", " 09,99", 12},
        {"12.01 l in 1.2 h: above 10", '!', false, 12, "0012.01", "   0012   010.00 ", " 10,00", 12},
        {"29 km on 100 l keeps its last hundredth", ' ', false, 29, "0100.00", "   0029   000.29 ", " 00,29", 29},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AveragesFixture f;
        f.settings.consumoMax = 50;
        f.settings.litri100km = c.per100;
        f.vehicles = QStringList{registryLine("0020", "ESCAVATORE", "CANTIERE", c.type)};
        f.writeArchive("VIREO.SAV", {rec(3, 20, 10000, 1, "0030.00", "09,00", "20240305"),
                                     rec(3, 20, 10000 + c.distance, 1, c.litres, "09,00", "20240306")});
        f.runAverages();
        const QStringList lines = f.refuellings();
        // The second line is read by index next, so a wrong number of lines has to end the test
        // here.
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(block(lines[1]), c.block);
        // Both start as null strings, so a summary without an exact-average line compares equal to
        // the expected QString() below.
        QString exact, exactDistance;
        for (const QString& l : f.section()) {
            // Taking the part behind the last colon keeps the leading blank, which belongs to the
            // expected text.
            if (l.startsWith(" ----- Consumo medio su")) exact = l.section(':', -1);
            // Matches the wording for km and the one for hours. The hours line has no blank behind
            // its colon, hence the trim.
            if (l.contains("calcolabili:")) exactDistance = l.section(':', -1).trimmed();
        }
        EXPECT_EQ(exact, c.exact ? QString(c.exact) : QString());
        EXPECT_EQ(exactDistance, QString::number(c.exactDistance));
    }
}

// The column holds three integer digits, and cutting 2000.00 to fit would show a wrong but
// believable number. The window prints ###.## instead and the csv leaves the consumption blank,
// while the distance of 1 km stays in both.
TEST(AveragesPass, TooWideAverageIsMarkedNotCut) {
    AveragesFixture f;
    f.settings.litri100km = true;  // 1 km on 20 litres: 2000 litres per 100 km
    f.writeArchive("VIREO.SAV", {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"),
                                 rec(3, 12, 10001, 1, "0020.00", "09,00", "20240306")});
    f.runAverages();
    EXPECT_EQ(block(f.refuellings()[1]), "   0001   ###.## ");
    EXPECT_EQ(f.csv()[1].section(';', 8, 9), "0001;      ");
}

// Takes the counter types through readings that rise, fall or pass 999999. For each it checks the
// reading in the window and in the csv, the refuelling's block, the column heading and the end of
// the summary.
TEST(AveragesPass, CounterKinds) {
    struct Case {
        const char* name;
        // Besides the blank and the two hour types, '1' and '2' stand for km counters that have
        // one or two millions to account for.
        char type;
        QList<QByteArray> archive;
        QStringList readings;  // report line columns 29-35 of each refuelling
        QStringList digitaz;   // the rows' DIGITAZ
        QStringList blocks;
        QStringList summary;   // from the start-reading line on
        // Number of the message that holds the column heading: 218 for the km counters here, 219
        // for whole hours and 697 for tenths.
        int heading;
    };
    const QString none(17, ' ');
    // For '!', 12390 - 12340 = 50 tenths are 5 hours, and 25 litres give 5.00 per hour. For '1',
    // the fall from 950000 to 10000 is read as passing 999999, so the second reading becomes
    // 1010000 and the distance 60000. That is too far for one refuelling and its block stays
    // blank, yet the period still counts it: 60000 / 25 = 2400. For '2', nothing falls between
    // 900000 and 950000, and both are shown with 1 million added. A falling hour counter ends in a
    // line saying that no consumption can be calculated.
    const Case cases[] = {
        {"tenths of hours", '!',
         {rec(3, 20, 12340, 1, "0020.00", "09,00", "20240305"), rec(3, 20, 12390, 1, "0025.00", "09,00", "20240306")},
         {" 012340", " 012390"},
         {"01234,0", "01239,0"},
         {none, "   0050   005.00 "},
         {"----- Decimi di ore a inizio periodo: 12340", "----- Decimi di ore a fine periodo: 12390",
          " ----- Ore di lavoro: 5,00", " ----- Media L. /ora :5,00"},
         697},
        {"whole hours, falling", '*',
         {rec(3, 20, 5000, 1, "0020.00", "09,00", "20240305"), rec(3, 20, 4000, 1, "0025.00", "09,00", "20240306")},
         {" 005000", " 004000"},
         {"0005000", "0004000"},
         {none, none},
         {" ----- Ore a inizio periodo: 5000", " ----- Ore a fine periodo: 4000", " ----- Consumo non calcolabile"},
         219},
        {"whole hours", '*',
         {rec(3, 20, 5000, 1, "0020.00", "09,00", "20240305"), rec(3, 20, 5004, 1, "0030.00", "09,00", "20240306")},
         {" 005000", " 005004"},
         {"0005000", "0005004"},
         {none, "   0004   007.50 "},
         {" ----- Ore a inizio periodo: 5000", " ----- Ore a fine periodo: 5004", " ----- Ore di lavoro: 4",
          " ----- Media L. /ora :7,50"},
         219},
        {"one million, counter passes 999999", '1',
         {rec(3, 20, 950000, 1, "0020.00", "09,00", "20240305"), rec(3, 20, 10000, 1, "0025.00", "09,00", "20240306")},
         {"0950000", "1010000"},
         {"0950000", "1010000"},
         {none, none},
         {" ----- Km  a inizio periodo: 950000", " ----- Km  a fine periodo: 1010000", " ----- Litri  consumati: 25,00",
          " ----- Km  percorsi: 60000", " ----- Media Km /L.  :2400,00"},
         218},
        {"two millions, last reading still in the first", '2',
         {rec(3, 20, 900000, 1, "0020.00", "09,00", "20240305"), rec(3, 20, 950000, 1, "0025.00", "09,00", "20240306")},
         {"1900000", "1950000"},
         {"1900000", "1950000"},
         {none, none},  // 50000 km is out of a refuelling's range
         {" ----- Km  a inizio periodo: 1900000", " ----- Km  a fine periodo: 1950000",
          " ----- Litri  consumati: 25,00", " ----- Km  percorsi: 50000", " ----- Media Km /L.  :2000,00"},
         218},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AveragesFixture f;
        f.vehicles = QStringList{registryLine("0020", "ESCAVATORE", "CANTIERE", c.type)};
        f.writeArchive("VIREO.SAV", c.archive);
        f.runAverages();
        const QStringList lines = f.refuellings();
        ASSERT_EQ(lines.size(), c.readings.size());
        QStringList readings, blocks, digitaz;
        // Column 28 stands just before the six digits of a reading. It is blank for most counters
        // and holds the millions digit for types '1' and '2', so the cut starts there and not at
        // 29.
        for (const QString& l : lines) readings << l.mid(28, 7), blocks << block(l);
        for (const QString& r : f.csv()) digitaz << r.section(';', 6, 6);
        EXPECT_EQ(readings, c.readings);
        EXPECT_EQ(blocks, c.blocks);
        EXPECT_EQ(digitaz, c.digitaz);
        const QStringList section = f.section();
        EXPECT_EQ(section[1], f.messages.text(c.heading));
        // The leading blank is optional because the line for tenths of hours starts directly with
        // its dashes, unlike the others.
        const qsizetype start = section.indexOf(QRegularExpression("^ ?----- (Km |Ore|Decimi).*inizio periodo.*"));
        // Without a start line the index is -1 and mid() would no longer begin at the summary's
        // end part, so the test stops here.
        ASSERT_GE(start, 0);
        EXPECT_EQ(section.mid(start), c.summary);
    }
}

TEST(AveragesPass, FullPeriodMeasuresFromTheLastRefuellingBefore) {
    AveragesFixture f;
    // With this setting the period starts from the newest reading before it, here 9800 of 20
    // February and not 9000. A single refuelling in March then has a distance of 10350 - 9800 =
    // 550, and its 40 litres count as consumed: 550 / 40 = 13.75.
    f.settings.fullPeriod = true;
    f.edition = "Vireo";
    f.settings.intestazioneXLS = "NO";
    f.vehicles = QStringList{registryLine("0012", "FIAT DUCATO")};
    f.writeArchive("VIREO.SAV", {rec(3, 12, 9000, 1, "0050.00", "09,00", "20240201"),
                                 rec(3, 12, 9800, 1, "0050.00", "09,00", "20240220"),
                                 rec(3, 12, 10350, 1, "0040.00", "09,00", "20240305")});
    reports::ReportRequest r = marchRequest();
    // Leaves out the column heading and the refuelling lines, so the blank line follows the
    // vehicle line at once.
    r.totalsOnly = true;
    f.runAverages(r);
    EXPECT_EQ(f.section(), QStringList({
                               " ----- Automezzo  :0012,FIAT DUCATO                             ,",  // a blank group leaves its comma
                               "",
                               " ----- Totale Litri  erogati         :40",
                               " ----- Km  a inizio periodo: 9800",
                               " ----- Km  a fine periodo: 10350",
                               " ----- Km  percorsi: 550",
                               " ----- Media Km /L.  :13,75",
                           }));
    // The consumed litres still fill their column.
    EXPECT_EQ(f.csv(), QStringList({"0012;" + QString("FIAT DUCATO").leftJustified(40) + ";" + QString(50, ' ') +
                                    ";        40;      9800;     10350;     40,00;       550;     13,75;"}));

    // Shown line by line, the first refuelling of the period already has its distance.
    r.totalsOnly = false;
    f.runAverages(r);
    EXPECT_EQ(block(f.refuellings()[0]), "   0550   013.75 ");
}

// Puts three kinds of vehicle in one report: a replaced one with a measured distance, an hour
// counter with a single refuelling, and a number missing from the registry. The (X) comes from the
// replaced mark. With one refuelling the start and end readings are equal, so no consumption can
// be given and the exact-average line is missing.
TEST(AveragesPass, TotalsOnlyRowsAndVehicleBlocks) {
    AveragesFixture f;
    // With SI the csv begins with the row of column names, with NO it has data rows only.
    f.settings.intestazioneXLS = "SI";
    f.vehicles = QStringList{registryLine("0012", "FIAT DUCATO", "NORD", ' ', true), registryLine("0020", "ESCAVATORE", "", '*')};
    f.writeArchive("VIREO.SAV", {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"),
                                 rec(3, 12, 10350, 1, "0030.00", "09,00", "20240310"),
                                 rec(3, 20, 5000, 1, "0020.00", "09,00", "20240305"),
                                 rec(3, 33, 700, 1, "0015.50", "09,00", "20240305")});
    reports::ReportRequest r = marchRequest();
    r.totalsOnly = true;
    f.runAverages(r);
    // Totals carry no record offset, so in this mode no line of the window leads back to the
    // archive.
    EXPECT_TRUE(f.refuellings().isEmpty());
    EXPECT_EQ(f.section(), QStringList({
                               " ----- Automezzo  :(X)0012,FIAT DUCATO                             ,NORD",
                               "",
                               " ----- Totale Litri  erogati         :60",
                               " ----- Consumo medio su Km  esatti Km /L. : 11,66",
                               " ----- Chilometri percorsi calcolabili: 350",
                               " ----- Km  a inizio periodo: 10000",
                               " ----- Km  a fine periodo: 10350",
                               " ----- Litri  consumati: 30,00",
                               " ----- Km  percorsi: 350",
                               " ----- Media Km /L.  :11,67",
                               "",
                               " ----- Automezzo  :0020,ESCAVATORE                              ,",
                               "",
                               " ----- Totale Litri  erogati         :20",
                               " ----- Ore trascorse calcolabili:0",
                               " ----- Ore a inizio periodo: 5000",
                               " ----- Ore a fine periodo: 5000",
                               " ----- Consumo non calcolabile",
                               "",
                               " ----- Automezzo  :0033",
                               "",
                               " ----- Totale Litri  erogati         :15,5",
                               " ----- Chilometri percorsi calcolabili: 0",
                               " ----- Km  a inizio periodo: 700",
                               " ----- Km  a fine periodo: 700",
                               " ----- Litri  consumati: 0,00",
                               " ----- Consumo non calcolabile",
                           }));
    const QString fiat = QString("FIAT DUCATO").leftJustified(40) + ";" + QString("NORD").leftJustified(50);
    const QString digger = QString("ESCAVATORE").leftJustified(40) + ";" + QString(50, ' ');
    // Behind the names come delivered litres, first and last reading, consumed litres, distance
    // and average, each right-aligned in ten columns. A missing result differs by counter: the
    // hour vehicle has blank consumed litres with 0 for distance and average, while the km vehicle
    // has 0,00 litres and two blank fields.
    EXPECT_EQ(f.csv(), QStringList({
                           "MEZZO;DESCRIZIONE;GRUPPO;DATA;ORA;AUTISTA;DIGITAZ;LITRI;PERCORSI;MEDIA;POMPA;NOMEAUT;COMMESSA;DESCCOMM;DESCPOMPA ",
                           "0012;" + fiat + ";        60;     10000;     10350;     30,00;       350;     11,67;",
                           "0020;" + digger + ";        20;      5000;      5000;          ;         0;         0;",
                           "0033;" + QString(40, ' ') + ";" + QString(50, ' ') +
                               ";      15,5;       700;       700;      0,00;          ;          ;",
                       }));
}

TEST(AveragesPass, EditionHidesTheExactLines) {
    AveragesFixture f;
    // A named edition drops the exact average and the exact distance from the summary. The other
    // lines stay with the same values, rounded 11,67 included.
    f.edition = "Vireo";
    f.writeArchive("VIREO.SAV", {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"),
                                 rec(3, 12, 10350, 1, "0030.00", "09,00", "20240310")});
    f.runAverages();
    const QStringList section = f.section();
    // The blank line closes the refuelling lines, so what follows it is the summary alone.
    EXPECT_EQ(section.mid(section.indexOf("") + 1), QStringList({
                                                        " ----- Totale Litri  erogati         :60",
                                                        " ----- Km  a inizio periodo: 10000",
                                                        " ----- Km  a fine periodo: 10350",
                                                        " ----- Litri  consumati: 30,00",
                                                        " ----- Km  percorsi: 350",
                                                        " ----- Media Km /L.  :11,67",
                                                    }));
    // A vehicle the registry does not know is listed by number, as km without millions.
    EXPECT_EQ(section[0], " ----- Automezzo  :0012");
}

// A copy repeats an earlier refuelling of the same vehicle and pump; a different job does not save
// it. Two equal records of 655.35 litres both stay, and so do equal texts on another pump or at
// another vehicle.
TEST(AveragesPass, DuplicatesAreRemovedOnlyWithinOneVehicleAndPump) {
    AveragesFixture f;
    f.settings.doppiWarning = "SI";
    const QByteArray first = rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305");
    const QByteArray copy = rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305", 128 + 5);   // another job only
    const QByteArray third = rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305");
    const QByteArray otherPump = rec(3, 12, 10000, 12, "0030.00", "09,00", "20240305");
    const QByteArray limitA = rec(3, 12, 9900, 1, "0655.35", "10,00", "20240304");
    const QByteArray limitB = rec(3, 12, 9900, 1, "0655.35", "10,00", "20240304");
    // The last of vehicle 12 in list order is `otherPump`; vehicle 13's first refuelling has its text and pump.
    const QByteArray otherVehicle = rec(3, 13, 10000, 12, "0030.00", "09,00", "20240305");
    f.writeArchive("VIREO.SAV", {first, copy, third, otherPump, limitA, limitB, otherVehicle});
    f.runAverages();

    // Copies of the same vehicle and pump are marked where they start; everything else stays.
    QByteArray expected;
    // A mark overwrites the first character of a record and changes no length, so the records
    // behind it keep their offsets. The order in the archive stays as written, although the report
    // lists by vehicle.
    for (const QByteArray& line : {first, "*" + copy.mid(1), "*" + third.mid(1), otherPump, limitA, limitB, otherVehicle})
        expected += line + "\r\n";
    EXPECT_EQ(f.t.tmp.read("VIREO.SAV"), expected);
    // Seven records went in and two were marked as copies, which leaves five lines.
    EXPECT_EQ(f.refuellings().size(), 5);

    // The vehicle's first refuelling and its twin at the next vehicle meet at the same minute: one box.
    ASSERT_EQ(f.t.dialogs.shown().size(), 1);
    EXPECT_EQ(f.t.dialogs.shown()[0].text, "Verificare questi 2 rifornimenti con stessa data: \n"
                                           "05/03/2024 09:00 0003      010000     0030.00 \n"
                                           "05/03/2024 09:00 0003      010000     0030.00 ");
}

// The two refuellings share vehicle, pump and minute but differ in litres, 30 against 10. They are
// no copies, so both stay in the report, and the warning is all that points them out.
TEST(AveragesPass, SameMinuteWarning) {
    struct Case {
        const char* name;
        const char* doppiWarning;
        int pump;
        bool exporting;
        int boxes;
    };
    // The first case gives a box, and each of the others changes one condition that silences it:
    // the setting, the pump number or a running export.
    for (const Case& c : {Case{"asked for, pump 12", "SI", 12, false, 1}, Case{"not asked for", "NO", 12, false, 0},
                          Case{"pump 90", "SI", 90, false, 0}, Case{"export", "SI", 12, true, 0}}) {
        SCOPED_TRACE(c.name);
        AveragesFixture f;
        f.settings.doppiWarning = c.doppiWarning;
        f.writeArchive("VIREO.SAV", {rec(3, 12, 10000, c.pump, "0030.00", "09,00", "20240305"),
                                     rec(3, 12, 10000, c.pump, "0010.00", "09,00", "20240305")});
        reports::ReportRequest r = marchRequest();
        if (c.exporting) r.exportFile = f.t.tmp.file("out.vir");
        // Queues the answer to the question that closes an export, which is why one more box is
        // expected in that case.
        if (c.exporting) f.t.dialogs.answer(platform::Dialogs::No);
        f.runAverages(r);
        // An export ends with its own question, which is no warning.
        EXPECT_EQ(f.t.dialogs.shown().size(), c.boxes + (c.exporting ? 1 : 0));
        EXPECT_EQ(f.refuellings().size(), 2);
        if (c.boxes) {
            // The first line of the box announces how many refuellings follow. Dropping it leaves
            // the two refuelling texts, each closed by a blank.
            EXPECT_EQ(f.t.dialogs.shown()[0].text.section('\n', 1),
                      "05/03/2024 09:00 0003      010000     0030.00 \n05/03/2024 09:00 0003      010000     0010.00 ");
        }
    }
}

// Covers a run without any refuelling, then checks the litres that the pass hands on for the pump
// totals.
TEST(AveragesPass, PumpTotalsAndEmptyPass) {
    AveragesFixture f;
    f.writeArchive("VIREO.SAV", {});
    f.runAverages();
    EXPECT_TRUE(f.section().isEmpty());  // the three opening lines only: no summary of no vehicle
    EXPECT_EQ(f.reportLines().filter("Medie").size(), 1);

    // The pass's litres go to the pumps' totals of the sub-report.
    std::vector<reports::SubReportState> states;
    // A second pass that only listens: it copies the sub-report's state into the test's list,
    // because the state itself belongs to the run. It holds a reference to that list, which must
    // outlive the run.
    struct Keep final : reports::ReportPass {
        std::vector<reports::SubReportState>& out;
        explicit Keep(std::vector<reports::SubReportState>& o) : out(o) {}
        void runSubReport(reports::ReportRun&, reports::SubReportState& sub) override { out.push_back(sub); }
    };
    f.writeArchive("VIREO.SAV", {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305"),
                                 rec(3, 13, 10350, 12, "0012.25", "09,00", "20240310"),
                                 rec(3, 13, 10350, 12, "0012.25", "09,00", "20240310")});  // a copy counts nowhere
    // runAverages() installs a single pass, so this test repeats its set-up by hand to add a
    // second one. The lookups are stored in the fixture and stay alive while the environment uses
    // them.
    f.lookups = std::make_unique<reports::NameListLookups>(f.vehicles, f.drivers, f.jobs, f.pumpItems);
    reports::ReportEnvironment env{f.t.services, f.messages, f.settings, f.pumps, *f.lookups, f.report};
    std::vector<std::unique_ptr<reports::ReportPass>> passes;
    passes.push_back(std::make_unique<reports::AveragesPass>());
    // Placed behind the averages pass, so the state it copies already holds that pass's litres.
    passes.push_back(std::make_unique<Keep>(states));
    reports::ReportRequest r = marchRequest();
    r.chronological = false;
    r.averages = true;
    reports::HistoryReport(env, std::move(passes)).run(r);
    ASSERT_EQ(states.size(), 1u);
    // Totals are indexed by pump number and kept in hundredths of a litre, so 30.00 becomes 3000.
    // Pump 12 has 1225 and not 2450 because the second record of 12.25 litres is a copy.
    EXPECT_EQ(states[0].pumpLitres[1], 3000);
    EXPECT_EQ(states[0].pumpLitres[12], 1225);
}

// report.csv has no quoting: a ";" in a vehicle, group, driver, job or pump text becomes "," in the refuelling rows
// and the totals-only rows alike, so every row keeps its columns.
TEST(AveragesPass, SemicolonsInNamesKeepTheColumns) {
    AveragesFixture f;
    f.vehicles = QStringList{registryLine("0012", "FIAT;DUCATO", "NORD;EST")};
    f.drivers = QStringList{registryLine("0003", "ROSSI;MARIO")};
    f.jobs = QStringList{"005,SCAVO;A"};
    f.pumpItems = QStringList{"01,GASOLIO;B"};
    // The last argument 133 is 128 + 5, as in the test for copies, and the job name checked below
    // is that of job 5.
    f.writeArchive("VIREO.SAV", {rec(3, 12, 10000, 1, "0030.00", "09,00", "20240305", 133),
                                 rec(3, 12, 10350, 1, "0030.00", "09,00", "20240310", 133)});
    f.runAverages();
    const QStringList rows = f.csv();
    ASSERT_EQ(rows.size(), 2);
    for (const QString& row : rows) {
        // A refuelling row has fifteen fields and closes each of them with a separator. One
        // unreplaced ";" in a name would make sixteen and push all later values a column to the
        // right.
        EXPECT_EQ(row.count(QLatin1Char(';')), 15) << row.toStdString();
        EXPECT_EQ(row.section(';', 1, 2), QString("FIAT,DUCATO").leftJustified(40) + ";" + QString("NORD,EST").leftJustified(50));
        EXPECT_EQ(row.section(';', 11, 11), QString("ROSSI,MARIO").leftJustified(40));
        // The expected job text is taken from the lookup and not written out, so it keeps whatever
        // form the lookup gives the name, with only the separator replaced.
        EXPECT_EQ(row.section(';', 13, 14), f.lookups->jobName(5).replace(';', ',') + ";" + "GASOLIO,B");
    }
    EXPECT_EQ(rows[1].section(';', 8, 9), "0350;011,66");

    reports::ReportRequest r = marchRequest();
    // The totals rows are checked as well, since they repeat the vehicle and group names.
    r.totalsOnly = true;
    f.runAverages(r);
    ASSERT_EQ(f.csv().size(), 1);
    EXPECT_EQ(f.csv()[0], "0012;" + QString("FIAT,DUCATO").leftJustified(40) + ";" + QString("NORD,EST").leftJustified(50) +
                              ";        60;     10000;     10350;     30,00;       350;     11,67;");
}

TEST(AveragesPass, SummaryNumberForms) {
    // The value is cut and not rounded: 123456 / 10000 = 12.3456 becomes 12.34. Two integer digits
    // are filled with zeros, as in 08,57, and a leading blank separates the value from its label.
    // When the integer part is longer, as in 123456.7, the decimals give way.
    EXPECT_EQ(reports::exactAverageValue({123456, 10000}, u"."), " 12.34");
    EXPECT_EQ(reports::exactAverageValue({3000, 350}, u","), " 08,57");
    EXPECT_EQ(reports::exactAverageValue({1234567, 10}, u"."), " 123456");  // no integer digit is cut
    EXPECT_EQ(reports::exactAverageValue({1, 100000}, u"."), " 00.00");     // no exponent
    // The general form drops trailing zeros, so 60.0 prints as 60, and gives at most 15
    // significant digits. That hides the small binary remainder a sum such as 30.1 + 30.2 may
    // carry.
    EXPECT_EQ(reports::numbers::general(60.0, u","), "60");
    EXPECT_EQ(reports::numbers::general(350.0 / 30.0, u","), "11,6666666666667");
    EXPECT_EQ(reports::numbers::general(30.1 + 30.2, u"."), "60.3");
    // The general form of an exact quotient: 15 significant digits, rounded once from the exact value.
    const struct {
        platform::number::Quotient q;
        const char* text;
    } quotients[] = {{{353, 3600}, "0.0980555555555556"}, {{2, 3}, "0.666666666666667"}, {{60, 1}, "60"},
                     {{-7, 2}, "-3.5"}, {{1, 10000}, "0.0001"}, {{1, 100000}, "1e-05"},
                     {{19999999999999999, 20}, "1e+15"}, {{0, 7}, "0"}, {{7, 0}, ""}};
    // 19999999999999999 / 20 is 999999999999999.95, which rounds up at 15 digits to a
    // sixteen-digit number and so turns to 1e+15. Small values stay plain down to 0.0001 and
    // become scientific at 1e-05. A zero denominator gives an empty text instead of a division.
    for (const auto& c : quotients) EXPECT_EQ(reports::numbers::general(c.q, u"."), c.text) << c.text;

    // The second argument is the number of significant digits, and two decimals are printed in any
    // case. With 5 digits 12345.6 becomes 12346 and is filled up to 12346.00; a value with more
    // integer digits than allowed turns scientific.
    EXPECT_EQ(reports::numbers::fixed2(350.0 / 30.0, 7, u","), "11,67");
    EXPECT_EQ(reports::numbers::fixed2(12345.6, 5, u"."), "12346.00");
    EXPECT_EQ(reports::numbers::fixed2(123456789.0, 7, u"."), "1.234568e+08");
}

// A "fixed, two decimals" figure the reports have only as a double (tank stocks, probe levels) is rounded once,
// half away from zero, from the decimal value it stands for; the expectations are that decimal calculation
// (Python's Decimal with ROUND_HALF_UP), not the binary double.
TEST(AveragesPass, Fixed2RoundsOnceFromTheDecimalValue) {
    struct Case {
        const char* what;
        double value;
        // Significant digits kept before the text is filled up to two decimals. It also sets the
        // largest integer part that is still written in plain form.
        int precision;
        const char* text;
    };
    // 15520 / 80.5 is 192.79503, which rounds once to 192.80. 201 / 200 stands for 1.005 and goes
    // up to 1.01, although its binary value lies below the tie. At 7 digits 123456.789 ends at
    // 123456.8 and is filled to 123456.80, while 9999999.6 carries to eight integer digits and
    // becomes 1e+07. A tiny negative remainder prints as 0.00 without a sign.
    for (const Case& c : {
             Case{"15520 km on 80.50 l", 15520 / 80.5, 7, "192.80"},  // was 192.79: rounded at 7 digits, then at 2
             Case{"350 km on 30 l", 350.0 / 30, 7, "11.67"},
             Case{"201 / 200: a tie 1.005 in binary below", 201.0 / 200, 7, "1.01"},
             Case{"10.01 / 2", 10.01 / 2, 7, "5.01"},
             Case{"2.675", 2.675, 7, "2.68"},
             Case{"4.485", 4.485, 7, "4.49"},
             Case{"exact tie 1/8", 0.125, 7, "0.13"},
             Case{"negative tie", -0.125, 7, "-0.13"},
             Case{"binary noise below zero", 30.2 - 30.1 - 0.1, 7, "0.00"},
             Case{"litres 1000 - 0.1 - 0.2", 1000 - 0.1 - 0.2, 9, "999.70"},
             Case{"3 tenths of hours", 3 * 0.1, 5, "0.30"},
             Case{"12345 tenths at precision 5", 12345 * 0.1, 5, "1234.50"},
             Case{"12345.6 at precision 5", 12345.6, 5, "12346.00"},
             Case{"123456.789: 7 digits", 123456.789, 7, "123456.80"},
             Case{"99999.995 carries", 99999.995, 7, "100000.00"},
             Case{"9999999.6 carries past 7 digits", 9999999.6, 7, "1e+07"},
             Case{"more integer digits than 7", 123456789.0, 7, "1.234568e+08"},
             Case{"probe level 1234.565 + 1e6", 1234.565 + 1e6, 9, "1001234.57"},
             Case{"probe centimetres 1005 * 0.01", 1005 * 0.01, 7, "10.05"},
             Case{"a tank stock at precision 15", 1234.56, 15, "1234.56"},
             Case{"zero", 0.0, 7, "0.00"},
         }) {
        EXPECT_EQ(reports::numbers::fixed2(c.value, c.precision, u"."), c.text) << c.what;
    }
    EXPECT_EQ(reports::numbers::fixed2(15520 / 80.5, 7, u","), "192,80");
}

// The same form of an exact quotient (the summary's litres, hours and averages): rounded once from the exact value
// at the second decimal, or where the precision's digits end when asked; scientific past the precision's digits.
TEST(AveragesPass, Fixed2OfAQuotientRoundsTheExactValueOnce) {
    using reports::numbers::Rounding;
    struct Case {
        long long numerator, denominator;
        int precision;
        // Decimals rounds at the second decimal even when that needs more digits than the
        // precision. Significant stops where the precision's digits end.
        Rounding rounding;
        const char* text;
    };
    // 12345678 / 100 shows the difference at 7 digits: Decimals keeps 123456.78, Significant gives
    // 123456.80. Ties move away from zero, so 13300 / 224 = 59.375 becomes 59.38 and -0.555
    // becomes -0.56. Both kinds turn scientific once the integer part outgrows the precision:
    // 10009989.99 has eight integer digits and prints as 1.000999e+07. 99999995 carries at the
    // seventh digit, and its trailing zeros are dropped to leave 1e+08.
    for (const Case& c : {
             Case{12345678, 100, 7, Rounding::Decimals, "123456.78"},
             Case{12345678, 100, 7, Rounding::Significant, "123456.80"},
             Case{123456, 10, 5, Rounding::Decimals, "12345.60"},
             Case{123456, 10, 5, Rounding::Significant, "12346.00"},
             Case{13300, 224, 7, Rounding::Decimals, "59.38"},   // 59.375 km/l
             Case{9100, 800, 7, Rounding::Decimals, "11.38"},    // 11.375 l/100 km
             Case{555, 1000, 7, Rounding::Decimals, "0.56"},     // 0.555 l/h
             Case{-555, 1000, 7, Rounding::Decimals, "-0.56"},
             Case{-1, 1000, 7, Rounding::Decimals, "0.00"},
             Case{999999999, 100, 7, Rounding::Decimals, "9999999.99"},
             Case{999999999, 100, 7, Rounding::Significant, "1e+07"},
             Case{1000998999, 100, 7, Rounding::Decimals, "1.000999e+07"},
             Case{-1000998999, 100, 7, Rounding::Decimals, "-1.000999e+07"},
             Case{123456789, 1, 7, Rounding::Decimals, "1.234568e+08"},
             Case{99999995, 1, 7, Rounding::Decimals, "1e+08"},
             Case{4294967295, 1000, 7, Rounding::Significant, "4294967.00"},
         }) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(reports::numbers::fixed2({c.numerator, c.denominator}, c.precision, u".", c.rounding), c.text);
    }
    EXPECT_EQ(reports::numbers::fixed2({12345678, 100}, 7, u","), "123456,78");
}

namespace {

QByteArray fixture(const char* name) {
    // The directory macro has to be a string literal, since it is joined with the slash at compile
    // time. The file is opened without text mode, so its CR LF pairs arrive unchanged for the byte
    // comparison; a file that cannot be opened yields an empty array.
    QFile file(QStringLiteral(AVERAGES_FIXTURES_DIR "/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList fixtureLines(const char* name) {
    QStringList lines = platform::cp1252::decode(fixture(name)).split("\r\n");
    // A closing CR LF leaves one empty piece, which would otherwise become an empty registry
    // entry. A last line without CR LF is kept, and an absent file gives an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

QByteArray windowText(const AveragesFixture& f) {
    QByteArray out;
    // Lines are encoded back to code page 1252 and closed with CR LF, the form of the stored
    // window files, so accented letters are compared as the same single bytes.
    for (const QString& line : f.reportLines()) out += platform::cp1252::encode(line) + "\r\n";
    return out;
}

}  // namespace

// A month of refuellings of every counter kind, a refuelling without a vehicle, an unknown vehicle and driver,
// split deliveries, copies and look-alikes: the report window (lines as shown), report.csv and the archive's
// deletion marks, byte for byte.
TEST(AveragesPass, GoldenReport) {
    struct Case {
        const char* name;
        bool totalsOnly;
        // This name and the next are stored files with the expected window and csv; they differ
        // between the modes because totals leave out the refuelling lines.
        const char* window;
        const char* csv;
    };
    for (const Case& c : {Case{"refuelling lines", false, "report.txt", "report.csv"},
                          Case{"totals only", true, "report-totals.txt", "report-totals.csv"}}) {
        SCOPED_TRACE(c.name);
        // A new fixture matters here because a run writes deletion marks into the archive. The
        // second case has to start from the unmarked archive again.
        AveragesFixture f;
        f.vehicles = fixtureLines("auto.txt");
        f.drivers = fixtureLines("auti.txt");
        f.jobs = fixtureLines("commesse.txt");
        f.pumpItems = fixtureLines("listapompe.txt");
        f.settings.intestazioneXLS = "SI";
        f.settings.intestaReport = "AUTOTRASPORTI ROSSI";
        // Written as raw bytes and not through writeArchive(), so the run meets the stored archive
        // exactly as it is.
        f.t.tmp.write("vireo.sav", fixture("vireo.sav"));
        reports::ReportRequest r = marchRequest();
        r.totalsOnly = c.totalsOnly;
        // If the report did not run, the comparisons below would say nothing useful, so the test
        // stops here.
        ASSERT_TRUE(f.runAverages(r).ran);
        EXPECT_EQ(windowText(f), fixture(c.window));
        EXPECT_EQ(f.t.tmp.read("tmp/report.csv"), fixture(c.csv));
        // Both cases expect the same archive afterwards: copies are marked in the totals-only
        // report just as in the full one.
        EXPECT_EQ(f.t.tmp.read("vireo.sav"), fixture("vireo-after.sav"));
    }
}
