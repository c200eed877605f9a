// The card UID list and UIDList.txt.
#include "cards/UidList.h"

#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using cards::UidList;

TEST(UidList, LoadsOnlyWellFormedLines) {
    support::TestServices s;
    s.tmp.write("UIDList.txt", "0042,0A1B2C3D\r\n42,0A1B2C3D\r\n0000,11111111\r\n0007,0000000Z\r\n0009,DEADBEEF\n"
                               "0009,00000001\r\n12345,1234567\r\n");
    UidList list(s.tmp.folder(), s.dialogs);
    ASSERT_TRUE(list.load().ok());
    EXPECT_EQ(list.uidAt(42), 0x0A1B2C3Du);
    EXPECT_EQ(list.uidAt(9), 1u);  // a later line for the same number wins
    EXPECT_EQ(list.uidAt(7), 0u);
    EXPECT_EQ(list.findOrAddUidNumber(0x0A1B2C3D), 42);
}

TEST(UidList, MissingFileWarnsAndTheFirstUidCreatesIt) {
    support::TestServices s;
    UidList list(s.tmp.folder(), s.dialogs);
    list.loadOrWarn();
    EXPECT_EQ(s.dialogs.texts(), QStringList{"Error load UIDList!"});
    EXPECT_EQ(list.findOrAddUidNumber(0x0cff0007), 1);
    EXPECT_EQ(s.tmp.read("UIDList.txt"), "0001,0CFF0007\r\n");
}

TEST(UidList, NewUidTakesTheLowestFreeNumberAndMovesOnAssign) {
    support::TestServices s;
    s.tmp.write("UIDList.txt", "0001,00000011\r\n0002,00000022\r\n0004,00000044\r\n");
    UidList list(s.tmp.folder(), s.dialogs);
    ASSERT_TRUE(list.load().ok());
    EXPECT_EQ(list.findOrAddUidNumber(0x22), 2);
    EXPECT_EQ(list.findOrAddUidNumber(0x33), 3);
    EXPECT_EQ(s.tmp.read("UIDList.txt"), "0001,00000011\r\n0002,00000022\r\n0003,00000033\r\n0004,00000044\r\n");
    // A UID of 0 answers the first free number and is not stored.
    EXPECT_EQ(list.findOrAddUidNumber(0), 5);
    EXPECT_EQ(list.uidAt(5), 0u);

    ASSERT_TRUE(list.assign(0x22, 12).ok());
    EXPECT_EQ(s.tmp.read("UIDList.txt"), "0001,00000011\r\n0003,00000033\r\n0004,00000044\r\n0012,00000022\r\n");
}

TEST(UidList, FullTableAnswersZero) {
    support::TestServices s;
    QByteArray file;
    for (int n = 1; n <= 9999; ++n) file += QString::asprintf("%04d,%08X\r\n", n, 0x1000 + n).toLatin1();
    s.tmp.write("UIDList.txt", file);
    UidList list(s.tmp.folder(), s.dialogs);
    ASSERT_TRUE(list.load().ok());
    EXPECT_EQ(list.findOrAddUidNumber(0xABCDEF), 0);
    EXPECT_EQ(list.findOrAddUidNumber(0x1000 + 9999), 9999);
    EXPECT_EQ(s.tmp.read("UIDList.txt"), file);
}
