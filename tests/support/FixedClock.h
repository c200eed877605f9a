#pragma once

#include "platform/Clock.h"

namespace support {

// A clock for tests: the date stands still unless advanced by hand, and program-time spans run `scale`
// times as long in real time (0.01 turns a 5 s time-out into 50 ms).
class FixedClock final : public platform::Clock {
public:
    explicit FixedClock(QDateTime now = QDateTime(QDate(2024, 12, 13), QTime(10, 15, 30)), double scale = 1.0)
        : m_now(std::move(now)), m_scale(scale) {}
    QDateTime now() const override { return m_now; }
    qint64 realMs(qint64 ms) const override { return static_cast<qint64>(ms * m_scale); }

    void set(const QDateTime& t) { m_now = t; }
    void advance(qint64 ms) { m_now = m_now.addMSecs(ms); }
    void setScale(double s) { m_scale = s; }

private:
    QDateTime m_now;
    double m_scale;
};

}  // namespace support
