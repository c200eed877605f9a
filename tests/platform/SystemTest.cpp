#include "platform/Clock.h"
#include "platform/System.h"

#include "FixedClock.h"
#include "Printing.h"

#include <gtest/gtest.h>

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QTimer>

#include <ctime>

using namespace platform;

namespace {
double cpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}
}  // namespace

TEST(Wait, PumpsTheEventLoopWithoutSpinning) {
    SystemClock clock;
    bool fired = false;
    QTimer::singleShot(100, [&] { fired = true; });
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuSeconds();
    Wait(clock, 500);
    const double cpu = cpuSeconds() - cpu0;
    EXPECT_TRUE(fired);  // events were delivered during the wait
    EXPECT_GE(wall.elapsed(), 490);
    EXPECT_LT(cpu, 0.1);
}

TEST(Wait, RunsFastUnderAScaledClock) {
    support::FixedClock clock;
    clock.setScale(0.001);
    QElapsedTimer wall;
    wall.start();
    Wait(clock, 60 * 1000);  // a minute of program time
    EXPECT_LT(wall.elapsed(), 1000);
}

TEST(WaitLoop, EndsOnQuitOrTimeOut) {
    SystemClock clock;
    WaitLoop loop(clock);
    QTimer::singleShot(20, [&] { loop.quit(); });
    EXPECT_TRUE(loop.run(5000));
    EXPECT_FALSE(loop.run(20));
}

TEST(EndRequest, TakesEffectOnlyBackInTheTopLevelLoop) {
    EndRequest end;
    SystemClock clock;
    QStringList steps;
    // A handler that asks to end, then waits in a nested loop (as a message box would): it runs to its end.
    QTimer::singleShot(0, [&] {
        steps << "handler";
        end.request();
        Wait(clock, 50);
        steps << "handler done";
    });
    QTimer::singleShot(5000, [&] { steps << "too late"; QCoreApplication::exit(1); });
    const int rc = end.exec();
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(steps, (QStringList{"handler", "handler done"}));
}

TEST(EndRequest, MadeBeforeTheLoopStartsEndsIt) {
    EndRequest end;
    end.request();
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    QTimer::singleShot(5000, [] { QCoreApplication::exit(1); });
    EXPECT_EQ(end.exec(), 0);
    EXPECT_TRUE(end.requested());
    (void)ran;
}

TEST(Process, RunsAndWaitsForAProgram) {
    EXPECT_EQ(runProgramAndWait("/bin/sh", {"-c", "exit 3"}), 3);
    EXPECT_EQ(runProgramAndWait("/nonexistent/program", {}), -1);
}

TEST(SingleInstance, SecondHolderOfTheKeyIsRefused) {
    const QString key = QStringLiteral("test-%1").arg(QCoreApplication::applicationPid());
    SingleInstance a(key);
    EXPECT_TRUE(a.acquire());
    SingleInstance b(key);
    EXPECT_FALSE(b.acquire());
}
