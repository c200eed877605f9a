// Whole reports as the user runs them: the real main window over a fixture folder, its archive panel's buttons
// clicked, the report window's text, report.csv, the archive and the export file compared byte for byte with the
// files in fixtures/endtoend/<case>/. WVF_UPDATE_GOLDEN=1 writes the files instead, to be checked by eye.
#include "app/AppContext.h"
#include "app/HistoryPanel.h"
#include "app/TFormComPort.h"

#include "FileFault.h"
#include "LineEnds.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>

using platform::Dialogs;

namespace {

const QString kFixtures = QStringLiteral(ENDTOEND_FIXTURES_DIR);

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void compare(const QString& golden, const QByteArray& actual) {
    SCOPED_TRACE(golden.toStdString());
    const QString path = kFixtures + QLatin1Char('/') + golden;
    if (qEnvironmentVariableIsSet("WVF_UPDATE_GOLDEN")) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(actual);
        return;
    }
    EXPECT_EQ(actual, readFile(path));
}

// The program started as usual in a folder holding the fixture archive and registries, on 15 April 2024, with
// the panel open on March 2024.
struct Program : support::RunningProgram {
    Program() {
        t.clock.set(QDateTime(QDate(2024, 4, 15), QTime(10, 0)));
        for (const char* name : {"auto.txt", "auti.txt", "listapompe.txt"})
            t.tmp.write(QLatin1String(name), readFile(support::fixturePath(QStringLiteral("reports/input/") + name)));
        t.tmp.write(QStringLiteral("VIREO.SAV"), readFile(kFixtures + QStringLiteral("/vireo.sav")));
        start("intestaReport=AUTOTRASPORTI ROSSI SRL\r\n");
        click("SpeedButtonStorico");
        find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
        find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
        panel().ComboBoxListaPompeDropDown();
    }
    app::HistoryPanel& panel() { return main().historyPanel(); }
    // The report window's lines without the blanks that pad them to the window's width.
    QByteArray reportText() {
        QString out;
        for (QString line : ctx.reportState().lines.lines()) {
            while (line.endsWith(QLatin1Char(' '))) line.chop(1);
            out += line + QLatin1Char('\n');
        }
        return out.toUtf8();
    }
    QByteArray boxes() const {
        QString out;
        for (const auto& b : t.dialogs.shown()) out += b.caption + QStringLiteral(" | ") + b.text + QLatin1Char('\n');
        return out.toUtf8();
    }
};

}  // namespace

TEST(EndToEndReport, ReportsFromThePanelButtons) {
    struct Case {
        const char* folder;
        std::function<void(Program&)> run;
        double total;
    };
    const Case cases[] = {
        {"cronologico", [](Program& p) { p.click("BitBtnCronol"); }, 1564.2},
        {"medie", [](Program& p) { p.click("BitBtnMedie"); }, 1564.2},
        {"giornalieri",
         [](Program& p) {
             p.click("BitBtnCaricoescarico");
             p.find<QLineEdit>("MaskEditPompacaricoescarico")->setText(QStringLiteral("03"));
             p.find<QLineEdit>("MaskEditTotIniziale")->setText(QStringLiteral("00100000"));
             p.click("BitBtnCaricoescaricook");
         },
         93.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        Program p;
        p.t.dialogs.answer(Dialogs::Cancel);  // the damaged line is kept
        c.run(p);
        const QString folder = QString::fromLatin1(c.folder) + QLatin1Char('/');
        compare(folder + "report.txt", p.reportText());
        compare(folder + "report.csv", p.t.tmp.read("tmp/report.csv"));
        compare(folder + "vireo.sav", p.t.tmp.read("VIREO.SAV"));
        compare(folder + "boxes.txt", p.boxes());
        const auto& totals = p.panel().lastOutcome().lastReportTotals;
        EXPECT_DOUBLE_EQ(totals[0], totals[1]);
        EXPECT_NEAR(totals[0], c.total, 0.001);
        EXPECT_EQ(totals[2] + totals[3] + totals[4] + totals[5], 0.0);
    }
}

// An archive another editor saved: every record is one whatever the lines end with (two whole records joined by a CR
// alone are two, not one damaged line), so no box asks about a line, each is in the report and in its totals, and
// the archive stays as it was.
TEST(EndToEndReport, EveryRecordCountsWhateverTheArchivesLinesEndWith) {
    const QByteArrayList records = {"0001,0012,045678,03,0030.50,08,15,20240301,000",
                                    "0002,0020,012345,01,0045.00,09,30,20240302,000",
                                    "0003,0031,087654,03,0012.00,10,00,20240303,000"};
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        Program p;
        const QByteArray archive = support::withLineEnds(records, ends);
        p.t.tmp.write(QStringLiteral("VIREO.SAV"), archive);
        p.click("BitBtnCronol");
        EXPECT_EQ(p.boxes(), QByteArray());
        const QByteArray report = p.reportText();
        for (const char* row : {"01/03/2024 08:15     0012     0001", "02/03/2024 09:30     0020     0002",
                                "03/03/2024 10:00     0031     0003", "0000087.50      Tot."})
            EXPECT_TRUE(report.contains(row)) << row << "\n" << report.toStdString();
        const auto& totals = p.panel().lastOutcome().lastReportTotals;
        EXPECT_NEAR(totals[0], 87.5, 0.001);
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), archive);
    }
}

// Consumptions exactly at `consumoMax` (50) take one path whatever their figures: 7 km on 0.14 l as 1 km on
// 0.02 l, 15.00 l in 0.3 h, 150.00 l in 3 h; none is shown nor counted in the exact lines. 7 km on 0.15 l is.
TEST(EndToEndReport, EveryConsumptionAtTheLimitIsLeftOut) {
    Program p;
    p.t.tmp.write(QStringLiteral("VIREO.SAV"), "0001,0012,010000,03,0030.00,08,00,20240301,000\r\n"
                                               "0001,0012,010007,03,0000.14,08,00,20240302,000\r\n"
                                               "0001,0020,012340,03,0030.00,08,00,20240301,000\r\n"
                                               "0001,0020,012343,03,0015.00,08,00,20240302,000\r\n"
                                               "0001,0031,010000,03,0030.00,08,00,20240301,000\r\n"
                                               "0001,0031,010001,03,0000.02,08,00,20240302,000\r\n"
                                               "0001,0031,010008,03,0000.15,08,00,20240303,000\r\n"
                                               "0001,0040,001000,03,0030.00,08,00,20240301,000\r\n"
                                               "0001,0040,001003,03,0150.00,08,00,20240302,000\r\n");
    p.ctx.state().editionName.clear();  // the plain edition, which writes the exact lines
    p.click("BitBtnMedie");
    QStringList blocks, exact;
    for (const QString& line : QString::fromUtf8(p.reportText()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("  0")) && line.mid(2, 2) != QLatin1String("01")) blocks << line.mid(48, 17);
        if (line.contains(QLatin1String("esatt")) || line.contains(QLatin1String("calcolabili"))) exact << line.section(':', -1);
    }
    EXPECT_EQ(blocks, QStringList({"   0007          ", "   0003          ", "   0001          ", "   0007   046.66 ",
                                   "   0003          "}))
        << p.reportText().toStdString();
    EXPECT_EQ(exact, QStringList({" 0", "0", " 46.66", " 7", "0"})) << p.reportText().toStdString();
}

// A read of the archive's first bytes that fails is a read error, however the next read goes: taken for an archive
// without a byte-order mark, the mark would be read as the first record's text and the report would pass for whole.
TEST(EndToEndReport, AFailedReadAtTheArchivesStartIsToldAndNothingIsReported) {
    const QByteArray archive = "\xEF\xBB\xBF" "0001,0012,045678,03,0030.50,08,15,20240301,000\r\n"
                               "0002,0020,012345,01,0045.00,09,30,20240302,000\r\n";
    Program p;
    p.t.tmp.write(QStringLiteral("VIREO.SAV"), archive);
    {
        support::FileFault sector(QStringLiteral("VIREO.SAV"), support::FileFault::Read, 0);
        sector.failOnly(1);
        p.click("BitBtnCronol");
        EXPECT_EQ(sector.hits(), 1);
    }
    const QString why = p.t.tmp.file(QStringLiteral("VIREO.SAV")) + ": " + support::FileFault::reason(support::FileFault::Read);
    EXPECT_TRUE(p.boxes().contains(why.toUtf8())) << p.boxes().toStdString();
    EXPECT_FALSE(p.reportText().contains("0012     0001")) << p.reportText().toStdString();
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), archive);
}

TEST(EndToEndReport, CancellaDatiDaStorico) {
    for (const bool yes : {true, false}) {
        SCOPED_TRACE(yes);
        Program p;
        p.find<QLineEdit>("MaskEditDalMezzo")->setText(QStringLiteral("0012"));
        p.t.dialogs.chooseFile(p.t.tmp.file("marzo"));  // the default extension is added
        p.t.dialogs.answer(Dialogs::Cancel);               // the damaged line is kept
        p.t.dialogs.answer(yes ? Dialogs::Yes : Dialogs::No);
        p.click("SpeedButtonEsportaDati");

        const QString folder = QString::fromLatin1(yes ? "esporta-si/" : "esporta-no/");
        compare(folder + "report.txt", p.reportText());
        compare(folder + "marzo.vir", p.t.tmp.read("marzo.vir"));
        compare(folder + "vireo.sav", p.t.tmp.read("VIREO.SAV"));
        compare(folder + "boxes.txt", p.boxes());
        EXPECT_FALSE(p.find<QCheckBox>("CheckBoxSalvarif")->isChecked());
        EXPECT_TRUE(p.find<QCheckBox>("CheckBoxCronologici")->isChecked());
        EXPECT_EQ(p.panel().lastOutcome().archiveReplaced, yes);
        // Without the Yes the records that were not exported wait in vireo.tmp for the next export.
        EXPECT_EQ(p.t.tmp.exists("vireo.tmp"), !yes);
        const QByteArray log = p.t.tmp.read("VIREO.LOG");
        EXPECT_EQ(log.contains("Cancellazione da storico.Dati salvati el file:" + p.t.tmp.file("marzo.vir").toUtf8()), yes);
    }
}
