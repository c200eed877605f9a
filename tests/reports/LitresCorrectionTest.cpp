#include "platform/ChangeJournal.h"
#include "reports/CloudStockPage.h"
#include "reports/LitresCorrectionWizard.h"

#include "TankReportFixture.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "Printing.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using namespace reports_test;

namespace {

// The wizard over the fixture's folder; its rebuilds run the real engines.
struct Wizard : TankReportFixture {
    reports::ReportRequest history = marchRequest();
    reports::TankHistoryRequest tank = tankRequest({"02,20240130,08,00,S,001000.00,00000,"}, 0);
    bool filters = false;
    QStringList levelChecks;
    std::optional<bool> wizardButton;

    // The engines as the wizard runs them: the boxes shown so far stay recorded.
    reports::ReportOutcome historyReport() {
        lookups = std::make_unique<reports::NameListLookups>(vehicles, drivers, jobs, pumpItems);
        reports::ReportEnvironment env{t.services, messages, settings, pumps, *lookups, report, decimalSeparator};
        return reports::HistoryReport(env).run(history);
    }
    reports::ReportOutcome tankReport() {
        lookups = std::make_unique<reports::NameListLookups>(vehicles, drivers, jobs, pumpItems);
        reports::ReportEnvironment env{t.services, messages, settings, pumps, *lookups, report, decimalSeparator};
        return reports::TankHistoryReport(env).run(tank);
    }

    void runWizard(const reports::ReportOutcome& last) {
        lookups = std::make_unique<reports::NameListLookups>(vehicles, drivers, jobs, pumpItems);
        reports::ReportEnvironment env{t.services, messages, settings, pumps, *lookups, report, decimalSeparator};
        reports::LitresCorrectionWizard::Hooks hooks;
        hooks.filtersSet = [this] { return filters; };
        hooks.rebuildHistory = [this] { return historyReport(); };
        hooks.rebuildTank = [this] { return tankReport(); };
        hooks.recordLevelCheck = [this](const QString& stock) {
            levelChecks << stock;
            return true;
        };
        hooks.enableWizard = [this](bool on) { wizardButton = on; };
        t.dialogs.clear();
        reports::LitresCorrectionWizard(env).run(last, hooks);
    }
    QStringList backups() const { return QDir(t.tmp.file("BKwizart")).entryList(QDir::Files); }
};

const QByteArray kInside = rec(1, 12, 100, 3, "0100.00", "09,00", "20240305");
const QByteArray kOutside = rec(1, 12, 100, 3, "0100.00", "09,00", "20240205");

}  // namespace

// The litres as typed (or as a report's total) and the percent text rounded once from the exact change: a change
// of exactly a half hundredth of a per cent rounds up, whatever its binary fraction.
TEST(LitresCorrection, DivisorAndPercentText) {
    struct Case {
        double r, t;
        const char* percent;  // none: refused
    };
    for (const Case& c : {Case{800, 800, "-0.00 %"}, Case{800, 808, "+1.00 %"}, Case{808, 800, "-1.00 %"},
                          Case{800, 812, "+1.50 %"}, Case{1000.75, 1000, "-0.08 %"}, Case{1000, 1000.75, "+0.08 %"},
                          Case{1000.55, 1000, "-0.06 %"}, Case{1001.75, 1000, "-0.18 %"}, Case{0, 800, nullptr},
                          Case{800, -5, nullptr}, Case{0.0000004, 800, nullptr}}) {
        SCOPED_TRACE(c.t);
        const auto r = reports::litresMillionths(c.r), t = reports::litresMillionths(c.t);
        ASSERT_TRUE(r && t);
        const auto d = reports::litresDivisor(*r, *t);
        ASSERT_EQ(d.has_value(), c.percent != nullptr);
        if (!d) continue;
        EXPECT_DOUBLE_EQ(double(d->reported) / double(d->real), c.r / c.t);
        EXPECT_EQ(d->percentText, c.percent);
    }
    EXPECT_FALSE(reports::litresMillionths(1e300));
}

TEST(LitresCorrection, HistoryPathReplacesTheArchiveOnOk) {
    Wizard w;
    w.writeArchive("VIREO.SAV", {kInside, kOutside});
    const QByteArray before = w.t.tmp.read("VIREO.SAV");
    const auto last = w.historyReport();
    ASSERT_EQ(last.lastReportTotals[4], 0.0);

    // A filter is set: the warning comes first, and its Cancel changes nothing.
    w.filters = true;
    w.t.dialogs.answer(platform::Dialogs::Cancel);
    w.runWizard(last);
    EXPECT_EQ(w.t.dialogs.shown().size(), 1);
    EXPECT_FALSE(w.report.litresCorrection.wizard);

    // 100 l reported, 80 true; Cancel of message 682 keeps the mode for the next report.
    w.filters = false;
    w.t.dialogs.type("100");
    w.t.dialogs.type("80");
    w.t.dialogs.answer(platform::Dialogs::Cancel);
    w.runWizard(last);
    EXPECT_EQ(w.t.dialogs.shown()[0].value, "100");
    EXPECT_TRUE(w.report.litresCorrection.wizard);
    EXPECT_EQ(w.report.litresCorrection.percentText, "-25.00 %");
    EXPECT_EQ(w.wizardButton, false);
    EXPECT_TRUE(w.t.dialogs.shown().last().text.endsWith("circa il -25.00 %"));
    EXPECT_EQ(w.t.tmp.read("VIREO.SAV"), before);

    // OK: the old archive in BKwizart, the corrected one in its place, newsav.txt gone, the log line. A record
    // the receiver appended after the rebuild stays.
    const QByteArray appended = rec(2, 13, 100, 3, "0050.00", "10,00", "20240306");
    w.t.dialogs.type("100");
    w.t.dialogs.type("80");
    w.t.dialogs.onNextBox([] {});
    w.t.dialogs.onNextBox([] {});
    w.t.dialogs.onNextBox([&w, &appended] { w.t.tmp.write("VIREO.SAV", w.t.tmp.read("VIREO.SAV") + appended + "\r\n"); });
    w.t.dialogs.answer(platform::Dialogs::Ok);
    w.runWizard(last);
    ASSERT_EQ(w.backups().size(), 1);
    EXPECT_TRUE(w.backups()[0].startsWith("wiz13-12-2024_10_15_30"));
    EXPECT_EQ(w.t.tmp.read("BKwizart/" + w.backups()[0]), before + appended + "\r\n");
    EXPECT_EQ(w.t.tmp.read("VIREO.SAV"),
              QByteArray(kInside).replace(20, 7, "0080.00") + "\r\n" + kOutside + "\r\n" + appended + "\r\n");
    EXPECT_FALSE(w.t.tmp.exists("tmp/newsav.txt"));
    EXPECT_FALSE(w.report.litresCorrection.wizard);
    EXPECT_TRUE(w.t.tmp.read("VIREO.LOG").contains("Parametro di correzione litri impostato! (1.25) BK:wiz13-12-2024_10_15_30"));

    // A second correction in the same second keeps both backups; a backup folder that cannot be made says ERROR
    // and leaves vireo.sav as it was, the mode on.
    w.t.dialogs.type("100");
    w.t.dialogs.type("100");
    w.t.dialogs.answer(platform::Dialogs::Ok);
    w.runWizard(last);
    EXPECT_EQ(w.backups().size(), 2);
    QDir(w.t.tmp.file("BKwizart")).removeRecursively();
    w.t.tmp.write("BKwizart", "in the way");
    const QByteArray now = w.t.tmp.read("VIREO.SAV");
    w.t.dialogs.type("100");
    w.t.dialogs.type("80");
    w.t.dialogs.answer(platform::Dialogs::Ok);
    w.runWizard(last);
    EXPECT_EQ(w.t.dialogs.shown().last().text, "ERROR");
    EXPECT_EQ(w.t.tmp.read("VIREO.SAV"), now);
    EXPECT_TRUE(w.report.litresCorrection.wizard);

    // Not numbers or not above 0: message 641, nothing changed.
    w.report.litresCorrection.reset();
    for (const char* real : {"abc", "0", "-5"}) {
        w.t.dialogs.type("100");
        w.t.dialogs.type(real);
        w.runWizard(last);
        EXPECT_EQ(w.t.dialogs.shown().last().text, "Solo numeri interi e positivi") << real;
        EXPECT_FALSE(w.report.litresCorrection.wizard);
    }

    // A rebuild that cannot read vireo.sav to its end says why and asks nothing more: the mode ends, the archive
    // stays as it was and no newsav.txt is left.
    const QByteArray unread = w.t.tmp.read("VIREO.SAV");
    w.t.dialogs.type("100");
    w.t.dialogs.type("80");
    {
        support::FileFault badSector("VIREO.SAV", support::FileFault::Read, kInside.size() + 5);
        w.runWizard(last);
    }
    EXPECT_EQ(w.t.dialogs.texts().mid(2),
              QStringList{w.t.tmp.file("VIREO.SAV") + ": " + support::FileFault::reason(support::FileFault::Read)});
    EXPECT_FALSE(w.report.litresCorrection.wizard);
    EXPECT_EQ(w.t.tmp.read("VIREO.SAV"), unread);
    EXPECT_FALSE(w.t.tmp.exists("tmp/newsav.txt"));
}

// A damaged line longer than the archive's readers keep of a line, which the user keeps (Cancel): the corrected
// archive carries it over whole, byte for byte, on both paths, and the copy counts as many records as the archive.
TEST(LitresCorrection, AKeptDamagedLineLongerThanTheReadersKeepGoesOverWhole) {
    const QByteArray damaged = "0001,0012," + QByteArray(5000, '7');
    const QByteArray record = rec(1, 12, 100, 3, "0200.00", "09,00", "20240305");
    for (const bool tank : {false, true}) {
        SCOPED_TRACE(tank ? "tank" : "history");
        Wizard w;
        w.writeArchive("VIREO.SAV", {record, damaged, kOutside});
        w.t.dialogs.answer(platform::Dialogs::Cancel);
        const auto last = tank ? w.tankReport() : w.historyReport();
        for (const char* typed : tank ? QList<const char*>{"788"} : QList<const char*>{"200", "160"}) w.t.dialogs.type(typed);
        w.t.dialogs.answer(platform::Dialogs::Cancel);  // kept again by the rebuild
        w.t.dialogs.answer(platform::Dialogs::Ok);      // the corrected archive replaces it
        w.runWizard(last);
        const QList<QByteArray> lines = w.t.tmp.read("VIREO.SAV").split('\n');
        ASSERT_EQ(lines.size(), 4) << w.t.dialogs.texts().join('\n').toStdString();
        EXPECT_EQ(lines[0].left(20), record.left(20));
        EXPECT_NE(lines[0], record + "\r");  // corrected
        EXPECT_EQ(lines[1], damaged + "\r");
        EXPECT_EQ(lines[2].left(20), kOutside.left(20));
        EXPECT_EQ(lines[3], "");
    }
}

TEST(LitresCorrection, TankPath) {
    Wizard w;
    w.writeArchive("VIREO.SAV", {rec(1, 12, 100, 3, "0200.00", "09,00", "20240305")});
    reports::ReportOutcome last = w.tankReport();  // stock 800, dispensed 200
    ASSERT_EQ(last.lastReportTotals[4], 2.0);
    last.lastReportTotals[3] = -3.4;  // as a probe's litres would stand there

    struct Case {
        const char* name;
        double rectification;
        bool asks;
    };
    for (const Case& c : {Case{"-1.9 runs", -1.9, true}, Case{"-2.0 refuses", -2.0, false}}) {
        SCOPED_TRACE(c.name);
        reports::ReportOutcome l = last;
        l.lastReportTotals[5] = c.rectification;
        w.t.dialogs.cancel();
        w.runWizard(l);
        ASSERT_EQ(w.t.dialogs.shown().size(), 1);
        EXPECT_EQ(w.t.dialogs.shown()[0].kind == support::ScriptedDialogs::Shown::Input, c.asks);
    }
    w.t.dialogs.clear();

    // The probe's -3.4 l is proposed as "0"; the stock typed equals the computed one: nothing is asked, mode off.
    w.t.dialogs.type("800");
    w.runWizard(last);
    EXPECT_EQ(w.t.dialogs.shown()[0].value, "0");
    EXPECT_EQ(w.t.dialogs.shown()[0].caption, "Ricalcolo litri usciti");
    EXPECT_EQ(w.t.dialogs.shown().size(), 1);
    EXPECT_FALSE(w.report.litresCorrection.wizard);
    EXPECT_EQ(w.wizardButton, true);

    // 788 found: D 12, T 212; Cancel of 682 leads to 670, whose OK records the level check.
    w.t.dialogs.type("788");
    w.t.dialogs.answer(platform::Dialogs::Cancel);
    w.t.dialogs.answer(platform::Dialogs::Ok);
    w.runWizard(last);
    ASSERT_EQ(w.t.dialogs.shown().size(), 3);
    EXPECT_TRUE(w.t.dialogs.shown()[1].text.endsWith("circa il +6.00 %"));
    EXPECT_TRUE(w.t.dialogs.shown()[2].text.startsWith("Vuoi inserire questa verifica del livello"));
    EXPECT_EQ(w.levelChecks, QStringList{"788"});
    EXPECT_FALSE(w.report.litresCorrection.wizard);
    EXPECT_TRUE(w.reportLines()[3].startsWith("  Parametro di correzione litri impostato! (+6.00 %)"));

    // The percent rounded once from the exact litres: R 1000.75 and 999.25 computed, 1000 found, so T 1000: 0.075 %.
    struct Exact {
        double reported, computed;
        const char* percent;
    };
    for (const Exact& c : {Exact{1000.75, 999.25, "-0.08 %"}, Exact{1000, 1000.75, "+0.08 %"},
                           Exact{808, 992, "-1.00 %"}}) {
        SCOPED_TRACE(c.percent);
        reports::ReportOutcome l = last;
        l.lastReportTotals[0] = l.lastReportTotals[1] = c.reported;
        l.lastReportTotals[2] = c.computed;
        w.t.dialogs.clear();
        w.t.dialogs.type("1000");
        w.t.dialogs.answer(platform::Dialogs::Cancel);
        w.t.dialogs.answer(platform::Dialogs::Cancel);
        w.runWizard(l);
        ASSERT_EQ(w.t.dialogs.shown().size(), 3);
        EXPECT_TRUE(w.t.dialogs.shown()[1].text.endsWith(QStringLiteral("circa il ") + c.percent))
            << w.t.dialogs.shown()[1].text.toStdString();
    }

    // A stock that is no whole number from 0 to 999,999: message 641.
    for (const char* typed : {"1000000", "-1", "12.5"}) {
        w.t.dialogs.type(typed);
        w.runWizard(last);
        EXPECT_EQ(w.t.dialogs.shown().last().text, "Solo numeri interi e positivi") << typed;
    }
}

TEST(LitresCorrection, CloudStockPage) {
    reports::CloudStockPageInput in;
    in.cloudHost = "cloud.zubox.example";
    in.machineCode = "1234";
    in.startStock = "1454.50";
    in.dataini = 20240201;
    in.datafin = 20240229;
    in.language = "IT";
    in.heading = "Report storico cisterne";
    in.notice = "Premendo OK";
    in.sending = "Invio";
    in.onlineCsv = "01/02/2024;10:15;0345;0012;123456;0020,00;03;A & B;\r\n";
    in.movements = "02,20240205,07,30,A,000200.00,00000,</textarea><script>x</script>\r\n";
    const QString page = reports::cloudStockPage(in);
    EXPECT_TRUE(page.contains("<form accept-charset=\"UTF-8\" action=\"https://cloud.zubox.example/cli/report_giacenze.php"
                              "?src=browser&cm=1234&giacini=1454.50&dataini=20240201&datafin=20240229&lingua=IT\"method="
                              "\"POST\">\r\n"));
    EXPECT_TRUE(page.contains("<textarea name=\"data\" style=\"display: none;\">01/02/2024;10:15;0345;0012;123456;0020,00;"
                              "03;A &amp; B;\r\nVARIAZIONI\r\n02,20240205,07,30,A,000200.00,00000,&lt;/textarea&gt;&lt;"
                              "script&gt;x&lt;/script&gt;\r\n</textarea>"));
    EXPECT_EQ(page.count("</textarea>"), 1);
    in.startStock = "-1.50 &x";
    EXPECT_TRUE(reports::cloudStockPage(in).contains("&giacini=-1.50%20%26x&"));
}

// Killed at any change of a file, from the rebuild's first write to the archive's replacement: after a start
// vireo.sav is as it was or corrected, never both nor half, and a backup is whole; the correction done again
// then corrects each record once.
TEST(LitresCorrection, ACorrectionKilledAtAnyPointCorrectsEachRecordOnceAfterAStart) {
    const QByteArray corrected = QByteArray(kInside).replace(20, 7, "0080.00") + "\r\n" + kOutside + "\r\n";
    int undone = 0, finished = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        Wizard w;
        w.writeArchive("VIREO.SAV", {kInside, kOutside});
        const QByteArray original = w.t.tmp.read("VIREO.SAV");
        const auto last = w.historyReport();
        const auto correct = [&w, &last] {
            w.t.dialogs.type("100");
            w.t.dialogs.type("80");
            w.t.dialogs.answer(platform::Dialogs::Ok);
            w.runWizard(last);
        };
        const auto run = support::runKilledAt(w.t.tmp.path(), n, correct, {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        platform::ChangeJournal::endLeftChanges(w.t.tmp.path());
        const QStringList saved = w.backups();
        for (const QString& backup : saved) EXPECT_EQ(w.t.tmp.read("BKwizart/" + backup), original) << backup.toStdString();
        if (w.t.tmp.read("VIREO.SAV") == original) {
            ++undone;
            EXPECT_LE(saved.size(), 1);
            correct();
        } else {
            ++finished;
            EXPECT_EQ(saved.size(), 1);
        }
        EXPECT_EQ(w.t.tmp.read("VIREO.SAV"), corrected);
        EXPECT_TRUE(QDir(w.t.tmp.path()).entryList({"wvfchange-*"}).isEmpty());
    }
    EXPECT_GT(undone, 4);
    EXPECT_GT(finished, 0);
}
