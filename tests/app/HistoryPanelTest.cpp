#include "app/AppContext.h"
#include "app/HistoryPanel.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "archive/ExtendedRecordLine.h"
#include "archive/TFormAnagrafica.h"
#include "archive/TFormReport.h"
#include "messages/MessageFile.h"
#include "reports/TFormEditRifo.h"
#include "tanks/TFormStoricoCisterne.h"

#include "FileFault.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include <QtCore/QDir>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

using app::AppContext;

namespace {

// The whole program's windows over a temporary folder, the message table loaded, the clock on a fixed day.
struct Program : support::RunningProgram {
    explicit Program(QDate today = QDate(2024, 8, 15)) {
        t.clock.set(QDateTime(today, QTime(10, 0)));
        start();
    }
    app::HistoryPanel& panel() { return main().historyPanel(); }
};

}  // namespace

TEST(HistoryPanel, OpensOnLastMonthAndPresetsFollowTheClock) {
    Program p;
    p.click("SpeedButtonStorico");
    EXPECT_FALSE(p.find("SpeedButtonStorico")->isEnabled());
    EXPECT_FALSE(p.find("PanelBottoniPrincipali")->isVisibleTo(&p.main()));
    EXPECT_TRUE(p.find("PanelStorico")->isVisibleTo(&p.main()));
    auto* from = p.find<QDateEdit>("DateTimePickerStoricoDal");
    auto* to = p.find<QDateEdit>("DateTimePickerStoricoAl");
    EXPECT_EQ(from->date(), QDate(2024, 7, 1));
    EXPECT_EQ(to->date(), QDate(2024, 8, 15));

    auto* periodo = p.find<QComboBox>("ComboBoxPeriodo");
    periodo->setCurrentIndex(4);  // "Lo scorso trimestre"
    emit periodo->activated(4);
    EXPECT_EQ(from->date(), QDate(2024, 4, 1));
    EXPECT_EQ(to->date(), QDate(2024, 6, 30));
    EXPECT_EQ(p.panel().reportPeriodText(), "2024Q2");

    // Changing a date picks "Impostazione date" and keeps the quarter's text.
    from->setDate(QDate(2024, 4, 2));
    EXPECT_EQ(periodo->currentIndex(), 6);
    EXPECT_EQ(periodo->currentText(), "Impostazione date");
    EXPECT_EQ(p.panel().reportPeriodText(), "2024Q2");

    p.click("BitBtnStoricoAnnulla");
    EXPECT_TRUE(p.find("SpeedButtonStorico")->isEnabled());
    EXPECT_EQ(p.ctx.reportState().kind, archive::ReportKind::None);
}

TEST(HistoryPanel, VehicleRangeDriverAndPumpBoxes) {
    Program p;
    p.t.tmp.write("auti.txt", QStringLiteral("0003,LUCA VERDI").leftJustified(105).toLatin1() + "\r\n");
    p.t.tmp.write("listapompe.txt", "01,Serbatoio 12, nord\r\n12,Gasolio\r\n");
    auto* dal = p.find<QLineEdit>("MaskEditDalMezzo");
    auto* al = p.find<QLineEdit>("MaskEditAlMezzo");
    dal->setText(QStringLiteral("0010"));
    EXPECT_EQ(al->text(), "0010");
    al->setText(QStringLiteral("0020"));

    // Choosing a driver leaves the vehicle range alone.
    auto* autista = p.find<QComboBox>("ComboBoxScegliAutista");
    p.panel().ComboBoxScegliAutistaDropDown();
    ASSERT_EQ(autista->count(), 2);
    autista->setCurrentIndex(1);
    emit autista->activated(1);
    EXPECT_EQ(p.find<QLineEdit>("MaskEditFiltraAutista")->text(), "0003");
    EXPECT_EQ(dal->text(), "0010");
    EXPECT_EQ(al->text(), "0020");
    // A registry with a bad sector: the list stays as it was, and the box names the file and the reason.
    p.t.dialogs.clear();
    {
        const support::FileFault bad("auti.txt", support::FileFault::Read, 50);
        p.panel().ComboBoxScegliAutistaDropDown();
    }
    EXPECT_EQ(autista->findText("0003,LUCA VERDI"), autista->count() - 1);
    ASSERT_EQ(p.t.dialogs.texts().size(), 1);
    EXPECT_TRUE(p.t.dialogs.texts()[0].contains("auti.txt") &&
                p.t.dialogs.texts()[0].contains(support::FileFault::reason(support::FileFault::Read)));

    // A pump matches its list item by the number it begins with.
    auto* pompe = p.find<QComboBox>("ComboBoxListaPompe");
    p.panel().ComboBoxListaPompeDropDown();
    p.find<QLineEdit>("MaskEditStoricoPompa")->setText(QStringLiteral("12"));
    EXPECT_EQ(pompe->currentText(), "12,Gasolio");
    EXPECT_EQ(p.find<QLineEdit>("MaskEditStoricoPompaA")->text(), "12");
    p.find<QLineEdit>("MaskEditStoricoPompa")->setText(QStringLiteral("7"));
    EXPECT_EQ(pompe->currentIndex(), -1);
    EXPECT_EQ(pompe->currentText(), "");

    // The job box refuses numbers the archive code cannot carry.
    auto* job = p.find<QLineEdit>("MaskEditStoricoCommessa");
    job->setText(QStringLiteral("128"));
    p.panel().MaskEditStoricoCommessaExit();
    EXPECT_EQ(job->text(), "000");
    EXPECT_EQ(p.t.dialogs.texts().back(), "Il numero di commessa deve essere nell'intervallo: 1-99");
}

TEST(HistoryPanel, MedieFillsTheRequestAndRunsTheEngine) {
    Program p;
    p.t.tmp.write("VIREO.SAV", "0007,0345,012000,03,0040.00,08,30,20240705,000\r\n");
    p.ctx.settings().intestaReport = QStringLiteral("Flotta Nord");
    p.click("SpeedButtonStorico");
    p.find<QLineEdit>("MaskEditDalMezzo")->setText(QStringLiteral("0345"));
    p.click("BitBtnMedie");

    EXPECT_EQ(p.ctx.reportState().kind, archive::ReportKind::Archive);
    const reports::ReportRequest r = p.panel().request(reports::ReportArchive::Cumulative);
    EXPECT_TRUE(r.averages);
    EXPECT_FALSE(r.chronological);
    EXPECT_FALSE(r.loadUnload);
    EXPECT_EQ(r.vehicleFrom, "0345");
    EXPECT_EQ(r.vehicleTo, "0345");
    EXPECT_EQ(r.fromDate, QDate(2024, 7, 1));
    EXPECT_EQ(r.toDate, QDate(2024, 8, 15));
    EXPECT_EQ(r.toTime, QTime(23, 59, 59));
    EXPECT_EQ(r.driver, "    ");
    // The engine ran over vireo.sav: the report window holds its opening lines and report.csv was written.
    EXPECT_TRUE(p.panel().lastOutcome().ran);
    ASSERT_FALSE(p.ctx.reportState().lines.lines().isEmpty());
    EXPECT_EQ(p.ctx.reportState().lines.lines().front().trimmed(), "Flotta Nord");
    EXPECT_TRUE(QFile::exists(p.t.tmp.path() + "/tmp/report.csv"));

    // "Ultimi Dati Acquisiti" reports vireo.ult in the mode last chosen.
    p.click("SpeedButtonUltimiDati");
    EXPECT_EQ(p.ctx.reportState().kind, archive::ReportKind::LastData);
    EXPECT_TRUE(p.find<QAbstractButton>("CheckBoxMedie")->isChecked());
    EXPECT_TRUE(p.t.dialogs.texts().back().startsWith("vireo.ult"));
}

// A last download larger than any download writes (a sparse 2 GiB VIREO.ULT another account planted): refused
// unread, told once with its length and the bound; the program goes on.
TEST(HistoryPanel, ALastDownloadPastItsBoundIsToldOnceAndNotRead) {
    Program p;
    QFile planted(p.t.tmp.file("VIREO.ULT"));
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly) && planted.resize(qint64(2) << 30));
    planted.close();
    p.t.dialogs.clear();
    p.click("SpeedButtonUltimiDati");
    const QStringList told = p.t.dialogs.texts();
    ASSERT_EQ(told.size(), 1) << told.join("\n").toStdString();
    EXPECT_TRUE(told[0].contains("VIREO.ULT") && told[0].contains("2147483648")) << told[0].toStdString();
    EXPECT_FALSE(p.panel().lastOutcome().ran);
    p.click("SpeedButtonStorico");
    EXPECT_TRUE(p.find<QWidget>("SpeedButtonUltimiDati")->isEnabled());
}

namespace {

// A figure of the process from /proc/self/<file>: its line "<key>: <number>".
qint64 processFigure(const char* file, const char* key) {
    QFile f(QStringLiteral("/proc/self/") + QLatin1String(file));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(QByteArray(key) + ':')) return line.mid(qstrlen(key) + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

}  // namespace

// The cumulative archive only grows, so no length refuses it; a line past any record's length (a sparse 2 GiB
// hole another account planted between two records) is one damaged line, told once, and costs the reports neither
// its reading nor its memory: every record before and after it is read, exported and kept.
TEST(HistoryPanel, AnArchiveLineOfGigabytesIsToldOnceAndCostsNeitherItsReadingNorItsMemory) {
    Program p;
    const QByteArray before = "0007,0345,012000,03,0040.00,08,30,20240705,000";
    const QByteArray after = "0007,0346,013000,03,0050.00,09,30,20240706,000";
    const qint64 hole = qint64(2) << 30;
    {
        QFile planted(p.t.tmp.file("VIREO.SAV"));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
        planted.write(before + "\r\n");
        ASSERT_TRUE(planted.resize(hole) && planted.seek(hole));
        planted.write("\r\n" + after + "\r\n");
    }
    const qint64 read = processFigure("io", "rchar"), peak = processFigure("status", "VmHWM");
    ASSERT_GT(read, 0);
    ASSERT_GT(peak, 0);

    p.click("SpeedButtonStorico");
    p.find<QLineEdit>("MaskEditDalMezzo")->setText(QStringLiteral("0346"));
    p.t.dialogs.clear();
    p.t.dialogs.chooseFile(p.t.tmp.file("luglio.vir"));
    p.t.dialogs.answer(platform::Dialogs::Ok);  // the damaged line is marked deleted
    p.t.dialogs.answer(platform::Dialogs::No);  // the archive stays as it is
    p.click("SpeedButtonEsportaDati");

    const QStringList told = p.t.dialogs.texts();
    EXPECT_EQ(told.filter("errore nel formato del file").size(), 1) << told.join("\n").toStdString();
    EXPECT_EQ(p.t.tmp.read("luglio.vir"), after + "\r\n");
    EXPECT_EQ(p.t.tmp.read("vireo.tmp"), before + "\r\n");
    EXPECT_EQ(p.ctx.reportState().lines.lines().filter("06/07/2024 09:30").size(), 1);
    QFile archive(p.t.tmp.file("VIREO.SAV"));
    ASSERT_TRUE(archive.open(QIODevice::ReadOnly) && archive.seek(before.size() + 2));
    EXPECT_EQ(archive.read(1), "*");
    EXPECT_EQ(archive.size(), hole + after.size() + 4);
    // What the run read and held is that of the records, not of the hole: a few megabytes at most.
    EXPECT_LT(processFigure("io", "rchar") - read, qint64(64) << 20);
    EXPECT_LT(processFigure("status", "VmHWM") - peak, qint64(256) << 10);  // KiB
}

TEST(HistoryPanel, EventLogButtonAndItsMissingFile) {
    Program p;
    p.click("SpeedButtonLogFile");
    EXPECT_EQ(p.t.dialogs.texts().back(), "File degli eventi non trovato.");
    p.t.log.logEvent(0, QStringLiteral("Start program:"));
    p.click("SpeedButtonLogFile");
    EXPECT_EQ(p.ctx.reportState().kind, archive::ReportKind::EventLog);
    ASSERT_EQ(p.ctx.reportState().lines.size(), 1);
    EXPECT_TRUE(p.ctx.reportState().lines.lines().front().contains("Start program:"));
}

namespace {

// An archive report of one refuelling, its line chosen in the report window with Enter: the record editor it opens.
TFormEditRifo* openRecordEditorFromAReportLine(Program& p) {
    auto& state = p.ctx.reportState();
    state.kind = archive::ReportKind::Archive;
    p.t.tmp.write("vireo.sav", "0007,0345,012000,03,0040.00,08,30,20240305,000\r\n");
    state.lines.resetLineCount();
    state.lines.addReportLine(QString(), -1);
    state.lines.addReportLine(QStringLiteral("  05/03/2024 08:30 0007      012000      0040.00"), 0);
    p.find<QAbstractButton>("CheckBoxMedie")->setChecked(true);
    TFormReport* window = p.ctx.windows().formReport;
    window->selectLine(1);
    QTest::keyClick(window->findChild<QListView*>(QStringLiteral("Memo")), Qt::Key_Return);
    return p.ctx.windows().formEditRifo;
}

}  // namespace

TEST(HistoryPanel, AReportLineOpensTheRecordEditor) {
    Program p;
    TFormEditRifo* editor = openRecordEditorFromAReportLine(p);
    ASSERT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->findChild<QLineEdit*>(QStringLiteral("MaskEditKm"))->text(), "012000");
    EXPECT_EQ(editor->reportLineIndex(), 1);
}

// A save from a report line whose record vireo.sav no longer holds at that place (another refuelling stands there):
// nothing is written, and the box is the known one with the time and date found there, then the reason.
TEST(HistoryPanel, ASaveFromAStaleReportLineShowsTheColumnsFoundAndWritesNothing) {
    Program p;
    TFormEditRifo* editor = openRecordEditorFromAReportLine(p);
    ASSERT_TRUE(editor->isVisible());
    auto* km = editor->findChild<QLineEdit*>(QStringLiteral("MaskEditKm"));
    km->setCursorPosition(0);
    QTest::keyClicks(km, QStringLiteral("012400"));

    const QByteArray changed = "0007,0345,012000,03,0040.00,09,45,20240306,000\r\n";
    p.t.tmp.write("vireo.sav", changed);
    p.t.dialogs.clear();
    QTest::mouseClick(editor->findChild<QPushButton*>(QStringLiteral("BitBtnSalvaModifiche")), Qt::LeftButton);
    EXPECT_EQ(p.t.tmp.read("vireo.sav"), changed);
    ASSERT_FALSE(p.t.dialogs.texts().isEmpty());
    EXPECT_TRUE(p.t.dialogs.texts()[0].startsWith("MEMO COMPONENT MEMORY FULL ERROR!!!:\n09,45,20240306\n"))
        << qPrintable(p.t.dialogs.texts()[0]);
    EXPECT_TRUE(p.t.dialogs.texts()[0].contains("Nulla e' stato scritto")) << qPrintable(p.t.dialogs.texts()[0]);
}

// "Cancella dati da storico" for March over an archive whose second and third records are the same refuelling: the
// report lists it once, but both copies leave vireo.sav, so both are in the export file, as they were read.
TEST(HistoryPanel, ExportAndDeleteKeepsAnExactDuplicateInTheExportFile) {
    Program p(QDate(2024, 4, 10));
    const QList<QByteArray> records = {
        "0007,0345,012000,03,0040.00,08,30,20240305,000", "0007,0345,012300,03,0030.00,09,15,20240310,000",
        "0007,0345,012300,03,0030.00,09,15,20240310,000", "0007,0345,012100,03,0020.00,10,00,20240220,000",
        "0008,0346,005000,01,0050.00,11,00,20240312,000", "0008,0346,005400,01,0045.00,12,00,20240318,000",
        "0007,0345,012700,03,0035.00,13,00,20240325,000"};
    QByteArray archive, exported;
    for (const QByteArray& r : records) {
        archive += r + "\r\n";
        if (!r.endsWith("20240220,000")) exported += r + "\r\n";
    }
    p.t.tmp.write("vireo.sav", archive);
    p.click("SpeedButtonStorico");
    p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
    p.find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
    p.t.dialogs.clear();
    p.t.dialogs.chooseFile(p.t.tmp.file("export.vir"));
    p.t.dialogs.answer(platform::Dialogs::Yes);
    p.click("SpeedButtonEsportaDati");
    EXPECT_EQ(p.t.tmp.read("export.vir"), exported) << qPrintable(p.t.dialogs.texts().join("\n"));
    EXPECT_EQ(p.t.tmp.read("vireo.sav"), records[3] + "\r\n");
}

TEST(HistoryPanel, RegistryListingOpensWithTheReportTitle) {
    Program p;
    ASSERT_FALSE(p.ctx.state().reportTitleLine.isEmpty());
    p.click("SpeedButtonAutomezzi");
    TFormAnagrafica* editor = p.ctx.windows().formAnagrafica;
    ASSERT_TRUE(editor && editor->isVisible());
    support::control<QAbstractButton>(*editor, "BitBtnElenca")->click();
    const QStringList lines = p.ctx.reportState().lines.lines();
    ASSERT_GE(lines.size(), 3);
    EXPECT_EQ(lines[0].trimmed(), "");
    EXPECT_EQ(lines[1].trimmed(), p.ctx.state().reportTitleLine.trimmed());
}

// The registry editor open on the vehicles with a row added and not saved, then the "Autisti" button: the close
// question decides what becomes of the vehicles' change (saved into auto.txt, let go, or kept with the window on
// the vehicles), and the window then edits the drivers. "Salva" after it never puts a vehicle into auti.txt, and
// no box speaks of another station.
TEST(HistoryPanel, TheDriversButtonOverAnOpenVehicleWindowEditsTheDrivers) {
    const auto line = [](const char* number, const char* name) {
        return QByteArray(number) + ',' + QByteArray(name).leftJustified(40, ' ') + ',' + QByteArray(50, ' ') + ',' +
               number + ", , \r\n";
    };
    const QByteArray vehicle = line("0001", "FIAT"), driver = line("0001", "ROSSI"), added = line("0002", "NUOVO");
    struct Case {
        const char* name;
        int answer;  // to the close question
        QByteArray vehicles;
        bool onDrivers;
    };
    const Case cases[] = {
        {"saved into the vehicles", platform::Dialogs::Yes, vehicle + added, true},
        {"let go", platform::Dialogs::No, vehicle, true},
        {"kept: the window stays on the vehicles and saves them", platform::Dialogs::Cancel, vehicle + added, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.t.tmp.write("auto.txt", vehicle);
        p.t.tmp.write("auti.txt", driver);
        p.click("SpeedButtonAutomezzi");
        TFormAnagrafica* editor = p.ctx.windows().formAnagrafica;
        ASSERT_TRUE(editor && editor->isVisible());
        auto* grid = support::control<QTableWidget>(*editor, "StringGridAutoMezzi");
        support::control<QAbstractButton>(*editor, "BitBtnNuovo")->click();
        ASSERT_EQ(grid->rowCount(), 2);
        grid->item(1, 1)->setText("NUOVO");
        p.t.dialogs.clear();
        p.t.dialogs.answer(c.answer);
        p.click("SpeedButtonAutisti");
        EXPECT_TRUE(editor->isVisible());
        EXPECT_EQ(editor->windowTitle(), p.ctx.messages().text(c.onDrivers ? 90 : 89));
        EXPECT_EQ(editor->hasUnsavedChanges(), !c.onDrivers);
        support::control<QAbstractButton>(*editor, "BitBtnSalvaModifiche")->click();
        EXPECT_EQ(grid->item(0, 1)->text(), c.onDrivers ? "ROSSI" : "FIAT");
        EXPECT_EQ(p.t.tmp.read("auto.txt"), c.vehicles);
        EXPECT_EQ(p.t.tmp.read("auti.txt"), driver);
        const QStringList told = p.t.dialogs.texts();
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told[0], p.ctx.messages().text(297));
        EXPECT_TRUE(told.filter("altra postazione").isEmpty()) << told.join("|").toStdString();
    }
}

TEST(HistoryPanel, TheEditionImageOpensItsManualOnTheMakersHost) {
    Program p;
    QTest::mouseClick(p.find<QWidget>("ImageFluvexa"), Qt::LeftButton);
    EXPECT_EQ(p.t.urls.opened, QStringList{"http://www.vireo.example/documenti/rovuredizo.pdf"});
}

TEST(HistoryPanel, StatisticsButtons) {
    Program p(QDate(2024, 11, 15));
    p.click("SpeedButtonStorico");
    auto* salva = p.find<QAbstractButton>("CheckBoxSalvarif");

    // "Cancella dati da storico" cancelled: nothing set, nothing run.
    p.t.dialogs.cancel();
    p.click("SpeedButtonEsportaDati");
    EXPECT_FALSE(salva->isChecked());
    EXPECT_FALSE(QFile::exists(p.t.tmp.path() + "/tmp/report.csv"));
    EXPECT_EQ(p.ctx.reportState().kind, archive::ReportKind::None);

    // The export's chronological list leaves the wizard off.
    p.t.tmp.write("VIREO.SAV", "0007,0345,012000,03,0040.00,08,30,20241105,000\r\n");
    auto* wizard = p.ctx.windows().formReport->findChild<QAbstractButton*>("SpeedButtonBacchetta");
    p.click("BitBtnCronol");
    EXPECT_TRUE(wizard->isEnabled());
    p.t.dialogs.chooseFile(p.t.tmp.path() + "/saved.vir");
    p.t.dialogs.answer(platform::Dialogs::No);
    p.click("SpeedButtonEsportaDati");
    EXPECT_FALSE(wizard->isEnabled());

    // TARN TQ55 with its register: no period chosen, message 737 and nothing started.
    int registerReports = 0, registerShown = 0;
    p.panel().tankRegisterReport = [&] { ++registerReports; };
    p.panel().showTankRegister = [&] { ++registerShown; };
    p.ctx.state().editionName = "TARN TQ55";
    p.ctx.settings().registroSpagna = "SI";
    p.t.tmp.write("fiscalog.exe", "#!/bin/sh\necho \"$@\" > args.txt\n");
    QFile::setPermissions(p.t.tmp.file("fiscalog.exe"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    p.t.dialogs.clear();
    p.click("BitBtnMedieVirPass");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList{p.ctx.messages().text(737)});
    EXPECT_EQ(registerReports, 0);
    EXPECT_FALSE(p.t.tmp.exists("args.txt"));

    // Last quarter: the tank register report, then the register program with ATTIVO and the period.
    auto* periodo = p.find<QComboBox>("ComboBoxPeriodo");
    periodo->setCurrentIndex(reports::panel::LastQuarter);
    p.panel().ComboBoxPeriodoChange();
    ASSERT_EQ(p.panel().reportPeriodText(), "2024Q3");
    p.click("BitBtnMedieVirPass");
    EXPECT_EQ(registerReports, 1);
    EXPECT_EQ(p.t.tmp.read("args.txt"), "ATTIVO 2024Q3\n");

    // Another edition without the averages: the tank register window.
    p.ctx.state().editionName = "Vireo";
    p.click("BitBtnMedieVirPass");
    EXPECT_EQ(registerShown, 1);

    // With them: the pass-device averages over vireo.sap, and report lines open the pass viewer.
    p.ctx.settings().virPassButton = "SI";
    p.t.tmp.write("vireo.sap", "");
    p.t.dialogs.answer(platform::Dialogs::No);  // no pass device: the product page is not wanted
    p.click("BitBtnMedieVirPass");
    EXPECT_TRUE(p.find<QAbstractButton>("CheckBoxMedie")->isChecked());
    EXPECT_FALSE(p.find<QAbstractButton>("CheckBoxCronologici")->isChecked());
    EXPECT_TRUE(p.ctx.reportState().passAveragesMode);
    EXPECT_EQ(p.ctx.reportState().kind, archive::ReportKind::Archive);
    EXPECT_TRUE(p.ctx.reportState().lines.lines().filter("Medie VirPass").size() == 1);
    EXPECT_EQ(p.t.dialogs.shown().last().caption, "Info VirPass");
    EXPECT_EQ(p.panel().lastOutcome().lastReportTotals[4], -1.0);
}

TEST(HistoryPanel, ReportWindowWizardAndCloudPage) {
    Program p;
    p.t.tmp.write("VIREO.SAV", "0007,0345,012000,03,0040.00,08,30,20240705,000\r\n");
    p.click("SpeedButtonStorico");
    p.click("BitBtnCronol");
    auto* report = p.ctx.windows().formReport;

    // The wizard button leads to the wizard over the last report: its first box proposes the total.
    p.t.dialogs.clear();
    p.t.dialogs.cancel();
    report->findChild<QAbstractButton*>("SpeedButtonBacchetta")->click();
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_EQ(p.t.dialogs.shown()[0].caption, "Ricalcolo litri");
    EXPECT_EQ(p.t.dialogs.shown()[0].value, "40");

    // The cloud report writes storicocisterne.html from the two files and opens it.
    p.t.tmp.write("reportOnline.csv", "05/07/2024;08:30;0345;0007;012000;0040.00;03;\r\n");
    p.t.tmp.write("storicoMovimentiOnline.txt", "02,20240705,07,30,A,000200.00,00000,DDT\r\n");
    report->findChild<QAbstractButton*>("BitBtnCloudReport")->click();
    const QString page = p.ctx.settings().localTmpFiles + "storicocisterne.html";
    ASSERT_EQ(p.t.urls.opened, QStringList{page});
    QFile f(page);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_TRUE(f.readAll().contains("0040.00;03;\r\nVARIAZIONI\r\n02,20240705"));
}

TEST(HistoryPanel, TheWizardKeepsEachRecordOnceOverCycledReports) {
    const auto record = [](int vehicle, int pump, const char* litres, const char* date) {
        return QString::asprintf("0007,%04d,012000,%02d,%s,08,30,%s,000", vehicle, pump, litres, date).toLatin1();
    };
    const QList<QByteArray> lines = {record(1, 1, "0050.00", "20240305"), record(2, 2, "0030.00", "20240306"),
                                     record(1, 1, "0040.00", "20240220"), record(1, 2, "0020.00", "20240307"),
                                     record(9, 1, "0010.00", "20240308")};  // vehicle 9: in no group
    QByteArray archive;
    for (const QByteArray& l : lines) archive += l + "\r\n";
    // Every record of March (on `pump`, when one is locked) with its litres divided by 1.25 (100 reported, 80
    // true); the others as they were.
    const auto corrected = [&](const QByteArray& pump) {
        QByteArray out;
        for (const QByteArray& l : lines)
            out += (l.mid(34, 6) == "202403" && (pump.isEmpty() || l.mid(17, 2) == pump)
                        ? QByteArray(l).replace(20, 7, QByteArray::number(l.mid(20, 7).toDouble() * 0.8, 'f', 2).rightJustified(7, '0'))
                        : l) +
                   "\r\n";
        return out;
    };
    const auto vehicle = [](int n, const char* group) {
        return QString::asprintf("%04d,", n).toLatin1() + QByteArray("Mezzo").leftJustified(40, ' ') + "," +
               QByteArray(group).leftJustified(50, ' ') + QString::asprintf(",%04d, , \r\n", n).toLatin1();
    };

    struct Case {
        const char* name;
        bool everyPump, groupCycle;
        const char* total;  // the report's total the wizard proposes
        QByteArray soloPompa = {};
        int pumpSections = 0;  // sub-reports naming the locked pump
    };
    // Single-pump mode locks every sub-report on pump 02: the pump cycle must not count its refuellings once per
    // pump of the archive.
    for (const Case& c : {Case{"pump cycle", true, false, "110"}, Case{"group cycle", false, true, "100"},
                          Case{"both", true, true, "100"}, Case{"single pump", true, false, "50", "02", 1}}) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        p.t.clock.set(QDateTime(QDate(2024, 4, 15), QTime(10, 0)));
        p.t.tmp.write("auto.txt", vehicle(1, "ALFA") + vehicle(2, "BETA"));
        p.t.tmp.write("gruppi.txt", "ALFA\r\nBETA\r\n");
        p.t.tmp.write("VIREO.SAV", archive);
        p.start(c.soloPompa.isEmpty() ? QByteArray() : "soloPompa=" + c.soloPompa + "\r\n");
        p.click("SpeedButtonStorico");
        p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
        p.find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
        p.find<QAbstractButton>("CheckBoxTutteLePompe")->setChecked(c.everyPump);
        if (c.groupCycle) {
            auto* group = p.find<QComboBox>("ComboBoxGruppo");
            p.main().historyPanel().ComboBoxGruppoEnter();
            group->setCurrentIndex(group->findText("<Cicla tutti i gruppi>"));
            p.main().historyPanel().ComboBoxGruppoExit();
        }
        p.click("BitBtnCronol");
        if (c.pumpSections) {
            EXPECT_EQ(p.ctx.reportState().lines.lines().filter(" sulla pompa" + c.soloPompa + "-" + c.soloPompa).size(),
                      c.pumpSections);
        }

        // The cycles count as filters: the warning comes first. Then 100 reported, 80 true, OK.
        p.t.dialogs.clear();
        p.t.dialogs.answer(platform::Dialogs::Ok);
        p.t.dialogs.type("100");
        p.t.dialogs.type("80");
        p.t.dialogs.answer(platform::Dialogs::Ok);
        p.ctx.windows().formReport->findChild<QAbstractButton*>("SpeedButtonBacchetta")->click();
        ASSERT_GE(p.t.dialogs.shown().size(), 2);
        EXPECT_TRUE(p.t.dialogs.shown()[0].text.contains("una sola volta"));
        EXPECT_EQ(p.t.dialogs.shown()[1].value, c.total);

        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), corrected(c.soloPompa)) << p.t.dialogs.texts().join(" | ").toStdString();
        const QStringList backups = QDir(p.t.tmp.file("BKwizart")).entryList(QDir::Files);
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(p.t.tmp.read("BKwizart/" + backups[0]), archive);
        EXPECT_FALSE(p.ctx.reportState().litresCorrection.wizard);
    }
}

// A pump cycle started with pumps 01 to 10 typed: the sub-report of pump 1 takes pump 1 alone, so the refuellings
// of pumps 2 and 3 count once, in their own sub-reports and in the grand total.
TEST(HistoryPanel, APumpCycleFromATypedPumpRangeCountsEachRefuellingOnce) {
    Program p;
    p.t.tmp.write("VIREO.SAV", "0007,0010,012000,01,0010.00,08,30,20240305,000\r\n"
                               "0007,0010,012100,02,0020.00,09,30,20240306,000\r\n"
                               "0007,0010,012200,03,0040.00,10,30,20240307,000\r\n");
    p.click("SpeedButtonStorico");
    p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
    p.find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
    p.find<QLineEdit>("MaskEditStoricoPompa")->setText(QStringLiteral("01"));
    p.find<QLineEdit>("MaskEditStoricoPompaA")->setText(QStringLiteral("10"));
    p.find<QAbstractButton>("CheckBoxTutteLePompe")->setChecked(true);
    p.click("BitBtnCronol");
    const QStringList lines = p.ctx.reportState().lines.lines();
    for (const char* range : {"01-01", "02-02", "03-03"})
        EXPECT_EQ(lines.filter(QStringLiteral(" sulla pompa") + range).size(), 1) << range;
    EXPECT_TRUE(lines.filter(" sulla pompa01-10").isEmpty());
    EXPECT_EQ(lines.filter("Tot.").last().trimmed(), "0000070.00      Tot.") << qPrintable(lines.join('\n'));
}

// The wizard's rebuild shows corrected litres, but a copy is one refuelling stored twice: two refuellings at the
// meter's limit (655.35 l, a value no copy test takes) or of two stored litres that correct alike stay two. The
// rebuild removes neither and warns of neither, Cancel leaves vireo.sav as it was and OK keeps both, corrected.
// The same from the chronological list, the averages and the tank report (whose 100 l found make the same change).
TEST(HistoryPanel, TheWizardJudgesCopiesByTheRecordsAsStored) {
    const auto record = [](int driver, int vehicle, const char* reading, int pump, const char* litres, const char* time,
                           const char* date) {
        return QString::asprintf("%04d,%04d,%s,%02d,%s,%s,%s,000", driver, vehicle, reading, pump, litres, time, date)
            .toLatin1();
    };
    struct Fixture {
        const char* name;
        QList<QByteArray> records;
        QList<QByteArray> corrected;  // each record's litres after OK
        QByteArray settings;
        double total;                 // what the plain report counts
        const char *reported, *real;  // typed on the history path
        const char* stock;            // the tank's level check before March; 100 l are found at its end
    };
    const QByteArray limit = record(2, 12, "005000", 2, "0655.35", "10,00", "20240315");
    const Fixture fixtures[] = {
        // 1340.70 l reported, 1474.77 true: 234.07 l computed at the end of March, 100 found. 655.35 l correct to
        // 720.885 exactly, a half hundredth: 720.89.
        {"meter limit", {record(1, 10, "010000", 1, "0030.00", "08,00", "20240302"), limit, limit},
         {"0033.00", "0720.89", "0720.89"}, "doppiWarning=SI\r\n", 1340.70, "1340.70", "1474.77", "001574.77"},
        // 20.01 l reported, 2 true: 81.99 l computed, 100 found; 10.00 and 10.01 both become 1.00.
        {"litres alike once corrected",
         {record(2, 12, "005000", 2, "0010.00", "10,00", "20240315"),
          record(2, 12, "005000", 2, "0010.01", "10,00", "20240315")},
         {"0001.00", "0001.00"}, {}, 20.01, "20.01", "2", "000102.00"},
    };
    enum Report { Chronological, Averages, Tank };
    // One run of the program: the report, then the wizard answered OK or Cancel.
    const auto run = [](const Fixture& f, Report kind, bool ok) {
        QByteArray archive, corrected;
        for (qsizetype k = 0; k < f.records.size(); ++k) {
            archive += f.records[k] + "\r\n";
            corrected += QByteArray(f.records[k]).replace(20, 7, f.corrected[k]) + "\r\n";
        }
        // Each line of the two repeated refuellings, in any of the three reports.
        const QRegularExpression listed("15/03/2024 10:00 .* -?" + QRegularExpression::escape(f.corrected.last()) + ' ');
        support::RunningProgram p;
        p.t.clock.set(QDateTime(QDate(2024, 4, 15), QTime(10, 0)));
        p.t.tmp.write("VIREO.SAV", archive);
        p.t.tmp.write("listacisterne.txt", "01,Gasolio\r\n");
        p.t.tmp.write("storicomovimenti.txt", QByteArray("01,20240229,23,00,S,") + f.stock + ",00000,a\r\n");
        p.start(f.settings + "InfoStoricoCisterne=NO\r\n");
        ASSERT_TRUE(p.ctx.pumps().setTank(2, 1));
        p.t.dialogs.clear();
        if (kind == Tank) {
            auto& tanks = *p.ctx.windows().formStoricoCisterne;
            tanks.show();
            auto* list = support::control<QComboBox>(tanks, "ComboBoxListaCisterne");
            list->setCurrentIndex(list->findText("01,Gasolio"));
            tanks.ComboBoxListaCisterneChange();
            support::control<QDateEdit>(tanks, "ComboDatePickerReportDa")->setDate(QDate(2024, 3, 1));
            support::control<QDateEdit>(tanks, "ComboDatePickerReportA")->setDate(QDate(2024, 3, 31));
            support::control<QPushButton>(tanks, "BitBtnReportCisterne")->click();
        } else {
            p.click("SpeedButtonStorico");
            p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
            p.find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
            p.click(kind == Chronological ? "BitBtnCronol" : "BitBtnMedie");
        }
        // The plain report counts both and asks nothing.
        ASSERT_TRUE(p.t.dialogs.shown().isEmpty()) << p.t.dialogs.texts().join(" | ").toStdString();
        EXPECT_DOUBLE_EQ(p.main().historyPanel().lastOutcome().lastReportTotals[0], f.total);
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), archive);

        if (kind == Tank) {
            p.t.dialogs.type("100");
        } else {
            p.t.dialogs.type(f.reported);
            p.t.dialogs.type(f.real);
        }
        QStringList rebuilt;
        p.t.dialogs.onNextBox([] {});
        if (kind != Tank) p.t.dialogs.onNextBox([] {});
        p.t.dialogs.onNextBox([&] { rebuilt = p.ctx.reportState().lines.lines(); });
        p.t.dialogs.answer(ok ? platform::Dialogs::Ok : platform::Dialogs::Cancel);
        if (kind == Tank && !ok) p.t.dialogs.answer(platform::Dialogs::Cancel);  // no level check recorded
        p.ctx.windows().formReport->findChild<QAbstractButton*>("SpeedButtonBacchetta")->click();

        // The rebuild lists both refuellings corrected, and the only box after the numbers is the question.
        EXPECT_EQ(rebuilt.filter(listed).size(), 2) << rebuilt.join('\n').toStdString();
        const QList<support::ScriptedDialogs::Shown> shown = p.t.dialogs.shown();
        const int asked = kind == Tank ? 1 : 2;
        ASSERT_GT(shown.size(), asked) << p.t.dialogs.texts().join(" | ").toStdString();
        EXPECT_TRUE(shown[asked].text.startsWith(p.ctx.messages().text(682))) << shown[asked].text.toStdString();
        if (!ok) {
            EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), archive);
            return;
        }
        EXPECT_EQ(shown.size(), asked + 1) << p.t.dialogs.texts().join(" | ").toStdString();
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), corrected);
        const QStringList backups = QDir(p.t.tmp.file("BKwizart")).entryList(QDir::Files);
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(p.t.tmp.read("BKwizart/" + backups[0]), archive);
    };
    for (const Fixture& f : fixtures)
        for (const Report kind : {Chronological, Averages, Tank})
            for (const bool ok : {false, true}) {
                SCOPED_TRACE(QString::asprintf("%s, report %d, %s", f.name, int(kind), ok ? "OK" : "Cancel")
                                 .toStdString());
                run(f, kind, ok);
            }
}

// The pass-device averages delete a copy, the same refuelling at the same pump, and never a refuelling that a
// vehicle made at another pump in the same minute with the same litres.
TEST(HistoryPanel, PassDeviceAveragesKeepARefuellingAtAnotherPump) {
    const auto sap = [](int pump, quint32 metres) {
        archive::ArchiveRecordLine r{1, 1, 1000, pump, 50.0, 8, 0, 2024, 3, 2, 0};
        archive::ExtendedFields f;
        f.layout = 1;
        f.odometer = metres;
        f.engineSeconds = 3600;
        return archive::lines::extendedLine(r, f).toLatin1() + "\r\n";
    };
    struct Case {
        const char* name;
        int secondPump;
        int marked;  // lines marked deleted
    };
    for (const Case& c : {Case{"another pump", 2, 0}, Case{"the same pump", 1, 1}}) {
        SCOPED_TRACE(c.name);
        Program p(QDate(2024, 3, 20));
        p.ctx.settings().virPassButton = "SI";
        const QByteArray archive = sap(1, 1000) + sap(c.secondPump, 2000);
        p.t.tmp.write("vireo.sap", archive);
        p.click("SpeedButtonStorico");
        p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
        p.t.dialogs.clear();
        p.click("BitBtnMedieVirPass");
        EXPECT_TRUE(p.t.dialogs.shown().isEmpty()) << p.t.dialogs.texts().join(" | ").toStdString();
        const QByteArray disk = p.t.tmp.read("vireo.sap");
        EXPECT_EQ(disk.count('*'), c.marked);
        if (c.marked == 0) {
            EXPECT_EQ(disk, archive);
        }
    }
}

TEST(HistoryPanel, ImportButtonAppendsTheChosenFileToTheArchive) {
    Program p;
    const QByteArray old = "0001,0001,000001,01,0001.00,01,01,20200101,000\r\n";
    const QByteArray saved = "0012,0345,123456,03,0045.50,14,05,20240131,000\r\n"
                             "----,0345,123457,03,0010.00,15,05,20240131,000\r\n";
    p.t.tmp.write("vireo.sav", old);
    p.t.tmp.write("vireo.ult", old);
    p.t.tmp.write("saved.vir", saved);
    p.click("SpeedButtonStorico");

    // Cancelled: nothing changes.
    p.t.dialogs.cancel();
    p.click("SpeedButtonImportaDati");
    EXPECT_EQ(p.t.tmp.read("vireo.sav"), old);
    EXPECT_EQ(p.t.tmp.read("vireo.ult"), old);
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_EQ(p.t.dialogs.shown()[0].kind, support::ScriptedDialogs::Shown::OpenFile);

    p.t.dialogs.clear();
    p.t.dialogs.chooseFile(p.t.tmp.file("saved.vir"));
    p.click("SpeedButtonImportaDati");
    const QByteArray imported = "0012,0345,123456,03,0045.50,14,05,20240131,000\r\n"
                                "0000,0345,123457,03,0010.00,15,05,20240131,000\r\n";
    EXPECT_EQ(p.t.tmp.read("vireo.sav"), old + imported);
    EXPECT_EQ(p.t.tmp.read("vireo.ult"), imported);
    EXPECT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(98));
}

TEST(HistoryPanel, TabGoesThroughTheFiltersFromTopToBottom) {
    Program p;
    p.click("SpeedButtonStorico");
    support::showLaidOut(p.main());
    QWidget* panel = p.find("PanelStorico");
    QWidget* w = p.find("DateTimePickerStoricoDal");
    int previousRow = -1;
    QStringList visited;
    for (int guard = 0; guard < 200 && w->objectName() != QLatin1String("BitBtnCronol"); ++guard, w = w->nextInFocusChain()) {
        if (!panel->isAncestorOf(w) || !w->isVisible() || !(w->focusPolicy() & Qt::TabFocus) || w->objectName().isEmpty())
            continue;
        visited << w->objectName();
        // A field may sit a little lower than the next one of its row; the next row starts below its bottom.
        const QRect at(w->mapTo(panel, QPoint()), w->size());
        EXPECT_GE(at.bottom(), previousRow) << visited.join(u' ').toStdString();
        previousRow = qMax(previousRow, at.top());
    }
    EXPECT_TRUE(visited.contains("MaskEditDalMezzo"));
    EXPECT_LT(visited.indexOf("MaskEditAlMezzo"), visited.indexOf("ComboBoxScegliAutomezzo"));
}
