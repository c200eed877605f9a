#pragma once

#include "reports/ReportRun.h"

namespace reports {

// The chronological pass of a sub-report, over its `ChronologicalList` in date order: removes duplicate
// refuellings from the archive (every copy after the first gets the deletion mark and stays out of the report),
// warns on request about two refuellings at the same minute, adds every other record to the per-pump and
// per-vehicle totals and the vehicle's last reading, and writes either its report line and CSV rows or, in the
// load and unload mode, the daily totals. Runs only for a chronological report.
class ChronologicalPass final : public ReportPass {
public:
    void runSubReport(ReportRun& run, SubReportState& sub) override;
};

}  // namespace reports
