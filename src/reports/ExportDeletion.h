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

// A copy of the archive about to be replaced: `prefix` + dd-mm-yyyy_hh_nn_ss + ".sav" in `folder` (BKStorico for
// the export, BKwizart for the litres correction).
struct ArchiveBackup {
    QString folder;
    QString prefix;
};
inline const ArchiveBackup kExportBackup{QStringLiteral("BKStorico"), QStringLiteral("vireo")};

// Puts the kept archive (`keptPath`, which must hold `keptBytes` bytes and lie beside the archive) in place of the
// archive the read took (`archive`), in one step that keeps the records appended to it since (by this program's
// receiver or by another station) and first copies the archive as it then stands to the backup folder. A backup
// name that exists already gets "_2", "_3"... before ".sav": no backup replaces another. An archive that shrank or
// was replaced meanwhile is left alone (Fault::Refused). On any failure the archive is as it was. The backup's
// path.
platform::Result<QString> replaceArchive(const platform::WorkFolder& folder, const QDateTime& now,
                                         const platform::AppendedFileMark& archive, const QString& keptPath,
                                         qint64 keptBytes, const ArchiveBackup& backup = kExportBackup);

// The end of an export report: asks whether the exported records are to be removed from the archive and, on
// Yes, replaces it by vireo.tmp, logs the export file's name, beeps and confirms; a failed replacement is
// logged and shown, and leaves the archive unchanged. True when the archive was replaced.
bool confirmExportDeletion(ReportRun& run, const platform::AppendedFileMark& archive, const QString& keptPath,
                          qint64 keptBytes);


}  // namespace reports
