#pragma once

#include "reports/ReportRun.h"

namespace reports {

// Export mode: writes vireo.tmp, the archive without the exported records. It holds every line of the archive
// once, as it now stands (century repairs included), whatever the number of sub-reports: blank lines, lines
// marked deleted (and lines the user chose to delete or the report removed, even when the mark could not be
// written) and exported records are left out; everything else, damaged lines the user kept too, is carried
// over unchanged, record lines with the dash rule of the export file. Written whole or not at all.
platform::Status writeKeptArchive(const ReportRun& run, const QString& keptPath);

inline const QString kKeptArchiveName = QStringLiteral("vireo.tmp");  // `KeptArchiveFile`

}  // namespace reports
