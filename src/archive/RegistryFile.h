#pragma once

#include "archive/RegistryLine.h"
#include "archive/RegistryRows.h"
#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "shell/StartupFiles.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace archive {

// The one owner of a registry file (auto.txt or auti.txt), of its legacy list (automezzi.txt or autisti.txt)
// and of its backups (BKAuto\BKAUTO<stamp>.txt or BKAuti\BKAUTI<stamp>.txt).
class RegistryFile {
public:
    RegistryFile(const platform::WorkFolder& folder, RegistryKind kind);

    // The most a registry file holds (and its legacy list): a line for each number 1..9999.
    static constexpr qint64 kLargestFile = shell::kRegistryLargestFile;

    RegistryKind kind() const { return m_kind; }
    QString path() const;

    // The grid rows of the file, sorted by text: lines shorter than 105 characters are skipped, lines without
    // a number 1..9999 are skipped and returned in `badLines`. A missing file gives no rows. A file that cannot be
    // opened or read to its end gives no rows either and says so in `read` (path and the system's reason): part
    // of a registry must never be taken for the whole one.
    struct Rows {
        QList<RegistryRow> rows;
        QStringList badLines;
        platform::Status read = platform::success();
    };
    Rows loadRows() const;

    // The lines of the file as the program keeps them in memory, sorted by number; a missing file gives none.
    platform::Result<QStringList> readList() const;

    // The lines as the file holds them, in its order; a missing file gives none.
    platform::Result<QStringList> fileLines() const;

    // Adds one line at the end of the file (created when missing).
    platform::Status appendLine(const QString& line) const;

    // Writes the registry lines (replacing the file) and then the legacy lines.
    platform::Status save(const QStringList& registryLines, const QStringList& legacyLines) const;

    // Replaces the file with a copy that came from elsewhere (the online service) after keeping the current
    // file in the backup folder. A copy equal to the file changes nothing.
    platform::Status replace(const QStringList& lines, const platform::Clock& clock) const;

    // Writes `list` to a new dated file of this registry's backup folder (created when missing). Two backups in
    // the same second get distinct names, so none overwrites another.
    platform::Result<QString> backup(const QStringList& list, const platform::Clock& clock) const;

private:
    const platform::WorkFolder& m_folder;
    RegistryKind m_kind;
};

}  // namespace archive
