// A change of several files, killed at each of its file changes: a start leaves it undone or finished, never half.
#include "platform/ChangeJournal.h"

#include "platform/AccountSeal.h"
#include "platform/AtomicFile.h"
#include "platform/TextFile.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <functional>

#include <sys/stat.h>
#include <memory>

using platform::ChangeJournal;

namespace {

// Appends a line to one file, replaces another, and decides before it puts a third one's new version in place.
void change(const QString& folder) {
    ChangeJournal journal(folder, QStringLiteral("prova"));
    ASSERT_TRUE(journal.begin().ok());
    ASSERT_TRUE(journal.append(folder + "/log.txt", "two\r\n").ok());
    ASSERT_TRUE(journal.keeping(folder + "/list.txt").ok());
    ASSERT_TRUE(platform::text::rewrite(folder + "/list.txt", "new list\n").ok());
    platform::AtomicFile stock(folder + "/stock.txt");
    stock.write("new stock\r\n");
    ASSERT_TRUE(stock.sync().ok());
    ASSERT_TRUE(journal.replacing(stock.tempPath(), folder + "/stock.txt").ok());
    ASSERT_TRUE(journal.decide(QStringLiteral("may be twice")).ok());
    ASSERT_TRUE(stock.commit().ok());
    ASSERT_TRUE(journal.finish().ok());
}

}  // namespace

TEST(ChangeJournal, AKillAtAnyPointIsUndoneOrFinishedByTheNextStart) {
    const std::map<QString, QByteArray> before = {
        {"list.txt", "old list\r\n"}, {"log.txt", "one\r\n"}, {"stock.txt", "old stock\r\n"}};
    const std::map<QString, QByteArray> after = {
        {"list.txt", "new list\r\n"}, {"log.txt", "one\r\ntwo\r\n"}, {"stock.txt", "new stock\r\n"}};
    int undone = 0, finished = 0, noted = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        support::TempWorkFolder tmp;
        for (const auto& [name, bytes] : before) tmp.write(name, bytes);
        const auto run = support::runKilledAt(tmp.path(), n, [&tmp] { change(tmp.path()); });
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) {
            EXPECT_EQ(tmp.snapshot(), after);
            break;
        }
        const auto ended = ChangeJournal::endLeftChanges(tmp.path());
        if (ended.isEmpty()) {
            ++undone;  // killed before the journal held a step
        } else {
            ASSERT_EQ(ended.size(), 1);
            EXPECT_TRUE(ended[0].failures.isEmpty());
            ++(ended[0].finished ? finished : undone);
            noted += !ended[0].note.isEmpty();
        }
        auto files = tmp.snapshot();
        std::erase_if(files, [](const auto& f) { return f.first.contains(platform::kNewVersionMark); });
        EXPECT_TRUE(files == before || files == after) << tmp.changedSince(before).join(", ").toStdString();
        EXPECT_EQ(files == after, !ended.isEmpty() && ended[0].finished);
        EXPECT_TRUE(ChangeJournal::endLeftChanges(tmp.path()).isEmpty());  // ended once
    }
    EXPECT_GT(undone, 3);
    EXPECT_GT(finished, 1);
    EXPECT_GT(noted, 0);
}

TEST(ChangeJournal, AChangeWhoseRunLivesIsLeftAlone) {
    support::TempWorkFolder tmp;
    tmp.write("log.txt", "one\r\n");
    ChangeJournal journal(tmp.path(), QStringLiteral("prova"));
    ASSERT_TRUE(journal.begin().ok());
    ASSERT_TRUE(journal.append(tmp.file("log.txt"), "two\r\n").ok());
    EXPECT_TRUE(ChangeJournal::endLeftChanges(tmp.path()).isEmpty());
    EXPECT_EQ(tmp.read("log.txt"), "one\r\ntwo\r\n");
    ASSERT_TRUE(journal.undo().ok());
    EXPECT_EQ(tmp.read("log.txt"), "one\r\n");
    EXPECT_EQ(tmp.snapshot().size(), 1u);
}

// A journal with a bad sector. Its own run ends the change from what it noted, so the undo is whole. A start that
// cannot read a left journal neither undoes nor finishes part of it: the journal is set aside, never applied later
// to files changed since, and the start says so.
TEST(ChangeJournal, AJournalThatCannotBeReadIsNeverAppliedInPart) {
    using support::FileFault;
    const auto half = [](const QString& folder) -> ChangeJournal* {
        auto* journal = new ChangeJournal(folder, QStringLiteral("prova"));  // left unended, as a kill leaves it
        EXPECT_TRUE(journal->begin().ok());
        EXPECT_TRUE(journal->append(folder + "/log.txt", "two\r\n").ok());
        EXPECT_TRUE(journal->keeping(folder + "/list.txt").ok());
        EXPECT_TRUE(platform::text::rewrite(folder + "/list.txt", "new list\n").ok());
        return journal;
    };
    const std::map<QString, QByteArray> before = {{"list.txt", "old list\r\n"}, {"log.txt", "one\r\n"}};
    {
        SCOPED_TRACE("the run's own undo");
        support::TempWorkFolder tmp;
        for (const auto& [name, bytes] : before) tmp.write(name, bytes);
        std::unique_ptr<ChangeJournal> journal(half(tmp.path()));
        const QString name = QDir(tmp.path()).entryList({"wvfchange-*.jnl"}).value(0);
        const FileFault bad(name, FileFault::Read, 20);
        EXPECT_TRUE(journal->undo().ok());
        EXPECT_EQ(tmp.snapshot(), before);
    }
    {
        SCOPED_TRACE("a start");
        support::TempWorkFolder tmp;
        for (const auto& [name, bytes] : before) tmp.write(name, bytes);
        const auto run = support::runKilledAt(tmp.path(), 1000, [&tmp, &half] {
            half(tmp.path());
            ::raise(SIGKILL);
        });
        ASSERT_EQ(run, support::CrashRun::Killed);
        const QString name = QDir(tmp.path()).entryList({"wvfchange-*.jnl"}).value(0);
        ASSERT_FALSE(name.isEmpty());
        const auto halfDone = tmp.snapshot({name});
        QList<ChangeJournal::Ended> ended;
        {
            const FileFault bad(name, FileFault::Read, 20);
            ended = ChangeJournal::endLeftChanges(tmp.path());
        }
        ASSERT_EQ(ended.size(), 1);
        EXPECT_TRUE(ended[0].unread);
        ASSERT_EQ(ended[0].failures.size(), 1);
        EXPECT_TRUE(ended[0].failures[0].contains(name) &&
                    ended[0].failures[0].contains(FileFault::reason(FileFault::Read)))
            << ended[0].failures[0].toStdString();
        EXPECT_TRUE(tmp.exists(name + ChangeJournal::kUnreadSuffix));
        // Set aside: the next start finds nothing to apply, and the files stay as the kill left them.
        EXPECT_TRUE(ChangeJournal::endLeftChanges(tmp.path()).isEmpty());
        EXPECT_EQ(tmp.snapshot({name + ChangeJournal::kUnreadSuffix}), halfDone);
    }
}

// After the left changes, a start removes the new versions that killed runs left beside their files, and only those:
// not one a live writer holds, not one changed lately, not a user's file that merely looks like one.
TEST(ChangeJournal, AStartRemovesTheNewVersionsKilledRunsLeft) {
    support::TempWorkFolder tmp;
    // Made a moment ago or long ago: a new version that no run holds is a killed run's, and goes at once.
    const QStringList abandoned = {"BKAuto/auto.txt.~wvf-0000a1b2", "VIREO.SAV.~wvf-a1b2c3d4",
                                   "giacenze.txt.~wvf-00x9z000"};
    // The users' own: names of their choosing, a mark without the program's tag, a folder of theirs.
    const QStringList users = {"BKfoto/gita.jpg.tmp-2024x", "VIREO.SAV", "auto.txt.tmp-bozza", "mine.tmp-notes",
                               "notes.~wvf-x", "old.txt.~wvf-abcdefghi", "a.txt.~wvf-0a1b2c3d\n"};
    for (const QString& name : abandoned + users) tmp.write(name, "bytes\r\n");
    platform::AtomicFile live(tmp.file("auto.txt"));
    live.write("being written\r\n");
    ASSERT_TRUE(live.sync().ok());
    ASSERT_TRUE(QFile::link(tmp.file("VIREO.SAV"), tmp.file("link.txt.~wvf-qwertyui")));

    QStringList removed;
    EXPECT_TRUE(ChangeJournal::endLeftChanges(tmp.path(), &removed).isEmpty());
    removed.sort();
    EXPECT_EQ(removed, abandoned);
    QStringList left, kept = users + QStringList{QFileInfo(live.tempPath()).fileName(), "link.txt.~wvf-qwertyui"};
    for (const auto& [name, bytes] : tmp.snapshot()) left.append(name);
    kept.sort();
    EXPECT_EQ(left, kept);
    EXPECT_TRUE(live.commit().ok());
    EXPECT_EQ(tmp.read("auto.txt"), "being written\r\n");
}

// A journal any account of the group could have written into the working folder. Every name it gives must lie
// beneath the folder, reached without a link, and every step must carry the identity of its file; otherwise nothing
// of it is applied: the start says why, sets it aside, and the next start does not read it again.
TEST(ChangeJournal, APlantedJournalActsOnNothingOutsideTheFolder) {
    support::TempWorkFolder tmp;
    const QString outside = tmp.path() + "-fuori";  // beside the working folder
    ASSERT_TRUE(QDir().mkpath(outside));
    const std::unique_ptr<void, std::function<void(void*)>> gone(reinterpret_cast<void*>(1),
                                                                 [&outside](void*) { QDir(outside).removeRecursively(); });
    const QString victim = outside + "/victim.txt";
    {
        QFile f(victim);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly) && f.write("private\r\n") == 9);
    }
    ASSERT_EQ(::chmod(QFile::encodeName(victim).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(outside, tmp.file("sub")));  // a link in the path leads out
    tmp.write("inside.txt", "shared\r\n");
    const auto identity = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &st), 0);
        return QByteArray::number(quint64(st.st_dev)) + '\t' + QByteArray::number(quint64(st.st_ino));
    };
    const QByteArray jnl = "wvfchange-999999-0.jnl";
    const QByteArray away = "../" + QFileInfo(outside).fileName().toUtf8() + "/victim.txt";
    struct Case {
        const char* name;
        QByteArray steps;  // %V: the victim's identity, %I: inside.txt's, %C: the planted copy's
        bool copy;         // a copy planted as the journal's kept version
    };
    const Case kCases[] = {
        {"absolute path, cut back", "A\t1\t0\t" + QFile::encodeName(victim) + "\t%V\n", false},
        {"dot-dot, cut back", "A\t1\t0\t" + away + "\t%V\n", false},
        {"link in the path, cut back", "A\t1\t0\tsub/victim.txt\t%V\n", false},
        {"absolute path, removed as made", "K\t0\t" + jnl + ".k0\t" + QFile::encodeName(victim) + "\t0\t0\n", false},
        {"link in the path, removed as made", "A\t0\t0\tsub/victim.txt\t0\t0\n", false},
        {"absolute path, replaced", "K\t1\t" + jnl + ".k0\t" + QFile::encodeName(victim) + "\t%C\n", true},
        {"dot-dot, replaced", "K\t1\t" + jnl + ".k0\t" + away + "\t%C\n", true},
        {"link in the path, replaced", "K\t1\t" + jnl + ".k0\tsub/victim.txt\t%C\n", true},
        {"step without identity, cut back", "A\t1\t0\tinside.txt\n", false},
        {"step without identity, replaced", "K\t1\t" + jnl + ".k0\tinside.txt\n", true},
        {"another file's name as the kept copy", "K\t1\tinside.txt\tsub/victim.txt\t%I\n", false},
        {"a kept copy's name ending in a line feed", "K\t1\t" + jnl + ".k0%0A\tinside.txt\t%I\n", false},
        {"a new version's name ending in a line feed", "R\tinside.txt.~wvf-0a1b2c3d%0A\tinside.txt\t%I\n", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        if (c.copy) tmp.write(jnl + ".k0", "planted\r\n");
        QByteArray steps = c.steps;
        steps.replace("%V", identity(victim)).replace("%I", identity(tmp.file("inside.txt")));
        if (c.copy) steps.replace("%C", identity(tmp.file(jnl + ".k0")));
        tmp.write(jnl, "C\tprova\n" + steps);
        const auto before = tmp.snapshot({QString(jnl)});

        const auto ended = ChangeJournal::endLeftChanges(tmp.path());
        ASSERT_EQ(ended.size(), 1);
        EXPECT_TRUE(ended[0].refused);
        ASSERT_EQ(ended[0].failures.size(), 1);
        EXPECT_TRUE(ended[0].failures[0].contains(jnl)) << qPrintable(ended[0].failures[0]);
        EXPECT_EQ(tmp.read(jnl + ChangeJournal::kRefusedSuffix), "C\tprova\n" + steps);
        EXPECT_FALSE(tmp.exists(jnl));
        EXPECT_EQ(tmp.snapshot({QString(jnl) + ChangeJournal::kRefusedSuffix}), before);
        QFile f(victim);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly) && f.readAll() == "private\r\n");
        EXPECT_EQ(QFileInfo(victim).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        EXPECT_EQ(QDir(outside).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"victim.txt"});
        // Set aside for good: the next start finds nothing to apply.
        EXPECT_TRUE(ChangeJournal::endLeftChanges(tmp.path()).isEmpty());
        QFile::remove(tmp.file(jnl + ChangeJournal::kRefusedSuffix));
        QFile::remove(tmp.file(jnl + ".k0"));
    }
}

namespace {

// A change of `folder` left by a killed run: `steps` run in a child that is then killed.
void leftBy(const QString& folder, const std::function<void(ChangeJournal&)>& steps) {
    const auto run = support::runKilledAt(folder, 100000, [&] {
        auto* journal = new ChangeJournal(folder, QStringLiteral("prova"));  // never ended: the kill comes first
        if (journal->begin().ok()) steps(*journal);
        ::raise(SIGKILL);
    });
    ASSERT_EQ(run, support::CrashRun::Killed);
}

}  // namespace

// A journal acts only in the working folder it was written in: moved into another one (on the same disk, where its
// seal and identities would still hold), it is refused there and the file it says the change made stays.
TEST(ChangeJournal, AJournalMovedIntoAnotherFolderIsRefusedThere) {
    support::TempWorkFolder tmp, other;
    leftBy(tmp.path(), [&tmp](ChangeJournal& j) {
        ASSERT_TRUE(j.append(tmp.file("made.txt"), "made\r\n").ok());
    });
    const QString jnl = QDir(tmp.path()).entryList({"wvfchange-*.jnl"}).value(0);
    ASSERT_FALSE(jnl.isEmpty());
    ASSERT_TRUE(QFile::rename(tmp.file(jnl), other.file(jnl)));
    other.write("made.txt", "the other folder's own\r\n");

    const auto ended = ChangeJournal::endLeftChanges(other.path());
    ASSERT_EQ(ended.size(), 1);
    EXPECT_TRUE(ended[0].refused);
    EXPECT_TRUE(ended[0].failures.value(0).contains("un'altra cartella di lavoro")) << qPrintable(ended[0].failures.value(0));
    EXPECT_EQ(other.read("made.txt"), "the other folder's own\r\n");

    // A folder's inode beyond the signed range is still read as one: the journal claims a folder that is not this one.
    ASSERT_TRUE(QFile::remove(tmp.file("made.txt")));
    leftBy(tmp.path(), [&tmp](ChangeJournal& j) {
        ASSERT_TRUE(j.append(tmp.file("made.txt"), "made\r\n").ok());
    });
    const QString left = QDir(tmp.path()).entryList({"wvfchange-*.jnl"}).value(0);
    ASSERT_FALSE(left.isEmpty());
    QByteArrayList lines = tmp.read(left).split('\n');
    QByteArrayList first = lines[0].split('\t');
    ASSERT_GE(first.size(), 5);
    first[3] = "9223372036854775809";
    lines[0] = first.mid(0, 5).join('\t');
    tmp.write(left, lines.join('\n'));
    const auto claimed = ChangeJournal::endLeftChanges(tmp.path());
    ASSERT_EQ(claimed.size(), 1);
    EXPECT_TRUE(claimed[0].refused);
    EXPECT_EQ(tmp.read("made.txt"), "made\r\n");
}

// A decided change whose new version went (a sweep took it while the journal was out of sight) is not finished:
// the start says which file was not updated, and never counts it done.
TEST(ChangeJournal, AFinishWhoseNewVersionIsGoneSaysSo) {
    support::TempWorkFolder tmp;
    tmp.write("stock.txt", "old stock\r\n");
    leftBy(tmp.path(), [&tmp](ChangeJournal& j) {
        platform::AtomicFile stock(tmp.file("stock.txt"));
        stock.write("new stock\r\n");
        ASSERT_TRUE(stock.sync().ok());
        ASSERT_TRUE(j.replacing(stock.tempPath(), tmp.file("stock.txt")).ok());
        ASSERT_TRUE(j.decide().ok());
        ::raise(SIGKILL);
    });
    ASSERT_EQ(platform::removeAbandonedVersions(tmp.path()).size(), 1);

    const auto ended = ChangeJournal::endLeftChanges(tmp.path());
    ASSERT_EQ(ended.size(), 1);
    EXPECT_FALSE(ended[0].finished);
    EXPECT_TRUE(ended[0].stale);
    const QString told = ended[0].failures.join('\n');
    EXPECT_TRUE(told.contains("stock.txt: ") && told.contains("non c'è più")) << qPrintable(told);
    EXPECT_EQ(tmp.read("stock.txt"), "old stock\r\n");
}

// A run whose journals cannot be proven (its secret in the folder is readable by others) says so once, with the file
// and the reason; its changes still go on, unsealed.
TEST(ChangeJournal, ARunWithoutItsProofSaysSoOnce) {
    support::TempWorkFolder tmp;
    const QString secret = platform::AccountSeal::keyFileName();
    tmp.write(secret, QByteArray(platform::AccountSeal::kKeyBytes, 'k'));
    ASSERT_EQ(::chmod(QFile::encodeName(tmp.file(secret)).constData(), 0644), 0);
    tmp.write("log.txt", "one\r\n");
    ChangeJournal::takeEnded();  // what earlier holds of this process left to tell
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        {
            ChangeJournal journal(tmp.path(), QStringLiteral("prova"));
            ASSERT_TRUE(journal.begin().ok());
            ASSERT_TRUE(journal.append(tmp.file("log.txt"), "two\r\n").ok());
            ASSERT_TRUE(journal.finish().ok());
        }
        const auto told = ChangeJournal::takeEnded();
        if (run == 0) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].unsealed);
            EXPECT_TRUE(told[0].failures.value(0).contains(tmp.file(secret))) << qPrintable(told[0].failures.value(0));
        } else {
            EXPECT_TRUE(told.isEmpty());
        }
    }
    EXPECT_EQ(tmp.read("log.txt"), "one\r\ntwo\r\ntwo\r\n");
}

// Each station numbers the devices of a shared folder its own way: a change killed on one station is ended from
// another, which knows the change's files by their inodes on the folder's device, and only there.
TEST(ChangeJournal, AChangeOfAnotherStationIsKnownByItsFolderNotByItsDeviceNumbers) {
    struct Case {
        const char* name;
        quint64 folderThere, fileThere;  // the device numbers the other station gave the folder and the file
        QByteArray left;                 // log.txt after the start
    };
    const Case kCases[] = {
        {"the file on the folder's device there", 777001, 777001, "one\r\n"},
        {"the file on another device there", 777001, 777002, "one\r\ntwo\r\n"},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("log.txt", "one\r\n");
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("log.txt")).constData(), 0666), 0);  // any member may cut it
        leftBy(tmp.path(), [&tmp](ChangeJournal& j) {
            ASSERT_TRUE(j.append(tmp.file("log.txt"), "two\r\n").ok());
        });
        const QString jnl = QDir(tmp.path()).entryList({"wvfchange-*.jnl"}).value(0);
        ASSERT_FALSE(jnl.isEmpty());
        struct stat folder {};
        ASSERT_EQ(::stat(QFile::encodeName(tmp.path()).constData(), &folder), 0);
        const QByteArray here = '\t' + QByteArray::number(quint64(folder.st_dev)) + '\t';
        QByteArrayList lines = tmp.read(jnl).split('\n');
        for (QByteArray& line : lines) {
            if (line.startsWith("C\t")) line.replace(here, '\t' + QByteArray::number(c.folderThere) + '\t');
            if (line.startsWith("A\t")) line.replace(here, '\t' + QByteArray::number(c.fileThere) + '\t');
        }
        tmp.write(jnl, lines.join('\n'));

        const auto ended = ChangeJournal::endLeftChanges(tmp.path());
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(tmp.read("log.txt"), c.left);
        EXPECT_EQ(ended[0].failures.isEmpty(), c.left == "one\r\n") << qPrintable(ended[0].failures.join("|"));
    }
}

// A journal is read strictly: a number that is not all digits within its field's range, or a field missing, makes it
// no journal of this program. It is refused whole and set aside, and the file it names stays as it is; the same
// journal with a true number is applied (the file cut back to the length noted).
TEST(ChangeJournal, AJournalWithALineItCannotReadWhollyIsRefusedWhole) {
    struct Case {
        const char* name;
        QByteArray size;  // the A line's length of a.txt before the change
        QByteArray rest;  // after the A line
        bool applied;
    };
    const Case kCases[] = {
        {"a true length", "4", "", true},
        {"a length with a letter after it", "4x", "", false},
        {"a length with a letter before it", "x4", "", false},
        {"no length", "", "", false},
        {"a negative length", "-4", "", false},
        {"a length past every file", "9223372036854775808", "", false},
        {"a length with a blank", " 4", "", false},
        {"a noted length that is no number", "4", "L\ta.txt\t6x\n", false},
        {"a noted length of a file not appended to", "4", "L\tb.txt\t6\n", false},
        {"a field too many", "4", "D\tnote\textra\n", false},
        {"a field missing", "4", "K\t1\twvfchange-999999-0.jnl.k0\ta.txt\t5\n", false},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("a.txt", "one\r\ntwo");
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("a.txt")).constData(), 0666), 0);  // any member may cut it
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(tmp.file("a.txt")).constData(), &st), 0);
        const QByteArray jnl = "wvfchange-999999-0.jnl";
        const QByteArray text = "C\tprova\nA\t1\t" + c.size + "\ta.txt\t" + QByteArray::number(quint64(st.st_dev)) + '\t' +
                                QByteArray::number(quint64(st.st_ino)) + '\n' + c.rest;
        tmp.write(jnl, text);

        const auto ended = ChangeJournal::endLeftChanges(tmp.path());
        ASSERT_EQ(ended.size(), 1);
        EXPECT_EQ(ended[0].refused, !c.applied);
        EXPECT_EQ(tmp.read("a.txt"), c.applied ? "one\r" : "one\r\ntwo");
        if (!c.applied) {
            EXPECT_TRUE(ended[0].failures.value(0).contains("riga non valida")) << qPrintable(ended[0].failures.join("|"));
            EXPECT_EQ(tmp.read(jnl + ChangeJournal::kRefusedSuffix), text);
        }
        EXPECT_FALSE(tmp.exists(jnl));
    }
}

// Journals any account of the group can plant, more and larger than a run writes: one past the bound is refused
// unread; a start reads only so much of them, tells the rest by their count and leaves them, whole, for a later start
// (no change runs over them meanwhile). Nothing they name is touched.
TEST(ChangeJournal, PlantedJournalsPastTheBoundsAreRefusedUnreadAndAStartReadsOnlySoMuch) {
    support::TempWorkFolder tmp;
    tmp.write("a.txt", "one\r\ntwo\r\n");
    // Two hundred of a mebibyte each (sparse: nothing to write).
    for (int n = 0; n < 200; ++n) {
        const QString name = tmp.file(QStringLiteral("wvfchange-7%1-0.jnl").arg(n, 3, 10, QLatin1Char('0')));
        tmp.write(QFileInfo(name).fileName(), "C\tprova\n");
        ASSERT_EQ(::truncate(QFile::encodeName(name).constData(), 1 << 20), 0);
    }
    auto ended = ChangeJournal::endLeftChanges(tmp.path());
    EXPECT_EQ(ended.size(), 200);
    EXPECT_TRUE(std::all_of(ended.begin(), ended.end(), [](const auto& e) {
        return e.refused && e.failures.value(0).contains("troppo grande") && e.failures.value(0).contains("non letto");
    }));
    EXPECT_EQ(QDir(tmp.path()).entryList({"wvfchange-*.jnl"}).size(), 0);
    EXPECT_EQ(QDir(tmp.path()).entryList({"wvfchange-*.rifiutato"}).size(), 200);
    for (const QString& aside : QDir(tmp.path()).entryList({"wvfchange-*.rifiutato"})) QFile::remove(tmp.file(aside));

    // Within the bound, but more of them than a start reads: each refused for its last line, the ones past what the
    // start reads left for the next one, told once by their count.
    const QByteArray line = "L\ta.txt\t10\n";
    const QByteArray body = "C\tprova\nA\t1\t10\ta.txt\t1\t1\n" +
                            line.repeated((ChangeJournal::kLargestJournal - 64) / line.size()) + "L\ta.txt\tdieci\n";
    ASSERT_LE(body.size(), ChangeJournal::kLargestJournal);
    constexpr int kPlanted = 60;
    for (int n = 0; n < kPlanted; ++n) tmp.write(QStringLiteral("wvfchange-8%1-0.jnl").arg(n, 3, 10, QLatin1Char('0')), body);
    int refused = 0, starts = 0;
    while (!QDir(tmp.path()).entryList({"wvfchange-*.jnl"}).isEmpty() && starts < 10) {
        ++starts;
        ended = ChangeJournal::endLeftChanges(tmp.path());
        for (const auto& e : ended) {
            refused += e.refused;
            if (e.deferred) {
                EXPECT_TRUE(e.waiting && e.failures.value(0).contains("non letti")) << qPrintable(e.failures.join("|"));
            }
        }
        if (starts == 1) {
            EXPECT_LT(refused, kPlanted);
            EXPECT_EQ(std::count_if(ended.begin(), ended.end(), [](const auto& e) { return e.deferred; }), 1);
        }
    }
    EXPECT_EQ(refused, kPlanted);
    EXPECT_GT(starts, 1);
    EXPECT_EQ(tmp.read("a.txt"), "one\r\ntwo\r\n");
}

// A journal of this version says in its first line that every append notes its length before it writes: an append
// that noted none wrote nothing, so the bytes past its start are another change's, never cut back, whatever count
// another account left in the lock file.
TEST(ChangeJournal, AnAppendThatNotedNoLengthInAJournalThatNotesThemCutsNothing) {
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked ? "marked" : "of an earlier version");
        support::TempWorkFolder tmp;
        tmp.write("a.txt", "one\r\ntwo");
        ASSERT_EQ(::chmod(QFile::encodeName(tmp.file("a.txt")).constData(), 0666), 0);
        struct stat st {}, folder {};
        ASSERT_EQ(::stat(QFile::encodeName(tmp.file("a.txt")).constData(), &st), 0);
        ASSERT_EQ(::stat(QFile::encodeName(tmp.path()).constData(), &folder), 0);
        const QByteArray jnl = "wvfchange-999999-0.jnl";
        tmp.write(jnl, "C\tprova\t-1\t" + QByteArray::number(quint64(folder.st_ino)) + '\t' +
                           QByteArray::number(quint64(folder.st_dev)) + (marked ? "\tL\n" : "\n") + "A\t1\t4\ta.txt\t" +
                           QByteArray::number(quint64(st.st_dev)) + '\t' + QByteArray::number(quint64(st.st_ino)) + '\n');
        ChangeJournal::endLeftChanges(tmp.path());
        if (marked) EXPECT_EQ(tmp.read("a.txt"), "one\r\ntwo");
        else EXPECT_EQ(tmp.read("a.txt"), "one\r");  // no place noted: the old rule undoes the append
        EXPECT_FALSE(tmp.exists(jnl));
    }
}
