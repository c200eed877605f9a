#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace tanks {

// The last probe level that the online download reported for each pump (sondeliv.txt: line n for pump n, five
// digits). Only levels above 1 count; 0 means none.
class PumpProbeLevel {
public:
    static constexpr const char* kFileName = "sondeliv.txt";

    using Levels = std::array<int, 100>;  // by pump, 1 to 99

    explicit PumpProbeLevel(const platform::WorkFolder& folder) : m_folder(folder) {}

    QString path() const { return m_folder.find(QLatin1String(kFileName)); }

    // Reads the file; a missing file is normal (every level 0) and is not created. A line longer than the table's
    // lines, or one whose first five characters are not digits, gives its pump no level and is written back as it
    // stands while the pump has none. A file that cannot be opened or read to its end, or one past the table's bound,
    // fails, and save() refuses until a load reads it whole (the pumps past the error are not known).
    platform::Status load();
    platform::Status save() const;

    int level(int pump) const { return pump >= 1 && pump <= 99 ? m_level[pump] : 0; }
    // False for a pump outside 1 to 99 or a level that five digits cannot hold.
    bool setLevel(int pump, int level);
    // Every level at once: what a change that is taken back gives back.
    const Levels& levels() const { return m_level; }
    void setLevels(const Levels& levels) { m_level = levels; }

private:
    const platform::WorkFolder& m_folder;
    Levels m_level{};
    std::array<std::optional<QString>, 100> m_unread{};  // the lines read that gave no level
    platform::Status m_readable = platform::success();  // the failure of the last load
};

}  // namespace tanks
