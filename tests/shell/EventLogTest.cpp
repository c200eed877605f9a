#include "shell/EventLog.h"

#include "FixedClock.h"
#include "Printing.h"
#include "TempWorkFolder.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>
#include <QtCore/QFile>

using shell::EventLog;

namespace {
struct LogFixture {
    support::TempWorkFolder tmp;
    support::FixedClock clock{QDateTime(QDate(2024, 12, 13), QTime(10, 15, 30))};
    platform::SystemInfo who{"mario", "UFFICIO1", "."};
};
}  // namespace

TEST(EventLog, WritesEventAndStockLinesByteForByte) {
    LogFixture f;
    EventLog log(f.tmp.folder(), f.clock, f.who);
    log.logEvent(0, "Start program: WinVirFree");
    log.logEvent(5, "");
    log.logEvent(3, "100% done\nnext");
    log.logEvent(123, "wide");
    log.logEvent(2, "*Carico cisterna 01 *");
    EXPECT_EQ(f.tmp.read("VIREO.LOG"),
              QByteArray("[00]  13/12/2024 10:15:30 Start program: WinVirFree {mario-UFFICIO1}\r\n"
                         "[05]  13/12/2024 10:15:30  {mario-UFFICIO1}\r\n"
                         "[03]  13/12/2024 10:15:30 100% done\r\nnext {mario-UFFICIO1}\r\n"
                         "[123]  13/12/2024 10:15:30 wide {mario-UFFICIO1}\r\n"));
    EXPECT_EQ(f.tmp.read("GIACENZE.LOG"), QByteArray("  13/12/2024 10:15:30   *Carico cisterna 01 *\r\n"));
}

TEST(EventLog, CompanionMarksItsLinesAndAppendsToExistingFiles) {
    LogFixture f;
    f.tmp.write("vireo.log", "old line\r\n");
    EventLog log(f.tmp.folder(), f.clock, f.who, true);
    log.logEvent(0, "Scarico");
    log.appendLogLine("limita.txt", "00042,150");
    EXPECT_EQ(f.tmp.read("vireo.log"),
              QByteArray("old line\r\n[00]  13/12/2024 10:15:30 (VOL) Scarico {mario-UFFICIO1}\r\n"));
    EXPECT_FALSE(f.tmp.exists("VIREO.LOG"));
    EXPECT_EQ(f.tmp.read("limita.txt"), QByteArray("  13/12/2024 10:15:30   00042,150\r\n"));
}

TEST(EventLog, AnUnwritableLogNeverReachesTheCaller) {
    LogFixture f;
    // A folder where the log file should be: the append cannot open it.
    ASSERT_TRUE(QDir(f.tmp.path()).mkdir("VIREO.LOG"));
    EventLog log(f.tmp.folder(), f.clock, f.who);
    log.logEvent(0, "lost");
    SUCCEED();
}
