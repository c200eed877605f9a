#pragma once

#include "reports/TankHistoryReport.h"

#include "ReportFixture.h"

namespace reports_test {

// The tank-history report over the report fixture's folder: pumps 2 (as pompe.txt starts), 3 and 90 draw from
// tank 2, pump 4 from tank 1.
struct TankReportFixture : ReportFixture {
    QString systemSeparator = QStringLiteral(".");

    TankReportFixture() {
        pumps.setTank(3, 2);
        pumps.setTank(90, 2);
        pumps.setTank(4, 1);
    }

    reports::ReportOutcome runTank(const reports::TankHistoryRequest& request) {
        lookups = std::make_unique<reports::NameListLookups>(vehicles, drivers, jobs, pumpItems);
        reports::ReportEnvironment env{t.services, messages, settings, pumps, *lookups, report, decimalSeparator};
        env.systemDecimalSeparator = systemSeparator;
        t.dialogs.clear();
        return reports::TankHistoryReport(env).run(request);
    }
};

// Tank 2 from the level check of 30/01/2024 08:00 (index 1 of the register lines), listed from 01/02/2024 to
// 31/03/2024.
inline reports::TankHistoryRequest tankRequest(const QStringList& registerLines, int referenceIndex = 1) {
    reports::TankHistoryRequest r;
    r.fromDate = QDate(2024, 1, 30);
    r.fromTime = QTime(8, 0);
    r.toDate = QDate(2024, 3, 31);
    r.toTime = QTime(23, 59);
    r.windowCaption = QStringLiteral("WinVirFree");
    r.reportFrom = QDate(2024, 2, 1);
    r.reportTo = QDate(2024, 3, 31);
    r.tank = 2;
    r.referenceIndex = referenceIndex;
    r.registerLines = registerLines;
    r.tankListText = QStringLiteral("02,GASOLIO NORD");
    return r;
}

}  // namespace reports_test
