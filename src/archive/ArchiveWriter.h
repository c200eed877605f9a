#pragma once

#include "archive/ArchiveRecordLine.h"
#include "archive/ExtendedRecordLine.h"
#include "platform/AppendFile.h"
#include "platform/ChangeJournal.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <memory>

namespace archive {

// Appends a batch of refuellings to the archive files: the one writer of VIREO.SAV, VIREO.ULT, VIREO.DAT,
// VIREO.UID, vireo.sap, vireo.dap and esterni.dat. The files stay open for the batch; each file's lines gather in
// its own buffer and go to the file in blocks of whole lines. Every write is checked: after the first failure
// nothing more is taken. close() flushes every file to the disk and then commits the batch; when any file failed,
// every file the batch touched is cut back to its length before the batch (the emptied VIREO.ULT is written beside
// and put in place only at the commit), so the batch is in all its files or in none and a retry never doubles a
// record. Callers act on close(): what it has not confirmed is not in the files.
class ArchiveWriter {
public:
    enum File { LastBatch = 1, Cumulative = 2, SafetyCopy = 4, Uid = 8, Extended = 16, ExtendedCopy = 32, ManualEntries = 64 };
    static constexpr int kRecordFiles = LastBatch | Cumulative | SafetyCopy;
    static constexpr int kAllFiles = kRecordFiles | Uid | Extended | ExtendedCopy;  // a download's files
    // A batch starts with VIREO.ULT emptied; a batch delivered in pages goes on appending to it.
    enum BatchMode { StartBatch, ContinueBatch };

    explicit ArchiveWriter(const platform::WorkFolder& folder);
    ~ArchiveWriter();
    ArchiveWriter(const ArchiveWriter&) = delete;
    ArchiveWriter& operator=(const ArchiveWriter&) = delete;

    // The change the batch belongs to: each file's length is noted in it before the first byte is appended, and
    // the last batch's file is kept there before it is replaced, so a start after a kill undoes a batch that its
    // change had not decided on. Set before open().
    void setJournal(platform::ChangeJournal* journal) { m_journal = journal; }

    // Opens the chosen files (a set of File values), all or none. A batch's VIREO.ULT is a new file that
    // replaces the previous batch only when the whole batch is written.
    platform::Status open(int files, BatchMode mode = StartBatch);
    bool isOpen() const;

    // The record's line to each of VIREO.ULT, VIREO.SAV, VIREO.DAT and esterni.dat that is open.
    platform::Status appendRecord(const ArchiveRecordLine& record);
    platform::Status appendUid(const ArchiveRecordLine& record, std::uint32_t uid);
    // The extended line to vireo.sap and vireo.dap, whichever is open.
    platform::Status appendExtended(const ArchiveRecordLine& record, const ExtendedFields& fields);
    // A line (without its end) as it stands, to one file.
    platform::Status appendLine(File file, const QString& line);

    // A file of the same batch outside this writer failed: nothing more is taken and close() undoes the batch.
    void abandon(const platform::Error& why) {
        if (m_status.ok()) m_status = why;
    }
    platform::Status close();

private:
    // Every file back as it was before the batch; the emptied VIREO.ULT's new version dropped.
    void undo();
    QString pathOf(int index, const QFile& f) const;
    static constexpr int kFileCount = 7;
    // A file's block goes to the file once it holds this much.
    static constexpr qsizetype kBlock = 64 * 1024;
    // ... and the disk is asked to start writing a file once this much of it waits in memory.
    static constexpr qint64 kStartWriting = 8 * 1024 * 1024;
    // One file's whole lines not yet handed to it, written in place.
    struct Pending {
        QByteArray bytes;
        qsizetype used = 0;
    };
    static int indexOf(File f);
    platform::Status write(int index, const QByteArray& bytes);
    // Whether the file is open and the batch has not failed; the reason why not otherwise.
    platform::Status takes(int index) const;
    // A line to an open file's block, which goes to the file once full.
    void put(int index, const char* line, qsizetype size);
    void writeBlock(int index);
    // The record's archive line with its line end. A download writes each record to several files and as the start
    // of its UID and extended lines: the line is built once and kept while the same record comes again.
    const QByteArray& recordLine(const ArchiveRecordLine& record);
    // m_line set to the record's line without its end and room for `tail` characters after it; answers the room.
    char* lineWithRoom(const ArchiveRecordLine& record, qsizetype tail);

    const platform::WorkFolder& m_folder;
    platform::ChangeJournal* m_journal = nullptr;
    std::array<std::unique_ptr<QFile>, kFileCount> m_files;
    std::array<Pending, kFileCount> m_pending;
    std::array<qint64, kFileCount> m_unstarted{};  // bytes handed to the file that the disk was not asked to take
    QByteArray m_line;               // the line being built, kept for its capacity
    ArchiveRecordLine m_lineRecord;  // the record m_recordLine holds, when it is not empty
    QByteArray m_recordLine;
    platform::Status m_status = platform::success();
    std::array<platform::AppendStart, kFileCount> m_start;  // each appended file's length before the batch
    QString m_batchPath;                                     // VIREO.ULT, when the batch replaces it
    QString m_batchTemp;                                     // its new version, until close() commits it
};

}  // namespace archive
