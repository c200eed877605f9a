#include "archive/RecordReader.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"

#include "FileFault.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

using archive::RecordReader;

namespace {

struct Read {
    qint64 offset;
    QString text;
    bool ended;
    bool operator==(const Read&) const = default;
};

void PrintTo(const Read& r, std::ostream* os) {
    *os << "{" << r.offset << ", \"" << r.text.toStdString() << "\", " << (r.ended ? "ended" : "not ended") << "}";
}

std::vector<Read> readAll(const QString& path, qint64* position = nullptr, qint64 from = 0, qint64 to = -1,
                          QString* failure = nullptr) {
    RecordReader r;
    EXPECT_TRUE(r.open(path, from, to).ok());
    std::vector<Read> got;
    for (RecordReader::Line line; r.next(line);) got.push_back({line.offset, line.text, line.ended});
    if (position) *position = r.position();
    if (failure) *failure = r.status().ok() ? QString() : r.status().error().detail;
    return got;
}

}  // namespace

TEST(RecordReader, GivesEachLineWithItsOffsetAndEnd) {
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<Read> lines;
        qint64 badSector = -1;  // a read error from this byte on: the lines before it, then the error
        int failures = 0;       // the sector fails only that many reads (0: every one), as a disk that a retry gets through
    };
    const Case cases[] = {
        {"CR LF, LF and a last line without end", "a\r\nbc\nd", {{0, "a", true}, {3, "bc", true}, {6, "d", false}}},
        {"empty lines", "\r\n\n\r\n", {{0, "", true}, {2, "", true}, {3, "", true}}},
        // A CR alone ends a line as CR LF and LF do; a byte-order mark is no text, the first line starts after it.
        {"CR without its LF", "a\rb\r\nc\r", {{0, "a", true}, {2, "b", true}, {5, "c", true}}},
        {"a CR alone before a CR LF", "a\r\r\nb", {{0, "a", true}, {2, "", true}, {4, "b", false}}},
        {"a byte-order mark", "\xEF\xBB\xBF" "a\r\nb", {{3, "a", true}, {6, "b", false}}},
        {"a mark alone", "\xEF\xBB\xBF", {}},
        {"Windows-1252 bytes", "\x80\x9F\xE0\r\n", {{0, QStringLiteral("\u20AC\u0178\u00E0"), true}}},
        {"empty file", "", {}},
        // An over-long line is one damaged line, of which the first kKeep characters are kept.
        {"kept length and LF", QByteArray(1024, 'a') + "\nb", {{0, QString(1024, 'a'), true}, {1025, "b", false}}},
        {"kept length and CR LF", QByteArray(1024, 'a') + "\r\n", {{0, QString(1024, 'a'), true}}},
        {"one byte too long", QByteArray(1025, 'a') + "\r\nb", {{0, QString(1024, 'a'), true}, {1027, "b", false}}},
        {"a CR alone at the last kept character", QByteArray(1023, 'a') + "\r" + QByteArray(9, 'b') + "\r\n",
         {{0, QString(1023, 'a'), true}, {1024, QString(9, 'b'), true}}},
        {"a CR alone after an over-long line", QByteArray(2000, 'a') + "\rb", {{0, QString(1024, 'a'), true}, {2001, "b", false}}},
        {"over-long last line without end", QByteArray(3000, 'c'), {{0, QString(1024, 'c'), false}}},
        // A line a read error cuts is not given, not even as a last line without end: it would pass for damaged.
        {"read error inside a line", "a\r\nbc\r\nd\r\n", {{0, "a", true}}, 4},
        {"read error where a line starts", "a\r\nbc\r\nd\r\n", {{0, "a", true}}, 3},
        {"read error between CR and LF", "a\r\nbc\r\nd\r\n", {{0, "a", true}}, 6},
        {"read error at the end of the file", "a\r\nbc\r\nd", {{0, "a", true}, {3, "bc", true}}, 8},
        {"read error at the first byte", "a\r\n", {}, 0},
        // The look for a byte-order mark is a read like any other: failed once, it is no "no mark".
        {"read error once where the mark is looked for", "\xEF\xBB\xBF" "a\r\n", {}, 0, 1},
        {"read error inside an over-long line", QByteArray(3000, 'c') + "\r\nd\r\n", {}, 2000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("vireo.sav", c.file);
        std::optional<support::FileFault> badSector;
        if (c.badSector >= 0) badSector.emplace("VIREO.SAV", support::FileFault::Read, c.badSector);
        if (badSector && c.failures > 0) badSector->failOnly(c.failures);
        qint64 position = -1;
        QString failure;
        EXPECT_EQ(readAll(tmp.file("vireo.sav"), &position, 0, -1, &failure), c.lines);
        if (c.badSector < 0) {
            EXPECT_EQ(position, c.file.size());
            EXPECT_EQ(failure, QString());
        } else {
            EXPECT_EQ(failure, tmp.file("vireo.sav") + ": " + support::FileFault::reason(support::FileFault::Read));
        }
    }
}

// Lines of every length up to well past the kept part, CR LF, LF and CR-alone ends, accented and 0x80-0x9F bytes,
// over several reads of the file, a CR LF split between two reads and a CR alone ending one: both readers give what a plain split of the
// whole file gives.
TEST(RecordReader, BigFileReadsAsAPlainSplit) {
    QByteArray file;
    std::vector<qsizetype> starts;
    quint32 seed = 12345;
    const auto random = [&seed](quint32 below) { return (seed = seed * 1103515245u + 12345u) / 65536u % below; };
    constexpr qsizetype kRead = platform::kReadBlock;  // the readers' read size
    while (file.size() < 300 * 1024) {
        starts.push_back(file.size());
        if (file.size() <= kRead - 51 && file.size() + 3200 > kRead) {
            // A short line whose CR LF is split between the first two reads of the file.
            file.append(QByteArray(kRead - 51 - file.size(), 'y') + '\n');
            starts.push_back(file.size());
            file.append(QByteArray(49, 'x') + "\r\n");
            continue;
        }
        if (file.size() <= 2 * kRead - 51 && file.size() + 3200 > 2 * kRead) {
            // A short line ended by a CR alone that is the last byte of the second read.
            file.append(QByteArray(2 * kRead - 51 - file.size(), 'y') + '\n');
            starts.push_back(file.size());
            file.append(QByteArray(49, 'x') + "\r");
            starts.push_back(file.size());
            file.append("z\r\n");
            continue;
        }
        const quint32 length = random(8) == 0 ? random(3000) : random(120);
        for (quint32 i = 0; i < length; ++i) {
            const quint32 pick = random(50);
            file.append(pick == 0 ? char(0x80 + random(32)) : pick == 1 ? '\xE8' : char('0' + pick % 43));
        }
        quint32 end = random(3);
        // An empty line ended by a LF after a CR alone would make the two one CR LF.
        if (length == 0 && end == 1 && file.endsWith('\r')) end = 2;
        file.append(end == 0 ? "\r\n" : end == 1 ? "\n" : "\r");
    }
    starts.push_back(file.size());
    file.append("last line without end");

    support::TempWorkFolder tmp;
    tmp.write("vireo.sav", file);
    ASSERT_EQ(file.mid(kRead - 1, 2), QByteArray("\r\n"));
    ASSERT_EQ(file.mid(2 * kRead - 1, 2), QByteArray("\rz"));

    // Line k as a plain split gives it: the bytes up to the next line's start, without their line end.
    const auto expectedText = [&](size_t k) {
        const bool ended = k + 1 < starts.size();
        QByteArray bytes = file.mid(starts[k], (ended ? starts[k + 1] : file.size()) - starts[k]);
        if (ended) bytes.chop(bytes.endsWith("\r\n") ? 2 : 1);  // CR LF, LF or a CR alone
        return platform::cp1252::decode(bytes);
    };
    std::vector<Read> expected;
    for (size_t k = 0; k < starts.size(); ++k)
        expected.push_back({starts[k], expectedText(k).left(RecordReader::kKeep), k + 1 < starts.size()});
    qint64 position = -1;
    EXPECT_EQ(readAll(tmp.file("vireo.sav"), &position), expected);
    EXPECT_EQ(position, file.size());

    // Read in two parts that meet at a line's start (the second line, the one after the first read's end, one
    // past the middle, the last): the same lines, the first part ending where the second starts.
    const size_t afterFirstRead = size_t(std::upper_bound(starts.begin(), starts.end(), kRead) - starts.begin());
    for (const size_t k : {size_t(1), afterFirstRead, starts.size() / 2 + 1, starts.size() - 1}) {
        SCOPED_TRACE(k);
        std::vector<Read> parts = readAll(tmp.file("vireo.sav"), &position, 0, starts[k]);
        EXPECT_EQ(position, starts[k]);
        const std::vector<Read> second = readAll(tmp.file("vireo.sav"), &position, starts[k]);
        parts.insert(parts.end(), second.begin(), second.end());
        EXPECT_EQ(parts, expected);
        EXPECT_EQ(position, file.size());
    }

    platform::TextReader text(tmp.file("vireo.sav"));
    QString line;
    for (size_t k = 0; k < starts.size(); ++k) {
        SCOPED_TRACE(k);
        ASSERT_TRUE(text.readLine(line));
        EXPECT_EQ(line, expectedText(k));
        EXPECT_EQ(text.pos(), k + 1 < starts.size() ? starts[k + 1] : file.size());
    }
    EXPECT_FALSE(text.readLine(line));
}

// A rewrite copies a line longer than the reader keeps again from the open file, and the tank report asks whether
// the rest of the file reads before it offers a damaged line; the reader passes a hole of a sparse file over. A bad
// sector where either reads again is its failure (the file and the system's reason), never the end of the line or
// of the file.
TEST(RecordReader, ALongLineCopiedOrTheRestReadAgainFailsAtABadSector) {
    const QByteArray longLine(3000, 'c');
    const qint64 hole = qint64(4) << 20;  // a line of zeros the file system does not hold, up to here
    support::TempWorkFolder tmp;
    {
        QFile f(tmp.file("vireo.sav"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("a\r\n" + longLine + "\r\n");
        ASSERT_TRUE(f.resize(hole) && f.seek(hole));
        f.write("\r\nend\r\n");
    }
    RecordReader r;
    ASSERT_TRUE(r.open(tmp.file("vireo.sav")).ok());
    std::vector<RecordReader::Line> lines;
    for (RecordReader::Line line; r.next(line);) lines.push_back(line);
    ASSERT_TRUE(r.status().ok());
    ASSERT_EQ(lines.size(), 4u);
    const RecordReader::Line& cut = lines[1];
    EXPECT_TRUE(cut.cut());
    EXPECT_EQ(cut.length, longLine.size());
    EXPECT_TRUE(lines[2].cut());
    EXPECT_EQ(lines[2].length, hole - 3005);
    EXPECT_EQ(lines[3].text, "end");

    const QString failed = tmp.file("vireo.sav") + ": " + support::FileFault::reason(support::FileFault::Read);
    const auto copied = [&](QString* why) {
        QByteArray bytes;
        const auto st = r.copyLine(cut.offset, cut.length, [&bytes](QByteArrayView b) { bytes.append(b); });
        *why = st.ok() ? QString() : st.error().detail;
        return bytes;
    };
    const auto restRead = [&] {
        const auto st = r.readsToEnd(cut.offset);
        return st.ok() ? QString() : st.error().detail;
    };
    QString why;
    EXPECT_EQ(copied(&why), longLine);
    EXPECT_EQ(why, QString());
    EXPECT_EQ(restRead(), QString());

    struct Case {
        const char* name;
        qint64 at;
        bool copyFails;
    };
    const Case cases[] = {
        {"inside the long line", 2000, true},
        {"at the long line's end", 3003, false},
        {"past the hole", hole + 4, false},
        {"at the end of the file", hole + 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const support::FileFault sector("VIREO.SAV", support::FileFault::Read, c.at);
        const QByteArray got = copied(&why);
        EXPECT_EQ(why, c.copyFails ? failed : QString());
        EXPECT_EQ(got, c.copyFails ? longLine.left(c.at - cut.offset) : longLine);
        EXPECT_EQ(restRead(), failed);
    }
}
