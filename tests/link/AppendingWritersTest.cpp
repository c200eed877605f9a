// Every writer that appends lines to a file, over a file whose last line a crash cut short: the cut line stays a
// damaged line of its own, the old bytes stay as they were, and every new line is whole.
#include "archive/ArchiveWriter.h"
#include "archive/RecordImport.h"
#include "link/IdList.h"
#include "link/ReceiverMemo.h"

#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QFile>

#include <gtest/gtest.h>

#include <functional>

namespace {

const archive::ArchiveRecordLine kRecord{12, 345, 123456, 1, 45.5, 14, 5, 2024, 1, 31, 32};

struct Writer {
    const char* name;
    QStringList files;  // each one gets the tail of the case before the writer runs
    std::function<void(support::TestServices&)> append;
};

const Writer kWriters[] = {
    {"event log", {"VIREO.LOG"}, [](support::TestServices& t) { t.log.logEvent(shell::EventLog::General, "Start program:"); }},
    {"stock log", {"GIACENZE.LOG"}, [](support::TestServices& t) { t.log.logEvent(shell::EventLog::General, "*Carico 1"); }},
    {"archive writer",
     {"VIREO.SAV", "VIREO.DAT", "VIREO.ULT", "VIREO.UID", "vireo.sap", "vireo.dap"},
     [](support::TestServices& t) {
         archive::ArchiveWriter w(t.tmp.folder());
         ASSERT_TRUE(w.open(archive::ArchiveWriter::kAllFiles, archive::ArchiveWriter::ContinueBatch).ok());
         for (int i = 0; i < 2; ++i) {
             EXPECT_TRUE(w.appendUid(kRecord, 0x0a0b0c0d).ok());
             EXPECT_TRUE(w.appendRecord(kRecord).ok());
             EXPECT_TRUE(w.appendExtended(kRecord, {}).ok());
         }
         EXPECT_TRUE(w.close().ok());
     }},
    {"record import",
     {"VIREO.SAV"},
     [](support::TestServices& t) {
         t.tmp.write("export.vir", kRecord.bytes() + "\r\n" + kRecord.bytes());
         messages::MessageTable messages;
         EXPECT_TRUE(archive::RecordImport(t.services, messages).importFile(t.tmp.file("export.vir")));
     }},
    {"temporary-ID answer log",
     {"risplist.txt"},
     [](support::TestServices& t) {
         comlink::ReceiverMemo memo;
         EXPECT_TRUE(comlink::IdList(t.services, memo).appendIdAnswerLog("0001 *00001;00;00;00;123456;").ok());
     }},
};

struct Tail {
    const char* name;
    std::optional<QByteArray> old;  // none: the file is missing
    QByteArray finished;            // what finishes its last line
};

const Tail kTails[] = {
    {"missing", std::nullopt, ""},
    {"empty", QByteArray(""), ""},
    {"whole lines", QByteArray("0099,0001,000100,01,0010.00,08,30,20240130,000\r\n"), ""},
    {"half a line", QByteArray("0099,0001,000100,01,0010.00,08,30,20240130,000\r\n0099,0001,000100,01,00"), "\r\n"},
    {"cut after CR", QByteArray("0099,0001,000100,01,0010.00,08,30,20240130,000\r"), "\n"},
    {"lone LF", QByteArray("x\n"), ""},
};

}  // namespace

TEST(AppendingWriters, ACutLastLineStaysApartAndTheNewLinesStayWhole) {
    for (const Writer& w : kWriters) {
        SCOPED_TRACE(w.name);
        // What the writer adds to a folder where its files are missing.
        QMap<QString, QByteArray> added;
        {
            support::TestServices t;
            w.append(t);
            for (const QString& f : w.files) added[f] = t.tmp.read(f);
        }
        for (const Tail& tail : kTails) {
            SCOPED_TRACE(tail.name);
            support::TestServices t;
            for (const QString& f : w.files)
                if (tail.old) t.tmp.write(f, *tail.old);
            w.append(t);
            for (const QString& f : w.files) {
                SCOPED_TRACE(f.toStdString());
                ASSERT_TRUE(added[f].endsWith("\n"));
                EXPECT_EQ(t.tmp.read(f), tail.old.value_or(QByteArray()) + tail.finished + added[f]);
            }
        }
    }
}
