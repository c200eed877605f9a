#include "archive/LastKmFile.h"
#include "maintenance/MaintenanceDeadline.h"
#include "maintenance/MaintenanceFiles.h"
#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "Printing.h"
#include "FileFault.h"
#include "OtherWriter.h"
#include "TestServices.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using namespace maintenance;

namespace {

struct ReadCase {
    const char* name;
    QByteArray line;
    QString kept;    // the record as stored; empty when the line leaves
    bool rejected;   // with message 342
};

const ReadCase kReads[] = {
    {"old form converted", "0012,004000,05000,TAGLIANDO  ", "0012,004000,005000,TAGLIANDO", false},
    {"vehicle 0", "0000,001000,005000,OLIO", {}, true},
    {"vehicle no number", "00A2,001000,005000,OLIO", {}, true},
    {"too short", "0012,001000", {}, false},
    {"no comma at 5", "0012;001000,005000,OLIO", {}, false},
    {"blanks in deadline", "0012,  1000,005000,OLIO", {}, false},
    {"empty type", "0012,001000,005000,", "0012,001000,005000,", false},
    {"old form cut to 44", "0012,004000,05000," + QByteArray(42, 'N') + "44" + "XYZ",
     "0012,004000,005000," + QString(42, 'N') + "44", false},
    {"letters kept", "0012,00A000,005000,OLIO", "0012,00A000,005000,OLIO", false},
    // A damaged line with its "," in column 18 converts once, as an old-form line: then its "," stands in column 19.
    {"damaged, taken for the old form", "0012,0,,000,,,0,,,", "0012,0,,000,0,,0,,,", false},
};

}  // namespace

// Every read that changes the file keeps it as it stood in BKManut first; the next read of what it wrote changes
// nothing, byte for byte, and needs no second copy.
TEST(Deadlines, ReadConvertsRejectsAndKeepsWhatItDrops) {
    for (const auto& c : kReads) {
        SCOPED_TRACE(c.name);
        support::TestServices t;
        const QByteArray original = "0099,100000,010000,B\r\n" + c.line + "\r\n";
        t.tmp.write("scadenze.txt", original);
        QStringList messages;
        const QStringList lines =
            readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, [&](const QString& l) { messages.append(l); }).value();
        EXPECT_EQ(messages.size(), c.rejected ? 1 : 0);
        QStringList expected;
        if (!c.kept.isEmpty()) expected.append(c.kept);
        expected.append("0099,100000,010000,B");
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(t.tmp.read("scadenze.txt"), (expected.join("\r\n") + "\r\n").toLatin1());
        // A dropped, cut or converted line is in the backup; a file only sorted needs none.
        const QStringList backups = QDir(t.tmp.file("BKManut")).entryList(QDir::Files);
        if (c.kept.toLatin1() != c.line) {
            ASSERT_EQ(backups.size(), 1);
            EXPECT_EQ(t.tmp.read("BKManut/" + backups[0]), original);
        } else {
            EXPECT_TRUE(backups.isEmpty());
        }

        const QByteArray written = t.tmp.read("scadenze.txt");
        t.clock.advance(5000);  // a second backup would get a name of its own
        messages.clear();
        EXPECT_EQ(readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, [&](const QString& l) { messages.append(l); }).value(),
                  expected);
        EXPECT_EQ(t.tmp.read("scadenze.txt"), written);
        EXPECT_EQ(QDir(t.tmp.file("BKManut")).entryList(QDir::Files), backups);
        EXPECT_TRUE(messages.isEmpty());
    }
}

// A deadline file that fails to read part-way is neither rewritten from the lines read (sorted, converted or
// without a rejected one) nor are its lines told as rejected: the read error comes back with the system's reason.
TEST(Deadlines, AFileReadInPartIsNotRewritten) {
    for (const qint64 at : {0, 30, 60}) {
        SCOPED_TRACE(at);
        support::TestServices t;
        // Unsorted, an old-form line and a rejected line: each would rewrite the file.
        t.tmp.write("scadenze.txt", "0099,100000,010000,B\r\n0000,001000,005000,OLIO\r\n0012,004000,05000,T\r\n");
        const auto before = t.tmp.snapshot();
        QStringList messages;
        {
            const support::FileFault fault("scadenze.txt", support::FileFault::Read, at);
            const auto read =
                readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, [&](const QString& l) { messages.append(l); });
            ASSERT_FALSE(read.ok());
            EXPECT_TRUE(read.error().detail.contains(support::FileFault::reason(support::FileFault::Read)));
        }
        EXPECT_EQ(messages, QStringList{});
        EXPECT_EQ(t.tmp.changedSince(before, {"VIREO.LOG"}), QStringList{});
    }
}

TEST(Deadlines, TheBackupCopiesNoFileThatALinkAtTheNamePointsTo) {
    // The backup folder is the installation's, read by every account of it.
    support::TestServices t;
    t.tmp.write("precious.txt", "0099,100000,010000,SEGRETO\r\n");
    ASSERT_TRUE(QFile::link(t.tmp.file("precious.txt"), t.tmp.file("scadenze.txt")));
    const auto kept = keepBackup(t.tmp.folder(), t.tmp.file("scadenze.txt"), t.clock, maintenance::files::kDeadlinesLargestFile);
    ASSERT_FALSE(kept.ok());
    EXPECT_EQ(kept.error().detail, t.tmp.file("scadenze.txt") + ": al suo posto c'e' un collegamento simbolico, non seguito");
    EXPECT_TRUE(QDir(t.tmp.file("BKManut")).entryList(QDir::Files).isEmpty());
}

TEST(Deadlines, ReadSortsWithoutCaseAndRewritesOnlyOnChange) {
    support::TestServices t;
    EXPECT_TRUE(readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, {}).value().isEmpty());
    EXPECT_EQ(t.tmp.read("scadenze.txt"), "");  // a missing file is created empty

    t.tmp.write("scadenze.txt", "0012,002000,005000,b\r\n0003,001000,005000,A\r\n0012,002000,005000,A\r\n");
    EXPECT_EQ(readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, {}).value(),
              QStringList({"0003,001000,005000,A", "0012,002000,005000,A", "0012,002000,005000,b"}));
    const QFileInfo before(t.tmp.file("scadenze.txt"));
    const auto inode = before.fileTime(QFileDevice::FileModificationTime);
    QFile::setPermissions(t.tmp.file("scadenze.txt"), QFile::ReadOwner);
    // Sorted already: nothing to write, so a read-only file is no trouble and stays as it is.
    readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, {});
    EXPECT_EQ(QFileInfo(t.tmp.file("scadenze.txt")).fileTime(QFileDevice::FileModificationTime), inode);
    EXPECT_FALSE(QDir(t.tmp.file("BKManut")).exists());
}

// The clean-up rewrite goes onto the file as it is under the writer lock: while another station holds the lock, the
// file is left as it is (a deadline it adds meanwhile is never dropped), and the list is read all the same.
TEST(Deadlines, TheCleanUpRewritesOnlyUnderTheWriterLock) {
    support::TestServices t;
    const QByteArray unsorted = "0014,030000,010000,GOMME\r\n0012,004000,05000,TAGLIANDO\r\n";
    t.tmp.write("scadenze.txt", unsorted);
    {
        support::OtherWriter other(t.tmp.path());
        ASSERT_TRUE(other.hold());
        EXPECT_EQ(readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, {}).value(),
                  QStringList({"0012,004000,005000,TAGLIANDO", "0014,030000,010000,GOMME"}));
        EXPECT_EQ(t.tmp.read("scadenze.txt"), unsorted);
    }
    readMaintenanceDeadlines(t.tmp.folder(), t.log, t.clock, {});
    EXPECT_EQ(t.tmp.read("scadenze.txt"), "0012,004000,005000,TAGLIANDO\r\n0014,030000,010000,GOMME\r\n");
}

namespace {

struct CheckCase {
    const char* name;
    QString record;
    QString counter;
    DeadlineCheckOptions options;
    bool shown;
    QString mark;
    bool expired;
};

const QDateTime kNow(QDate(2024, 12, 13), QTime(10, 0));

QString dayRecord(int daysFromToday, int every) {
    return MaintenanceDeadline::format(12, MaintenanceDeadline::dateText(kNow.date().addDays(daysFromToday)),
                                       MaintenanceDeadline::dayIntervalText(every), "*REVISIONE");
}

DeadlineCheckOptions advance(qint64 counter, int days = 0) { return {counter, days, false, false}; }
const DeadlineCheckOptions kHideWrong{0, 0, false, true};
const DeadlineCheckOptions kHidePending{0, 0, true, false};

const CheckCase kChecks[] = {
    {"0 is lo, pending", "0012,010000,005000,TAGLIANDO", "000000", {}, true, "", false},
    {"at the deadline, pending", "0012,010000,005000,TAGLIANDO", "010000", {}, true, "", false},
    {"past it", "0012,010000,005000,TAGLIANDO", "010001", {}, true, "X", true},
    {"at hi", "0012,010000,005000,TAGLIANDO", "020000", {}, true, "X", true},
    {"past hi", "0012,010000,005000,TAGLIANDO", "020001", {}, true, "?", false},
    {"advance 1", "0012,010000,005000,TAGLIANDO", "010000", advance(1), true, "X", true},
    {"pending hidden", "0012,010000,005000,TAGLIANDO", "010000", kHidePending, false, "", false},
    {"wrong hidden", "0012,010000,005000,TAGLIANDO", "020001", kHideWrong, false, "", false},
    {"beyond the wrap", "0012,004000,005000,TAGLIANDO", "999000", {}, true, "", false},
    {"beyond the wrap, advance 5000", "0012,004000,005000,TAGLIANDO", "999000", advance(5000), true, "", false},
    {"beyond the wrap, advance 5001", "0012,004000,005000,TAGLIANDO", "999000", advance(5001), true, "X", true},
    {"counter wrapped first", "0012,998000,005000,TAGLIANDO", "001000", {}, true, "?", false},
    {"letters in deadline", "0012,01A000,005000,TAGLIANDO", "010000", {}, true, "?", false},
    {"today", dayRecord(0, 30), "000000", {}, true, "X", true},
    {"tomorrow", dayRecord(1, 30), "000000", {}, true, "", false},
    {"tomorrow, advance 1", dayRecord(1, 30), "000000", advance(0, 1), true, "X", true},
    {"+61 days", dayRecord(61, 30), "000000", {}, true, "", false},
    {"+62 days", dayRecord(62, 30), "000000", {}, true, "?", false},
    {"-60 days", dayRecord(-60, 30), "000000", {}, true, "X", true},
    {"-61 days", dayRecord(-61, 30), "000000", {}, true, "?", true},
    {"-61 days, hidden but counted", dayRecord(-61, 30), "000000", kHideWrong, false, "", true},
    {"every 0, tomorrow", dayRecord(1, 0), "000000", {}, true, "", false},
    {"every 0, in two days", dayRecord(2, 0), "000000", {}, true, "?", false},
    {"no such date", "0012,241332,000030,*REVISIONE", "000000", {}, true, "?", false},
};

}  // namespace

TEST(Deadlines, CheckMarksCountersAndDays) {
    for (const auto& c : kChecks) {
        SCOPED_TRACE(c.name);
        const auto r = checkMaintenanceDeadline(c.record, c.counter, kNow, c.options);
        EXPECT_EQ(r.shown, c.shown);
        if (r.shown) {
            EXPECT_EQ(r.mark, c.mark);
        }
        EXPECT_EQ(r.expired, c.expired);
    }
}

TEST(Deadlines, VehicleCounterReadAndReplacedFromTheFile) {
    support::TestServices t;
    const QStringList list{"0003,000100", "0012,004500"};
    EXPECT_EQ(getVehicleCounter(list, "0012"), "004500");
    EXPECT_EQ(getVehicleCounter(list, "0044"), "000000");

    // The file as a download left it after the list was read: the other vehicle's new counter stays.
    t.tmp.write("ultimadig.txt", "0012,004500\r\n0003,000200\r\n");
    const archive::LastKmFile file(t.tmp.folder(), t.log);
    ASSERT_TRUE(file.setCounter("0012", "012345").ok());
    EXPECT_EQ(t.tmp.read("ultimadig.txt"), "0003,000200\r\n0012,012345\r\n");
}

// Lines with vehicle 0: the first five each get their box, the rest one box with their count; every one is dropped
// and kept in the backup copy.
TEST(Deadlines, ManyRejectedLinesAskFewBoxes) {
    support::TestServices t;
    QByteArray file = "0012,002000,005000,OLIO\r\n";
    for (int i = 0; i < 40; ++i) file += QByteArray("0000,00") + QByteArray::number(1000 + i) + ",005000,OLIO\r\n";
    t.tmp.write("scadenze.txt", file);
    QStringList boxes;
    qsizetype more = -1;
    const auto read = readMaintenanceDeadlines(
        t.tmp.folder(), t.log, t.clock, [&](const QString& l) { boxes.append(l); }, [&](qsizetype n) { more = n; });
    EXPECT_EQ(read.value(), QStringList{"0012,002000,005000,OLIO"});
    EXPECT_EQ(boxes, QStringList({"0000,001000,005000,OLIO", "0000,001001,005000,OLIO", "0000,001002,005000,OLIO",
                                  "0000,001003,005000,OLIO", "0000,001004,005000,OLIO"}));
    EXPECT_EQ(more, 35);
    const QStringList copies = QDir(t.tmp.file("BKManut")).entryList(QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(t.tmp.read("BKManut/" + copies[0]), file);
    EXPECT_EQ(QString::fromLatin1(t.tmp.read("VIREO.LOG")).count("Riga tolta da scadenze.txt"), 6);
}

// An import's new list killed at any point of its change: after a start the file is the old one or the new one,
// and a backup copy that is there is the old file whole.
TEST(Deadlines, AnImportKilledAtAnyPointLeavesTheFileOldOrNew) {
    const QByteArray old = "0099,001000,005000,VECCHIA\r\n";
    const QStringList lines{"0012,027000,15000,TAGLIANDO"};
    int kept = 0, replaced = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        support::TestServices t;
        t.tmp.write("scadenze.txt", old);
        const auto run = support::runKilledAt(t.tmp.path(), n, [&] {
            maintenance::replaceByImport(t.tmp.folder(), t.tmp.file("scadenze.txt"), lines, t.clock,
                                         maintenance::files::kDeadlinesLargestFile);
        });
        ASSERT_NE(run, support::CrashRun::Broken);
        platform::ChangeJournal::endLeftChanges(t.tmp.path());
        const QByteArray now = t.tmp.read("scadenze.txt");
        if (now == old) ++kept;
        else if (now == lines.first().toLatin1() + "\r\n") ++replaced;
        else ADD_FAILURE() << now.constData();
        for (const QString& copy : QDir(t.tmp.file("BKManut")).entryList(QDir::Files))
            EXPECT_EQ(t.tmp.read("BKManut/" + copy), old) << qPrintable(copy);
        EXPECT_TRUE(t.tmp.leftCopies().isEmpty()) << qPrintable(t.tmp.leftCopies().join(' '));
        if (run == support::CrashRun::Finished) break;
    }
    EXPECT_GT(kept, 1);
    EXPECT_GT(replaced, 0);
}
