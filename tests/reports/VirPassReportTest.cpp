// The pass-device averages report over vireo.sap. The rows of one vehicle are compared with
// tests/fixtures/reports/virpass/report.txt (WVF_UPDATE_GOLDEN=1 writes it, to be checked by eye).
#include "archive/ExtendedRecordLine.h"
#include "reports/PassRecordView.h"
#include "reports/VirPassReport.h"

#include "ReportFixture.h"

#include "FileFault.h"
#include "Printing.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace reports_test;

namespace {

struct Pass {
    int vehicle = 12, km = 1000, pump = 3;
    double litres = 10.0;
    int day = 1, hour = 8, minute = 0;
    int layout = 1;
    quint32 metres = 0, engineSeconds = 0, stoppedSeconds = 0, uphillMetres = 0;
    quint16 acceleration = 0;
    int driver = 7, code = 0;
};

// A vireo.sap line of March 2024.
QByteArray sap(const Pass& p) {
    archive::ArchiveRecordLine r{p.driver, p.vehicle, p.km, p.pump, p.litres, p.hour, p.minute, 2024, 3, p.day, p.code};
    archive::ExtendedFields f;
    f.layout = std::uint8_t(p.layout);
    f.odometer = p.metres;
    f.engineSeconds = p.engineSeconds;
    f.stoppedSeconds = p.stoppedSeconds;
    f.uphillMetres = p.uphillMetres;
    f.averageAcceleration = p.acceleration;
    return archive::lines::extendedLine(r, f).toLatin1();
}

struct VirPassFixture : ReportFixture {
    support::RecordingUrlOpener& urls() { return t.urls; }
    reports::ReportOutcome runVirPass(reports::ReportRequest r) {
        r.averages = true;
        r.chronological = false;
        lookups = std::make_unique<reports::NameListLookups>(vehicles, drivers, jobs, pumpItems);
        reports::ReportEnvironment env{t.services, messages, settings, pumps, *lookups, report, decimalSeparator};
        env.reportTitleLine = QStringLiteral("WinVirFree 1.0 - (C)");
        t.dialogs.clear();
        return reports::VirPassReport(env, QStringLiteral("www.virpass.example")).run(r);
    }
    QByteArray xls() const { return t.tmp.read("vireo.toxls"); }
};

QByteArray golden(const QString& name, const QByteArray& actual) {
    const QString path = support::fixturePath("reports/virpass/" + name);
    QFile f(path);
    if (qEnvironmentVariableIsSet("WVF_UPDATE_GOLDEN")) {
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(actual);
        return actual;
    }
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList summaries(const QStringList& lines) {
    QStringList out;
    for (const QString& l : lines)
        if (l.startsWith(" ----- ") && !l.contains("Automezzo")) out << l;
    return out;
}

}  // namespace

TEST(VirPassReport, ParseCardCodeReadsCountersAndHexadecimal) {
    const struct {
        const char* text;
        double value;
    } cases[] = {{"4294967295", 4294967295.0}, {"0000012345", 12345}, {"3000000000", 0}, {"4291000000", 4294967295.0},
                 {"12345678901", 0},          {"$FF", 255},         {"0x1a", 26},      {"$", 0},
                 {"0xFFFFFFFF", -1}};
    for (const auto& c : cases) EXPECT_EQ(reports::pass::parseCardCode(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(VirPassReport, RowsTopUpsExternalLitresAndVehicleTotals) {
    VirPassFixture f;
    f.vehicles = QStringList{registryLine(12, "IVECO DAILY AB123CD", "NORD")};
    f.drivers = QStringList{registryLine(7, "ROSSI MARIO")};
    f.writeArchive("vireo.sap",
                   {sap({.litres = 20.0, .day = 1, .metres = 100000, .engineSeconds = 36000, .stoppedSeconds = 3600,
                         .uphillMetres = 10000, .acceleration = 25}),
                    sap({.pump = 90, .litres = 5.0, .day = 2, .layout = 0}),
                    sap({.litres = 12.29, .day = 3, .metres = 400000, .engineSeconds = 43200, .stoppedSeconds = 5400,
                         .uphillMetres = 25000, .acceleration = 31}),
                    // Same engine-time counter twice: the first is a top-up of the second.
                    sap({.litres = 7.0, .day = 4, .metres = 500000, .engineSeconds = 50400, .stoppedSeconds = 5400,
                         .uphillMetres = 19500, .acceleration = 30}),
                    sap({.litres = 3.0, .day = 4, .hour = 9, .metres = 500000, .engineSeconds = 50400,
                         .stoppedSeconds = 5400, .uphillMetres = 19500, .acceleration = 30}),
                    // One refuelling only: its summary is all zeros.
                    sap({.vehicle = 20, .litres = 40.0, .day = 5, .metres = 900000, .engineSeconds = 90000})});
    reports::ReportRequest r = marchRequest();
    r.toTime = QTime(23, 59);
    const auto out = f.runVirPass(r);
    ASSERT_TRUE(out.ran);
    EXPECT_TRUE(f.t.dialogs.shown().isEmpty());
    const QStringList lines = f.reportLines();
    EXPECT_EQ(lines.join('\n').toUtf8() + "\n", golden("report.txt", lines.join('\n').toUtf8() + "\n"));

    // The rows carry their vireo.sap positions; headings and totals none.
    const QByteArray disk = f.t.tmp.read("vireo.sap");
    int rows = 0;
    for (int k = 0; k < f.report.lines.lineCount(); ++k) {
        const qint32 at = f.report.lines.recordOffset(k);
        if (at < 0) continue;
        ++rows;
        EXPECT_TRUE(at == 0 || disk[at - 1] == '\n');
        EXPECT_EQ(lines[k].mid(2, 10), QString::fromLatin1(disk.mid(at + 40, 2) + "/03/2024"));
    }
    EXPECT_EQ(rows, 4);
    const QString dozen = lines.filter("03/03/2024").value(0);
    EXPECT_EQ(dozen.mid(27, 7), "0012.29");                  // never 0012.28
    EXPECT_TRUE(lines.filter("04/03/2024 09:00").value(0).contains("|-5.-50% 00.30|"));
    const QStringList sums = summaries(lines);
    ASSERT_EQ(sums.size(), 16);
    for (int k = 8; k < 16; ++k) EXPECT_TRUE(sums[k].endsWith(": 00.00")) << sums[k].toStdString();

    // Totals only: the same vehicle lines and summaries, no headings and no rows.
    r.totalsOnly = true;
    f.runVirPass(r);
    EXPECT_EQ(summaries(f.reportLines()), sums);
    EXPECT_TRUE(f.reportLines().filter("|EROGATI").isEmpty());
    EXPECT_TRUE(f.reportLines().filter("03/03/2024").isEmpty());
}

TEST(VirPassReport, RatesAreCutFromTheirExactValues) {
    // 100 km on 5000.00 + the third row's litres: the progressive km per litre just below, at and above 0.01.
    const struct {
        double litres;
        const char* progressive;  // progressive km per litre and litres per 100 km of the third row
    } cases[] = {{5000.01, "00.00 000.00"}, {5000.00, "00.01 000.00"}, {4999.99, "00.01 000.00"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.litres);
        VirPassFixture f;
        f.writeArchive("vireo.sap", {sap({.litres = 10.0, .day = 1, .metres = 100000, .engineSeconds = 3600}),
                                     sap({.litres = 5000.0, .day = 2, .metres = 150000, .engineSeconds = 7200}),
                                     sap({.litres = c.litres, .day = 3, .metres = 200000, .engineSeconds = 10800})});
        ASSERT_TRUE(f.runVirPass(marchRequest()).ran);
        const QString third = f.reportLines().filter("03/03/2024").value(0);
        EXPECT_EQ(third.section('|', 5, 5), c.progressive) << third.toStdString();
    }
}

TEST(VirPassReport, PassesFiltersDuplicatesAndDamagedLines) {
    VirPassFixture f;
    const QByteArray a = sap({.vehicle = 1, .pump = 3, .day = 2, .metres = 1000});
    const QByteArray b = sap({.vehicle = 2, .pump = 7, .day = 3, .metres = 1000, .code = 128 + 5});
    f.writeArchive("vireo.sap", {a, b});
    reports::ReportRequest r = marchRequest();
    r.everyPump = true;
    f.runVirPass(r);
    QStringList heads = f.reportLines().filter("Storico dati acquisiti");
    ASSERT_EQ(heads.size(), 3);
    EXPECT_TRUE(heads[0].endsWith(" sulla pompa01"));
    EXPECT_TRUE(heads[1].endsWith(" sulla pompa03"));
    EXPECT_TRUE(heads[2].endsWith(" sulla pompa07"));
    EXPECT_EQ(f.xls().count("\r\n"), 2);  // each line once, in the pass of its pump
    // Single-pump mode: the cycle is one pass of the locked pump, its lines once.
    f.settings.soloPompa = "03";
    f.runVirPass(r);
    heads = f.reportLines().filter("Storico dati acquisiti");
    ASSERT_EQ(heads.size(), 1);
    EXPECT_TRUE(heads[0].endsWith(" sulla pompa03"));
    EXPECT_EQ(f.xls().count("\r\n"), 1);
    f.settings.soloPompa.clear();

    // Selection, told by the lines written to vireo.toxls.
    f.vehicles = QStringList{registryLine(1, "MARCATO", "", ' ', 'X'), registryLine(2, "LIBERO")};
    struct Case {
        const char* name;
        std::function<void(VirPassFixture&, reports::ReportRequest&)> set;
        int lines;
    };
    const Case cases[] = {
        {"plain", [](VirPassFixture&, reports::ReportRequest&) {}, 2},
        {"starts after the first", [](VirPassFixture&, reports::ReportRequest& r) { r.fromDate = QDate(2024, 3, 3); }, 1},
        {"ends at 08:00 of the 3rd",
         [](VirPassFixture&, reports::ReportRequest& r) { r.toDate = QDate(2024, 3, 3), r.toTime = QTime(8, 0); }, 2},
        {"ends at 07:59 of the 3rd",
         [](VirPassFixture&, reports::ReportRequest& r) { r.toDate = QDate(2024, 3, 3), r.toTime = QTime(7, 59); }, 1},
        {"X clear: marked out", [](VirPassFixture&, reports::ReportRequest& r) { r.xFilter = false; }, 1},
        {"register, X ticked: marked only",
         [](VirPassFixture& f, reports::ReportRequest&) { f.settings.registroSpagna = "SI"; }, 1},
        {"register, X clear: all",
         [](VirPassFixture& f, reports::ReportRequest& r) { f.settings.registroSpagna = "SI", r.xFilter = false; }, 2},
        {"job 5 (bit 7 set)", [](VirPassFixture&, reports::ReportRequest& r) { r.job = "005"; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.settings.registroSpagna = "NO";
        reports::ReportRequest q = marchRequest();
        c.set(f, q);
        f.runVirPass(q);
        EXPECT_EQ(f.xls().count("\r\n"), c.lines);
    }
    EXPECT_EQ(f.xls(), b + "," + QByteArray("LIBERO").leftJustified(40) + "," + QByteArray(40, ' ') + "\r\n");
    // A driver field of two dashes and a pair goes out as "0000"; the rest of the line as it stands, its
    // Windows-1252 letters too.
    QByteArray dashed = b;
    dashed.replace(0, 4, "--55").replace(140, 2, "\x80\xe9");
    f.writeArchive("vireo.sap", {dashed});
    f.runVirPass(marchRequest());
    EXPECT_EQ(f.xls(), "0000" + dashed.mid(4) + "," + QByteArray("LIBERO").leftJustified(40) + "," + QByteArray(40, ' ') + "\r\n");

    // A copy (same vehicle, date, time, driver, km and litres) is marked deleted; the same refuelling of another
    // vehicle stays. A complete last line without its line end is a record; a cut one asks.
    const QByteArray copy = sap({.vehicle = 1, .pump = 3, .day = 2, .metres = 2000});
    const QByteArray other = sap({.vehicle = 2, .pump = 3, .day = 2, .metres = 1000});
    f.writeArchive("vireo.sap", {a, copy, other, b}, false);
    f.runVirPass(marchRequest());
    const QByteArray disk = f.t.tmp.read("vireo.sap");
    EXPECT_EQ(disk.count('*'), 1);
    EXPECT_TRUE(disk.startsWith("*" + a.mid(1) + "\r\n" + copy));
    EXPECT_EQ(f.xls().count("\r\n"), 4);
    // Between the two, the rest of the line decides which one goes, not their order in the file.
    f.writeArchive("vireo.sap", {copy, a, other, b}, false);
    f.runVirPass(marchRequest());
    const QByteArray swapped = f.t.tmp.read("vireo.sap");
    EXPECT_EQ(swapped.count('*'), 1);
    EXPECT_TRUE(swapped.startsWith(copy + "\r\n*" + a.mid(1)));
    f.writeArchive("vireo.sap", {a, b.left(200)}, false);
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    f.runVirPass(marchRequest());
    ASSERT_GE(f.t.dialogs.shown().size(), 1);
    EXPECT_EQ(f.t.dialogs.shown()[0].caption, "Errore nel formato del file");
    EXPECT_EQ(f.xls().count("\r\n"), 1);
    // A line longer than the reader keeps, blank as far as it keeps, is damaged all the same: it asks.
    f.writeArchive("vireo.sap", {a, QByteArray(3000, ' ') + "x", b});
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    f.runVirPass(marchRequest());
    ASSERT_EQ(f.t.dialogs.shown().size(), 1);
    EXPECT_EQ(f.t.dialogs.shown()[0].caption, "Errore nel formato del file");
    EXPECT_EQ(f.xls().count("\r\n"), 2);
}

// The rows are made of what the pass read, and each carries its line's position: a line changed since the pass
// selected it stops the report instead of pointing its row (or a deletion mark) at another refuelling.
TEST(VirPassReport, ALineChangedUnderTheReportStopsIt) {
    VirPassFixture f;
    const QByteArray a = sap({.vehicle = 1, .day = 2, .metres = 1000});
    const QByteArray b = sap({.vehicle = 2, .day = 3, .metres = 1000});
    f.writeArchive("vireo.sap", {a, b, b.left(200)}, false);
    f.t.dialogs.answer(platform::Dialogs::Cancel);  // the cut last line stays
    f.t.dialogs.onNextBox([&f] {
        QFile sap(f.t.tmp.path() + "/vireo.sap");
        ASSERT_TRUE(sap.open(QIODevice::ReadWrite));
        sap.seek(5);
        sap.write("0009");  // the first line's vehicle
    });
    EXPECT_FALSE(f.runVirPass(marchRequest()).ran);
    ASSERT_EQ(f.t.dialogs.shown().size(), 2);
    EXPECT_EQ(f.t.dialogs.shown()[1].text, "vireo.sap e' cambiato durante il report.");
    EXPECT_TRUE(f.reportLines().filter("Automezzo").isEmpty());
}

// The selected lines are checked again in large blocks of the file: a file of several blocks, with lines across
// their edges, runs through whole; a line changed far into it still stops the report.
TEST(VirPassReport, ALongFileIsCheckedToItsEnd) {
    VirPassFixture f;
    QList<QByteArray> lines;
    for (int i = 0; i < 6000; ++i)
        lines << sap({.vehicle = 1 + i % 50, .km = i, .day = 1 + i % 28, .hour = 8 + i % 10, .minute = i % 60,
                      .metres = quint32(i) * 100, .engineSeconds = quint32(i) * 10});
    lines << lines.back().left(200);  // a cut last line: its box is where the file changes below
    f.writeArchive("vireo.sap", lines, false);
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    ASSERT_TRUE(f.runVirPass(marchRequest()).ran);
    EXPECT_EQ(f.t.dialogs.shown().size(), 1);
    int rows = 0;
    for (int k = 0; k < f.report.lines.lineCount(); ++k) rows += f.report.lines.recordOffset(k) >= 0;
    EXPECT_EQ(rows, 6000);

    f.writeArchive("vireo.sap", lines, false);
    f.t.dialogs.onNextBox([&f] {
        QFile sap(f.t.tmp.path() + "/vireo.sap");
        ASSERT_TRUE(sap.open(QIODevice::ReadWrite));
        sap.seek(5000 * 245 + 5);
        sap.write("0099");  // line 5001's vehicle, past the first megabyte
    });
    EXPECT_FALSE(f.runVirPass(marchRequest()).ran);
    ASSERT_EQ(f.t.dialogs.shown().size(), 2);
    EXPECT_EQ(f.t.dialogs.shown()[1].text, "vireo.sap e' cambiato durante il report.");
}

// A time field of other characters than digits reaches the row as written (Windows-1252 shown as such).
TEST(VirPassReport, ARowShowsItsTimeAsWritten) {
    VirPassFixture f;
    QByteArray odd = sap({.day = 3, .metres = 2000, .engineSeconds = 7200});
    odd.replace(31, 2, "\xe9\x80");
    f.writeArchive("vireo.sap", {sap({.day = 2, .metres = 1000, .engineSeconds = 3600}), odd});
    ASSERT_TRUE(f.runVirPass(marchRequest()).ran);
    EXPECT_EQ(f.reportLines().filter(QString::fromUtf8("03/03/2024 08:\u00e9\u20ac 03")).size(), 1);
}

TEST(VirPassReport, NoPassDataOffersTheProductPageAndBadFieldsStop) {
    VirPassFixture f;
    f.writeArchive("vireo.sap", {sap({.layout = 0})});
    f.t.dialogs.answer(platform::Dialogs::Yes);
    ASSERT_TRUE(f.runVirPass(marchRequest()).ran);
    ASSERT_EQ(f.t.dialogs.shown().size(), 1);
    EXPECT_EQ(f.t.dialogs.shown()[0].caption, "Info VirPass");
    EXPECT_EQ(f.t.dialogs.shown()[0].text, "Nessun Virpass rilevato.\nInformazioni sui dispositivi VirPass sul sito:\n"
                                           "www.virpass.example\nVuoi visitare il sito?");
    EXPECT_EQ(f.urls().opened, QStringList{"https://www.virpass.example"});
    const QStringList lines = f.reportLines();
    EXPECT_EQ(lines.mid(lines.indexOf("  Medie VirPass") - 1, 3), QStringList({"", "  Medie VirPass", ""}));

    QByteArray bad = sap({});
    bad.replace(17, 2, "x3");
    f.writeArchive("vireo.sap", {sap({}), bad});
    const auto out = f.runVirPass(marchRequest());
    EXPECT_FALSE(out.ran);
    ASSERT_EQ(f.t.dialogs.shown().size(), 1);
    EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(QString::fromLatin1(bad)));

    // A read error is not the end of the file: the report stops with the file and the system's reason, and the line
    // the error cut is offered as no damaged line.
    f.writeArchive("vireo.sap", {sap({}), sap({.day = 2})});
    {
        support::FileFault badSector("vireo.sap", support::FileFault::Read, sap({}).size() + 2 + 20);
        EXPECT_FALSE(f.runVirPass(marchRequest()).ran);
    }
    EXPECT_EQ(f.t.dialogs.texts(),
              QStringList{f.t.tmp.file("vireo.sap") + ": " + support::FileFault::reason(support::FileFault::Read)});

    QFile::remove(f.t.tmp.file("vireo.sap"));
    EXPECT_FALSE(f.runVirPass(marchRequest()).ran);
    EXPECT_EQ(f.t.dialogs.shown().value(0).text, "vireo.sap non trovato!");
}
