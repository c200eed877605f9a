// A change of several files, killed at each of its file changes: a start leaves it undone or finished, never half.
#include "platform/ChangeJournal.h"

#include "platform/AtomicFile.h"
#include "platform/TextFile.h"

#include "CrashPoint.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

using platform::ChangeJournal;

namespace {

// Appends a line to one file, replaces another, and decides before it puts a third one's new version in place.
void change(const QString& folder) {
    ChangeJournal journal(folder, QStringLiteral("prova"));
    ASSERT_TRUE(journal.begin().ok());
    ASSERT_TRUE(journal.appending(folder + "/log.txt").ok());
    ASSERT_TRUE(platform::text::appendBytes(folder + "/log.txt", "two\r\n").ok());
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
        std::erase_if(files, [](const auto& f) { return f.first.contains(".tmp-"); });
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
    ASSERT_TRUE(journal.appending(tmp.file("log.txt")).ok());
    ASSERT_TRUE(platform::text::appendBytes(tmp.file("log.txt"), "two\r\n").ok());
    EXPECT_TRUE(ChangeJournal::endLeftChanges(tmp.path()).isEmpty());
    EXPECT_EQ(tmp.read("log.txt"), "one\r\ntwo\r\n");
    ASSERT_TRUE(journal.undo().ok());
    EXPECT_EQ(tmp.read("log.txt"), "one\r\n");
    EXPECT_EQ(tmp.snapshot().size(), 1u);
}
