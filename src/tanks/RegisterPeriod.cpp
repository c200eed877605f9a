/*
 * Works out the register's date ranges: a preset is computed from today's date, and a date set by
 * hand is adjusted to its limits.
 */
#include "tanks/RegisterPeriod.h"

namespace tanks::period {
namespace {

Period clamped(Period p, QDate today) {
    // The start is capped first, so raising the end to it below cannot pass today.
    if (p.from > today) p.from = today;
    if (p.to > today) p.to = today;
    if (p.to < p.from) p.to = p.from;
    return p;
}

}  // namespace

std::optional<Period> preset(int entry, QDate today) {
    const QDate monthStart(today.year(), today.month(), 1);
    const QDate lastMonthStart = monthStart.addMonths(-1);
    switch (entry) {
    case FromLastMonth: return Period{lastMonthStart, today};
    case ThisMonth: return Period{monthStart, today};
    case LastWeek: {
        // The search starts at yesterday, so a Sunday does not end its own week: Wednesday 15 and
        // Sunday 19 both give 6 to 12.
        QDate sunday = today.addDays(-1);
        while (sunday.dayOfWeek() != Qt::Sunday) sunday = sunday.addDays(-1);
        return Period{sunday.addDays(-6), sunday};
    }
    case LastMonth: return Period{lastMonthStart, monthStart.addDays(-1)};
    default: return std::nullopt;
    }
}

Period startChanged(QDate start, QDate today) {
    return clamped({start, QDate(start.year(), start.month(), start.daysInMonth())}, today);
}

Period endChanged(Period p, QDate today) {
    if (p.to < p.from) p.to = p.from;
    if (p.to > today) p.to = today;
    return p;
}

}  // namespace tanks::period
