// The card UID list and UIDList.txt.
#include "cards/UidList.h"

#include "FileFault.h"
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

// A number that UIDList.txt cannot take is not given: the file and the table stay as they were (the same UID later
// gets the same number, once the file can be written), and the box names the file and the system's reason.
TEST(UidList, ANumberTheFileCannotHoldIsNotGiven) {
    using support::FileFault;
    struct Case {
        const char* name;
        FileFault::Step step;
        bool assign;  // the desk's assignment, else a download's new UID
    };
    const Case cases[] = {
        {"new UID, write", FileFault::Write, false},
        {"new UID, rename", FileFault::Rename, false},
        {"assignment, flush", FileFault::Flush, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        s.tmp.write("UIDList.txt", "0001,00000011\r\n");
        UidList list(s.tmp.folder(), s.dialogs);
        ASSERT_TRUE(list.load().ok());
        const auto before = s.tmp.snapshot();
        {
            FileFault fault("UIDList.txt", c.step);
            if (c.assign) EXPECT_FALSE(list.assign(0x11, 7).ok());
            else EXPECT_EQ(list.findOrAddUidNumber(0x22), -1);
        }
        EXPECT_EQ(s.tmp.changedSince(before), QStringList{});
        ASSERT_EQ(s.dialogs.texts().size(), 1);
        EXPECT_TRUE(s.dialogs.texts()[0].startsWith("Error! ") && s.dialogs.texts()[0].contains("UIDList.txt") &&
                    s.dialogs.texts()[0].endsWith(FileFault::reason(c.step)))
            << s.dialogs.texts()[0].toStdString();
        EXPECT_EQ(list.uidAt(1), 0x11u);
        EXPECT_EQ(list.uidAt(2), 0u);
        EXPECT_EQ(list.uidAt(7), 0u);
        EXPECT_EQ(list.findOrAddUidNumber(0x22), 2);
    }
}

// A list with a bad sector is never taken as a shorter list: the start-up message, the cards read before the error
// keep their numbers, no card gets a number (a free-looking one may belong to a card not read) and the file is not
// rewritten without the cards not read, until a load reads it whole.
TEST(UidList, AListThatCannotBeReadGivesNoNumberAndIsNotRewritten) {
    using support::FileFault;
    const QByteArray file = "0001,00000011\r\n0002,00000022\r\n0003,00000033\r\n";
    struct Case {
        const char* name;
        qint64 at;
        std::uint32_t first;  // the UID of number 1 as read
    };
    const Case cases[] = {{"in line 2", 20, 0x11}, {"at the start", 0, 0}, {"line 2's end", 29, 0x11}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        s.tmp.write("UIDList.txt", file);
        UidList list(s.tmp.folder(), s.dialogs);
        {
            // Every change reads the file again: while the sector is bad, none reads it whole.
            FileFault fault("UIDList.txt", FileFault::Read, c.at);
            EXPECT_EQ(list.loadOrWarn().fault(), platform::Fault::ReadFailed);
            EXPECT_EQ(s.dialogs.texts(), QStringList{"Error load UIDList!"});
            EXPECT_EQ(list.uidAt(1), c.first);
            EXPECT_EQ(list.findOrAddUidNumber(0x11), c.first ? 1 : -1);
            EXPECT_EQ(list.findOrAddUidNumber(0x44), -1);
            EXPECT_FALSE(list.assign(0x55, 9).ok());
            EXPECT_FALSE(list.save().ok());
        }
        EXPECT_EQ(s.tmp.read("UIDList.txt"), file);
        ASSERT_GE(s.dialogs.texts().size(), 2);
        EXPECT_TRUE(s.dialogs.texts()[1].contains(FileFault::reason(FileFault::Read))) << s.dialogs.texts()[1].toStdString();

        ASSERT_TRUE(list.load().ok());
        EXPECT_EQ(list.findOrAddUidNumber(0x44), 4);
    }
}

// Another station gives and moves numbers while this program runs: each change here goes onto the list as the file
// holds it then. A new UID takes a number free in the file now, and the other station's numbers stay.
TEST(UidList, ChangesGoOntoTheListAsAnotherStationLeftIt) {
    support::TestServices s;
    s.tmp.write("UIDList.txt", "0001,00000011\r\n");
    UidList list(s.tmp.folder(), s.dialogs);
    ASSERT_TRUE(list.load().ok());
    s.tmp.write("UIDList.txt", "0001,00000011\r\n0002,00000022\r\n");  // the other station's new card
    EXPECT_EQ(list.findOrAddUidNumber(0x33), 3);
    EXPECT_EQ(list.findOrAddUidNumber(0x22), 2);
    s.tmp.write("UIDList.txt", "0002,00000022\r\n0003,00000033\r\n0005,00000011\r\n");  // 0x11 moved to 5 there
    ASSERT_TRUE(list.assign(0x22, 7).ok());
    EXPECT_EQ(s.tmp.read("UIDList.txt"), "0003,00000033\r\n0005,00000011\r\n0007,00000022\r\n");
    EXPECT_EQ(list.uidAt(5), 0x11u);
    EXPECT_EQ(list.uidAt(1), 0u);
}
