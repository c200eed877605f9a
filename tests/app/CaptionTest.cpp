/*
 * Checks that numbered texts from the message table reach the right control and property of the
 * main window, and what stays on screen when a text, control or list item is missing. Most tests
 * fill the table, call applyMainWindowTexts() and read the result back, either through
 * app::shownText or straight from the Qt widget. The rows applied depend on the program state, so
 * the edition and the averages setting must be in place before the call. One test goes through a
 * whole program start instead, and one hands its own rows to app::applyCaptions.
 */
#include "app/AppContext.h"
#include "app/CaptionTable.h"
#include "app/MainWindowCaptions.h"
#include "app/TFormComPort.h"

#include "Printing.h"
#include "RunningProgram.h"
#include "TestServices.h"
#include "WindowLayout.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

using app::CaptionRow;

namespace {

// A main window over a temporary folder, with a message table the test fills.
struct MainWindow {
    // The order of these three members matters: the context is built on the services and the
    // window on the context, and they are destroyed in reverse, so nothing outlives what it was
    // built from.
    support::TestServices services;
    app::AppContext ctx{services.services};
    std::unique_ptr<TFormComPort> window = std::make_unique<TFormComPort>(ctx);

    // Every number up to `last` gets its own text; `numbered` puts the number in front as debug mode does.
    void fill(int last, bool numbered = false) {
        // Because each number gets a different text, a message that lands on the wrong control
        // shows up as a mismatch. The number in front is padded to four digits: 736 gives
        // "[0736]text 736". Numbers above `last` stay unset, which the short-table test relies on.
        for (int n = 1; n <= last; ++n)
            ctx.messages().set(n, numbered ? QStringLiteral("[%1]text %2").arg(n % 10000, 4, 10, QLatin1Char('0')).arg(n)
                                           : QStringLiteral("text %1").arg(n));
    }
    // The lookup matches the object name and accepts W or a class derived from it, so the same
    // button can be fetched as a QWidget for its hint. It gives null when nothing matches, and
    // callers use the result unchecked, so the name and type must fit a control of the window.
    template <class W>
    W* find(const char* name) {
        return window->findChild<W*>(QLatin1String(name));
    }
    // Worked out from the state at each call, so a change of edition or averages setting shows
    // only in rows fetched afterwards.
    std::vector<CaptionRow> rows() const {
        return app::mainWindowCaptionRows(ctx.state().virPassButton, ctx.state().editionName);
    }
};

}  // namespace

TEST(MainWindowCaptions, EveryRowReachesItsControlAndProperty) {
    MainWindow m;
    m.fill(1469);
    const auto rows = m.rows();
    ASSERT_EQ(rows.size(), 267u);

    const auto result = m.window->applyMainWindowTexts();
    EXPECT_TRUE(result.complete()) << result.why.toStdString();
    EXPECT_EQ(result.applied, 267);
    // Reads every row back only after all have been applied, so a row overwritten by a later one
    // would be caught too.
    for (const CaptionRow& row : rows) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.number).arg(QLatin1String(row.control)).toStdString());
        EXPECT_EQ(app::shownText(*m.window, row), QStringLiteral("text %1").arg(row.number));
    }

    // Each kind of property, read straight from the widget.
    EXPECT_EQ(m.window->windowTitle(), "text 1040");
    EXPECT_EQ(m.find<QAbstractButton>("SpeedButtonAcquisizione")->text(), "text 1064");
    EXPECT_EQ(m.find<QWidget>("SpeedButtonAcquisizione")->toolTip(), "text 1065");
    EXPECT_EQ(m.find<QPlainTextEdit>("Memo2")->toPlainText(), "text 1086");
    EXPECT_EQ(m.find<QComboBox>("ComboBoxPeriodo")->currentText(), "text 1129");
    // The glyph buttons take the same message as caption and as hint.
    EXPECT_EQ(m.find<QAbstractButton>("SpeedButtonImportaDati")->text(), "text 1112");
    EXPECT_EQ(m.find<QWidget>("SpeedButtonImportaDati")->toolTip(), "text 1112");
    // One message is item 4 of both card-kind lists.
    EXPECT_EQ(m.find<QComboBox>("ComboBoxTipoCartaRead")->itemText(4), "text 1448");
    EXPECT_EQ(m.find<QComboBox>("ComboBoxTipoCartaWrite")->itemText(4), "text 1448");
}

TEST(MainWindowCaptions, ListsKeepTheirItemCountsAndUnlistedItems) {
    MainWindow m;
    m.fill(1469);
    m.window->applyMainWindowTexts();

    auto* periodo = m.find<QComboBox>("ComboBoxPeriodo");
    ASSERT_EQ(periodo->count(), 8);
    EXPECT_EQ(periodo->itemText(4), "text 1128");
    EXPECT_EQ(periodo->itemText(5), "text 1465");
    EXPECT_EQ(periodo->itemText(6), "text 1466");
    // This item keeps its single blank although every number up to 1469 has a message: no row
    // replaces it.
    EXPECT_EQ(periodo->itemText(7), " ");

    for (const char* name : {"ComboBoxMessaggiRead", "ComboBoxMessaggiWrite"}) {
        auto* list = m.find<QComboBox>(name);
        ASSERT_EQ(list->count(), 12) << name;
        EXPECT_EQ(list->itemText(9), "KeMate OK") << name;
        EXPECT_EQ(list->itemText(11), "KeMate3 OK") << name;
    }

    auto* cards = m.find<QListWidget>("CheckListBoxTessereDisabilitate");
    // Item 0 and item 100 come from messages, with the card numbers 001 to 099 between them, 101
    // in all. The count must hold before going on, because item() gives null past the end of the
    // list.
    ASSERT_EQ(cards->count(), 101);
    EXPECT_EQ(cards->item(0)->text(), "text 1247");
    EXPECT_EQ(cards->item(1)->text(), "001");
    EXPECT_EQ(cards->item(99)->text(), "099");
    EXPECT_EQ(cards->item(100)->text(), "text 1248");
}

TEST(MainWindowCaptions, HintsMemosAndBlanksAreTakenAsTheTableHoldsThem) {
    MainWindow m;
    m.fill(1469);
    // The part before the bar becomes the tool tip and the part after it the status tip.
    m.ctx.messages().set(1078, "Attiva il programma|Avvia VirOnLine");
    m.ctx.messages().set(1097, "riga uno \nriga due \nriga tre");
    m.ctx.messages().set(1110, " A:");
    // A number set to an empty text still counts as present: the button goes blank. A number never
    // set stops the step instead.
    m.ctx.messages().set(1054, QString());  // a translation that blanks a caption
    m.window->applyMainWindowTexts();

    auto* online = m.find<QWidget>("SpeedButtonVireoOnLine");
    EXPECT_EQ(online->toolTip(), "Attiva il programma");
    EXPECT_EQ(online->statusTip(), "Avvia VirOnLine");
    auto* memo = m.find<QPlainTextEdit>("Memo3");
    EXPECT_EQ(memo->blockCount(), 3);
    EXPECT_EQ(memo->toPlainText(), "riga uno \nriga due \nriga tre");
    EXPECT_EQ(app::shownText(*m.window, {1110, "Label35", CaptionRow::Caption}), " A:");
    EXPECT_EQ(m.find<QAbstractButton>("SpeedButtonAutomezzi")->text(), "");
}

TEST(MainWindowCaptions, AveragesButtonChoosesItsMessage) {
    struct Case {
        const char* virPassButton;
        const char* edition;
        const char* caption;
    };
    // The averages setting is looked at first: exactly "SI" gives message 1340 whatever the
    // edition. Otherwise exactly "TARN TQ55" gives 736, and all else 1426. So "si" with TARN TQ55
    // falls through to the edition and gives 736, while a trailing space in the edition gives
    // 1426.
    const Case cases[] = {
        {"SI", "Vireo", "[1340]text 1340"},
        {"SI", "TARN TQ55", "[1340]text 1340"},
        {"si", "TARN TQ55", "[0736]text 736"},   // only "SI" exactly turns the averages on
        {"NO", "TARN TQ55", "[0736]text 736"},
        {"NO", "Vireo", "[1426]text 1426"},
        {"NO", "tarn tq55", "[1426]text 1426"},  // the edition is compared exactly too
        {"NO", "TARN TQ55 ", "[1426]text 1426"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.virPassButton) + " / " + c.edition);
        MainWindow m;
        m.fill(1469, true);
        // The window already exists here, so this also shows that the choice is made when the
        // texts are applied, not when the window is built.
        m.ctx.state().virPassButton = QString::fromLatin1(c.virPassButton);
        m.ctx.state().editionName = QString::fromLatin1(c.edition);
        EXPECT_TRUE(m.window->applyMainWindowTexts().complete());
        EXPECT_EQ(m.find<QAbstractButton>("BitBtnMedieVirPass")->text(), c.caption);
    }
}

// Through the whole start: the averages button names the edition in force once the start has settled it, however
// it came (the settings, hardware.txt, the argument, the customer code), not the one the settings named.
TEST(MainWindowCaptions, TheSettledEditionChoosesTheAveragesCaptionAtStart) {
    const struct {
        const char* name;
        const char* argument;
        QByteArray settings, hardware, volDef;  // hardware.txt and vol.def, none when empty
        const char* edition;
        const char* caption;
    } cases[] = {
        {"TARN TQ55 in the settings", "", "hd=TARN TQ55\r\n", "", "", "TARN TQ55", "Register"},
        {"TARN TQ55 by the argument", "TQ55", "hd=ZUBOX\r\n", "", "", "TARN TQ55", "Register"},
        {"TARN TQ55 from hardware.txt", "", "hd=ZUBOX\r\n", "TARN TQ55", "", "TARN TQ55", "Register"},
        {"another edition by the argument", "ZUBOX", "hd=TARN TQ55\r\n", "", "", "ZUBOX", "Storico Cisterne"},
        {"TARN TQ55 settled by the code", "", "hd=TARN TQ55\r\n", "TARN TQ55", "5286\r\n", "Tesk",
         "Storico Cisterne"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p{QLatin1String(c.argument)};
        // Both files have to be in the folder before start(), since the edition is settled during
        // the start. In the last case the settings and hardware.txt agree on TARN TQ55, yet the
        // code 5286 in vol.def makes it Tesk.
        if (!c.hardware.isEmpty()) p.t.tmp.write(QStringLiteral("hardware.txt"), c.hardware);
        if (!c.volDef.isEmpty()) p.t.tmp.write(QStringLiteral("vol.def"), c.volDef);
        p.start(c.settings);
        support::showLaidOut(p.main());
        // Checked apart from the caption, so that a wrongly settled edition can be told from a
        // wrong choice of caption.
        EXPECT_EQ(p.ctx.state().editionName, QLatin1String(c.edition));
        EXPECT_EQ(p.find<QAbstractButton>("BitBtnMedieVirPass")->text(), c.caption);
    }
}

TEST(MainWindowCaptions, DebugNumberingShowsInEveryKindOfText) {
    MainWindow m;
    m.fill(1469, true);
    m.window->applyMainWindowTexts();
    EXPECT_TRUE(m.window->windowTitle().startsWith("[1040]"));
    EXPECT_TRUE(m.find<QListWidget>("CheckListBoxTessereDisabilitate")->item(100)->text().startsWith("[1248]"));
    EXPECT_TRUE(m.find<QWidget>("SpeedButtonModem")->toolTip().startsWith("[1042]"));
    EXPECT_TRUE(m.find<QPlainTextEdit>("Memo1")->toPlainText().startsWith("[1104]"));
}

TEST(MainWindowCaptions, AnEmptyTableLeavesTheDesignTexts) {
    MainWindow m;
    const auto result = m.window->applyMainWindowTexts();
    EXPECT_EQ(result.applied, 0);
    // Row indexes count from 0, so the very first row is the one that failed.
    EXPECT_EQ(result.failedRow, 0);
    EXPECT_EQ(m.window->windowTitle(), "WinVirFree");
    for (const CaptionRow& row : m.rows()) {
        // A row without a design text gives nothing to compare with.
        if (!row.designText) continue;
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(row.number).arg(QLatin1String(row.control)).toStdString());
        EXPECT_EQ(app::shownText(*m.window, row), app::designTextOf(row));
    }
    // The design texts are Italian, with the default units in place of the placeholders.
    EXPECT_EQ(m.find<QAbstractButton>("SpeedButtonSblocco")->text(), "Sblocco Km . errati");
    EXPECT_EQ(m.find<QPlainTextEdit>("Memo3")->blockCount(), 3);
}

TEST(MainWindowCaptions, AShortTableStopsTheStepAtItsFirstMissingNumber) {
    MainWindow m;
    m.fill(1400);  // reaches 1341-1374 but not the averages button's 1426, which comes next
    const auto result = m.window->applyMainWindowTexts();
    EXPECT_EQ(result.applied, 36);
    // The index of the failing row equals the number applied before it: rows 0 to 35 succeeded and
    // row 36, the averages button, found no message 1426.
    EXPECT_EQ(result.failedRow, 36);
    EXPECT_EQ(app::shownText(*m.window, {1341, "Label73", CaptionRow::Caption}), "text 1341");
    // Message 1112 is applied ahead of 1426 and the window title's 1040 is not reached, so the
    // rows run in the table's own order and not by number.
    EXPECT_EQ(m.find<QAbstractButton>("SpeedButtonImportaDati")->text(), "text 1112");
    EXPECT_EQ(m.find<QWidget>("SpeedButtonModificaListaCommesse")->toolTip(), "text 1374");
    // Rows after the failing one keep their design texts, even those the table could have answered.
    EXPECT_EQ(m.find<QAbstractButton>("BitBtnMedieVirPass")->text(), "Storico Cisterne");
    EXPECT_EQ(m.window->windowTitle(), "WinVirFree");
    EXPECT_EQ(m.find<QAbstractButton>("SpeedButtonAcquisizione")->text(), "Acquisizione Dati");
}

TEST(MainWindowCaptions, AMissingControlOrItemEndsTheStepThere) {
    MainWindow m;
    m.fill(1469);
    // The second row asks for index 8 where the last valid one is 7. Its message 1124 exists, so
    // the item alone is what fails. The third row is valid and shows whether the step really ends
    // there.
    const CaptionRow rows[] = {
        {1054, "SpeedButtonAutomezzi", CaptionRow::Caption},
        {1124, "ComboBoxPeriodo", CaptionRow::Item, 8},  // the list has eight items
        {1056, "SpeedButtonAutisti", CaptionRow::Caption},
    };
    auto result = app::applyCaptions(*m.window, rows, m.ctx.messages());
    EXPECT_EQ(result.failedRow, 1);
    // The row applied before the failure keeps its new text; nothing is rolled back.
    EXPECT_EQ(m.find<QAbstractButton>("SpeedButtonAutomezzi")->text(), "text 1054");
    EXPECT_EQ(m.find<QAbstractButton>("SpeedButtonAutisti")->text(), "Autisti");

    // Message 1054 is in the table, so the failure at row 0 comes from the control name, which the
    // window does not have.
    const CaptionRow unknown[] = {{1054, "SpeedButtonNessuno", CaptionRow::Caption}};
    EXPECT_EQ(app::applyCaptions(*m.window, unknown, m.ctx.messages()).failedRow, 0);
}
