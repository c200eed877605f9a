// `make demo` as a new user runs it: scripts/run-demo over a build tree whose program is a stand-in that clicks
// "Acquisizione Dati" once the main window is shown and then ends the program.
#include "shell/ProgramSettings.h"

#include "Printing.h"
#include "TempWorkFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtCore/QRegularExpression>

#include <gtest/gtest.h>

TEST(Demo, StartsAtTheMainWindowPointedAtTheSimulatedController) {
    support::TempWorkFolder tmp;
    const QString build = tmp.file("build");
    for (const char* dir : {"src/app", "tests/peers/controller"}) ASSERT_TRUE(QDir(build).mkpath(dir));
    ASSERT_TRUE(QFile::link(WVF_DEMO_HELPER, build + "/src/app/winvirfree"));
    ASSERT_TRUE(QFile::link(WVF_CONTROLLER_SIM, build + "/tests/peers/controller/controller-sim"));
    ASSERT_TRUE(QFile::link(WVF_BUILD_DIR "/winvirfree-version.txt", build + "/winvirfree-version.txt"));

    QProcess demo;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", tmp.path());  // the single-instance lock goes to this run's own folder there
    env.remove("XDG_RUNTIME_DIR");
    env.insert("DEMO_RECORDS", "3");
    demo.setProcessEnvironment(env);
    demo.setProcessChannelMode(QProcess::MergedChannels);
    demo.start("bash", {WVF_RUN_DEMO, build});
    const bool ended = demo.waitForFinished(90000);
    if (!ended) demo.kill();
    const QString out = QString::fromUtf8(demo.readAll());
    ASSERT_TRUE(ended) << out.toStdString();
    EXPECT_EQ(demo.exitCode(), 0) << out.toStdString();

    EXPECT_TRUE(out.contains("Main window shown\n")) << out.toStdString();
    // The download's own closing box, and no other: no version notice, no error.
    EXPECT_EQ(out.count("Box: "), 1) << out.toStdString();
    EXPECT_TRUE(out.contains("Box: Acquisizione terminata.")) << out.toStdString();
    const auto folder = QRegularExpression("Working folder: (\\S+)\n").match(out);
    ASSERT_TRUE(folder.hasMatch()) << out.toStdString();
    QFile sav(folder.captured(1) + "/VIREO.SAV");
    ASSERT_TRUE(sav.open(QIODevice::ReadOnly)) << out.toStdString();
    EXPECT_EQ(sav.readAll().count("\r\n"), 3);
    QFile ini(folder.captured(1) + "/winvirfree.ini");
    ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
    EXPECT_TRUE(ini.readAll().contains(QByteArray("CurrentVertion=") + shell::ProgramSettings::kVersion + "\r\n"));
}
