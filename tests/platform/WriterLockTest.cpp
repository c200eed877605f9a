// One writer of a working folder at a time: a change killed half way is ended before another run's change goes on,
// a lock held elsewhere is waited for within its limit and its holder named, and a killed holder frees it at once.
#include "platform/WriterLock.h"

#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"

#include "CrashPoint.h"
#include "FixedClock.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

using platform::ChangeJournal;
using platform::WriterLock;

namespace {

// A download's change of the archive as every download makes it: its lines appended, then decided and finished.
void store(const QString& folder, const QByteArray& lines) {
    ChangeJournal journal(folder, QStringLiteral("scarico"));
    ASSERT_TRUE(journal.begin().ok());
    const auto st = journal.append(folder + "/VIREO.SAV", lines);
    ASSERT_TRUE(st.ok()) << qPrintable(st.error().detail);
    ASSERT_TRUE(journal.finish().ok());
}

}  // namespace

// Run A is killed at each change of its download while run B, already running, stores its own records after the
// kill; then a start. B's records are never cut back with A's, and A's are there once or not at all (its source
// keeps what was not stored).
TEST(WriterLock, AKilledRunsChangeIsEndedBeforeAnotherRunStoresAfterIt) {
    const QByteArray base = "base\r\n", a = "A1\r\nA2\r\n", b = "B1\r\n";
    int undone = 0, kept = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        support::TempWorkFolder tmp;
        tmp.write("VIREO.SAV", base);
        const auto run = support::runKilledAt(tmp.path(), n, [&tmp, &a] { store(tmp.path(), a); });
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        store(tmp.path(), b);
        ChangeJournal::endLeftChanges(tmp.path());  // the next start
        const QByteArray now = tmp.read("VIREO.SAV");
        EXPECT_TRUE(now == base + b || now == base + a + b) << now.constData();
        ++(now == base + b ? undone : kept);
        EXPECT_EQ(tmp.leftCopies(), QStringList{});
    }
    EXPECT_GT(undone, 0);
    EXPECT_GT(kept, 0);
}

// Another process holds the lock: a change waits for it up to the limit and then says who holds it; when that
// process is killed the lock is free at once, with no stale timer, and its line, left in the file, names nobody:
// a hold of another process that wrote no line is told as a holder not known, and so is a run that has let go.
TEST(WriterLock, ALockHeldElsewhereIsWaitedForWithinItsLimitAndNamesOnlyItsCurrentHolder) {
    support::TempWorkFolder tmp;
    support::OtherRun holder(tmp.path(), QStringLiteral("mario su UFFICIO-2, winvirfree (processo 7)"));
    ASSERT_TRUE(holder.holding());

    support::FixedClock clock;
    const auto set = WriterLock::install({&clock, 400, QStringLiteral("luigi su UFFICIO-1"), {}});
    {
        ChangeJournal journal(tmp.path(), QStringLiteral("prova"));
        const auto st = journal.begin();
        EXPECT_EQ(st.fault(), platform::Fault::Busy);
        EXPECT_TRUE(st.error().detail.contains("(mario su UFFICIO-2, winvirfree (processo 7))")) << qPrintable(st.error().detail);
        EXPECT_FALSE(journal.active());
    }
    WriterLock tried;
    EXPECT_EQ(tried.take(tmp.path(), false).fault(), platform::Fault::Busy);

    holder.kill();
    ASSERT_TRUE(tmp.read(WriterLock::kFileName).contains("mario"));  // a killed run's line stays
    {
        support::OtherWriter unnamed(tmp.path());
        ASSERT_TRUE(unnamed.hold());
        const auto st = tried.take(tmp.path(), false);
        EXPECT_EQ(st.fault(), platform::Fault::Busy);
        EXPECT_TRUE(st.error().detail.contains("(detentore sconosciuto)")) << qPrintable(st.error().detail);
        EXPECT_FALSE(st.error().detail.contains("mario")) << qPrintable(st.error().detail);
    }
    WriterLock taken;
    EXPECT_TRUE(taken.take(tmp.path(), false).ok());
    EXPECT_TRUE(tmp.read(WriterLock::kFileName).startsWith("luigi su UFFICIO-1\r\n")) << tmp.read(WriterLock::kFileName).constData();
    // Holds of one process share the lock; the last one let go frees it for others, and names nobody any more.
    WriterLock nested;
    EXPECT_TRUE(nested.take(tmp.path(), false).ok());
    support::OtherWriter other(tmp.path());
    taken.release();
    EXPECT_FALSE(other.lockFree());
    nested.release();
    EXPECT_TRUE(other.lockFree());
    ASSERT_TRUE(other.hold());
    const auto st = tried.take(tmp.path(), false);
    EXPECT_TRUE(st.error().detail.contains("(detentore sconosciuto)")) << qPrintable(st.error().detail);
}

// A run nobody attends waits for a busy folder once: every later take of the run is only tried. A run with a user
// waits at each change (the user acts on each refusal).
TEST(WriterLock, AnUnattendedRunWaitsForABusyFolderOnce) {
    for (const bool unattended : {false, true}) {
        SCOPED_TRACE(unattended);
        support::TempWorkFolder tmp;
        support::OtherWriter other(tmp.path());
        ASSERT_TRUE(other.hold());
        support::FixedClock clock;
        clock.setScale(0.1);
        const auto set = WriterLock::install({&clock, 1000, QStringLiteral("luigi su UFFICIO-1"), {}, unattended});
        for (int change = 0; change < 3; ++change) {
            SCOPED_TRACE(change);
            WriterLock lock;
            const auto st = lock.take(tmp.path());
            ASSERT_EQ(st.fault(), platform::Fault::Busy);
            // A refusal after a wait says how long it was waited for.
            EXPECT_EQ(st.error().detail.contains("da piu' di 1 secondi"), !unattended || change == 0) << qPrintable(st.error().detail);
            EXPECT_EQ(WriterLock::busyFolderMet(), unattended);
        }
    }
}
