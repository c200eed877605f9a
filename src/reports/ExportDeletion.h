#pragma once

#include "platform/AppendedFileReplacement.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "reports/ReportRun.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace reports {

// True when `path` is one of the program's archive files (vireo.sav, vireo.ult, VIREO.DAT, the UID and
// extended archives and their copies, vireo.tmp) in the working folder, whatever the letter case or the way the
// path is spelled: an export file there would overwrite the records it is taken from.
bool isArchiveFile(const platform::WorkFolder& folder, const QString& path);

// Puts the kept archive (vireo.tmp, which must hold `keptBytes` bytes) in place of the archive the split read
// (`archive`), in one step that keeps the records appended to it since (by this program's receiver or by
// another station) and first copies the archive as it then stands to the folder BKStorico
// (vireo<dd-mm-yyyy_hh_nn_ss>.sav). An archive that shrank or was replaced meanwhile is left alone
// (Fault::Refused). On any failure the archive is as it was. The backup's path.
platform::Result<QString> replaceArchive(const platform::WorkFolder& folder, const QDateTime& now,
                                         const platform::AppendedFileMark& archive, const QString& keptPath,
                                         qint64 keptBytes);

// The end of an export report: asks whether the exported records are to be removed from the archive and, on
// Yes, replaces it by vireo.tmp, logs the export file's name, beeps and confirms; a failed replacement is
// logged and shown, and leaves the archive unchanged. True when the archive was replaced.
bool confirmExportDeletion(ReportRun& run, const platform::AppendedFileMark& archive, const QString& keptPath,
                          qint64 keptBytes);

inline const QString kArchiveBackupFolder = QStringLiteral("BKStorico");

}  // namespace reports
