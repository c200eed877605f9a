#pragma once

#include "reports/ReportRun.h"

namespace reports {

// The totals that close every sub-report: litres and last reading per vehicle after a chronological list (not
// after daily totals or averages; as report.csv rows too in the totals-only mode), then litres per pump with the
// pump's description after every report, each pump's litres going into the grand total.
class SubReportTotals final : public ReportPass {
public:
    void runSubReport(ReportRun& run, SubReportState& sub) override;
};

}  // namespace reports
