#pragma once

#include <cstdint>

namespace rflink {

// The library's sense of time: the monotonic clock, in milliseconds. Tests run it fast with a scale below 1
// (a program millisecond then lasts `scale` real milliseconds), so no test sleeps through a reply time-out.
class CoreClock {
public:
    std::int64_t nowMs() const;
    // Real milliseconds that `ms` program milliseconds last, rounded up (a wait of 1 never becomes 0).
    int realMs(std::int64_t ms) const;
    void setScale(double scale) { m_scale = scale > 0 ? scale : 1.0; }
    double scale() const { return m_scale; }

private:
    double m_scale = 1.0;
};

}  // namespace rflink
