// Export-and-delete: the selected records go to the export file, and on the user's Yes the archive is replaced
// by the records that were not exported, in one step after a backup copy.
#include "ReportFixture.h"

#include "archive/ArchiveWriter.h"
#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "Printing.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

using namespace reports_test;
using platform::Dialogs;

namespace {

// The three texts are compared whole with what the program shows or logs, so a change of wording
// there has to be made here too. The log text is a prefix: the path of the export file follows it
// directly, with no blank between.
const QString kAsk = "I rifornimenti sono stati salvati. Devo cancellarli dall'archivio storico?";
const QString kDone = "Rifornimenti cancellati dall' archivio storico.";
const QString kLogText = "Cancellazione da storico.Dati salvati el file:";

// Each line gets its own CR LF, the last one included, so the result equals a file whose last
// record is properly ended. An empty list gives no bytes at all.
QByteArray crlf(const QList<QByteArray>& lines) {
    QByteArray out;
    for (const QByteArray& l : lines) out += l + "\r\n";
    return out;
}

// File names only, without the folder. A BKStorico that does not exist gives an empty list as
// well, so an empty result means that no backup was made, whether or not the folder is there.
QStringList backups(const ReportFixture& f) {
    return QDir(f.t.tmp.file("BKStorico")).entryList(QDir::Files);
}

// A folder nobody may change, root included: read-only and, where the file system allows, immutable.
class LockedFolder {
public:
    // The permissions go first, because an immutable folder refuses a change of mode; the
    // destructor undoes the two in the opposite order for the same reason. The mode alone stops an
    // ordinary user, but root passes over mode bits and is held only by the immutable flag.
    explicit LockedFolder(const QString& path) : m_path(path) {
        QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
        setImmutable(true);
    }
    ~LockedFolder() {
        setImmutable(false);
        QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Whether a file can still be created there (then the test cannot show the failure on this machine).
    bool stillWritable() const {
        // Only a real attempt tells, since neither step of the lock reports whether it worked. A
        // probe that could be created is removed again, so the folder's contents stay as they
        // were.
        QFile probe(m_path + "/probe");
        const bool ok = probe.open(QIODevice::WriteOnly);
        if (ok) probe.remove();
        return ok;
    }

private:
    // Reads the folder's flags, changes the one bit and writes them back, so other flags survive.
    // Setting the flag needs a privilege and a file system that supports it; a refusal is ignored
    // here, and stillWritable() shows whether the lock holds all the same.
    void setImmutable(bool on) const {
        const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            (void)::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }
    QString m_path;
};

// Vehicle 12 over March is exported; everything else stays.
struct ExportCase {
    ReportFixture f;
    reports::ReportRequest request = marchRequest();

    ExportCase() {
        // The range from 0012 to 0012 selects a single vehicle, so within March the vehicle number
        // decides whether a record is exported or kept.
        request.exportFile = f.t.tmp.file("out.vir");
        request.vehicleFrom = request.vehicleTo = "0012";
    }
    // Can be called repeatedly on one case: the lookups are built anew each time. Tests queue
    // their answers before calling this, so the clear has to forget only the boxes shown by an
    // earlier run and leave the queued answers in place.
    reports::ReportOutcome run() {
        lookups = std::make_unique<reports::NameListLookups>(f.vehicles, f.drivers, f.jobs, f.pumpItems);
        reports::ReportEnvironment env{f.t.services, f.messages, f.settings, f.pumps, *lookups, f.report, "."};
        f.t.dialogs.clear();
        return reports::HistoryReport(env).run(request);
    }
    // Declared after the fixture and so destroyed before it, which matters because it is built
    // from the fixture's lists. As a member it also outlives the report environment that refers to
    // it.
    std::unique_ptr<reports::NameListLookups> lookups;
};

}  // namespace

// Checks where each kind of line ends up after a Yes: in the export file, in the new archive, or
// in neither. The order of the records within each file must be that of the old archive.
TEST(ExportDeletion, YesMovesExactlyTheSelectedRecordsOutOfTheArchive) {
    const QByteArray first = rec(1, 12, 100, 1, "0010.00", "09,00", "20240305");
    const QByteArray copy = first;  // the same refuelling twice: both leave the archive, so both are exported
    const QByteArray other = rec(2, 20, 500, 1, "0020.00", "10,00", "20240306");
    const QByteArray before = rec(1, 12, 90, 1, "0010.00", "09,00", "20240205");
    const QByteArray damaged = "0001,0012,0001,01,0001.00,09,00,20240305,000";  // short: the user keeps it
    // The first four characters become dashes. The record is still selected, and its export
    // carries 0000 in their place.
    const QByteArray dashes = "----" + rec(1, 12, 120, 3, "0012.00", "10,00", "20240307").mid(4);
    // An asterisk in the first position marks the record as deleted. It matches the vehicle and
    // the month, yet it is expected in neither the export file nor the kept records.
    const QByteArray deleted = "*" + rec(1, 12, 130, 3, "0013.00", "11,00", "20240308").mid(1);
    const QByteArray lastOfVehicle = rec(1, 12, 140, 3, "0014.00", "12,00", "20240309");
    const QByteArray lastOther = rec(2, 20, 600, 3, "0015.00", "12,00", "20240309");
    // Selected by the first pass, found damaged by a later one (its reading): kept as it stands, dashes too.
    const QByteArray badReading = "----" + rec(1, 12, 100, 1, "0050.00", "09,30", "20240305").mid(4).replace(6, 6, "00X100");
    struct Case {
        const char* name;
        QList<QByteArray> archive;
        QByteArray exported, kept;
        int keptBoxes = 1;  // damaged lines the user keeps
    };
    // In the first case nine lines go in, four are exported and three kept; the empty line and the
    // one with the asterisk vanish. The cases also differ in whether the archive's last line is
    // exported or kept. In the damaged reading, mid(4) leaves ",0012,000100,...", so the six
    // characters from index 6 are the reading, and 000100 becomes 00X100.
    const Case cases[] = {
        {"last record exported",
         {first, other, copy, before, damaged, "", dashes, deleted, lastOfVehicle},
         crlf({first, copy, "0000" + dashes.mid(4), lastOfVehicle}),
         crlf({other, before, damaged})},
        {"last record kept",
         {first, before, damaged, lastOther},
         crlf({first}),
         crlf({before, damaged, lastOther})},
        {"a selected record with a damaged reading kept",
         {first, badReading, damaged, other},
         crlf({first}),
         crlf({badReading, damaged, other}), 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportCase e;
        e.f.writeArchive("VIREO.SAV", c.archive);
        // Every damaged line brings up a box of its own ahead of the question. Answers and box
        // actions are queued separately, so each such box needs an answer and also an empty
        // action; without the latter, the action meant for the question would run at the first
        // damaged line.
        for (int i = 0; i < c.keptBoxes; ++i) {
            e.f.t.dialogs.answer(Dialogs::Cancel);  // keep the damaged line
            e.f.t.dialogs.onNextBox([] {});
        }
        e.f.t.dialogs.answer(Dialogs::Yes);
        QByteArray archiveAtQuestion;
        e.f.t.dialogs.onNextBox([&] { archiveAtQuestion = e.f.t.tmp.read("VIREO.SAV"); });
        const auto out = e.run();

        ASSERT_TRUE(out.exportReady);
        EXPECT_TRUE(out.archiveReplaced);
        EXPECT_EQ(e.f.t.tmp.read("out.vir"), c.exported);
        EXPECT_EQ(e.f.t.tmp.read("VIREO.SAV"), c.kept);
        // The kept records wait in vireo.tmp while the question is open. Once they have become the
        // archive the file must be gone, whereas after a No it stays.
        EXPECT_FALSE(e.f.t.tmp.exists("vireo.tmp"));
        // Skips the boxes about damaged lines, which come first, so that only the question and the
        // closing message are compared.
        EXPECT_EQ(e.f.t.dialogs.texts().mid(c.keptBoxes), QStringList({kAsk, kDone}));
        ASSERT_GT(e.f.t.dialogs.shown().size(), c.keptBoxes);
        EXPECT_EQ(e.f.t.dialogs.shown()[c.keptBoxes].caption, "Cancellazione storico");
        EXPECT_EQ(e.f.t.dialogs.shown()[c.keptBoxes].buttons, Dialogs::YesNo);
        EXPECT_EQ(e.f.t.beeper.beeps, 1);
        // The backup holds the archive as it stood when the question was asked.
        const QStringList saved = backups(e.f);
        // The name holds the day, month, year and time of the copy. It can be compared exactly
        // only because the program takes the time from the test's clock and not from the system's.
        ASSERT_EQ(saved, QStringList({"vireo13-12-2024_10_15_30.sav"}));
        EXPECT_EQ(e.f.t.tmp.read("BKStorico/" + saved[0]), archiveAtQuestion);
        const QString log = QString::fromLatin1(e.f.t.tmp.read("VIREO.LOG"));
        // A completed deletion is logged with code 04; the tests of failed replacements below look
        // for 05 instead.
        EXPECT_TRUE(log.contains("[04]")) << log.toStdString();
        EXPECT_TRUE(log.contains(kLogText + e.f.t.tmp.file("out.vir"))) << log.toStdString();
    }
}

// The second round starts with the out.vir and vireo.tmp that the first one left behind. Both must
// be written afresh: appending to them would double their single record.
TEST(ExportDeletion, NoLeavesTheArchiveAndTheRecordsCanBeExportedAgain) {
    ExportCase e;
    const QList<QByteArray> archive = {rec(1, 12, 100, 1, "0010.00", "09,00", "20240305"),
                                       rec(2, 20, 500, 1, "0020.00", "10,00", "20240306")};
    e.f.writeArchive("VIREO.SAV", archive);
    const QByteArray before = e.f.t.tmp.read("VIREO.SAV");
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        e.f.t.dialogs.answer(Dialogs::No);
        const auto out = e.run();
        EXPECT_TRUE(out.exportReady);
        EXPECT_FALSE(out.archiveReplaced);
        EXPECT_EQ(e.f.t.tmp.read("VIREO.SAV"), before);
        EXPECT_EQ(e.f.t.tmp.read("out.vir"), crlf({archive[0]}));
        // The records that would have stayed are already written before the question is asked, so
        // the file exists even though the answer was No.
        EXPECT_EQ(e.f.t.tmp.read("vireo.tmp"), crlf({archive[1]}));
        EXPECT_EQ(e.f.t.dialogs.texts(), QStringList({kAsk}));
        EXPECT_EQ(e.f.t.beeper.beeps, 0);
        EXPECT_FALSE(e.f.t.tmp.exists("VIREO.LOG"));
        EXPECT_TRUE(backups(e.f).isEmpty());
    }
}

// Each case spoils something at the moment the question is shown, when the export is ready but the
// archive has not been touched. The Yes that follows must then fail as a whole and name the step
// that stopped it.
TEST(ExportDeletion, AFailedReplacementLeavesTheArchiveAndSaysSo) {
    struct Case {
        const char* name;
        // The lock is handed out by reference because it has to last beyond this function: the
        // folder must still be locked when the program acts on the Yes.
        std::function<void(ExportCase&, std::unique_ptr<LockedFolder>&)> atQuestion;
        const char* reason;       // the step that failed, as the message names it
        bool logWritable = true;  // a locked working folder takes no event-log line either
    };
    const Case cases[] = {
        {"working folder cannot be changed",
         [](ExportCase& e, std::unique_ptr<LockedFolder>& lock) {
             // The backup folder is made before the lock, so that its creation is not the step
             // that fails here.
             QDir(e.f.t.tmp.path()).mkpath("BKStorico");
             lock = std::make_unique<LockedFolder>(e.f.t.tmp.path());
         },
         "wvfchange-", false},  // the first file the change makes: its journal
        {"backup folder cannot be created",
         [](ExportCase& e, std::unique_ptr<LockedFolder>&) { e.f.t.tmp.write("BKStorico", "a file in the way"); },
         "BKStorico: Not a directory"},
        {"vireo.tmp cut short",
         [](ExportCase& e, std::unique_ptr<LockedFolder>&) {
             // Takes off the line end and the last three characters of the kept record. The file
             // is still there and readable, so only a check of its completeness can notice the
             // loss.
             const QByteArray kept = e.f.t.tmp.read("vireo.tmp");
             e.f.t.tmp.write("vireo.tmp", kept.left(kept.size() - 5));
         },
         "vireo.tmp: mancante o incompleto"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportCase e;
        e.f.writeArchive("VIREO.SAV", {rec(1, 12, 100, 1, "0010.00", "09,00", "20240305"),
                                       rec(2, 20, 500, 1, "0020.00", "10,00", "20240306")});
        const QByteArray before = e.f.t.tmp.read("VIREO.SAV");
        // Declared after the case, so it is destroyed first and the folder is unlocked before the
        // fixture goes, even if the run is left by an exception.
        std::unique_ptr<LockedFolder> lock;
        bool cannotShow = false;
        e.f.t.dialogs.answer(Dialogs::Yes);
        e.f.t.dialogs.onNextBox([&] {
            c.atQuestion(e, lock);
            // Has to be asked while the lock is in force, hence inside the box action. The cases
            // without a lock leave it false.
            cannotShow = lock && lock->stillWritable();
        });
        const auto out = e.run();
        // Unlocks before any check or the continue below, so that no way out of this round leaves
        // the folder locked.
        lock.reset();
        if (cannotShow) {
            // Counts as a failure, not as a silent skip, because the case has proved nothing; the
            // remaining cases still run.
            ADD_FAILURE() << "this file system lets the test user change a locked folder";
            continue;
        }
        EXPECT_FALSE(out.archiveReplaced);
        EXPECT_EQ(e.f.t.tmp.read("VIREO.SAV"), before);
        ASSERT_EQ(e.f.t.dialogs.shown().size(), 2);
        const QString shown = e.f.t.dialogs.shown()[1].text;
        EXPECT_TRUE(shown.startsWith("L'archivio storico non e' stato modificato")) << shown.toStdString();
        EXPECT_TRUE(shown.contains(c.reason)) << shown.toStdString();
        EXPECT_EQ(e.f.t.beeper.beeps, 0);
        const QString log = QString::fromLatin1(e.f.t.tmp.read("VIREO.LOG"));
        EXPECT_FALSE(log.contains(kLogText));
        if (c.logWritable) {
            EXPECT_TRUE(log.contains("[05]")) << log.toStdString();
        }
    }
}

// Records that arrive between the export and the answer were never seen by the report. They must
// follow the kept ones in the new archive instead of being lost with the old file.
TEST(ExportDeletion, RecordsAppendedWhileTheQuestionIsOpenStayInTheArchive) {
    const QByteArray exported = rec(1, 12, 100, 1, "0010.00", "09,00", "20240305");
    const QByteArray kept = rec(2, 20, 500, 1, "0020.00", "10,00", "20240306");
    const QByteArray cut = "0002,0020,000600,01,00";  // a crash cut this line; the user keeps it
    // Vehicles 30 and 31 in April lie outside the selection, and these records are not in
    // vireo.tmp either, so they can reach the new archive only if it takes over what was appended
    // to the old one.
    const archive::ArchiveRecordLine late1{3, 30, 700, 2, 30.0, 11, 0, 2024, 4, 2, 0};
    const archive::ArchiveRecordLine late2{3, 31, 800, 2, 31.25, 11, 5, 2024, 4, 2, 0};
    const QByteArray appended = late1.bytes() + "\r\n" + late2.bytes() + "\r\n";
    struct Case {
        const char* name;
        QList<QByteArray> archive;
        bool lastEnded;
        QByteArray keptLines;
    };
    // In the second case the archive ends in the middle of a line without CR LF. The expected
    // result gives the fragment a line end of its own, so the first appended record starts on a
    // new line and does not run on from it.
    const Case cases[] = {
        {"whole archive", {exported, kept}, true, crlf({kept})},
        {"archive ending in a cut line", {exported, kept, cut}, false, crlf({kept, cut})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportCase e;
        e.f.writeArchive("VIREO.SAV", c.archive, c.lastEnded);
        if (!c.lastEnded) e.f.t.dialogs.answer(Dialogs::Cancel);  // keep the cut line
        e.f.t.dialogs.answer(Dialogs::Yes);
        if (!c.lastEnded) e.f.t.dialogs.onNextBox([] {});
        QByteArray archiveAtYes;
        e.f.t.dialogs.onNextBox([&] {
            // The receiver stores two refuellings through the archive's own writer while the box waits.
            archive::ArchiveWriter w(e.f.t.tmp.folder());
            // A failed ASSERT leaves only this action, not the test. The captured archive then
            // stays empty and the comparison with the backup fails further down.
            ASSERT_TRUE(w.open(archive::ArchiveWriter::Cumulative).ok());
            EXPECT_TRUE(w.appendRecord(late1).ok());
            EXPECT_TRUE(w.appendRecord(late2).ok());
            ASSERT_TRUE(w.close().ok());
            // Read after the writer has closed, so the backup is required to contain the two late
            // records too.
            archiveAtYes = e.f.t.tmp.read("VIREO.SAV");
        });
        const auto out = e.run();

        EXPECT_TRUE(out.archiveReplaced);
        EXPECT_EQ(e.f.t.tmp.read("VIREO.SAV"), c.keptLines + appended);
        EXPECT_EQ(e.f.t.tmp.read("out.vir"), crlf({exported}));
        const QStringList saved = backups(e.f);
        ASSERT_EQ(saved.size(), 1);
        EXPECT_EQ(e.f.t.tmp.read("BKStorico/" + saved[0]), archiveAtYes);
        EXPECT_EQ(e.f.t.beeper.beeps, 1);
    }
}

// Growth at the end is the one change the replacement accepts while the question is open. A file
// that became shorter, is another file or is gone must be left exactly as found, with no backup
// made.
TEST(ExportDeletion, AnArchiveCutOrReplacedWhileTheQuestionIsOpenIsLeftAlone) {
    // The cut falls right after the first record's line end, so what remains is a well-formed
    // archive; only its size gives the change away.
    const QByteArray shorter = rec(1, 12, 100, 1, "0010.00", "09,00", "20240305") + "\r\n";
    const struct Case {
        const char* name;
        std::function<void(support::TempWorkFolder&)> atQuestion;
    } cases[] = {
        {"cut", [&](support::TempWorkFolder& tmp) { QFile::resize(tmp.file("VIREO.SAV"), shorter.size()); }},
        {"replaced by a longer copy",
         [](support::TempWorkFolder& tmp) {
             // The new file begins with the same bytes and is two longer, so by size and content
             // it looks like an archive that was appended to. Only the identity of the file tells
             // that it was replaced.
             platform::AtomicFile copy(tmp.file("VIREO.SAV"));
             copy.write(tmp.read("VIREO.SAV") + "\r\n");
             ASSERT_TRUE(copy.commit().ok());
         }},
        {"removed", [](support::TempWorkFolder& tmp) { QFile::remove(tmp.file("VIREO.SAV")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExportCase e;
        e.f.writeArchive("VIREO.SAV", {rec(1, 12, 100, 1, "0010.00", "09,00", "20240305"),
                                       rec(2, 20, 500, 1, "0020.00", "10,00", "20240306")});
        QByteArray atQuestion;
        // For the removed archive this is false, and the check after the run then requires that
        // the program did not create the file again.
        bool existed = false;
        e.f.t.dialogs.answer(Dialogs::Yes);
        e.f.t.dialogs.onNextBox([&] {
            c.atQuestion(e.f.t.tmp);
            existed = e.f.t.tmp.exists("VIREO.SAV");
            atQuestion = e.f.t.tmp.read("VIREO.SAV");
        });
        const auto out = e.run();

        EXPECT_FALSE(out.archiveReplaced);
        EXPECT_EQ(e.f.t.tmp.exists("VIREO.SAV"), existed);
        EXPECT_EQ(e.f.t.tmp.read("VIREO.SAV"), atQuestion);
        ASSERT_EQ(e.f.t.dialogs.shown().size(), 2);
        EXPECT_EQ(e.f.t.dialogs.shown()[1].text,
                  "L'archivio storico non e' stato modificato: la cancellazione non e' riuscita.\n"
                  "VIREO.SAV e' stato ridotto o sostituito mentre si attendeva la risposta: ripetere l'esportazione.");
        EXPECT_TRUE(backups(e.f).isEmpty());
        EXPECT_EQ(e.f.t.beeper.beeps, 0);
        const QString log = QString::fromLatin1(e.f.t.tmp.read("VIREO.LOG"));
        EXPECT_TRUE(log.contains("[05]")) << log.toStdString();
        EXPECT_FALSE(log.contains(kLogText));
    }
}

// The refusal must not depend on how the path is spelled: the targets vary the case of the
// letters, go through another folder, or reach the archive by a link with a harmless name.
// vireo.tmp does not exist here, so it has to be refused by name.
TEST(ExportDeletion, AnArchiveFileIsNeverTheExportTarget) {
    const char* const targets[] = {"vireo.sav", "VIREO.ULT", "./sub/../Vireo.Dat", "vireo.tmp", "link.vir"};
    for (const char* target : targets) {
        SCOPED_TRACE(target);
        ExportCase e;
        e.f.writeArchive("VIREO.SAV", {rec(1, 12, 100, 1, "0010.00", "09,00", "20240305")});
        e.f.t.tmp.write("VIREO.ULT", "ult\r\n");
        e.f.t.tmp.write("VIREO.DAT", "dat\r\n");
        // The path through sub/.. resolves only if that folder exists.
        QDir(e.f.t.tmp.path()).mkpath("sub");
        QFile::link(e.f.t.tmp.file("VIREO.SAV"), e.f.t.tmp.file("link.vir"));
        const QByteArray before = e.f.t.tmp.read("VIREO.SAV");
        e.request.exportFile = e.f.t.tmp.file(target);
        const auto out = e.run();
        // Refused before the report starts, so neither the target nor the archive is opened for
        // writing and the one message is all the user sees.
        EXPECT_FALSE(out.ran);
        EXPECT_FALSE(out.exportReady);
        EXPECT_EQ(e.f.t.tmp.read("VIREO.SAV"), before);
        EXPECT_EQ(e.f.t.tmp.read("VIREO.ULT"), "ult\r\n");
        EXPECT_EQ(e.f.t.tmp.read("VIREO.DAT"), "dat\r\n");
        ASSERT_EQ(e.f.t.dialogs.shown().size(), 1);
        EXPECT_EQ(e.f.t.dialogs.shown()[0].text, "Il file scelto e' un archivio del programma: scegliere un altro file.");
    }
}

TEST(ExportDeletion, AReportThatSelectsNothingClosesWithTheHeadingsAndAZeroTotal) {
    ReportFixture f;
    // The only record is of April while the request covers March, so the archive is not empty but
    // the selection is.
    f.writeArchive("VIREO.SAV", {rec(1, 12, 100, 1, "0010.00", "09,00", "20240405")});
    for (const bool averages : {false, true}) {
        SCOPED_TRACE(averages);
        reports::ReportRequest r = marchRequest();
        r.averages = averages;
        r.chronological = !averages;
        r.totalsOnly = true;
        const auto out = f.runStandard(r);
        const QStringList lines = f.reportLines();
        // Only the headings: no vehicle summary, no vehicle or pump line.
        const QStringList vehicleClose = {"", "  Totali erogati per automezzo", "",
                                          "  Tag        Totale Litri      Km . (a ultimo rifornimento)"};
        // The averages report closes with 3 + 5 = 8 lines and the chronological one with 4 + 5 =
        // 9. Comparing exactly that many lines from the end shows that nothing stands between the
        // headings or after the zero total.
        const QStringList closing = (averages ? QStringList({"", "  Medie Chilometriche", ""}) : vehicleClose) +
                                    QStringList({"", "  Totali erogati per Pompa", "", "  Pompa    Totale Litri",
                                                 "          0000000.00      Tot."});
        EXPECT_EQ(lines.mid(lines.size() - closing.size()), closing);
        EXPECT_EQ(out.lastReportTotals, (std::array<double, 6>{}));
        const QByteArray csv = f.t.tmp.read("tmp/report.csv");
        EXPECT_TRUE(csv.isEmpty()) << csv.toStdString();
    }
}

// Killed at any change of a file, from the report's first write to the archive's replacement: after a start the
// archive is as it was (with no backup, or a whole one) or without the exported records (its backup whole); the
// export done again then leaves every record once, in the archive or in the export file. An export file in a folder
// of the user's choice, where no start looks, loses the half new version a kill left there to the next export of it.
TEST(ExportDeletion, AnExportKilledAtAnyPointLeavesEveryRecordOnceAfterAStart) {
    const QByteArray exported = rec(1, 12, 100, 1, "0010.00", "09,00", "20240305");
    const QByteArray kept = rec(2, 20, 500, 1, "0020.00", "10,00", "20240306");
    // Counts the outcomes over both targets, so that the end of the test can prove each of them
    // really occurred.
    int undone = 0, finished = 0, halfLeft = 0;
    for (const QString target : {"out.vir", "scelta/out.vir"}) {
        // Each round starts from a fresh folder and kills the run one file change later than the
        // round before. The loop has no limit of its own and ends when a run gets through before
        // its kill point is reached.
        for (int n = 1;; ++n) {
            SCOPED_TRACE(target.toStdString() + " " + std::to_string(n));
            ExportCase e;
            QDir(e.f.t.tmp.path()).mkpath("scelta");
            e.request.exportFile = e.f.t.tmp.file(target);
            e.f.writeArchive("VIREO.SAV", {exported, kept});
            const QByteArray original = e.f.t.tmp.read("VIREO.SAV");
            // Used twice: for the run that gets killed and, if the archive came through unchanged,
            // for the repeat after the start. Each use queues its own Yes.
            const auto exportAndDelete = [&e] {
                e.f.t.dialogs.answer(Dialogs::Yes);
                return e.run().archiveReplaced;
            };
            const auto run = support::runKilledAt(e.f.t.tmp.path(), n, [&] { exportAndDelete(); }, {"VIREO.LOG"});
            // Must stop the whole test: a run that is broken every time would never count as
            // finished, and the loop would not end.
            ASSERT_NE(run, support::CrashRun::Broken);
            if (run == support::CrashRun::Finished) break;
            // Plays the part of the program's next start, which completes or takes back a change
            // that was cut off.
            platform::ChangeJournal::endLeftChanges(e.f.t.tmp.path());
            // Nothing the kill left beside the files outlives the start: no half output, no half backup.
            static const QRegularExpression half("^scelta/out\\.vir\\.~wvf-[0-9a-z]{8}$");
            const QStringList outside = e.f.t.tmp.leftCopies().filter(half);
            halfLeft += !outside.isEmpty();
            // Only a half export file in the chosen folder may remain. For the target in the
            // working folder the filtered list is empty, so there no leftover at all is accepted.
            EXPECT_EQ(e.f.t.tmp.leftCopies(), outside);
            const QStringList saved = backups(e.f);
            for (const QString& backup : saved) EXPECT_EQ(e.f.t.tmp.read("BKStorico/" + backup), original) << backup.toStdString();
            // An unchanged archive means the deletion did not happen, so the export is repeated.
            // The kill may have come before or after the backup, hence none or one.
            if (e.f.t.tmp.read("VIREO.SAV") == original) {
                ++undone;
                EXPECT_LE(saved.size(), 1);
                EXPECT_TRUE(exportAndDelete());
            } else {
                ++finished;
                EXPECT_EQ(saved.size(), 1);
            }
            // Both ways must end in the same state: the kept record alone in the archive, the
            // other alone in the export file, and no half copies or journals left.
            EXPECT_EQ(e.f.t.tmp.read("VIREO.SAV"), kept + "\r\n");
            EXPECT_EQ(e.f.t.tmp.read(target), exported + "\r\n");
            EXPECT_EQ(e.f.t.tmp.leftCopies(), QStringList{});
            EXPECT_TRUE(QDir(e.f.t.tmp.path()).entryList({"wvfchange-*"}).isEmpty());
        }
    }
    // Without these the test could pass when no kill ever hit the interesting moments, for example
    // if every run finished at once.
    EXPECT_GT(halfLeft, 0);
    EXPECT_GT(undone, 4);
    EXPECT_GT(finished, 0);
}
