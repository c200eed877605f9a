/*
 * Turns the vehicle and pump sums gathered in SubReportState into the closing lines of a
 * sub-report. The vehicle block is left out for averages and load/unload reports, while the pump
 * block is always written. Pump sums also go into ReportRun::grandTotal, which outlasts the
 * sub-report, so running this pass twice on the same sums would count them twice.
 */
#include "reports/SubReportTotals.h"

#include "platform/NumberText.h"
#include "reports/CsvField.h"

namespace reports {

namespace {

void vehicleTotals(ReportRun& run, const SubReportState& sub) {
    run.addLine(QString());
    run.addLine(run.message(220));
    run.addLine(QString());
    run.addLine(run.message(221));
    const QChar point = run.env.decimalSeparator.isEmpty() ? QLatin1Char('.') : run.env.decimalSeparator.at(0);
    // The table ends at index 9999, so a higher highestVehicle is cut to that; vehicle 0 gets no
    // line.
    const int last = std::min(run.highestVehicle, SubReportState::kVehicles - 1);
    for (int v = 1; v <= last; ++v) {
        const qint64 litres = sub.vehicleLitres[size_t(v)];
        // Hundredths are whole numbers, so this test for zero is exact. A vehicle without litres
        // is skipped even when it has a last reading.
        if (litres == 0) continue;
        const int km = sub.vehicleLastKm[size_t(v)];
        const QString figure = QString::fromLatin1(platform::number::fixedHundredths(litres, 10));
        QString line = QString::asprintf("  %04i      ", v) + figure + QString::asprintf("      %06i", km);
        // The report line keeps the dot, while the csv row takes the configured separator: with a
        // comma, 991.54 becomes 991,54.
        QString row = QString::asprintf("%04i;", v) + QString(figure).replace(QLatin1Char('.'), point) +
                      QString::asprintf(";%06i;", km);
        if (const auto registered = run.env.lookups.vehicleLine(v)) {
            const QString name = registry::name(*registered);
            line += QStringLiteral("   ") + name;
            row += csvField(name);
        }
        run.addLine(line);
        if (run.request.totalsOnly) run.reportCsv.writeLine(row);
    }
}

void pumpTotals(ReportRun& run, const SubReportState& sub) {
    run.addLine(QString());
    run.addLine(run.message(222));
    run.addLine(QString());
    run.addLine(run.message(223));
    const int last = std::min(run.highestPump, SubReportState::kPumps - 1);
    for (int p = 1; p <= last; ++p) {
        const qint64 litres = sub.pumpLitres[size_t(p)];
        if (litres == 0) continue;
        run.addLine(QString::asprintf("    %02i    ", p) + QString::fromLatin1(platform::number::fixedHundredths(litres, 10)) +
                    QStringLiteral("      ") + run.env.lookups.pumpName(p));
        run.grandTotal += litres;
    }
}

}  // namespace

void SubReportTotals::runSubReport(ReportRun& run, SubReportState& sub) {
    const ReportRequest& r = run.request;
    if (!r.averages && !r.loadUnload) vehicleTotals(run, sub);
    pumpTotals(run, sub);
}

}  // namespace reports
