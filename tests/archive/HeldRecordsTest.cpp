#include "archive/HeldRecords.h"

#include "FileFault.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

namespace {

const QByteArray kA = "0012,0345,123456,03,0045.50,14,05,20240131,000";
const QByteArray kB = "0000,0346,000100,04,0010.00,09,30,20040201,000";
const QByteArray kC = "0007,0400,000200,01,0020.00,10,00,20240202,130";

struct HeldCase {
    const char* name;
    QByteArray archive;
    std::vector<bool> held;  // kA, kB, kC
};

const HeldCase kCases[] = {
    {"each line end, a mark", "\xEF\xBB\xBF" + kA + "\r\n" + kB + "\n" + "0001" + kC.mid(4) + "\r", {true, true, false}},
    {"a deleted line holds its record", "*" + kA.mid(1) + "\r\n", {true, false, false}},
    {"dashes and an old century read as every reader takes them",
     "----" + kB.mid(4, 30) + "19" + kB.mid(36) + "\r\n", {false, true, false}},
    {"a last line without its end", kA + "\r\n" + kC, {true, false, true}},
    {"a longer or a shorter line holds nothing", kA + "0\r\n" + kB.left(45) + "\r\n", {false, false, false}},
};

TEST(HeldRecords, ARecordIsHeldWhenTheArchiveHasItsLine) {
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder tmp;
        tmp.write("VIREO.SAV", c.archive);
        const auto got = archive::heldRecords(tmp.file("VIREO.SAV"), {kA, kB, kC});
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

}  // namespace
