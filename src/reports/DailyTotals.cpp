/*
 * Turns the litres of records arriving in date order into one report line and one report.csv row
 * per day, with enter() closing a day when the date changes and close() writing the last one.
 */
#include "reports/DailyTotals.h"

#include "reports/ReportFields.h"
#include "tanks/DecimalText.h"

namespace reports {

DailyTotals::DailyTotals(ReportRun& run)
    : m_run(run), m_totaliser(qint64(fields::lenient(QStringView(run.request.startTotaliser).trimmed())) * 100) {}

void DailyTotals::enter(const QString& date, qint64 lastOffset) {
    if (date == m_day) return;
    if (!m_day.isEmpty()) write(lastOffset, false);
    // Only the day's litres start again; the totaliser runs on across days.
    m_dayLitres = 0;
    m_day = date;
}

void DailyTotals::close(qint64 lastOffset) { write(lastOffset, true); }

void DailyTotals::write(qint64 offset, bool closing) {
    const QString& sep = m_run.env.decimalSeparator;
    // The general form (30.5, 87, 1035.75) with the user's separator.
    const QString litres = tanks::generalHundredths(m_dayLitres, sep);
    // The integer division drops the hundredths: 103575 becomes 103500, shown as 1035, while a
    // closing report line shows 1035.75.
    const QString whole = tanks::generalHundredths(m_totaliser / 100 * 100, sep);  // cut towards zero
    const QString shown = closing ? tanks::generalHundredths(m_totaliser, sep) : whole;
    // Right-aligned; a longer text is written whole.
    m_run.addLine(QStringLiteral("   ") + m_day + QLatin1Char(' ') + litres.rightJustified(26) + QStringLiteral("    ") +
                      shown.rightJustified(21),
                  offset);
    m_run.reportCsv.writeLine(m_day + QLatin1Char(';') + litres.rightJustified(26) + QLatin1Char(';') + whole.rightJustified(21));
}

}  // namespace reports
