/*
 * Runs RecordImport over real files in a temporary folder and compares vireo.sav, vireo.ult and
 * the message boxes with what is expected. ImportFixture puts the same old record into both files,
 * so a file that grew, one that was replaced and one left alone can be told apart. run() goes
 * through the file chooser, while importFile() takes a path and returns success. The last test
 * kills the import at one change after another and lets ChangeJournal settle the folder before it
 * looks at the files.
 */
#include "archive/RecordImport.h"
#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using archive::RecordImport;

namespace {
const QByteArray kOld = "0001,0001,000001,01,0001.00,01,01,20200101,000\r\n";
// The X sits in the six-digit counter, so length and separators are right and one character spoils
// the line. No line end, because the box shows none.
const QByteArray kBad = "0012,0345,1234X6,03,0045.50,14,05,20240131,000";

struct ImportFixture {
    support::TestServices t;
    messages::MessageTable messages;
    ImportFixture() {
        messages.set(3, "Errore");
        messages.set(96, " non trovato!");
        messages.set(97, "E' stato riscontrato un errore nel formato del file vireo.sav\nLa riga corrente verrà scartata:\n");
        messages.set(98, "Importazione terminata. Dati in ULTIMI DATI ACQUISITI");
        messages.set(256, "Impossibile aprire un file di scarico dati!");
        t.tmp.write("vireo.sav", kOld);
        t.tmp.write("vireo.ult", kOld);
    }
};
}  // namespace

TEST(RecordImport, AppendsValidRecordsAndReportsTheRest) {
    ImportFixture f;
    f.t.tmp.write("export.vir",
                  "0012,0345,123456,03,0045.50,14,05,20240131,000\r\n"
                  "----,0345,123457,03,0010.00,15,05,20240131,000\n"      // bare LF; driver written as 0000
                  "*012,0345,123456,03,0045.50,14,05,20240131,000\r\n"    // deleted: skipped silently
                  "   \r\n" +
                  kBad + "\r\n" +
                  "0012,0345,123458,03,0045.50,16,05,19030131,000\r\n"    // year kept as it stands
                  "0012,0345,123459,03,0045.50,17,05,20240131,000");      // last line without its end
    f.t.dialogs.chooseFile(f.t.tmp.file("export.vir"));
    RecordImport(f.t.services, f.messages).run();

    const QByteArray imported =
        "0012,0345,123456,03,0045.50,14,05,20240131,000\r\n"
        "0000,0345,123457,03,0010.00,15,05,20240131,000\r\n"
        "0012,0345,123458,03,0045.50,16,05,19030131,000\r\n"
        "0012,0345,123459,03,0045.50,17,05,20240131,000\r\n";
    // The archive grows by the batch, while vireo.ult holds the last batch only: its old record is
    // gone. Imported lines end in CR LF whatever end they had in the export.
    EXPECT_EQ(f.t.tmp.read("vireo.sav"), kOld + imported);
    EXPECT_EQ(f.t.tmp.read("vireo.ult"), imported);
    ASSERT_EQ(f.t.dialogs.shown().size(), 3);
    EXPECT_EQ(f.t.dialogs.shown()[0].text, RecordImport::kFilter);
    EXPECT_EQ(f.t.dialogs.shown()[1].text, f.messages.text(97) + kBad);
    EXPECT_EQ(f.t.dialogs.shown()[2].text, f.messages.text(98));

    // The same file again: appended again.
    ASSERT_TRUE(RecordImport(f.t.services, f.messages).importFile(f.t.tmp.file("export.vir")));
    EXPECT_EQ(f.t.tmp.read("vireo.sav"), kOld + imported + imported);
}

TEST(RecordImport, AnOverLongLineIsOneDamagedLineNotARecordInItsTail) {
    ImportFixture f;
    // 52 characters of filler and a whole 46-character record make one line of 98. Taken in pieces
    // it could yield a valid record at its end; instead nothing is appended and the box shows the
    // full line.
    const QByteArray longLine = QByteArray(52, 'x') + "0012,0345,123456,03,0045.50,14,05,20240131,000";
    f.t.tmp.write("long.vir", longLine + "\r\n");
    EXPECT_TRUE(RecordImport(f.t.services, f.messages).importFile(f.t.tmp.file("long.vir")));
    EXPECT_EQ(f.t.tmp.read("vireo.sav"), kOld);
    EXPECT_EQ(f.t.dialogs.texts(), (QStringList{f.messages.text(97) + longLine, f.messages.text(98)}));
}

TEST(RecordImport, LeavesTheArchiveAloneWhenNothingCanBeImported) {
    ImportFixture f;
    f.t.dialogs.cancel();
    RecordImport(f.t.services, f.messages).run();
    EXPECT_EQ(f.t.dialogs.shown().size(), 1);

    const QString missing = f.t.tmp.file("nothere.vir");
    EXPECT_FALSE(RecordImport(f.t.services, f.messages).importFile(missing));
    EXPECT_EQ(f.t.dialogs.shown().last().text, missing + " non trovato!");
    EXPECT_EQ(f.t.tmp.read("vireo.sav"), kOld);
    EXPECT_EQ(f.t.tmp.read("vireo.ult"), kOld);

    // A file that cannot be read to its end: nothing of it is imported, the line the error cut is no damaged line,
    // and the box names the file and the system's reason.
    const QByteArray record = "0012,0345,123456,03,0045.50,14,05,20240131,000\r\n";
    f.t.tmp.write("bad.vir", record + record + record);
    {
        // A record is 48 bytes with its CR LF, so the fault at byte 58 lets the first through and
        // cuts the second after ten bytes. Even the complete first record must not be imported.
        support::FileFault badSector("bad.vir", support::FileFault::Read, record.size() + 10);
        EXPECT_FALSE(RecordImport(f.t.services, f.messages).importFile(f.t.tmp.file("bad.vir")));
    }
    EXPECT_EQ(f.t.dialogs.shown().last().text, f.messages.text(256) + "\n" + f.t.tmp.file("bad.vir") + ": " +
                                                   support::FileFault::reason(support::FileFault::Read));
    EXPECT_FALSE(f.t.dialogs.texts().join('|').contains(f.messages.text(97)));
    EXPECT_EQ(f.t.tmp.read("vireo.sav"), kOld);
    EXPECT_EQ(f.t.tmp.read("vireo.ult"), kOld);

    // Only deleted or blank lines: an empty batch, nothing appended, and the closing message.
    f.t.tmp.write("empty.vir", "*012,0345,123456,03,0045.50,14,05,20240131,000\r\n\r\n");
    EXPECT_TRUE(RecordImport(f.t.services, f.messages).importFile(f.t.tmp.file("empty.vir")));
    EXPECT_EQ(f.t.tmp.read("vireo.sav"), kOld);
    // A batch without records still replaces vireo.ult, here by nothing, unlike the failures
    // above, which leave its old record.
    EXPECT_EQ(f.t.tmp.read("vireo.ult"), QByteArray());
    EXPECT_EQ(f.t.dialogs.shown().last().text, f.messages.text(98));
}

// Killed at any change of vireo.ult or vireo.sav, a start leaves the import in both files or in neither; the
// same import then makes every record once in each.
TEST(RecordImport, AnImportKilledAtAnyPointIsInBothFilesOnceAfterAStart) {
    const QByteArray imported = "0012,0345,123456,03,0045.50,14,05,20240131,000\r\n"
                                "0013,0345,123457,03,0010.00,15,05,20240131,000\r\n";
    int undone = 0, finished = 0;
    // n is the change at which the run is killed. The loop has no written bound: it ends at the
    // first n the import outlives, and each round gets a fresh folder.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ImportFixture f;
        f.t.tmp.write("export.vir", imported);
        const auto import = [&f] { return RecordImport(f.t.services, f.messages).importFile(f.t.tmp.file("export.vir")); };
        const auto run = support::runKilledAt(f.t.tmp.path(), n, [&import] { import(); }, {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        // Plays the next program start. It must come before the files are read, as a kill may have
        // left the change half made.
        platform::ChangeJournal::endLeftChanges(f.t.tmp.path());
        // vireo.sav tells which way the kill went. Only an undone import is run again: the same
        // file is appended twice without objection, so repeating a finished import would double
        // its records.
        if (f.t.tmp.read("vireo.sav") == kOld) {
            ++undone;
            EXPECT_EQ(f.t.tmp.read("vireo.ult"), kOld);
            EXPECT_TRUE(import());
        } else {
            ++finished;
        }
        EXPECT_EQ(f.t.tmp.read("vireo.sav"), kOld + imported);
        EXPECT_EQ(f.t.tmp.read("vireo.ult"), imported);
        EXPECT_TRUE(QDir(f.t.tmp.path()).entryList({"wvfchange-*"}).isEmpty());
    }
    // Without these counts, a run that finished at n = 1 would pass with nothing tested. At least
    // four kills must end undone and one finished.
    EXPECT_GT(undone, 3);
    EXPECT_GT(finished, 0);
}
