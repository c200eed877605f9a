// Calibration tables: the table files and their reading rules, completion, the import of foreign text, the
// table card and the SMS text.
#include "shell/RefusedLines.h"
#include "tanks/LevelTable.h"
#include "tanks/TableCard.h"
#include "tanks/TableGrid.h"
#include "tanks/TableImport.h"
#include "tanks/TableSmsText.h"

#include "messages/BuiltInMessages.h"

#include "Printing.h"
#include "TableCardDeskDouble.h"
#include "TestServices.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

using tanks::CalibrationTable;
using tanks::GaugeTable;
using tanks::LevelTable;
using tanks::TableGrid;
using Load = tanks::LevelTable::Load;

namespace {

// Fills a message table from the built-in texts, so the tests below can expect the exact wording
// without loading a message file.
messages::MessageTable builtInTable() {
    messages::MessageTable t;
    for (const auto& m : messages::builtInMessages()) t.set(m.number, QString::fromUtf16(m.text));
    return t;
}

// "level,litres" lines, CR LF ended, for levels first, first + step ... last and litres level * factor.
QByteArray pairs(int first, int step, int last, int factor) {
    // pairs(0, 100, 3000, 3) gives 31 lines, from "0,0" to "3000,9000". `last` itself appears only
    // when the steps land on it.
    QByteArray out;
    for (int l = first; l <= last; l += step) out += QByteArray::number(l) + ',' + QByteArray::number(l * factor) + "\r\n";
    return out;
}

using Entries = std::vector<std::pair<int, int>>;  // entry, litres

// The message boxes shown, without the file boxes.
QStringList boxes(const support::ScriptedDialogs& d) {
    // Keeps the order in which the boxes were shown and drops their captions, so a test can
    // compare the refusals of an import without naming the file box that came first.
    QStringList out;
    for (const auto& s : d.shown())
        if (s.kind == support::ScriptedDialogs::Shown::Message) out.append(s.text);
    return out;
}

}  // namespace

// Runs both readers through one table of cases, because the same lines can be fine for one and bad
// for the other: litres that fall load as a calibration table and are refused as a gauge table.
TEST(CalibrationTables, TableFilesAreReadByTheirRules) {
    // The message is compared for every outcome, so a case that expects Bad with an empty text
    // also states that the reader gives no reason.
    struct Case {
        const char* name;
        bool gauge;  // tab.txt rules, else tabellaNN.txt rules
        QByteArray file;
        Load outcome;
        const char* message;
        Entries entries;  // checked when loaded
    };
    // Entries are centimetres, and the gaps are filled in a straight line: from 500 at 10 to 1100
    // at 20 is 60 a centimetre, so entry 15 holds 800, and the end marker follows at 21. In the
    // millimetre case level 100 with 300 litres becomes entry 10, and entry 15 lies halfway to
    // 600, at 450. With steps of 5 the levels cannot be taken as millimetres, so 400 stays
    // centimetres and is refused.
    const Case cases[] = {
        {"filled between levels, end after the last", false, "000,00000\r\n010,00500\r\n020,01100\r\n", Load::Loaded, "",
         {{1, 50}, {5, 250}, {9, 450}, {10, 500}, {15, 800}, {20, 1100}, {21, CalibrationTable::kEndMarker}}},
        {"millimetres: a level past 300 after multiples of 10", false, pairs(0, 100, 3000, 3), Load::Loaded, "",
         {{10, 300}, {15, 450}, {300, 9000}, {301, CalibrationTable::kEndMarker}}},
        {"a level that is no multiple of 10 keeps centimetres", false, pairs(0, 5, 400, 1), Load::Bad, "", {}},
        {"a level that goes back is passed over", false, "10,100\r\n20,200\r\n15,999\r\n30,300\r\n", Load::Loaded, "",
         {{15, 150}, {30, 300}, {31, CalibrationTable::kEndMarker}}},
        {"litres past 99999", false, "10,100\r\n20,100000\r\n", Load::Bad, "", {}},
        {"a line that is no number", false, "10,100\r\nLivello,Litri\r\n20,200\r\n", Load::Bad, "", {}},
        {"a line that begins with a separator", false, "10,100\r\n,200\r\n", Load::Bad, "", {}},
        {"a pair without litres and an empty line", false, "10,100\r\n\r\n20\r\n30,300\r\n", Load::Loaded, "",
         {{20, 200}, {30, 300}}},
        {"gauge: millimetres read again from a cleared table", true, pairs(0, 10, 3000, 2), Load::Loaded, "",
         {{1, 20}, {49, 980}, {300, 6000}, {301, GaugeTable::kEndMarker}}},
        {"gauge: centimetres when every level stays below 500", true, pairs(0, 10, 490, 7), Load::Loaded, "",
         {{5, 35}, {490, 3430}, {491, GaugeTable::kEndMarker}}},
        {"gauge: litres past 130000", true, "0,0\r\n10,500\r\n20,130001\r\n", Load::Bad,
         "Table error MAX 130000 liters: 20,130001", {}},
        {"gauge: litres up to 130000", true, "0,0\r\n499,130000\r\n", Load::Loaded, "", {{499, 130000}}},
        {"gauge: litres that fall", true, "0,0\r\n10,500\r\n20,400\r\n", Load::Bad, "Table error: 20,400", {}},
        {"calibration: litres may fall", false, "0,0\r\n10,500\r\n20,400\r\n", Load::Loaded, "", {{20, 400}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder and new tables for each case keep one case's file and entries out of the
        // next.
        support::TempWorkFolder tmp;
        tmp.write("t.txt", c.file);
        GaugeTable gauge;
        CalibrationTable calibration;
        // The cast gives both branches the common base type; two sibling classes have no common
        // type of their own for the conditional operator. The load goes through the base, and the
        // table chosen brings its rules.
        LevelTable& table = c.gauge ? static_cast<LevelTable&>(gauge) : calibration;
        const auto r = table.load(tmp.file("t.txt"));
        EXPECT_EQ(r.outcome, c.outcome);
        EXPECT_EQ(r.message, QString::fromLatin1(c.message));
        // After a refusal the entries are not compared, so these cases say nothing of what a
        // refused load leaves in the table.
        if (r.outcome != Load::Loaded) continue;
        for (const auto& [entry, litres] : c.entries) EXPECT_EQ(table.at(entry), litres) << "entry " << entry;
    }
}

// A table is loaded first, so that there is something a failed load could wipe: 500 litres at 10
// cm must still be there after the missing file.
TEST(CalibrationTables, AMissingFileLeavesTheTableAsItWas) {
    support::TempWorkFolder tmp;
    CalibrationTable table;
    tmp.write("tabella07.txt", "0,0\r\n10,500\r\n");
    ASSERT_EQ(table.load(tmp.file("tabella07.txt")).outcome, Load::Loaded);
    EXPECT_EQ(table.load(tmp.file("tabella08.txt")).outcome, Load::NoFile);
    EXPECT_EQ(table.at(10), 500);

    // The terminal takes a missing tab.txt as loaded.
    GaugeTable gauge;
    // The same absence that load() reports as NoFile just above comes back as Loaded through
    // loadTabFile, so a caller of the latter cannot tell a missing tab.txt from one that was read.
    EXPECT_EQ(tanks::tableImport::loadTabFile(tmp.folder(), gauge).outcome, Load::Loaded);
    EXPECT_EQ(tanks::tableFiles::calibrationFileName(7), "tabella07.txt");
}

// Sets single entries by hand, completes the table and checks the entries that show the rule. An
// entry of 0 counts as a gap, and nothing is filled at or past the end marker.
TEST(CalibrationTables, CompletionFillsTheGapsAndStopsAtTheEndMarker) {
    struct Case {
        const char* name;
        Entries given;
        Entries expected;
    };
    // In the truncation case the 0 at entry 4 is a gap between 10 litres at 1 and 20 at 5. The
    // rise is 2.5 a centimetre, so entries 2, 3 and 4 would be 12.5, 15 and 17.5 and are stored as
    // 12, 15 and 17. Without an end marker the last value runs on to entry 499 and the marker is
    // put at 500.
    const Case cases[] = {
        {"between two known values", {{1, 100}, {3, 300}, {4, GaugeTable::kEndMarker}}, {{2, 200}, {4, GaugeTable::kEndMarker}}},
        {"from 0 at 0 cm, whatever entry 0 holds", {{0, 7000}, {4, 400}, {5, GaugeTable::kEndMarker}},
         {{0, 7000}, {1, 100}, {3, 300}}},
        {"truncated toward zero", {{1, 10}, {4, 0}, {5, 20}, {6, GaugeTable::kEndMarker}}, {{2, 12}, {3, 15}, {4, 17}}},
        {"zeros after the last known value take it", {{1, 100}, {2, 200}}, {{3, 200}, {499, 200}, {500, GaugeTable::kEndMarker}}},
        {"zeros before the end marker take the last value", {{1, 100}, {10, 0}, {11, GaugeTable::kEndMarker}},
         {{2, 100}, {10, 100}, {11, GaugeTable::kEndMarker}}},
        {"an all-zero table stays 0", {}, {{1, 0}, {250, 0}, {499, 0}, {500, GaugeTable::kEndMarker}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new table holds zeros, which is what the case without given entries rests on.
        GaugeTable table;
        for (const auto& [entry, litres] : c.given) table.set(entry, litres);
        table.complete();
        for (const auto& [entry, litres] : c.expected) EXPECT_EQ(table.at(entry), litres) << "entry " << entry;
    }
}

TEST(CalibrationTables, ForeignLinesConvertOrAreBad) {
    // A decimal point ends the line: "12;1300.75" keeps "12,1300", but "12.5;1300" loses its
    // litres and keeps just "12". A decimal comma makes the line bad, and so do a leading blank, a
    // minus sign and words. An empty line is not bad; it converts to an empty text. A null second
    // member stands for a bad line.
    const std::pair<const char*, const char*> cases[] = {
        {"12;1300.75", "12,1300"},      {"12.5;1300", "12"},          {"\"12\";\"1300\"", "12,1300"},
        {"12\t1300\n", "12,1300"},      {"12,1300\r", "12,1300"},     {"\n", ""},
        {"12;1300,75", nullptr},        {"Livello;Litri", nullptr},   {" 12;1300", nullptr},
        {"12;-1300", nullptr},
    };
    for (const auto& [line, converted] : cases) {
        SCOPED_TRACE(line);
        const auto out = tanks::tableImport::convertLine(QString::fromLatin1(line));
        // Stops the test on a mismatch, so that below a converted line is never compared with a
        // null pointer.
        ASSERT_EQ(out.has_value(), converted != nullptr);
        if (out) {
            EXPECT_EQ(*out, QByteArray(converted));
        }
    }
}

// Follows one source with a heading and a decimal comma through both ways of treating bad lines,
// then takes a missing source and an overlong line.
TEST(CalibrationTables, ConversionStopsOrDropsBadLines) {
    using namespace tanks::tableImport;
    support::TempWorkFolder tmp;
    tmp.write("src.csv", "Livello;Litri\r\n0;0\r\n10;500,5\r\n20;1100.9\r\n");
    tmp.write("tab.txt", "old\r\n");

    // Stop gives up at the first bad line, so the heading is the only one told although "10;500,5"
    // is bad as well.
    Outcome stopped = convertFile(tmp.file("src.csv"), tmp.file("tab.txt"), OnBadLine::Stop);
    EXPECT_EQ(stopped.kind, Outcome::Stopped);
    EXPECT_EQ(stopped.badLines, QStringList{"Livello;Litri"});
    EXPECT_EQ(tmp.read("tab.txt"), "old\r\n");  // nothing half converted

    // Drop goes through the whole source, tells both bad lines and writes the good ones:
    // "20;1100.9" becomes "20,1100". The target does not exist before and is created.
    Outcome dropped = convertFile(tmp.file("src.csv"), tmp.file("tabella12.txt"), OnBadLine::Drop);
    EXPECT_EQ(dropped.kind, Outcome::Done);
    EXPECT_EQ(dropped.badLines, (QStringList{"Livello;Litri", "10;500,5"}));
    EXPECT_EQ(tmp.read("tabella12.txt"), "0,0\r\n20,1100\r\n");

    EXPECT_EQ(convertFile(tmp.file("none.csv"), tmp.file("tab.txt"), OnBadLine::Drop).kind, Outcome::SourceMissing);

    // A line longer than 98 characters is read in two pieces, each taken as a line.
    tmp.write("long.txt", "1;" + QByteArray(96, '1') + "22\r\n");
    // The source line has 100 characters: "1;" and the 96 ones make up the first 98, and the "22"
    // left over is a valid line by itself. The result therefore has two lines and no bad one.
    ASSERT_EQ(convertFile(tmp.file("long.txt"), tmp.file("t.txt"), OnBadLine::Drop).kind, Outcome::Done);
    EXPECT_EQ(tmp.read("t.txt"), "1," + QByteArray(96, '1') + "\r\n22\r\n");
}

// A source of many bad lines keeps the first few and counts the others; one whose table would pass what a level
// table may hold is refused before anything is written: the table's reader would refuse it at every load.
TEST(CalibrationTables, ConversionKeepsAFewBadLinesAndStaysWithinATablesBound) {
    using namespace tanks::tableImport;
    support::TempWorkFolder tmp;
    tmp.write("tab.txt", "old\r\n");
    tmp.write("bad.csv", "0;0\r\n" + QByteArray("x\r\n").repeated(9));
    const Outcome dropped = convertFile(tmp.file("bad.csv"), tmp.file("tab.txt"), OnBadLine::Drop);
    EXPECT_EQ(dropped.kind, Outcome::Done);
    // Of the nine equal bad lines the first kShown are kept as text and the rest go into the
    // count, so the two together must come to nine.
    EXPECT_EQ(dropped.badLines, QStringList(shell::RefusedLines::kShown, "x"));
    EXPECT_EQ(dropped.moreBadLines, 9 - shell::RefusedLines::kShown);

    tmp.write("tab.txt", "old\r\n");
    // A converted line takes 5 bytes, so the first count is the largest that fits the bound and
    // one line more is past it, also when the bound is no multiple of 5. The fitting count must
    // run first: the second run expects to find its table still in tab.txt.
    for (const qint64 lines : {tanks::LevelTable::kLargestFile / 5, tanks::LevelTable::kLargestFile / 5 + 1}) {
        SCOPED_TRACE(lines);
        // The source has 4 bytes a line and so is shorter than the table made from it; what passes
        // the bound is the converted text.
        tmp.write("big.csv", QByteArray("1;1\n").repeated(lines));  // "1,1\r\n" once converted
        const Outcome big = convertFile(tmp.file("big.csv"), tmp.file("tab.txt"), OnBadLine::Drop);
        if (lines * 5 <= tanks::LevelTable::kLargestFile) {
            EXPECT_EQ(big.kind, Outcome::Done);
            EXPECT_EQ(tmp.read("tab.txt").size(), lines * 5);
        } else {
            // Too large a table is reported as a failed read of the source, with the reason in
            // `unread`, and not as a bad line.
            EXPECT_EQ(big.kind, Outcome::ReadFailed);
            EXPECT_TRUE(big.unread.contains("big.csv: file troppo grande")) << qPrintable(big.unread);
            EXPECT_EQ(tmp.read("tab.txt").size(), (lines - 1) * 5);  // as the conversion before left it
        }
    }
}

// Uses one table, one grid and one folder for the whole test, so each import meets what the one
// before it left. The steps depend on their order.
TEST(CalibrationTables, TheTerminalImportFillsTheGridOrLeavesIt) {
    const messages::MessageTable messages = builtInTable();
    support::TestServices s;
    GaugeTable table;
    TableGrid grid;
    grid.setHeader("CM", "LITRI");
    // Clearing the dialogs before each import leaves just the boxes of that import to compare, and
    // the file to choose is set after the clearing.
    const auto import = [&](const QByteArray& source) {
        s.tmp.write("source.txt", source);
        s.dialogs.clear();
        s.dialogs.chooseFile(s.tmp.file("source.txt"));
        return tanks::tableImport::importTableFile(s.services, messages, table, grid);
    };

    // Row 5 shows 250, half of the 500 litres at 10 cm, so the grid gets the completed table and
    // not just the lines of the file.
    ASSERT_TRUE(import("0;0\r\n10;500.5\r\n20;1100\r\n"));
    EXPECT_EQ(s.dialogs.texts(), QStringList{"All file (*.*);;Text File (*.txt)"});  // the file box alone
    EXPECT_EQ(s.tmp.read("tab.txt"), "0,0\r\n10,500\r\n20,1100\r\n");
    EXPECT_EQ(grid.text(5, 1), "250");
    EXPECT_EQ(grid.text(20, 1), "1100");
    EXPECT_EQ(grid.text(21, 1), "0");  // the end marker shows as 0
    EXPECT_EQ(grid.text(499, 1), "0");
    // Row 0 holds the headings and must survive the filling of the rows below it.
    EXPECT_EQ(grid.text(0, 1), "LITRI");

    struct Refusal {
        const char* name;
        QByteArray source;
        const char* message;
        QByteArray tabAfter;
    };
    // A bad line stops the conversion, so tab.txt still holds the table of the first import; this
    // case has to come first for that. The other two convert without a fault and replace tab.txt,
    // and the table's reader refuses them afterwards. The file then holds the refused table while
    // the grid still shows the old one.
    const Refusal refusals[] = {
        {"a bad line stops the import", "0;0\r\n10;500,5\r\n20;1100\r\n", "Errore nel formato della riga:10;500,5",
         "0,0\r\n10,500\r\n20,1100\r\n"},
        {"falling litres", "0;0\r\n10;500\r\n20;400\r\n", "Table error: 20,400", "0,0\r\n10,500\r\n20,400\r\n"},
        {"past 130000 litres", "0;0\r\n10;130001\r\n", "Table error MAX 130000 liters: 10,130001", "0,0\r\n10,130001\r\n"},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_FALSE(import(r.source));
        EXPECT_EQ(boxes(s.dialogs), QStringList{r.message});
        EXPECT_EQ(s.tmp.read("tab.txt"), r.tabAfter);
        EXPECT_EQ(grid.text(5, 1), "250");  // the grid keeps the table it showed
    }

    // A tab.txt that cannot be written fails with a message naming it and the reason.
    QFile::remove(s.tmp.file("tab.txt"));
    // A directory under the file's name makes the write fail with EISDIR. The expected text takes
    // the reason from strerror, so it follows the wording of the system the test runs on.
    QDir(s.tmp.path()).mkdir("tab.txt");
    EXPECT_FALSE(import("0;0\r\n10;700\r\n"));
    EXPECT_EQ(boxes(s.dialogs), QStringList{"Fallimento nel salvataggio della tabella\n" + s.tmp.file("tab.txt") + ": " +
                                            QString::fromLocal8Bit(std::strerror(EISDIR))});
    EXPECT_EQ(grid.text(5, 1), "250");

    // With no file chosen after the clearing, the file box counts as cancelled: the import returns
    // false, as it does for a refusal, but shows no message.
    s.dialogs.clear();
    EXPECT_FALSE(tanks::tableImport::importTableFile(s.services, messages, table, grid));  // box cancelled
    EXPECT_TRUE(boxes(s.dialogs).isEmpty());
}

namespace {

// litres[0] goes to row 1, since row 0 is the heading. The rows past the end get "0", so the whole
// litres column is defined whatever the grid held before.
void fillGrid(TableGrid& grid, const std::vector<int>& litres) {
    for (int r = 1; r <= TableGrid::kLastRow; ++r)
        grid.setText(r, 1, r <= static_cast<int>(litres.size()) ? QString::number(litres[r - 1]) : QStringLiteral("0"));
}

}  // namespace

// The card stores the rise from one row to the next in one byte. Rises up to 255 are stored as
// they are; larger ones make the whole table switch to steps of two litres, and a rise that is too
// large even then is refused.
TEST(CalibrationTables, TheCardTakesRisesInOneOrTwoLitreSteps) {
    const messages::MessageTable messages = builtInTable();
    // Takes a plain function pointer, so the lambdas passed to it cannot capture anything.
    const auto rows = [](int count, int (*litres)(int)) {
        std::vector<int> out;
        for (int r = 1; r <= count; ++r) out.push_back(litres(r));
        return out;
    };
    struct Case {
        const char* name;
        std::vector<int> litres;  // rows 1, 2 ...; "0" after them
        QStringList shown;
        bool written;
        Entries bytes;  // image byte, value
    };
    // Row r has its rise at byte 271 + r: 255, 510, 600 gives 255, 255 and 90 from byte 272 on. In
    // two-litre steps the litres are halved before the difference is taken: 100, 356, 357 become
    // 50, 178, 178 and the rises 50, 128, 0. With 10 and 522 the halves are 5 and 261, a rise of
    // 256 that no byte holds, so the second message names 261.
    const Case cases[] = {
        {"rises up to 255: single litres", {255, 510, 600}, {"Tabella salvata"}, true,
         {{36, 10}, {272, 255}, {273, 255}, {274, 90}, {275, 0}, {750, 0}, {751, 0}, {752, 0}}},
        {"a rise of 256: two-litre steps", {100, 356, 357},
         {"TANK TOO BIG, WORK ONLY WITH ZuLevel CPU > 2.2.14!: 002,356", "Tabella salvata"}, true,
         {{272, 50}, {273, 128}, {274, 0}, {275, 0}, {751, 2}, {752, 2}}},
        {"a rise of 510: still two-litre steps", {510, 511},
         {"TANK TOO BIG, WORK ONLY WITH ZuLevel CPU > 2.2.14!: 001,510", "Tabella salvata"}, true,
         {{272, 255}, {273, 0}, {751, 2}, {752, 2}}},
        {"a rise of 512: too big", {10, 522}, {"TANK TOO BIG, WORK ONLY WITH ZuLevel CPU > 2.2.14!: 002,522",
                                                "TANK TOO BIG!:002,261"}, false, {}},
        {"litres that fall", {100, 50, 200}, {"Table error: 002,50"}, false, {}},
        // The table ends at its last row holding litres; a first centimetre under one litre is part of it.
        {"a first centimetre of 0 litres", {0, 2, 6, 11}, {"Tabella salvata"}, true,
         {{272, 0}, {273, 2}, {274, 4}, {275, 5}, {276, 0}, {751, 0}}},
        {"a row left empty inside the table", {100, 0, 200}, {"Table error: 002,0"}, false, {}},
        {"a flat run past the card's last row", rows(499, [](int r) { return std::min(r, 300) * 2; }),
         {"Tabella salvata"}, true, {{272, 2}, {571, 2}, {572, 0}, {751, 0}}},
        {"a rise past the card's last row", rows(481, [](int r) { return r; }),
         {"Tabella troppo lunga per il TAG: 481,481"}, false, {}},
        {"an empty table", {}, {"Nessuna tabella trovata."}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        support::TableCardDeskDouble desk;
        // Fills the image with a value that is not zero, so that bytes cleared by the writer can
        // be told from bytes it left alone.
        desk.edit.fill(0xAA);
        const auto before = desk.edit;
        TableGrid grid;
        fillGrid(grid, c.litres);
        EXPECT_EQ(tanks::tableCard::writeCardTable(grid, desk, s.dialogs, messages), c.written);
        EXPECT_EQ(s.dialogs.texts(), c.shown);
        // A refused table must not reach the card at all, and a good one is written in a single
        // go.
        EXPECT_EQ(desk.writes, c.written ? 1 : 0);
        for (const auto& [byte, value] : c.bytes) EXPECT_EQ(desk.edit[byte], value) << "byte " << byte;
        if (c.written) {
            EXPECT_EQ(desk.edit[40], 0xAA);  // only the kind and the table bytes change
            // The card receives the edited image as a whole, the bytes outside the table included.
            EXPECT_EQ(desk.card, desk.edit);
        } else {
            EXPECT_EQ(desk.edit, before);  // a refused table leaves the image as it was
        }
    }

    support::TestServices s;
    support::TableCardDeskDouble desk;
    // The table itself is good here, so the message and the false result come from the failed
    // write alone.
    desk.writeWorks = false;
    TableGrid grid;
    fillGrid(grid, {10, 20});
    EXPECT_FALSE(tanks::tableCard::writeCardTable(grid, desk, s.dialogs, messages));
    EXPECT_EQ(s.dialogs.texts(), QStringList{"Fallimento nella codifica del TAG"});
}

TEST(CalibrationTables, ATableWrittenOnACardReadsBack) {
    // A generated 190-row table (a horizontal tank's rises stay below 256 litres) with zeros after it.
    std::vector<int> litres;
    // The division is an integer one. The largest rise is the last, from 9497 to 9595 litres, so
    // 98, and the table stays in single litres: encode() gives no message.
    for (int r = 1; r <= 190; ++r) litres.push_back(r * r / 4 + 3 * r);
    TableGrid grid;
    fillGrid(grid, litres);
    tanks::TableCardDesk::Image image{};
    const auto encoded = tanks::tableCard::encode(grid, image);
    ASSERT_TRUE(encoded.writable);
    EXPECT_TRUE(encoded.messages.isEmpty());
    // Byte 461 belongs to row 190, the last with litres; the byte after it must be 0 for the row
    // left empty.
    EXPECT_EQ(image[272 + 189], litres[189] - litres[188]);
    EXPECT_EQ(image[272 + 190], 0);

    TableGrid back;
    // Puts a value in a row past the card's table, to show that reading a card also overwrites the
    // rows it has no data for.
    back.setText(481, 1, "9999");
    tanks::tableCard::showCardTable(image, back);
    // Reading adds the rises up again, so the rows must match the litres exactly, and the zero
    // rises after row 190 repeat its litres down to row 480.
    for (int r = 1; r <= 190; ++r) EXPECT_EQ(back.text(r, 1), QString::number(litres[r - 1])) << "row " << r;
    EXPECT_EQ(back.text(191, 1), QString::number(litres[189]));  // the table's end rises by 0
    EXPECT_EQ(back.text(480, 1), QString::number(litres[189]));
    EXPECT_EQ(back.text(481, 1), "00000");  // past the card's rows

    // Bytes 751 and 752 both 2 double every rise; one of them alone does not.
    const std::pair<std::pair<int, int>, const char*> modes[] = {{{2, 2}, "20"}, {{2, 0}, "10"}, {{0, 2}, "10"}};
    // Two rises of 5 add up to 10 at row 2, or to 20 when the doubling applies. The image starts
    // as zeros, so the two mode bytes are the only difference between the cases.
    for (const auto& [mode, row2] : modes) {
        tanks::TableCardDesk::Image card{};
        card[272] = 5;
        card[273] = 5;
        card[751] = static_cast<std::uint8_t>(mode.first);
        card[752] = static_cast<std::uint8_t>(mode.second);
        TableGrid g;
        tanks::tableCard::showCardTable(card, g);
        EXPECT_EQ(g.text(2, 1), row2) << mode.first << "," << mode.second;
    }
}

// The frame carries the top centimetre and its litres, then the litres at the multiples of 10
// below the top going down, and last those at 1 cm.
TEST(CalibrationTables, TheSmsTextCarriesTheTableAsAGaugeFrame) {
    GaugeTable three;
    three.set(1, 100);
    three.set(2, 200);
    three.set(3, 300);
    three.set(4, GaugeTable::kEndMarker);
    // With the top at 3 cm there is no multiple of 10 below it, so 300 at the top is followed
    // directly by the 100 of the first centimetre.
    EXPECT_EQ(tanks::tableSmsText(three), "VOLBUSHS <ZUS0S:3,300,100>");

    GaugeTable deep;
    for (int i = 1; i <= 25; ++i) deep.set(i, i * 11);
    deep.set(26, GaugeTable::kEndMarker);
    // The top is 25 cm with 275 litres; 220 and 110 are the litres at 20 and 10 cm, and 11 those
    // at 1 cm.
    EXPECT_EQ(tanks::tableSmsText(deep), "VOLBUSHS <ZUS0S:25,275,220,110,11>");

    // The rising run ends where the litres stop rising, end marker or not.
    GaugeTable flat;
    // The litres reach 60 at 12 cm and stay there up to 30, so the top is 12 although no end
    // marker was set.
    for (int i = 1; i <= 30; ++i) flat.set(i, std::min(i, 12) * 5);
    EXPECT_EQ(tanks::tableSmsText(flat), "VOLBUSHS <ZUS0S:12,60,50,5>");

    // Centimetres that do not rise before the top (a first few under one litre, a flat step) do not end the table.
    GaugeTable steps;
    // Centimetres 1 and 2 hold 0, and 6 repeats the 25 litres of 5. The top must still be 12, and
    // the last number is the 0 of the first centimetre.
    for (int i = 1; i <= 12; ++i) steps.set(i, i <= 2 ? 0 : i == 6 ? 25 : i * 5);
    steps.set(13, GaugeTable::kEndMarker);
    EXPECT_EQ(tanks::tableSmsText(steps), "VOLBUSHS <ZUS0S:12,60,50,0>");
    GaugeTable empty;
    // A table without litres still gives a complete frame, with 1 as its top and 0 for both
    // litres.
    empty.set(5, GaugeTable::kEndMarker);
    EXPECT_EQ(tanks::tableSmsText(empty), "VOLBUSHS <ZUS0S:1,0,0>");
}
