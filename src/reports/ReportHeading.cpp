/*
 * Adds the opening lines of a sub-report to the run and, on the way, changes the pump fields of
 * the request the run holds. The pump fields are settled first because the period line prints
 * them. For a cumulative run the period line and the filter lines follow; otherwise one fixed
 * message replaces both. For vehicle, driver and job, the run's numbers decide whether a line
 * appears and the request's text supplies what it shows.
 */
#include "reports/ReportHeading.h"

#include "reports/ReportFields.h"

namespace reports {

QString headingDate(const QDate& date) { return date.toString(QStringLiteral("dd/MM/yyyy")); }
// Cuts the seconds off: 14:05:30 gives "14:05".
QString headingTime(const QTime& time) { return time.toString(QStringLiteral("hh:mm:ss")).left(5); }

void writeFilterLines(ReportRun& run) {
    const ReportRequest& r = run.request;
    if (!r.xFilter)
        run.addLine(run.env.settings.registroSpagna == QLatin1String("SI") ? QStringLiteral("(X)") : QStringLiteral("NO (X)"));
    if (run.vehicleFrom + run.vehicleTo > 0)
        run.addLine(run.message(201) + r.vehicleFrom + run.message(202) + r.vehicleTo + QLatin1Char(')'));
    if (run.driver > 0) run.addLine(run.message(203) + r.driver + QLatin1Char(')'));
    // The index is -1 with no group selected, so both bounds are checked before the list is read.
    if (r.groupIndex >= 0 && r.groupIndex < r.groupItems.size())
        run.addLine(run.message(204) + r.groupItems[r.groupIndex].trimmed() + QLatin1Char(')'));
    if (r.driverGroupSelected) run.addLine(run.message(645) + r.driverGroup.trimmed() + QLatin1Char(')'));
    if (run.job > 0) {
        // The masked field keeps its blanks, so it is trimmed before it is read: "7  " becomes 7,
        // shown as "007" when the jobs list has no such line.
        const QString job = r.jobNamesShown ? run.env.lookups.jobName(fields::lenient(QStringView(r.job).trimmed())) : r.job;
        run.addLine(run.message(205) + job + QLatin1Char(')'));
    }
    // Neither 0 (all products) nor -1 (none selected) gets a line.
    if (r.productIndex > 0) run.addLine(run.message(381) + r.productText + QLatin1Char(')'));
}

void writeSubReportHeading(ReportRun& run) {
    ReportRequest& r = run.request;
    const QString soloPompa = run.env.settings.soloPompa;
    run.addLine(QString());

    // A sub-report of the pump cycle covers its pump alone, even when the first field already shows it (a typed
    // range "01"-"10" would have pump 1's sub-report take pumps 2 to 10 too, counted again in their own).
    if (run.cyclesPumps())
        r.pumps.setRange(QString::number(run.cyclePump + 100).mid(1, 2));
    else if (!soloPompa.isEmpty())
        r.pumps.setFrom(soloPompa);

    if (!run.cumulative()) {
        run.addLine(run.message(197));
    } else {
        const QString from = headingDate(r.fromDate), fromTime = headingTime(r.fromTime);
        const QString to = headingDate(r.toDate), toTime = headingTime(r.toTime);
        // Two blanks trim to an empty text, which reads as 0, so an empty pump field gives the
        // period without a pump range.
        const int firstPump = fields::lenient(QStringView(r.pumps.from).trimmed());
        if (firstPump == 0)
            run.addLine(run.message(198) + from + QLatin1Char(' ') + fromTime + QLatin1Char(' ') + run.message(199) + to +
                        QLatin1Char(' ') + toTime);
        else
            run.addLine(run.message(198) + from + QLatin1Char(' ') + fromTime + run.message(199) + to + QLatin1Char(' ') +
                        toTime + run.message(200) + r.pumps.from + QLatin1Char('-') + r.pumps.to);

        if (run.correcting())
            run.addLine(run.message(681) + run.env.report.litresCorrection.percentText + QLatin1Char(')'));
        writeFilterLines(run);
    }

    if (!r.totalsOnly && r.chronological) {
        run.addLine(QString());
        run.addLine(run.message(r.loadUnload ? 207 : 206));
    }
}

}  // namespace reports
