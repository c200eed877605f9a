// Files in folders that other accounts can write: a planted symbolic link is never written through, a rewrite
// keeps the mode and group the installation gave the file, and the account's own folder is checked before use.
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"
#include "platform/PrivateFolder.h"

#include "Printing.h"
#include "TempWorkFolder.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>

#include <gtest/gtest.h>

#include <iostream>
#include <optional>

#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;
using platform::ChangeJournal;

namespace {

struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0) << qPrintable(path);
    return st;
}

// A group other than the process's own that this account may give a file: any group for root, else one of its
// supplementary groups; none when it has none.
std::optional<gid_t> anotherGroup() {
    if (::geteuid() == 0) return ::getegid() == 65534 ? gid_t(0) : gid_t(65534);
    gid_t groups[64];
    const int n = ::getgroups(64, groups);
    for (int i = 0; i < n; ++i)
        if (groups[i] != ::getegid()) return groups[i];
    return std::nullopt;
}

struct Umask {
    explicit Umask(mode_t m) : old(::umask(m)) {}
    ~Umask() { ::umask(old); }
    mode_t old;
};

}  // namespace

TEST(SharedFolder, APlantedLinkIsNeverWrittenThrough) {
    support::TempWorkFolder tmp;
    tmp.write("precious.txt", "keep me");
    ASSERT_TRUE(QFile::link(tmp.file("precious.txt"), tmp.file("report.csv")));
    ASSERT_TRUE(QFile::link(tmp.file("precious.txt"), tmp.file("VIREO.LOG")));
    ASSERT_TRUE(QFile::link(tmp.file("missing.txt"), tmp.file("dangling.txt")));

    QFile truncated(tmp.file("report.csv"));
    const Status t = openForWriting(truncated, QIODevice::WriteOnly | QIODevice::Truncate);
    EXPECT_EQ(t.fault(), Fault::OpenFailed);
    EXPECT_TRUE(t.error().detail.contains("collegamento simbolico")) << qPrintable(t.error().detail);
    QFile appended(tmp.file("VIREO.LOG"));
    EXPECT_FALSE(openForAppend(appended).ok());
    QFile created(tmp.file("dangling.txt"));  // would create the file the link names
    EXPECT_FALSE(openForWriting(created, QIODevice::WriteOnly).ok());
    EXPECT_EQ(tmp.read("precious.txt"), QByteArray("keep me"));
    EXPECT_FALSE(tmp.exists("missing.txt"));

    // A rewrite leaves the link as it stands and says so, with the file and the reason: the link and the file it
    // names keep what they are, and no new version stays beside them.
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("precious.txt")).constData(), 0640), 0);
    const struct stat before = statOf(tmp.file("report.csv"));
    AtomicFile out(tmp.file("report.csv"));
    out.write("new");
    const Status refused = out.commit();
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.error().detail, tmp.file("report.csv") + ": " + kSymbolicLinkRefused);
    EXPECT_EQ(QFileInfo(tmp.file("report.csv")).symLinkTarget(), tmp.file("precious.txt"));
    EXPECT_EQ(statOf(tmp.file("report.csv")).st_ino, before.st_ino);
    EXPECT_EQ(statOf(tmp.file("precious.txt")).st_mode & 07777, 0640u);
    EXPECT_EQ(tmp.read("precious.txt"), QByteArray("keep me"));
    EXPECT_EQ(tmp.leftCopies(), QStringList{});

    // Plain files open as before: appended at the end, truncated when asked.
    tmp.write("plain.txt", "a\r\n");
    QFile plain(tmp.file("plain.txt"));
    ASSERT_TRUE(openForAppend(plain).ok());
    plain.write("b\r\n");
    plain.close();
    EXPECT_EQ(tmp.read("plain.txt"), QByteArray("a\r\nb\r\n"));
    ASSERT_TRUE(openForWriting(plain, QIODevice::WriteOnly | QIODevice::Truncate).ok());
    plain.write("c");
    plain.close();
    EXPECT_EQ(tmp.read("plain.txt"), QByteArray("c"));
}

TEST(SharedFolder, ARewriteKeepsModeAndGroupAndANewFileTakesTheUmask) {
    support::TempWorkFolder tmp;
    const Umask umask(002);
    const auto group = anotherGroup();
    tmp.write("shared.ini", "[Data]\r\n");
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("shared.ini")).constData(), 0660), 0);
    if (group) {
        ASSERT_EQ(::chown(QFile::encodeName(tmp.file("shared.ini")).constData(), uid_t(-1), *group), 0);
    }

    AtomicFile rewrite(tmp.file("shared.ini"));
    rewrite.write("[Data]\r\nA=1\r\n");
    ASSERT_TRUE(rewrite.commit().ok());
    const struct stat kept = statOf(tmp.file("shared.ini"));
    EXPECT_EQ(kept.st_mode & 07777, 0660u);
    if (group) {
        EXPECT_EQ(kept.st_gid, *group);
    } else {
        std::cout << "group kept not checked: this account belongs to no second group\n";
    }

    AtomicFile fresh(tmp.file("new.ini"));
    fresh.write("x");
    ASSERT_TRUE(fresh.commit().ok());
    EXPECT_EQ(statOf(tmp.file("new.ini")).st_mode & 07777, 0664u);
    {
        const Umask strict(077);
        AtomicFile own(tmp.file("own.ini"));
        own.write("x");
        ASSERT_TRUE(own.commit().ok());
    }
    EXPECT_EQ(statOf(tmp.file("own.ini")).st_mode & 07777, 0600u);
}

TEST(SharedFolder, TheOwnFolderIsMadePrivateAndAForeignOrOpenOneIsRefused) {
    support::TempWorkFolder tmp;
    const QString made = tmp.file("made/");
    ASSERT_TRUE(preparePrivateFolder(made).ok());
    EXPECT_EQ(statOf(tmp.file("made")).st_mode & 07777, 0700u);
    EXPECT_TRUE(preparePrivateFolder(made).ok());  // again: already there and ours

    const auto refused = [&](const QString& path, const char* why) {
        const Status st = preparePrivateFolder(path);
        EXPECT_EQ(st.fault(), Fault::Refused) << qPrintable(path);
        if (!st.ok()) {
            EXPECT_TRUE(st.error().detail.contains(QLatin1String(why))) << qPrintable(st.error().detail);
        }
    };
    ASSERT_TRUE(QDir().mkdir(tmp.file("open")));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("open")).constData(), 0777), 0);
    refused(tmp.file("open/"), "puo' essere scritta da altri account");
    ASSERT_TRUE(QFile::link(tmp.file("made"), tmp.file("link")));
    refused(tmp.file("link/"), "non e' una cartella");
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkdir(tmp.file("theirs")));
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("theirs")).constData(), 0700), 0);
        ASSERT_EQ(::chown(QFile::encodeName(tmp.file("theirs")).constData(), 65534, 65534), 0);
        refused(tmp.file("theirs/"), "appartiene a un altro account");
    } else {
        std::cout << "a folder of another account not tried: only root can give one to another account here\n";
    }

    // The session's runtime folder first, else one named after the account in the temporary folder.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(tmp.file("run")));
    EXPECT_EQ(privateFolderPath(), tmp.file("run/winvirfree/"));
    qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(privateFolderPath(), QDir::tempPath() + "/winvirfree-" + QString::number(::geteuid()) + "/");
    if (!runtime.isNull()) qputenv("XDG_RUNTIME_DIR", runtime);
}

namespace {

constexpr gid_t kGroup = 40000;  // the installation's group
constexpr uid_t kOwner = 40001;  // the account that runs the program
constexpr uid_t kOther = 40002;  // another account of the group, which plants links in the shared folder

// The tests that run two accounts as processes of their own need root to take their uids.
#define TWO_ACCOUNTS_OR_SKIP()                                                                                       \
    if (::geteuid() != 0)                                                                                            \
    GTEST_SKIP() << "needs root, to run the two accounts (uids " << kOwner << " and " << kOther << ", group " << kGroup \
                 << ") as processes of their own: not tried"

// `what` done as the account `uid` in `folder`: its exit (0 done, 1 refused) and what it printed. The owner's data
// folder (the secret of its seals) is its own "data" beside the shared one; the other account has none that the
// owner could read.
std::pair<int, QString> as(uid_t uid, const QString& folder, const QStringList& what, const QString& umask = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", QFileInfo(folder).path() + (uid == kOwner ? "/data" : "/other-data"));
    if (!umask.isEmpty()) env.insert("ACCOUNT_UMASK", umask);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SHARED_FOLDER_ACCOUNT), QStringList{QString::number(uid), QString::number(kGroup), folder} + what);
    EXPECT_TRUE(p.waitForFinished(20000)) << qPrintable(what.join(' '));
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, QString::fromLocal8Bit(p.readAllStandardOutput())};
}

void own(const QString& path, uid_t uid, mode_t mode) {
    ASSERT_EQ(::chown(QFile::encodeName(path).constData(), uid, kGroup), 0) << qPrintable(path);
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << qPrintable(path);
}

// The installation's shared folder "shared" (the group's, set-group-ID) beside the owner's private folder "home"
// holding its private file secret.txt and its data folder "data", in a folder every account can pass through.
void installation(const support::TempWorkFolder& tmp) {
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.path()).constData(), 0755), 0);
    ASSERT_TRUE(QDir().mkdir(tmp.file("shared")) && QDir().mkdir(tmp.file("home")) && QDir().mkdir(tmp.file("data")));
    own(tmp.file("shared"), 0, 02775);
    own(tmp.file("home"), kOwner, 0700);
    own(tmp.file("data"), kOwner, 0700);
    tmp.write("home/secret.txt", "secret\r\n");
    own(tmp.file("home/secret.txt"), kOwner, 0600);
}

// The installation with one data file of the owner's, "old\r\n" with `mode`, in the shared folder: that folder.
QString installationWith(const support::TempWorkFolder& tmp, const QString& name, mode_t mode) {
    installation(tmp);
    tmp.write("shared/" + name, "old\r\n");
    own(tmp.file("shared/" + name), kOwner, mode);
    return tmp.file("shared");
}

}  // namespace

// Two accounts of one installation, as the group recipe sets it up: the other account plants links in the shared
// folder to the owner's private file or folder, and every kind of access the program makes there refuses the link,
// tells it (file and reason), and reads or writes nothing through it.
TEST(SharedFolder, LinksPlantedByAnotherAccountAreRefusedByEveryKindOfAccess) {
    TWO_ACCOUNTS_OR_SKIP();
    struct Planted {
        const char* name;
        const char* at;      // the name the other account takes
        const char* target;  // "secret": the owner's private file, "home": the owner's private folder
        QStringList act;     // what the owner's run does
    };
    const Planted kPlanted[] = {
        {"append", "VIREO.LOG", "secret", {"append", "VIREO.LOG"}},
        {"in place", "VIREO.DAT", "secret", {"in place", "VIREO.DAT"}},
        {"read then rewrite", "scadenze.txt", "secret", {"rewrite", "scadenze.txt"}},
        {"copy", "scadenze.txt", "secret", {"copy", "scadenze.txt", "BKManut"}},
        {"backup folder", "BKManut", "home", {"copy", "scadenze.txt", "BKManut"}},
        {"cut back after a kill", "VIREO.SAV", "secret", {"start"}},
    };
    for (const Planted& c : kPlanted) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
        const QString shared = tmp.file("shared"), home = tmp.file("home");
        ASSERT_NO_FATAL_FAILURE(installation(tmp));
        tmp.write("shared/scadenze.txt", "0012,150125,12345,cambio olio\r\n");
        tmp.write("shared/VIREO.SAV", "old\r\n");
        own(shared + "/scadenze.txt", kOwner, 0664);
        own(shared + "/VIREO.SAV", kOwner, 0664);
        if (c.act.first() == "start") {
            // The owner's run killed inside a batch; the other account swaps the file for a link before the start.
            ASSERT_EQ(as(kOwner, shared, {"killed-append", "VIREO.SAV"}).first, 0);
            ASSERT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\nhalf a batch\r\n");
        }
        const QString target = QString::fromLatin1(c.target) == "home" ? home : home + "/secret.txt";
        ASSERT_EQ(as(kOther, shared, {"plant", c.at, target}).first, 0);

        QStringList act = c.act;
        if (act.first() == "in place") act.first() = "inplace";
        const auto [done, told] = as(kOwner, shared, act);
        EXPECT_EQ(done, 1) << qPrintable(told);
        EXPECT_TRUE(told.contains(QLatin1String(c.at)) && told.contains("collegamento simbolico")) << qPrintable(told);
        EXPECT_EQ(tmp.read("home/secret.txt"), "secret\r\n");
        EXPECT_EQ(statOf(home + "/secret.txt").st_mode & 07777, 0600u);
        EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"secret.txt"});
        EXPECT_TRUE(QFileInfo(shared + "/" + c.at).isSymLink()) << "the link stays as it was planted";
        // Nothing of the private file reached a file of the shared folder.
        QDirIterator files(shared, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            QFile f(files.next());
            EXPECT_TRUE(f.open(QIODevice::ReadOnly) && !f.readAll().contains("secret")) << qPrintable(f.fileName());
        }
    }
}

// A change journal is a file any account of the group can write into the working folder, and the next start of
// another account acts on it. It acts only inside the folder, and there with no more rights than every member of the
// group has (a member could take each step by hand); a step that needs its writer's own rights leaves the journal
// whole for its writer's next start, and no change runs meanwhile. A real killed run of another account is taken back.
TEST(SharedFolder, AJournalOfAnotherAccountActsOnlyInsideTheFolderWithItsWritersRights) {
    TWO_ACCOUNTS_OR_SKIP();
    const auto identity = [](const QString& path) {
        const struct stat st = statOf(path);
        return QStringLiteral("%1\t%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
    };
    struct Planted {
        const char* name;
        QString journal;  // %S the owner's private file outside, %P its private file inside; "@...": a real killed run
        bool refused;     // the whole journal set aside
        const char* told; // what the start says
        QByteArray sav = "old\r\n";  // VIREO.SAV after the start
        bool borrowed = false;       // written into a group-writable file of the owner's, as the other account can
        bool waits = false;          // left whole for its writer's start, which ends it
        bool privateGone = false;    // the owner's private.txt removed, as any member may remove it by hand
        bool byHand = false;         // the starting account's own journal, not proven: left whole for its user
    };
    const QString jnl = QStringLiteral("wvfchange-999999-0.jnl");
    const Planted kPlanted[] = {
        {"absolute path, cut back", "A\t1\t0\t%H/secret.txt\t%S\n", true, "fuori dalla cartella"},
        {"dot-dot, cut back", "A\t1\t0\t../home/secret.txt\t%S\n", true, "fuori dalla cartella"},
        {"link in the path, cut back", "A\t1\t0\tsub/secret.txt\t%S\n", true, "collegamento simbolico nel percorso"},
        {"absolute path, replaced", "K\t1\t" + jnl + ".k0\t%H/secret.txt\t%C\n", true, "fuori dalla cartella"},
        {"inside, a file only its owner may write", "A\t1\t0\tprivate.txt\t%P\n", false, "attende una sua esecuzione",
         "old\r\n", false, true},
        {"inside, another account's file removed as made", "A\t0\t0\tprivate.txt\t0\t0\n", false, "", "old\r\n", false,
         false, true},
        {"dot-dot, removed as made", "K\t0\t" + jnl + ".k0\t../home/secret.txt\t0\t0\n", true, "fuori dalla cartella"},
        {"link in the path, replaced", "K\t1\t" + jnl + ".k0\tsub/secret.txt\t%C\n", true, "collegamento simbolico nel percorso"},
        {"step without identity, cut back", "A\t1\t0\tVIREO.SAV\n", true, "passo senza l"},
        {"a real killed run, undone", "@killed-append", false, ""},
        {"a real killed run, decided and finished", "@killed-decided", false, "", "new\r\n"},
        {"a journal the starting account may not read", "A\t1\t0\tprivate.txt\t%P\n", false, "Permission denied",
         "old\r\n", false, true},
        {"inside, put back in a folder only its owner may write", "K\t1\t" + jnl + ".k0\tlocked/file.txt\t%C\n", false,
         "attende una sua esecuzione", "old\r\n", false, true},
        {"the owner's group-writable file made a journal, cut back", "A\t1\t0\tprivate.txt\t%P\n", false,
         "il gruppo non può modificarlo", "old\r\n", true, false, false, true},
        {"the owner's group-writable file made a journal, removed as made", "A\t0\t0\tprivate.txt\t0\t0\n", false, "",
         "old\r\n", true, false, true},
    };
    for (const Planted& c : kPlanted) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
        const QString shared = tmp.file("shared"), home = tmp.file("home");
        ASSERT_NO_FATAL_FAILURE(installation(tmp));
        tmp.write("shared/private.txt", "mine\r\n");
        own(shared + "/private.txt", kOwner, 0600);
        tmp.write("shared/VIREO.SAV", "old\r\n");
        own(shared + "/VIREO.SAV", kOwner, 0664);
        // A folder of the shared one that only the owner can write.
        ASSERT_TRUE(QDir().mkdir(shared + "/locked"));
        own(shared + "/locked", kOwner, 0755);
        tmp.write("shared/locked/file.txt", "mine\r\n");
        own(shared + "/locked/file.txt", kOwner, 0644);
        const bool real = c.journal.startsWith('@');
        if (real) {
            ASSERT_EQ(as(kOther, shared, {c.journal.mid(1), "VIREO.SAV"}).first, 0);
            ASSERT_EQ(tmp.read("shared/VIREO.SAV"), c.journal == "@killed-append" ? "old\r\nhalf a batch\r\n" : "old\r\n");
            // Its journal is writable by its own account alone (the account's umask lets the group write), so it
            // acts with that account's rights.
            const QStringList left = QDir(shared).entryList({"wvfchange-*.jnl"}, QDir::Files);
            ASSERT_EQ(left.size(), 1);
            EXPECT_EQ(statOf(shared + "/" + left[0]).st_mode & 07777, 0644u);
        } else {
            ASSERT_EQ(as(kOther, shared, {"plant", "sub", home}).first, 0);
            ASSERT_EQ(as(kOther, shared, {"write", jnl + ".k0", "planted\r\n"}).first, 0);
            QString steps = c.journal;
            steps.replace("%H", home).replace("%S", identity(home + "/secret.txt"));
            steps.replace("%P", identity(shared + "/private.txt")).replace("%C", identity(shared + "/" + jnl + ".k0"));
            ASSERT_EQ(as(kOther, shared, {"write", jnl, "C\tprova\n" + steps}).first, 0);
        }
        // Left for an account that can read it, and told at every start until then.
        if (QLatin1String(c.told) == QLatin1String("Permission denied")) own(shared + "/" + jnl, kOther, 0600);
        if (c.borrowed) own(shared + "/" + jnl, kOwner, 0664);

        const auto [done, told] = as(kOwner, shared, {"start"});
        EXPECT_EQ(done, real || (c.privateGone && !c.refused) ? 0 : 1) << qPrintable(told);
        EXPECT_TRUE(told.contains(QString::fromUtf8(c.told))) << qPrintable(told);
        if (c.byHand) {
            // Nothing of it taken; its user removes it by hand after a check, and no change runs over it until then.
            EXPECT_TRUE(told.contains("prima di ogni altra modifica")) << qPrintable(told);
            EXPECT_EQ(as(kOwner, shared, {"stored", "VIREO.SAV"}).first, 1);
            ASSERT_EQ(::unlink(QFile::encodeName(shared + "/" + jnl).constData()), 0);
        }
        if (c.waits) {
            // Whole, and no change of the folder runs over it until its writer's start ends it.
            EXPECT_TRUE(told.contains("prima di ogni altra modifica")) << qPrintable(told);
            // The way on named is one that works: only its account, whose start ends it only if its run wrote it;
            // the files shown with what the change did to them.
            if (QLatin1String(c.told) != QLatin1String("Permission denied")) {
                EXPECT_TRUE(told.contains("solo l'account ")) << qPrintable(told);
                EXPECT_TRUE(told.contains(c.journal.startsWith('A') ? "private.txt: 0 byte prima dell'operazione"
                                                                    : "locked/file.txt: versione precedente in"))
                    << qPrintable(told);
            }
            EXPECT_TRUE(QFileInfo::exists(shared + "/" + jnl));
            EXPECT_EQ(as(kOwner, shared, {"stored", "VIREO.SAV"}).first, 1);
            // Its writer's own start cannot prove it either (planted bytes): it stays whole, told, for the user to end.
            const auto [writerDone, writerTold] = as(kOther, shared, {"start"});
            EXPECT_EQ(writerDone, 1);
            EXPECT_TRUE(writerTold.contains("il gruppo non può modificarlo")) << qPrintable(writerTold);
            EXPECT_TRUE(QFileInfo::exists(shared + "/" + jnl));
            ASSERT_EQ(::unlink(QFile::encodeName(shared + "/" + jnl).constData()), 0);  // by hand, after a check
        }
        EXPECT_EQ(tmp.read("home/secret.txt"), "secret\r\n");
        EXPECT_EQ(statOf(home + "/secret.txt").st_mode & 07777, 0600u);
        EXPECT_EQ(QDir(home).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"secret.txt"});
        EXPECT_EQ(QFileInfo::exists(shared + "/private.txt"), !c.privateGone);
        if (!c.privateGone) {
            EXPECT_EQ(tmp.read("shared/private.txt"), "mine\r\n");
        }
        EXPECT_EQ(tmp.read("shared/locked/file.txt"), "mine\r\n");
        EXPECT_EQ(tmp.read("shared/VIREO.SAV"), c.sav);
        EXPECT_EQ(QFileInfo::exists(shared + "/" + jnl + ".rifiutato"), c.refused);
        if (c.refused) {
            EXPECT_TRUE(told.contains(jnl)) << qPrintable(told);
        }
        // Nothing left for the next start.
        EXPECT_FALSE(QFileInfo::exists(shared + "/" + jnl));
        EXPECT_EQ(as(kOwner, shared, {"start"}), std::make_pair(0, QString()));
    }
}

// Another account's run kept the owner's group-readable file (which it may read but not write, so the system gives it
// no second name and the journal copies it), replaced it all the same (the program refuses that; a run that
// ignored the file's rights, or that saw a file it could write then, did not) and was killed: the start puts the copy back with the file's
// mode and group, so the owner still reads its file.
TEST(SharedFolder, AKeptCopyOfAFileTheRunCouldNotWriteGoesBackWithItsModeAndGroup) {
    TWO_ACCOUNTS_OR_SKIP();
    support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
    const QString shared = installationWith(tmp, "VIREO.ULT", 0640);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(as(kOther, shared, {"killed-replace", "VIREO.ULT"}).first, 0);
    ASSERT_EQ(tmp.read("shared/VIREO.ULT"), "new\r\n");

    const auto [done, told] = as(kOther, shared, {"start"});
    EXPECT_EQ(done, 0) << qPrintable(told);
    EXPECT_EQ(tmp.read("shared/VIREO.ULT"), "old\r\n");
    const struct stat st = statOf(shared + "/VIREO.ULT");
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(st.st_gid, kGroup);
    EXPECT_EQ(as(kOwner, shared, {"read", "VIREO.ULT"}), std::make_pair(0, QString("old\n")));  // its text, read by its owner
    EXPECT_EQ(tmp.leftCopies(), QStringList{});
}

// A journal's owner, mode and bytes prove nothing of its writer: the other account plants journal lines in a file
// of the owner's that the owner's run rewrites as it stands (a conversion that keeps the text), so the owner's own
// file with the mode a journal has holds the other account's steps; renamed to a journal's name, the owner's start applies it
// only with what any member of the group may do, and the file that only the owner could write stays whole. The
// owner's own killed run, whose journal its seal proves, is still ended with the owner's rights.
TEST(SharedFolder, AJournalActsWithItsOwnersRightsOnlyWhenItsSealProvesTheOwnersRunWroteIt) {
    TWO_ACCOUNTS_OR_SKIP();
    for (const bool borrowed : {true, false}) {
        SCOPED_TRACE(borrowed ? "the other account's bytes, rewritten by the owner's run" : "the owner's own killed run");
        support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
        const QString shared = tmp.file("shared");
        ASSERT_NO_FATAL_FAILURE(installation(tmp));
        // A folder of the shared one that only the owner can write, and a file there that only the owner can write.
        ASSERT_TRUE(QDir().mkdir(shared + "/privato"));
        own(shared + "/privato", kOwner, 0755);
        tmp.write("shared/privato/conti.txt", "mine\r\n");
        own(shared + "/privato/conti.txt", kOwner, 0644);
        const QString jnl = QStringLiteral("wvfchange-1-0.jnl");
        if (borrowed) {
            const struct stat st = statOf(shared + "/privato/conti.txt");
            const QString steps = QStringLiteral("C\tprova\nA\t1\t0\tprivato/conti.txt\t%1\t%2\n").arg(quint64(st.st_dev)).arg(quint64(st.st_ino));
            ASSERT_EQ(as(kOther, shared, {"write", "storicomovimenti.txt", steps}).first, 0);
            // A run replaces no file it may not write: the other account's bytes stand in a file of the owner's own
            // (however they came there: a line typed for it, an entry merged into a shared list).
            own(shared + "/storicomovimenti.txt", kOwner, 0644);
            ASSERT_EQ(as(kOwner, shared, {"keep", "storicomovimenti.txt"}).first, 0);
            ASSERT_EQ(statOf(shared + "/storicomovimenti.txt").st_uid, kOwner);
            ASSERT_EQ(as(kOther, shared, {"rename", "storicomovimenti.txt", jnl}).first, 0);
        } else {
            ASSERT_EQ(as(kOwner, shared, {"killed-append", "privato/conti.txt"}).first, 0);
            ASSERT_EQ(tmp.read("shared/privato/conti.txt"), "mine\r\nhalf a batch\r\n");
        }
        const QStringList journals = QDir(shared).entryList({"wvfchange-*.jnl"}, QDir::Files);
        ASSERT_EQ(journals.size(), 1);
        const struct stat journal = statOf(shared + "/" + journals[0]);
        EXPECT_EQ(journal.st_uid, kOwner);
        EXPECT_EQ(journal.st_mode & 07777, 0644u);
        EXPECT_EQ(journal.st_nlink, 1u);

        const auto [done, told] = as(kOwner, shared, {"start"});
        EXPECT_EQ(done, borrowed ? 1 : 0) << qPrintable(told);
        EXPECT_EQ(tmp.read("shared/privato/conti.txt"), "mine\r\n");
        if (borrowed) {
            // Not proven, and the rewrite's line ends (CR LF) leave a number with a CR after it: no line of a
            // journal. Nothing of it taken, refused whole and set aside; nothing waits on it.
            EXPECT_TRUE(told.contains("riga non valida") && told.contains(ChangeJournal::kRefusedSuffix)) << qPrintable(told);
            EXPECT_EQ(as(kOwner, shared, {"stored", "storicomovimenti.txt"}).first, 0);
            ASSERT_EQ(::unlink(QFile::encodeName(shared + "/" + journals[0] + ChangeJournal::kRefusedSuffix).constData()), 0);
        }
        EXPECT_EQ(QDir(shared).entryList({"wvfchange-*"}, QDir::Files), QStringList{});

        // A second name given to the owner's journal before its start ended it, put back at the journal's name once
        // the owner has appended again: the journal was marked ended, and cuts back nothing a second time.
        if (!borrowed) {
            ASSERT_EQ(as(kOwner, shared, {"killed-append", "privato/conti.txt"}).first, 0);
            const QString left = QDir(shared).entryList({"wvfchange-*.jnl"}, QDir::Files).value(0);
            ASSERT_EQ(::link(QFile::encodeName(shared + "/" + left).constData(), QFile::encodeName(shared + "/copia").constData()), 0);
            ASSERT_EQ(as(kOwner, shared, {"start"}).first, 0);
            ASSERT_EQ(as(kOwner, shared, {"append", "privato/conti.txt"}).first, 0);
            ASSERT_EQ(as(kOther, shared, {"rename", "copia", left}).first, 0);
            EXPECT_EQ(as(kOwner, shared, {"start"}).first, 0);
            EXPECT_EQ(tmp.read("shared/privato/conti.txt"), "mine\r\na line\r\n");
        }
    }
}


// An account's download killed at its first write (the archive appended to, the replies file made), then the next
// start from anywhere in the group: the same account on another station (its own home folder), another account
// whatever its umask, the same account whose secret another account could read (no proof: the group's rights). Every
// start ends the change whole: the archive cut back, the replies file removed, no journal left. Where only the
// writer's account may change a file, the change waits whole for that account's start, and nothing is stored over it
// meanwhile. Afterwards every account goes on with the files the others make.
TEST(SharedFolder, AKilledChangeIsEndedWholeByAnyStartOfTheGroup) {
    TWO_ACCOUNTS_OR_SKIP();
    struct Start {
        const char* name;
        uid_t uid;          // who starts next
        const char* umask;  // its umask (the killed run's is 022)
        mode_t files;       // the mode of the archive
        bool secretOpen;    // the killed account's secret made readable by the group
        bool waits;         // the change waits for the killed account's own start
    };
    const Start kStarts[] = {
        {"the same account on another station", kOwner, "002", 0660, false, false},
        {"another account, umask 022", kOther, "022", 0660, false, false},
        {"another account, umask 007", kOther, "007", 0660, false, false},
        {"the same account, its secret readable by others", kOwner, "077", 0660, true, false},
        {"another account, an archive only its writer may write", kOther, "002", 0640, false, true},
    };
    for (const Start& c : kStarts) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
        const QString shared = installationWith(tmp, "VIREO.SAV", c.files);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        ASSERT_EQ(as(kOwner, shared, {"killed-page", "VIREO.SAV", "rifoonline.dat"}, "022").first, 0);
        ASSERT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\nhalf a page\r\n");
        // Made under umask 022, still the group's.
        EXPECT_EQ(statOf(shared + "/rifoonline.dat").st_mode & 0777, 0664u);
        EXPECT_EQ(statOf(shared + "/rifoonline.dat").st_gid, kGroup);
        const QString secret = shared + "/wvfsigillo-" + QString::number(kOwner) + ".chiave";
        EXPECT_EQ(statOf(secret).st_mode & 0777, 0600u);
        if (c.secretOpen) {
            ASSERT_EQ(::chmod(QFile::encodeName(secret).constData(), 0644), 0);
        }

        const auto [done, told] = as(c.uid, shared, {"start"}, c.umask);
        if (c.waits) {
            EXPECT_EQ(done, 1);
            EXPECT_TRUE(told.contains("VIREO.SAV: solo l'account che ha scritto il giornale") &&
                        told.contains("prima di ogni altra modifica"))
                << qPrintable(told);
            EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\nhalf a page\r\n");
            EXPECT_TRUE(tmp.exists("shared/rifoonline.dat")) << "nothing of it taken before all of it can be";
            EXPECT_EQ(as(c.uid, shared, {"stored", "VIREO.SAV"}, c.umask).first, 1);
            const auto [ownDone, ownTold] = as(kOwner, shared, {"start"});
            EXPECT_EQ(ownDone, 0) << qPrintable(ownTold);
        } else {
            EXPECT_EQ(done, c.secretOpen ? 1 : 0) << qPrintable(told);
            if (c.secretOpen) {
                EXPECT_TRUE(told.contains(QFileInfo(secret).fileName())) << qPrintable(told);
            }
        }
        EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\n");
        EXPECT_FALSE(tmp.exists("shared/rifoonline.dat"));
        EXPECT_EQ(QDir(shared).entryList({"wvfchange-*", "*.~wvf-*"}, QDir::Files), QStringList{});
        // The next page of either account runs, each on the files the other made.
        EXPECT_EQ(as(c.uid, shared, {"stored", "rifoonline.dat"}, c.umask).first, 0);
        EXPECT_EQ(as(kOther, shared, {"stored", "rifoonline.dat"}, "077").first, 0);
        EXPECT_EQ(as(kOwner, shared, {"stored", "rifoonline.dat"}, "077").first, 0);
        EXPECT_EQ(tmp.read("shared/rifoonline.dat"), "stored\r\nstored\r\nstored\r\n");
    }
}

// Another account's file or link put at the owner's secret's name before the owner's first run there, in a folder
// with the sticky bit where the owner cannot remove it: the owner keeps its secret at a name of its own, so its
// killed change on a file only it may write is still ended whole by its start, the file at the name told. When that
// file goes between a kill and the start, the secret kept elsewhere still proves what it sealed, and no other is made.
TEST(SharedFolder, AFilePutAtTheSecretsNameCostsOnlyANotice) {
    TWO_ACCOUNTS_OR_SKIP();
    for (const char* planted : {"write", "plant"}) {
        SCOPED_TRACE(planted);
        support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
        const QString shared = installationWith(tmp, "VIREO.SAV", 0640);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        own(shared, 0, 03770);
        const QString secret = "wvfsigillo-" + QString::number(kOwner) + ".chiave";
        ASSERT_EQ(as(kOther, shared, {planted, secret, QString(32, 'x')}).first, 0);
        for (const bool plantedStands : {true, false}) {
            SCOPED_TRACE(plantedStands ? "the file stands at the name" : "the file at the name removed");
            ASSERT_EQ(as(kOwner, shared, {"killed-append", "VIREO.SAV"}).first, 0);
            ASSERT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\nhalf a batch\r\n");
            if (!plantedStands) {
                ASSERT_EQ(::unlink(QFile::encodeName(shared + "/" + secret).constData()), 0);
            }
            const auto [done, told] = as(kOwner, shared, {"start"});
            EXPECT_EQ(done, plantedStands ? 1 : 0) << qPrintable(told);
            if (plantedStands) {
                EXPECT_TRUE(told.startsWith("./" + secret + ": ") && told.count('\n') == 1) << qPrintable(told);
            }
            EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\n");
            EXPECT_EQ(QDir(shared).entryList({"wvfchange-*"}, QDir::Files), QStringList{});
            const QStringList kept =
                QDir(shared).entryList({"wvfsigillo-" + QString::number(kOwner) + "-*.chiave"}, QDir::Files);
            ASSERT_EQ(kept.size(), 1);
            EXPECT_EQ(statOf(shared + "/" + kept[0]).st_uid, kOwner);
            EXPECT_EQ(statOf(shared + "/" + kept[0]).st_mode & 07777, 0600u);
        }
        EXPECT_FALSE(QFileInfo::exists(shared + "/" + secret)) << "no second secret made";
    }
}

// Another account holds the owner's left journal (any account that may read it can), so no start can end it: the
// starts say so and nothing is stored over it. Renamed away, later changes store their records; put back, it is out
// of date: set aside and told, never applied over them.
TEST(SharedFolder, ALeftJournalHeldBackIsNeverAppliedOverLaterChanges) {
    TWO_ACCOUNTS_OR_SKIP();
    support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
    const QString shared = installationWith(tmp, "VIREO.SAV", 0640);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ASSERT_EQ(as(kOwner, shared, {"killed-append", "VIREO.SAV"}).first, 0);
    const QString jnl = QDir(shared).entryList({"wvfchange-*.jnl"}, QDir::Files).value(0);
    ASSERT_FALSE(jnl.isEmpty());

    QProcess holder;
    holder.start(QStringLiteral(SHARED_FOLDER_ACCOUNT), {QString::number(kOther), QString::number(kGroup), shared, "hold", jnl});
    ASSERT_TRUE(holder.waitForReadyRead(20000));
    ASSERT_EQ(holder.readAllStandardOutput(), "held\n");
    const auto [done, told] = as(kOwner, shared, {"start"});
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(told.contains(jnl) && told.contains("trattenuto")) << qPrintable(told);
    EXPECT_EQ(as(kOwner, shared, {"stored", "VIREO.SAV"}).first, 1);
    EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\nhalf a batch\r\n");

    // Hidden, later changes store; put back with the lock file's count as it was when the journal was written.
    const QByteArray count = tmp.read("shared/wvfscrittura.lck");
    ASSERT_EQ(as(kOther, shared, {"rename", jnl, "away"}).first, 0);
    EXPECT_EQ(as(kOwner, shared, {"stored", "VIREO.SAV"}).first, 0);
    ASSERT_EQ(as(kOther, shared, {"rename", "away", jnl}).first, 0);
    tmp.write("shared/wvfscrittura.lck", count);
    holder.kill();
    holder.waitForFinished();

    const auto [later, laterTold] = as(kOwner, shared, {"start"});
    EXPECT_EQ(later, 1);
    EXPECT_TRUE(laterTold.contains(jnl) && laterTold.contains("VIREO.SAV: più lungo di quanto")) << qPrintable(laterTold);
    EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\nhalf a batch\r\nstored\r\n");
    EXPECT_TRUE(tmp.exists("shared/" + jnl + ChangeJournal::kStaleSuffix));
    EXPECT_EQ(as(kOwner, shared, {"start"}), std::make_pair(0, QString()));
    EXPECT_EQ(as(kOwner, shared, {"stored", "VIREO.SAV"}).first, 0);
}

// Whatever another member writes as the lock file's count (nothing, a number past every change, the largest number,
// not a number), the owner's killed change whose files are as it left them is ended whole, and the count goes on
// from there without turning round.
TEST(SharedFolder, TheLockFilesCountNeverDecidesWhetherAKilledChangeIsEnded) {
    TWO_ACCOUNTS_OR_SKIP();
    for (const QByteArray count : {"0", "77", "9223372036854775807", "x"}) {
        SCOPED_TRACE(count.constData());
        support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
        const QString shared = installationWith(tmp, "VIREO.SAV", 0640);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        own(shared, 0, 03770);  // sticky: the member can touch neither the journal nor the archive
        ASSERT_EQ(as(kOwner, shared, {"killed-append", "VIREO.SAV"}).first, 0);
        tmp.write("shared/wvfscrittura.lck", "mario\r\n" + count + "\r\n");
        const auto [done, told] = as(kOwner, shared, {"start"});
        EXPECT_EQ(done, 0) << qPrintable(told);
        EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\n");
        EXPECT_EQ(QDir(shared).entryList({"wvfchange-*"}, QDir::Files), QStringList{});
        EXPECT_EQ(as(kOwner, shared, {"stored", "VIREO.SAV"}).first, 0);
        EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\nstored\r\n");
        if (count == "9223372036854775807") {
            EXPECT_TRUE(tmp.read("shared/wvfscrittura.lck").endsWith("\r\n9223372036854775807\r\n"));
        }
    }
}

// A killed change ended by another account where it may not remove the journal (a folder with the sticky bit, or
// one the group may not write): nothing of it taken, and no change runs over it until its own account's start ends
// it; then nothing is left and nothing is told as out of date. A journal with nothing left to do blocks nothing:
// one of an account that no longer exists is told once, with what to do.
TEST(SharedFolder, AJournalAnotherAccountMayNotRemoveWaitsForItsOwnAccountAndOneWithNothingLeftBlocksNothing) {
    TWO_ACCOUNTS_OR_SKIP();
    for (const mode_t folderMode : {mode_t(03770), mode_t(02750)}) {
        SCOPED_TRACE(folderMode == 03770 ? "sticky folder" : "folder the group may not write");
        support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
        const QString shared = installationWith(tmp, "VIREO.SAV", 0660);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        own(shared, folderMode == 03770 ? 0 : kOwner, 03770);
        ASSERT_EQ(as(kOwner, shared, {"killed-append", "VIREO.SAV"}).first, 0);
        own(shared, folderMode == 03770 ? 0 : kOwner, folderMode);
        const auto [done, told] = as(kOther, shared, {"start"});
        EXPECT_EQ(done, 1);
        EXPECT_TRUE(told.contains("non rimovibile") && told.contains("prima di ogni altra modifica")) << qPrintable(told);
        EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\nhalf a batch\r\n");
        const auto [ownDone, ownTold] = as(kOwner, shared, {"start"});
        EXPECT_EQ(ownDone, 0) << qPrintable(ownTold);
        EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\n");
        EXPECT_EQ(QDir(shared).entryList({"wvfchange-*"}, QDir::Files), QStringList{});
        EXPECT_EQ(as(kOwner, shared, {"stored", "VIREO.SAV"}).first, 0);
        // The other account's own change that its run takes back leaves nothing behind, not even a copy of the
        // owner's file it kept.
        if (folderMode == 03770) {
            EXPECT_EQ(as(kOther, shared, {"failed-replace", "VIREO.SAV"}).first, 0);
            EXPECT_EQ(QDir(shared).entryList({"wvfchange-*"}, QDir::Files), QStringList{});
        }
        // Only what the other account cannot have where it may not write (its own secret) is told.
        const auto [later, laterTold] = as(kOther, shared, {"start"});
        EXPECT_TRUE(later == 0 || (folderMode == 02750 && laterTold.startsWith("./wvfsigillo-") && laterTold.count('\n') == 1))
            << qPrintable(laterTold);
    }
    // An account that no longer exists left a journal whose append is at its noted length: nothing to undo.
    constexpr uid_t kGone = 40999;
    for (const mode_t folderMode : {mode_t(02770), mode_t(03770)}) {
        SCOPED_TRACE(folderMode == 03770 ? "gone account, sticky folder" : "gone account, group folder");
        support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
        const QString shared = installationWith(tmp, "VIREO.SAV", 0660);
        ASSERT_FALSE(::testing::Test::HasFatalFailure());
        own(shared, 0, folderMode);
        ASSERT_EQ(as(kGone, shared, {"killed-append", "VIREO.SAV"}).first, 0);
        ASSERT_EQ(::truncate(QFile::encodeName(shared + "/VIREO.SAV").constData(), 5), 0);  // put back by hand
        const auto [done, told] = as(kOther, shared, {"start"});
        EXPECT_EQ(done, folderMode == 03770 ? 1 : 0) << qPrintable(told);
        EXPECT_EQ(QDir(shared).entryList({"wvfchange-*.jnl"}, QDir::Files).size(), folderMode == 03770 ? 1 : 0);
        EXPECT_EQ(as(kOther, shared, {"stored", "rifoonline.dat"}).first, 0);
        EXPECT_EQ(as(kOwner, shared, {"stored", "rifoonline.dat"}).first, 0);
        EXPECT_EQ(tmp.read("shared/VIREO.SAV"), "old\r\n");
    }
}

// In a folder with the sticky bit another account's killed change that had only kept its own file (a second name of
// it, the file not yet replaced) waits for that account, as the journal is its to remove; what the start shows names
// no previous version to put back, since the second name is the file itself. That account's start ends it.
TEST(SharedFolder, ASecondNameOfAFileNotYetReplacedIsNeverShownAsItsPreviousVersion) {
    TWO_ACCOUNTS_OR_SKIP();
    support::TempWorkFolder tmp(support::TempWorkFolder::Reach::EveryAccount);
    const QString shared = installationWith(tmp, "VIREO.SAV", 0660);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    own(shared, 0, 03770);
    tmp.write("shared/theirs.txt", "theirs\r\n");
    own(shared + "/theirs.txt", kOther, 0644);
    ASSERT_EQ(as(kOther, shared, {"killed-keep", "theirs.txt"}).first, 0);
    const QString left = QDir(shared).entryList({"wvfchange-*.jnl"}, QDir::Files).value(0);
    ASSERT_FALSE(left.isEmpty());
    ASSERT_EQ(statOf(shared + "/theirs.txt").st_nlink, 2u);  // the kept copy is a second name of the file

    const auto [done, told] = as(kOwner, shared, {"start"});
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(told.contains("non rimovibile")) << qPrintable(told);
    EXPECT_TRUE(told.contains("theirs.txt: non sostituito dall'operazione, nulla da rimettere") &&
                told.contains(left + ".k0 è un secondo nome dello stesso file"))
        << qPrintable(told);
    EXPECT_FALSE(told.contains("versione precedente in")) << qPrintable(told);

    const auto [writerDone, writerTold] = as(kOther, shared, {"start"});
    EXPECT_EQ(writerDone, 0) << qPrintable(writerTold);
    EXPECT_EQ(QDir(shared).entryList({"wvfchange-*"}, QDir::Files), QStringList{});
    EXPECT_EQ(tmp.read("shared/theirs.txt"), "theirs\r\n");
    EXPECT_EQ(statOf(shared + "/theirs.txt").st_nlink, 1u);
}
