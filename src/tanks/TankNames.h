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
    QString proposedNumber() const { return proposedFor(m_entries); }

    // What a change saved: the number of its entry (a new name whose number another station took meanwhile gets
    // the next free one; empty when there was no entry to remove) and the numbers whose change from elsewhere was
    // kept over this one.
    struct Saved {
        QString number;
        QStringList keptElsewhere;
    };
    // Each change goes onto the file as it is now, under the folder's writer lock: only the entry changed here is
    // written, the others stay as another station left them, and the list is the file as saved afterwards.
    // Adds or replaces the entry of `number`.
    platform::Result<Saved> set(const QString& number, const QString& description);
    // Removes the entry of `key`.
    platform::Result<Saved> remove(const QString& key);
    // Takes the entry of `key` out of the list only (it comes back at the next load).
    void hide(const QString& key);

    static QString twoDigitKey(const QString& key);

private:
    static QString proposedFor(const QStringList& entries);
    void sortEntries();
    platform::Result<Saved> save(const QStringList& wanted, const QString& key);


    const platform::WorkFolder& m_folder;
    QStringList m_entries;
    QStringList m_read;  // the entries as the file held them at the last load or save
    platform::Status m_readable = platform::success();
};

}  // namespace tanks
