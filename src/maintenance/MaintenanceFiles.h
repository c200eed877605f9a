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
// The most each file holds. A deadline line is read 99 characters at a time (101 bytes with its end): 2 MiB is some
// 20,000 of the longest, two for every vehicle number. A type name is a short line, a few hundred of them. The
// history only grows, one line of about 70 bytes a maintenance done: 16 MiB is some 240,000 of them.
constexpr qint64 kDeadlinesLargestFile = 2 << 20;
constexpr qint64 kTypesLargestFile = 256 << 10;
constexpr qint64 kHistoryLargestFile = 16 << 20;
}  // namespace files

// Copies `path` into the maintenance backup folder under a dated name (a missing file needs no copy); a file of
// more than `most` bytes is refused unread.
platform::Result<QString> keepBackup(const platform::WorkFolder& folder, const QString& path,
                                     const platform::Clock& clock, qint64 most);

// Puts `lines` in place of the maintenance file `path` (an import's new list), under the folder's writer lock held
// for this change alone. A file that may not be replaced (a folder or a link at its name, a file this account may not
// write) is refused before anything is done, naming the file and the system's reason; otherwise the file as it stands
// is kept in the backup folder (`most`: as `keepBackup`) and the new one renamed over it, so a kill leaves it old or new.
platform::Status replaceByImport(const platform::WorkFolder& folder, const QString& path, const QStringList& lines,
                                 const platform::Clock& clock, qint64 most);

// Reads scadenze.txt (a missing file reads as empty), converts old-form lines (five-digit interval), drops the
// lines that are not records and sorts the rest without regard to case. A line whose vehicle code is 0 or no
// number is dropped and passed to `rejected` (the caller's message box): the first shell::RefusedLines::kShown of
// them, and `moreRejected` is then given the count of the others, once. The file is rewritten with exactly the
// returned lines, but only when that changes it; when a line is dropped or cut, the old file is first kept in
// the backup folder and the drop is logged (the first few lines dropped, then their count), so nothing is lost for
// good. A file larger than kDeadlinesLargestFile is refused unread; one that cannot be opened or read to its end fails (path and the system's reason), tells no line and is not
// rewritten.
platform::Result<QStringList> readMaintenanceDeadlines(const platform::WorkFolder& folder,
                                                       const shell::EventLog& log, const platform::Clock& clock,
                                                       const std::function<void(const QString& line)>& rejected,
                                                       const std::function<void(qsizetype more)>& moreRejected = {});

}  // namespace maintenance
