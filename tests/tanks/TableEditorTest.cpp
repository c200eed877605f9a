// The table editor's operations and the tank geometry generator, apart from the terminal window.
#include "tanks/TableCard.h"
#include "tanks/TableEditor.h"
#include "tanks/TankDimensionsPanel.h"
#include "tanks/TankGeometry.h"

#include "messages/BuiltInMessages.h"
#include "platform/AppendFile.h"

#include "FieldInput.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TableCardDeskDouble.h"
#include "TestServices.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using tanks::GaugeTable;
using tanks::TableGrid;
using tanks::TankDimensions;
namespace editor = tanks::tableEditor;

namespace {

// The texts come from the program's built-in messages, so a test that expects an Italian text
// fails as soon as the built-in wording changes.
messages::MessageTable builtInTable() {
    messages::MessageTable t;
    for (const auto& m : messages::builtInMessages()) t.set(m.number, QString::fromUtf16(m.text));
    return t;
}

// Message boxes in the order they were shown. The save box is recorded under another kind and left
// out, so the expected lists hold just what the user is told.
QStringList boxes(const support::ScriptedDialogs& d) {
    QStringList out;
    for (const auto& s : d.shown())
        if (s.kind == support::ScriptedDialogs::Shown::Message) out.append(s.text);
    return out;
}

// Row 0 holds the headings and is left alone. Rows 1 to the last are all written, so nothing of an
// earlier fill remains. The plain function pointer means that a lambda passed here cannot capture.
void fillGrid(TableGrid& grid, int (*litres)(int row)) {
    for (int r = 1; r <= TableGrid::kLastRow; ++r) grid.setText(r, 1, QString::number(litres(r)));
}

// The upload gives either the rows or an error text. The streamed std::get runs just when the
// expectation fails, as gtest evaluates it only then; with rows present it would throw. A refusal
// comes back as an empty list, so a caller that looks at single rows checks the size first.
QList<QByteArray> uploaded(const TableGrid& grid, const messages::MessageTable& messages) {
    const auto out = editor::uploadRows(grid, messages);
    EXPECT_TRUE(std::holds_alternative<QList<QByteArray>>(out)) << std::get<QString>(out).toStdString();
    return std::holds_alternative<QList<QByteArray>>(out) ? std::get<QList<QByteArray>>(out) : QList<QByteArray>{};
}

}  // namespace

// Millimetres go in and whole litres come out, the fraction dropped. The full horizontal tank: a
// cylinder 1900 across and 3100 long (3500 less two dishes of 200) holds 8789.4 litres, each
// spherical dish 287.7, together 9364.8, so 9364.
TEST(TankGeometry, LitresAtLevelForTheThreeShapes) {
    struct Case {
        const char* name;
        TankDimensions tank;
        int level;
        int litres;
    };
    // The shape decides what the three sizes mean. For the round tanks they are diameter, overall
    // length or height, and depth of a dish (0 for flat ends); for the box they are height, length
    // and width.
    const TankDimensions horizontal{TankDimensions::Horizontal, 1900, 3500, 200};
    const TankDimensions vertical{TankDimensions::Vertical, 1900, 3500, 200};
    const TankDimensions box{TankDimensions::Box, 1900, 3500, 200};
    // Two of these by hand: 100 mm up in a dish 200 deep and 1900 across, the sphere's radius is
    // 2356.25 mm and the cap holds 72.98 litres, so 72; the box holds 1.9 x 3.5 x 0.2 m, or 1330.
    // The round tanks stop at their top, while the box goes on in proportion, 2660 at twice its
    // height.
    const Case cases[] = {
        {"horizontal, full", horizontal, 1900, 9364},
        {"horizontal, at the default test level", horizontal, 1425, 7502},
        {"horizontal, above its diameter counts as full", horizontal, 2500, 9364},
        {"horizontal, flat ends", {TankDimensions::Horizontal, 1900, 3500, 0}, 1900, 9923},
        {"horizontal, diameter 0", {TankDimensions::Horizontal, 0, 3500, 200}, 500, 0},
        {"vertical, full", vertical, 3500, 9364},
        {"vertical, above its height counts as full", vertical, 4000, 9364},
        {"vertical, inside the bottom dish", vertical, 100, 72},
        {"vertical, flat ends", {TankDimensions::Vertical, 1900, 3500, 0}, 1000, 2835},
        {"box, at its height", box, 1900, 1330},
        {"box, keeps rising above its height", box, 3800, 2660},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tanks::litresAtLevel(c.tank, c.level), c.litres);
    }
    // A level at or below the bottom gives 0 for each shape. Without that bound the box would
    // answer -7 litres at -10 mm.
    for (const TankDimensions& t : {horizontal, vertical, box}) {
        EXPECT_EQ(tanks::litresAtLevel(t, 0), 0);
        EXPECT_EQ(tanks::litresAtLevel(t, -10), 0);
    }
    // A standing tank fills evenly between its dishes and exactly up to its top.
    int previous = 0;
    // Equal neighbours are allowed because litres are whole: the first 10 mm of the dish hold 0.74
    // litres and read as 0, and the last 10 mm add less than a litre too. Starting from 0 also
    // rules out a negative first value.
    for (int level = 10; level <= 3500; level += 10) {
        const int litres = tanks::litresAtLevel(vertical, level);
        EXPECT_GE(litres, previous) << level;
        previous = litres;
    }
}

// Row r stands for a level of r x 10 mm, so a tank 1900 mm high ends at row 190 and the working
// table has its end marker at 191.
TEST(TankGeometry, GenerationFillsTheRowsUpToTheHeight) {
    TableGrid grid;
    GaugeTable table;
    grid.setHeader("CM", "LITRI");
    // An old value above the tank's top: generation has to overwrite it with "0", or the rows of
    // an earlier, taller tank would stay in the table.
    grid.setText(300, 1, "777");
    tanks::generateTable({TankDimensions::Horizontal, 1900, 3500, 200}, grid, table);
    // Empty braces mean the default dimensions, which are those of the tank generated above. The
    // comparisons with {} in these tests depend on the defaults staying that way.
    EXPECT_EQ(grid.text(1, 1), QString::number(tanks::litresAtLevel({}, 10)));
    EXPECT_EQ(grid.text(190, 1), "9364");
    EXPECT_EQ(table.at(190), 9364);
    EXPECT_EQ(table.at(191), GaugeTable::kEndMarker);
    for (int r : {191, 300, 499}) EXPECT_EQ(grid.text(r, 1), "0") << r;
    EXPECT_EQ(grid.text(0, 1), "LITRI");

    // A tank taller than the grid fills every row and no more.
    TableGrid tall;
    GaugeTable tallTable;
    // 9999 mm would take 999 rows. The grid ends at row 499, which is 4990 mm, and the end marker
    // goes into entry 500, one past the last row.
    tanks::generateTable({TankDimensions::Box, 9999, 1000, 1000}, tall, tallTable);
    EXPECT_EQ(tall.text(499, 1), QString::number(tanks::litresAtLevel({TankDimensions::Box, 9999, 1000, 1000}, 4990)));
    EXPECT_EQ(tallTable.at(500), GaugeTable::kEndMarker);
}

TEST(TableEditor, ClearTheExitStepAndWhatASaveWrites) {
    TableGrid grid;
    GaugeTable table;
    grid.setHeader("CM", "LITRI");
    fillGrid(grid, [](int r) { return r * 7; });
    // Clearing keeps the headings and writes "00000" into the rows. That text counts as no litres,
    // just as "0" does, so there is nothing to save afterwards.
    editor::clear(grid);
    EXPECT_EQ(grid.text(0, 0), "CM");
    EXPECT_EQ(grid.text(0, 1), "LITRI");
    EXPECT_EQ(grid.text(1, 1), "00000");
    EXPECT_EQ(grid.text(499, 1), "00000");
    EXPECT_EQ(editor::savedText(grid), "");

    // After a generation a save stops at the first "0" row.
    tanks::generateTable({}, grid, table);
    // Each saved row is the row number padded to three digits, a comma, the cell's text as it
    // stands and CR LF, so counting '\n' counts rows.
    QByteArray saved = editor::savedText(grid);
    EXPECT_EQ(saved.count('\n'), 190);
    EXPECT_TRUE(saved.startsWith("001," + QByteArray::number(tanks::litresAtLevel({}, 10)) + "\r\n"));
    EXPECT_TRUE(saved.endsWith("190,9364\r\n"));

    // The exit step completes the table and writes six digits: a save then stops only at a zero row or after 499.
    grid.setText(10, 1, " 100 ");
    grid.setText(11, 1, "abc");
    grid.setText(12, 1, "");
    grid.setText(13, 1, "130");
    // Rows without a number are filled in between their neighbours: from 100 at row 10 to 130 at
    // row 13 the step is 30 / 3 = 10, giving 110 and 120. The "0" rows above the tank take the
    // last value, 9364. The result goes both into the grid, as six digits, and into the working
    // table, as numbers.
    editor::takeGrid(grid, table);
    EXPECT_EQ(grid.text(10, 1), "000100");
    EXPECT_EQ(grid.text(11, 1), "000110");
    EXPECT_EQ(grid.text(12, 1), "000120");
    EXPECT_EQ(grid.text(191, 1), "009364");
    EXPECT_EQ(grid.text(499, 1), "009364");
    EXPECT_EQ(table.at(12), 120);
    EXPECT_EQ(table.at(500), GaugeTable::kEndMarker);
    // The same tank gave 190 rows before the exit step; now that the rows above it hold litres,
    // the save runs to 499.
    saved = editor::savedText(grid);
    EXPECT_EQ(saved.count('\n'), 499);
    EXPECT_TRUE(saved.endsWith("499,009364\r\n"));

    // Plain texts that repeat the row above are part of the table too: a flat top goes whole, to row 499.
    fillGrid(grid, [](int r) { return r <= 2 ? r * 100 : 200; });
    saved = editor::savedText(grid);
    EXPECT_EQ(saved.count('\n'), 499);
    EXPECT_TRUE(saved.startsWith("001,100\r\n002,200\r\n003,200\r\n"));
    EXPECT_TRUE(saved.endsWith("499,200\r\n"));
}

// A save writes the table up to its last row holding litres, whatever the rows before it hold.
TEST(TableEditor, ASaveEndsAtTheTablesLastRowHoldingLitres) {
    // The cells go out as typed: "00000" keeps its zeros and a blank cell leaves nothing after the
    // comma. In {"10", "0", "", "40"} the last row with litres is 4, so rows 2 and 3 are written
    // although they hold none.
    const struct {
        const char* name;
        QStringList cells;  // rows 1, 2 ...; "0" after them
        QByteArray saved;
    } cases[] = {
        {"a first centimetre of 0 litres", {"0", "2", "6", "11"}, "001,0\r\n002,2\r\n003,6\r\n004,11\r\n"},
        {"two of them", {"0", "00000", "5"}, "001,0\r\n002,00000\r\n003,5\r\n"},
        {"rows of 0 or no number inside", {"10", "0", "", "40"}, "001,10\r\n002,0\r\n003,\r\n004,40\r\n"},
        {"a flat step inside", {"10", "10", "30"}, "001,10\r\n002,10\r\n003,30\r\n"},
        {"a last centimetre under one litre", {"0", "10", "20", "20"}, "001,0\r\n002,10\r\n003,20\r\n004,20\r\n"},
        {"no litres", {"0", "00000", "", "abc"}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TableGrid grid;
        grid.setHeader("CM", "LITRI");
        // Row r is entry r - 1 of the list, and value() answers "0" past its end, so the short
        // lists above describe a whole grid.
        for (int r = 1; r <= TableGrid::kLastRow; ++r) grid.setText(r, 1, c.cells.value(r - 1, "0"));
        EXPECT_EQ(editor::savedText(grid), c.saved);
    }
}

TEST(TableEditor, SaveToFileThroughTheSaveBox) {
    const messages::MessageTable messages = builtInTable();
    support::TestServices s;
    TableGrid grid;
    fillGrid(grid, [](int r) { return r <= 2 ? r * 100 : 0; });

    // The choice has to be scripted before the save opens its box. A name without an extension
    // gets ".zus"; "tank2.txt" below keeps its own.
    s.dialogs.chooseFile(s.tmp.file("tank1"));
    editor::saveToFile(s.services, messages, grid);
    EXPECT_EQ(s.tmp.read("tank1.zus"), "001,100\r\n002,200\r\n");
    // The first thing shown is the save box itself, recorded with its file filter as the text.
    EXPECT_EQ(s.dialogs.shown().value(0).text, "Text File (*.txt)");
    EXPECT_EQ(boxes(s.dialogs), QStringList{"Tabella salvata"});

    s.dialogs.clear();
    s.dialogs.chooseFile(s.tmp.file("tank2.txt"));
    editor::saveToFile(s.services, messages, grid);
    EXPECT_TRUE(s.tmp.exists("tank2.txt"));

    // A name that may not be replaced is told with the file and the reason, and left as it stands: a folder, or a
    // link chosen in the box (the file it names keeps its bytes).
    QDir(s.tmp.path()).mkdir("held.txt");
    s.tmp.write("precious.txt", "keep me");
    // An assertion, because without the link a save to linked.txt would simply create a plain file
    // and the refusal would go untested.
    ASSERT_TRUE(QFile::link(s.tmp.file("precious.txt"), s.tmp.file("linked.txt")));
    // The folder's reason is asked of strerror at run time, since its wording depends on the
    // system and its language.
    const struct {
        const char* name;
        QString reason;
    } refused[] = {{"held.txt", QString::fromLocal8Bit(std::strerror(EISDIR))},
                   {"linked.txt", QString::fromUtf8(platform::kSymbolicLinkRefused)}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        s.dialogs.clear();
        s.dialogs.chooseFile(s.tmp.file(r.name));
        editor::saveToFile(s.services, messages, grid);
        EXPECT_EQ(boxes(s.dialogs),
                  QStringList{"Fallimento nel salvataggio della tabella\n" + s.tmp.file(r.name) + ": " + r.reason});
    }
    // Two separate dangers: writing through the link would change precious.txt, and replacing the
    // link with a new file would leave precious.txt intact but lose the link.
    EXPECT_EQ(s.tmp.read("precious.txt"), "keep me");
    EXPECT_EQ(QFileInfo(s.tmp.file("linked.txt")).symLinkTarget(), s.tmp.file("precious.txt"));

    s.dialogs.clear();
    editor::saveToFile(s.services, messages, grid);  // the box cancelled
    EXPECT_TRUE(boxes(s.dialogs).isEmpty());
}

// An upload row is a colon, three digits of row, a comma and five digits of litres, sent from the
// top down and closed by row 0 with 0 litres. Once trailing "0" rows are set aside, the start is
// the lowest row of the run of equal values that ends the table.
TEST(TableEditor, UploadRowsFromTheEndRowDownToZero) {
    const messages::MessageTable messages = builtInTable();
    TableGrid grid;

    // Rows 301 to 499 hold row 300's value: rows 300 down to 0 go, 301 strings.
    fillGrid(grid, [](int r) { return std::min(r, 300) * 10; });
    QList<QByteArray> rows = uploaded(grid, messages);
    // Stops the test on a wrong size, since first() and last() need a list that is not empty.
    ASSERT_EQ(rows.size(), 301);
    EXPECT_EQ(rows.first(), ":300,03000");
    EXPECT_EQ(rows.value(1), ":299,02990");
    EXPECT_EQ(rows.last(), ":000,00000");

    // Every row holding the same value: from row 1.
    fillGrid(grid, [](int) { return 5; });
    EXPECT_EQ(uploaded(grid, messages), (QList<QByteArray>{":001,00005", ":000,00000"}));

    // A generated table ends in "0" rows: from its last row holding litres.
    GaugeTable table;
    tanks::generateTable({}, grid, table);
    rows = uploaded(grid, messages);
    ASSERT_EQ(rows.size(), 191);
    EXPECT_EQ(rows.first(), ":190,09364");

    // Row 499 not a number counts as 0.
    grid.setText(499, 1, "x");
    EXPECT_EQ(uploaded(grid, messages).size(), 191);

    // The message names the refused row and, after the colon, the litres of the row above it,
    // which the way down has already passed: a bad row 5 is told with row 6's 60.
    struct Bad {
        int row;
        const char* cell;
        const char* message;
    };
    // Five digits are the limit, so 100000 is refused. A cell without a number is refused inside
    // the table, unlike the one at row 499 above, which merely fell among the trailing zeros.
    const Bad bad[] = {
        {5, "100000", "Errore nella tabella al cm 5:60"},
        {7, "abc", "Errore nella tabella al cm 7:80"},
        {8, "-5", "Errore nella tabella al cm 8:90"},
        {10, "", "Errore nella tabella al cm 10:100"},  // the run of 100 begins at row 11
    };
    for (const Bad& b : bad) {
        SCOPED_TRACE(b.cell);
        // Refilled on each pass so that the bad cell of the case before is gone.
        fillGrid(grid, [](int r) { return std::min(r, 10) * 10; });
        grid.setText(b.row, 1, b.cell);
        const auto out = editor::uploadRows(grid, messages);
        ASSERT_TRUE(std::holds_alternative<QString>(out));
        EXPECT_EQ(std::get<QString>(out), b.message);
    }
}

TEST(TableEditor, TableCardReadAndWrite) {
    const messages::MessageTable messages = builtInTable();
    struct Case {
        const char* name;
        bool write;
        bool tableCardMode;
        int cardKind;
        bool readWorks, templatePresent;
        QStringList shown;
        int opens, writes;
    };
    // In table-card mode the card has already been read, so there is neither a prompt nor an
    // opening of the desk. Otherwise both come first, and a write reads the card before changing
    // it: that is how a programming card or an unreadable one is turned down with the count of
    // writes still 0.
    const Case cases[] = {
        {"read a table card at the desk", false, false, 10, true, true,
         {"Avvicina il TAG da leggere e premi OK", "Tabella importata"}, 1, 0},
        {"read a table card already on the terminal", false, true, 10, true, true, {"Tabella importata"}, 0, 0},
        {"read a card of another kind", false, false, 1, true, true,
         {"Avvicina il TAG da leggere e premi OK", "Il tag non contiene la tabella!"}, 1, 0},
        {"read failure", false, false, 10, false, true,
         {"Avvicina il TAG da leggere e premi OK", "Fallimento nella lettura del tag"}, 1, 0},
        {"write onto the card the terminal opened with", true, true, 10, true, true, {"Tabella salvata"}, 0, 1},
        {"write at the desk", true, false, 1, true, true,
         {"Avvicina il TAG da codificare e premi OK", "Tabella salvata"}, 1, 1},
        {"a programming card is never written", true, false, 9, true, true,
         {"Avvicina il TAG da codificare e premi OK", "Il TAG programma non puo' essere codificato!!!"}, 1, 0},
        {"no desk template", true, false, 1, true, false,
         {"Avvicina il TAG da codificare e premi OK", "Abilitare la scrittura con la tessera programma"}, 1, 0},
        {"the card cannot be read", true, false, 1, false, true,
         {"Avvicina il TAG da codificare e premi OK", "Fallimento nella codifica del TAG"}, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        support::TableCardDeskDouble desk;
        // Byte 36 holds the kind of card, 10 for a table card. From byte 272 on, each byte is the
        // rise in litres over one centimetre, so 40 and 40 mean 40 litres at row 1 and 80 at row
        // 2.
        desk.card[36] = static_cast<std::uint8_t>(c.cardKind);
        desk.card[272] = 40;  // 40 litres a centimetre
        desk.card[273] = 40;
        // The template covers bytes 32 to 1020, the kind and the table included. A write therefore
        // has to lay it down first and set those afterwards, or they would be lost under 0x33.
        desk.deskTemplate.fill(0x33);
        desk.readWorks = c.readWorks;
        desk.templatePresent = c.templatePresent;
        // Reading fills the desk's images without counting as an opening, so the expected 0
        // openings still hold. It must follow the lines that prepare the card, as it copies the
        // card's bytes at this moment.
        if (c.tableCardMode) desk.read();  // the card the terminal was opened for
        TableGrid grid;
        for (int r = 1; r <= 3; ++r) grid.setText(r, 1, QString::number(r * 100));
        if (c.write) {
            editor::writeTableCard(s.services, messages, desk, grid, c.tableCardMode);
        } else {
            editor::readTableCard(s.services, messages, desk, grid, c.tableCardMode);
        }
        EXPECT_EQ(boxes(s.dialogs), c.shown);
        EXPECT_EQ(desk.opens, c.opens);
        EXPECT_EQ(desk.writes, c.writes);
        // Row 2 shows 80 when it came from the card and 200 when it is still what the test typed;
        // a failed read or a card of another kind must leave the typed value.
        const bool tableShown = !c.write && c.readWorks && c.cardKind == 10;
        EXPECT_EQ(grid.text(2, 1), tableShown ? "80" : "200");
        // The typed 100, 200, 300 become rises of 100 in bytes 272 to 274, and 275 is 0 because
        // the table ends at row 3.
        if (c.writes) {
            EXPECT_EQ(desk.card[36], 10);
            EXPECT_EQ(desk.card[272], 100);
            EXPECT_EQ(desk.card[275], 0);
            EXPECT_EQ(desk.card[40], c.tableCardMode ? 0 : 0x33);  // the template lies under the table
        }
    }
}

TEST(TankGeometry, TheDimensionsPanelKeepsItsFieldsConsistent) {
    const messages::MessageTable messages = builtInTable();
    TableGrid grid;
    GaugeTable table;
    // The panel works on the caller's grid and table, not on copies, as the generation at the end
    // shows. Both are declared before it and so outlive it.
    tanks::TankDimensionsPanel panel(messages, grid, table);
    const auto field = [&](const char* name) { return support::control<QLineEdit>(panel, name); };
    const auto label = [&](const char* name) { return support::control<QLabel>(panel, name)->text(); };
    // The search for "Up" or "Down" starts inside the named pair, because each pair has buttons
    // with these same names.
    const auto step = [&](const char* upDown, const char* direction) {
        support::control<QToolButton>(*support::control<QWidget>(panel, upDown), direction)->click();
    };
    // The buttons are picked by position: 0 lying, 1 standing, 2 box.
    const auto shape = [&](int i) {
        support::control<QGroupBox>(panel, "RadioGroupTipoCisterna")->findChildren<QRadioButton*>().value(i)->click();
    };
    const auto preview = [&] { return field("MaskEditZusLitriAmax")->text() + "/" + field("MaskEditZusLitriTest")->text(); };

    // The test level starts at three quarters of the tank's height: 1900 x 3 / 4 = 1425. The same
    // rule gives 2625 for 3500 and 1500 for 2000 below.
    EXPECT_EQ(field("MaskEditZusMmTest")->text(), "1425");
    EXPECT_EQ(preview(), "9364/7502");
    EXPECT_EQ(label("LabelZusY"), "Lunghezza totale mm:");

    shape(1);  // standing: the test level follows the height
    EXPECT_EQ(label("LabelZusY"), "Altezza  mm:");
    EXPECT_EQ(field("MaskEditZusMmTest")->text(), "2625");
    EXPECT_EQ(field("MaskEditZusLitriAmax")->text(), "9364");
    field("MaskEditZusY")->setText("2000");
    EXPECT_EQ(field("MaskEditZusMmTest")->text(), "1500");
    field("MaskEditZusX")->setText("1000");  // X does not move a standing tank's test level
    EXPECT_EQ(field("MaskEditZusMmTest")->text(), "1500");

    // For the box X is the height, so from here on the test level follows X, and setting Y to 3500
    // does not move it.
    shape(2);
    EXPECT_EQ((QStringList{label("LabelZusX"), label("LabelZusY"), label("LabelZusZ")}),
              (QStringList{"Altezza  mm:", "Lunghezza mm:", "Larghezza mm:"}));
    field("MaskEditZusX")->setText("1900");
    field("MaskEditZusY")->setText("3500");
    EXPECT_EQ(field("MaskEditZusMmTest")->text(), "1425");
    EXPECT_EQ(field("MaskEditZusLitriAmax")->text(), "1330");

    // Up and down change their own field by one, never past 5000 or below 0.
    field("MaskEditZusZ")->setText("5000");
    step("UpDownZusZ", "Up");
    EXPECT_EQ(field("MaskEditZusZ")->text(), "5000");
    step("UpDownZusZ", "Down");
    EXPECT_EQ(field("MaskEditZusZ")->text(), "4999");
    field("MaskEditZusMmTest")->setText("0");
    step("UpDownTestmm", "Down");
    EXPECT_EQ(field("MaskEditZusMmTest")->text(), "0");
    EXPECT_EQ(field("MaskEditZusLitriTest")->text(), "0");
    step("UpDownTestmm", "Up");
    EXPECT_EQ(field("MaskEditZusMmTest")->text(), "1");

    // "Genera Tabella" fills the grid and the working table up to the height and hides the panel.
    shape(0);
    // Without dishes the whole 3500 mm is cylinder, which raises the capacity from 9364 to 9923.
    field("MaskEditZusZ")->setText("0");
    EXPECT_EQ(field("MaskEditZusLitriAmax")->text(), "9923");
    panel.open();
    EXPECT_TRUE(panel.isVisible());
    support::control<QPushButton>(panel, "ButtonZusGeneraDaDim")->click();
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(grid.text(190, 1), "9923");
    EXPECT_EQ(grid.text(191, 1), "0");
    EXPECT_EQ(table.at(191), GaugeTable::kEndMarker);
}

// The sizes and the test level are four digit places: a sign or a letter, typed or pasted, never gets in, so no
// tank holds negative litres or grows with a dished end of minus 200 mm.
TEST(TankGeometry, TheDimensionFieldsTakeOnlyDigits) {
    const messages::MessageTable messages = builtInTable();
    TableGrid grid;
    GaugeTable table;
    tanks::TankDimensionsPanel panel(messages, grid, table);
    panel.show();
    const auto field = [&](const char* name) { return support::control<QLineEdit>(panel, name); };
    const auto shape = [&](int i) {
        support::control<QGroupBox>(panel, "RadioGroupTipoCisterna")->findChildren<QRadioButton*>().value(i)->click();
    };
    // Characters that are not digits are dropped without using up a place, so "-0200" still
    // arrives as 0200 and "1a9b0c0" as 1900. The capacity shows the effect: a width of -200 would
    // turn the box's 1330 litres negative. The test level has no part in the capacity, which stays
    // 9364 in the last case.
    const struct {
        int shape;
        const char* field;
        const char* typed;
        bool pasted;
        const char* text;
        const char* capacity;
    } cases[] = {
        {2, "MaskEditZusZ", "-200", false, "200", "1330"},
        {2, "MaskEditZusZ", "-0200", true, "0200", "1330"},
        {0, "MaskEditZusZ", "-200", false, "200", "9364"},
        {0, "MaskEditZusZ", "-200\r\n", true, "200", "9364"},
        {0, "MaskEditZusX", "1a9b0c0", false, "1900", "9364"},
        {0, "MaskEditZusY", "3a5b0c0", false, "3500", "9364"},
        {0, "MaskEditZusMmTest", "-1x4", false, "14", "9364"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.typed);
        shape(c.shape);
        // All three sizes are put back on each pass, so the capacity depends on the one field the
        // case types into.
        field("MaskEditZusX")->setText("1900");
        field("MaskEditZusY")->setText("3500");
        field("MaskEditZusZ")->setText("0200");
        QLineEdit* f = field(c.field);
        f->setFocus();
        // With the old text selected, the typed or pasted text replaces it instead of going in
        // beside it.
        f->selectAll();
        if (c.pasted)
            support::paste(f, QString::fromLatin1(c.typed));
        else
            QTest::keyClicks(f, QString::fromLatin1(c.typed));
        EXPECT_EQ(f->text(), c.text);
        EXPECT_EQ(field("MaskEditZusLitriAmax")->text(), c.capacity);
    }
    // The last case leaves a lying tank of the default sizes, and the table generated from the
    // fields as they now stand is searched for a minus sign through to row 499.
    support::control<QPushButton>(panel, "ButtonZusGeneraDaDim")->click();
    for (int row = 1; row < 500; ++row) EXPECT_FALSE(grid.text(row, 1).startsWith(u'-')) << row;
}
