#include "archive/ArchiveFiles.h"
#include "archive/ArchiveWriter.h"
#include "platform/TextFile.h"

#include "FileFault.h"
#include "FileSizeLimit.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <QtCore/QDir>

#include <QtCore/QFile>
#include <cstdio>
#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

using archive::ArchivePrimitives;
using archive::ArchiveRecordLine;
using archive::ArchiveWriter;

namespace {
const QByteArray kA = "0012,0345,123456,03,0045.50,14,05,20240131,000\r\n";
const QByteArray kOld = "0001,0002,000100,01,0010.00,08,30,19030514,000\r\n";
const QByteArray kB = "0013,0346,000999,04,0001.25,15,06,20240201,131\r\n";
const QByteArray kArchive = kA + kOld + kB;

// The file with `bytes` written over position `at`: what an in-place change may leave, nothing else.
QByteArray patched(QByteArray file, qsizetype at, const QByteArray& bytes) { return file.replace(at, bytes.size(), bytes); }
}  // namespace

TEST(ArchivePrimitives, MarkingChangesOnlyTheFirstByteOfTheLine) {
    support::TempWorkFolder tmp;
    tmp.write("vireo.sav", kArchive);
    ArchivePrimitives p(tmp.folder());
    EXPECT_TRUE(p.markRecordDeleted(kA.size(), "VIREO.SAV").ok());
    const QByteArray marked = patched(kArchive, kA.size(), "*");
    EXPECT_EQ(tmp.read("vireo.sav"), marked);
    EXPECT_TRUE(p.markRecordDeleted(kA.size(), "vireo.sav").ok());  // already deleted: unchanged
    EXPECT_EQ(tmp.read("vireo.sav"), marked);

    tmp.write("vireo.sap", "0012,0345,123456,03,0045.50,14,05,20240131,000,000\r\n");
    EXPECT_TRUE(p.markLongRecordDeleted(0, "vireo.sap").ok());
    EXPECT_EQ(tmp.read("vireo.sap"), QByteArray("*012,0345,123456,03,0045.50,14,05,20240131,000,000\r\n"));
}

// A report read the archive, then another run replaced it (an export-and-delete): the offset it read names another
// record now, so nothing is marked; appended lines alone leave the file the one that was read.
TEST(ArchivePrimitives, AMarkOfAReadFileIsRefusedOnceAnotherFileTookItsName) {
    support::TempWorkFolder tmp;
    tmp.write("vireo.sav", kArchive);
    ArchivePrimitives p(tmp.folder());
    const auto read = platform::AppendedFileMark::take(tmp.file("vireo.sav"));
    ASSERT_TRUE(read.found);
    tmp.write("vireo.sav.nuovo", kB + kA);
    ASSERT_EQ(::rename(QFile::encodeName(tmp.file("vireo.sav.nuovo")).constData(), QFile::encodeName(tmp.file("vireo.sav")).constData()), 0);
    EXPECT_EQ(p.markRecordDeleted(kA.size(), "vireo.sav", {}, &read).fault(), platform::Fault::BadLine);  // kOld was there
    EXPECT_EQ(tmp.read("vireo.sav"), kB + kA);

    const auto again = platform::AppendedFileMark::take(tmp.file("vireo.sav"));
    ASSERT_TRUE(platform::text::appendBytes(tmp.file("vireo.sav"), kOld).ok());
    EXPECT_TRUE(p.markRecordDeleted(0, "vireo.sav", {}, &again).ok());
    EXPECT_EQ(tmp.read("vireo.sav"), patched(kB + kA + kOld, 0, "*"));
}

TEST(ArchivePrimitives, RefusesWhatWouldCorruptAndSaysSo) {
    support::TempWorkFolder tmp;
    tmp.write("vireo.sav", kArchive);
    ArchivePrimitives p(tmp.folder());
    struct Case {
        const char* name;
        qint64 offset;
    } cases[] = {{"inside a line", 5}, {"past the end", kArchive.size()}, {"negative", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(p.markRecordDeleted(c.offset, "vireo.sav").ok());
        EXPECT_FALSE(p.fixRecordCentury(c.offset).ok());
    }
    EXPECT_EQ(tmp.read("vireo.sav"), kArchive);
    const QByteArray nineties = kArchive + "0001,0002,000100,01,0010.00,08,30,19950514,000\r\n";
    tmp.write("vireo.sav", nineties);
    EXPECT_FALSE(p.fixRecordCentury(kArchive.size()).ok());  // a year that is not 190y is left alone
    EXPECT_EQ(tmp.read("vireo.sav"), nineties);

    // A line that a read error cuts is neither repaired, rewritten nor given in part: the error names the file.
    tmp.write("vireo.sav", kArchive);
    {
        support::FileFault badSector("vireo.sav", support::FileFault::Read, kA.size() + 10);
        const QString why = tmp.file("vireo.sav") + ": lettura: " + support::FileFault::reason(support::FileFault::Read);
        EXPECT_EQ(p.fixRecordCentury(kA.size()).error().detail, why);
        EXPECT_EQ(p.readRecordLine(kA.size(), "vireo.sav").error().detail, why);
        EXPECT_EQ(p.rewriteRecordLine(kA.size(), kOld.left(46), kOld.left(46), "vireo.sav").error().detail, why);
    }
    EXPECT_EQ(tmp.read("vireo.sav"), kArchive);

    EXPECT_FALSE(p.markRecordDeleted(0, "vireo.sap").ok());  // missing: not created
    EXPECT_FALSE(tmp.exists("vireo.sap"));
    QFile::remove(tmp.file("vireo.sav"));
    EXPECT_FALSE(p.fixRecordCentury(0).ok());
    EXPECT_FALSE(tmp.exists("vireo.sav"));
}

// The working folder is the installation's, and other accounts write it: whatever they plant at the archive's name,
// no in-place change writes through it, and each says which file it refused and why.
TEST(ArchivePrimitives, NoInPlaceChangeGoesThroughAPlantedLinkOrIntoAnythingButAFile) {
    support::TempWorkFolder tmp;
    tmp.write("precious.txt", kArchive);  // another account's file, shaped like an archive
    ArchivePrimitives p(tmp.folder());
    const auto status = [](const platform::Result<QByteArray>& r) {
        return r.ok() ? platform::success() : platform::Status(r.error());
    };
    const struct {
        const char* name;
        std::function<platform::Status()> change;
    } changes[] = {
        {"a report's duplicate mark", [&] { return p.markRecordDeleted(kA.size(), "VIREO.SAV"); }},
        {"the century repair", [&] { return p.fixRecordCentury(kA.size()); }},
        {"the record editor's read", [&] { return status(p.readRecordLine(kA.size(), "VIREO.SAV")); }},
        {"the record editor's rewrite",
         [&] { return p.rewriteRecordLine(kA.size(), kOld.left(46), patched(kOld.left(46), 0, "0009"), "VIREO.SAV"); }},
    };
    const struct {
        const char* name;
        std::function<bool()> plant;
        const char* why;
    } plants[] = {
        {"a link", [&] { return QFile::link(tmp.file("precious.txt"), tmp.file("VIREO.SAV")); },
         ": al suo posto c'e' un collegamento simbolico, non seguito"},
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(tmp.file("VIREO.SAV")).constData(), 0666) == 0; },
         ": non e' un file normale, non modificato"},
    };
    for (const auto& planted : plants) {
        SCOPED_TRACE(planted.name);
        QFile::remove(tmp.file("VIREO.SAV"));
        ASSERT_TRUE(planted.plant());
        for (const auto& c : changes) {
            SCOPED_TRACE(c.name);
            const platform::Status st = c.change();
            EXPECT_EQ(st.fault(), platform::Fault::OpenFailed);
            if (!st.ok()) {
                EXPECT_EQ(st.error().detail, tmp.file("VIREO.SAV") + planted.why);
            }
        }
        EXPECT_EQ(tmp.read("precious.txt"), kArchive);
    }
}

TEST(ArchivePrimitives, FixRecordCenturyWritesTwentyInPlace) {
    support::TempWorkFolder tmp;
    tmp.write("VIREO.SAV", kArchive);
    ArchivePrimitives p(tmp.folder());
    EXPECT_TRUE(p.fixRecordCentury(kA.size()).ok());
    const QByteArray fixed = patched(kArchive, kA.size() + 34, "20");
    EXPECT_EQ(tmp.read("VIREO.SAV"), fixed);
    EXPECT_TRUE(tmp.read("VIREO.SAV").contains(",20030514,"));
    EXPECT_TRUE(p.fixRecordCentury(kA.size()).ok());  // a second call finds it repaired
    EXPECT_EQ(tmp.read("VIREO.SAV"), fixed);
}

TEST(ArchiveWriter, AppendsEachLineToItsFilesWithCrLf) {
    support::TempWorkFolder tmp;
    tmp.write("vireo.sav", kA);
    tmp.write("vireo.ult", "previous batch\r\n");
    ArchiveWriter w(tmp.folder());
    ASSERT_TRUE(w.open(ArchiveWriter::kAllFiles).ok());
    const ArchiveRecordLine r{13, 346, 999, 4, 1.25, 15, 6, 2024, 2, 1, 131};
    EXPECT_TRUE(w.appendRecord(r).ok());
    EXPECT_TRUE(w.appendUid(r, 0x0a0b0c0d).ok());
    EXPECT_TRUE(w.appendExtended(r, {}).ok());
    ASSERT_TRUE(w.close().ok());

    EXPECT_EQ(tmp.read("vireo.sav"), kA + kB);  // found in lower case, appended
    EXPECT_EQ(tmp.read("vireo.ult"), kB);       // a new batch
    EXPECT_EQ(tmp.read("VIREO.DAT"), kB);
    EXPECT_EQ(kB.size(), 48);
    EXPECT_EQ(tmp.read("VIREO.UID"), kB.left(46) + ",0a0b0c0d\r\n");
    const QByteArray sap = tmp.read("vireo.sap");
    EXPECT_EQ(sap.size(), 245);
    EXPECT_TRUE(sap.startsWith(kB.left(46) + ",000,"));
    EXPECT_EQ(tmp.read("vireo.dap"), sap);

    ASSERT_TRUE(w.open(ArchiveWriter::LastBatch, ArchiveWriter::ContinueBatch).ok());
    EXPECT_TRUE(w.appendRecord(r).ok());
    ASSERT_TRUE(w.close().ok());
    EXPECT_EQ(tmp.read("vireo.ult"), kB + kB);
}

TEST(ArchiveWriter, ABigBatchReachesEveryFileWholeAndInOrder) {
    // Enough records for many blocks of every file, each record's lines written as a download does. Neighbours
    // that differ only in the sign of a zero (written "0000.00" and "-000.00") or not at all come in turn.
    support::TempWorkFolder tmp;
    ArchiveWriter w(tmp.folder());
    ASSERT_TRUE(w.open(ArchiveWriter::kAllFiles).ok());
    QByteArray sav, uid, sap;
    for (int i = 0; i < 3000; ++i) {
        const int pair = i / 2;
        const double litres = pair % 3 == 0 ? (i % 2 ? -0.0 : 0.0) : pair % 3 == 1 ? pair / 7.0 : i / 7.0;
        const ArchiveRecordLine r{pair % 10000, pair % 9000, pair * 37, 1 + pair % 2, litres, 12, 30, 2024, 5,
                                  1 + pair % 28, 32};
        archive::ExtendedFields f;
        f.odometer = std::uint32_t(i) * 1000;
        f.lastPosition[0] = -i;
        ASSERT_TRUE(w.appendUid(r, std::uint32_t(i)).ok());
        ASSERT_TRUE(w.appendRecord(r).ok());
        ASSERT_TRUE(w.appendExtended(r, f).ok());
        sav += r.bytes() + "\r\n";
        uid += archive::lines::uidLineBytes(r, std::uint32_t(i)) + "\r\n";
        sap += archive::lines::extendedLineBytes(r, f) + "\r\n";
    }
    ASSERT_TRUE(w.close().ok());
    EXPECT_TRUE(sav.contains(",0000.00,") && sav.contains(",-000.00,"));
    for (const char* name : {"VIREO.SAV", "VIREO.ULT", "VIREO.DAT"}) EXPECT_EQ(tmp.read(name), sav) << name;
    EXPECT_EQ(tmp.read("VIREO.UID"), uid);
    EXPECT_EQ(tmp.read("vireo.sap"), sap);
    EXPECT_EQ(tmp.read("vireo.dap"), sap);
}

// A batch that cannot reach one of its files reaches none: every file is as before (VIREO.ULT keeps the last
// batch), the failure names the file and the system's reason, and the retry writes each record once.
TEST(ArchiveWriter, ABatchIsInAllItsFilesOrInNone) {
    using support::FileFault;
    struct Case {
        const char* file;
        FileFault::Step step;
    };
    const Case cases[] = {
        {"VIREO.SAV", FileFault::Open},  {"VIREO.SAV", FileFault::Write}, {"vireo.dap", FileFault::Flush},
        {"VIREO.UID", FileFault::Write}, {"VIREO.ULT", FileFault::Write}, {"VIREO.ULT", FileFault::Rename},
        {"VIREO.DAT", FileFault::Flush}, {nullptr, FileFault::Write},  // nullptr: the disk full
    };
    const ArchiveRecordLine r{13, 346, 999, 4, 1.25, 15, 6, 2024, 2, 1, 131};
    const auto batch = [&](ArchiveWriter& w, int records) {
        platform::Status st = w.open(ArchiveWriter::kAllFiles);
        for (int i = 0; i < records && st.ok(); ++i) {
            st = w.appendUid(r, 1);
            if (st.ok()) st = w.appendRecord(r);
            if (st.ok()) st = w.appendExtended(r, {});
        }
        const platform::Status closed = w.close();
        return st.ok() ? closed : st;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file ? c.file : "disk full");
        support::TempWorkFolder tmp;
        for (const char* name : {"VIREO.SAV", "VIREO.DAT", "VIREO.ULT"}) tmp.write(name, kArchive);
        tmp.write("vireo.sap", "0001,0002,000100,01,0010.00,08,30,19030514,000,0,0,0,0,0,0,0,0,0,0,0,0,0,0");  // cut line
        const auto before = tmp.snapshot();
        ArchiveWriter w(tmp.folder());
        platform::Status st = platform::success();
        if (c.file) {
            FileFault fault(c.file, c.step);
            st = batch(w, 3000);
        } else {
            support::FileSizeLimit limit(100000);  // the extended files fill it first
            st = batch(w, 3000);
        }
        ASSERT_FALSE(st.ok());
        if (c.file) {
            EXPECT_TRUE(st.error().detail.contains(QLatin1String(c.file), Qt::CaseInsensitive)) << st.error().detail.toStdString();
            EXPECT_TRUE(st.error().detail.endsWith(FileFault::reason(c.step))) << st.error().detail.toStdString();
        }
        EXPECT_EQ(tmp.changedSince(before), QStringList{});
        ASSERT_TRUE(batch(w, 2).ok());
        EXPECT_EQ(tmp.read("VIREO.SAV"), kArchive + kB + kB);
        EXPECT_EQ(tmp.read("VIREO.ULT"), kB + kB);
    }
}

TEST(ArchiveWriter, AFileThatWillNotOpenLeavesTheLastBatchAlone) {
    support::TempWorkFolder tmp;
    tmp.write("vireo.ult", kA);
    QDir(tmp.path()).mkdir("VIREO.DAT");  // cannot be opened as a file
    ArchiveWriter w(tmp.folder());
    EXPECT_EQ(w.open(ArchiveWriter::kAllFiles).fault(), platform::Fault::OpenFailed);
    EXPECT_FALSE(w.isOpen());
    EXPECT_EQ(tmp.read("vireo.ult"), kA);
}
