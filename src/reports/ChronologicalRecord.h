#pragma once

#include "reports/ReportRun.h"

namespace reports {

// The outputs of one listed refuelling: its report line (with `offset`, so that it opens the record) and its rows
// of reportOnline.csv and report.csv. `listing` is the display line's columns 1-66 (no job). The vehicle's
// counter type decides the reading: a millions digit before it (km vehicles past one or more millions, one
// million less for a reading that begins with 9), or a decimal separator before its last digit in the CSV
// rows (tenths of hours).
void writeChronologicalRecord(ReportRun& run, const QString& listing, qint64 offset);

}  // namespace reports
