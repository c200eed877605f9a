#pragma once

#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "shell/EventLog.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace maintenance {

namespace files {
inline const QString kDeadlines = QStringLiteral("scadenze.txt");     // MaintenanceDeadline lines
inline const QString kHistory = QStringLiteral("manstori.txt");       // MaintenanceHistory lines, only appended
inline const QString kTypes = QStringLiteral("manutenzioni.txt");     // MaintenanceTypeList, one name a line
inline const QString kBackupFolder = QStringLiteral("BKManut");       // copies of replaced maintenance files
}  // namespace files

// Copies `path` into the maintenance backup folder under a dated name (a missing file needs no copy).
platform::Result<QString> keepBackup(const platform::WorkFolder& folder, const QString& path,
                                     const platform::Clock& clock);

// Reads scadenze.txt (a missing file reads as empty), converts old-form lines (five-digit interval), drops the
// lines that are not records and sorts the rest without regard to case. A line whose vehicle code is 0 or no
// number is passed to `rejected` (the caller's message box) and dropped. The file is rewritten with exactly the
// returned lines, but only when that changes it; when a line is dropped or cut, the old file is first kept in
// the backup folder and the drop is logged, so nothing is lost for good.
// A file that cannot be opened or read to its end fails (path and the system's reason), tells no line and is not
// rewritten.
platform::Result<QStringList> readMaintenanceDeadlines(const platform::WorkFolder& folder,
                                                       const shell::EventLog& log, const platform::Clock& clock,
                                                       const std::function<void(const QString& line)>& rejected);

}  // namespace maintenance
