#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "shell/Services.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace tanks {

class PumpAssignment;
class TankRegister;

// The hand-over files through which other programs and imports give the register their deliveries and levels:
// one `TankMovementImport` line each, naming the pump, which the register maps to its tank when it takes the
// line in.
//   tostoricocist.txt     YYYYMMDD,HH,MM,PP,K,LLLLL[,xNOTE]    whole litres (nothing here writes it)
//   tostoricocistdec.txt  YYYYMMDD,HH,MM,PP,K,LLLLL.dd[,NOTE]  two decimals, "." or ","
// K is "A" for a delivery, anything else a level check. The note (at most 50 characters) starts at column 28 of
// tostoricocist.txt, where its writers put it (x, their column after the separator, is not read), and right after
// the separator that follows the quantity in tostoricocistdec.txt; without one the register writes "->VireoOnLine".
namespace handover {

inline constexpr const char* kWholeFile = "tostoricocist.txt";
inline constexpr const char* kDecimalFile = "tostoricocistdec.txt";
// A hand-over line is a movement of about 80 bytes, taken in at the next import: 1 MiB is some 13,000 of them.
inline constexpr qint64 kLargestFile = 1 << 20;
inline constexpr const char* kDefaultNote = "->VireoOnLine";

// The line of tostoricocistdec.txt for a movement; refused for litres that eight characters cannot hold
// (below 0 or above 99,999.99) and for a note the register would not give back whole (more than 50 characters,
// a line break). The note, when there is one, follows a comma.
platform::Result<QString> formatLine(const QDateTime& at, int pump, bool isDelivery, qint64 hundredths,
                                     const QString& note = {});
// Appends a line to tostoricocistdec.txt.
platform::Status append(const platform::WorkFolder& folder, const QString& line);

// Takes tostoricocist.txt and then tostoricocistdec.txt into the register. Each file is renamed before it is
// read, so a line appended meanwhile waits for the next import, and a renamed file that a crash left behind
// goes first. Lines of a year before last, and lines whose date, time, pump or quantity do not convert, are
// not taken; each such line is logged (category 02) with its text. The number of movements taken.
int importFiles(TankRegister& reg, const PumpAssignment& pumps, const shell::Services& services);

}  // namespace handover
}  // namespace tanks
