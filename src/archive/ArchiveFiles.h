#pragma once

#include "platform/AppendedFileReplacement.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>

namespace archive {

// The archive files of the working folder. Names are the spelling a new file gets; an existing file is
// found whatever its case.
namespace files {
inline const QString kCumulative = QStringLiteral("VIREO.SAV");    // every refuelling ever received
inline const QString kLastBatch = QStringLiteral("VIREO.ULT");     // the records of the latest batch only
inline const QString kSafetyCopy = QStringLiteral("VIREO.DAT");    // append-only copy, never changed in place
inline const QString kUid = QStringLiteral("VIREO.UID");           // archive lines with the card UID
inline const QString kExtended = QStringLiteral("vireo.sap");      // archive lines with the pass-device values
inline const QString kExtendedCopy = QStringLiteral("vireo.dap");  // append-only copy of vireo.sap
inline const QString kLastKm = QStringLiteral("ultimadig.txt");    // last counter of each vehicle
inline const QString kManualEntries = QStringLiteral("esterni.dat"); // refuellings typed in by hand, append-only
// VIREO.ULT holds one download's records, 48 bytes a refuelling: 64 MiB is some 1.4 million of them. A larger file
// is none a download wrote: its report refuses it unread.
constexpr qint64 kLastBatchLargestFile = 64 << 20;
}  // namespace files

// The in-place changes to archive lines: each touches only its own bytes, however large the file, and
// fails (changing nothing) when the file cannot be opened or the position is not the start of a line. Each is a
// change under the folder's writer lock, the file opened after it is taken.
class ArchivePrimitives {
public:
    explicit ArchivePrimitives(const platform::WorkFolder& folder) : m_folder(folder) {}

    // Overwrites the first character of the line at `offset` with "*"; with `expected`, only while that line still
    // reads it; with `readFrom` (found), only while the file is still the one that read marked. Fault::BadLine,
    // nothing written, when another run replaced or changed the file since (an export-and-delete: the offset would
    // name another record).
    platform::Status markRecordDeleted(qint64 offset, const QString& fileName, QByteArrayView expected = {},
                                       const platform::AppendedFileMark* readFrom = nullptr) const;
    // The same for a line of the extended archive.
    platform::Status markLongRecordDeleted(qint64 offset, const QString& fileName) const {
        return markRecordDeleted(offset, fileName);
    }
    // Writes "20" over the "19" of a year "190y" in the record line at `offset` of VIREO.SAV.
    platform::Status fixRecordCentury(qint64 offset) const;
    // The 46 characters of the record line at `offset` (fewer at the end of the file), for a later rewrite.
    platform::Result<QByteArray> readRecordLine(qint64 offset, const QString& fileName) const;
    // Writes `replacement` (46 characters) over the record line at `offset`, but only while that line still
    // reads `expected`: Fault::BadLine, nothing written, when the line changed since it was read. The line end
    // and every other byte stay as they are.
    platform::Status rewriteRecordLine(qint64 offset, QByteArrayView expected, QByteArrayView replacement,
                                       const QString& fileName) const;

private:
    const platform::WorkFolder& m_folder;
};

}  // namespace archive
