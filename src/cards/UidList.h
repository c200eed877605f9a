#pragma once

#include "platform/Dialogs.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace cards {

// The card UID list: driver numbers 1 to 9999 given to the 4-byte UIDs of the cards that some controllers
// report in place of a driver number, kept in UIDList.txt ("0042,0A1B2C3D": number, comma, UID in upper-case
// hexadecimal, one line per used number in ascending order). The one reader and writer of that file.
class UidList {
public:
    static constexpr const char* kFileName = "UIDList.txt";
    static constexpr int kNumbers = 9999;
    // A line of 15 bytes a number: 150 KB at the most the program writes. A larger file is refused unread by the
    // start and by every change alike.
    static constexpr qint64 kLargestFile = 256 << 10;

    UidList(const platform::WorkFolder& folder, platform::Dialogs& dialogs);

    // Empties the table and reads the file. Only 13-character lines with a comma in fifth place count; other
    // lines, and numbers 0 or above 9999, are skipped. A missing file leaves the table empty. A file that cannot
    // be opened, or that fails to read before its end, keeps what was read for finding the numbers of those cards,
    // but no number is given or moved and the file is not written (the cards not read would lose theirs) until
    // a later load reads it whole.
    platform::Status load();
    // load() for the start-up: a failure shows "Error load UIDList!"; the failure, for the event log.
    platform::Status loadOrWarn();
    // Rewrites the file from the table (atomically); refused after a load that could not read the file.
    platform::Status save() const;

    // The changes below read the file again under the folder's writer lock and go onto the list as it is then (another
    // station gives numbers too); the table follows the file as saved.
    // Moves the UID to `number` (1-9999; whoever held it loses it, as does any other number holding the UID) and
    // saves; a failed save shows "Error!" with the file and the system's reason, and the table stays as it was.
    platform::Status assign(std::uint32_t uid, int number);
    // The number holding the UID; a UID not held gets the lowest free number at once (saved). 0 when every
    // number is taken, -1 when the new number could not be saved (it is then not given). A UID of 0 answers the
    // first free number and is never stored.
    int findOrAddUidNumber(std::uint32_t uid);

    std::uint32_t uidAt(int number) const { return number >= 1 && number <= kNumbers ? m_table[size_t(number)] : 0; }

private:
    // The file into `table` (emptied first): what was read stays in it when the read fails part-way.
    platform::Status read(std::vector<std::uint32_t>& table) const;
    platform::Status write(const std::vector<std::uint32_t>& table) const;
    // Under the folder's writer lock: the list as the file holds it now, `apply`'s change on it (true: write it).
    // A failed read or write is shown ("Error!" with the file and the system's reason) and gives nothing.
    platform::Status change(const std::function<bool(std::vector<std::uint32_t>&)>& apply);
    platform::Status changeUnderLock(const std::function<bool(std::vector<std::uint32_t>&)>& apply);

    const platform::WorkFolder& m_folder;
    platform::Dialogs& m_dialogs;
    std::vector<std::uint32_t> m_table = std::vector<std::uint32_t>(kNumbers + 1, 0);
    platform::Status m_readable = platform::success();  // the failed read of the last load
};

}  // namespace cards
