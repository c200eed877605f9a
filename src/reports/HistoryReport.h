#pragma once

#include "reports/ReportRequest.h"
#include "reports/ReportRun.h"

#include <memory>
#include <vector>

namespace reports {

// The passes every history report runs after the collection pass of each sub-report, in order.
std::vector<std::unique_ptr<ReportPass>> standardPasses();

// `BuildReport`: the history report over vireo.sav or vireo.ult.
//
// One call: the set-up opens the outputs (report.csv, reportOnline.csv, newsav.txt in litres-correction mode,
// the export file in export mode) and checks the archive; the opening lines; then one sub-report, or one per
// pump seen in the archive (`everyPump`), or one per vehicle group (`groupCycle`), or, with both, a fresh pump
// cycle for every group; then the completion: the grand total, newsav.txt written from the records the
// sub-reports marked (each archive line once), the pump fields, the files closed and checked, the
// export file and vireo.tmp in export mode, and on the user's Yes the archive replaced by vireo.tmp. A sub-report
// is its top (state emptied, heading), the collection pass, and the passes in order. Every file is closed on every
// way out; export mode ends with the report.
// An archive that cannot be read to its end stops the report where it is: the error (the file and the system's
// reason) is shown and logged, nothing is asked, marked or repaired from that read, no export file, vireo.tmp or
// newsav.txt is left, and the outcome says the report did not run.
class HistoryReport {
public:
    explicit HistoryReport(ReportEnvironment& env, std::vector<std::unique_ptr<ReportPass>> passes = standardPasses());

    ReportOutcome run(const ReportRequest& request);

private:
    bool setUp(ReportRun& run);
    // The first read error of the archive ends them.
    platform::Status runSubReport(ReportRun& run);
    platform::Status runSubReports(ReportRun& run);
    void complete(ReportRun& run, ReportOutcome& outcome);
    void stop(ReportRun& run, const platform::Error& why);

    ReportEnvironment& m_env;
    std::vector<std::unique_ptr<ReportPass>> m_passes;
};

}  // namespace reports
