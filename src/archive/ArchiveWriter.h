#pragma once

#include "archive/ArchiveRecordLine.h"
#include "archive/ExtendedRecordLine.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <memory>

namespace archive {

// Appends a batch of refuellings to the archive files: the one writer of VIREO.SAV, VIREO.ULT, VIREO.DAT,
// VIREO.UID, vireo.sap, vireo.dap and esterni.dat. The files stay open for the batch; every write is checked, and
// close() reports the first failure after flushing the files to the disk.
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

    // Opens the chosen files (a set of File values), all or none. VIREO.ULT is emptied only once every
    // other file has opened, so a failed open leaves the previous batch in place.
    platform::Status open(int files, BatchMode mode = StartBatch);
    bool isOpen() const;

    // The record's line to each of VIREO.ULT, VIREO.SAV, VIREO.DAT and esterni.dat that is open.
    platform::Status appendRecord(const ArchiveRecordLine& record);
    platform::Status appendUid(const ArchiveRecordLine& record, std::uint32_t uid);
    // The extended line to vireo.sap and vireo.dap, whichever is open.
    platform::Status appendExtended(const ArchiveRecordLine& record, const ExtendedFields& fields);
    // A line (without its end) as it stands, to one file.
    platform::Status appendLine(File file, const QString& line);

    platform::Status close();

private:
    static constexpr int kFileCount = 7;
    static int indexOf(File f);
    platform::Status write(int index, const QByteArray& bytes);

    const platform::WorkFolder& m_folder;
    std::array<std::unique_ptr<QFile>, kFileCount> m_files;
    platform::Status m_status = platform::success();
};

}  // namespace archive
