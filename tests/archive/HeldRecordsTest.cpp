#include "archive/HeldRecords.h"
#include "archive/UnfitRecords.h"

#include "FileFault.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kA = "0012,0345,123456,03,0045.50,14,05,20240131,000";
const QByteArray kB = "0000,0346,000100,04,0010.00,09,30,20040201,000";
const QByteArray kC = "0007,0400,000200,01,0020.00,10,00,20240202,130";
// A km past its six places widens the line the program writes.
const QByteArray kWide = "0012,0345,1500000,03,0045.50,14,05,20240131,000";

struct HeldCase {
    const char* name;
    QByteArray archive;
    std::vector<bool> held;  // kA, kB, kC, kWide, and kA again (a twin: a second refuelling of the same line)
};

const HeldCase kCases[] = {
    {"each line end, a mark", "\xEF\xBB\xBF" + kA + "\r\n" + kB + "\n" + "0001" + kC.mid(4) + "\r",
     {true, true, false, false, false}},
    {"a deleted line holds its record", "*" + kA.mid(1) + "\r\n", {true, false, false, false, false}},
    {"dashes and an old century read as every reader takes them",
     "----" + kB.mid(4, 30) + "19" + kB.mid(36) + "\r\n", {false, true, false, false, false}},
    {"a last line without its end", kA + "\r\n" + kC, {true, false, true, false, false}},
    {"a longer or a shorter line holds nothing", kA + "0\r\n" + kB.left(45) + "\r\n" + kWide.left(46) + "\r\n",
     {false, false, false, false, false}},
    {"a wider line as the program writes it", kB + "\r\n" + kWide, {false, true, false, true, false}},
    {"a line for each time", kA + "\r\n" + kC + "\r\n" + kA + "\r\n", {true, false, true, false, true}},
    {"a deleted line and its record as it stands", "*" + kA.mid(1) + "\r\n" + kA + "\r\n",
     {true, false, false, false, true}},
    {"a deleted wider line", "*" + kWide.mid(1) + "\r\n" + kA + "\r\n", {true, false, false, true, false}},
};

TEST(HeldRecords, ARecordIsHeldWhenTheArchiveHasItsLineOnceForEachTime) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("VIREO.SAV", c.archive);
        const auto got = archive::heldRecords(tmp.file("VIREO.SAV"), {kA, kB, kC, kWide, kA});
        ASSERT_TRUE(got.ok()) << got.error().detail.toStdString();
        EXPECT_EQ(got.value(), c.held);
    }
}

// The line asked about is read as an archive line is: a record dated "190y" (or of a dashed driver) is held by its
// own line, whichever form the archive keeps it in; a line of another century's year holds nothing else.
TEST(HeldRecords, TheLineAskedAboutGetsTheRepairsOfEveryReader) {
    const QByteArray old = kB.left(34) + "19" + kB.mid(36);  // 04/02/1904: every reader takes it for 2004
    const QByteArray dashed = "----" + kA.mid(4);
    const struct {
        const char* name;
        QByteArray archive;
        std::vector<bool> held;  // old, dashed
    } cases[] = {
        {"kept as written", old + "\r\n" + dashed + "\r\n", {true, true}},
        {"kept repaired", kB + "\r\n" + "0000" + kA.mid(4) + "\r\n", {true, true}},
        {"another century", kB.left(34) + "18" + kB.mid(36) + "\r\n", {false, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("VIREO.SAV", c.archive);
        const auto got = archive::heldRecords(tmp.file("VIREO.SAV"), {old, dashed});
        ASSERT_TRUE(got.ok()) << got.error().detail.toStdString();
        EXPECT_EQ(got.value(), c.held);
    }
}

TEST(HeldRecords, AMissingArchiveHoldsNothingAndAFailedReadIsAnError) {
    support::TempWorkFolder tmp;
    const auto none = archive::heldRecords(tmp.file("VIREO.SAV"), {kA});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), std::vector<bool>{false});

    tmp.write("VIREO.SAV", kB + "\r\n" + kA + "\r\n");
    const support::FileFault sector("VIREO.SAV", support::FileFault::Read, 48);
    const auto failed = archive::heldRecords(tmp.file("VIREO.SAV"), {kA});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().fault, platform::Fault::ReadFailed);
}

// A record kept apart is kept by a line of its own source with its bytes, one line for each time the source hands it
// over; a line of another source keeps nothing of this one.
TEST(UnfitRecords, ARecordIsKeptWhenTheFileHasALineOfItsSourceForEachTime) {
    const QString a = QStringLiteral("73 AC 10 8B 1E 24 0A");
    const QString b = QStringLiteral("FE 00 10 00");
    const QByteArray aLine = archive::UnfitRecords::line(QStringLiteral("05/03/2026 14:28:00"), "carta 4512/0007", a);
    const QByteArray otherCard = archive::UnfitRecords::line(QStringLiteral("05/03/2026 14:29:00"), "carta 4512/0008", b);
    struct Case {
        const char* name;
        QByteArray file;
        std::vector<bool> kept;  // a, a, b
    };
    const Case cases[] = {
        {"once: the first of the two", otherCard + aLine, {true, false, false}},
        {"twice, the last line without its end", aLine + aLine.chopped(2), {true, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("rifo_carta_scartati.txt", c.file);
        const auto got = archive::UnfitRecords::kept(tmp.file("rifo_carta_scartati.txt"), "carta 4512/0007", {a, a, b});
        ASSERT_TRUE(got.ok()) << got.error().detail.toStdString();
        EXPECT_EQ(got.value(), c.kept);
    }

    support::TempWorkFolder tmp;
    const auto none = archive::UnfitRecords::kept(tmp.file("rifo_carta_scartati.txt"), "carta 4512/0007", {a});
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), std::vector<bool>{false});
    tmp.write("rifo_carta_scartati.txt", aLine + aLine);
    const support::FileFault sector("rifo_carta_scartati.txt", support::FileFault::Read, 0);
    const auto failed = archive::UnfitRecords::kept(tmp.file("rifo_carta_scartati.txt"), "carta 4512/0007", {a});
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().fault, platform::Fault::ReadFailed);
}

}  // namespace
