#pragma once

#include <QtCore/QDateTime>

namespace comlink {

// How much of what a module sends that is not stored (a frame that cannot be read) a link may write to the logs:
// the first few of each minute whole, the rest only counted, and the count told once the minute is over. A module
// that sends noise without end then grows the logs by a bounded amount, and the good modules are not slowed by
// the writing.
class LogAllowance {
public:
    static constexpr int kWholePerMinute = 5;

    // One more message of this kind at `now`: whether it is logged whole. `untold` gets how many of the minute
    // over were not (0: nothing to tell).
    bool take(const QDateTime& now, int& untold);
    // The count of a minute over, at any message of the link (the noise may have stopped); 0 when none.
    int overdue(const QDateTime& now);

private:
    QDateTime m_minuteStart;
    int m_whole = 0;
    int m_counted = 0;
};

}  // namespace comlink
