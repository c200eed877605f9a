/*
 * Runs the program on a temporary work folder, drives its window for refuellings typed by hand,
 * and compares the files on disk with what the window showed. Program seeds the files, starts the
 * program and opens the window; its helpers fill fields by control name, and the tests then read
 * back the pending list, the recorded message boxes and the files. Read and write faults are put
 * around single steps. One test leaves the window out and kills the batch writer at successive
 * points, and the last checks the window's layout, its place on the screen and the Return key.
 */
#include "archive/ArchiveRecordLine.h"
#include "archive/ExtendedRecordLine.h"
#include "external/ManualEntry.h"
#include "external/TFormEsterni.h"
#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "FileSizeLimit.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TestServices.h"
#include "WindowLayout.h"

#include <QtCore/QDir>
#include <QtGui/QScreen>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QTimeEdit>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace {

// Number and name alone are padded with blanks to 105 characters, so each line takes 107 bytes
// with its CR LF.
QByteArray vehicleLine(const char* code, const char* name) {
    return (QByteArray(code) + "," + name).leftJustified(105) + "\r\n";
}

// The files must be in the folder before start(), and the boxes of the start are dropped before
// the window opens, so a test sees only boxes that came with the opening or later. With registries
// false neither auto.txt nor auti.txt exists.
struct Program : support::RunningProgram {
    explicit Program(const QByteArray& settings = {}, bool registries = true) {
        if (registries) {
            t.tmp.write("auto.txt", vehicleLine("0012", "FURGONE IVECO") + vehicleLine("0013", "CAMION") +
                                        vehicleLine("0014", "FURGONCINO"));
            t.tmp.write("auti.txt", vehicleLine("0001", "ROSSI"));
        }
        // One old refuelling of vehicle 0099, 48 bytes with CR LF. A test that later finds only
        // its own lines in this file knows that the batch replaced the old content instead of
        // following it.
        t.tmp.write("VIREO.ULT", "0000,0099,000001,01,0001.00,01,01,20240101,000\r\n");
        start(settings);
        t.dialogs.clear();
        click("ButtonRifornimentiEsterni");
    }
    TFormEsterni& window() { return *ctx.windows().formEsterni; }
    template <class W = QLineEdit>
    W* field(const char* name) { return support::control<W>(window(), name); }
    QAbstractButton* button(const char* name) { return support::control<QAbstractButton>(window(), name); }
    // Types into a number field and leaves it.
    void type(const char* name, const QString& text) {
        // setText moves no focus, so the handler that runs on leaving a field has to be called by
        // hand. The pump has its own handler with the range rule; the other fields used here share
        // MaskEditMezzoExit, which pads the number and decides whether insertion is offered.
        field(name)->setText(text);
        if (QByteArray(name) == "MaskEditPompa")
            window().MaskEditPompaExit();
        else
            window().MaskEditMezzoExit();
    }
    // Leaves pump and date as the window has them, so a test sets those first when they matter.
    // click() does nothing on a disabled button: without a vehicle or a quantity no line is added.
    void enter(const char* vehicle, const char* litres, const char* hundredths, QTime at = QTime(7, 5)) {
        type("MaskEditMezzo", vehicle);
        type("MaskEditLit", litres);
        type("MaskEditDecim", hundredths);
        field<QTimeEdit>("DateTimePickerOra")->setTime(at);
        button("BitBtnInserisci")->click();
    }
};

}  // namespace

TEST(ManualEntry, FieldsMakeTheArchiveLineAndItsZeroExtension) {
    Program p;
    p.field<QDateEdit>("DateTimePickerData")->setDate(QDate(2024, 2, 3));
    p.type("MaskEditAutista", "0");
    p.type("MaskEditKm", "12345");
    p.type("MaskEditPompa", "90");
    p.enter("12", "45", "50");
    // The fields are padded to fixed widths: 12 becomes 0012, 12345 becomes 012345, and 45 with 50
    // joins to 0045.50. The default time of enter() gives 07,05.
    const QString line = "0000,0012,012345,90,0045.50,07,05,20240203,032";
    ASSERT_EQ(p.window().pending(), QStringList{line});
    // The quantity goes back to zero after an insertion, which disables the button, so a second
    // click cannot insert the same refuelling again.
    EXPECT_EQ(p.field("MaskEditLit")->text(), "0000");
    EXPECT_FALSE(p.button("BitBtnInserisci")->isEnabled());

    p.button("BitBtnEsci")->click();
    const QByteArray sap = p.t.tmp.read("vireo.sap");
    EXPECT_EQ(sap.size(), 245);  // 243 characters and CR LF
    EXPECT_TRUE(sap.startsWith(line.toLatin1() + ",000,000,000,0000,0000,000,0000000000,"));
    EXPECT_TRUE(sap.endsWith(",+000000000\r\n"));
    // The start and the end of the line are checked literally above; this also ties the file to
    // the shared formatter, given the parsed line and an empty extension.
    EXPECT_EQ(sap, archive::lines::extendedLine(archive::ArchiveRecordLine::parse(line).value(), {}).toLatin1() + "\r\n");
}

TEST(ManualEntry, ABatchIsWrittenNewestFirstToEveryFile) {
    Program p;
    // The pump is typed once and stays for all three insertions.
    p.type("MaskEditPompa", "95");
    p.enter("12", "10", "00");  // A
    p.enter("13", "20", "00");  // B
    p.enter("14", "30", "00");  // C
    // The text on the screen becomes the expected file content, only with CR LF in place of LF, so
    // the order in the window and the order in the files cannot drift apart.
    const QStringList shown = p.field<QPlainTextEdit>("RichEditRifo")->toPlainText().split('\n');
    ASSERT_EQ(shown.size(), 3);
    EXPECT_TRUE(shown[0].startsWith("0000,0014") && shown[2].startsWith("0000,0012"));
    const QByteArray batch = (shown.join("\r\n") + "\r\n").toLatin1();

    p.t.dialogs.clear();
    p.button("BitBtnEsci")->click();
    // The box is put together from two message texts with the number of written lines between
    // them, here 3.
    EXPECT_EQ(p.t.dialogs.texts(), QStringList{p.ctx.messages().text(272) + "3" + p.ctx.messages().text(273)});
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), batch);
    EXPECT_EQ(p.t.tmp.read("esterni.dat"), batch);
    // The line of vehicle 0099 from the fixture is gone: this file is replaced, while VIREO.SAV is
    // appended to, as the tests with old content in it show.
    EXPECT_EQ(p.t.tmp.read("VIREO.ULT"), batch);  // the batch only
    EXPECT_EQ(p.t.tmp.read("rifest.tmp"), batch);
    EXPECT_FALSE(p.window().isVisible());
    EXPECT_TRUE(p.window().pending().isEmpty());

    // Shown again: an empty list; CANCELLA takes the newest line and disables itself at the end.
    p.click("ButtonRifornimentiEsterni");
    p.enter("12", "10", "00");
    p.enter("13", "20", "00");
    p.enter("14", "30", "00");
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(p.button("BitBtnCancella")->isEnabled());
        // Counts down with the newest line first: i = 0 expects 0014, then 0013, then 0012.
        EXPECT_TRUE(p.window().pending().first().startsWith(QString("0000,%1").arg(14 - i, 4, 10, QChar('0'))));
        p.button("BitBtnCancella")->click();
    }
    EXPECT_TRUE(p.window().pending().isEmpty());
    EXPECT_FALSE(p.button("BitBtnCancella")->isEnabled());
}

// "OK" is the window's default button, but a button with the focus takes Enter itself: "CANCELLA" removes the newest
// line and "INSERISCI" inserts the typed refuelling, each keeping the window open and writing nothing.
TEST(ManualEntry, AFocusedButtonTakesEnterItself) {
    Program p;
    p.type("MaskEditPompa", "95");
    p.enter("12", "10", "00");
    p.enter("13", "20", "00");
    // Taken before any key is pressed, so the comparison at the end shows that neither Return
    // reached the default button, which would have written the batch.
    const QByteArray sav = p.t.tmp.read("VIREO.SAV");

    p.button("BitBtnCancella")->setFocus();
    QTest::keyClick(p.button("BitBtnCancella"), Qt::Key_Return);
    ASSERT_EQ(p.window().pending().size(), 1);
    EXPECT_TRUE(p.window().pending().first().startsWith("0000,0012"));

    // enter() would click the button itself, so the fields are filled one by one and the insertion
    // is left to the Return key.
    p.type("MaskEditMezzo", "14");
    p.type("MaskEditLit", "30");
    ASSERT_TRUE(p.button("BitBtnInserisci")->isEnabled());
    p.button("BitBtnInserisci")->setFocus();
    QTest::keyClick(p.button("BitBtnInserisci"), Qt::Key_Return);
    ASSERT_EQ(p.window().pending().size(), 2);
    EXPECT_TRUE(p.window().pending().first().startsWith("0000,0014"));
    EXPECT_TRUE(p.window().isVisible());
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), sav);
}

// A pump from the esterniDalNum setting up to 99 is accepted, the lower end included: 87 stands
// with 85, and 90 with 90. Otherwise the field is set to 99 and one box names the range. The box
// repeats the setting as it is stored, so a setting that is no number shows as abc-99.
TEST(ManualEntry, PumpRule) {
    struct Case {
        const char* esterniDalNum;
        const char* typed;
        const char* shown;
        QString message;
    };
    const Case cases[] = {
        {"90", "05", "99", "Num. Pompa: Error: 90-99"},
        {"85", "87", "87", ""},
        {"abc", "89", "99", "Num. Pompa: Error: abc-99"},
        {"90", "90", "90", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The setting is given to the start, so each case needs a program of its own.
        Program p("esterniDalNum=" + QByteArray(c.esterniDalNum) + "\r\n");
        p.type("MaskEditPompa", c.typed);
        EXPECT_EQ(p.field("MaskEditPompa")->text(), c.shown);
        EXPECT_EQ(p.t.dialogs.texts(), c.message.isEmpty() ? QStringList() : QStringList{c.message});
    }
}

TEST(ManualEntry, InsertionIsOfferedForAVehicleAndAQuantity) {
    Program p;
    p.type("MaskEditMezzo", "12");
    EXPECT_EQ(p.field("MaskEditMezzo")->text(), "0012");
    auto* inserisci = p.button("BitBtnInserisci");
    p.type("MaskEditLit", "0000");
    p.type("MaskEditDecim", "00");
    // A vehicle alone is not enough while the quantity is 0000 and 00; 50 hundredths without a
    // whole litre are.
    EXPECT_FALSE(inserisci->isEnabled());
    p.type("MaskEditDecim", "50");
    EXPECT_TRUE(inserisci->isEnabled());
    // Blanks become 0000 on leaving the field, and that counts as no vehicle, so the button is
    // disabled again although the quantity still stands.
    p.type("MaskEditMezzo", "    ");
    EXPECT_EQ(p.field("MaskEditMezzo")->text(), "0000");
    EXPECT_FALSE(inserisci->isEnabled());

    // The vehicle list filtered by the typed text, the empty entry kept; number and entry follow each other.
    auto* combo = p.field<QComboBox>("ComboBoxScegliAutomezzo");
    // Lower-case text finds upper-case names: furg keeps FURGONE IVECO and FURGONCINO and drops
    // CAMION.
    combo->setEditText("furg");
    p.window().ComboBoxScegliAutomezzoDropDown();
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    EXPECT_EQ(items, QStringList({"", "0012,FURGONE IVECO", "0014,FURGONCINO"}));
    combo->setCurrentIndex(2);
    // Qt sends activated only for a choice made by the user, not for setCurrentIndex, so the
    // signal is emitted here to stand for the click.
    emit combo->activated(2);
    EXPECT_EQ(p.field("MaskEditMezzo")->text(), "0014");
    // No exit handler is called this time: the change of the text alone must move the list to the
    // matching entry.
    p.field("MaskEditMezzo")->setText("0012");
    EXPECT_EQ(combo->currentText(), "0012,FURGONE IVECO");
}

// A registry with a bad sector is not a shorter one: the lists keep what they showed, and a box names the file and
// the system's reason, at the window's opening and at a drop-down.
TEST(ManualEntry, ARegistryThatCannotBeReadIsToldAndTheListsStay) {
    using support::FileFault;
    Program p;
    auto* combo = p.field<QComboBox>("ComboBoxScegliAutomezzo");
    const auto items = [combo] {
        QStringList all;
        for (int i = 0; i < combo->count(); ++i) all << combo->itemText(i).trimmed();
        return all;
    };
    const QStringList shown = items();
    ASSERT_EQ(shown.size(), 3);
    // Reads the boxes and clears them, so each call judges only what came since the call before.
    // Exactly one box is allowed; a second one for the same failure makes it false.
    const auto toldOnce = [&p] {
        const QStringList boxes = p.t.dialogs.texts();
        p.t.dialogs.clear();
        return boxes.size() == 1 && boxes[0].contains("auto.txt") && boxes[0].contains(FileFault::reason(FileFault::Read));
    };
    // Hiding first makes the next show() a new opening, which reads the registries again, now with
    // the fault in place.
    p.window().hide();
    {
        const FileFault bad("auto.txt", FileFault::Read, 120);
        p.window().show();
        EXPECT_EQ(items(), shown);
        EXPECT_TRUE(toldOnce());
        combo->setEditText("");
        p.window().ComboBoxScegliAutomezzoDropDown();
        // Four items against the three shown at the opening: the empty entry comes first and the
        // vehicles are those read before the fault, since an empty text filters nothing out.
        EXPECT_EQ(items(), QStringList({"", "0012,FURGONE IVECO", "0013,CAMION", "0014,FURGONCINO"}));
        EXPECT_TRUE(toldOnce());
    }
}

// A batch that cannot reach one of its files reaches none: every file is as before, the box names the file and
// the system's reason, the batch stays in the window, and the next "Esci" writes it once.
TEST(ManualEntry, AFileThatCannotBeWrittenWritesTheBatchNowhere) {
    using support::FileFault;
    struct Case {
        const char* file;
        FileFault::Step step;
        const char* told;  // the file's name in the box
    };
    const Case cases[] = {
        {"vireo.sap", FileFault::Open, "vireo.sap"},     {"VIREO.SAV", FileFault::Write, "vireo.sav"},
        {"esterni.dat", FileFault::Flush, "esterni.dat"}, {"VIREO.ULT", FileFault::Rename, "vireo.ult"},
        {nullptr, FileFault::Write, "vireo.sav"},  // nullptr: the disk full
    };
    // Forty lines of 48 bytes are 1920 bytes. With that as the size limit in the disk-full case,
    // the new files of one refuelling still fit, while VIREO.SAV cannot take another 48 bytes and
    // is the file the box must name.
    const QByteArray old = QByteArray("0000,0099,000001,01,0001.00,01,01,20240101,000\r\n").repeated(40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "disk full");
        Program p;
        p.t.tmp.write("VIREO.SAV", old);
        p.type("MaskEditPompa", "95");
        p.enter("12", "10", "00");
        // The same names go to the snapshot and to the comparison, so both look at the same set of
        // files.
        const QStringList kept = {"VIREO.LOG", "rifest.tmp"};
        const auto before = p.t.tmp.snapshot(kept);
        p.t.dialogs.clear();
        if (c.file) {
            // The fault lasts only to the end of its block, as does the size limit below, so the
            // second click on the button meets working files.
            FileFault fault(c.file, c.step);
            p.button("BitBtnEsci")->click();
        } else {
            support::FileSizeLimit limit(rlim_t(old.size()));
            p.button("BitBtnEsci")->click();
        }
        EXPECT_EQ(p.t.tmp.changedSince(before, kept), QStringList{});
        ASSERT_EQ(p.t.dialogs.texts().size(), 1);
        const QString told = p.t.dialogs.texts()[0];
        // A write past the process's file size limit fails with EFBIG, so the box must carry the
        // system's text for that error.
        const QString reason = c.file ? FileFault::reason(c.step) : QString::fromLocal8Bit(std::strerror(EFBIG));
        EXPECT_TRUE(told.contains(c.told) && told.contains(reason))
            << told.toStdString();
        EXPECT_TRUE(p.window().isVisible());
        EXPECT_EQ(p.window().pending().size(), 1);

        p.button("BitBtnEsci")->click();
        // Exactly one line of 48 bytes more. Anything left from the failed attempt would show here
        // as a larger growth.
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV").size(), old.size() + 48);
        EXPECT_EQ(p.t.tmp.read("esterni.dat").size(), 48);
        EXPECT_EQ(p.t.tmp.read("VIREO.ULT").size(), 48);
        EXPECT_FALSE(p.window().isVisible());
    }
}

TEST(ManualEntry, ShowingEmptiesTheListEvenWithoutRegistries) {
    Program p({}, false);
    p.type("MaskEditPompa", "95");
    p.enter("12", "10", "00");
    // Hiding passes by the window's buttons, so the batch is not written; the next opening must
    // drop it, and VIREO.SAV must still not exist.
    p.window().hide();
    p.click("ButtonRifornimentiEsterni");
    EXPECT_TRUE(p.window().pending().isEmpty());
    EXPECT_FALSE(p.button("BitBtnCancella")->isEnabled());
    EXPECT_FALSE(p.t.tmp.exists("VIREO.SAV"));
}

// Killed at any change of its files, the batch is after a start in all four of them or in none; written again
// then, every refuelling is once in each file.
TEST(ManualEntry, ABatchKilledAtAnyPointIsInEveryFileOnceAfterAStart) {
    const QByteArray old = "0000,0099,000001,01,0001.00,01,01,20240101,000\r\n";
    const QStringList pending = {"0000,0013,000000,95,0020.00,07,05,20240203,032",
                                 "0000,0012,000000,95,0010.00,07,05,20240203,032"};
    const QByteArray batch = (pending.join("\r\n") + "\r\n").toLatin1();
    int undone = 0, finished = 0;
    // There is no fixed upper end: n moves the kill one step further each round until a run
    // finishes without being killed. A change to the writer that adds steps is therefore covered
    // without touching the test.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        support::TestServices ts;
        ts.tmp.write("VIREO.SAV", old);
        ts.tmp.write("VIREO.ULT", old);
        // Calls the batch writer directly, so the same action serves the killed run and the later
        // repeat.
        const auto write = [&ts, &pending] { return external::writeManualBatch(ts.tmp.folder(), pending); };
        const auto run = support::runKilledAt(ts.tmp.path(), n, [&write] { write(); });
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        // Stands for the next start, which has to settle a change left half done before anyone
        // reads the files.
        platform::ChangeJournal::endLeftChanges(ts.tmp.path());
        // VIREO.SAV tells which way the change was settled. If it is old, the other files must be
        // untouched too and the batch is written again; if not, the checks below must hold without
        // a second write, which would double the lines.
        if (ts.tmp.read("VIREO.SAV") == old) {
            ++undone;
            EXPECT_EQ(ts.tmp.read("VIREO.ULT"), old);
            EXPECT_FALSE(ts.tmp.exists("esterni.dat") || ts.tmp.exists("vireo.sap"));
            EXPECT_EQ(write().outcome, external::ManualBatchResult::Written);
        } else {
            ++finished;
        }
        EXPECT_EQ(ts.tmp.read("VIREO.SAV"), old + batch);
        EXPECT_EQ(ts.tmp.read("esterni.dat"), batch);
        EXPECT_EQ(ts.tmp.read("VIREO.ULT"), batch);
        EXPECT_EQ(ts.tmp.read("vireo.sap").count("\r\n"), 2);
        // A settled change leaves none of its own working files behind.
        EXPECT_TRUE(QDir(ts.tmp.path()).entryList({"wvfchange-*"}).isEmpty());
    }
    // Guards the test itself: kills must have fallen on both sides of the point from which the
    // batch counts as written, or one branch above would have gone unchecked.
    EXPECT_GT(undone, 4);
    EXPECT_GT(finished, 0);
}

namespace {

// An ordinary registry line: number, name, group, tag, counter type and mark, 105 characters.
QByteArray ordinaryVehicle(const char* number, const char* name, const char* group) {
    // The widths add up to 105: 4 for the number, 1, 40 for the name, 1, 50 for the group, 1, 4
    // for the tag, which repeats the number, and 4 for the separators and blanks at the end.
    return QByteArray(number) + ',' + QByteArray(name).leftJustified(40) + ',' + QByteArray(group).leftJustified(50) +
           ',' + number + ", , \r\n";
}

}  // namespace

TEST(ManualEntry, OpensCentredWithTheWholeVehicleLineAndReturnPressesOk) {
    support::RunningProgram p;
    p.t.tmp.write("auto.txt", ordinaryVehicle("0012", "FIAT DUCATO AB123CD", "CANTIERE NORD - SQUADRA MANUTENZIONE") +
                                  ordinaryVehicle("0345", "IVECO DAILY 35C15 GH456JK", "SEDE CENTRALE MAGAZZINO"));
    p.start();
    // Checks the fixture first: a line of another length would make the layout checks below say
    // nothing about an ordinary registry.
    ASSERT_EQ(p.t.tmp.read("auto.txt").indexOf('\r'), 105);
    TFormEsterni& w = *p.ctx.windows().formEsterni;
    // A line edit, an editable list and a date field handle keys differently, so Return is tried
    // from each. It closes the window, hence the new opening in every round.
    for (const char* focus : {"MaskEditKm", "ComboBoxScegliAutomezzo", "DateTimePickerData"}) {
        SCOPED_TRACE(focus);
        p.click("ButtonRifornimentiEsterni");
        support::showLaidOut(w);
        ASSERT_TRUE(w.isVisible());
        // A line edit reports a change only when its text differs. The window is the same object
        // in each round and may still hold 0345, so 0000 is set first to make the next text a real
        // change.
        support::control<QLineEdit>(w, "MaskEditMezzo")->setText("0000");
        support::control<QLineEdit>(w, "MaskEditMezzo")->setText("0345");
        auto* vehicle = support::control<QComboBox>(w, "ComboBoxScegliAutomezzo");
        EXPECT_TRUE(vehicle->currentText().startsWith("0345,IVECO"));
        const QStringList faults = support::layoutFaults(w);
        EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
        // Centred on the screen and whole on it.
        const QRect screen = w.screen()->availableGeometry();
        EXPECT_TRUE(screen.contains(w.frameGeometry())) << w.frameGeometry().width() << "x" << w.frameGeometry().height();
        // Two pixels of play for rounding when the sizes are halved.
        EXPECT_LE(qAbs(w.frameGeometry().center().x() - screen.center().x()), 2);
        EXPECT_LE(qAbs(w.frameGeometry().center().y() - screen.center().y()), 2);

        // Return is OK: with nothing to insert, the window closes.
        QWidget* field = support::control(w, focus);
        QTest::keyClick(field, Qt::Key_Return);
        EXPECT_FALSE(w.isVisible());
    }
}
