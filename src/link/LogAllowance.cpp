/*
 * A minute here starts at the first message taken after the last one ended, not with the clock's
 * minute.
 */
#include "link/LogAllowance.h"

namespace comlink {

int LogAllowance::overdue(const QDateTime& now) {
    // A clock set back gives negative seconds, which end the minute too.
    if (m_minuteStart.isValid() && m_minuteStart.secsTo(now) < 60 && m_minuteStart.secsTo(now) >= 0) return 0;
    const int counted = m_counted;
    m_minuteStart = QDateTime();
    m_whole = 0;
    m_counted = 0;
    return counted;
}

bool LogAllowance::take(const QDateTime& now, int& untold) {
    untold = overdue(now);
    if (!m_minuteStart.isValid()) m_minuteStart = now;
    if (m_whole < kWholePerMinute) {
        ++m_whole;
        return true;
    }
    ++m_counted;
    return false;
}

}  // namespace comlink
