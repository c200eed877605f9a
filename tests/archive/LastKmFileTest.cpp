#include "archive/LastKmFile.h"

#include "FileFault.h"
#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using archive::LastKmFile;

TEST(LastKmFile, RebuildsTheEntriesOfTheLastBatchsVehicles) {
    support::TestServices t;
    t.tmp.write("ultimadig.txt", "0500,000005\r\n0345,200000\r\n0001,000100\r\n");
    t.tmp.write("vireo.ult",
                "0012,0345,150000,03,0045.50,14,05,20240131,000\r\n"   // 0345: this one, of the later date
                "0012,0345,140000,03,0045.50,23,59,20240130,000\r\n"
                "0000,0100,000010,01,0010.00,08,00,20240105,000\r\n"   // 0100 twice on one day: the second
                "----,0100,000020,01,0010.00,07,00,20240105,000\r\n"
                "0000,0200,0000X0,01,0010.00,07,00,20240105,000\r\n"   // damaged: logged, skipped
                "*000,0300,000033,01,0010.00,07,00,20240105,000\r\n"   // deleted: not counted
                "\r\n"
                "0000,0400,000044,01,0010.00,07,00,19030105,000");     // century repaired; no line end
    ASSERT_TRUE(LastKmFile(t.tmp.folder(), t.log).update().ok());
    EXPECT_EQ(t.tmp.read("ultimadig.txt"),
              QByteArray("0001,000100\r\n0100,000020\r\n0345,150000\r\n0400,000044\r\n0500,000005\r\n"));
    const QByteArray log = t.tmp.read("VIREO.LOG");
    EXPECT_TRUE(log.contains("[05]"));
    EXPECT_TRUE(log.contains("0000,0200,0000X0"));
    EXPECT_FALSE(log.contains("0300"));
}

TEST(LastKmFile, LeavesTheFileAloneWhenItCannotReadItsInputs) {
    support::TestServices t;
    t.tmp.write("ultimadig.txt", "0345,200000\r\n");
    EXPECT_FALSE(LastKmFile(t.tmp.folder(), t.log).update().ok());  // no vireo.ult
    EXPECT_EQ(t.tmp.read("ultimadig.txt"), QByteArray("0345,200000\r\n"));

    // An entry list that exists but cannot be read is not replaced by the batch's entries alone.
    support::TestServices u;
    u.tmp.write("vireo.ult", "0012,0345,150000,03,0045.50,14,05,20240131,000\r\n");
    QDir(u.tmp.path()).mkdir("ultimadig.txt");
    EXPECT_FALSE(LastKmFile(u.tmp.folder(), u.log).update().ok());

    // A batch that cannot be read to its end leaves the entries as they were.
    support::TestServices w;
    w.tmp.write("ultimadig.txt", "0345,100000\r\n");
    w.tmp.write("vireo.ult", "0012,0345,150000,03,0045.50,14,05,20240131,000\r\n"
                             "0012,0346,150000,03,0045.50,14,05,20240131,000\r\n");
    {
        support::FileFault badSector("vireo.ult", support::FileFault::Read, 60);
        const auto updated = LastKmFile(w.tmp.folder(), w.log).update();
        ASSERT_FALSE(updated.ok());
        EXPECT_EQ(updated.error().detail, w.tmp.file("vireo.ult") + ": " + support::FileFault::reason(support::FileFault::Read));
    }
    EXPECT_EQ(w.tmp.read("ultimadig.txt"), QByteArray("0345,100000\r\n"));

    // Without an entry list, the batch starts one.
    support::TestServices v;
    v.tmp.write("vireo.ult", "0012,0345,150000,03,0045.50,14,05,20240131,000\r\n");
    ASSERT_TRUE(LastKmFile(v.tmp.folder(), v.log).update().ok());
    EXPECT_EQ(v.tmp.read("ultimadig.txt"), QByteArray("0345,150000\r\n"));
}
