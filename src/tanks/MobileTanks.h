#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QStringList>

#include <optional>

namespace tanks {

// The pump of the mobile tank that `vehicle` carries, from the lines of cistmobili.txt (`MobileTankList`:
// characters 1-4 the vehicle, a comma, characters 6-7 the pump). The first line whose vehicle, trimmed and read
// as a number (0 when it is none), equals `vehicle` gives the pump, read the same way. Vehicle 0 has none.
std::optional<int> findMobileTank(const QStringList& mobileTankList, int vehicle);

// cistmobili.txt as it stands (`MobileTankList`): nothing when the file is missing, so the caller keeps the list it
// had; a file that cannot be opened or read to its end fails (path and the system's reason).
platform::Result<std::optional<QStringList>> readMobileTankList(const platform::WorkFolder& folder);
// The most cistmobili.txt holds: a "VVVV,PP" line for each vehicle number, some 90 KB.
inline constexpr qint64 kMobileTankListLargestFile = 256 << 10;

}  // namespace tanks
