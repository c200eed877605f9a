/*
 * Drives the maintenance list, its editor and two reports in a running program, then compares the
 * files on disk, the boxes shown and the fields. A Program is built afresh for each case: it
 * writes the data files, starts on a fixed day and opens the list, and the test then types, clicks
 * and reads back. Order matters: an answer is queued before the click that raises its box, and
 * another station is played by rewriting a file once the window is up. The later tests make a save
 * fail or die part-way and look for changes that reached just some of the files.
 */
#include "archive/ReportState.h"
#include "archive/TFormReport.h"
#include "platform/ChangeJournal.h"
#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"
#include "maintenance/MaintenanceDeadline.h"
#include "maintenance/TFormAbbinamento.h"
#include "maintenance/TFormManutenzioni.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

using platform::Dialogs;

namespace {

// The clock stands on this day, so a history line the program dates itself must read 20241213, and
// day deadlines can be compared as fixed text.
const QDate kToday(2024, 12, 13);

// Pads the line to 105 characters before the line end: "0012,FURGONE" is 12 long and gets 93
// blanks. The maintenance report is expected to print these 105 characters, blanks included.
QByteArray vehicleLine(const char* code, const char* name) {
    return (QByteArray(code) + "," + name).leftJustified(105) + "\r\n";
}

// The data files must be on disk before start(), since the windows are then filled from them.
// Vehicle 0012 has counter 020000 and 0013 has 050000; the expected marks and the files compared
// after a save build on these numbers. A test that needs another file state later writes it over
// these.
struct Program : support::RunningProgram {
    explicit Program(const QByteArray& deadlines) {
        t.clock.set(QDateTime(kToday, QTime(10, 0)));
        t.tmp.write("auto.txt", vehicleLine("0012", "FURGONE") + vehicleLine("0013", "CAMION"));
        t.tmp.write("ultimadig.txt", "0012,020000\r\n0013,050000\r\n");
        t.tmp.write("scadenze.txt", deadlines);
        t.tmp.write("manutenzioni.txt", "OLIO\r\nTAGLIANDO\r\n*REVISIONE\r\n");
        start();
        // Boxes raised while starting are forgotten, so that a test sees just those its own steps
        // cause.
        t.dialogs.clear();
        click("SpeedButtonManutenzioni");
    }
    TFormManutenzioni& list() { return *ctx.windows().formManutenzioni; }
    TFormAbbinamento& editor() { return *ctx.windows().formAbbinamento; }
    template <class W = QWidget>
    W* field(const char* name) { return support::control<W>(editor(), name); }
    // Makes `row` current in the list and opens the editor with the list's button.
    void openEditor(const char* button, int row = 0) {
        // The row has to be current before the click, because the editor opens on the deadline of
        // the list's current row.
        list().setCurrentRow(row);
        support::control<QAbstractButton>(list(), button)->click();
        // A failed ASSERT leaves this helper, not the calling test, which goes on with its next
        // statement.
        ASSERT_TRUE(editor().isVisible());
        // What was shown while opening is dropped, so texts() afterwards belongs to the save. A
        // test about a box shown on opening therefore has to click the list's button itself.
        t.dialogs.clear();
    }
    void set(const char* name, const QString& text) { field<QLineEdit>(name)->setText(text); }
    // The same button carries out whatever the mode stands for: store, delete, register or counter
    // change.
    void ok() { support::control<QAbstractButton>(editor(), "BitBtnEsci")->click(); }
    // Line ends are normalised to "\n" and empty parts skipped, so the final line end gives no
    // extra entry. A blank line in the file would go unseen here; compare the raw bytes where that
    // matters.
    QStringList deadlines() { return platform::text::fromDisk(t.tmp.read("scadenze.txt")).split('\n', Qt::SkipEmptyParts); }
};

// One maintenance done: the deadline before, the counter typed for it, and the deadline and
// history line expected afterwards.
struct RegisterCase {
    const char* name;
    QByteArray line;
    const char* counterAtMaintenance;
    QString next;
    QString history;
};

// The next deadline counts from the counter at the maintenance, not from the old deadline, and
// wraps at 1,000,000: 995000 + 10000 = 1005000 gives 005000, and 999999 + 999999 = 1999998 gives
// 999998. With interval 0 it stays at the counter. For a "*" type the days count from the date
// chosen: 20/12/2024 + 30 days = 19/01/2025, stored as 250119, while the counter goes into the
// history only.
const RegisterCase kRegisters[] = {
    {"interval past the wrap", "0012,020000,010000,TAGLIANDO", "995000", "0012,005000,010000,TAGLIANDO",
     "0012,20241213,995000,TAGLIANDO"},
    {"no interval at the top", "0012,020000,000000,TAGLIANDO", "999999", "0012,999999,000000,TAGLIANDO",
     "0012,20241213,999999,TAGLIANDO"},
    {"full interval at the top", "0012,020000,999999,TAGLIANDO", "999999", "0012,999998,999999,TAGLIANDO",
     "0012,20241213,999999,TAGLIANDO"},
    {"days", "0012,241201,000030,*REVISIONE", "020000", "0012,250119,000030,*REVISIONE",
     "0012,20241220,020000,*REVISIONE"},
};

}  // namespace

// Registering replaces the deadline by the next one and adds one history line. The last check
// tells the counter typed for the maintenance apart from the vehicle's own, which has a separate
// field and must not move.
TEST(MaintenanceEditor, RegisterDoneMovesTheDeadlineAndWritesTheHistory) {
    for (const auto& c : kRegisters) {
        SCOPED_TRACE(c.name);
        Program p(c.line + "\r\n");
        p.openEditor("BitBtnRegistraManutenzione");
        EXPECT_EQ(p.editor().mode(), TFormAbbinamento::Mode::Register);
        EXPECT_EQ(p.editor().currentDeadline(), QString(c.line));
        p.set("MaskEditRegistra", c.counterAtMaintenance);
        // Only a type with "*" runs by date. The other cases leave the date field alone, and their
        // history lines show that it then holds the clock's day.
        if (c.line.contains('*')) p.field<QDateEdit>("DateTimePickerManutenzione")->setDate(QDate(2024, 12, 20));
        p.t.dialogs.answer(Dialogs::Ok);
        p.ok();
        EXPECT_EQ(p.deadlines(), QStringList{c.next});
        EXPECT_EQ(p.t.tmp.read("manstori.txt"), QString(c.history + "\r\n").toLatin1());
        EXPECT_FALSE(p.editor().isVisible());
        EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0012,020000\r\n0013,050000\r\n");  // the counter did not change
    }
}

// Covers a day deadline from the empty form to the file. Two answers are queued because saving a
// new deadline asks twice: Ok to the first box, then Yes to go on with another one, which leaves
// the window open with the type emptied. No at that point closes it.
TEST(MaintenanceEditor, NewDayDeadlineAndYesKeepsTheWindowOpen) {
    Program p("0013,045000,010000,OLIO\r\n");
    p.openEditor("BitBtnNuova");
    EXPECT_EQ(p.field<QComboBox>("ComboBoxManutenzioni")->currentText(), "");
    EXPECT_EQ(p.field<QLineEdit>("MaskEditProssimaScadenza")->text(), "000000");
    auto* vehicle = p.field<QComboBox>("ComboBoxAuto");
    EXPECT_TRUE(vehicle->isEnabled());
    vehicle->setCurrentIndex(0);
    // The leading "*" typed as part of the type is what brings up the panel with the date and the
    // days.
    p.field<QComboBox>("ComboBoxManutenzioni")->setEditText("*REVISIONE");
    // isVisibleTo asks whether the panel would show if the editor did, so the check does not
    // depend on the window really being on screen.
    EXPECT_TRUE(p.field("PanelScadenzaGiornaliera")->isVisibleTo(&p.editor()));
    p.field<QDateEdit>("DateTimePickerProssimaScadenza")->setDate(QDate(2031, 3, 5));
    p.set("MaskEditOgniGiorni", "045");
    p.t.dialogs.answer(Dialogs::Ok);
    p.t.dialogs.answer(Dialogs::Yes);
    p.ok();
    // The date is stored with a two-digit year, 05/03/2031 as 310305, and the days "045" are
    // widened to six digits. The new line sorts before the one already there.
    EXPECT_EQ(p.deadlines(), QStringList({"0012,310305,000045,*REVISIONE", "0013,045000,010000,OLIO"}));
    EXPECT_TRUE(p.t.dialogs.texts().contains(p.ctx.messages().text(282)));
    EXPECT_TRUE(p.editor().isVisible());
    EXPECT_EQ(p.field<QComboBox>("ComboBoxManutenzioni")->currentText(), "");
    // The list must have followed the save: its only row before was vehicle 0013, so 0012 here
    // means the new deadline is now current.
    EXPECT_EQ(p.list().cell(0, p.list().currentRow()), "0012");
}

// A replaced odometer moves the counter deadlines of its vehicle by one common distance, the new
// start less the sum of the old last reading and the km run while it was broken. Day deadlines and
// other vehicles must stay as they are.
TEST(MaintenanceEditor, CounterChangeShiftsTheVehiclesCounterDeadlines) {
    struct Case {
        const char* name;
        QByteArray file;
        const char *oldLast, *run, *newStart;
        QStringList after;
    };
    // First case: 0 - (150000 + 2000) = -152000, so 160000 becomes 008000, and 150000 becomes
    // -2000, stored without its sign as 002000. Second: 100 - 50 = +50, and 999980 + 50 wraps to
    // 000030. Third: +5000 turns 010000 into 015000, the very line the other deadline held, so
    // replacing lines one after the other by their text could lose or move one twice.
    const Case cases[] = {
        {"shift back, overdue turns positive",
         "0012,160000,010000,A\r\n0012,150000,010000,B\r\n0012,241201,000030,*REV\r\n0013,045000,010000,OLIO\r\n",
         "150000", "002000", "000000",
         {"0012,002000,010000,B", "0012,008000,010000,A", "0012,241201,000030,*REV", "0013,045000,010000,OLIO"}},
        {"forward past the wrap, to the end of the list", "0012,999980,010000,A\r\n", "000050", "000000", "000100",
         {"0012,000030,010000,A"}},
        // The first deadline moves onto the line the second leaves: both stay.
        {"two deadlines of one type moved by their distance",
         "0012,010000,010000,TAGLIANDO\r\n0012,015000,010000,TAGLIANDO\r\n", "000000", "000000", "005000",
         {"0012,015000,010000,TAGLIANDO", "0012,020000,010000,TAGLIANDO"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(c.file);
        auto* choice = support::control<QComboBox>(p.list(), "ComboBoxAuto");
        // Entry 1 here leads to vehicle 0012, whereas in the editor's box of the same name 0012 is
        // entry 0.
        choice->setCurrentIndex(1);
        // Qt emits activated only when a user picks an entry, not for setCurrentIndex, so the
        // signal is sent by hand.
        emit choice->activated(1);
        p.list().BitBtnCambioContaKmClick();
        ASSERT_TRUE(p.editor().isVisible());
        EXPECT_EQ(p.editor().mode(), TFormAbbinamento::Mode::CounterChange);
        EXPECT_TRUE(p.field("PanelCambioContaKm")->isVisibleTo(&p.editor()));
        p.set("MaskEditVecchioContaKm", c.oldLast);
        p.set("MaskEditPercorsiConContaKmRotto", c.run);
        p.set("MaskEditNuovoContaKm", c.newStart);
        p.t.dialogs.answer(Dialogs::Ok);
        p.ok();
        EXPECT_EQ(p.deadlines(), c.after);
        // The history keeps the last reading of the old odometer, not the start of the new one,
        // under the clock's date.
        EXPECT_EQ(p.t.tmp.read("manstori.txt"), "0012,20241213," + QByteArray(c.oldLast) + ",CAMBIO CONTAKM\r\n");
        EXPECT_FALSE(p.editor().isVisible());
    }
}

// One Program goes through three attempts in turn, and the later ones rely on the earlier having
// changed nothing: a blank type refused, a delete cancelled, then the same delete confirmed.
TEST(MaintenanceEditor, RefusalsWriteNothing) {
    Program p("0012,015000,005000,TAGLIANDO\r\n0013,045000,010000,OLIO\r\n");
    const QByteArray deadlines = p.t.tmp.read("scadenze.txt");

    // An empty type: message 281, the window stays, the changed counter is not stored.
    p.openEditor("BitBtnModifica");
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty());
    // A counter other than the stored 020000, so that a save which wrote it before checking the
    // type would show in ultimadig.txt.
    p.set("MaskEditKmUltimo", "030000");
    p.field<QComboBox>("ComboBoxManutenzioni")->setEditText("  ");
    p.t.dialogs.answer(Dialogs::Ok);
    p.ok();
    EXPECT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(281));
    EXPECT_TRUE(p.editor().isVisible());
    EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0012,020000\r\n0013,050000\r\n");

    // Delete answered Cancel.
    p.openEditor("BitBtnElimina", 1);
    // The window was still open from the refused change; the delete button must have moved it to
    // row 1 and its deadline.
    EXPECT_EQ(p.editor().currentDeadline(), "0013,045000,010000,OLIO");
    p.t.dialogs.answer(Dialogs::Cancel);
    p.ok();
    // The whole list is compared: a cancelled delete shows its question and nothing after it.
    EXPECT_EQ(p.t.dialogs.texts(), QStringList{p.ctx.messages().text(284)});
    EXPECT_TRUE(p.editor().isVisible());
    EXPECT_EQ(p.t.tmp.read("scadenze.txt"), deadlines);

    // Delete answered OK.
    p.t.dialogs.answer(Dialogs::Ok);
    p.ok();
    EXPECT_EQ(p.deadlines(), QStringList{"0012,015000,005000,TAGLIANDO"});
    EXPECT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(286));
    EXPECT_FALSE(p.editor().isVisible());
}

// Two stations: the editor shown, then another station's save of scadenze.txt, then the editor's own save. What the
// other station saved stays; a deadline it changed is not overwritten: the change is refused and told. What it did
// too (a removal, a line the editor's change makes) is no conflict and stands once.
TEST(MaintenanceEditor, ASaveGoesOntoTheDeadlinesAsTheyAreNow) {
    const QByteArray read = "0012,015000,005000,TAGLIANDO\r\n0013,045000,010000,OLIO\r\n";
    const QByteArray added = read + "0014,030000,010000,GOMME\r\n";
    // The change made in the editor, the file the other station leaves meanwhile, the lines
    // expected after both, and whether the user is told that the change was refused.
    struct Case {
        const char* name;
        const char* button;
        int row;
        QByteArray other;  // scadenze.txt as the other station left it
        QStringList after;
        bool told;
    };
    // A change finds its deadline by the line as the editor read it. If that line is gone and the
    // result is not there either, the change is refused; if the file already matches the result,
    // it counts as done. The register case gives 020000 + 005000 = 025000.
    const Case cases[] = {
        {"new beside their new", "BitBtnNuova", 0, added,
         {"0012,000000,000000,FRENI", "0012,015000,005000,TAGLIANDO", "0013,045000,010000,OLIO", "0014,030000,010000,GOMME"},
         false},
        {"delete keeps their new", "BitBtnElimina", 1, added,
         {"0012,015000,005000,TAGLIANDO", "0014,030000,010000,GOMME"}, false},
        {"modify beside their new", "BitBtnModifica", 0, added,
         {"0012,016000,005000,TAGLIANDO", "0013,045000,010000,OLIO", "0014,030000,010000,GOMME"}, false},
        {"register beside their new", "BitBtnRegistraManutenzione", 0, added,
         {"0012,025000,005000,TAGLIANDO", "0013,045000,010000,OLIO", "0014,030000,010000,GOMME"}, false},
        {"modify of a deadline they registered", "BitBtnModifica", 0,
         "0012,021000,005000,TAGLIANDO\r\n0013,045000,010000,OLIO\r\n",
         {"0012,021000,005000,TAGLIANDO", "0013,045000,010000,OLIO"}, true},
        {"delete of a deadline they removed too: the same change", "BitBtnElimina", 1, "0012,015000,005000,TAGLIANDO\r\n",
         {"0012,015000,005000,TAGLIANDO"}, false},
        {"delete of a deadline they registered", "BitBtnElimina", 1,
         "0012,015000,005000,TAGLIANDO\r\n0013,055000,010000,OLIO\r\n",
         {"0012,015000,005000,TAGLIANDO", "0013,055000,010000,OLIO"}, true},
        {"modify into a line they added: once", "BitBtnModifica", 0, read + "0012,016000,005000,TAGLIANDO\r\n",
         {"0012,016000,005000,TAGLIANDO", "0013,045000,010000,OLIO"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program p(read);
        p.openEditor(c.button, c.row);
        // The mode comes from the editor, so each case fills just the fields its button's mode
        // uses.
        const auto mode = p.editor().mode();
        if (mode == TFormAbbinamento::Mode::New) {
            p.field<QComboBox>("ComboBoxAuto")->setCurrentIndex(0);
            p.field<QComboBox>("ComboBoxManutenzioni")->setEditText("FRENI");
        }
        if (mode == TFormAbbinamento::Mode::Modify) p.set("MaskEditProssimaScadenza", "016000");
        // Changes the vehicle's counter along with the deadline, so that a refused change has
        // something it could wrongly store.
        if (mode == TFormAbbinamento::Mode::Modify) p.set("MaskEditKmUltimo", "020500");
        if (mode == TFormAbbinamento::Mode::Register) p.set("MaskEditRegistra", "020000");
        // Written only after the editor has taken its deadline from the old file; this order makes
        // the two stations overlap.
        p.t.tmp.write("scadenze.txt", c.other);
        p.t.dialogs.answer(Dialogs::Ok);
        if (mode == TFormAbbinamento::Mode::New) p.t.dialogs.answer(Dialogs::No);
        p.ok();
        EXPECT_EQ(p.deadlines(), c.after);
        const QString told = platform::keptElsewhereMessage("scadenze.txt", {});
        const QStringList texts = p.t.dialogs.texts();
        // Only the first 40 characters are compared, since the message is built here with an empty
        // second argument and the one shown may differ further on.
        const bool wasTold = std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.startsWith(told.left(40)); });
        EXPECT_EQ(wasTold, c.told) << texts.join(" | ").toStdString();
        EXPECT_FALSE(p.editor().isVisible());
        // A refused change stores nothing of it: neither the counter typed nor a history line.
        if (c.told) {
            EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0012,020000\r\n0013,050000\r\n");
            // A history file that is missing and one that is empty both count as nothing stored.
            EXPECT_FALSE(p.t.tmp.exists("manstori.txt") && !p.t.tmp.read("manstori.txt").isEmpty());
        }
    }
}

// The type list: a name this editor adds goes onto the list as the file holds it now.
TEST(MaintenanceEditor, ATypeAddedGoesOntoTheTypesAsTheyAreNow) {
    // GOMME reaches the file after the editor has opened, so writing back the list read at opening
    // would lose it. Return in the type field is what stores the new name.
    Program p("0012,015000,005000,TAGLIANDO\r\n");
    p.openEditor("BitBtnNuova");
    p.t.tmp.write("manutenzioni.txt", "OLIO\r\nTAGLIANDO\r\n*REVISIONE\r\nGOMME\r\n");
    auto* type = p.field<QComboBox>("ComboBoxManutenzioni");
    type->setEditText("FRENI");
    type->lineEdit()->setFocus();
    QTest::keyClick(type->lineEdit(), Qt::Key_Return);
    // The list is written back sorted, and "*" comes before the letters.
    EXPECT_EQ(p.t.tmp.read("manutenzioni.txt"), "*REVISIONE\r\nFRENI\r\nGOMME\r\nOLIO\r\nTAGLIANDO\r\n");
    // Three types from the start, GOMME and FRENI: the box too has taken over what the other
    // station added.
    EXPECT_EQ(type->count(), 5);
    EXPECT_EQ(type->currentText(), "FRENI");
}

// In both runs the row reads 015000 while the file already holds 016000. Only the list with two
// rows is expected to warn on opening the editor; with a single row it opens without that box.
TEST(MaintenanceEditor, WarnsOfAChangedDeadlineOnlyInALongerList) {
    for (const bool two : {false, true}) {
        SCOPED_TRACE(two ? "two rows" : "one row");
        Program p(two ? "0012,015000,005000,TAGLIANDO\r\n0013,045000,010000,OLIO\r\n" : "0012,015000,005000,TAGLIANDO\r\n");
        p.t.tmp.write("scadenze.txt", "0012,016000,005000,TAGLIANDO\r\n");  // changed behind the list's back
        p.list().setCurrentRow(0);
        // Clicked directly because openEditor would clear the very text looked for.
        support::control<QAbstractButton>(p.list(), "BitBtnModifica")->click();
        EXPECT_EQ(p.t.dialogs.texts().contains("Errore nel file degli abbinamenti"), two);
    }
}

// Each time the editor becomes active again it takes the list's current row, and what was typed
// without saving is given up: 999999 must yield to the 045000 of row 1.
TEST(MaintenanceEditor, ComingBackFromTheListRefills) {
    Program p("0012,015000,005000,TAGLIANDO\r\n0013,045000,010000,OLIO\r\n");
    p.openEditor("BitBtnModifica");
    p.editor().activateWindow();
    // Activation comes through the window system some time after the call, so the test waits for
    // it before going on; otherwise the changes of focus could merge and no return to the editor
    // would be seen.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &p.editor(), 10000);
    p.set("MaskEditProssimaScadenza", "999999");
    p.list().activateWindow();
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeWindow() == &p.list(), 10000);
    p.list().setCurrentRow(1);
    p.editor().activateWindow();
    QTRY_COMPARE_WITH_TIMEOUT(p.field<QLineEdit>("MaskEditProssimaScadenza")->text(), QString("045000"), 10000);
    EXPECT_EQ(p.field<QComboBox>("ComboBoxAuto")->currentText().left(4), "0013");
}

// The report groups the sorted deadlines by vehicle and marks each as the list does, here against
// counter 020000 for 0012 and 000000 for 0077, which has no line in ultimadig.txt.
TEST(MaintenanceReports, MaintenanceReportGroupsByVehicle) {
    const QByteArray yesterday = maintenance::MaintenanceDeadline::dateText(kToday.addDays(-1)).toLatin1();
    Program p("0012,015000,005000,TAGLIANDO\r\n0012," + yesterday + ",000030,*REVISIONE\r\n0012,030000,010000,FILTRI\r\n"
              "0077,030000,005000,OLIO\r\n");
    p.ctx.state().reportTitleLine = "TITOLO";
    // Starts on the last row, vehicle 0077, so that a report which moved the selection while going
    // through the rows would show in the checks at the end.
    p.list().setCurrentRow(3);
    p.list().SyncVehicleComboWithGridRow();
    support::control<QAbstractButton>(p.list(), "BitBtnReport")->click();
    const auto& m = p.ctx.messages();
    const QString at = m.text(361), on = m.text(362);
    const QString blanks(19, ' ');
    // A counter deadline is plausible within two intervals either side. 015000 is passed by
    // 020000: [X]. 030000 with interval 010000 is still ahead and within 010000 to 050000: no
    // mark. 030000 with interval 005000 allows 020000 to 040000, and counter 0 lies outside: [?].
    // Yesterday's day deadline is due: [X]. Vehicle 0077 is not in auto.txt, so its heading is the
    // bare code.
    const QStringList expected{
        "TITOLO", "", m.text(351), "", "",
        "-----" + QString(vehicleLine("0012", "FURGONE").left(105)) + m.text(357) + "020000", "     " + m.text(358),
        "     [X]  " + m.text(360) + at + "015000 | 005000 | TAGLIANDO",
        blanks + at + "030000 | 010000 | FILTRI",
        "     [X]  " + m.text(360) + on + kToday.addDays(-1).toString("dd/MM/yy") + " | 000030 | *REVISIONE", "",
        "-----0077" + m.text(357) + "000000", "     " + m.text(358),
        "     [?] " + m.text(359) + at + "030000 | 005000 | OLIO"};
    EXPECT_EQ(p.ctx.reportState().lines.lines(), expected);
    EXPECT_TRUE(p.ctx.windows().formReport->isVisible());
    EXPECT_EQ(p.ctx.reportState().kind, archive::ReportKind::None);
    // The list is left on its row and vehicle.
    EXPECT_EQ(p.list().currentRow(), 3);
    EXPECT_EQ(support::control<QComboBox>(p.list(), "ComboBoxAuto")->currentIndex(), 0);
}

// The first report runs without any history and must consist of the heading alone. The second has
// lines out of order, which must come out by vehicle and then by date.
TEST(MaintenanceReports, HistoryReportByVehicleAndDate) {
    Program p("");
    p.ctx.state().reportTitleLine = "TITOLO";
    const auto& m = p.ctx.messages();
    support::control<QAbstractButton>(p.list(), "BitBtnStoricoManutenzioni")->click();
    EXPECT_EQ(p.ctx.reportState().lines.lines(), QStringList({"", "TITOLO", "", m.text(349)}));

    p.t.tmp.write("manstori.txt", "0013,20240101,050000,OLIO\r\n0012,20240315,045300,TAGLIANDO\r\n"
                                  "0012,20231201,040000," + QByteArray(35, 'L') + "\r\n");
    support::control<QAbstractButton>(p.list(), "BitBtnStoricoManutenzioni")->click();
    // The vehicle's line is cut to 44 characters, 12 of "0012,FURGONE" and 32 blanks, and a type
    // to 30, so 30 of the 35 L remain. 01/12/2023 comes before 15/03/2024 although it stands later
    // in the file.
    EXPECT_EQ(p.ctx.reportState().lines.lines(),
              QStringList({"", "TITOLO", "", m.text(349), "", "-----0012,FURGONE" + QString(32, ' '), m.text(350),
                           "     01/12/2023 040000 " + QString(30, 'L'), "     15/03/2024 045300 TAGLIANDO", "",
                           "-----0013,CAMION" + QString(33, ' '), m.text(350), "     01/01/2024 050000 OLIO"}));
}

// A maintenance change that cannot reach one of its files (the vehicle's counter, the deadlines, the history)
// reaches none: every file is as before, the box names the file and the system's reason, and the editor stays open.
TEST(MaintenanceEditor, AFileThatCannotBeWrittenLeavesEveryFileAsItWas) {
    using support::FileFault;
    struct Case {
        const char* name;
        bool counterChange;  // else the maintenance done
        const char* file;
        FileFault::Step step;
    };
    // The failing file differs from case to case, and so does the step that fails, so that files
    // already dealt with have to be put back as well.
    const Case cases[] = {
        {"done, history", false, "manstori.txt", FileFault::Write},
        {"done, history will not open", false, "manstori.txt", FileFault::Open},
        {"done, deadlines", false, "scadenze.txt", FileFault::Rename},
        {"done, counter", false, "ultimadig.txt", FileFault::Flush},
        {"counter change, history", true, "manstori.txt", FileFault::Write},
        {"counter change, deadlines", true, "scadenze.txt", FileFault::Write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p("0012,020000,010000,TAGLIANDO\r\n");
        p.t.tmp.write("manstori.txt", "0012,20240101,010000,TAGLIANDO\r\n");
        // The log is left out of the comparison, as it may grow during a failed save.
        const QStringList kept = {"VIREO.LOG"};
        const auto before = p.t.tmp.snapshot(kept);
        if (c.counterChange) {
            auto* choice = support::control<QComboBox>(p.list(), "ComboBoxAuto");
            choice->setCurrentIndex(0);
            emit choice->activated(0);
            p.list().BitBtnCambioContaKmClick();
            p.set("MaskEditVecchioContaKm", "030000");
            p.set("MaskEditPercorsiConContaKmRotto", "000000");
            p.set("MaskEditNuovoContaKm", "000000");
        } else {
            p.openEditor("BitBtnRegistraManutenzione");
            p.set("MaskEditRegistra", "021000");
        }
        p.set("MaskEditKmUltimo", "025000");  // a new counter for the vehicle too
        p.t.dialogs.clear();
        {
            // The fault lasts until the end of this block, so the second attempt below runs
            // without it.
            FileFault fault(c.file, c.step);
            p.t.dialogs.answer(Dialogs::Ok);
            p.ok();
            // Without a hit the save never reached the failing step, and unchanged files would
            // prove nothing.
            EXPECT_GT(fault.hits(), 0);
        }
        EXPECT_EQ(p.t.tmp.changedSince(before, kept), QStringList{});
        const QString told = p.t.dialogs.texts().filter(c.file).join("|");
        EXPECT_TRUE(told.contains(FileFault::reason(c.step))) << told.toStdString();
        EXPECT_TRUE(p.editor().isVisible());

        // Saved again from the same open window without retyping: the refused attempt must have
        // kept the fields.
        p.t.dialogs.answer(Dialogs::Ok);
        p.ok();
        EXPECT_FALSE(p.editor().isVisible());
        // One line from before and one from the second attempt; a third would be left over from
        // the failed one.
        EXPECT_EQ(p.t.tmp.read("manstori.txt").count('\n'), 2);
        EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0013,050000\r\n0012,025000\r\n");  // the new counter at the end
    }
}

// A maintenance done with a new counter changes three files. Killed at any change of them, a start leaves all
// three as they were or all three new; stored again then, the history holds the maintenance once.
TEST(MaintenanceEditor, AMaintenanceKilledAtAnyPointIsInAllItsFilesOrInNoneAfterAStart) {
    const QByteArray history = "0012,20240101,010000,TAGLIANDO\r\n";
    int undone = 0, finished = 0;
    // Round n stops the save at its nth change, with fresh files each time. The loop ends with the
    // first n the save outlives, so a save with more steps is covered without a change here.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        Program p("0012,020000,010000,TAGLIANDO\r\n");
        p.t.tmp.write("manstori.txt", history);
        const QStringList kept = {"VIREO.LOG"};
        const auto before = p.t.tmp.snapshot(kept);
        p.openEditor("BitBtnRegistraManutenzione");
        p.set("MaskEditRegistra", "021000");
        p.set("MaskEditKmUltimo", "025000");
        // Used for the save that is killed and again for the repeat after an undone one.
        const auto store = [&p] {
            p.t.dialogs.answer(Dialogs::Ok);
            p.ok();
        };
        const auto run = support::runKilledAt(p.t.tmp.path(), n, store, kept);
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        // Ends the change the kill left behind, as a start of the program would, either back to
        // the old files or on to the new ones.
        platform::ChangeJournal::endLeftChanges(p.t.tmp.path());
        // The history file decides which way it went: if it is as before, the other two must be as
        // before too, and the save is repeated. Either way the checks below expect the same end
        // state.
        if (p.t.tmp.read("manstori.txt") == history) {
            ++undone;
            for (const char* file : {"scadenze.txt", "ultimadig.txt"}) EXPECT_EQ(p.t.tmp.read(file), before.at(file)) << file;
            store();
        } else {
            ++finished;
        }
        // 021000 + 010000 = 031000, the same whether the change was completed or stored again.
        EXPECT_EQ(p.deadlines(), QStringList{"0012,031000,010000,TAGLIANDO"});
        EXPECT_EQ(p.t.tmp.read("manstori.txt"), history + "0012,20241213,021000,TAGLIANDO\r\n");
        EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0013,050000\r\n0012,025000\r\n");
        // Nothing of the change's working files may stay behind.
        EXPECT_TRUE(QDir(p.t.tmp.path()).entryList({"wvfchange-*"}).isEmpty());
    }
    // Guards against a loop that ended too early: at least five kills must have been undone and at
    // least one carried through.
    EXPECT_GT(undone, 4);
    EXPECT_GT(finished, 0);
}

// A registry line is much longer than the short names used elsewhere, and the editor has to open
// wide enough to show it without layout faults.
TEST(MaintenanceEditor, OpensWideEnoughForAWholeRegistryLine) {
    Program p("0012,020000,010000,TAGLIANDO\r\n");
    // Replaces auto.txt after the start: the editor must take the vehicles from the file when it
    // opens.
    p.t.tmp.write("auto.txt", "0012," + QByteArray("FIAT DUCATO AB123CD").leftJustified(40) + ',' +
                                  QByteArray("CANTIERE NORD - SQUADRA MANUTENZIONE").leftJustified(50) + ",0012, , \r\n");
    p.openEditor("BitBtnModifica");
    support::showLaidOut(p.editor());
    // Makes sure the long line is the one shown; with a short one the width check would say
    // little.
    EXPECT_TRUE(p.field<QComboBox>("ComboBoxAuto")->currentText().startsWith("0012,FIAT DUCATO"));
    EXPECT_GE(p.editor().width(), p.editor().sizeHint().width());
    const QStringList faults = support::layoutFaults(p.editor());
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
}
