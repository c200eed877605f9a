#pragma once

#include "reports/ReportRun.h"

#include <QtCore/QDate>
#include <QtCore/QTime>

namespace reports {

// The heading of a sub-report: a blank line, the pump fields set for the sub-report (which its collection pass
// then reads as its pump filter), the archive and period line, one line per filter in force, and the column
// heading of the chronological listing.
void writeSubReportHeading(ReportRun& run);

// The heading lines of the filters in force: X mark, vehicle range, driver, vehicle group, driver group, job,
// product.
void writeFilterLines(ReportRun& run);

// The dates and times of report headings: the short date and the hours and minutes.
QString headingDate(const QDate& date);
QString headingTime(const QTime& time);

}  // namespace reports
