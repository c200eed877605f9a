/*
 * Converts between the system's monotonic clock and scaled program time: nowMs divides by the
 * scale, realMs multiplies by it.
 */
#include "CoreClock.h"

#include <cmath>
#include <ctime>

namespace rflink {

std::int64_t CoreClock::nowMs() const {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    const double realMs = static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
    return static_cast<std::int64_t>(realMs / m_scale);
}

int CoreClock::realMs(std::int64_t ms) const {
    if (ms <= 0) return 0;
    const double real = std::ceil(static_cast<double>(ms) * m_scale);
    // Capped below the largest int so the cast cannot overflow.
    return real > 2e9 ? 2000000000 : static_cast<int>(real);
}

}  // namespace rflink
