#pragma once

#include "reports/ReportRun.h"

namespace reports {

// The averages report ("Medie"): the sub-report's refuellings vehicle by vehicle, in time order within each
// vehicle. Each refuelling's line shows the distance (km, hours or tenths of hours) since the vehicle's previous
// one and the consumption over it; each vehicle closes with its summary. Consecutive copies of a refuelling are
// marked deleted in the archive. Runs only when the request asks for averages.
class AveragesPass final : public ReportPass {
public:
    void runSubReport(ReportRun& run, SubReportState& sub) override;
};

}  // namespace reports
