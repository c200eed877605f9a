#pragma once

#include "platform/AppendedFileReplacement.h"
#include "platform/Result.h"
#include "shell/Services.h"
#include "shell/StartupFiles.h"
#include "tanks/TankMovementLine.h"

#include <QtCore/QByteArray>
#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace messages {
class MessageTable;
}

namespace tanks {

// The tank register storicomovimenti.txt: every delivery and level check of every tank, one line each, held in
// memory as one sorted list and rewritten whole after each change. The only reader and writer of the file.
// The first save of a run first keeps the register as it stood before the run's first change in
// BKStoMov/BKStoMov<dd-mm-yyyy_hh_nn_ss>.txt. A rewrite keeps lines appended to the file since it was read
// (the start-up conversion appends), and is refused, with message 137, when the file was cut or replaced
// meanwhile (another station): the next load brings both together.
class TankRegister {
public:
    static constexpr const char* kFileName = "storicomovimenti.txt";
    static constexpr const char* kShownFileName = "storicoMovimentiOnline.txt";
    // The most the register (and its shown copy) holds: a line a movement, only ever added to.
    static constexpr qint64 kLargestFile = shell::kTankRegisterLargestFile;
    static constexpr const char* kBackupFolder = "BKStoMov";

    // The one-shot entry's refusals, followed by a line break and the line already there.
    static constexpr const char* kSameDayText = "Attenzione! Carico già inserito nel giorno selezionato!";
    static constexpr const char* kSameDocumentText = "Attenzione! NUMERO di documento gia' inserito!";

    TankRegister(const shell::Services& services, const messages::MessageTable& messages);

    // The register in its order; an index is also the line's place in the file after a save.
    const QStringList& lines() const { return m_lines; }

    // Reloads the file. Lines that are empty, have no comma in column 3 or are probe notes are dropped and the
    // file is saved without them. When the file cannot be read the list stays as it was (false then; a missing
    // file is an empty register). Every change loads the register first when this run has not yet.
    bool load();
    // Tells the user why the last load could not read the file (the load logs it): once, until a load reads it again.
    void tellLoadFailure();

    // A shown movement: its place in the list and its line.
    struct Row {
        int index = -1;
        QString line;
    };
    // The movements of `tank` dated from `from` to `to` (both days included), in list order; also written to
    // storicoMovimentiOnline.txt, which the cloud stock report posts.
    QList<Row> query(int tank, QDate from, QDate to) const;
    // The index of the last level check ("S") of `tank` dated before `day`, or -1 when there is none: where the
    // tank report starts from.
    int lastLevelCheckBefore(int tank, QDate day) const;

    // Adds a movement and saves. Refused, with its box, for a quantity that does not fit the line (641) and,
    // in the one-shot entry, for a second delivery of the tank on that day or a repeated document number (the
    // note). The index of the new line.
    platform::Result<int> add(const TankMovementInput& in, bool isDelivery, bool oneShot = false);
    // Adds finished lines without any check (the hand-over import) and saves once. With `undoOnFailure` a
    // failed save also takes the lines out of the list again, so they stay only where they came from.
    platform::Status addLines(const QStringList& lines, bool undoOnFailure = false);
    // Puts `line` in place of the line at `index` and saves; false for an index that is not in the list.
    bool replace(int index, const QString& line);
    // Removes the line at `index` and saves; false for an index that is not in the list.
    bool remove(int index);
    // Writes the list; a failure shows message 137 and keeps the list in memory.
    platform::Status save();

    void snapshot();
    void restore();
    // The register as the file holds it, without the load's checks and without saving (the tank report's
    // reload, which drops the probe notes); false when the file cannot be read, the list unchanged then.
    bool reloadAsStored();
    // Probe-detected deliveries (kind "N") into the list only, sorted in: they are never saved on purpose, and
    // the next load drops them.
    void addNotes(const QStringList& lines);

    // The part of a line that identifies a movement in the grid (tank to cost), and the first line with it.
    int find(const QString& key) const;

    QString path() const;

private:
    bool ensureLoaded();
    platform::Status write();
    std::optional<QString> oneShotRefusal(const QString& line) const;

    const shell::Services& m_services;
    const messages::MessageTable& m_messages;
    QStringList m_lines;
    QStringList m_undo;
    bool m_loaded = false;
    platform::Status m_loadFailure = platform::success();
    bool m_loadFailureTold = false;
    mutable bool m_shownFailureTold = false;  // storicoMovimentiOnline.txt not written: told once until it is again
    bool m_backupPending = true;
    platform::AppendedFileMark m_mark;  // the file as the list was read from it or last written
};

}  // namespace tanks
