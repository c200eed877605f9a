/*
 * Runs the maintenance deadline list inside a started program and checks what it shows against
 * what it leaves on disk. The fixture writes vehicle, reading and deadline files, fixes the clock
 * and starts the program; a test then opens the window, chooses vehicles, presses keys or edits
 * the counter, and reads back grid cells, dialogs and files. Steps within a test share one running
 * program, so a row, check box or reading set early still counts in later expectations. The expiry
 * marks follow from the fixed date and the last readings together.
 */
#include "maintenance/MaintenanceDeadline.h"
#include "maintenance/TFormManutenzioni.h"

#include "LineEnds.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "maintenance/TFormAbbinamento.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

using maintenance::MaintenanceDeadline;

namespace {

// Yesterday's deadline is counted from this day and not from the real date, so the expiry marks
// are the same whenever the tests run.
const QDate kToday(2024, 12, 13);

struct Program : support::RunningProgram {
    explicit Program(const QByteArray& deadlines = {}, bool tesk = false,
                     const QByteArray& lastReadings = "0013,050000\r\n0012,020000\r\n") {
        // Clock and files have to be in place before start(), because the start itself sorts the
        // deadlines and warns of the expired ones.
        t.clock.set(QDateTime(kToday, QTime(10, 0)));
        t.tmp.write("auto.txt", "0012,FURGONE\r\n0013,CAMION\r\n");
        t.tmp.write("ultimadig.txt", lastReadings);
        // A null array, the default, leaves scadenze.txt absent, as the first-show test needs. An
        // empty array that is not null would write an empty file instead.
        if (!deadlines.isNull()) t.tmp.write("scadenze.txt", deadlines);
        if (tesk) t.tmp.write("vireo.cod", "55");
        start();
    }
    TFormManutenzioni& window() { return *ctx.windows().formManutenzioni; }
    template <class W = QWidget>
    W* control(const char* name) { return support::control<W>(window(), name); }
    void open() {
        // Drops the boxes shown during the start, such as the expiry warning, so that a test sees
        // only those that come up from here on.
        t.dialogs.clear();
        click("SpeedButtonManutenzioni");
        ASSERT_TRUE(window().isVisible());
    }
    QStringList column(int c) {
        QStringList out;
        for (int r = 0; r < window().rowCount(); ++r) out.append(window().cell(c, r));
        return out;
    }
    // Takes the code alone, since an entry reads "0012,FURGONE" and is matched by its beginning. A
    // failed ASSERT leaves only this helper, and the calling test goes on.
    void chooseVehicle(const QString& code) {
        auto* combo = control<QComboBox>("ComboBoxAuto");
        const int i = combo->findText(code, Qt::MatchStartsWith);
        // Index 0 is "<tutti>" and -1 means not found; neither is a vehicle.
        ASSERT_GT(i, 0);
        combo->setCurrentIndex(i);
        // Qt emits activated only for a choice made by the user, not for setCurrentIndex, so the
        // signal is sent by hand to reach the window's handler.
        emit combo->activated(i);
    }
};

// Four deadlines, deliberately unsorted, with three expired under the default readings: 0013 has
// 050000 against 045000, 0012 has 020000 against 015000, and the REVISIONE date was yesterday.
// FILTRI at 030000 is still ahead of 020000.
QByteArray threeExpired() {
    const QByteArray yesterday = MaintenanceDeadline::dateText(kToday.addDays(-1)).toLatin1();
    return "0013,045000,010000,OLIO\r\n"
           "0012,015000,005000,TAGLIANDO\r\n"
           "0012," + yesterday + ",000030,*REVISIONE\r\n"
           "0012,030000,010000,FILTRI\r\n";
}

}  // namespace

TEST(MaintenanceWindow, FirstShowCreatesAnEmptyDeadlineFile) {
    Program p;
    p.open();
    EXPECT_EQ(p.t.tmp.read("scadenze.txt"), "");
    auto* grid = p.control<QTableWidget>("StringGridManutenzioni");
    // A list without deadlines still keeps one row, with blank cells.
    ASSERT_EQ(grid->rowCount(), 1);
    EXPECT_EQ(p.column(0), QStringList{""});
    QStringList header;
    for (int c = 0; c < grid->columnCount(); ++c) header.append(grid->horizontalHeaderItem(c)->text());
    EXPECT_EQ(header, QStringList({"Auto", "Scadenza", "Ogni", "Tipo ( * scadenza a giorni)", "X"}));
    EXPECT_EQ(p.control<QComboBox>("ComboBoxAuto")->currentText(), "<tutti>");
    // "<tutti>" and the two vehicles of auto.txt.
    EXPECT_EQ(p.control<QComboBox>("ComboBoxAuto")->count(), 3);
    EXPECT_TRUE(p.t.dialogs.shown().isEmpty());

    // No vehicle chosen: no counter field, and neither it nor the counter-change button writes or opens anything.
    auto* counter = p.control<QLineEdit>("MaskEditKmUltimo");
    EXPECT_FALSE(counter->isVisible());
    counter->setText("000777");
    p.window().MaskEditKmUltimoExit();
    p.window().BitBtnCambioContaKmClick();
    EXPECT_FALSE(p.ctx.windows().formAbbinamento->isVisible());
    EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0013,050000\r\n0012,020000\r\n");
}

TEST(MaintenanceWindow, VireoStartWarnsOfExpiredDeadlinesOtherEditionsLeaveTheFile) {
    {
        Program p(threeExpired());
        // The number of expired deadlines is appended to the message text.
        const QString warning = p.ctx.messages().text(636) + "3";
        EXPECT_TRUE(p.t.dialogs.texts().contains(warning)) << p.t.dialogs.texts().join("|").toStdString();
        EXPECT_TRUE(p.t.tmp.read("scadenze.txt").startsWith("0012,"));  // sorted at start
    }
    {
        Program p(threeExpired(), true);
        ASSERT_EQ(p.ctx.state().editionName, "Tesk");
        for (const QString& text : p.t.dialogs.texts()) EXPECT_FALSE(text.contains("Manutenzioni scadute"));
        // Still in the unsorted order, with 0013 first: this edition neither warns nor sorts at
        // the start.
        EXPECT_EQ(p.t.tmp.read("scadenze.txt"), threeExpired());
    }
}

TEST(MaintenanceWindow, ListsMarksAndFollowsTheVehicleOfTheRow) {
    Program p(threeExpired());
    p.open();
    const QString yesterday = kToday.addDays(-1).toString("dd/MM/yy");
    EXPECT_EQ(p.column(0), QStringList({"0012", "0012", "0012", "0013"}));
    EXPECT_EQ(p.column(1), QStringList({"015000", "030000", yesterday, "045000"}));
    EXPECT_EQ(p.column(3), QStringList({"TAGLIANDO", "FILTRI", "*REVISIONE", "OLIO"}));
    EXPECT_EQ(p.column(4), QStringList({"X", "", "X", "X"}));

    auto* grid = p.control<QTableWidget>("StringGridManutenzioni");
    auto* combo = p.control<QComboBox>("ComboBoxAuto");
    // Row 3 is the only row of 0013, so one key up crosses to a row of 0012 and one key down comes
    // back. The vehicle box has to follow both times, and the counter field is checked after the
    // first.
    grid->setCurrentCell(3, 0);
    QTest::keyClick(grid, Qt::Key_Up);
    EXPECT_EQ(p.window().currentRow(), 2);
    EXPECT_EQ(combo->currentText(), "0012,FURGONE");
    EXPECT_EQ(p.control<QLineEdit>("MaskEditKmUltimo")->displayText(), "020000");
    QTest::keyClick(grid, Qt::Key_Down);
    EXPECT_EQ(combo->currentText(), "0013,CAMION");
    QTest::keyClick(grid, Qt::Key_Delete);  // every other key does nothing
    EXPECT_EQ(p.window().currentRow(), 3);
    // Esc with the focus in the grid presses the import button: its file box comes up.
    p.t.dialogs.clear();
    QTest::keyClick(grid, Qt::Key_Escape);
    ASSERT_EQ(p.t.dialogs.shown().size(), 1);
    EXPECT_EQ(p.t.dialogs.shown()[0].kind, support::ScriptedDialogs::Shown::OpenFile);

    // Only the expired ones; the remembered last row stays within the shorter list.
    p.chooseVehicle("0013");
    p.control<QCheckBox>("CheckBoxScadute")->setChecked(true);
    // Choosing 0013 does not narrow the list by itself: the three expired rows belong to both
    // vehicles. Row 3 no longer exists, so the current row becomes 2, the last one.
    EXPECT_EQ(p.column(4), QStringList({"X", "X", "X"}));
    EXPECT_EQ(p.window().currentRow(), 2);
}

TEST(MaintenanceWindow, CounterFieldWritesOnlyAChangedCounter) {
    Program p(threeExpired());
    p.open();
    p.chooseVehicle("0012");
    auto* counter = p.control<QLineEdit>("MaskEditKmUltimo");
    ASSERT_TRUE(counter->isVisible());
    EXPECT_EQ(counter->displayText(), "020000");

    p.window().MaskEditKmUltimoExit();  // unchanged: nothing written
    EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0013,050000\r\n0012,020000\r\n");

    // Exactly the value of the first deadline, which tests the boundary: a reading equal to the
    // deadline does not count as expired, only a higher one does.
    counter->setText("015000");
    p.window().MaskEditKmUltimoExit();
    EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0013,050000\r\n0012,015000\r\n");
    // Rechecked with the new reading: 015000 is no longer passed.
    EXPECT_EQ(p.window().cell(4, 0), "");

}

// Counters and deadlines saved by another editor: each reading and each deadline is a line of its own, whatever the
// lines end with. The start's sort writes every deadline back once, in CR LF lines (never one line cut short), the
// list shows a row each, and a vehicle's new reading replaces its own line (written last) and keeps the others.
TEST(MaintenanceWindow, CountersAndDeadlinesAreReadLineByLineWhateverTheirLinesEndWith) {
    // Listed in the reverse of the sorted order, so the expected file below runs from index 2 down
    // to 0. The last line is 89 characters long, to show that a long description survives the
    // rewrite whole.
    const QByteArrayList deadlines = {"0013,045000,010000,OLIO", "0012,030000,010000,FILTRI",
                                      "0012,015000,005000,TAGLIANDO " + QByteArray(60, 'x')};
    // 0012 stands first here, so its move to the end after the counter change can be seen.
    const QByteArrayList readings = {"0012,045000", "0013,150000", "0014,070000"};
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        // Each line ending gets a program of its own, because the previous round has already
        // rewritten its files with CR LF.
        Program p(support::withLineEnds(deadlines, ends), false, support::withLineEnds(readings, ends));
        p.open();
        EXPECT_EQ(p.column(0), QStringList({"0012", "0012", "0013"}));
        EXPECT_EQ(p.column(1), QStringList({"015000", "030000", "045000"}));
        EXPECT_EQ(p.t.tmp.read("scadenze.txt"), deadlines[2] + "\r\n" + deadlines[1] + "\r\n" + deadlines[0] + "\r\n");

        p.chooseVehicle("0012");
        auto* counter = p.control<QLineEdit>("MaskEditKmUltimo");
        EXPECT_EQ(counter->displayText(), "045000");
        counter->setText("046000");
        p.window().MaskEditKmUltimoExit();
        EXPECT_EQ(p.t.tmp.read("ultimadig.txt"), "0013,150000\r\n0014,070000\r\n0012,046000\r\n");
    }
}

TEST(MaintenanceWindow, CounterChangeListsEverythingFromTheVehiclesFirstRow) {
    Program p(threeExpired());
    p.open();
    p.chooseVehicle("0013");
    for (const char* box : {"CheckBoxScadute", "CheckBoxErrati", "CheckBoxSelezione"})
        p.control<QCheckBox>(box)->setChecked(true);
    // Chosen again with the boxes already ticked, so that the filter moves from 0013 to 0012.
    // FILTRI is missing from the result because it has not expired.
    p.chooseVehicle("0012");
    ASSERT_EQ(p.column(0), QStringList({"0012", "0012"}));  // expired of 0012 only

    p.control<QAbstractButton>("BitBtnCambioContaKm")->click();
    for (const char* box : {"CheckBoxScadute", "CheckBoxErrati", "CheckBoxSelezione"})
        EXPECT_FALSE(p.control<QCheckBox>(box)->isChecked()) << box;
    EXPECT_EQ(p.column(0), QStringList({"0012", "0012", "0012", "0013"}));
    // The first row of 0012 in the full list, which happens to be the top one.
    EXPECT_EQ(p.window().currentRow(), 0);
    QWidget* editor = p.ctx.windows().formAbbinamento;
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), p.ctx.messages().text(276));
}
