#pragma once

#include <QtCore/QDateTime>
#include <QtCore/QObject>
#include <QtCore/QTimer>

class QEventLoop;

namespace platform {

// Every wait, time-out and timer of the program goes through a Clock, so tests can fix the date and run
// long time-outs (5 s reads, 30 s requests, an hour's modem call) fast without sleeping through them.
class Clock {
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    // Real milliseconds that a span of `ms` of the program's time lasts.
    virtual qint64 realMs(qint64 ms) const { return ms; }
};

class SystemClock final : public Clock {
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A repeating or single-shot timer whose interval is in the program's time.
class Timer : public QObject {
    Q_OBJECT
public:
    Timer(const Clock& clock, QObject* parent = nullptr);
    void setInterval(int ms);
    int interval() const { return m_ms; }
    void setSingleShot(bool on) { m_timer.setSingleShot(on); }
    void start();
    void start(int ms);
    void stop() { m_timer.stop(); }
    bool isActive() const { return m_timer.isActive(); }
signals:
    void timeout();

private:
    const Clock& m_clock;
    QTimer m_timer;
    int m_ms = 0;
};

// A nested event loop with a time-out: the window stays alive while the program waits for a reply.
// With `holdUserInput` the loop repaints and serves sockets and timers but leaves clicks and keys queued until
// it ends, for a handler that must run to its end before the user can start another.
class WaitLoop {
public:
    explicit WaitLoop(const Clock& clock, bool holdUserInput = false)
        : m_clock(clock), m_holdUserInput(holdUserInput) {}
    // Runs until quit() or `ms` of program time; true when quit() came first.
    bool run(int ms);
    void quit();
    bool isRunning() const { return m_loop != nullptr; }

private:
    const Clock& m_clock;
    QEventLoop* m_loop = nullptr;
    bool m_quit = false;
    bool m_holdUserInput;
};

// Lets `ms` of program time pass while the event loop runs; never spins a core.
void Wait(const Clock& clock, int ms);

}  // namespace platform
