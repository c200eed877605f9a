#pragma once

#include "reports/ReportRun.h"

namespace reports {

// The first pass of every sub-report: reads the archive from its first line to its end, skips blank and
// deleted lines, offers damaged lines for deletion, repairs the century and the month, takes the period, pump
// range and baseline readings, writes the corrected archive in litres-correction mode, applies the record
// filters and puts every selected record into the sub-report's sorted list (exported records also go to the
// export file). Memory grows with the selected records only.
class CollectionPass {
public:
    static void run(ReportRun& run, SubReportState& sub);
};

// The litres field corrected by `divisor`: "LLLL.dd", or nothing when the value does not fit four digits
// (10,000 litres or more, negative, or no number).
std::optional<QString> correctedLitresField(int whole, int hundredths, double divisor);

}  // namespace reports
