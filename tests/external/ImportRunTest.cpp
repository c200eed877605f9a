#include "archive/TFormReport.h"
#include "external/ExternalImport.h"
#include "external/ImportLayout.h"
#include "external/TFormAspetta.h"
#include "external/TFormConvertiEsterni.h"
#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "FileSizeLimit.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TestServices.h"
#include "WindowLayout.h"

#include <QtCore/QDir>
#include <QtCore/QTimer>
#include <QtGui/QMouseEvent>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <gtest/gtest.h>

#include <optional>

using external::ImportLayout;

namespace {

using Shown = support::ScriptedDialogs::Shown;

QByteArray vehicleLine(const char* code, const char* name) {
    return (QByteArray(code) + "," + name).leftJustified(105) + "\r\n";
}

// A foreign line of the test layout: date ddmmyy, time hhmm, plate (7), km (6), litres "LLLL,dd" and a pump
// code: A is pump 99, B pump 89 (outside the external range), C pump 95.
QByteArray foreign(const char* dateTime, const char* plate, const char* km, const char* litres, char pump) {
    return QByteArray(dateTime) + QByteArray(plate).leftJustified(7) + km + litres + pump + "\r\n";
}

const QByteArray kKnown = foreign("0101000000", "AB123CD", "123456", "0100,00", 'A');
const char* const kKnownRecord = "0000,0012,123456,99,0100.00,00,00,20000101,000";
const QByteArray kArchive = "0001,0003,000100,01,0010.00,08,00,20240101,000\r\n";

// What the run shows while it waits on the preview, and the preview closed as a user would.
struct PreviewState {
    archive::ReportKind kind = archive::ReportKind::None;
    bool wizardEnabled = true, importEnabled = true, mainEnabled = false, waitVisible = true;
    QString text;
};

struct Program : support::RunningProgram {
    explicit Program(const QByteArray& registry = vehicleLine("0012", "AB123CD FURGONE"),
                     const QByteArray& settings = {}, bool notice = false) {
        t.tmp.write("auto.txt", registry);
        t.tmp.write("VIREO.SAV", kArchive);
        writeLayout();
        start(settings);
        // The import's notice, unless asked for, was turned off by an earlier run.
        if (!notice) t.tmp.write("winvirfree.ini", t.tmp.read("winvirfree.ini") + "[InfoBox]\r\nDlgRifoExt=SI\r\n");
        t.dialogs.clear();
        // The user closes the preview once it is up.
        QObject::connect(&m_closer, &QTimer::timeout, [this] {
            TFormReport* report = ctx.windows().formReport;
            if (!report->isVisible()) return;
            PreviewState s;
            s.kind = report->state().kind;
            s.wizardEnabled = support::control<QWidget>(*report, "SpeedButtonBacchetta")->isEnabled();
            s.importEnabled = find("ButtonImportaRifEsterni")->isEnabled();
            s.mainEnabled = main().isEnabled();
            s.waitVisible = ctx.windows().formAspetta->isVisible();
            s.text = report->state().lines.lines().join(u'\n');
            preview = s;
            report->hide();
        });
        m_closer.start(5);
    }
    // A fixed layout over the foreign lines above, for files "*.txt".
    void writeLayout(const QString& name = QStringLiteral("default.trc")) {
        auto layout = external::ImportLayout::defaults();
        const std::pair<const char*, const char*> values[] = {
            {"EstensioneDefault", "*.txt"}, {"dalGiorno", "001"}, {"dalMese", "003"}, {"dalAnno", "005"},
            {"alAnno", "2"}, {"dalOre", "007"}, {"dalMinuti", "009"}, {"dalTarga", "011"}, {"dalKm", "018"},
            {"dalLitri", "024"}, {"dalDecimi", "029"}, {"alDecimi", "2"}, {"NumeroPompa", "99"},
            {"dalPompa90", "031"}, {"maskP90", "A"}, {"edit90Fix", "99"}, {"dalPompa91", "031"}, {"maskP91", "B"},
            {"edit91Fix", "89"}, {"dalPompa92", "031"}, {"maskP92", "C"}, {"edit92Fix", "95"}};
        for (const auto& [k, v] : values) layout.values.insert(QLatin1String(k), QLatin1String(v));
        ASSERT_TRUE(external::saveImportLayout(t.tmp.path(), t.tmp.file(name), layout).ok());
    }
    // One run of the import over `content` written to `file` (a path in the working folder).
    void import(const QByteArray& content, const QString& file = QStringLiteral("rif.txt")) {
        QDir(t.tmp.path()).mkpath(QFileInfo(t.tmp.file(file)).path());
        t.tmp.write(file, content);
        t.dialogs.chooseFile(t.tmp.file(file));
        click("ButtonImportaRifEsterni");
    }
    QStringList shownTexts(Shown::Kind kind) const {
        QStringList out;
        for (const auto& s : t.dialogs.shown())
            if (s.kind == kind) out.append(s.text);
        return out;
    }
    // After every way out of a run.
    void expectRunOver() {
        EXPECT_TRUE(main().isEnabled());
        EXPECT_FALSE(ctx.windows().formAspetta->isVisible());
        EXPECT_TRUE(find("ButtonImportaRifEsterni")->isEnabled());
    }
    std::optional<PreviewState> preview;

private:
    QTimer m_closer;
};

}  // namespace

TEST(ExternalImport, AKnownPlateIsPreviewedThenAppendedOnOk) {
    Program p(vehicleLine("0012", "AB123CD FURGONE"), {}, true);
    p.t.dialogs.tickInfoBox(true);
    p.import(kKnown);

    ASSERT_TRUE(p.preview);
    EXPECT_EQ(p.preview->kind, archive::ReportKind::LastData);
    EXPECT_FALSE(p.preview->wizardEnabled);
    EXPECT_FALSE(p.preview->importEnabled);  // no second run inside the wait
    EXPECT_TRUE(p.preview->mainEnabled);
    EXPECT_FALSE(p.preview->waitVisible);
    EXPECT_TRUE(p.preview->text.contains("AB123CD")) << p.preview->text.toStdString();

    const QByteArray record = QByteArray(kKnownRecord) + "\r\n";
    EXPECT_EQ(p.t.tmp.read("rif.vir"), record);
    EXPECT_EQ(p.t.tmp.read("VIREO.ULT"), record);
    EXPECT_EQ(p.t.tmp.read("IMPORTLIT.TMP"), "0100.00\r\n");
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive + record);
    EXPECT_EQ(p.t.dialogs.texts(), (QStringList{p.t.dialogs.texts().value(0), "default.trc(*.txt)",
                                                p.ctx.messages().text(637), p.ctx.messages().text(98)}));
    EXPECT_EQ(p.t.dialogs.shown().value(0).kind, Shown::Info);
    EXPECT_TRUE(p.t.dialogs.shown().value(0).text.contains("Le targhe non trovate nell'anagrafica mezzi vengono "
                                                            "inserite dal tag n.9000"));
    p.expectRunOver();
    EXPECT_TRUE(p.t.tmp.read("winvirfree.ini").contains("[InfoBox]\r\nDlgRifoExt=SI\r\n"));

    // The ticked notice stays away; Cancel at the question leaves the archive as it was.
    p.t.dialogs.clear();
    p.preview.reset();
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    p.t.dialogs.answer(platform::Dialogs::Cancel);
    p.click("ButtonImportaRifEsterni");
    EXPECT_TRUE(p.preview);
    EXPECT_EQ(p.t.dialogs.texts(), (QStringList{"default.trc(*.txt)", p.ctx.messages().text(637)}));
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive + record);
    EXPECT_EQ(p.t.tmp.read("VIREO.ULT"), record);
}

TEST(ExternalImport, UnknownPlatesBecomeVehiclesAndStopTheRunBeforeTheArchive) {
    struct Case {
        const char* name;
        QByteArray registry;
        QByteArray added;  // what auto.txt gains
        int batchLines;
        int refused;       // lines shown as "Riga non valida:"
    };
    const QByteArray plain = vehicleLine("0012", "AB123CD FURGONE");
    QByteArray full = plain;
    for (int n = 9000; n <= 9999; ++n) full += vehicleLine(QByteArray::number(n).constData(), "VECCHIO");
    const QByteArray newLine = "," + QByteArray(50, ' ') + ",0000, , \r\n";
    const Case cases[] = {
        {"first new number", plain,
         "9000,ZZ999ZZ" + QByteArray(7, ' ') + " < EXTERN >" + QByteArray(15, ' ') + newLine + "9001,QQ1" +
             QByteArray(11, ' ') + " < EXTERN >" + QByteArray(15, ' ') + newLine, 4, 0},
        // A number the registry already uses is never given a second time.
        {"9000 taken", plain + vehicleLine("9000", "VECCHIO"),
         "9001,ZZ999ZZ" + QByteArray(7, ' ') + " < EXTERN >" + QByteArray(15, ' ') + newLine + "9002,QQ1" +
             QByteArray(11, ' ') + " < EXTERN >" + QByteArray(15, ' ') + newLine, 4, 0},
        // With 9000-9999 all taken the plates get no vehicle: each of their lines is refused.
        {"no number left", full, "", 1, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.registry);
        // The same plate twice makes one vehicle; a short plate is padded to seven before the search.
        p.import(foreign("0101001000", "ZZ999ZZ", "000100", "0010,00", 'A') + kKnown +
                 foreign("0201001000", "ZZ999ZZ", "000200", "0020,00", 'A') +
                 foreign("0301001000", "QQ1", "000300", "0030,00", 'A'));
        EXPECT_EQ(p.t.tmp.read("auto.txt"), c.registry + c.added);
        EXPECT_EQ(p.t.dialogs.texts().last(), "2" + p.ctx.messages().text(638));
        EXPECT_FALSE(p.t.tmp.exists("VIREO.ULT"));
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive);
        EXPECT_FALSE(p.preview);
        EXPECT_EQ(p.t.tmp.read("rif.vir").count("\r\n"), c.batchLines);  // the batch stays
        EXPECT_FALSE(p.t.tmp.read("rif.vir").contains(",,"));
        EXPECT_EQ(p.shownTexts(Shown::Message).filter("Riga non valida:").size(), c.refused);
        p.expectRunOver();
    }
}

// The run that stops on new vehicles takes its last data away under the writer lock: while another run holds the
// folder the file stays, and that is told.
TEST(ExternalImport, TheLastDataOfARunStoppedOnNewVehiclesGoOnlyUnderTheWriterLock) {
    Program p(vehicleLine("0012", "AB123CD FURGONE"));
    support::OtherWriter other(p.t.tmp.path());
    const QString stopped = "1" + p.ctx.messages().text(638);
    for (int i = 0; i < 8; ++i)
        p.t.dialogs.onNextBox([&] {
            if (p.t.dialogs.texts().last() == stopped) {
                ASSERT_TRUE(other.hold());
            }
        });
    p.import(foreign("0101001000", "ZZ999ZZ", "000100", "0010,00", 'A'));
    ASSERT_TRUE(p.t.dialogs.texts().contains(stopped)) << qPrintable(p.t.dialogs.texts().join(" | "));
    EXPECT_TRUE(p.t.tmp.exists("VIREO.ULT"));
    EXPECT_EQ(p.t.dialogs.shown().last().caption, "Error opening file " + p.t.tmp.file("VIREO.ULT"));
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive);
    p.expectRunOver();
}

// Two stations import plates the registry lacks: the other station's import holds the writer lock while this run
// starts, and adds its vehicles before it lets go. This run looks the plates up and numbers them only then: every
// plate once, every number once.
TEST(ExternalImport, TwoStationsImportingNewPlatesGiveEachPlateOneNumber) {
    const QByteArray plain = vehicleLine("0012", "AB123CD FURGONE");
    Program p(plain);
    auto other = std::make_unique<support::OtherWriter>(p.t.tmp.path());
    ASSERT_TRUE(other->hold());
    const QByteArray theirs = (external::externalVehicleLine(9000, "CC333CC") + "\r\n" +
                               external::externalVehicleLine(9001, "BB222BB") + "\r\n").toLatin1();
    // This run waits for the lock as the program does; the other import ends once this run is waiting for it.
    const auto waits = platform::WriterLock::install({&p.t.clock, platform::WriterLock::kWaitMs, QString(), {}});
    QTimer otherEnds;
    QObject::connect(&otherEnds, &QTimer::timeout, [&] {
        if (!other || !p.t.tmp.exists("rif.txt_")) return;
        p.t.tmp.write("auto.txt", plain + theirs);
        other.reset();  // the other import ends, and its lock with it
    });
    otherEnds.start(0);
    p.import(foreign("0101001000", "AA111AA", "000100", "0010,00", 'A') +
             foreign("0101001100", "CC333CC", "000200", "0020,00", 'A'));
    ASSERT_FALSE(other) << p.t.dialogs.texts().join("|").toStdString();
    EXPECT_EQ(p.t.tmp.read("auto.txt"),
              plain + theirs + (external::externalVehicleLine(9002, "AA111AA") + "\r\n").toLatin1());
    // The plate the other station added is a vehicle of the registry now, not a missing one.
    EXPECT_EQ(p.t.tmp.read("rif.vir"), QByteArray("0000,9002,000100,99,0010.00,10,00,20000101,000\r\n"
                                                  "0000,9000,000200,99,0020.00,11,00,20000101,000\r\n"));
}

// March moved out of the archive into marzo.vir, then the supplier's marzo.txt imported: the batch, whose usual
// name is marzo.vir, takes a free name beside it, so the exported refuellings stay in their file through a Cancel
// at the question and through an import confirmed afterwards. A chosen file named like a batch is not replaced
// either.
TEST(ExternalImport, TheBatchNeverReplacesAFileTheImportDidNotWrite) {
    Program p;
    const QByteArray march = "0007,0345,012000,03,0040.00,08,30,20240305,000\r\n"
                             "0008,0346,005000,01,0050.00,11,00,20240312,000\r\n";
    const QByteArray april = "0007,0345,012700,03,0035.00,13,00,20240410,000\r\n";
    p.t.tmp.write("VIREO.SAV", march + april);
    p.click("SpeedButtonStorico");
    p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
    p.find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
    p.t.dialogs.chooseFile(p.t.tmp.file("marzo.vir"));
    p.t.dialogs.answer(platform::Dialogs::Yes);
    p.click("SpeedButtonEsportaDati");
    ASSERT_EQ(p.t.tmp.read("marzo.vir"), march) << qPrintable(p.t.dialogs.texts().join("\n"));
    ASSERT_EQ(p.t.tmp.read("VIREO.SAV"), april);

    // The file box, then the answer to the question.
    const auto import = [&p](const QByteArray& content, const QString& file, int answer) {
        p.t.dialogs.clear();
        p.t.tmp.write(file, content);
        p.t.dialogs.chooseFile(p.t.tmp.file(file));
        p.t.dialogs.answer(answer);
        p.click("ButtonImportaRifEsterni");
    };
    const QByteArray record = QByteArray(kKnownRecord) + "\r\n";
    import(kKnown, QStringLiteral("marzo.txt"), platform::Dialogs::Cancel);
    ASSERT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(637));
    EXPECT_EQ(p.t.tmp.read("marzo.vir"), march);
    EXPECT_EQ(p.t.tmp.read("marzo_2.vir"), record);
    EXPECT_EQ(p.t.tmp.read("VIREO.ULT"), record);
    EXPECT_TRUE(p.t.tmp.read("VIREO.LOG").contains("marzo.vir esiste"));

    // Again, confirmed: the refuelling goes into the archive once, from the batch this run wrote.
    import(kKnown, QStringLiteral("marzo.txt"), platform::Dialogs::Ok);
    EXPECT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(98));
    EXPECT_EQ(p.t.tmp.read("marzo.vir"), march);
    EXPECT_EQ(p.t.tmp.read("marzo_3.vir"), record);
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), april + record);

    // The supplier's file itself at the batch's usual name.
    import(kKnown, QStringLiteral("estero.vir"), platform::Dialogs::Cancel);
    EXPECT_EQ(p.t.tmp.read("estero.vir"), kKnown);
    EXPECT_EQ(p.t.tmp.read("estero_2.vir"), record);
    p.expectRunOver();
}

// Another program puts a file at the batch's name while the run reads the converted file: the run fails on that
// file and takes nothing of itself back into place, and the file stays as that program wrote it.
TEST(ExternalImport, AFileAtTheBatchsNameMeanwhileIsNotReplaced) {
    support::TestServices ts;
    const QByteArray registry = vehicleLine("0012", "AB123CD FURGONE");
    ts.tmp.write("auto.txt", registry);
    ts.tmp.write("VIREO.ULT", kArchive);
    ts.tmp.write("rif.txt_", "riga senza campi\r\n01/01/2000;00:00;99;ZZ999ZZ;123456;0100,00\r\n");
    external::BatchQuestions q{[&ts](const QString&) { ts.tmp.write("rif.vir", "altrui\r\n"); },
                               [](const QString&) { return true; }};
    const auto made = external::makeImportBatch(ts.tmp.folder(), ts.tmp.file("rif.txt"), ts.tmp.file("rif.txt_"), q);
    EXPECT_EQ(made.outcome, external::BatchResult::Failed);
    EXPECT_EQ(made.file, ts.tmp.file("rif.vir"));
    EXPECT_EQ(ts.tmp.read("rif.vir"), "altrui\r\n");
    EXPECT_EQ(ts.tmp.read("VIREO.ULT"), kArchive);
    EXPECT_EQ(ts.tmp.read("auto.txt"), registry);
    EXPECT_FALSE(ts.tmp.exists("IMPORTLIT.TMP"));
}

// The user's own file stands at the converted file's name ("rif.txt_"): the run converts into a free name beside it
// and imports from there, and the user's file stays byte for byte. With no free name left the run stops before it
// writes anything and tells the file and why.
TEST(ExternalImport, TheConvertedFileNeverReplacesAFileTheImportDidNotWrite) {
    Program p;
    const QByteArray mine = "appunti miei\r\n01/01/2000;00:00;99;ZZ999ZZ;1;1,00\r\n";
    p.t.tmp.write("rif.txt_", mine);
    p.t.tmp.write("rif.txt", kKnown);
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    p.t.dialogs.answer(platform::Dialogs::Ok);
    p.click("ButtonImportaRifEsterni");
    const QByteArray record = QByteArray(kKnownRecord) + "\r\n";
    EXPECT_EQ(p.t.tmp.read("rif.txt_"), mine);
    EXPECT_EQ(p.t.tmp.read("rif.txt_2"), "01/01/2000;00:00;99;AB123CD;123456;0100,00\r\n");
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive + record);
    EXPECT_EQ(p.t.tmp.read("auto.txt"), vehicleLine("0012", "AB123CD FURGONE"));
    EXPECT_TRUE(QString::fromLatin1(p.t.tmp.read("VIREO.LOG")).contains(p.t.tmp.file("rif.txt_") + " esiste già, file convertito in " +
                                                   p.t.tmp.file("rif.txt_2")));

    for (int n = 3; n <= 999; ++n) p.t.tmp.write("rif.txt_" + QString::number(n), "x");
    p.t.dialogs.clear();
    const auto before = p.t.tmp.snapshot({"VIREO.LOG"});
    p.import(kKnown);
    EXPECT_EQ(p.t.tmp.snapshot({"VIREO.LOG"}), before);
    ASSERT_EQ(p.t.dialogs.shown().size(), 2);
    EXPECT_EQ(p.t.dialogs.shown()[1].caption, "Error opening file " + p.t.tmp.file("rif.txt_"));
    EXPECT_TRUE(p.t.dialogs.shown()[1].text.contains("nessun nome libero")) << qPrintable(p.t.dialogs.shown()[1].text);
    p.expectRunOver();
}

// A chosen file that cannot be read, or a converted file whose writing fails part way, stops the run told with the
// file and the system's reason, never as a file without data; nothing is stored.
TEST(ExternalImport, AConversionThatFailsIsToldWithItsFile) {
    Program p;
    const auto before = p.t.tmp.snapshot({"VIREO.LOG", "rif.txt_"});
    const auto toldAbout = [&](const QString& file) {
        const auto shown = p.t.dialogs.shown();
        const auto told = std::find_if(shown.begin(), shown.end(), [&](const Shown& s) { return s.caption == "Error opening file " + file; });
        EXPECT_NE(told, shown.end()) << qPrintable(p.t.dialogs.texts().join(" | "));
        EXPECT_FALSE(p.t.dialogs.texts().contains("NO DATA!"));
        EXPECT_EQ(p.t.tmp.snapshot({"VIREO.LOG", "rif.txt_", "rif.txt"}), before);
        p.expectRunOver();
    };

    // A folder where a file was chosen: nothing to read.
    QDir(p.t.tmp.path()).mkpath("rif.txt");
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    p.click("ButtonImportaRifEsterni");
    toldAbout(p.t.tmp.file("rif.txt"));
    QDir(p.t.tmp.file("rif.txt")).removeRecursively();

    // A disk that fills while the converted file is written.
    QByteArray many;
    for (int i = 0; i < 200; ++i) many += kKnown;
    p.t.tmp.write("rif.txt", many);
    p.t.dialogs.clear();
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    {
        support::FileSizeLimit limit(4096);
        p.click("ButtonImportaRifEsterni");
    }
    toldAbout(p.t.tmp.file("rif.txt_"));
}

// The layout editor open with a layout the user is typing, an import run meanwhile: the run converts under the
// layout chosen for it, and the editor keeps what the user typed, which its closing stores. Once the user saved the
// layout under its name, the next run loads its own layout into the editor as before.
TEST(ExternalImport, AnImportLeavesTheEditorsUnsavedLayoutToItsUser) {
    Program p;
    TFormConvertiEsterni& editor = *p.ctx.windows().formConvertiEsterni;
    support::showLaidOut(editor);
    auto* name = support::control<QLineEdit>(editor, "EditNomeTracciato");
    auto* pump = support::control<QLineEdit>(editor, "EditNumPompa");
    name->selectAll();
    QTest::keyClicks(name, "NUOVO");
    pump->selectAll();
    QTest::keyClicks(pump, "95");
    ASSERT_EQ(name->text(), "NUOVO");
    ASSERT_EQ(pump->text(), "95");

    const QByteArray record = QByteArray(kKnownRecord) + "\r\n";
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    p.t.dialogs.answer(platform::Dialogs::Cancel);
    p.t.tmp.write("rif.txt", kKnown);
    p.click("ButtonImportaRifEsterni");
    ASSERT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(637));
    EXPECT_EQ(p.t.tmp.read("VIREO.ULT"), record);  // pump 99: the chosen layout's, not the editor's 95
    EXPECT_EQ(name->text(), "NUOVO");
    EXPECT_EQ(pump->text(), "95");
    editor.hide();
    const ImportLayout kept = external::loadImportLayout(p.t.tmp.file("FuelImport.def"));
    EXPECT_EQ(kept.value("Nome"), "NUOVO");
    EXPECT_EQ(kept.value("NumeroPompa"), "95");

    // Saved under its name, the layout no longer needs the editor to keep it.
    support::showLaidOut(editor);
    p.t.dialogs.clear();
    support::control<QPushButton>(editor, "ButtonSalvaTracciato")->click();
    ASSERT_EQ(p.t.dialogs.texts(), QStringList{"Salvato il file:NUOVO.trc"});
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"), 2);  // default.trc after NUOVO.trc
    p.t.dialogs.answer(platform::Dialogs::Cancel);
    p.click("ButtonImportaRifEsterni");
    EXPECT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(637));
    EXPECT_EQ(name->text(), "Tracciato1");
    EXPECT_EQ(pump->text(), "99");
    editor.hide();
    EXPECT_EQ(external::loadImportLayout(p.t.tmp.file("FuelImport.def")).value("NumeroPompa"), "99");
    EXPECT_EQ(external::loadImportLayout(p.t.tmp.file("NUOVO.trc")).value("NumeroPompa"), "95");
}

TEST(ExternalImport, RefusedLinesAndTheWrongPumpQuestion) {
    Program p;
    const QByteArray wrongPump = foreign("0101001000", "AB123CD", "000100", "0010,00", 'B');
    // A ";" in the date field leaves the converted line with six of them.
    const QByteArray badDate = foreign("0;01001000", "AB123CD", "000100", "0010,00", 'A');
    const QByteArray noLitres = foreign("0101001000", "AB123CD", "000100", "0000,00", 'A');
    const QByteArray halfLitre = foreign("0101001000", "AB123CD", "000100", "0000,50", 'C');
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    p.t.dialogs.answer(platform::Dialogs::Ok);   // "Riga non valida:"
    p.t.dialogs.answer(platform::Dialogs::Yes);  // the second wrong pump: skip it and go on
    p.t.dialogs.answer(platform::Dialogs::Abort);
    p.t.tmp.write("rif.txt", badDate + wrongPump + noLitres + wrongPump + halfLitre + wrongPump + kKnown);
    p.click("ButtonImportaRifEsterni");

    const QStringList messages = p.shownTexts(Shown::Message);
    ASSERT_EQ(messages.size(), 3) << messages.join(" | ").toStdString();
    EXPECT_EQ(messages[0], "Riga non valida:0;/01/2000;10:00;99;AB123CD;000100;0010,00");
    EXPECT_EQ(messages[1], "Numero pompa errato (val:90-99):89 la riga corrente verrà scartata");
    EXPECT_EQ(messages[1], messages[2]);
    EXPECT_EQ(p.t.dialogs.shown().last().buttons, platform::Dialogs::YesAbort);
    // Abort: what was made so far stays, nothing reaches the archive, the windows are as before the run.
    EXPECT_EQ(p.t.tmp.read("rif.vir"), "0000,0012,000100,95,0000.50,10,00,20000101,000\r\n");
    EXPECT_EQ(p.t.tmp.read("IMPORTLIT.TMP"), "0000.50\r\n");
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive);
    EXPECT_FALSE(p.preview);
    p.expectRunOver();
}

// Litres that read as no number (a sign, a letter O for a zero) are a damaged line, told as such; only litres that
// read as zero are no refuelling and go without a word.
TEST(ExternalImport, LitresThatAreNoNumberAreToldAndOnlyNoLitresGoUntold) {
    Program p;
    const QByteArray lines = foreign("0101001000", "AB123CD", "000100", "-045,50", 'A') +
                             foreign("0101001001", "AB123CD", "000101", "0030 5O", 'A') +
                             foreign("0101001002", "AB123CD", "000102", "0120 O5", 'A') +
                             foreign("0101001003", "AB123CD", "000103", "0000,00", 'A') + kKnown;
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"));
    for (int told = 0; told < 3; ++told) p.t.dialogs.answer(platform::Dialogs::Ok);
    p.t.dialogs.answer(platform::Dialogs::Ok);  // the question before the archive
    p.t.tmp.write("rif.txt", lines);
    p.click("ButtonImportaRifEsterni");

    EXPECT_EQ(p.shownTexts(Shown::Message).filter("Riga non valida:"),
              (QStringList{"Riga non valida:01/01/2000;10:00;99;AB123CD;000100;-045,50",
                           "Riga non valida:01/01/2000;10:01;99;AB123CD;000101;0030,5O",
                           "Riga non valida:01/01/2000;10:02;99;AB123CD;000102;0120,O5"}));
    const QByteArray record = QByteArray(kKnownRecord) + "\r\n";
    EXPECT_EQ(p.t.tmp.read("rif.vir"), record);
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive + record);
    p.expectRunOver();
}

TEST(ExternalImport, MobileTankRefuellingsAreHandedToTheTankRegister) {
    // A plate of five is padded to seven before the search.
    Program p(vehicleLine("0012", "AB123CD FURGONE") + vehicleLine("0013", "XY456  CAMION"));
    p.t.tmp.write("cistmobili.txt", "0012,95\r\n");
    // The batch goes beside the chosen file, whatever dots its folder holds.
    p.import(foreign("0101001030", "AB123CD", "000045", "0045,50", 'A') +
                 foreign("0101001031", "XY456", "000046", "0001,00", 'A'),
             QStringLiteral("a.b/rif.txt"));
    EXPECT_EQ(p.t.tmp.read("tostoricocistdec.txt"), "20000101,10,30,95,A,00045.50,EXTERN\r\n");
    EXPECT_EQ(p.t.tmp.read("a.b/rif.vir"), "0000,0012,000045,99,0045.50,10,30,20000101,000\r\n"
                                           "0000,0013,000046,99,0001.00,10,31,20000101,000\r\n");
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive + p.t.tmp.read("a.b/rif.vir"));
    EXPECT_EQ(p.ctx.state().mobileTankList, QStringList{"0012,95"});
}

TEST(ExternalImport, EveryFileIsCheckedBeforeTheRunWrites) {
    struct Case {
        const char* name;
        const char* directory;  // a folder standing where the file should be
        QByteArray content;
        const char* caption;    // of the box that ends the run
        const char* text;
    };
    const Case cases[] = {
        {"last batch", "VIREO.ULT", kKnown, "Error opening file vireo.ult", "Error!"},
        {"registry", "auto.txt", kKnown, "Error opening file auto.txt", "Error!"},
        {"hand-over file", "tostoricocistdec.txt", kKnown, "Error opening file tostoricocistdec.txt", "Error!"},
        {"nothing converted", nullptr, "abc\r\n", "", "NO DATA!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.directory && QByteArray(c.directory) == "auto.txt" ? QByteArray() : vehicleLine("0012", "AB123CD"));
        p.t.tmp.write("cistmobili.txt", "0012,95\r\n");
        if (c.directory) {
            QFile::remove(p.t.tmp.file(c.directory));
            ASSERT_TRUE(QDir(p.t.tmp.path()).mkdir(c.directory));
        }
        p.import(c.content);
        const auto& last = p.t.dialogs.shown().last();
        EXPECT_EQ(last.caption, c.caption);
        EXPECT_TRUE(last.text.startsWith(c.text)) << last.text.toStdString();
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive);
        if (QByteArray(c.name) != "hand-over file") {
            EXPECT_FALSE(p.t.tmp.exists("rif.vir"));
        }
        p.expectRunOver();
    }
}

// Confirming the import appends the batch to vireo.sav and hands the mobile tank's refuellings to the tank
// register: when either file fails, neither keeps anything, and the box gives the file and the system's reason.
// A line whose time cannot be (25:70) is shown and left out, never taken as midnight.
TEST(ExternalImport, TheArchiveAndTheHandOverTakeTheBatchTogetherOrNotAtAll) {
    using support::FileFault;
    struct Case {
        const char* file;
        FileFault::Step step;
    };
    const Case cases[] = {{"VIREO.SAV", FileFault::Write},
                          {"VIREO.SAV", FileFault::Flush},
                          {"tostoricocistdec.txt", FileFault::Write},
                          {nullptr, FileFault::Write}};  // nullptr: nothing fails
    const QByteArray impossible = foreign("0101002570", "AB123CD", "000046", "0001,00", 'A');
    const QByteArray handedOver = "20000101,10,30,95,A,00045.50,EXTERN\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "no fault");
        Program p;
        p.t.tmp.write("cistmobili.txt", "0012,95\r\n");
        p.t.tmp.write("tostoricocistdec.txt", handedOver);
        std::optional<FileFault> fault;
        // The fault only once the user confirms: the batch itself is made as usual.
        p.t.dialogs.onNextBox([] {});  // the file box
        p.t.dialogs.onNextBox([&] {
            if (c.file) fault.emplace(c.file, c.step);
        });
        p.import(foreign("0101001030", "AB123CD", "000045", "0045,50", 'A') + impossible);
        const bool failed = fault && fault->hits() > 0;
        fault.reset();
        EXPECT_EQ(failed, c.file != nullptr);
        if (c.file) {
            EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive);
            EXPECT_EQ(p.t.tmp.read("tostoricocistdec.txt"), handedOver);
            const auto& last = p.t.dialogs.shown().last();
            EXPECT_TRUE(last.caption.contains(QString::fromLatin1(c.file), Qt::CaseInsensitive)) << last.caption.toStdString();
            EXPECT_EQ(last.text, "Error! " + FileFault::reason(c.step));
        } else {
            EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive + "0000,0012,000045,99,0045.50,10,30,20000101,000\r\n");
            EXPECT_EQ(p.t.tmp.read("tostoricocistdec.txt"), handedOver + handedOver);
            EXPECT_TRUE(p.shownTexts(Shown::Message).join("|").contains("0000,0012,000046,99,0001.00,25,70,20000101,000"));
        }
        p.expectRunOver();
    }
}

TEST(ExternalImport, WithoutLayoutsTheRunEndsBeforeTheFileBox) {
    Program p;
    QFile::remove(p.t.tmp.file("default.trc"));
    p.click("ButtonImportaRifEsterni");
    EXPECT_EQ(p.shownTexts(Shown::OpenFile), QStringList());
    EXPECT_EQ(p.t.dialogs.texts().last(), "Nessun tracciato di importazione (*.trc) nella cartella di lavoro.");

    // Each layout is a file type; the chosen type's layout converts the file.
    p.writeLayout("b.trc");
    auto other = external::ImportLayout::defaults();
    other.values.insert("EstensioneDefault", "*.csv;*.dat");
    ASSERT_TRUE(external::saveImportLayout(p.t.tmp.path(), p.t.tmp.file("a.trc"), other).ok());
    p.t.dialogs.clear();
    p.t.tmp.write("rif.txt", kKnown);
    p.t.dialogs.chooseFile(p.t.tmp.file("rif.txt"), 2);
    p.click("ButtonImportaRifEsterni");
    EXPECT_EQ(p.shownTexts(Shown::OpenFile), QStringList{"a.trc(*.csv *.dat);;b.trc(*.txt)"});
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kArchive + kKnownRecord + "\r\n");
}

TEST(ExternalImport, RightClickOpensTheLayoutEditorOnlyWhenAllowed) {
    for (const char* value : {"SI", "NO", "si"}) {
        SCOPED_TRACE(value);
        Program p(vehicleLine("0012", "AB123CD"), QByteArray("EditorTracciati=") + value + "\r\n");
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(2, 2), QPointF(2, 2), Qt::RightButton, Qt::RightButton,
                          Qt::NoModifier);
        QApplication::sendEvent(p.find("ButtonImportaRifEsterni"), &press);
        EXPECT_EQ(p.ctx.windows().formConvertiEsterni->isVisible(), QByteArray(value) == "SI");
        EXPECT_TRUE(p.t.dialogs.shown().isEmpty());
    }
}

// The whole import as a user confirms it (the batch made, then appended), killed at any change of a file: after
// a start each half is wholly there or wholly absent, and the import done again leaves every refuelling once in
// vireo.sav, the mobile tank's delivery once in the hand-over file and the new plate once in auto.txt.
TEST(ExternalImport, AnImportKilledAtAnyPointLeavesEveryRecordOnceAfterAStartAndARetry) {
    const QByteArray registry = (QByteArray("0012,AB123CD FURGONE").leftJustified(105) + "\r\n");
    const QByteArray archived = "0001,0003,000100,01,0010.00,08,00,20240101,000\r\n";
    const QByteArray lastBatch = "0000,0099,000001,01,0001.00,01,01,20240101,000\r\n";
    const QByteArray batch = "0000,0012,000045,99,0045.50,10,30,20000101,000\r\n"
                             "0000,9000,000046,95,0001.00,11,00,20000101,000\r\n";
    const QByteArray handedOver = "20000101,10,30,95,A,00045.50,EXTERN\r\n";
    int undone = 0, halfway = 0, finished = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        support::TestServices ts;
        ts.tmp.write("auto.txt", registry);
        ts.tmp.write("VIREO.SAV", archived);
        ts.tmp.write("VIREO.ULT", lastBatch);
        ts.tmp.write("rif.txt_", "01/01/2000;10:30;99;AB123CD;45;45,50\r\n01/01/2000;11:00;95;ZZ999ZZ;46;1,00\r\n");
        const QString chosen = ts.tmp.file("rif.txt");
        const auto import = [&ts, &chosen] {
            external::BatchQuestions q{[](const QString&) {}, [](const QString&) { return true; }};
            const auto made = external::makeImportBatch(ts.tmp.folder(), chosen, chosen + "_", q);
            if (made.outcome != external::BatchResult::Made) return false;
            return external::appendBatchToArchive(ts.tmp.folder(), made.batch, {"0012,95"}, [](const QString&) {}).ok;
        };
        const auto run = support::runKilledAt(ts.tmp.path(), n, [&import] { import(); });
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        platform::ChangeJournal::endLeftChanges(ts.tmp.path());
        if (ts.tmp.read("VIREO.SAV") == archived) {
            EXPECT_EQ(ts.tmp.read("tostoricocistdec.txt"), "");
            // The batch: all of it or none of it.
            if (ts.tmp.read("auto.txt") == registry) {
                ++undone;
                EXPECT_EQ(ts.tmp.read("VIREO.ULT"), lastBatch);
                EXPECT_FALSE(ts.tmp.exists("rif.vir"));
                EXPECT_FALSE(ts.tmp.exists("IMPORTLIT.TMP"));
            } else {
                ++halfway;
                EXPECT_EQ(ts.tmp.read("VIREO.ULT"), batch);
                EXPECT_EQ(ts.tmp.read("rif.vir"), batch);
                EXPECT_EQ(ts.tmp.read("IMPORTLIT.TMP"), "0045.50\r\n0001.00\r\n");
            }
            EXPECT_TRUE(import());
        } else {
            ++finished;
        }
        EXPECT_EQ(ts.tmp.read("VIREO.SAV"), archived + batch);
        EXPECT_EQ(ts.tmp.read("tostoricocistdec.txt"), handedOver);
        EXPECT_EQ(ts.tmp.read("auto.txt").count("ZZ999ZZ"), 1);
        EXPECT_EQ(ts.tmp.read("VIREO.ULT"), batch);
        EXPECT_TRUE(QDir(ts.tmp.path()).entryList({"wvfchange-*"}).isEmpty());
    }
    EXPECT_GT(undone, 2);
    EXPECT_GT(halfway, 2);
    EXPECT_GT(finished, 0);
}
