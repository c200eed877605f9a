#pragma once

#include "archive/RecordReader.h"
#include "platform/AppendedFileReplacement.h"
#include "reports/ReportRun.h"

namespace reports {

// Export mode, after the last sub-report: one read of the archive as it now stands (century repairs and the
// duplicates the report removed included) splits it into the export file and vireo.tmp. Every record the
// sub-reports selected goes to the export file once, in archive order; a selected copy that the report removed
// as a duplicate goes to neither file. Everything else goes to vireo.tmp: blank lines, lines marked deleted
// (and lines the user chose to delete, even when the mark could not be written) are left out; damaged lines the
// user kept are carried over unchanged. Record lines take the dash rule in both files. Both files are written
// whole or not at all; `keptBytes` receives the size vireo.tmp must have, `archive` where the read started and
// how far it went (what a later replacement must keep beyond it).
platform::Status splitArchive(ReportRun& run, const QString& keptPath, qint64& keptBytes,
                              platform::AppendedFileMark& archive);

// Litres correction, after the last sub-report: one read of the archive as it now stands writes newsav.txt, each
// line once: the records the sub-reports marked (`ReportRun::correctRecord`) with their litres divided by the
// divisor, every other record as it stands, both with the read-time repairs (dash rule, century, month); damaged
// lines the user kept unchanged; blank and deleted lines (the duplicates the report removed included) left out.
// A read that fails, or an archive that is not the file the sub-reports read, sets `correctionFailure`; a
// litres field that would not fit is kept and counted in `correctionsRefused`. Sets `correctedFrom`.
void writeCorrectedArchive(ReportRun& run);

// Writes the whole of the line of `length` bytes at `offset` that `reader` gave cut (a damaged line longer than it
// keeps), copied from its open file, and a line end: a rewrite of the archive carries it over as it stands.
platform::Status carryLine(const archive::RecordReader& reader, qint64 offset, qint64 length, ReportOutputFile& out);

inline const QString kKeptArchiveName = QStringLiteral("vireo.tmp");  // `KeptArchiveFile`

}  // namespace reports
