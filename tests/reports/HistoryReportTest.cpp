/*
 * Runs history reports over small archives written into a temporary folder and checks the printed
 * lines, the message boxes, the outcome and the files left behind. A test writes the archive from
 * rec lines, adjusts the request for March 2024 that marchRequest gives, and runs it through the
 * fixture. The fixture keeps what the checks read afterwards: the report's lines, the boxes shown
 * and, in seen, an entry for each sub-report of the latest run. Answers to boxes are queued before
 * the run and used in the order the report asks, so a changed number of questions shifts the later
 * answers. The table tests build a new fixture for each case, so no file or setting passes from
 * one case to the next.
 */
#include "reports/CollectionPass.h"

#include "TankReportFixture.h"

#include "FileFault.h"
#include "Printing.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace reports_test;
using reports::ReportArchive;

// An archive that exists but holds no records is a valid report, unlike a missing one: it runs,
// shows no box and still prints its headings and a zero grand total.
TEST(HistoryReport, EmptyArchiveGivesOpeningHeadingAndZeroTotal) {
    ReportFixture f;
    f.settings.intestaReport = QStringLiteral("AUTOTRASPORTI ROSSI");
    f.writeArchive("VIREO.SAV", {});
    const auto out = f.run(marchRequest());
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(f.reportLines(), QStringList({
                                   "AUTOTRASPORTI ROSSI",
                                   "",
                                   " WinVirFree",
                                   "",
                                   "  Storico dati acquisiti dal 01/03/2024 08:00  al31/03/2024 18:00",
                                   "",
                                   "      Data e ora       Mezzo  Autista    Km . o Ore   Litri       Pompa",
                                   "          0000000.00      Tot.",
                               }));
    EXPECT_EQ(out.lastReportTotals, (std::array<double, 6>{}));
    EXPECT_TRUE(f.t.dialogs.shown().isEmpty());
    EXPECT_EQ(f.report.lines.lineCount(), 8);
    EXPECT_EQ(f.report.lines.recordOffset(4), -1);
    // The stored lines are padded to 200 characters, while reportLines gives them without the
    // padding, which is why the list above can be written with short strings.
    EXPECT_EQ(f.report.lines.lines().first().size(), 200);
}

// The archives are empty, so what is left between the opening lines and the grand total is the
// heading alone. Each case changes the fixture, the request or both, and lists the lines it
// expects in their printed order.
TEST(HistoryReport, HeadingLines) {
    struct Case {
        const char* name;
        std::function<void(ReportFixture&, reports::ReportRequest&)> set;
        QStringList heading;  // the sub-report's lines after its blank line, up to the grand total
    };
    const QString period = QStringLiteral("  Storico dati acquisiti dal 01/03/2024 08:00  al31/03/2024 18:00");
    const QString columns = QStringLiteral("      Data e ora       Mezzo  Autista    Km . o Ore   Litri       Pompa");
    const Case cases[] = {
        {"last batch", [](ReportFixture&, reports::ReportRequest& r) { r.archive = ReportArchive::LastBatch; },
         {"  Ultimi dati acquisiti", "", columns}},
        {"pump 05 in both fields", [](ReportFixture&, reports::ReportRequest& r) { r.pumps = {"05", "05"}; },
         {"  Storico dati acquisiti dal 01/03/2024 08:00 al31/03/2024 18:00 sulla pompa05-05", "", columns}},
        {"single pump mode", [](ReportFixture& f, reports::ReportRequest&) { f.settings.soloPompa = "03"; },
         {"  Storico dati acquisiti dal 01/03/2024 08:00 al31/03/2024 18:00 sulla pompa03-03", "", columns}},
        {"every filter, totals only",
         [](ReportFixture& f, reports::ReportRequest& r) {
             // The job list holds code and name in one entry. The request carries only the code
             // 007, and the heading finds the name here; the next case leaves the list empty,
             // turns the names off and gets the bare code.
             f.jobs = QStringList{"007,Cantiere Nord"};
             f.report.litresCorrection = {true, 105, 100, "-5 %"};
             r.xFilter = false;
             // Only the lower end of the vehicle range is set, so the heading prints blanks for
             // the upper one instead of dropping the line.
             r.vehicleFrom = "0012";
             r.driver = "0003";
             r.groupItems = QStringList{"", "<Cicla tutti i gruppi>", " NORD "};
             // Index 2 is the first real group, after the empty entry and the one that cycles
             // through all groups. The blanks around NORD, and the one after the drivers' group
             // below, must not reach the heading.
             r.groupIndex = 2;
             r.driverGroupSelected = true;
             r.driverGroup = "AUTISTI A ";
             r.job = "007";
             r.productIndex = 1;
             r.productText = "Gasolio";
             // With totals only there are no record rows, so the expected heading ends at the last
             // filter, without the blank line and the column titles.
             r.totalsOnly = true;
         },
         {period, "  Parametro di correzione litri impostato! (-5 %)", "NO (X)", "  (automezzi dal n.0012 al n.    )",
          "  (solo rifornimenti dell'autista:0003)", "  (automezzi appartenenti al gruppo:NORD)",
          "  (autisti appartenenti al gruppo:AUTISTI A)", "  (solo rifornimenti sulla commessa:007,Cantiere Nord)",
          "  (solo rifornimenti di: Gasolio)"}},
        {"job without its name, register, daily totals",
         [](ReportFixture& f, reports::ReportRequest& r) {
             f.settings.registroSpagna = "SI";
             r.xFilter = false;
             r.job = "007";
             r.jobNamesShown = false;
             r.loadUnload = true;
         },
         {period, "(X)", "  (solo rifornimenti sulla commessa:007)", "",
          "     Giorno     - Totale Litri  erogati     -    Totalizzatore"}},
        {"averages", [](ReportFixture&, reports::ReportRequest& r) { r.chronological = false, r.averages = true; },
         {period}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.writeArchive("VIREO.SAV", {});
        // Both archives are written because the last batch case reads VIREO.ULT and the others
        // VIREO.SAV; a missing one would stop the run before any heading.
        f.writeArchive("VIREO.ULT", {});
        reports::ReportRequest r = marchRequest();
        c.set(f, r);
        ASSERT_TRUE(f.run(r).ran);
        const QStringList lines = f.reportLines();
        EXPECT_EQ(lines.mid(4, lines.size() - 5), c.heading);
    }
}

// The cycle always starts with pump 1, even if the archive has no record of it, and then takes the
// pumps found in ascending order, whatever their order in the archive: 7, 1, 3 runs as 01, 03, 07.
TEST(HistoryReport, PumpCycleRunsForPumpOneAndEveryPumpSeen) {
    const QByteArray p3 = rec(1, 12, 1000, 3, "0010.00", "09,00", "20240305");
    const QByteArray p7 = rec(1, 12, 1100, 7, "0020.00", "09,00", "20240306");
    const QByteArray p1 = rec(1, 12, 900, 1, "0005.00", "09,00", "20240304");
    struct Case {
        const char* name;
        QList<QByteArray> archive;
        QStringList pumps;
    };
    for (const Case& c : {Case{"pumps 1, 3, 7", {p7, p1, p3}, {"01", "03", "07"}},
                          Case{"pumps 3 and 7", {p3, p7}, {"01", "03", "07"}}, Case{"pump 1 only", {p1}, {"01"}}}) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.writeArchive("VIREO.SAV", c.archive);
        reports::ReportRequest r = marchRequest();
        r.everyPump = true;
        const auto out = f.run(r);
        QStringList pumps;
        for (const auto& s : f.seen) {
            pumps << s.pumpFrom;
            EXPECT_EQ(s.pumpTo, s.pumpFrom);
            // Each sub-report lists its own pump's records only.
            for (const QByteArray& e : s.chronological) EXPECT_EQ(e.mid(64, 2), s.pumpFrom.toLatin1());
        }
        EXPECT_EQ(pumps, c.pumps);
        // The sub-reports share one grand total, printed once at the end of the whole cycle and
        // not after each pump.
        EXPECT_EQ(f.reportLines().filter("Tot.").size(), 1);
        EXPECT_EQ(out.pumpFieldsAfter, reports::PumpFieldsAfter::Cleared);
        // The cycle uses the pump fields for its own selection, so it hands them back as two
        // blanks and not as the last pump it ran.
        EXPECT_EQ(out.pumps.from, "  ");
    }
}

// Index 1 of the group list is the entry that cycles, so the real groups are 2 to 4. A record
// belongs to a group through its vehicle, whose entry in the vehicle list names the group in the
// third field.
TEST(HistoryReport, GroupCycleAndBothCyclesEnd) {
    ReportFixture f;
    auto vehicle = [](const char* code, const char* group) {
        return QString::fromLatin1(code) + QLatin1Char(',') + QString(40, ' ') + QLatin1Char(',') + QString::fromLatin1(group);
    };
    f.vehicles = QStringList{vehicle("0001", "ALFA"), vehicle("0002", "BETA"), vehicle("0003", "GAMMA")};
    f.writeArchive("VIREO.SAV", {rec(0, 1, 100, 2, "0010.00", "09,00", "20240305"),
                                 rec(0, 2, 100, 5, "0011.00", "09,00", "20240305"),
                                 rec(0, 3, 100, 2, "0012.00", "09,00", "20240305")});
    reports::ReportRequest r = marchRequest();
    r.groupItems = QStringList{"", "<Cicla tutti i gruppi>", "ALFA", "BETA", "GAMMA"};
    r.groupIndex = 1;
    r.groupCycle = true;

    auto out = f.run(r);
    ASSERT_EQ(f.seen.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.seen[size_t(i)].groupIndex, i + 2);
        ASSERT_EQ(f.seen[size_t(i)].chronological.size(), 1);
        // The vehicle code stands at offset 21 of a collected entry, not at offset 5 as in an
        // archive line. Run 0 must hold vehicle 0001, run 1 vehicle 0002 and run 2 vehicle 0003.
        EXPECT_EQ(f.seen[size_t(i)].chronological[0].mid(21, 4), QByteArray("000") + char('1' + i));
    }
    // The outcome gives back the cycling entry that was chosen, not index 4 where the loop ended.
    EXPECT_EQ(out.groupIndex, 1);

    // With the pump cycle too, every group runs its own cycle from pump 1 over the pumps seen, then the loop ends.
    r.everyPump = true;
    out = f.run(r);
    QStringList runs;
    for (const auto& s : f.seen) runs << QString::number(s.groupIndex) + ":" + s.pumpFrom + "=" + QString::number(s.chronological.size());
    // Each item reads group:pump=records. The pumps seen are those of the whole archive, 2 and 5,
    // plus pump 1, so three groups give nine runs. Group 2 has records of pump 2 only and still
    // runs pump 5 with none.
    EXPECT_EQ(runs, QStringList({"2:01=0", "2:02=1", "2:05=0", "3:01=0", "3:02=0", "3:05=1", "4:01=0", "4:02=1", "4:05=0"}));
    EXPECT_EQ(out.groupIndex, 1);

    // Cycling from a chosen group goes on to the last one.
    r.everyPump = false;
    r.groupIndex = 3;
    f.run(r);
    ASSERT_EQ(f.seen.size(), 2u);
    EXPECT_EQ(f.seen[1].groupIndex, 4);
}

TEST(HistoryReport, SetUpFailuresLeaveNoReportAndCloseEverything) {
    {
        ReportFixture f;
        const auto out = f.run(marchRequest());
        EXPECT_FALSE(out.ran);
        ASSERT_EQ(f.t.dialogs.shown().size(), 1);
        EXPECT_EQ(f.t.dialogs.shown()[0].text, "vireo.sav non trovato!");
        EXPECT_EQ(f.t.dialogs.shown()[0].caption, "Errore");
        EXPECT_TRUE(f.report.lines.lines().isEmpty());
        EXPECT_FALSE(f.report.lines.lineCount());
    }
    {
        ReportFixture f;
        f.writeArchive("VIREO.SAV", {rec(1, 1, 1, 1, "0001.00", "09,00", "20240305")});
        f.settings.localTmpFiles = f.t.tmp.path() + "/missing/";
        EXPECT_FALSE(f.run(marchRequest()).ran);
        ASSERT_EQ(f.t.dialogs.shown().size(), 1);
        EXPECT_TRUE(f.t.dialogs.shown()[0].text.startsWith("Errore nell'apertura del file report.csv"));
    }
    {
        // An export file that cannot be created: nothing is exported, no vireo.tmp is left behind.
        ReportFixture f;
        f.writeArchive("VIREO.SAV", {rec(1, 1, 1, 1, "0001.00", "09,00", "20240305")});
        // A vireo.tmp from an earlier run is put there first, so the check below proves that it is
        // removed, not merely that no new one was made.
        f.t.tmp.write("vireo.tmp", "stale\r\n");
        reports::ReportRequest r = marchRequest();
        r.exportFile = f.t.tmp.path() + "/missing/out.vir";
        const auto out = f.run(r);
        EXPECT_FALSE(out.ran);
        EXPECT_FALSE(out.exportReady);
        EXPECT_FALSE(f.t.tmp.exists("vireo.tmp"));
    }
}

// A bad sector inside line 11 of the archive's 20 lines: before it, a damaged line, a record with a damaged reading
// and an old century, which a whole read would ask about and repair. Every report over the archive stops at the
// error, tells the file and the system's reason, and neither marks, repairs nor leaves a file made of the lines it
// read; the history reports ask nothing either (the tank report asks about a whole damaged line as it reads it).
TEST(HistoryReport, AnArchiveThatCannotBeReadStopsTheReportBeforeItAsksOrWritesAnything) {
    using support::FileFault;
    QList<QByteArray> lines;
    for (int day = 1; day <= 20; ++day)
        lines << rec(1, 12, 100 * day, 3, "0050.00", "09,00", qPrintable(QStringLiteral("202403%1").arg(day, 2, 10, QLatin1Char('0'))));
    // The reading has four digits here instead of six, which makes the line too short. The two
    // changes below keep the length: offset 10 is the reading, and offset 34 the year of the date.
    lines[2] = "0001,0012,0001,03,0001.00,09,00,20240303,000";
    lines[4].replace(10, 6, "00X100");
    lines[6].replace(34, 4, "1904");
    QByteArray plenty;  // records outside every selection, enough to have the archive read in two halves
    // (after the first ten lines: the bad sector lies in the second half)
    while (plenty.size() < reports::CollectionPass::kSplitFrom) plenty += rec(2, 13, 100, 3, "0010.00", "09,00", "20240205") + "\r\n";

    using Run = std::function<reports::ReportOutcome(TankReportFixture&)>;
    // Turns a change to the request into a Run, so that the history cases and the tank case, which
    // needs another request type, fit in one table.
    const auto history = [](std::function<void(TankReportFixture&, reports::ReportRequest&)> set) -> Run {
        return [set](TankReportFixture& f) {
            reports::ReportRequest r = marchRequest();
            set(f, r);
            return f.runStandard(r);
        };
    };
    struct Case {
        const char* name;
        const char* archive;  // the file the report reads
        bool big;             // the plenty after the first ten lines
        Run run;
        int asked = 0;        // damaged lines asked about before the error (kept)
    };
    const Case cases[] = {
        {"chronological", "VIREO.SAV", false, history([](TankReportFixture&, reports::ReportRequest&) {})},
        {"averages", "VIREO.SAV", false,
         history([](TankReportFixture&, reports::ReportRequest& r) {
             r.averages = true;
             r.chronological = false;
         })},
        {"daily totals", "VIREO.SAV", false,
         history([](TankReportFixture&, reports::ReportRequest& r) { r.loadUnload = true; })},
        {"pump cycle", "VIREO.SAV", false,
         history([](TankReportFixture&, reports::ReportRequest& r) { r.everyPump = true; })},
        {"last batch", "VIREO.ULT", false,
         history([](TankReportFixture&, reports::ReportRequest& r) { r.archive = ReportArchive::LastBatch; })},
        {"export and delete", "VIREO.SAV", false,
         history([](TankReportFixture& f, reports::ReportRequest& r) { r.exportFile = f.t.tmp.file("out.vir"); })},
        {"export and delete, read in two halves", "VIREO.SAV", true,
         history([](TankReportFixture& f, reports::ReportRequest& r) { r.exportFile = f.t.tmp.file("out.vir"); })},
        {"litres correction", "VIREO.SAV", false,
         history([](TankReportFixture& f, reports::ReportRequest&) { f.report.litresCorrection = {true, 125, 100, "-20.00 %"}; })},
        {"tank history with litres correction", "VIREO.SAV", false,
         [](TankReportFixture& f) {
             f.report.litresCorrection = {true, 125, 100, "-20.00 %"};
             return f.runTank(tankRequest({"02,20240130,08,00,S,001000.00,00000,"}, 0));
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TankReportFixture f;
        QByteArray archive;
        // The plenty goes in just before index 10, the eleventh line, so the damaged lines stay at
        // the head of the file and the bad sector near its end.
        for (qsizetype i = 0; i < lines.size(); ++i) archive += (i == 10 && c.big ? plenty : QByteArray()) + lines[i] + "\r\n";
        f.t.tmp.write(c.archive, archive);
        f.t.tmp.write("out.vir", "an earlier export\r\n");
        const qint64 badSector = archive.size() - (lines.size() - 10) * (lines[0].size() + 2) + 10;
        for (int i = 0; i < c.asked; ++i) f.t.dialogs.answer(platform::Dialogs::Cancel);
        reports::ReportOutcome out;
        {
            // The fault lives only in this block: the checks below read the same archive and must
            // not meet it.
            FileFault sector(c.archive, FileFault::Read, badSector);
            out = c.run(f);
            // Shows that the run really reached the bad sector; otherwise the checks that nothing
            // was written could pass for another reason.
            EXPECT_GE(sector.hits(), 1);
        }
        const QString why = f.t.tmp.file(c.archive) + ": " + FileFault::reason(FileFault::Read);
        ASSERT_EQ(f.t.dialogs.texts().size(), c.asked + 1) << qPrintable(f.t.dialogs.texts().join('|'));
        EXPECT_EQ(f.t.dialogs.texts().last(), why);
        EXPECT_FALSE(out.ran);
        EXPECT_FALSE(out.exportReady);
        EXPECT_TRUE(f.t.tmp.read(c.archive) == archive);  // not printed: four megabytes for the big one
        // Two of the cases name this very file as their export, so a failed run must not even have
        // emptied it.
        EXPECT_EQ(f.t.tmp.read("out.vir"), "an earlier export\r\n");
        for (const char* name : {"vireo.tmp", "tmp/newsav.txt", "reportOnline.csv", "BKStorico"}) EXPECT_FALSE(f.t.tmp.exists(name)) << name;
        EXPECT_TRUE(QString::fromLatin1(f.t.tmp.read("VIREO.LOG")).contains(why));
    }
}

// Follows nine archive lines of different kinds through an export. The expected files show where
// they go: selected records to out.vir, the rest to vireo.tmp, and the starred, deleted and blank
// lines to neither.
TEST(HistoryReport, ExportMovesSelectedRecordsOnceAndKeepsTheRest) {
    ReportFixture f;
    const QByteArray a = rec(1, 12, 100, 1, "0010.00", "09,00", "20240305");
    const QByteArray before = rec(1, 12, 90, 1, "0010.00", "09,00", "20240205");
    const QByteArray b = rec(1, 13, 100, 3, "0011.00", "09,00", "20240306");
    // A record whose first field is dashes is still selected and exported, but with 0000 in their
    // place.
    const QByteArray dashes = "----" + rec(1, 12, 100, 3, "0012.00", "10,00", "20240307").mid(4);
    const QByteArray damagedKept = "0001,0012,0001,01,0001.00,09,00,20240305,000";  // short: the user keeps it
    const QByteArray damagedGone = a + "X";                                             // long: the user deletes it
    // The length is right but the pump is not a number. The line is asked about like a damaged
    // one, and AB adds no pump to the cycle.
    const QByteArray badPump = rec(1, 12, 100, 1, "0010.00", "09,00", "20240305").replace(17, 2, "AB");
    f.writeArchive("VIREO.SAV", {a, before, damagedKept, "*" + b.mid(1), b, damagedGone, dashes, badPump, "   "});
    reports::ReportRequest r = marchRequest();
    r.exportFile = f.t.tmp.file("out.vir");
    r.everyPump = true;  // three sub-reports select pumps 1 and 3: each line still moves once
    // The first three answers follow the order in the file: the short line is kept, the long one
    // deleted, the one with the bad pump kept. The starred line and the blank one raise no
    // question.
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    f.t.dialogs.answer(platform::Dialogs::Ok);
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    f.t.dialogs.answer(platform::Dialogs::Cancel);  // the second sub-report asks again for the lines kept
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    f.t.dialogs.answer(platform::Dialogs::No);  // keep the archive as it is
    const auto out = f.run(r);
    ASSERT_TRUE(out.exportReady);
    EXPECT_EQ(f.seen.size(), 2u);  // pumps 1 and 3
    // Three questions in the first sub-report, two in the second, where the deleted line is no
    // longer asked about, and the last one about the archive.
    EXPECT_EQ(f.t.dialogs.shown().size(), 6);
    EXPECT_EQ(f.t.tmp.read("out.vir"), a + "\r\n" + b + "\r\n" + "0000" + dashes.mid(4) + "\r\n");
    EXPECT_EQ(f.t.tmp.read("vireo.tmp"), before + "\r\n" + damagedKept + "\r\n" + badPump + "\r\n");
    EXPECT_EQ(out.keptArchivePath, f.t.tmp.file("vireo.tmp"));
    // Deleting overwrites the first character with a star, so the line keeps its length and the
    // lines after it their offsets.
    EXPECT_TRUE(f.t.tmp.read("VIREO.SAV").contains("\r\n*" + damagedGone.mid(1) + "\r\n"));
}
