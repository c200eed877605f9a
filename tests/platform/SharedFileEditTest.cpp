#include "platform/SharedFileEdit.h"

#include "OtherWriter.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

namespace {

QString codeOf(const QString& line) { return line.section(QLatin1Char(','), 0, 0).trimmed(); }

// The next four-digit code after the highest any entry holds.
QString nextCode(const QString& line, const QSet<QString>& held) {
    int most = 0;
    for (const QString& k : held) most = std::max(most, k.toInt());
    return QStringLiteral("%1").arg(most + 1, 4, 10, QLatin1Char('0')) + line.mid(line.indexOf(QLatin1Char(',')));
}

struct MergeCase {
    const char* name;
    QStringList base, mine, theirs;
    QStringList lines, conflicts;
};

struct LineCase {
    const char* name;
    QList<platform::LineChange> changes;
    QStringList theirs, lines, conflicts;
    QStringList read = {};  // the lines as the window read them, when not `theirs`
};

// The same lines and conflicts whatever the order of the batch.
void expectApplied(const LineCase& c) {
    SCOPED_TRACE(c.name);
    const QList<platform::LineChange> reversed(c.changes.rbegin(), c.changes.rend());
    for (const auto& batch : {c.changes, reversed}) {
        const auto m = platform::applyLineChanges(c.read.isEmpty() ? c.theirs : c.read, c.theirs, batch, Qt::CaseInsensitive);
        EXPECT_EQ(m.lines, c.lines);
        EXPECT_EQ(m.conflicts, c.conflicts);
        EXPECT_EQ(m.changed, m.lines != c.theirs);
    }
}

}  // namespace

// The window read `base`, its user made `mine`, another station saved `theirs` meanwhile.
TEST(SharedFileEdit, AWindowsChangesGoOntoTheFileAsItIsNow) {
    const MergeCase cases[] = {
        {"both add: distinct codes", {"0007,A"}, {"0007,A", "0008,MINE"}, {"0007,A", "0008,THEIRS"},
         {"0007,A", "0008,THEIRS", "0009,MINE"}, {}},
        {"my delete keeps their add", {"0007,A", "0008,B"}, {"0007,A"}, {"0007,A", "0008,B", "0009,C"},
         {"0007,A", "0009,C"}, {}},
        {"my edit beside their edit", {"0007,A", "0008,B"}, {"0007,A2", "0008,B"}, {"0007,A", "0008,B3"},
         {"0007,A2", "0008,B3"}, {}},
        {"same entry edited: theirs kept, told", {"0007,A"}, {"0007,MINE"}, {"0007,THEIRS"},
         {"0007,THEIRS"}, {"0007"}},
        {"edited here, removed there: stays removed, told", {"0007,A", "0008,B"}, {"0007,MINE", "0008,B"}, {"0008,B"},
         {"0008,B"}, {"0007"}},
        {"removed here, edited there: kept, told", {"0007,A"}, {}, {"0007,THEIRS"}, {"0007,THEIRS"}, {"0007"}},
        {"the same change on both", {"0007,A"}, {"0007,B"}, {"0007,B"}, {"0007,B"}, {}},
        {"lines without a key untouched", {"", "0007,A"}, {"0007,A", "0008,N"}, {"", "0007,A"},
         {"", "0007,A", "0008,N"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = platform::mergeKeyedLines(c.base, c.mine, c.theirs, codeOf, nextCode);
        EXPECT_EQ(m.lines, c.lines);
        EXPECT_EQ(m.conflicts, c.conflicts);
        EXPECT_EQ(m.changed, m.lines != c.theirs);
    }
}

// An entry is the line the window read: `mine[i]` is what the window made of `base[i]`, the rest are new entries.
TEST(SharedFileEdit, AnEntryStaysOneEntryThroughAKeyChange) {
    const MergeCase cases[] = {
        {"my key change moves the entry", {"0007,A", "0008,B"}, {"0009,A", "0008,B"}, {"0007,A", "0008,B"},
         {"0009,A", "0008,B"}, {}},
        {"two entries swap keys", {"0007,A", "0008,B"}, {"0008,A", "0007,B"}, {"0007,A", "0008,B"},
         {"0008,A", "0007,B"}, {}},
        {"key change against an edit: theirs stands, told", {"0007,A"}, {"0009,A"}, {"0007,A BLU"},
         {"0007,A BLU"}, {"0007"}},
        {"key change against a key change: theirs stands, told", {"0007,A"}, {"0010,A"}, {"0009,A2"},
         {"0009,A2"}, {"0007"}},
        {"key change against a removal: stays removed, told", {"0007,A", "0008,B"}, {"0009,A", "0008,B"}, {"0008,B"},
         {"0008,B"}, {"0007"}},
        {"the same key change on both", {"0007,A"}, {"0009,A"}, {"0009,A"}, {"0009,A"}, {}},
        {"removed on both", {"0007,A", "0008,B"}, {"", "0008,B"}, {"0008,B"}, {"0008,B"}, {}},
        {"onto a key another station took: told, the entry stays", {"0007,A"}, {"0009,A"}, {"0007,A", "0009,N"},
         {"0007,A", "0009,N"}, {"0007"}},
        {"a chain behind a move that cannot land stays too", {"0007,A", "0008,B"}, {"0008,A", "0009,B"},
         {"0007,A", "0008,B", "0009,N"}, {"0007,A", "0008,B", "0009,N"}, {"0007", "0008"}},
        {"new entries: only the one whose key was taken moves, onto a key nobody holds",
         {"0001,A"}, {"0001,A", "0003,X", "0004,Y"}, {"0001,A", "0003,N"},
         {"0001,A", "0003,N", "0005,X", "0004,Y"}, {}},
        {"a new entry never lands on an entry the window edits", {"0001,A", "0005,E"}, {"0001,A", "0005,E2", "0002,X"},
         {"0001,A", "0002,N"}, {"0001,A", "0002,N", "0006,X"}, {"0005"}},
        {"delete and add again", {"0007,A"}, {"", "0007,A2"}, {"0007,A"}, {"0007,A2"}, {}},
        {"lines the window did not read stay once", {"0007,A"}, {"0007,A"}, {"note", "0007,A", "note"},
         {"note", "0007,A", "note"}, {}},
        // A removal against an entry moved elsewhere: the entry stands under its new key, and the user is told.
        {"removed here, key changed there: told", {"0007,A", "0008,B"}, {"", "0008,B"}, {"0009,A", "0008,B"},
         {"0009,A", "0008,B"}, {"0007"}},
        {"removed here, key and text changed there: told", {"0007,A"}, {""}, {"0009,Z"}, {"0009,Z"}, {"0007"}},
        {"removed on both, an edit of another entry there", {"0007,A", "0008,B"}, {"", "0008,B"}, {"0008,B2"},
         {"0008,B2"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto m = platform::mergeEntries(c.base, c.mine, c.theirs, codeOf, nextCode);
        EXPECT_EQ(m.lines, c.lines);
        EXPECT_EQ(m.conflicts, c.conflicts);
        EXPECT_EQ(m.changed, m.lines != c.theirs);
    }
}

// Lines without a key: the window's changes as (line read, line wanted) pairs, onto what another station saved.
TEST(SharedFileEdit, ChangesOfLinesWithoutAKeyGoOntoTheFileAsItIsNow) {
    const LineCase cases[] = {
        {"my add beside their add", {{"", "0012,A"}}, {"0014,GOMME"}, {"0014,GOMME", "0012,A"}, {}},
        {"my delete keeps their add", {{"0012,A", ""}}, {"0012,A", "0014,GOMME"}, {"0014,GOMME"}, {}},
        {"my replace in place, letter case aside", {{"0012,a", "0012,B"}}, {"0012,A", "0014,G"}, {"0012,B", "0014,G"}, {}},
        {"replaced there: theirs kept, told", {{"0012,A", "0012,B"}}, {"0012,C"}, {"0012,C"}, {"0012,A"}},
        {"removed there, my edit: not put back, told; the next change still goes",
         {{"0012,A", "0012,B"}, {"0013,X", "0013,Y"}}, {"0013,X"}, {"0013,Y"}, {"0012,A"}},
        {"removed there, my delete: the same change", {{"0012,A", ""}}, {"0014,G"}, {"0014,G"}, {}, {"0012,A", "0014,G"}},
        {"changed there, my delete: told", {{"0012,A", ""}}, {"0012,B"}, {"0012,B"}, {"0012,A"}, {"0012,A"}},
        {"replaced by a line that stands: one of it", {{"0012,A", "0013,B"}}, {"0012,A", "0013,B"}, {"0013,B"}, {}},
        {"added line that stands: not twice", {{"", "0013,b"}}, {"0013,B"}, {"0013,B"}, {}},
        {"the same change on both", {{"0012,A", "0012,B"}, {"", "0013,N"}}, {"0012,B", "0013,N"}, {"0012,B", "0013,N"}, {}},
    };
    for (const auto& c : cases) expectApplied(c);
}

// The changes of one action apply as one, in whatever order they come: every line is found in the file as it is,
// then all are replaced together, so a line the batch moves away makes no duplicate of a line it writes.
TEST(SharedFileEdit, ABatchOfLineChangesAppliesAsOneInAnyOrder) {
    const LineCase cases[] = {
        {"a chain: a to c, c to d", {{"a", "c"}, {"c", "d"}}, {"a", "b", "c", "d"}, {"c", "b", "d"}, {}},
        {"two deadlines of one type moved by their distance",
         {{"7,010000,T", "7,015000,T"}, {"7,015000,T", "7,020000,T"}}, {"7,010000,T", "7,015000,T"},
         {"7,015000,T", "7,020000,T"}, {}},
        {"a swap", {{"a", "b"}, {"b", "a"}}, {"a", "b"}, {"b", "a"}, {}},
        {"two equal lines moved alike: one of it", {{"a", "b"}, {"a", "b"}}, {"a", "a"}, {"b"}, {}},
        {"onto a line that stays: one of it", {{"a", "b"}, {"c", "d"}}, {"a", "b", "c"}, {"b", "d"}, {}},
        {"two onto one line: one of it", {{"a", "x"}, {"b", "x"}}, {"a", "b"}, {"x"}, {}},
        {"added where the batch moves the line away", {{"", "c"}, {"c", "d"}}, {"c"}, {"d", "c"}, {}},
        {"one source gone: the rest still goes", {{"a", "c"}, {"c", "d"}}, {"b", "c"}, {"b", "d"}, {"a"}},
    };
    for (const auto& c : cases) expectApplied(c);
}

TEST(SharedFileEdit, TheEditReadsTheFileUnderTheLockAndWritesOnlyWhenAsked) {
    support::TempWorkFolder tmp;
    const QString file = tmp.file("lista.txt");
    tmp.write("lista.txt", "0007,A\r\n0008,B\r\n");
    // What the file holds when the lock is taken is what the edit sees: a station's save after the window read it.
    auto saved = platform::editLinesUnderLock(
        tmp.path(), file,
        [](QStringList& lines) -> platform::Result<bool> {
            lines << QStringLiteral("0009,C");
            return true;
        },
        1 << 16);
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(tmp.read("lista.txt"), QByteArray("0007,A\r\n0008,B\r\n0009,C\r\n"));
    EXPECT_EQ(saved.value().size(), 3);

    // Nothing to write, or a refusal: the file stays as it is.
    tmp.write("lista.txt", "0007,A\n");
    for (const bool refuse : {false, true}) {
        auto r = platform::editLinesUnderLock(
            tmp.path(), file,
            [refuse](QStringList& lines) -> platform::Result<bool> {
                lines.clear();
                if (refuse) return platform::failure(platform::Fault::Refused, QStringLiteral("no"));
                return false;
            },
            1 << 16);
        EXPECT_EQ(r.ok(), !refuse);
        EXPECT_EQ(tmp.read("lista.txt"), QByteArray("0007,A\n"));
    }

    // A file larger than its bound is never rewritten from part of it.
    tmp.write("lista.txt", QByteArray(100, 'x'));
    auto big = platform::editLinesUnderLock(tmp.path(), file, [](QStringList&) -> platform::Result<bool> { return true; }, 50);
    EXPECT_FALSE(big.ok());
    EXPECT_EQ(tmp.read("lista.txt"), QByteArray(100, 'x'));

    // Lines that would make the file pass its bound are refused before anything is written, the file and the
    // length told: every later load would refuse the file.
    tmp.write("lista.txt", "0007,A\r\n");
    auto past = platform::editLinesUnderLock(
        tmp.path(), file,
        [](QStringList& lines) -> platform::Result<bool> {
            lines << QString(41, u'y');  // 8 + 43 bytes: one past the bound
            return true;
        },
        50);
    ASSERT_FALSE(past.ok());
    EXPECT_TRUE(past.error().detail.contains(QStringLiteral("lista.txt")) && past.error().detail.contains(QStringLiteral("al massimo 50")));
    EXPECT_EQ(tmp.read("lista.txt"), QByteArray("0007,A\r\n"));

    // A missing file is an empty list, created by the save.
    auto made = platform::editLinesUnderLock(
        tmp.path(), tmp.file("nuovo.txt"),
        [](QStringList& lines) -> platform::Result<bool> {
            EXPECT_TRUE(lines.isEmpty());
            lines << QStringLiteral("01,X");
            return true;
        },
        1 << 16);
    ASSERT_TRUE(made.ok());
    EXPECT_EQ(tmp.read("nuovo.txt"), QByteArray("01,X\r\n"));
}

TEST(SharedFileEdit, ALockHeldElsewhereLeavesTheFileAsItIs) {
    support::TempWorkFolder tmp;
    tmp.write("lista.txt", "0007,A\r\n");
    support::OtherWriter other(tmp.path());
    ASSERT_TRUE(other.hold());
    bool applied = false;
    auto r = platform::editLinesUnderLock(
        tmp.path(), tmp.file("lista.txt"),
        [&](QStringList&) -> platform::Result<bool> {
            applied = true;
            return true;
        },
        1 << 16);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.fault(), platform::Fault::Busy);
    EXPECT_FALSE(applied);
}
