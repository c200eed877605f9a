#pragma once

#include "reports/ReportRun.h"

#include <QtCore/QStringView>

namespace reports {

// What the chronological and the averages passes share about refuellings that repeat: the litres that are never
// taken for a copy, and the box that asks the user to look at two refuellings of the same minute.

// "0655.35" and "1310.70": the limit values a controller writes as litres (65535 and twice that, in hundredths).
// Records carrying them repeat without being copies, so they are neither removed as duplicates nor warned about.
bool isMeterLimitLitres(QStringView litres);

// Shows the same-minute box (message 647, the current line, a line feed, the previous line) when the settings
// ask for it (`doppiWarning` "SI"), the report is not an export and the pump is one of the site's own (below 90).
// The caller has already compared the two refuellings.
void warnSameMinute(ReportRun& run, int pump, QStringView current, QStringView previous);

}  // namespace reports
