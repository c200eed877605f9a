#pragma once

#include "reports/AveragesPassState.h"
#include "reports/ReportRun.h"

namespace reports {

// How a vehicle block of the averages report ends.
enum class SummaryEnd {
    NextVehicle,  // another vehicle follows: a closing blank line, and the vehicle's sums start again
    LastVehicle,  // the pass's last vehicle: the sub-report's totals follow directly
};

// `WriteVehicleSummary`: the summary lines of the vehicle whose block `state` holds (total litres, exact
// average and distance, readings at the start and end of the period, litres consumed, distance or hours and the
// average over the period) and, in totals-only mode, its `VehicleSummaryRow` in report.csv.
void writeVehicleSummary(ReportRun& run, AveragesPassState& state, SummaryEnd end);

// The exact-average value as the summary shows it: cut, not rounded, to " 12.34" or " 08.57".
QString exactAverageValue(const platform::number::Quotient& value, QStringView separator);

}  // namespace reports
