#include "reports/HistoryReport.h"

#include "reports/AveragesPass.h"

namespace reports {

std::vector<std::unique_ptr<ReportPass>> standardPasses() {
    std::vector<std::unique_ptr<ReportPass>> passes;
    // In this order: the chronological pass (with the daily totals), the averages pass, the sub-report's
    // closing (totals per vehicle and per pump, adding to the grand total).
    passes.push_back(std::make_unique<AveragesPass>());
    return passes;
}

}  // namespace reports
