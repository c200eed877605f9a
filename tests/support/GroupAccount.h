#pragma once

// An ordinary account of a group that shares one installation, for tests that must see what such an account may
// not do (root writes anything, so a refusal proves nothing as root). The test runs as root, forks, and the child
// takes the account; header only, as the tests of several folders use it.
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QString>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support::group {

constexpr gid_t kGroup = 40000;    // the installation's group
constexpr uid_t kAccount = 40001;  // the account that runs the program
constexpr uid_t kOther = 40002;    // another account of the group

// `operation` in a child process (it starts as root): whether it ended without a failure of its own (the child
// inherits the failures the test had before it).
inline bool inChild(const std::function<void()>& operation) {
    const auto failures = [] {
        const testing::TestResult* r = testing::UnitTest::GetInstance()->current_test_info()->result();
        int n = 0;
        for (int i = 0; i < r->total_part_count(); ++i) n += r->GetTestPartResult(i).failed() ? 1 : 0;
        return n;
    };
    const int before = failures();
    const pid_t child = ::fork();
    if (child == 0) {
        operation();
        std::_Exit(failures() > before ? 1 : 0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// From here on the process is `kAccount` of `kGroup`; root stays its saved id, for `asRoot`.
inline void becomeAccount() {
    if (::setgroups(0, nullptr) != 0 || ::setresgid(kGroup, kGroup, 0) != 0 || ::setresuid(kAccount, kAccount, 0) != 0)
        std::_Exit(3);
}

// What only another account could have done, done with root's rights for that step alone.
inline void asRoot(const std::function<void()>& step) {
    if (::seteuid(0) != 0) std::_Exit(3);
    step();
    if (::seteuid(kAccount) != 0) std::_Exit(3);
}

// The folder and all it holds the account's, shared with the group as the group recipe sets it up.
inline void shareWithTheGroup(const QString& folder) {
    const auto give = [](const QString& path, mode_t mode) {
        EXPECT_EQ(::chown(QFile::encodeName(path).constData(), kAccount, kGroup), 0) << qPrintable(path);
        EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
    };
    give(folder, 02770);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QFileInfo f(it.next());
        give(f.filePath(), f.isDir() ? 02770 : 0660);
    }
}

// A file the account may read but not write, in a folder it may write.
struct Denial {
    const char* name;
    uid_t owner;
    mode_t mode;
};
inline constexpr Denial kDenials[] = {
    {"its own file, 0444", kAccount, 0444},
    {"another account's file, 0644, in the group's folder", kOther, 0644},
};

inline void deny(const Denial& d, const QString& path) {
    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), d.owner, kGroup), 0) << qPrintable(path);
    EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), d.mode), 0) << qPrintable(path);
}

}  // namespace support::group
