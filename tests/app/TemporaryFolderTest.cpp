// The account's own temporary folder, as the README tells it: when the one named after the account is refused, a
// run works in a fresh folder of its own beside it and removes it when it ends; one that a killed run left is removed
// by the next start. winvirfree runs as a separate process, as a user or a scheduler starts it.
#include "UnattendedRun.h"

#include "shell/ProgramSettings.h"

#include "Printing.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kRunSettings = QByteArray("[Data]\r\nCurrentVertion=") + shell::ProgramSettings::kVersion + "\r\n";

}  // namespace

TEST(TemporaryFolder, ARunRemovesTheFreshFolderItMadeAndTheNextStartTheOneAKilledRunLeft) {
    support::TempWorkFolder folder;
    folder.write("winvirfree.ini", kRunSettings);
    const QString own = "winvirfree-" + QString::number(::geteuid());
    // Refused: any account could plant files in it.
    ASSERT_TRUE(QDir().mkdir(folder.file(own)));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file(own)).constData(), 0777), 0);
    // Beside it, under names a fresh folder could have, what no run of this account made for itself: a link to a
    // folder, a folder that others may read, and one of the account's own folders that only looks like a run's
    // (mode 0700, no lock held). All stay, with what they hold.
    ASSERT_TRUE(QDir().mkpath(folder.file("precious")));
    folder.write("precious/keep.txt", "keep me");
    ASSERT_TRUE(QFile::link(folder.file("precious"), folder.file(own + "-linked")));
    ASSERT_TRUE(QDir().mkdir(folder.file(own + "-opened")));
    folder.write(own + "-opened/keep.txt", "keep me");
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file(own + "-opened")).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkdir(folder.file(own + "-byhand")));
    folder.write(own + "-byhand/keep.txt", "keep me");
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file(own + "-byhand")).constData(), 0700), 0);
    const QRegularExpression freshName("^" + QRegularExpression::escape(own) + "-[A-Za-z0-9]{6}$");
    const auto freshFolders = [&] {
        QStringList made;
        for (const QString& name : QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System))
            if (freshName.match(name).hasMatch() && name != own + "-linked" && name != own + "-opened" && name != own + "-byhand")
                made.append(name);
        return made;
    };

    // A run killed while it works leaves its fresh folder behind.
    QProcess killed;
    support::prepareProgram(killed, folder);
    killed.start(QStringLiteral(WVF_WINVIRFREE), QStringList{});
    const auto usedOne = [&] { return folder.exists("VIREO.LOG") && folder.read("VIREO.LOG").contains("; usata "); };
    const bool started = QTest::qWaitFor([&] { return usedOne() || killed.state() == QProcess::NotRunning; }, 60000);
    killed.kill();
    killed.waitForFinished();
    ASSERT_TRUE(started && usedOne()) << (folder.exists("VIREO.LOG") ? folder.read("VIREO.LOG").constData() : "no log");
    const QStringList left = freshFolders();
    ASSERT_EQ(left.size(), 1);

    // Runs that end remove their own; the first also removes the one the killed run left.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        const auto ended = support::runUnattended(folder, QStringLiteral("scarico"), 120000);
        ASSERT_TRUE(ended.ended) << ended.standardError.constData();
        EXPECT_EQ(ended.exitCode, 0) << ended.standardError.constData();
        EXPECT_EQ(freshFolders(), QStringList{});
    }
    const QByteArray log = folder.read("VIREO.LOG");
    EXPECT_EQ(log.count("Cartella temporanea di un'esecuzione interrotta rimossa: "), 1) << log.constData();
    EXPECT_TRUE(log.contains(QFile::encodeName(folder.file(left[0])))) << log.constData();
    EXPECT_EQ(log.count("; usata " + QFile::encodeName(folder.file(own))), 3) << log.constData();
    EXPECT_EQ(folder.read("precious/keep.txt"), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(folder.file(own + "-linked")).isSymLink());
    EXPECT_EQ(folder.read(own + "-opened/keep.txt"), QByteArray("keep me"));
    EXPECT_EQ(folder.read(own + "-byhand/keep.txt"), QByteArray("keep me"));
}
