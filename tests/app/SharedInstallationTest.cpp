// One working folder used by several accounts: winvirfree started as a separate process keeps the settings file as
// the installation shared it, keeps its temporary files in the account's own folder, and refuses a folder that
// another account made first. The second account is a real one (nobody), so that part runs only as root.
#include "UnattendedRun.h"

#include "shell/ProgramSettings.h"

#include "PlantedFifos.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFileInfo>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return st;
}

const QByteArray kSettings = QByteArray("[Data]\r\nCurrentVertion=") + shell::ProgramSettings::kVersion +
                             "\r\nProxyPw=segreta\r\n";

// The part of the single-instance names that stands for the program and the logon of this account.
QString instanceHash() {
    const passwd* pw = ::getpwuid(::getuid());
    const QByteArray key = "TacOnlyOneWinVirFree/" + QByteArray(pw ? pw->pw_name : "");
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16));
}

}  // namespace

TEST(SharedInstallation, TheSettingsFileStaysSharedAndTemporaryFilesGoToTheAccountsOwnFolder) {
    support::TempWorkFolder folder;
    folder.write("winvirfree.ini", kSettings);
    const QByteArray ini = QFile::encodeName(folder.file("winvirfree.ini"));
    ASSERT_EQ(::chmod(ini.constData(), 0664), 0);
    // Root can give the file to any group; another account keeps its own.
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();
    ASSERT_EQ(::chown(ini.constData(), uid_t(-1), group), 0);
    ASSERT_TRUE(QDir().mkdir(folder.file("run")));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file("run")).constData(), 0700), 0);

    const auto run = support::runUnattended(folder, QStringLiteral("scarico"), 120000, [&](QProcessEnvironment& env) {
        env.insert("XDG_RUNTIME_DIR", folder.file("run"));
    });
    ASSERT_TRUE(run.ended) << run.standardError.constData();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();

    const struct stat after = statOf(folder.file("winvirfree.ini"));
    EXPECT_EQ(after.st_mode & 07777, 0664u);
    EXPECT_EQ(after.st_gid, group);
    const QByteArray saved = folder.read("winvirfree.ini");
    EXPECT_TRUE(saved.contains("\r\nProxyPw=segreta\r\n") && saved.contains("\r\nLocalTmpFiles=C:\\tmp\\\r\n"))
        << saved.constData();
    EXPECT_EQ(statOf(folder.file("run/winvirfree")).st_mode & 07777, 0700u);
    EXPECT_EQ(folder.read("run/winvirfree/test.tmp"), QByteArray("test"));
}

TEST(SharedInstallation, ALockFileAtTheOldSharedNameDoesNotStopTheStart) {
    // Any account could make the lock's old name in the shared temporary folder; the program no longer looks there.
    support::TempWorkFolder folder;
    folder.write("winvirfree.ini", kSettings);
    folder.write("winvirfree-" + instanceHash() + ".lock", "");
    const auto run = support::runUnattended(folder, QStringLiteral("scarico"), 120000);
    ASSERT_TRUE(run.ended) << "refused or held up; stderr: " << run.standardError.constData();
    EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
    EXPECT_TRUE(folder.read("VIREO.LOG").contains("Start program:")) << folder.read("VIREO.LOG").constData();
    const QString own = "winvirfree-" + QString::number(::geteuid());
    EXPECT_EQ(statOf(folder.file(own)).st_mode & 07777, 0700u);
    // The lock is let go at the end (its file stays, and means nothing): the next start runs too.
    ASSERT_TRUE(support::runUnattended(folder, QStringLiteral("scarico"), 120000).ended);
    EXPECT_EQ(folder.read("VIREO.LOG").count("Start program:"), 2) << folder.read("VIREO.LOG").constData();
}

TEST(SharedInstallation, AFolderPlantedByAnotherAccountIsRefusedAndItsLinksAreNotFollowed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root: the second account (nobody) plants the folder through runuser";
    support::TempWorkFolder folder(support::TempWorkFolder::Reach::EveryAccount);
    folder.write("precious.txt", "keep me");
    folder.write("winvirfree.ini", kSettings);
    // A temporary area that every account can write, without the sticky bit's protection of links.
    ASSERT_EQ(::chmod(QFile::encodeName(folder.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkdir(folder.file("shared")));
    ASSERT_EQ(::chmod(QFile::encodeName(folder.file("shared")).constData(), 0777), 0);
    const QString planted = folder.file("shared/winvirfree-0");
    const QString precious = folder.file("precious.txt");
    // Its lock files too, in the planted folder and at the shared name the lock once had: neither refuses the start.
    QProcess nobody;
    nobody.start(QStringLiteral("runuser"),
                 {"-u", "nobody", "--", "sh", "-c",
                  QStringLiteral("mkdir -m 0777 '%1' && ln -s '%2' '%1/test.tmp' && ln -s '%2' '%1/report.csv' && "
                                 ": > '%1/instance-%3.lock' && : > '%1/../winvirfree-%3.lock'")
                      .arg(planted, precious, instanceHash())});
    ASSERT_TRUE(nobody.waitForFinished(30000));
    ASSERT_EQ(nobody.exitCode(), 0) << nobody.readAllStandardError().constData();
    ASSERT_EQ(statOf(planted).st_uid, 65534u);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", folder.file("config"));
    env.insert("TMPDIR", folder.file("shared"));
    env.remove("XDG_RUNTIME_DIR");
    env.insert("XDG_CACHE_HOME", folder.file("cache"));
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(folder.path());
    program.start(QStringLiteral(WVF_WINVIRFREE), {QStringLiteral("scarico")});
    // The refusal is logged before its message box, which waits for a user this run does not have.
    const auto logged = [&] {
        return folder.exists("VIREO.LOG") && folder.read("VIREO.LOG").contains("Cartella temporanea rifiutata: ");
    };
    const bool refused = QTest::qWaitFor([&] { return logged() || program.state() == QProcess::NotRunning; }, 60000);
    program.kill();
    program.waitForFinished();
    ASSERT_TRUE(refused && logged()) << (folder.exists("VIREO.LOG") ? folder.read("VIREO.LOG").constData() : "no log");

    EXPECT_TRUE(folder.read("VIREO.LOG").contains(QFile::encodeName(planted) + " appartiene a un altro account (proprietario 65534"))
        << folder.read("VIREO.LOG").constData();
    EXPECT_EQ(folder.read("precious.txt"), QByteArray("keep me"));
    EXPECT_TRUE(QFileInfo(planted + "/test.tmp").isSymLink());
    EXPECT_EQ(QDir(planted).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 3);
    // The guard took the account's cache folder instead.
    EXPECT_EQ(statOf(folder.file("cache/winvirfree")).st_mode & 07777, 0700u);
}

// A change journal that another account of the group wrote into the folder, naming a file outside it: a scheduled
// run of the program applies none of it, says so in the event log and in the notices for the next start with a
// user, and sets the journal aside. An account that holds a lock on the notices file (reading it is enough) delays
// the run by the lock's limit, no more: the notice then waits in the event log alone.
TEST(SharedInstallation, AJournalNamingAFileOutsideTheFolderIsToldAndSetAside) {
    for (const bool locked : {false, true}) {
        SCOPED_TRACE(locked ? "notices file locked" : "notices file free");
        support::TempWorkFolder folder;
        folder.write("winvirfree.ini", kSettings);
        const QString outside = folder.path() + "-fuori";
        ASSERT_TRUE(QDir().mkpath(outside));
        const QString victim = outside + "/victim.txt";
        {
            QFile f(victim);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("private\r\n") == 9);
        }
        const struct stat st = statOf(victim);
        const QByteArray jnl = "wvfchange-999999-0.jnl";
        folder.write(jnl, "C\tprova\nA\t1\t0\t" + QFile::encodeName(victim) + '\t' + QByteArray::number(quint64(st.st_dev)) +
                              '\t' + QByteArray::number(quint64(st.st_ino)) + '\n');
        int held = -1;
        if (locked) {
            folder.write("avvisi.txt", "");
            held = ::open(QFile::encodeName(folder.file("avvisi.txt")).constData(), O_RDONLY | O_CLOEXEC);
            struct flock lock {};
            lock.l_type = F_RDLCK;
            lock.l_whence = SEEK_SET;
            lock.l_len = 1;
            ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
        }

        const auto run = support::runUnattended(folder, QStringLiteral("TELEFONA"), 120000);
        if (held >= 0) ::close(held);
        QFile in(victim);
        const QByteArray left = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
        QDir(outside).removeRecursively();
        ASSERT_TRUE(run.ended) << run.standardError.constData();
        EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
        EXPECT_EQ(left, "private\r\n");
        EXPECT_TRUE(folder.exists(jnl + ".rifiutato"));
        EXPECT_FALSE(folder.exists(jnl));
        for (const char* file : {"VIREO.LOG", "avvisi.txt"}) {
            const QByteArray told = folder.read(file);
            EXPECT_EQ(told.contains("giornale rifiutato") && told.contains(jnl) && told.contains("fuori dalla cartella"),
                      !locked || QByteArray(file) == "VIREO.LOG")
                << file << ": " << told.constData();
        }
        EXPECT_EQ(folder.read("VIREO.LOG").contains("Avviso non lasciato per il prossimo avvio: avvisi.txt: bloccato"), locked);
    }
}

namespace {

// Names a start of the main program opens or looks for, each of which another account of the group can take first
// with a pipe (its own, and it holds the other end).
const QStringList kStartNames = {"timeout.txt",   "fiscalog.exe",  "vireo.sec",     "nopc.txt",        "rifoonline.txt",
                                 "NOINIRFID.TXT", "virdesk.def",   "virdesk.ser",   "virdeskRF.ser",   "QRBADGE.EXE",
                                 "scartaPompe.txt", "giacenze.txt", "storicocisterne.txt", "auto.txt", "avvisi.txt"};

// The pipes given to the other account, as if it had made them (root's test only: any account can make them).
void giveToAnotherAccount(const QString& folder, const QStringList& names) {
    if (::geteuid() != 0) return;
    for (const QString& name : names)
        EXPECT_EQ(::lchown(QFile::encodeName(folder + '/' + name).constData(), 65534, 65534), 0) << qPrintable(name);
}

}  // namespace

// A pipe at a name that a start opens would hold that start until someone writes to it, for as long as the account
// that made it likes, and with it the single-instance lock of every later run. Attended (the whole start-up of the
// program with its windows) or not (as the scheduler starts it, a process of its own), the start opens none of them
// waiting: each is a file that is not there, or one that cannot be read, told.
TEST(SharedInstallation, APipeAtANameTheStartOpensHoldsNoRun) {
    {
        SCOPED_TRACE("unattended");
        support::TempWorkFolder folder;
        folder.write("winvirfree.ini", kSettings);
        const support::PlantedFifos fifos(folder.path(), kStartNames, 40000);
        giveToAnotherAccount(folder.path(), kStartNames);
        QElapsedTimer took;
        took.start();
        const auto run = support::runUnattended(folder, QStringLiteral("TELEFONA"), 120000);
        ASSERT_TRUE(run.ended) << run.standardError.constData();
        EXPECT_FALSE(fifos.released()) << "a start waited on a pipe; it took " << took.elapsed() << " ms";
        EXPECT_EQ(run.exitCode, 0) << run.standardError.constData();
        EXPECT_TRUE(folder.read("VIREO.LOG").contains("Start program:")) << folder.read("VIREO.LOG").constData();
    }
    {
        SCOPED_TRACE("attended");
        support::RunningProgram p;
        const support::PlantedFifos fifos(p.t.tmp.path(), kStartNames, 20000);
        giveToAnotherAccount(p.t.tmp.path(), kStartNames);
        p.start();
        EXPECT_FALSE(fifos.released()) << "a start waited on a pipe";
        EXPECT_TRUE(p.main().findChild<QWidget*>(QStringLiteral("PanelNoPc"))->isHidden());
    }
}

// A settings file or a registry of any length costs its writer no disk when it is sparse: a start reads neither
// whole, tells which file it refused and why, and ends with the memory a start takes.
TEST(SharedInstallation, AHugeSparseSettingsFileOrRegistryIsRefusedUnreadAndTold) {
    for (const char* name : {"winvirfree.ini", "auto.txt"}) {
        SCOPED_TRACE(name);
        support::TempWorkFolder folder;
        folder.write("winvirfree.ini", kSettings);
        folder.write(name, QByteArray(name) == "auto.txt" ? "0001 UNO\r\n" : "");
        ASSERT_EQ(::truncate(QFile::encodeName(folder.file(name)).constData(), off_t(1) << 30), 0);
        const auto run = support::runUnattended(folder, QStringLiteral("TELEFONA"), 120000);
        ASSERT_TRUE(run.ended) << run.standardError.constData();
        rusage children{};
        ::getrusage(RUSAGE_CHILDREN, &children);
        EXPECT_LT(children.ru_maxrss, 512L * 1024) << "KiB at the most of a run";
        const QByteArray log = folder.read("VIREO.LOG");
        EXPECT_TRUE(log.contains(name) && log.contains("troppo grande")) << log.constData();
        EXPECT_EQ(QFileInfo(folder.file(name)).size(), qint64(1) << 30) << "left as it was";
    }
}

