#include "reports/HistoryReport.h"

#include "reports/ChronologicalPass.h"
#include "reports/SubReportTotals.h"
#include "reports/AveragesPass.h"

namespace reports {

std::vector<std::unique_ptr<ReportPass>> standardPasses() {
    std::vector<std::unique_ptr<ReportPass>> passes;
    // In this order: the chronological pass (with the daily totals), the averages pass, the sub-report's
    // closing (totals per vehicle and per pump, adding to the grand total).
    passes.push_back(std::make_unique<ChronologicalPass>());
    passes.push_back(std::make_unique<AveragesPass>());
    passes.push_back(std::make_unique<SubReportTotals>());
    return passes;
}

}  // namespace reports
