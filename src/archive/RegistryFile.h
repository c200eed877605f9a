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
        QStringList lines;  // the lines of `rows`, as the file holds them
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

    // A window's save: `base` the registry lines as the window read them (loadRows().lines, one a grid row, in
    // order), `rows` the line each grid row makes now (empty: the row makes none, its entry is removed; the rows
    // past `base` are new), `refused` the lines the load refused and told (loadRows().badLines): they are dropped.
    // Under the folder's writer lock the window's own changes go onto the file as it is then (see
    // platform::mergeEntries: an entry is the line the window read, an active line holds its number alone), the
    // file as it was goes to the backup folder and the registry and its legacy list are written together, the
    // legacy list made from the registry as saved; past their bound neither is written. A new entry whose number
    // another station took meanwhile gets the next number no entry holds (its tag too, when the tag was its number).
    // Lines that are no entry stay as they are.
    struct Saved {
        QStringList lines;                         // the registry as saved, sorted
        QStringList conflicts;                     // numbers whose change from elsewhere was kept over the window's
        QList<QPair<QString, QString>> renumbered; // (number the window gave, number saved) of new entries
    };
    platform::Result<Saved> save(const QStringList& base, const QStringList& rows, const QStringList& refused,
                                 const platform::Clock& clock) const;

    // Replaces the file with a copy that came from elsewhere (the online service): under the writer lock, the file
    // as it is then goes to the backup folder first. A copy equal to the file changes nothing.
    platform::Status replace(const QStringList& lines, const platform::Clock& clock) const;

    // Keeps the file as it is now (read under the writer lock) in the backup folder.
    platform::Result<QString> backupNow(const platform::Clock& clock) const;

    // Writes `list` to a new dated file of this registry's backup folder (created when missing). Two backups in
    // the same second get distinct names, so none overwrites another.
    platform::Result<QString> backup(const QStringList& list, const platform::Clock& clock) const;

private:
    const platform::WorkFolder& m_folder;
    RegistryKind m_kind;
};

}  // namespace archive
