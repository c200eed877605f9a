#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/FieldText.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"
#include "platform/WorkFolder.h"

#include "FileFault.h"
#include "PlantedFifos.h"
#include "FileSizeLimit.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>


using namespace platform;

namespace {

// A bound no file of these tests reaches.
constexpr qint64 kAnyBound = 16 << 20;

long peakKiB() {
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

TEST(Codec, EveryByteRoundTripsAndAccentsDecode) {
    QByteArray all;
    for (int b = 0; b < 256; ++b) all.append(static_cast<char>(b));
    EXPECT_EQ(cp1252::encode(cp1252::decode(all)), all);

    EXPECT_EQ(cp1252::decode("Societ\xE0"), QStringLiteral("Società"));
    EXPECT_EQ(cp1252::encode(QStringLiteral("Società")), QByteArray("Societ\xE0"));
    EXPECT_EQ(cp1252::decode("\x80"), QStringLiteral("€"));
    EXPECT_EQ(cp1252::encode(QStringLiteral("€ ∑")), QByteArray("\x80 ?"));
}

// Both directions take ASCII 16 characters a step. Any code unit at any place of such a step must come out as the
// one-character path gives it: the encoder once let U+2019 (both of whose bytes are below 0x80) through as 0xFF.
TEST(Codec, FastPathsMatchTheOneCharacterPathForEveryCodeUnit) {
    QString run(16, QLatin1Char('a'));
    QByteArray out;
    for (int at = 0; at < 16; ++at) {
        for (int u = 0; u <= 0xFFFF; ++u) {
            run[at] = QChar(char16_t(u));
            out.resize(0);
            cp1252::encodeAppend(run, out);
            const char expected = cp1252::encodeChar(QChar(char16_t(u)));
            if (out.size() != 16 || out[at] != expected || out.count('a') != (u == 'a' ? 16 : 15)) {
                ADD_FAILURE() << "U+" << std::hex << u << " at " << std::dec << at << " encodes to "
                              << out.toHex().constData();
                return;
            }
        }
        run[at] = QLatin1Char('a');
    }
    QByteArray bytes(16, 'a');
    QString into;
    for (int at = 0; at < 16; ++at) {
        for (int b = 0; b < 256; ++b) {
            bytes[at] = char(b);
            cp1252::decodeInto(bytes, into);
            QString expected(16, QLatin1Char('a'));
            expected[at] = cp1252::decodeByte(static_cast<unsigned char>(b));
            ASSERT_EQ(into, expected) << "byte " << b << " at " << at;
        }
        bytes[at] = 'a';
    }
}

// The decode takes ASCII in steps of 16 or 8 bytes, a short tail as an overlapping last step; any byte of
// 0x80-0xFF anywhere, tail included, must come out as the byte-at-a-time decode gives it.
TEST(Codec, DecodeOfEveryLengthMatchesTheByteTable) {
    const unsigned char high[] = {0x80, 0x8D, 0x9F, 0xA0, 0xE0, 0xFF};
    QString into = QString(100, QLatin1Char('x'));  // a reused string with room to spare
    for (int n = 0; n <= 40; ++n) {
        for (int at = -1; at < n; ++at) {
            QByteArray bytes;
            for (int i = 0; i < n; ++i) bytes.append(char('0' + i % 43));
            if (at >= 0) bytes[at] = char(high[(n + at) % 6]);
            QString expected;
            for (char c : bytes) expected.append(cp1252::decodeByte(static_cast<unsigned char>(c)));
            SCOPED_TRACE(testing::Message() << "length " << n << ", high byte at " << at);
            EXPECT_EQ(cp1252::decode(bytes), expected);
            cp1252::decodeInto(bytes, into);
            EXPECT_EQ(into, expected);
        }
    }
    // A string shared with a copy gets a text of its own, also when the length stays.
    QString line = cp1252::decode("abc");
    const QString copy = line;
    cp1252::decodeInto("xyz", line);
    EXPECT_EQ(line, QStringLiteral("xyz"));
    EXPECT_EQ(copy, QStringLiteral("abc"));
}

TEST(TextFile, ReadsCrLfAndLfAndWritesCrLf) {
    support::TempWorkFolder tmp;
    tmp.write("a.txt", "one\r\ntwo\nthree");
    auto lines = text::readLines(tmp.file("a.txt"), kAnyBound);
    ASSERT_TRUE(lines.ok());
    EXPECT_EQ(lines.value(), (QStringList{"one", "two", "three"}));

    ASSERT_TRUE(text::appendLine(tmp.file("b.txt"), QStringLiteral("Società")).ok());
    ASSERT_TRUE(text::appendLine(tmp.file("b.txt"), QStringLiteral("x")).ok());
    EXPECT_EQ(tmp.read("b.txt"), QByteArray("Societ\xE0\r\nx\r\n"));

    EXPECT_EQ(text::readLines(tmp.file("missing.txt"), kAnyBound).fault(), Fault::FileMissing);

    // Both readers take a file the same way, a last line cut between its CR and its LF included.
    const QByteArray files[] = {"a\r", "a\r\r\n", "a\rb", "a\n\r", "a\r\nb\r"};
    for (const QByteArray& bytes : files) {
        SCOPED_TRACE(bytes.toStdString());
        tmp.write("c.txt", bytes);
        QStringList streamed;
        TextReader r(tmp.file("c.txt"));
        for (QString line; r.readLine(line);) streamed << line;
        EXPECT_EQ(text::readLines(tmp.file("c.txt"), kAnyBound).value(), streamed);
    }
    tmp.write("c.txt", "a\r");
    EXPECT_EQ(text::readLines(tmp.file("c.txt"), kAnyBound).value(), QStringList{"a"});
}

// CR LF, LF and a CR alone each end a line, in any mix, and a byte-order mark at the start of a file is no text of
// its first line, for every reader of lines alike: the whole-file read, the streaming reader (with each line's
// position), the whole-text read and the byte split the start-up conversions use.
TEST(TextFile, EveryLineEndEndsALineAndAByteOrderMarkIsNoText) {
    support::TempWorkFolder tmp;
    const QByteArray bom = "\xEF\xBB\xBF";
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
    } cases[] = {
        {"CR LF", "01,01\r\n02,02\r\n", {"01,01", "02,02"}},
        {"LF", "01,01\n02,02", {"01,01", "02,02"}},
        {"a CR alone", "01,01\r02,02\r", {"01,01", "02,02"}},
        {"mixed", "01,01\r\n02,02\r03,03\n04,04\r\n05,05", {"01,01", "02,02", "03,03", "04,04", "05,05"}},
        {"a CR alone before a CR LF", "a\r\r\nb", {"a", "", "b"}},
        {"a LF before a CR", "a\n\rb", {"a", "", "b"}},
        {"empty lines ended by CRs", "\r\r", {"", ""}},
        {"a byte-order mark", bom + "anna\r\nmario", {"anna", "mario"}},
        {"a byte-order mark and CRs alone", bom + "anna\rmario\r", {"anna", "mario"}},
        {"a byte-order mark alone", bom, {}},
        {"a byte-order mark before an empty line", bom + "\r\n", {""}},
        {"the mark inside a line is text", "a" + bom + "\r\n", {"a\u00EF\u00BB\u00BF"}},
        {"empty", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.write("t.txt", c.bytes);
        EXPECT_EQ(text::readLines(tmp.file("t.txt"), kAnyBound).value(), c.lines);
        QStringList split;
        text::forEachLine(c.bytes, [&](QByteArrayView l) { split << cp1252::decode(l); });
        EXPECT_EQ(split, c.lines);
        QStringList streamed;
        TextReader r(tmp.file("t.txt"));
        for (QString line; r.readLine(line);) streamed << line;
        EXPECT_EQ(streamed, c.lines);
        EXPECT_EQ(r.pos(), c.bytes.size());
        QString whole = text::readAll(tmp.file("t.txt"), kAnyBound).value();
        if (whole.endsWith(u'\n')) whole.chop(1);
        EXPECT_EQ(c.lines.isEmpty() ? QStringList{} : whole.split(u'\n'), c.lines);
        // A service's answer held in memory is split by the same rule (a mark there is no file's).
        if (!c.bytes.startsWith(bom)) {
            const QString answer = cp1252::decode(c.bytes);
            EXPECT_EQ(text::splitLines(answer), c.lines);
            EXPECT_EQ(text::firstLine(answer).toString(), c.lines.value(0));
        }
    }
}

// Each line's position in the file is where its own bytes start, after a byte-order mark and whatever line end
// came before, also where the CR of a line end is the last byte of a block the reader took and the LF (or the next
// line) the first of the next.
TEST(TextFile, StreamingReaderGivesEachLineItsOwnPositionWhateverItsEnd) {
    support::TempWorkFolder tmp;
    const QByteArray head(int(kReadBlock) - 1, 'x');
    const struct {
        const char* name;
        QByteArray bytes;
        QStringList lines;
        QList<qint64> ends;
    } cases[] = {
        {"a mark, CR LF, a CR alone, LF", "\xEF\xBB\xBF" "ab\r\ncd\ref\ngh", {"ab", "cd", "ef", "gh"}, {7, 10, 13, 15}},
        {"a CR LF across two blocks", head + "\r\nyz", {QString(head), "yz"}, {kReadBlock + 1, kReadBlock + 3}},
        {"a CR alone ending a block", head + "\ryz", {QString(head), "yz"}, {kReadBlock, kReadBlock + 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        tmp.write("t.txt", c.bytes);
        TextReader r(tmp.file("t.txt"));
        QStringList got;
        QList<qint64> ends;
        for (QString line; r.readLine(line);) {
            got << line;
            ends << r.pos();
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(ends, c.ends);
    }
}

// Short lines share their text with an equal one read before: each still reads as itself, in its place.
TEST(TextFile, ShortLinesReadBackAsWrittenWhenEqualOnesShareTheirText) {
    support::TempWorkFolder tmp;
    tmp.write("s.txt", "a\r\nab\nb\r\na\n\nba\r\nac\nab\nabc\n\xE0\n\xE0\xE0\r\n\xE0\na");
    const auto lines = text::readLines(tmp.file("s.txt"), kAnyBound);
    ASSERT_TRUE(lines.ok());
    EXPECT_EQ(lines.value(), (QStringList{"a", "ab", "b", "a", "", "ba", "ac", "ab", "abc", "\u00e0", "\u00e0\u00e0", "\u00e0", "a"}));
    QStringList changed = lines.value();
    changed[0] += 'z';  // one line changed leaves the equal ones as they were
    EXPECT_EQ(changed[3], "a");
    EXPECT_EQ(changed[12], "a");
}

TEST(TextFile, StreamingReaderKeepsPositions) {
    support::TempWorkFolder tmp;
    tmp.write("s.txt", "ab\r\ncd\n\r\nlast");
    TextReader r(tmp.file("s.txt"));
    QString line;
    QStringList got;
    QList<qint64> pos;
    while (r.readLine(line)) {
        got.append(line);
        pos.append(r.pos());
    }
    EXPECT_EQ(got, (QStringList{"ab", "cd", "", "last"}));
    EXPECT_EQ(pos, (QList<qint64>{4, 7, 9, 13}));
}

TEST(TextFile, BoundedLineReadKeepsTheLineEndOnlyWhenShorter) {
    struct Case {
        const char* name;
        QByteArray file;
        int n;
        QString first;
        QString second;
    };
    const Case cases[] = {
        {"shorter line keeps its end", "COM3\r\nbr19200", 29, "COM3\n", "br19200"},
        {"line as long as the bound", "COM3\r\nbr19200", 4, "COM3", "\n"},
        {"longer line is cut", "TCP:192.168.001.010:1001\r\n", 8, "TCP:192.", "168.001."},
        {"no line end at the end", "1234", 8, "1234", ""},
        {"LF alone ends a line", "ab\ncd", 9, "ab\n", "cd"},
        {"a CR alone ends a line", "COM3\rbr19200", 29, "COM3\n", "br19200"},
        {"a byte-order mark is no text", "\xEF\xBB\xBFVirDeskCL", 29, "VirDeskCL", ""},
        {"empty file", "", 8, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("f.ser", c.file);
        TextReader r(tmp.file("f.ser"));
        EXPECT_EQ(r.readLineLimited(c.n), c.first);
        EXPECT_EQ(r.readLineLimited(c.n), c.second);
    }
}

// A line past its format's longest is refused as soon as it passes it: its head is given for a log, the rest is
// passed over to the line's end, and the next line is read as usual. A CR LF (or a CR alone at the very end) is the
// line's end, never one of its characters.
TEST(TextFile, StreamingReaderRefusesALineLongerThanItsBound) {
    struct Case {
        const char* name;
        QByteArray file;
        QStringList lines;  // as given, "!" before a refused one
    };
    const QByteArray huge(3 * int(kReadBlock) + 7, 'x');  // longer than any block the reader takes
    const Case cases[] = {
        {"at the bound, CR LF", "abcd\r\nef\r\n", {"abcd", "ef"}},
        {"at the bound, LF", "abcd\nef", {"abcd", "ef"}},
        {"one past it", "abcde\r\nef\r\n", {"!abcd", "ef"}},
        {"the last line at the bound, a CR alone", "ef\r\nabcd\r", {"ef", "abcd"}},
        {"lines ended by a CR alone", "abcde\ref\rabcd\r", {"!abcd", "ef", "abcd"}},
        {"the last line past it", "ef\r\nabcde", {"ef", "!abcd"}},
        {"a line blocks long between two", "ab\r\n" + huge + "\r\ncd\r\n", {"ab", "!xxxx", "cd"}},
        {"a line blocks long without an end", huge, {"!xxxx"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("t.txt", c.file);
        TextReader r;
        ASSERT_TRUE(r.open(tmp.file("t.txt"), -1, 4).ok());
        QStringList got;
        QString line;
        while (r.readLine(line)) got.append((r.lineRefused() ? "!" : "") + line);
        EXPECT_EQ(got, c.lines);
        EXPECT_TRUE(r.status().ok());
        EXPECT_EQ(r.pos(), c.file.size());
    }
}

// A sparse file of one line of any length costs no disk to whoever plants it: a reader with a line bound passes it
// over a block at a time, never holding more than a block of it.
TEST(TextFile, AGiantLineCostsTheReaderNoMemory) {
    support::TempWorkFolder tmp;
    tmp.write("huge.txt", "");
    ASSERT_EQ(::truncate(QFile::encodeName(tmp.file("huge.txt")).constData(), off_t(256) << 20), 0);
    const long before = peakKiB();
    TextReader r;
    ASSERT_TRUE(r.open(tmp.file("huge.txt"), -1, 18).ok());
    QString line;
    ASSERT_TRUE(r.readLine(line));
    EXPECT_TRUE(r.lineRefused());
    EXPECT_EQ(line.size(), 18);
    EXPECT_FALSE(r.readLine(line));
    EXPECT_TRUE(r.status().ok());
    EXPECT_LT(peakKiB() - before, 16 * 1024) << "KiB more at the most";
}

TEST(FileFault, BadSectorGivesTheBytesBeforeItThenTheError) {
    support::TempWorkFolder tmp;
    tmp.write("bad.txt", "0123456789abcdefghij");
    const QString eio = support::FileFault::reason(support::FileFault::Read);
    EXPECT_EQ(eio, QString::fromLocal8Bit(std::strerror(EIO)));
    struct Case {
        const char* name;
        qint64 at;          // -1: no fault
        QByteArray got;     // every byte the 16-byte reads return
        bool fails;         // whether they end in the error rather than the end of the file
    };
    const Case cases[] = {
        {"sector at the start", 0, {}, true},
        {"a read straddles the sector", 10, "0123456789", true},
        {"sector where a read starts", 16, "0123456789abcdef", true},
        {"sector at the end: the read that would find the end fails", 20, "0123456789abcdefghij", true},
        {"no fault", -1, "0123456789abcdefghij", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<support::FileFault> fault;
        if (c.at >= 0) fault.emplace("BAD.txt", support::FileFault::Read, c.at);
        QFile f(tmp.file("bad.txt"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly | QIODevice::Unbuffered));
        QByteArray got;
        char buf[16];
        qint64 n = 0;
        while ((n = f.read(buf, sizeof buf)) > 0) got.append(buf, n);
        EXPECT_EQ(got, c.got);
        EXPECT_EQ(n < 0, c.fails);
        if (c.fails) {
            EXPECT_EQ(f.errorString(), eio);
        }
        // The positioned read meets the same sector.
        const qint64 fromFour = !c.fails ? 16 : c.at > 4 ? qMin<qint64>(16, c.at - 4) : -1;
        EXPECT_EQ(::pread(f.handle(), buf, sizeof buf, 4), fromFour);
        if (c.fails) {
            EXPECT_EQ(::pread(f.handle(), buf, 4, c.at), -1);
        }
    }
}

// Every reader tells a bad sector from the end of the file: it gives the whole lines before it, then the error
// with the path and the system's reason, never a cut line as the last one.
TEST(TextFile, ReadErrorIsNeverTheEndOfTheFile) {
    support::TempWorkFolder tmp;
    const QByteArray contents = "one\r\ntwo\r\nthree\r\n";
    tmp.write("r.txt", contents);
    const QString path = tmp.file("r.txt");
    const QString why = path + ": " + support::FileFault::reason(support::FileFault::Read);
    struct Case {
        const char* name;
        qint64 at;
        QStringList before;   // the lines the streaming reader gives first
    };
    const Case cases[] = {
        {"first byte", 0, {}},
        {"inside the second line", 7, {"one"}},
        {"between the CR and the LF", 9, {"one"}},
        {"at a line start", 10, {"one", "two"}},
        {"at the end", 17, {"one", "two", "three"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const support::FileFault fault("r.txt", support::FileFault::Read, c.at);
        EXPECT_EQ(text::readAll(path, kAnyBound).fault(), Fault::ReadFailed);
        EXPECT_EQ(text::readAll(path, kAnyBound).error().detail, why);
        EXPECT_EQ(text::readLines(path, kAnyBound).fault(), Fault::ReadFailed);
        EXPECT_EQ(readFirstLineLimited(path, c.at < 5 ? 8 : 3).fault(), c.at < 5 ? Fault::ReadFailed : Fault::None);

        TextReader lines(path);
        QStringList got;
        for (QString line; lines.readLine(line);) got << line;
        EXPECT_EQ(got, c.before);
        EXPECT_TRUE(lines.atEnd());
        EXPECT_EQ(lines.status().fault(), Fault::ReadFailed);
        EXPECT_EQ(lines.status().error().detail, why);

        TextReader bounded(path);
        QString all;
        for (QString part; !(part = bounded.readLineLimited(4)).isEmpty();) all += part;
        // Every byte before the error, a CR LF as one '\n', but a CR whose next byte the error took: a CR alone
        // ends a line as a CR LF does, and which one it was is not known.
        const bool crHeld = c.at > 0 && contents[c.at - 1] == '\r';
        EXPECT_EQ(all.size(), c.at - all.count(QLatin1Char(0x0A)) - (crHeld ? 1 : 0));
        EXPECT_EQ(bounded.status().fault(), Fault::ReadFailed);

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray buf;
        qsizetype at = 0;
        while (readMore(f, buf, at, 4)) {}
        EXPECT_EQ(buf.size(), c.at);
        EXPECT_EQ(readEnd(f).error().detail, why);
    }
    // Without the fault every reader reaches the end and says so.
    TextReader r(path);
    for (QString line; r.readLine(line);) {}
    EXPECT_TRUE(r.status().ok());
    EXPECT_EQ(text::readLines(path, kAnyBound).value(), (QStringList{"one", "two", "three"}));
}

// The owners that rewrite a file they read never rewrite it from part of it: a settings file whose load met a read
// error refuses its save, and an operation's restore point does not put back the part of a file it could read.
TEST(TextFile, WhatCouldNotBeReadWholeIsNeverWrittenBack) {
    support::TempWorkFolder tmp;
    const QByteArray ini = "[Data]\r\nA=1\r\nB=2\r\n";
    tmp.write("w.ini", ini);
    IniFile settings(tmp.file("w.ini"));
    {
        const support::FileFault fault("w.ini", support::FileFault::Read, 10);
        EXPECT_EQ(settings.load().fault(), Fault::ReadFailed);
    }
    settings.writeString("Data", "C", "3");
    EXPECT_FALSE(settings.save().ok());
    EXPECT_EQ(tmp.read("w.ini"), ini);
    ASSERT_TRUE(settings.load().ok());
    settings.writeString("Data", "C", "3");
    EXPECT_TRUE(settings.save().ok());

    tmp.write("kept.txt", "whole file");
    RestorePoint point;
    {
        const support::FileFault fault("kept.txt", support::FileFault::Read, 4);
        EXPECT_EQ(point.keep(tmp.file("kept.txt")).fault(), Fault::ReadFailed);
    }
    tmp.write("kept.txt", "changed by the operation");
    point.restore();
    EXPECT_EQ(tmp.read("kept.txt"), "changed by the operation");
}

// Another account can put anything at a name of the shared folder: a pipe (a plain open for reading waits for a
// writer as long as it likes), a folder, a link, a huge sparse file that costs it no disk. Each is refused at once,
// as a file that cannot be read, with the file and the reason; the test for a file's presence takes none for a
// file; and a whole read never holds more than its bound, whatever length the file claims.
TEST(TextFile, OnlyARegularFileIsReadAndAWholeReadKeepsItsBound) {
    support::TempWorkFolder tmp;
    tmp.write("real.txt", "one\r\n");
    ASSERT_TRUE(QDir(tmp.path()).mkdir("folder.txt"));
    ASSERT_EQ(::symlink(QFile::encodeName(tmp.file("real.txt")).constData(), QFile::encodeName(tmp.file("link.txt")).constData()), 0);
    {
        const support::PlantedFifos fifos(tmp.path(), {"pipe.txt", "pipe.ini"}, 10000);
        QElapsedTimer took;
        took.start();
        struct Planted { const char* name; const char* why; };
        const Planted kPlanted[] = {
            {"pipe.txt", "non e' un file normale"},
            {"folder.txt", "non e' un file normale"},
            {"link.txt", "collegamento simbolico"},
        };
        for (const Planted& c : kPlanted) {
            SCOPED_TRACE(c.name);
            EXPECT_FALSE(isReadableFile(tmp.file(c.name)));
            const auto read = text::readLines(tmp.file(c.name), kAnyBound);
            ASSERT_FALSE(read.ok());
            EXPECT_TRUE(read.error().detail.contains(c.name) && read.error().detail.contains(c.why)) << qPrintable(read.error().detail);
            TextReader reader;
            EXPECT_FALSE(reader.open(tmp.file(c.name)).ok());
        }
        IniFile settings(tmp.file("pipe.ini"));
        EXPECT_EQ(settings.load().fault(), Fault::OpenFailed);
        EXPECT_TRUE(isReadableFile(tmp.file("real.txt")));
        EXPECT_FALSE(isReadableFile(tmp.file("missing.txt")));
        EXPECT_LT(took.elapsed(), 5000);
        EXPECT_FALSE(fifos.released());
    }

    // A sparse file of a gigabyte: refused by its length, nothing of it held.
    const long before = peakKiB();
    tmp.write("huge.txt", "");
    ASSERT_EQ(::truncate(QFile::encodeName(tmp.file("huge.txt")).constData(), off_t(1) << 30), 0);
    const auto huge = text::readAll(tmp.file("huge.txt"), kAnyBound);
    ASSERT_FALSE(huge.ok());
    EXPECT_EQ(huge.fault(), Fault::ReadFailed);
    EXPECT_TRUE(huge.error().detail.contains("huge.txt") && huge.error().detail.contains("troppo grande")) << qPrintable(huge.error().detail);
    EXPECT_LT(peakKiB() - before, 64 * 1024);
    // A settings file has the bound of its own format; one within it still reads.
    tmp.write("big.ini", QByteArray("[Data]\r\n") + QByteArray(IniFile::kLargestFile, ';'));
    IniFile big(tmp.file("big.ini"));
    EXPECT_EQ(big.load().fault(), Fault::ReadFailed);
    tmp.write("big.ini", QByteArray("[Data]\r\nA=1\r\n") + QByteArray(IniFile::kLargestFile / 2, ';'));
    ASSERT_TRUE(big.load().ok());
    EXPECT_EQ(big.readString("Data", "A"), "1");
    // At the bound itself a file reads; one byte more is refused.
    tmp.write("edge.txt", QByteArray(1000, 'x'));
    QFile edge(tmp.file("edge.txt"));
    ASSERT_TRUE(openForReading(edge).ok());
    EXPECT_EQ(readToEnd(edge, 1000).value().size(), 1000);
    ASSERT_TRUE(edge.seek(0));
    EXPECT_FALSE(readToEnd(edge, 999).ok());
    EXPECT_EQ(text::readLines(tmp.file("edge.txt"), 1000).value(), QStringList{QString(1000, 'x')});
    EXPECT_TRUE(text::readLines(tmp.file("edge.txt"), 999).error().detail.contains("troppo grande (1000 byte, al massimo 999)"));
    // The streaming reader given a bound: refused at the open past it, nothing read.
    TextReader bounded;
    const auto refused = bounded.open(tmp.file("edge.txt"), 999);
    ASSERT_FALSE(refused.ok());
    EXPECT_TRUE(refused.error().detail.contains("edge.txt") && refused.error().detail.contains("troppo grande")) << qPrintable(refused.error().detail);
    ASSERT_TRUE(bounded.open(tmp.file("edge.txt"), 1000).ok());
    QString whole;
    EXPECT_TRUE(bounded.readLine(whole));
    EXPECT_EQ(whole.size(), 1000);
    EXPECT_TRUE(bounded.status().ok());
}

// A file that grows past its bound while the streaming reader reads it: the reading ends there with an error,
// never taken for the end of the file, and no more than the bound is read.
TEST(TextFile, StreamingReaderStopsAtItsBoundWhenTheFileGrows) {
    support::TempWorkFolder tmp;
    tmp.write("grows.txt", "one\r\n");
    TextReader reader;
    ASSERT_TRUE(reader.open(tmp.file("grows.txt"), 1000).ok());
    tmp.write("grows.txt", "one\r\n" + QByteArray(200 * 1024, 'x'));
    QString line;
    ASSERT_TRUE(reader.readLine(line));
    EXPECT_EQ(line, "one");
    EXPECT_FALSE(reader.readLine(line));
    ASSERT_FALSE(reader.status().ok());
    EXPECT_TRUE(reader.status().error().detail.contains("troppo grande")) << qPrintable(reader.status().error().detail);
    EXPECT_LE(reader.pos(), 1001);
}

TEST(WorkFolder, FindsAFileWhateverItsCase) {
    support::TempWorkFolder tmp;
    tmp.write("VIREO.SAV", "x");
    tmp.write("BK01/Auto.TXT", "y");
    const WorkFolder& f = tmp.folder();
    EXPECT_EQ(f.find("vireo.sav"), tmp.file("VIREO.SAV"));
    EXPECT_EQ(f.find("Vireo.Sav"), tmp.file("VIREO.SAV"));
    EXPECT_EQ(f.find("bk01\\auto.txt"), tmp.file("BK01/Auto.TXT"));
    // A new file keeps the writer's spelling.
    EXPECT_EQ(f.find("vireo.ult"), tmp.file("vireo.ult"));
    EXPECT_TRUE(f.exists("VIREO.sav"));
    EXPECT_FALSE(f.exists("vireo.ult"));
}

TEST(AtomicFile, FailedRewriteLeavesTheOldFileWhole) {
    support::TempWorkFolder tmp;
    const QByteArray old = "old contents\r\n";
    tmp.write("data.txt", old);

    // The device fails after 100 bytes: writes beyond the file-size limit are refused by the system.
    QStringList lines;
    for (int i = 0; i < 1000; ++i) lines.append(QStringLiteral("line %1").arg(i));
    const Status st = [&] {
        support::FileSizeLimit limit(100);
        return text::rewriteLines(tmp.file("data.txt"), lines);
    }();

    EXPECT_EQ(st.fault(), Fault::WriteFailed);
    EXPECT_EQ(tmp.read("data.txt"), old);

    ASSERT_TRUE(text::rewriteLines(tmp.file("data.txt"), {"new"}).ok());
    EXPECT_EQ(tmp.read("data.txt"), QByteArray("new\r\n"));
}

// What a field makes of a pasted text before it weighs it: line ends at either end go, a run of them inside is one
// blank, and the cursor stays after the same characters.
TEST(FieldText, APastedTextIsOneLine) {
    const struct {
        const char* pasted;
        int cursor;
        const char* line;
        int cursorAfter;
    } cases[] = {
        {"IVECO DAILY 35\r\n", 16, "IVECO DAILY 35", 14},
        {"\r\nNORD", 6, "NORD", 4},
        {"CANTIERE\r\nNORD", 10, "CANTIERE NORD", 9},
        {"A\n\n\rB", 1, "A B", 1},
        {"A\rB", 3, "A B", 3},
        {"AB\r\nCD", 3, "AB CD", 3},
        {"\r\n\n", 3, "", 0},
        {"", 0, "", 0},
        {"nessuna fine", 5, "nessuna fine", 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted);
        int cursor = c.cursor;
        EXPECT_EQ(platform::oneLine(QString::fromLatin1(c.pasted), &cursor), QString::fromLatin1(c.line));
        EXPECT_EQ(cursor, c.cursorAfter);
    }
}
