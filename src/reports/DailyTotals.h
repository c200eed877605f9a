#pragma once

#include "reports/ReportRun.h"

namespace reports {

// The daily load and unload totals of one chronological pass: one line and one report.csv row per day on which
// the selected records dispensed fuel, with the day's litres and the pump's totaliser at the end of the day,
// carried forward from the reading the user typed for 23:59 of the day before the period. Both are counted in
// hundredths of a litre, as the records hold them: a sum of binary fractions falls short of a whole litre (1000 +
// 30.36 + 40.12 + 2.52 is 1072.9999...), and the cut totaliser would lose that litre.
class DailyTotals {
public:
    explicit DailyTotals(ReportRun& run);

    // A record of `date` (dd/mm/yyyy) is taken, before its litres count: a new day closes the one before, whose
    // line carries `lastOffset`, the last record taken on it.
    void enter(const QString& date, qint64 lastOffset);
    void add(int hundredths) {
        m_dayLitres += hundredths;
        m_totaliser += hundredths;
    }
    // After the last record: the current day once more (also with no record at all: an empty day). Its report
    // line shows the totaliser as it stands, decimals included; the rows always show whole units.
    void close(qint64 lastOffset);

private:
    void write(qint64 offset, bool closing);
    ReportRun& m_run;
    QString m_day;
    qint64 m_dayLitres = 0;  // hundredths
    qint64 m_totaliser = 0;  // hundredths
};

}  // namespace reports
