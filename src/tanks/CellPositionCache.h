#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace tanks {

// The antenna positions already found for radio cells: lines "<cell identification>=<latitude>,<longitude>" in
// cellid2gps.txt, kept in the order they were added (duplicates allowed). The tank window reads the file again
// at every show; the program writes it back once, at its end.
class CellPositionCache {
public:
    static constexpr const char* kFileName = "cellid2gps.txt";
    static constexpr int kPositionLimit = 50;
    // A cell and its position, some 40 bytes a line, a line for each cell met: 1 MiB is some 25,000 of them.
    static constexpr qint64 kLargestFile = 1 << 20;

    explicit CellPositionCache(const platform::WorkFolder& folder) : m_folder(folder) {}

    // Replaces the entries by the file's lines. A missing file leaves the entries as they are; so does a file
    // that exists but cannot be read, which also keeps them from being saved over it.
    void reload();
    // The position of the first entry that begins with `cellId`: the text after its first "=", at most 50
    // characters, blanks trimmed.
    std::optional<QString> find(const QString& cellId) const;
    void add(const QString& cellId, const QString& latitude, const QString& longitude);

    // Writes the entries back, but only when the file was read in this run: a run that never showed the tank
    // window keeps the stored positions.
    platform::Status saveIfLoaded() const;

    const QStringList& entries() const { return m_entries; }

private:
    const platform::WorkFolder& m_folder;
    QStringList m_entries;
    bool m_loaded = false;
};

}  // namespace tanks
