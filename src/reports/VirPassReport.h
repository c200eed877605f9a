#pragma once

#include "reports/ReportRequest.h"
#include "reports/ReportRun.h"

#include <QtCore/QString>

namespace reports {

// `BuildVirPassReport`: the consumption averages of the vehicles that carry a pass device, from vireo.sap, over the
// history panel's selection (one pass, or one per pump seen with "Ripeti per ogni n. pompa"). Each pass lists the
// selected refuellings per vehicle with the interval since the previous device reading (litres, km, hours, rates,
// share uphill, acceleration) and closes each vehicle with its totals; duplicate records are marked deleted in
// vireo.sap; every selected line also goes to vireo.toxls with the vehicle's and driver's names. Rows carry their
// vireo.sap position, so the report window opens the pass viewer on them. The outcome gives the pump fields as
// the report leaves them (`ran` false when the report stopped).
class VirPassReport {
public:
    // `productHost`: the pass devices' product page, offered when a pass finds no pass data.
    VirPassReport(ReportEnvironment& env, QString productHost) : m_env(env), m_productHost(std::move(productHost)) {}
    ReportOutcome run(const ReportRequest& request);

private:
    ReportEnvironment& m_env;
    QString m_productHost;
};

}  // namespace reports
