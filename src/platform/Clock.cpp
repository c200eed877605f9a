/*
 * Converts spans of program time into real timer intervals, for a lasting timer and for a nested
 * event loop that blocks its caller. The loop ends by its own single-shot timer or by quit(), and
 * m_quit tells run() which one it was.
 */
#include "platform/Clock.h"

#include <QtCore/QEventLoop>

#include <algorithm>
#include <limits>

namespace platform {
namespace {
int realInterval(const Clock& clock, qint64 ms) {
    // QTimer takes an int: a negative span becomes 0, and one above 2147483647 ms stops there
    // instead of wrapping in the cast.
    return static_cast<int>(std::clamp<qint64>(clock.realMs(ms), 0, std::numeric_limits<int>::max()));
}
}  // namespace

Timer::Timer(const Clock& clock, QObject* parent) : QObject(parent), m_clock(clock) {
    m_timer.setTimerType(Qt::PreciseTimer);
    connect(&m_timer, &QTimer::timeout, this, &Timer::timeout);
}

void Timer::setInterval(int ms) {
    m_ms = ms;
    m_timer.setInterval(realInterval(m_clock, ms));
}

void Timer::start() { m_timer.start(); }

void Timer::start(int ms) {
    setInterval(ms);
    m_timer.start();
}

bool WaitLoop::run(int ms) {
    // Cleared on entry, so a quit() made before run() does not count.
    m_quit = false;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    timer.start(realInterval(m_clock, ms));
    m_loop = &loop;
    loop.exec(m_holdUserInput ? QEventLoop::ExcludeUserInputEvents : QEventLoop::AllEvents);
    m_loop = nullptr;
    return m_quit;
}

void WaitLoop::quit() {
    m_quit = true;
    if (m_loop) m_loop->quit();
}

void Wait(const Clock& clock, int ms) {
    WaitLoop loop(clock);
    loop.run(ms);
}

}  // namespace platform
