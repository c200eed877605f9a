#include "shell/EventLog.h"
#include "shell/RefusedLines.h"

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

TEST(EventLog, AnUnwritableLogIsToldOnceAndAgainOnlyAfterItWorkedAgain) {
    LogFixture f;
    // A folder where the log file should be: the append cannot open it, as when another account's file refuses us.
    ASSERT_TRUE(QDir(f.tmp.path()).mkdir("VIREO.LOG"));
    EventLog log(f.tmp.folder(), f.clock, f.who);
    QStringList told;
    log.onAppendFailed([&](const QString& why) { told << why; });
    log.logEvent(0, "lost");
    log.logEvent(0, "lost too");
    log.logEvent(2, "*Carico cisterna 01 *");  // GIACENZE.LOG works
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith(f.tmp.file("VIREO.LOG") + ": ")) << told[0].toStdString();

    ASSERT_TRUE(QDir(f.tmp.path()).rmdir("VIREO.LOG"));
    log.logEvent(0, "written");
    ASSERT_TRUE(QDir(f.tmp.path()).mkdir("BLOCK"));
    ASSERT_TRUE(QFile::rename(f.tmp.file("VIREO.LOG"), f.tmp.file("BLOCK/VIREO.LOG")));
    ASSERT_TRUE(QDir(f.tmp.path()).mkdir("VIREO.LOG"));
    log.logEvent(0, "lost again");
    EXPECT_EQ(told.size(), 2);
    EXPECT_EQ(f.tmp.read("BLOCK/VIREO.LOG"), QByteArray("[00]  13/12/2024 10:15:30 written {mario-UFFICIO1}\r\n"));
}

// The lines refused from one file: the first few told each (a long one cut), then one line with the count of the
// rest, logged once; a file with few refused lines gets no count line.
TEST(EventLog, RefusedLinesTellTheFirstFewAndCountTheRest) {
    LogFixture f;
    EventLog log(f.tmp.folder(), f.clock, f.who);
    {
        shell::RefusedLines refused(log, EventLog::Errors, "x.txt: riga non valida");
        for (int i = 1; i <= 1000; ++i) refused.refuse(QString("riga %1").arg(i));
        refused.refuse(QString(5000, 'z'));
        EXPECT_EQ(refused.count(), 1001);
        refused.end();
    }
    {
        shell::RefusedLines few(log, EventLog::DataChanges, "y.txt: tolta");
        few.refuse(QString(shell::RefusedLines::kShownCharacters + 1, 'w'));
    }
    const QStringList lines = QString::fromLatin1(f.tmp.read("VIREO.LOG")).split("\r\n", Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), shell::RefusedLines::kShown + 2) << lines.join('\n').toStdString();
    for (int i = 0; i < shell::RefusedLines::kShown; ++i)
        EXPECT_TRUE(lines[i].startsWith("[05]") && lines[i].contains(QString("x.txt: riga non valida: riga %1 {").arg(i + 1)))
            << lines[i].toStdString();
    EXPECT_TRUE(lines[5].contains("x.txt: riga non valida: altre 996 righe")) << lines[5].toStdString();
    EXPECT_TRUE(lines[6].startsWith("[04]") &&
                lines[6].contains("y.txt: tolta: " + QString(shell::RefusedLines::kShownCharacters, 'w') + "... {"))
        << lines[6].toStdString();
}

// A refused line comes from a file any account may write: its control characters are written as their codes, so it
// can neither break the log into lines of its own making nor overwrite one on a terminal.
TEST(EventLog, ARefusedLineKeepsNoControlCharacterOfItsOwn) {
    LogFixture f;
    EventLog log(f.tmp.folder(), f.clock, f.who);
    {
        shell::RefusedLines refused(log, EventLog::Errors, "x.txt: riga non valida");
        refused.refuse(QString::fromUtf8("a\rb\vc\fd\ne") + QChar(0) + QString::fromUtf8("\x1b[2K\x7f") + QChar(0x85) +
                       QChar(0x2028) + QString::fromUtf8("\xc3\xa8 \\ fine"));
    }
    EXPECT_EQ(f.tmp.read("VIREO.LOG"),
              QByteArray("[05]  13/12/2024 10:15:30 x.txt: riga non valida: a\\x0db\\x0bc\\x0cd\\x0ae\\x00\\x1b[2K\\x7f"
                         "\\x85\\u2028\xe8 \\ fine {mario-UFFICIO1}\r\n"));
}
