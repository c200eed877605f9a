#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <array>

namespace shell {

// The pumps whose records are left out of the online download and the online tank list: scartaPompe.txt, line n
// for pump n ("05,1" excludes pump 5). Read by both programs; the one that finds it missing creates it with
// every pump included.
class ExcludedPumps {
public:
    static constexpr const char* kFileName = "scartaPompe.txt";

    explicit ExcludedPumps(const platform::WorkFolder& folder) : m_folder(folder) {}

    // Reads the file, or creates it (99 lines "NN,0") when missing. Lines past the end of a short file, lines
    // whose fourth character is not a digit and lines longer than kPumpTableLongestLine leave their pump's flag 0.
    // A read error fails with the path and the system's reason (the flags past it stay 0), and so does a file past
    // kPumpTableLargestFile, unread.
    platform::Status load();
    // Success, or the failed read of the last load: the downloads that leave pumps out do not run without the flags.
    const platform::Status& readable() const { return m_readable; }

    // The flag as read (0 to 9); only 1 excludes the pump.
    int flag(int pump) const { return pump >= 1 && pump <= 99 ? m_flags[pump] : 0; }
    bool isExcluded(int pump) const { return flag(pump) == 1; }

private:
    const platform::WorkFolder& m_folder;
    std::array<int, 100> m_flags{};
    platform::Status m_readable = platform::success();
};

}  // namespace shell
