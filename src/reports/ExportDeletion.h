#pragma once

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

// Puts the kept archive (vireo.tmp, which must hold `keptBytes` bytes) in place of `archivePath`: first a copy
// of the archive in the folder BKStorico (vireo<dd-mm-yyyy_hh_nn_ss>.sav, checked by its size), then one rename
// that replaces the archive in a single step. On any failure the archive is as it was. The backup's path.
platform::Result<QString> replaceArchive(const platform::WorkFolder& folder, const QDateTime& now,
                                         const QString& archivePath, const QString& keptPath, qint64 keptBytes);

// The end of an export report: asks whether the exported records are to be removed from the archive and, on
// Yes, replaces it by vireo.tmp, logs the export file's name, beeps and confirms; a failed replacement is
// logged and shown, and leaves the archive unchanged. True when the archive was replaced.
bool confirmExportDeletion(ReportRun& run, const QString& keptPath, qint64 keptBytes);

inline const QString kArchiveBackupFolder = QStringLiteral("BKStorico");

}  // namespace reports
