#include "app/SingleInstanceGuard.h"

#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QProcess>
#include <QtTest/QSignalSpy>

#include <gtest/gtest.h>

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
