// Whole reports over one fixture archive, compared byte for byte with the files in tests/fixtures/reports/<case>/.
// WVF_UPDATE_GOLDEN=1 writes the files instead; they are then checked by eye before they are committed.
#include "ReportFixture.h"

#include "Printing.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

using namespace reports_test;

namespace {

// A file that cannot be opened reads as empty, so a missing golden file does not stop the run:
// compare then shows it as a difference from any report that is not empty.
QByteArray fixture(const QString& relative) {
    QFile f(support::fixturePath("reports/" + relative));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A file of two lines, each ended by CRLF, splits into three pieces, and the empty third one is
// dropped. An empty file splits into one empty piece and so gives an empty list, not a list with
// one blank name.
QStringList fixtureLines(const QString& relative) {
    QStringList lines = QString::fromLatin1(fixture(relative)).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// The ASSERT returns from this function only, so the caller goes on to the next golden file. In
// update mode nothing is compared, so a pass then says nothing about the content of the reports.
void compare(const QString& golden, const QByteArray& actual) {
    SCOPED_TRACE(golden.toStdString());
    if (qEnvironmentVariableIsSet("WVF_UPDATE_GOLDEN")) {
        QFile f(support::fixturePath("reports/" + golden));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual);
        return;
    }
    EXPECT_EQ(actual, fixture(golden));
}

}  // namespace

TEST(GoldenReport, ChronologicalLastDownloadTotalsOnlyAndDailyTotals) {
    struct Case {
        const char* folder;
        std::function<void(reports::ReportRequest&)> set;
    };
    const Case cases[] = {
        {"cronologico", [](reports::ReportRequest&) {}},
        {"ultimi", [](reports::ReportRequest& r) { r.archive = reports::ReportArchive::LastBatch; }},
        {"solototali", [](reports::ReportRequest& r) { r.totalsOnly = true; }},
        {"giornalieri",
         [](reports::ReportRequest& r) {
             r.loadUnload = true;
             r.pumps = {"03", "03"};
             r.startTotaliser = "00100000";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        ReportFixture f;
        f.decimalSeparator = ",";
        f.settings.intestaReport = "AUTOTRASPORTI ROSSI SRL";
        f.settings.intestazioneXLS = "SI";
        f.vehicles = fixtureLines("input/auto.txt");
        f.drivers = fixtureLines("input/auti.txt");
        f.pumpItems = fixtureLines("input/listapompe.txt");
        f.t.tmp.write("VIREO.SAV", fixture("input/vireo.sav"));
        f.t.tmp.write("VIREO.ULT", fixture("input/vireo.ult"));
        reports::ReportRequest r = marchRequest();
        c.set(r);
        ASSERT_TRUE(f.runStandard(r).ran);

        const QString folder = QString::fromLatin1(c.folder) + "/";
        // join puts a newline between the lines but none after the last, so it is added here to
        // match the golden file.
        compare(folder + "report.txt", f.reportLines().join('\n').toUtf8() + "\n");
        compare(folder + "report.csv", f.t.tmp.read("tmp/report.csv"));
        compare(folder + "reportOnline.csv", f.t.tmp.read("reportOnline.csv"));
        const bool lastBatch = r.archive == reports::ReportArchive::LastBatch;
        // The archive that was read is compared as it stands after the run, so a report that
        // changes its records shows up here as well.
        compare(folder + (lastBatch ? "vireo.ult" : "vireo.sav"), f.t.tmp.read(lastBatch ? "VIREO.ULT" : "VIREO.SAV"));
    }
}
