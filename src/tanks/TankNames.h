#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace tanks {

// The names the register window gives tanks: listacisterne.txt, one "TT,description" line per tank, kept in
// text order without regard to case (so by tank number). Nothing here touches the register itself.
class TankNames {
public:
    static constexpr const char* kFileName = "listacisterne.txt";
    // A short line a tank, 99 tanks.
    static constexpr qint64 kLargestFile = 64 << 10;

    explicit TankNames(const platform::WorkFolder& folder) : m_folder(folder) {}

    // Loads the file, dropping blank lines (and rewriting it without them). A missing file is created with the
    // single entry "01," + `firstName`. One that cannot be opened or read to its end fails and leaves no entry;
    // until a load reads it whole, no change is written (set and remove fail).
    platform::Status load(const QString& firstName);
    // Success, or the failed read of the last load.
    const platform::Status& readable() const { return m_readable; }
    const QStringList& entries() const { return m_entries; }
    // The first entry for the tank key ("5" or "05"); -1 when none.
    int indexOf(const QString& key) const;

    // The number a new name is proposed for: the count of entries plus one, or, when that number is taken,
    // the first free one from 01 to 99; empty when all are taken.
    QString proposedNumber() const;
    // Adds or replaces the entry of `number`, keeps the order and rewrites the file.
    platform::Status set(const QString& number, const QString& description);
    // Removes the entry of `key` and rewrites the file; false when there is none.
    platform::Result<bool> remove(const QString& key);
    // Takes the entry of `key` out of the list only (it comes back at the next load).
    void hide(const QString& key);

    static QString twoDigitKey(const QString& key);

private:
    void sortEntries();
    platform::Status save() const;

    const platform::WorkFolder& m_folder;
    QStringList m_entries;
    platform::Status m_readable = platform::success();
};

}  // namespace tanks
