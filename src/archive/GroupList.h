#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

namespace archive {

// The one owner of a group list: gruppi.txt (vehicle groups), gruppiautisti.txt (driver groups), or any other
// list the list editor is opened on. One name a line; names entered by the user are upper case, at most 50
// characters.
class GroupList {
public:
    static constexpr int kMaxName = 50;
    // A name and its line end, for as many groups as there are vehicle numbers: some 520 KB.
    static constexpr qint64 kLargestFile = 1 << 20;

    GroupList(const platform::WorkFolder& folder, QString fileName);
    static GroupList vehicleGroups(const platform::WorkFolder& folder);
    static GroupList driverGroups(const platform::WorkFolder& folder);

    QString path() const;

    // The lines of the file as they stand, in file order; an error when the file cannot be read (missing).
    platform::Result<QStringList> readNames() const;
    // The names for editing: sorted without regard to case, empty names and a name equal to the one before it
    // left out. A missing file gives none; one that cannot be opened or read to its end fails (path and reason).
    platform::Result<QStringList> load() const;
    // A window's save: `base` the names as the window loaded them, `names` its rows now: `names[i]` is what the
    // window made of `base[i]` (blank: removed, another name: renamed), the rows past `base` are new names. Under
    // the folder's writer lock those changes go onto the list as the file holds it then (see
    // platform::mergeEntries: a rename moves the name, a name changed or removed elsewhere meanwhile keeps the
    // other station's change and is told); what another station changed meanwhile stays. A changed list is
    // written sorted, without blank names or repeats; without a change nothing is written.
    struct Saved {
        QStringList names;      // as load() gives them after the save
        QStringList conflicts;  // the window's names whose change was not written
    };
    platform::Result<Saved> save(const QStringList& base, const QStringList& names) const;

private:
    const platform::WorkFolder& m_folder;
    QString m_fileName;
};

}  // namespace archive
