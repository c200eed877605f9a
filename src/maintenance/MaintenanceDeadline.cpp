/*
 * Reads and writes the fixed columns of deadline records and judges a record against a vehicle
 * counter or the current time. The record's type picks the counter or the day check; both return a
 * mark, whether to show the line and whether it counts as expired.
 */
#include "maintenance/MaintenanceDeadline.h"

#include <cstdlib>

namespace maintenance {

bool isDigits(const QString& text) {
    if (text.isEmpty()) return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return false;
    return true;
}

QDate MaintenanceDeadline::dueDate(const QString& line) {
    const QString d = deadline(line);
    if (!isDigits(d) || d.size() != 6) return {};
    // 240315 gives 15 March 2024; 240230 gives an invalid date, which checkDays marks as
    // inconsistent.
    return QDate(2000 + d.mid(0, 2).toInt(), d.mid(2, 2).toInt(), d.mid(4, 2).toInt());
}

QString MaintenanceDeadline::shownDeadline(const QString& line) {
    if (!isDayDeadline(line)) return deadline(line).remove(u' ');
    const QString d = deadline(line);
    return d.mid(4, 2) + u'/' + d.mid(2, 2) + u'/' + d.mid(0, 2);
}

// Six is a minimum width: 42 becomes 000042, but a value above 999999 is not shortened, so callers
// must stay below it to keep the columns.
QString MaintenanceDeadline::counterText(qint64 value) { return QStringLiteral("%1").arg(value, 6, 10, QLatin1Char('0')); }

QString MaintenanceDeadline::dateText(const QDate& date) {
    return QStringLiteral("%1%2%3")
        .arg(date.year() - 2000, 2, 10, QLatin1Char('0'))
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QString MaintenanceDeadline::dayIntervalText(int days) { return QStringLiteral("000%1").arg(days, 3, 10, QLatin1Char('0')); }

QString MaintenanceDeadline::format(int vehicle, const QString& deadline, const QString& interval, const QString& type) {
    // The last three texts are filled in one call, so a percent sign followed by a digit inside
    // the type is not taken for a place marker.
    return QStringLiteral("%1,%2,%3,%4").arg(vehicle, 4, 10, QLatin1Char('0')).arg(deadline, interval, type);
}

namespace {

DeadlineCheck inconsistent(const DeadlineCheckOptions& o, bool expired = false) {
    DeadlineCheck c;
    c.expired = expired;
    c.shown = !o.hideInconsistent;
    c.mark = c.shown ? kMarkInconsistent : QString();
    return c;
}

DeadlineCheck checkCounter(const QString& record, const QString& counterText, const DeadlineCheckOptions& o) {
    const QString dlText = MaintenanceDeadline::deadline(record).trimmed();
    const QString everyText = MaintenanceDeadline::interval(record).trimmed();
    const QString curText = counterText.trimmed();
    if (!isDigits(dlText) || !isDigits(everyText) || !isDigits(curText)) return inconsistent(o);
    const qint64 cur = curText.toLongLong();
    const qint64 every = everyText.toLongLong();
    // May move past the wrap: with counter 999000, interval 5000 and deadline 004000, the deadline
    // becomes 1004000 and is still 5000 ahead.
    qint64 dl = dlText.toLongLong();
    // A deadline set past the counter's next wrap (999999 -> 0) lies a million further on.
    if (every * 2 + cur > 1000000 && cur - 2 * every > dl) dl += 1000000;
    const qint64 lo = dl - 2 * every, hi = dl + 2 * every;
    // More than two intervals away on either side is inconsistent. This comes before the expiry
    // test, so such a counter deadline is not counted as expired.
    if (cur < lo || cur > hi) return inconsistent(o);
    DeadlineCheck c;
    // Strictly less: without an advance, a counter equal to its deadline has not expired. With an
    // advance of 500, deadline 10000 is marked from 9501 on.
    if (dl < cur + o.counterAdvance) {
        c.mark = kMarkExpired;
        c.expired = true;
    } else {
        c.shown = !o.hideNotExpired;
    }
    return c;
}

DeadlineCheck checkDays(const QString& record, const QDateTime& now, const DeadlineCheckOptions& o) {
    const QDate due = MaintenanceDeadline::dueDate(record);
    const QString everyText = MaintenanceDeadline::interval(record).trimmed();
    if (!due.isValid() || !isDigits(everyText)) return inconsistent(o);
    const qint64 every = everyText.toLongLong();
    // Calendar arithmetic, as on a wall clock: a day is 24 hours whatever daylight saving does.
    constexpr qint64 kDayMs = 24LL * 3600 * 1000;
    // Time left until the due day begins: at 18:00 on the day before, six hours. With no advance
    // the deadline therefore expires at midnight, as its day starts.
    const qint64 toDue = now.date().daysTo(due) * kDayMs - now.time().msecsSinceStartOfDay();
    DeadlineCheck c;
    if (toDue <= o.dayAdvance * kDayMs) {
        c.mark = kMarkExpired;
        c.expired = true;
    } else if (o.hideNotExpired) {
        c.shown = false;
        return c;
    }
    // Whole days between the date and now, the fraction dropped toward zero.
    const qint64 d = std::llabs(toDue / kDayMs);
    // With a 30-day interval, 60 and a half days overdue counts as 60 and stays expired; 61 turns
    // the mark to inconsistent but keeps the expired flag.
    if (d > 2 * every) return inconsistent(o, c.expired);
    return c;
}

}  // namespace

DeadlineCheck checkMaintenanceDeadline(const QString& record, const QString& counterText, const QDateTime& now,
                                       const DeadlineCheckOptions& options) {
    return MaintenanceDeadline::isDayDeadline(record) ? checkDays(record, now, options)
                                                      : checkCounter(record, counterText, options);
}

QString getVehicleCounter(const QStringList& counters, const QString& vehicle) {
    for (const QString& line : counters)
        if (line.left(4) == vehicle) return line.mid(5, 7);
    return QStringLiteral("000000");
}

}  // namespace maintenance
