#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <optional>

namespace companion {

// The data files the companion's start-up requires or creates in the working folder.

// totiniziali.txt: line i holds pump i's starting totaliser at characters 4-11 ("05,00001234"). A missing file
// is created with "01,00000000".."99,00000000". A line that does not convert, and every line past the end of a
// short file, leaves its entry as it was.
class PumpStartTotals {
public:
    static constexpr const char* kFileName = "totiniziali.txt";
    // 99 lines of 13 bytes as the companion writes them (1,287 bytes), of which the reader takes at most 18
    // characters each (1,782): 4 KiB leaves room for a file edited by hand. A larger file is none of totals: refused
    // unread (the file, its length and the bound), as one that cannot be read.
    static constexpr qint64 kLargestFile = 4 << 10;
    // A file that cannot be opened or read to its end fails; the totals past the error stay as they were.
    platform::Status load(const platform::WorkFolder& folder);
    qint64 at(int pump) const { return pump >= 1 && pump <= 99 ? m_totals[pump] : 0; }
    // Success, or the failed read of the last load.
    const platform::Status& readable() const { return m_readable; }

private:
    std::array<qint64, 100> m_totals{};
    platform::Status m_readable = platform::success();
};

// The main program's file ("winvirfree" or "fluvexa", any case, with or without ".exe") in the working folder,
// or else beside the running program.
bool mainProgramPresent(const platform::WorkFolder& folder, const QString& programFolder);

// The customer code from the desk template virdesk.def (first two bytes, signed: b0 x 100 + b1) and vol.def (a
// first line beginning with a number above 0 replaces them; a missing file counts as zeros). Nothing when the stored
// code is to stay: the code reaches 10000, or one of them cannot be read (its path and the system's reason then go
// to `unread` when given). Otherwise the code as the field shows it ("0000" for 0, so with neither file).
std::optional<QString> machineCodeFromFiles(const platform::WorkFolder& folder, QStringList* unread = nullptr);

}  // namespace companion
