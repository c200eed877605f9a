/*
 * Writes small dBASE tables to a temporary folder and follows them through the table reader, the
 * two import functions and the import button of the deadline list. The reader tests cover opening,
 * moving, memo texts and refusals. The import tests then check which records become lines, how
 * numbers are formed, and what reaches the text files, the backups and the log. The file box
 * answer is scripted before each import, and its filter decides whether deadlines or types are
 * written. A failed import has to leave the files as they were.
 */
#include "maintenance/MaintenanceImport.h"
#include "maintenance/TFormManutenzioni.h"
#include "maintenance/TXBase.h"

#include "DbaseWriter.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QAbstractButton>

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using maintenance::TXBase;
using support::DbaseTable;

namespace {

// The second record carries the deleted mark. In the dBASE layout a record takes one mark byte
// plus its fields, here 1 + 5 + 12 + 10 = 28 bytes, which matters for the shortened record length
// tested further down.
DbaseTable threeFields() {
    DbaseTable t;
    t.fields = {{"TESNUM", 'N', 5}, {"descriz", 'C', 12}, {"NOTE", 'M', 10}};
    t.records = {{{"   12", "ABC  ", ""}}, {{"   13", "TAGLIANDO", ""}, true}};
    return t;
}

// The reader's message for `f`, or "" when it raised nothing.
template <class F>
QString raised(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return QString::fromStdString(e.what());
    }
    return {};
}

}  // namespace

TEST(XBase, OpensReadsAndWalksATable) {
    support::TempWorkFolder tmp;
    for (int pad : {0, 1}) {
        SCOPED_TRACE(pad);
        DbaseTable t = threeFields();
        t.padAfterTerminator = pad;  // headers of 129 and 130 bytes
        t.write(tmp.file("a"));
        TXBase x;
        x.setFilename(tmp.file("a.dbf"));
        x.setActive(true);
        ASSERT_TRUE(x.Active());
        EXPECT_EQ(x.Filename(), tmp.file("a.dbf"));
        EXPECT_EQ(x.FieldCount(), 3);
        EXPECT_EQ(x.RecordCount(), 2);
        // Field numbers start at 1, and names come back in upper case although the table holds
        // "descriz".
        EXPECT_EQ(x.GetFieldName(2), "DESCRIZ");
        EXPECT_EQ(x.GetFieldType(3), maintenance::TXBFieldType::Memo);
        // Names are found in either case. Trailing blanks are cut from the value, while leading
        // ones stay, as the "   12" below shows.
        EXPECT_EQ(x.GetFieldByName("descriz"), "ABC");
        EXPECT_EQ(x.GetFieldByName("TESNUM"), "   12");
        EXPECT_EQ(x.GetFieldByName("note"), "");
        EXPECT_TRUE(x.Bof());
        EXPECT_FALSE(x.Deleted());
        x.setDeleted(true);  // the buffer only
        EXPECT_TRUE(x.Deleted());
        x.Next();
        EXPECT_TRUE(x.Eof());
        // This mark comes from the second record itself, not from the setDeleted call above.
        EXPECT_TRUE(x.Deleted());
        x.First();
        // Going back reads the record from the file again, so the mark set only in the buffer is
        // gone.
        EXPECT_FALSE(x.Deleted());
        EXPECT_EQ(raised([&] { x.GetFieldByName("KM"); }), "Invalid Field Name");
        EXPECT_EQ(raised([&] { x.GetFieldName(0); }), "Invalid Field Number: 0");
        x.setActive(false);
        EXPECT_EQ(raised([&] { x.First(); }), "Data File Not Open");
    }
}

TEST(XBase, OneRecordMovesAndRefusals) {
    support::TempWorkFolder tmp;
    DbaseTable t = threeFields();
    t.records.removeLast();
    t.write(tmp.file("one"));
    TXBase x;
    int asked = 0;
    // Counts how often the reader asks for permission to move. With a single record Next has
    // nowhere to go, so it must stay on record 1 without asking.
    x.OnChanging = [&](TXBase&, bool&) { ++asked; };
    x.setFilename(tmp.file("one.dbf"));
    x.setActive(true);
    EXPECT_TRUE(x.Bof() && x.Eof());
    x.Next();
    EXPECT_EQ(x.Recno(), 1);
    EXPECT_EQ(asked, 0);

    threeFields().write(tmp.file("two"));
    x.setActive(false);
    x.setFilename(tmp.file("two.dbf"));
    x.setActive(true);
    // Here a second record exists, so it is the refusal alone that keeps Recno at 1. The same
    // pattern follows for the deleted mark.
    x.OnChanging = [&](TXBase&, bool& allowed) { allowed = false; };
    x.Next();
    EXPECT_EQ(x.Recno(), 1);
    x.OnDeleting = [](TXBase&, bool& allowed) { allowed = false; };
    x.setDeleted(true);
    EXPECT_FALSE(x.Deleted());
}

TEST(XBase, RefusesDamagedHeadersAndMissingFiles) {
    support::TempWorkFolder tmp;
    TXBase x;
    // A missing file is no error for the caller: nothing is raised, and the table just stays
    // inactive. Damaged headers, by contrast, raise.
    EXPECT_EQ(raised([&] { x.setFilename(tmp.file("missing.dbf")); x.setActive(true); }), "");
    EXPECT_FALSE(x.Active());

    struct Case {
        const char* name;
        DbaseTable table;
    };
    DbaseTable empty = threeFields();
    empty.records.clear();
    DbaseTable shortRecord = threeFields();
    // Declares 26 bytes for fields that need 28, so the last field would reach past the end of its
    // record.
    shortRecord.recordLengthDelta = -2;
    DbaseTable overCounted = threeFields();
    overCounted.records.clear();
    // The header promises five records while the file holds none, so the count alone cannot be
    // relied on.
    overCounted.declaredRecords = 5;
    for (const Case& c : {Case{"no records", empty}, Case{"record shorter than its fields", shortRecord},
                          Case{"records declared, none there", overCounted}}) {
        SCOPED_TRACE(c.name);
        c.table.write(tmp.file("bad"));
        TXBase y;
        y.setFilename(tmp.file("bad.dbf"));
        EXPECT_EQ(raised([&] { y.setActive(true); }), "Error Reading Header Info.");
        // Closing after a failed opening must not raise either.
        y.setActive(false);
    }
}

TEST(XBase, MemoTextsAndReadOnlyTables) {
    support::TempWorkFolder tmp;
    QDir().mkpath(tmp.file("old.data"));
    DbaseTable t = threeFields();
    // 0x83 is dBASE III with a memo file beside the table; 0x03, used below, is the same without
    // one.
    t.version = 0x83;
    // Longer than one 512-byte memo block, so the text has to be gathered from two.
    QByteArray long1000(1000, 'x');
    // 0x8D is the soft line break of dBASE editors. The reader returns it as a plain 0x0D and
    // leaves the other bytes alone.
    long1000[10] = '\x8d';
    t.memos = {long1000};
    // "#0" ties the record to the first entry of memos, while ten blanks mean that the record has
    // no memo and read as empty text.
    t.records = {{{"   12", "A", "#0"}}, {{"   13", "B", "          "}}};
    const QString base = tmp.file("old.data/AUTOMANU");
    t.write(base);
    // With write permission taken from both files, opening must still succeed for reading.
    QFile::setPermissions(base + ".dbf", QFile::ReadOwner);
    QFile::setPermissions(base + ".dbt", QFile::ReadOwner);
    TXBase x;
    x.setFilename(tmp.file("old.data/automanu.dbf"));  // another case, a dot in the folder's name
    x.setActive(true);
    ASSERT_TRUE(x.Active());
    QByteArray expected = long1000;
    expected[10] = '\x0d';
    EXPECT_EQ(x.GetFieldByName("NOTE").toLatin1(), expected);
    x.Next();
    EXPECT_EQ(x.GetFieldByName("NOTE"), "");

    // No memo file for version 0x03: a block number cannot be read.
    t.version = 0x03;
    t.memos.clear();
    t.records = {{{"   12", "A", "         1"}}};
    t.write(tmp.file("plain"));
    TXBase y;
    y.setFilename(tmp.file("plain.dbf"));
    y.setActive(true);
    // The table itself opens; only reading the memo field raises.
    EXPECT_EQ(raised([&] { y.GetFieldByName("NOTE"); }), "Error Reading Memo Record");
}

TEST(MaintenanceImport, DeadlinesAndTypesFromTheOldTables) {
    support::TestServices ts;
    DbaseTable t;
    // Twenty characters leave room for the oversized numbers below, which need all of them.
    t.fields = {{"TESNUM", 'N', 20}, {"ULTKM", 'N', 20}, {"SCAKM", 'N', 20}, {"DESCRIZ", 'C', 20}};
    t.records = {
        {{"   12", "  12000", "  15000", "TAGLIANDO"}},
        {{"     ", "   1000", "   1000", "BLANK VEHICLE"}},
        {{"    0", "   1000", "   1000", "ZERO VEHICLE"}},
        {{"    5", "      0", "      0", "ZERO SUM"}},
        {{"    3", "   1000", "   5000", "OLIO"}, true},  // deleted by the old program: left out, counted
        {{"   14", " 900000", " 150000", "GRANDE"}},
        {{"12345", "   1000", "   1000", "TROPPO"}},
        // Numbers past what 64 bits hold are past every range, never 0 in their place.
        {{"99999999999999999999", "1000", "1000", "HUGE VEHICLE"}},
        {{"15", "99999999999999999999", "1000", "HUGE KM"}},
        {{"16", "1000", "-9999999999999999999", "HUGE NEGATIVE"}},
    };
    t.write(ts.tmp.file("automanu"));
    TXBase x;
    x.setFilename(ts.tmp.file("automanu.dbf"));
    x.setActive(true);
    const auto deadlines = maintenance::importMaintenanceDeadlines(x, ts.log);
    // The deadline is the last reading plus the interval: 12000 + 15000 gives 027000. For vehicle
    // 14 the sum 1050000 has seven digits and only the last six are kept, giving 050000. The
    // interval is not padded here. Blank, zero and too large vehicles and a zero sum give no line.
    EXPECT_EQ(deadlines.lines, QStringList({"0012,027000,15000,TAGLIANDO", "0014,050000,150000,GRANDE"}));
    EXPECT_EQ(deadlines.deleted, 1);
    const QByteArray log = ts.tmp.read("VIREO.LOG");
    // Record numbers count from 1 and include the deleted record, so vehicle 12345 is record 7.
    // Numbers too long for 64 bits are quoted as they stand in the table.
    for (const char* told : {"record 7 escluso, automezzo 12345 oltre 9999", "record 8 escluso, automezzo 99999999999999999999 oltre 9999",
                             "record 9 escluso, contatori 99999999999999999999 + 1000 fuori misura",
                             "record 10 escluso, contatori 1000 + -9999999999999999999 fuori misura"})
        EXPECT_TRUE(log.contains(told)) << told << "\n" << log.toStdString();
    // Reads the same open table again from its first record. Types depend on the description
    // alone, so records refused as deadlines still count here; only the deleted OLIO is absent,
    // and the result is sorted.
    const auto types = maintenance::importMaintenanceTypes(x);
    EXPECT_EQ(types.lines, QStringList({"BLANK VEHICLE", "GRANDE", "HUGE KM", "HUGE NEGATIVE", "HUGE VEHICLE", "TAGLIANDO",
                                        "TROPPO", "ZERO SUM", "ZERO VEHICLE"}));
    EXPECT_EQ(types.deleted, 1);
    // Leading digits are dropped without an error, so 10000 would turn into vehicle 0000. That is
    // why the import has to refuse vehicles above 9999 before formatting them.
    EXPECT_EQ(maintenance::fixedDigits(10000, 4), "0000");
    EXPECT_EQ(maintenance::fixedDigits(1250000, 6), "250000");
}

namespace {

struct Program : support::RunningProgram {
    Program() {
        t.tmp.write("scadenze.txt", "0099,001000,005000,VECCHIA\r\n");
        t.tmp.write("manutenzioni.txt", "VECCHIA\r\n");
        start();
        // Start messages are dropped, so texts() begins with the file box of the first import and
        // a failure message comes second.
        t.dialogs.clear();
    }
    TFormManutenzioni& list() { return *ctx.windows().formManutenzioni; }
    // QDir sorts by name unless told otherwise, so the indexes used below follow the backup names,
    // and the tests expect the older backup first. A folder that does not exist gives an empty
    // list.
    QStringList backups() { return QDir(t.tmp.file("BKManut")).entryList(QDir::Files); }
};

DbaseTable oneDeadline() {
    DbaseTable t;
    t.fields = {{"TESNUM", 'N', 5}, {"ULTKM", 'N', 7}, {"SCAKM", 'N', 7}, {"DESCRIZ", 'C', 20}};
    t.records = {{{"   12", "  12000", "  15000", "TAGLIANDO"}}};
    return t;
}

}  // namespace

TEST(MaintenanceImport, TheFilterChoosesTheImportAndAFailureChangesNothing) {
    Program p;
    oneDeadline().write(p.t.tmp.file("automanu"));
    // The answer must be set before the click, which opens the file box at once. The number is the
    // chosen filter: 2 imports deadlines, 1 imports types.
    p.t.dialogs.chooseFile(p.t.tmp.file("automanu.dbf"), 2);
    p.list().BitBtnImportaManutenzioniClick();
    // The old deadline of 0099 is replaced, not merged. The interval has six digits here because
    // the list has already read and rewritten the imported line.
    EXPECT_EQ(p.t.tmp.read("scadenze.txt"), "0012,027000,015000,TAGLIANDO\r\n");
    EXPECT_EQ(p.list().cell(0, 0), "0012");
    // The deadlines as they stood, and the import's old-form lines that the list's read then converted.
    ASSERT_EQ(p.backups().size(), 2);
    EXPECT_EQ(p.t.tmp.read("BKManut/" + p.backups()[0]), "0099,001000,005000,VECCHIA\r\n");
    EXPECT_EQ(p.t.tmp.read("BKManut/" + p.backups()[1]), "0012,027000,15000,TAGLIANDO\r\n");

    // The same table under the first filter gives the type list.
    p.t.dialogs.chooseFile(p.t.tmp.file("automanu.dbf"), 1);
    p.list().BitBtnImportaManutenzioniClick();
    // VECCHIA is gone, so the type list is replaced as a whole too.
    EXPECT_EQ(p.t.tmp.read("manutenzioni.txt"), "TAGLIANDO\r\n");

    // A type table without DESCRIZ: the user is told, nothing changes.
    DbaseTable noName;
    // The table is readable and has a record, so the failure comes from the missing field and not
    // from opening the file.
    noName.fields = {{"CODICE", 'C', 5}};
    noName.records = {{{"A1"}}};
    noName.write(p.t.tmp.file("manutenz"));
    p.t.dialogs.clear();
    p.t.dialogs.chooseFile(p.t.tmp.file("manutenz.dbf"), 1);
    p.list().BitBtnImportaManutenzioniClick();
    EXPECT_EQ(p.t.tmp.read("manutenzioni.txt"), "TAGLIANDO\r\n");
    ASSERT_EQ(p.t.dialogs.texts().size(), 2);
    EXPECT_TRUE(p.t.dialogs.texts()[1].contains("manutenz.dbf"));
    EXPECT_TRUE(p.t.dialogs.texts()[1].contains("Invalid Field Name"));
}

// The old program marked a record deleted ("*") and kept it in its table: the import leaves it out, so an expired
// deadline and a type its user removed do not come back, and counts it in its log line.
TEST(MaintenanceImport, RecordsTheOldProgramDeletedStayOut) {
    Program p;
    DbaseTable deadlines = oneDeadline();
    // Both records are for the same vehicle and type. The deleted one would give 025000, the live
    // one gives 25000 + 15000 = 040000, so the result shows which was used.
    deadlines.records = {{{"   12", "  10000", "  15000", "TAGLIANDO"}, true},
                         {{"   12", "  25000", "  15000", "TAGLIANDO"}}};
    deadlines.write(p.t.tmp.file("automanu"));
    auto* importa = support::control<QAbstractButton>(p.list(), "BitBtnImportaManutenzioni");
    p.t.dialogs.chooseFile(p.t.tmp.file("automanu.dbf"), 2);
    importa->click();
    EXPECT_EQ(p.t.tmp.read("scadenze.txt"), "0012,040000,015000,TAGLIANDO\r\n");

    DbaseTable types;
    types.fields = {{"DESCRIZ", 'C', 20}};
    types.records = {{{"TAGLIANDO"}}, {{"FILTRI"}, true}, {{"GOMME"}}};
    types.write(p.t.tmp.file("manutenz"));
    p.t.dialogs.chooseFile(p.t.tmp.file("manutenz.dbf"), 1);
    importa->click();
    EXPECT_EQ(p.t.tmp.read("manutenzioni.txt"), "GOMME\r\nTAGLIANDO\r\n");

    EXPECT_EQ(p.t.dialogs.texts().size(), 2);  // the two file boxes, no failure
    const QString log = QString::fromLatin1(p.t.tmp.read("VIREO.LOG"));
    EXPECT_TRUE(log.contains("Importate 1 righe da " + p.t.tmp.file("automanu.dbf") +
                             " in scadenze.txt, 1 record cancellati non importati"))
        << qPrintable(log);
    EXPECT_TRUE(log.contains("Importate 2 righe da " + p.t.tmp.file("manutenz.dbf") +
                             " in manutenzioni.txt, 1 record cancellati non importati"));
}

// What stands at the file's name may not be replaced (a folder, a link), or another run holds the folder's writer
// lock: the import is told with the file and the reason, and changes nothing: no file, no backup of a change not made.
TEST(MaintenanceImport, AFileThatMayNotBeReplacedOrABusyFolderIsToldAndNothingChanges) {
    struct Case {
        const char* name;
        std::function<void(Program&)> block;
        // Text that the failure message must contain; the lock case is also recognised by it
        // further down.
        const char* told;
    };
    const Case cases[] = {
        {"a folder at the name",
         [](Program& p) {
             // The file written before the start has to go first, since mkdir fails on a name
             // already in use. The link case removes it for the same reason.
             QFile::remove(p.t.tmp.file("manutenzioni.txt"));
             QDir(p.t.tmp.path()).mkdir("manutenzioni.txt");
         },
         "manutenzioni.txt"},
        {"a link at the name",
         [](Program& p) {
             // The link leads to a file with content of its own, so that a write going through the
             // link would change ALTROVE.
             p.t.tmp.write("altrove.txt", "ALTROVE\r\n");
             QFile::remove(p.t.tmp.file("manutenzioni.txt"));
             QFile::link(p.t.tmp.file("altrove.txt"), p.t.tmp.file("manutenzioni.txt"));
         },
         "manutenzioni.txt"},
        {"the folder's writer lock held elsewhere", [](Program&) {}, "wvfscrittura.lck"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        DbaseTable types;
        types.fields = {{"DESCRIZ", 'C', 20}};
        types.records = {{{"GOMME"}}};
        types.write(p.t.tmp.file("manutenz"));
        c.block(p);
        // Declared outside the if so that the lock stays held during the click and the checks,
        // until the end of this round.
        std::optional<support::OtherWriter> other;
        if (QLatin1String(c.told) == QLatin1String("wvfscrittura.lck")) {
            ASSERT_TRUE(other.emplace(p.t.tmp.path()).hold());
        }
        // Taken once the obstacle is in place, so a difference can only come from the import. The
        // log and the lock file are left out because they may change even when the import fails.
        const auto before = p.t.tmp.snapshot({"VIREO.LOG", "wvfscrittura.lck"});
        p.t.dialogs.chooseFile(p.t.tmp.file("manutenz.dbf"), 1);
        support::control<QAbstractButton>(p.list(), "BitBtnImportaManutenzioni")->click();
        ASSERT_EQ(p.t.dialogs.texts().size(), 2);
        EXPECT_TRUE(p.t.dialogs.texts()[1].startsWith("Importazione non riuscita, nessun file modificato."));
        EXPECT_TRUE(p.t.dialogs.texts()[1].contains(QLatin1String(c.told))) << qPrintable(p.t.dialogs.texts()[1]);
        EXPECT_EQ(p.t.tmp.snapshot({"VIREO.LOG", "wvfscrittura.lck"}), before);
        // A backup is made only for a change that really takes place.
        EXPECT_TRUE(p.backups().isEmpty());
        EXPECT_EQ(p.t.tmp.read("scadenze.txt"), "0099,001000,005000,VECCHIA\r\n");
        if (other) {
            // The lock failure is also written to the log, not just shown to the user.
            EXPECT_TRUE(p.t.tmp.read("VIREO.LOG").contains("wvfscrittura.lck"));
        }
    }
}
