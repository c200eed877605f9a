#pragma once

#include "maintenance/TXBase.h"
#include "shell/EventLog.h"

#include <QtCore/QStringList>

namespace maintenance {

// The decimal text of x + 10^k without its first character, cut to k characters: x with leading zeros for
// 0 <= x < 9 * 10^k, and what that rule leaves above (fixedDigits(10000, 4) is "0000").
QString fixedDigits(qint64 x, int k);

// The imports of the old maintenance program's tables, read from the first record to the last. A record the old
// program deleted ("*") stays out: it would bring back a type or a deadline its user removed. They throw what the
// reader throws (a missing field, a failed read).
struct ImportedLines {
    QStringList lines;
    int deleted = 0;  // records left out as deleted
};
// manutenz.dbf: every DESCRIZ value, sorted without regard to case: the new manutenzioni.txt.
ImportedLines importMaintenanceTypes(TXBase& table);
// automanu.dbf: one deadline line per record with a vehicle (TESNUM) and a next deadline (ULTKM + SCAKM) above 0,
// in the old deadline form, sorted: the new scadenze.txt. An interval of 100,000 or more, which the old form's
// five digits would wrap, is written in the current six-digit form; a vehicle code above 9999 skips its record
// and is logged.
ImportedLines importMaintenanceDeadlines(TXBase& table, const shell::EventLog& log);

}  // namespace maintenance
