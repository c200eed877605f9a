#include "app/SingleInstanceGuard.h"

#include "app/AppContext.h"
#include "platform/PrivateFolder.h"
#include "platform/System.h"

#include "CrashPoint.h"
#include "Printing.h"
#include "ScopedEnvironment.h"
#include "TestServices.h"
#include "UnattendedRun.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

using app::SingleInstanceGuard;

namespace {

// A logon name of this test run alone, so that no other run or real program shares the guard.
QString testLogon(const char* what) {
    return QStringLiteral("guard-%1-%2").arg(QLatin1String(what)).arg(QCoreApplication::applicationPid());
}

}  // namespace

TEST(SingleInstance, ASecondProcessIsRefusedBringsTheFirstToTheFrontAndTouchesNoSharedFile) {
    support::TempWorkFolder shared;
    shared.write(QStringLiteral("winvirfree.usr"), "mario-UFFICIO1");
    shared.write(QStringLiteral("volserver.usr"), "mario-UFFICIO1");
    const QString logon = testLogon("second");

    SingleInstanceGuard first(QStringLiteral("WinVirFree"), logon);
    ASSERT_TRUE(first.acquire());
    int broughtToFront = 0;
    first.onBringToFront = [&] { ++broughtToFront; };

    QProcess second;
    second.setProcessChannelMode(QProcess::SeparateChannels);
    QSignalSpy finished(&second, &QProcess::finished);
    second.start(QStringLiteral(WVF_SINGLE_INSTANCE_HELPER), {shared.path(), logon});
    const bool ended = finished.wait(20000);
    if (!ended) second.kill();
    ASSERT_TRUE(ended) << "the refused instance went on running";

    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(QString::fromUtf8(second.readAllStandardOutput()),
              "Application is running. Close application in TaskManager\n");
    EXPECT_EQ(broughtToFront, 1);
    // It ended before anything of the program ran: the shared files are as they were, nothing was saved or logged.
    EXPECT_EQ(shared.read(QStringLiteral("winvirfree.usr")), QByteArray("mario-UFFICIO1"));
    EXPECT_EQ(shared.read(QStringLiteral("volserver.usr")), QByteArray("mario-UFFICIO1"));
    EXPECT_FALSE(shared.exists(QStringLiteral("winvirfree.ini")));
    EXPECT_FALSE(shared.exists(QStringLiteral("VIREO.LOG")));
}

TEST(SingleInstance, TheGuardCoversOneLogonAndIsFreeAgainOnceTheFirstEnds) {
    const QString logon = testLogon("scope");
    auto first = std::make_unique<SingleInstanceGuard>(QStringLiteral("WinVirFree"), logon);
    ASSERT_TRUE(first->acquire());
    EXPECT_FALSE(SingleInstanceGuard(QStringLiteral("WinVirFree"), logon).acquire());
    // Another logon on the same computer runs its own program.
    EXPECT_TRUE(SingleInstanceGuard(QStringLiteral("WinVirFree"), testLogon("other")).acquire());
    first.reset();
    EXPECT_TRUE(SingleInstanceGuard(QStringLiteral("WinVirFree"), logon).acquire());
}

// A start killed at any change it makes while it takes the guard (the lock file made but not yet complete, a crashed
// run's lock being taken over) or once it holds it: the next `winvirfree SCARICO`, the real program, runs at once.
TEST(SingleInstance, AStartKilledAtTheGuardNeverRefusesTheNext) {
    for (const bool crashedHolder : {false, true}) {
        for (int n = 1;; ++n) {
            SCOPED_TRACE(std::string(crashedHolder ? "after a crashed holder, " : "") + "killed at " +
                         std::to_string(n));
            support::TempWorkFolder folder;
            // The lock folder of the program as the test starts it: the account's own folder in TMPDIR.
            const support::ScopedEnvironment tmpdir("TMPDIR", QFile::encodeName(folder.path()));
            const support::ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", QByteArray());
            const QString locks = QDir::cleanPath(platform::privateFolderPath());
            const auto takeGuard = [](bool thenDie) {
                SingleInstanceGuard guard(QString::fromLatin1(app::AppContext::kApplicationTitle),
                                          platform::SystemInfo::fromSystem().userName);
                if (guard.acquire() && thenDie) ::raise(SIGKILL);
            };
            if (crashedHolder) {
                ASSERT_EQ(support::runKilledAt(locks, 1000, [&] { takeGuard(true); }), support::CrashRun::Killed);
            }
            const auto start = support::runKilledAt(locks, n, [&] { takeGuard(false); });
            ASSERT_NE(start, support::CrashRun::Broken);

            const auto next = support::runUnattended(folder, QStringLiteral("SCARICO"), 120000);
            ASSERT_TRUE(next.ended);
            const QByteArray log = folder.read("VIREO.LOG");
            EXPECT_TRUE(log.contains("Start program:")) << log.toStdString();
            for (const QByteArray& told : {log, folder.read("avvisi.txt")})
                EXPECT_FALSE(told.contains("Application is running")) << told.toStdString();
            if (start == support::CrashRun::Finished) break;
        }
    }
}
