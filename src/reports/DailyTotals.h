#pragma once

#include "reports/ReportRun.h"

namespace reports {

// The daily load and unload totals of one chronological pass: one line and one report.csv row per day on which
// the selected records dispensed fuel, with the day's litres and the pump's totaliser at the end of the day,
// carried forward from the reading the user typed for 23:59 of the day before the period.
class DailyTotals {
public:
    explicit DailyTotals(ReportRun& run);

    // A record of `date` (dd/mm/yyyy) is taken, before its litres count: a new day closes the one before, whose
    // line carries `lastOffset`, the last record taken on it.
    void enter(const QString& date, qint64 lastOffset);
    void add(double litres) {
        m_dayLitres += litres;
        m_totaliser += litres;
    }
    // After the last record: the current day once more (also with no record at all: an empty day). Its report
    // line shows the totaliser as it stands, decimals included; the rows always show whole units.
    void close(qint64 lastOffset);

private:
    void write(qint64 offset, bool closing);
    ReportRun& m_run;
    QString m_day;
    double m_dayLitres = 0.0;
    double m_totaliser = 0.0;
};

}  // namespace reports
