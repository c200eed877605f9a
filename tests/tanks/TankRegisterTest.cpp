// The tank register and its hand-over files over real files in a temporary folder.
#include "tanks/DecimalText.h"
#include "tanks/HandOverImport.h"
#include "tanks/PumpAssignment.h"
#include "tanks/RegisterCsv.h"
#include "tanks/TankRegister.h"

#include "messages/MessageTable.h"
#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "FileSizeLimit.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <QtCore/QDir>
#include <QtCore/QFile>

using namespace tanks;

namespace {

// Checks that movements typed in, appended to the file or handed over by pumps reach
// storicomovimenti.txt as sorted lines of fixed-width fields with a free note at the end. Each
// test builds its own fixture, seeds files in its folder, calls the register or the import, and
// then compares the list in memory, the bytes on disk and the texts of the dialogs. The failure
// tests put a folder in the file's place, cap the file size, inject faults or kill the run, and
// expect old data to stay whole. Message texts 137 and 641 are set first because refusals are
// compared with them.
struct RegisterFixture {
    RegisterFixture() {
        messages.set(137, "Scrittura fallita. Errore:");
        messages.set(641, "Solo numeri interi e positivi");
    }
    // QDir sorts the names by default and gives an empty list for a folder that does not exist, so
    // no backup and no folder look the same to the tests.
    QStringList backups() const {
        return QDir(s.tmp.file("BKStoMov")).entryList(QDir::Files);
    }
    // The order of these members matters: they are built top down and reg is constructed from the
    // two before it, which also outlive it on destruction.
    support::TestServices s;
    messages::MessageTable messages;
    TankRegister reg{s.services, messages};
};

// The quantity stays text, as typed, so that its parsing is part of what the tests exercise.
TankMovementInput input(const QString& tank, QDate date, QTime time, const QString& quantity, const QString& note) {
    return {tank, date, time, quantity, note};
}

}  // namespace

TEST(TankRegister, BuildsLinesAndRefusesQuantitiesThatDoNotFit) {
    struct Case {
        const char* quantity;
        const char* line;  // nullptr: refused
    };
    // The quantity field has six whole digits and two decimals: "1234,5" becomes 001234.50,
    // 999999.99 just fits, and 1000000 would need a seventh digit. Outer blanks are dropped and
    // zero is allowed, but a sign, a letter, an empty text or two separators is refused.
    const Case cases[] = {
        {"1234,5", "03,20240305,07,09,A,001234.50,00000,DAS 77"},
        {"1234.5", "03,20240305,07,09,A,001234.50,00000,DAS 77"},
        {" 12.5 ", "03,20240305,07,09,A,000012.50,00000,DAS 77"},
        {"0", "03,20240305,07,09,A,000000.00,00000,DAS 77"},
        {"999999.99", "03,20240305,07,09,A,999999.99,00000,DAS 77"},
        {"1000000", nullptr},
        {"-5", nullptr},
        {"", nullptr},
        {"12a", nullptr},
        {"1.234,5", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        const auto line = movement::build(input("3", {2024, 3, 5}, {7, 9}, c.quantity, "DAS 77"), true);
        // This must be an ASSERT: if the outcome differs from the table, the lines below would ask
        // for a value or an error that the result does not hold.
        ASSERT_EQ(line.ok(), c.line != nullptr);
        if (c.line) EXPECT_EQ(line.value(), c.line);
        else EXPECT_EQ(line.error().messageNo, 641);
    }
    // A level check, and the decimal separator of either regional setting.
    EXPECT_EQ(movement::build(input("12", {2024, 12, 31}, {23, 59}, "5", ""), false).value(),
              "12,20241231,23,59,S,000005.00,00000,");
    for (const QString sep : {".", ","}) {
        EXPECT_EQ(localizeDecimalSeparator("12.5", sep), localizeDecimalSeparator("12,5", sep));
        EXPECT_EQ(localizeDecimalSeparator("a.b,c", sep), "a" + sep + "b" + sep + "c");
    }
    // The conversion only swaps separators and does not check for a number, so text with several
    // commas passes through with all of them changed.
    EXPECT_EQ(toDotDecimal("1,5,x"), "1.5.x");
}

TEST(TankRegister, AddRefusedForItsQuantityStoresNothing) {
    RegisterFixture f;
    const auto r = f.reg.add(input("1", {2024, 3, 5}, {7, 9}, "abc", ""), true);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(f.s.dialogs.texts(), QStringList({"Solo numeri interi e positivi"}));
    // The quantity is judged before anything is written, so a refused first movement does not even
    // create the register file.
    EXPECT_FALSE(f.s.tmp.exists("storicomovimenti.txt"));
    EXPECT_TRUE(f.reg.lines().isEmpty());
}

TEST(TankRegister, QueryShowsOneTankInsideThePeriodAndWritesIt) {
    RegisterFixture f;
    // The lines are out of order on purpose, and the tank 02 lines of 29 February and 1 April lie
    // one day outside the period on either side. Of the six lines only two may come back, earliest
    // first.
    f.s.tmp.write("storicomovimenti.txt",
                  "02,20240310,08,00,S,001000.00,00000,controllo\r\n"
                  "01,20240305,07,00,A,000100.00,00000,a\r\n"
                  "02,20240229,23,59,S,000900.00,00000,prima\r\n"
                  "03,20240305,07,00,A,000300.00,00000,c\r\n"
                  "02,20240305,07,00,A,000200.00,00000,DAS 1\r\n"
                  "02,20240401,00,00,A,000050.00,00000,dopo\r\n");
    ASSERT_TRUE(f.reg.load());
    const auto rows = f.reg.query(2, {2024, 3, 1}, {2024, 3, 31});
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].line, "02,20240305,07,00,A,000200.00,00000,DAS 1");
    EXPECT_EQ(rows[1].line, "02,20240310,08,00,S,001000.00,00000,controllo");
    // The index of a row counts in the whole register, not in the query result, and that is how a
    // shown row is matched to its register line.
    for (const auto& r : rows) EXPECT_EQ(f.reg.lines()[r.index], r.line);
    EXPECT_EQ(f.s.tmp.read("storicoMovimentiOnline.txt"),
              "02,20240305,07,00,A,000200.00,00000,DAS 1\r\n02,20240310,08,00,S,001000.00,00000,controllo\r\n");
    // A tank 00 movement is shown like any other, and a period without movements gives no rows.
    EXPECT_TRUE(f.reg.query(2, {2025, 1, 1}, {2025, 1, 31}).isEmpty());
    // An empty result must still rewrite the online file, or it would go on showing the two rows
    // of the query before.
    EXPECT_EQ(f.s.tmp.read("storicoMovimentiOnline.txt"), "");
    f.reg.addLines({"00,20240306,10,00,A,000001.00,00000,x", "00,20240307,10,00,A,000002.00,00000,y"});
    EXPECT_EQ(f.reg.query(0, {2024, 3, 1}, {2024, 3, 31}).size(), 2);
}

TEST(TankRegister, TheLastLevelCheckBeforeADayIsTheTankReportsStart) {
    RegisterFixture f;
    // These lines are already in sorted order, so the indexes expected below are simply their
    // positions, from 0 to 4.
    f.s.tmp.write("storicomovimenti.txt",
                  "01,20240229,08,00,S,001000.00,00000,a\r\n"
                  "01,20240229,18,00,S,002000.00,00000,b\r\n"
                  "01,20240229,19,00,A,000500.00,00000,c\r\n"
                  "01,20240301,08,00,S,003000.00,00000,d\r\n"
                  "02,20240229,20,00,S,009000.00,00000,e\r\n");
    ASSERT_TRUE(f.reg.load());
    const struct {
        int tank;
        QDate day;
        int index;
    } cases[] = {
        {1, {2024, 3, 1}, 1},   // the later check of the day before, not the delivery after it
        {1, {2024, 3, 2}, 3},   // a check on the day before counts
        {1, {2024, 2, 29}, -1}, // one on the day itself does not
        {2, {2024, 3, 1}, 4},
        {3, {2024, 3, 1}, -1},
    };
    for (const auto& c : cases) {
        // Packs tank and day into one readable number for the failure message: tank 1 on 1 March
        // 2024 gives 120240301.
        SCOPED_TRACE(c.tank * 100000000 + c.day.year() * 10000 + c.day.month() * 100 + c.day.day());
        EXPECT_EQ(f.reg.lastLevelCheckBefore(c.tank, c.day), c.index);
    }
    // A probe note is never a level check.
    f.reg.addNotes({"01,20240301,09,00,N,000100.00,00000,sonda"});
    EXPECT_EQ(f.reg.lastLevelCheckBefore(1, {2024, 3, 2}), 3);
}

TEST(TankRegister, LoadDropsDamagedAndProbeLinesWithOneBackupOfTheOldFile) {
    RegisterFixture f;
    // Three lines must go: the blank one, the one whose tank has a single digit, and the N line.
    // The lower-case "a" is a valid kind and keeps its case, and its earlier date moves it to the
    // front.
    const QByteArray old = "01,20240305,07,00,A,000100.00,00000,a\r\n"
                           "\r\n"
                           "1,20240305,07,00,A,000100.00,00000,b\r\n"
                           "01,20240306,07,00,N,000100.00,00000,sonda\r\n"
                           "01,20240301,07,00,a,000100.00,00000,c\r\n";
    f.s.tmp.write("storicomovimenti.txt", old);
    ASSERT_TRUE(f.reg.load());
    EXPECT_EQ(f.s.tmp.read("storicomovimenti.txt"),
              "01,20240301,07,00,a,000100.00,00000,c\r\n01,20240305,07,00,A,000100.00,00000,a\r\n");
    // The name carries the day and time of the test clock, and the copy holds the old bytes
    // unchanged, dropped lines included.
    ASSERT_EQ(f.backups(), QStringList({"BKStoMov13-12-2024_10_15_30.txt"}));
    EXPECT_EQ(f.s.tmp.read("BKStoMov/BKStoMov13-12-2024_10_15_30.txt"), old);

    // Later saves of the run keep no other copy.
    f.s.clock.advance(60'000);
    ASSERT_TRUE(f.reg.add(input("1", {2024, 3, 7}, {8, 0}, "5", "d"), true).ok());
    EXPECT_EQ(f.backups().size(), 1);
    // A new run keeps its own.
    TankRegister next(f.s.services, f.messages);
    ASSERT_TRUE(next.load());
    ASSERT_TRUE(next.remove(0));
    EXPECT_EQ(f.backups().size(), 2);
}

TEST(TankRegister, SortIsPlainAsciiWithoutCase) {
    // The first three fields that differ only in case tie, so "a" and "A" are ordered by their
    // notes, "Z" (0x5A) before "_" (0x5F). Folding to lower case would turn this round, since "z"
    // is 0x7A, and no folding would put "a" last of all.
    QStringList lines = {"01,20240305,07,00,S,1,00000,b", "01,20240305,07,00,A,1,00000,_", "01,20240305,07,00,a,1,00000,Z",
                         "01,20240305,07,00,N,1,00000,x"};
    movement::sort(lines);
    EXPECT_EQ(lines, QStringList({"01,20240305,07,00,a,1,00000,Z", "01,20240305,07,00,A,1,00000,_",
                                  "01,20240305,07,00,N,1,00000,x", "01,20240305,07,00,S,1,00000,b"}));
    // "_" sorts after the letters once they are upper case.
    EXPECT_TRUE(movement::less("A,Z", "A,_"));
}

TEST(TankRegister, OneShotEntryRefusesASecondDeliveryOfTheDayAndARepeatedDocument) {
    struct Case {
        const char* name;
        TankMovementInput in;
        bool delivery;
        const char* refusal;  // nullptr: added
    };
    // The day rule looks at the tank and date alone, so another time, another note or a level
    // check does not get round it. The document rule ignores case and outer blanks and holds
    // across tanks and days.
    const Case cases[] = {
        {"same tank and day", input("3", {2024, 3, 5}, {15, 0}, "10", "DAS 78"), true, TankRegister::kSameDayText},
        {"level check on that day", input("3", {2024, 3, 5}, {16, 0}, "10", "x"), false, TankRegister::kSameDayText},
        {"same document, case and blanks", input("3", {2024, 3, 6}, {8, 0}, "10", "  das 77 "), true,
         TankRegister::kSameDocumentText},
        {"same document, other tank", input("4", {2024, 3, 6}, {8, 0}, "10", "DAS 77"), true,
         TankRegister::kSameDocumentText},
        {"other day and document", input("3", {2024, 3, 6}, {8, 0}, "10", "DAS 79"), true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh register for each case, so that the only line a new entry can collide with is
        // the DAS 77 delivery added next.
        RegisterFixture f;
        ASSERT_TRUE(f.reg.add(input("3", {2024, 3, 5}, {7, 9}, "1234,5", "DAS 77"), true, true).ok());
        const auto r = f.reg.add(c.in, c.delivery, true);
        EXPECT_EQ(r.ok(), c.refusal == nullptr);
        EXPECT_EQ(f.reg.lines().size(), c.refusal ? 1 : 2);
        if (c.refusal) {
            // The box quotes the line already in the register that caused the refusal, not the one
            // being entered.
            EXPECT_EQ(f.s.dialogs.texts(),
                      QStringList({QString::fromUtf8(c.refusal) + "\n03,20240305,07,09,A,001234.50,00000,DAS 77"}));
        }
        // Outside the one-shot entry nothing is refused.
        EXPECT_TRUE(f.reg.add(c.in, c.delivery).ok());
    }
}

TEST(TankRegister, SnapshotAddRestoreKeepsTheFileButNotTheList) {
    RegisterFixture f;
    ASSERT_TRUE(f.reg.add(input("1", {2024, 3, 5}, {7, 9}, "1", "a"), true).ok());
    const QStringList before = f.reg.lines();
    f.reg.snapshot();
    ASSERT_TRUE(f.reg.add(input("1", {2024, 3, 6}, {7, 9}, "2", "b"), true).ok());
    f.reg.restore();
    EXPECT_EQ(f.reg.lines(), before);
    // restore() puts back only the list in memory. The file still has both movements, one line
    // feed for each, so list and file differ from here on.
    EXPECT_EQ(f.s.tmp.read("storicomovimenti.txt").count('\n'), 2);
}

TEST(TankRegister, AFailedRewriteSaysWhyAndAddsNothing) {
    RegisterFixture f;
    EXPECT_FALSE(f.reg.load());  // no register yet: an empty one
    QDir().mkpath(f.s.tmp.file("storicomovimenti.txt"));  // a folder where the file should be
    EXPECT_FALSE(f.reg.add(input("1", {2024, 3, 5}, {7, 9}, "1", "a"), true).ok());
    // One box in all, so the load that found no file told the user nothing and only the failed
    // save did.
    ASSERT_EQ(f.s.dialogs.texts().size(), 1);
    const QString told = f.s.dialogs.texts()[0];
    EXPECT_TRUE(told.startsWith("Scrittura fallita. Errore: storicomovimenti.txt") && told.endsWith("Is a directory"))
        << told.toStdString();
    EXPECT_TRUE(f.reg.lines().isEmpty());  // not in the list when the file did not take it

    // A register there already whose new version the disk stops part way: the system's reason, the old file whole.
    QDir(f.s.tmp.file("storicomovimenti.txt")).removeRecursively();
    const QByteArray old = "02,20240305,07,00,A,000200.00,00000,a\r\n";
    f.s.tmp.write("storicomovimenti.txt", old);
    ASSERT_TRUE(f.reg.load());
    {
        // The old file is 39 bytes and the new version, with a second line of the same length,
        // would be 78, so the write is stopped at 49. The limit ends with this block, before the
        // files are examined.
        const support::FileSizeLimit limit(old.size() + 10);
        EXPECT_FALSE(f.reg.add(input("3", {2024, 3, 6}, {8, 0}, "5", "b"), true).ok());
    }
    ASSERT_EQ(f.s.dialogs.texts().size(), 2);
    EXPECT_TRUE(f.s.dialogs.texts()[1].endsWith(QString::fromLocal8Bit(std::strerror(EFBIG)))) << f.s.dialogs.texts()[1].toStdString();
    EXPECT_EQ(f.s.tmp.read("storicomovimenti.txt"), old);
    // The half-written new version must be cleared away as well, not only kept from replacing the
    // old file.
    EXPECT_TRUE(f.s.tmp.leftCopies().isEmpty()) << f.s.tmp.leftCopies().join(", ").toStdString();
}

TEST(TankRegister, ARewriteKeepsLinesAppendedSinceTheReadAndRefusesAReplacedFile) {
    RegisterFixture f;
    f.s.tmp.write("storicomovimenti.txt", "02,20240305,07,00,A,000200.00,00000,a\r\n");
    ASSERT_TRUE(f.reg.load());
    // Something appends to the file after the read.
    f.s.tmp.write("storicomovimenti.txt",
                  "02,20240305,07,00,A,000200.00,00000,a\r\n01,20240101,00,00,S,000010.00,00000,appended\r\n");
    ASSERT_TRUE(f.reg.add(input("3", {2024, 3, 6}, {8, 0}, "5", "b"), true).ok());
    const QStringList expected = {"01,20240101,00,00,S,000010.00,00000,appended", "02,20240305,07,00,A,000200.00,00000,a",
                                  "03,20240306,08,00,A,000005.00,00000,b"};
    EXPECT_EQ(f.reg.lines(), expected);
    TankRegister again(f.s.services, f.messages);
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.lines(), expected);
    EXPECT_FALSE(f.s.tmp.exists("storicomovimenti.txt.new"));
    EXPECT_FALSE(f.s.tmp.exists("storicomovimenti.txt.bak"));

    // Another station replaces the file: this run's rewrite is refused and the file stays theirs.
    QFile::remove(f.s.tmp.file("storicomovimenti.txt"));
    f.s.tmp.write("storicomovimenti.txt", "05,20240101,00,00,S,000010.00,00000,theirs\r\n");
    f.s.dialogs.clear();
    // Passes on a false return or on any box. The asserts that follow then require exactly one
    // box, with the reason, and the other station's bytes untouched.
    EXPECT_FALSE(f.reg.remove(0) && f.s.dialogs.texts().isEmpty());
    ASSERT_EQ(f.s.dialogs.texts().size(), 1);
    EXPECT_TRUE(f.s.dialogs.texts()[0].startsWith("Scrittura fallita. Errore: ") &&
                f.s.dialogs.texts()[0].contains("storicomovimenti.txt") &&
                f.s.dialogs.texts()[0].contains("sostituito da quando e' stato letto"))
        << f.s.dialogs.texts()[0].toStdString();
    EXPECT_EQ(f.s.tmp.read("storicomovimenti.txt"), "05,20240101,00,00,S,000010.00,00000,theirs\r\n");
}

TEST(TankRegister, AMovementAddedBeforeAnyLoadKeepsTheRegister) {
    RegisterFixture f;
    f.s.tmp.write("storicomovimenti.txt", "02,20240305,07,00,A,000200.00,00000,a\r\n");
    // No load() comes first, so add() has to read the file itself. Rewriting from the empty list
    // would wipe out the tank 02 line.
    ASSERT_TRUE(f.reg.add(input("3", {2024, 3, 6}, {8, 0}, "5", "b"), true).ok());
    EXPECT_EQ(f.s.tmp.read("storicomovimenti.txt"),
              "02,20240305,07,00,A,000200.00,00000,a\r\n03,20240306,08,00,A,000005.00,00000,b\r\n");
}

TEST(TankRegister, HandOverFilesEnterTheRegisterByTheirPumpsTank) {
    RegisterFixture f;
    f.s.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 45)));
    PumpAssignment pumps(f.s.tmp.folder());
    ASSERT_TRUE(pumps.load().ok());
    // Pump 5 is sent to tank 2, while pump 7 is left unassigned and its movement below lands in
    // tank 07, the tank of its own number.
    ASSERT_TRUE(pumps.setTank(5, 2));
    f.s.tmp.write("tostoricocist.txt", "20250301,09,00,05,A,00100\r\n");
    // The name is in capitals to show that the file is found whatever its case. Four of its lines
    // count, including the one ending in a bare line feed, four are refused, and the blank one is
    // passed over silently.
    f.s.tmp.write("TOSTORICOCISTDEC.TXT",
                  "20250304,10,30,05,A,00123.45\r\n"
                  "20241231,10,30,05,A,00001.00\r\n"     // two years back
                  "20250305,11,00,05,X,00500,00\r\n"     // a level check, decimal comma
                  "20250306,12,00,07,A,00010.00,EXTERN\n"
                  "20250307,12,00,00,A,00020.00\r\n"     // pump 00: tank 00
                  "20251332,12,00,05,A,00010.00\r\n"     // no such date
                  "20250308,12,00,05,A,-0010.00\r\n"     // negative
                  "20250308,12,00,5,,A,00010.00\r\n"     // the separators do not stand
                  "\r\n");
    // One line from the older file plus four from the decimal one. The older form has whole
    // quantities, so its 00100 becomes 000100.00.
    EXPECT_EQ(handover::importFiles(f.reg, pumps, f.s.services), 5);
    // Kind X is stored as S, a decimal comma as a point, and a line without a seventh field gets
    // "->VireoOnLine" as its note, where EXTERN keeps its own.
    EXPECT_EQ(f.reg.lines(), QStringList({
                                 "00,20250307,12,00,A,000020.00,00000,->VireoOnLine",
                                 "02,20250301,09,00,A,000100.00,00000,->VireoOnLine",
                                 "02,20250304,10,30,A,000123.45,00000,->VireoOnLine",
                                 "02,20250305,11,00,S,000500.00,00000,->VireoOnLine",
                                 "07,20250306,12,00,A,000010.00,00000,EXTERN",
                             }));
    EXPECT_FALSE(f.s.tmp.exists("tostoricocist.txt"));
    EXPECT_FALSE(f.s.tmp.exists("TOSTORICOCISTDEC.TXT"));
    EXPECT_TRUE(QDir(f.s.tmp.path()).entryList({"*.import"}).isEmpty());
    const QString log = QString::fromLatin1(f.s.tmp.read("VIREO.LOG"));
    // One log entry for each refused line; the text of the line is kept there because the
    // hand-over file itself is gone.
    EXPECT_EQ(log.count("[02]"), 4) << qPrintable(log);
    EXPECT_TRUE(log.contains("20241231,10,30,05,A,00001.00"));
    EXPECT_TRUE(log.contains("20250308,12,00,5,,A,00010.00"));
    // Nothing left to take: a second import changes nothing.
    EXPECT_EQ(handover::importFiles(f.reg, pumps, f.s.services), 0);
}

TEST(TankRegister, HandOverFileLeftRenamedGoesFirstAndAFailedSaveKeepsIt) {
    RegisterFixture f;
    PumpAssignment pumps(f.s.tmp.folder());
    ASSERT_TRUE(pumps.load().ok());
    f.s.tmp.write("tostoricocistdec.txt.import", "20241201,08,00,01,A,00001.00\r\n");
    f.s.tmp.write("tostoricocistdec.txt", "20241202,08,00,01,A,00002.00\r\n");
    QDir().mkpath(f.s.tmp.file("storicomovimenti.txt"));  // the register cannot be written
    // Zero is returned and the list stays empty because the save failed, so the hand-over file has
    // to survive as the only copy of its movement.
    EXPECT_EQ(handover::importFiles(f.reg, pumps, f.s.services), 0);
    EXPECT_TRUE(f.reg.lines().isEmpty());
    EXPECT_TRUE(f.s.tmp.exists("tostoricocistdec.txt.import"));

    EXPECT_TRUE(f.s.tmp.exists("tostoricocistdec.txt"));  // not renamed over the one left behind

    QDir().rmdir(f.s.tmp.file("storicomovimenti.txt"));
    // With the folder out of the way one import takes both files, the one left renamed and the one
    // still under its own name.
    EXPECT_EQ(handover::importFiles(f.reg, pumps, f.s.services), 2);
    EXPECT_EQ(f.reg.lines(), QStringList({"01,20241201,08,00,A,000001.00,00000,->VireoOnLine",
                                          "01,20241202,08,00,A,000002.00,00000,->VireoOnLine"}));
    EXPECT_FALSE(f.s.tmp.exists("tostoricocistdec.txt.import"));
}

// The import killed at any of its file changes, then a start and the import again: each movement once in the
// register, the hand-over file gone. And a renamed file with a bad sector is kept whole for the next import, told.
TEST(TankRegister, HandOverImportKilledAnywhereOrCutByAReadErrorTakesEachLineOnce) {
    const QByteArray before = "01,20241101,08,00,S,000500.00,00000,misura\r\n";
    const QByteArray handOver = "20241201,08,00,01,A,00001.00\r\n20241202,08,00,01,A,00002.00\r\n";
    const QStringList expected = {"01,20241101,08,00,S,000500.00,00000,misura",
                                  "01,20241201,08,00,A,000001.00,00000,->VireoOnLine",
                                  "01,20241202,08,00,A,000002.00,00000,->VireoOnLine"};
    // Reads the register from disk rather than from an object, since after a kill only the files
    // tell what was really saved.
    const auto registerLines = [](const support::TempWorkFolder& tmp) {
        return QString::fromLatin1(tmp.read("storicomovimenti.txt")).split("\r\n", Qt::SkipEmptyParts);
    };
    int kills = 0;
    // Each round kills the import one file change later than the last. The loop ends when a run
    // finishes before reaching change n, which means every point has been tried.
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        RegisterFixture f;
        PumpAssignment pumps(f.s.tmp.folder());
        ASSERT_TRUE(pumps.load().ok());
        f.s.tmp.write("storicomovimenti.txt", before);
        f.s.tmp.write("tostoricocistdec.txt", handOver);
        const auto run = support::runKilledAt(f.s.tmp.path(), n, [&] { handover::importFiles(f.reg, pumps, f.s.services); },
                                              {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        ++kills;
        // Changes left half done must be settled before a new register reads the files, as at a
        // real start, or it could work from an unfinished state.
        platform::ChangeJournal::endLeftChanges(f.s.tmp.path());
        TankRegister again{f.s.services, f.messages};
        handover::importFiles(again, pumps, f.s.services);
        // Must hold wherever the kill fell: before the register was saved the lines are taken now,
        // after it they must not be taken a second time.
        EXPECT_EQ(registerLines(f.s.tmp), expected);
        EXPECT_TRUE(QDir(f.s.tmp.path()).entryList({"tostoricocist*", "wvfchange-*"}).isEmpty());
    }
    // Guards the loop itself: if the first run finished at once, every check in it would be
    // skipped and the test would pass without proving anything.
    EXPECT_GT(kills, 4);

    RegisterFixture f;
    PumpAssignment pumps(f.s.tmp.folder());
    ASSERT_TRUE(pumps.load().ok());
    f.s.tmp.write("storicomovimenti.txt", before);
    f.s.tmp.write("tostoricocistdec.txt.import", handOver);
    {
        const support::FileFault bad("tostoricocistdec.txt.import", support::FileFault::Read, 30);
        // Not even the lines that could be read may enter. Taking part of the file and keeping it
        // whole would bring those lines in again at the next import.
        EXPECT_EQ(handover::importFiles(f.reg, pumps, f.s.services), 0);
    }
    EXPECT_EQ(f.s.tmp.read("storicomovimenti.txt"), before);
    EXPECT_EQ(f.s.tmp.read("tostoricocistdec.txt.import"), handOver);
    ASSERT_EQ(f.s.dialogs.texts().size(), 1);
    EXPECT_TRUE(f.s.dialogs.texts()[0].contains("tostoricocistdec.txt.import") &&
                f.s.dialogs.texts()[0].contains(support::FileFault::reason(support::FileFault::Read)));
    // The fault ended with its block, so the same register now takes both lines from the file that
    // was kept.
    EXPECT_EQ(handover::importFiles(f.reg, pumps, f.s.services), 2);
    EXPECT_EQ(registerLines(f.s.tmp), expected);

    // A hand-over file that cannot be removed: nothing enters the register (it would come again), and the box says
    // which file and why.
    RegisterFixture g;
    // The pump assignment still comes from the first fixture's folder; only the register and the
    // hand-over file belong to the new one.
    ASSERT_TRUE(pumps.load().ok());
    g.s.tmp.write("storicomovimenti.txt", before);
    g.s.tmp.write("tostoricocistdec.txt.import", handOver);
    {
        const support::FileFault stuck("tostoricocistdec.txt.import", support::FileFault::Remove);
        EXPECT_EQ(handover::importFiles(g.reg, pumps, g.s.services), 0);
    }
    // The register must be back to its old bytes, because the file that stays behind will offer
    // the same two lines again.
    EXPECT_EQ(g.s.tmp.read("storicomovimenti.txt"), before);
    EXPECT_EQ(g.s.tmp.read("tostoricocistdec.txt.import"), handOver);
    ASSERT_EQ(g.s.dialogs.texts().size(), 1);
    EXPECT_TRUE(g.s.dialogs.texts()[0].contains("tostoricocistdec.txt.import") &&
                g.s.dialogs.texts()[0].contains(support::FileFault::reason(support::FileFault::Remove)))
        << g.s.dialogs.texts()[0].toStdString();
}

TEST(TankRegister, HandOverLinesAreWrittenInTheDecimalForm) {
    support::TestServices s;
    const QDateTime at(QDate(2026, 3, 4), QTime(10, 30));
    // The quantity is passed in hundredths: 12345 is written as 00123.45. This form has five whole
    // digits, one fewer than the register, so 10'000'000, that is 100000.00, is refused below.
    EXPECT_EQ(handover::formatLine(at, 5, true, 12345).value(), "20260304,10,30,05,A,00123.45");
    EXPECT_EQ(handover::formatLine(at, 7, true, 1000, "EXTERN").value(), "20260304,10,30,07,A,00010.00,EXTERN");
    EXPECT_EQ(handover::formatLine(at, 7, false, 50000).value(), "20260304,10,30,07,S,00500.00");
    EXPECT_FALSE(handover::formatLine(at, 7, true, 10'000'000).ok());
    EXPECT_FALSE(handover::formatLine(at, 7, true, -1).ok());
    ASSERT_TRUE(handover::append(s.tmp.folder(), handover::formatLine(at, 5, true, 12345).value()).ok());
    // append() supplies the line end, which formatLine() leaves out, and creates the file if there
    // is none.
    EXPECT_EQ(s.tmp.read("tostoricocistdec.txt"), "20260304,10,30,05,A,00123.45\r\n");
}

TEST(TankRegister, CsvExportOfTheShownRows) {
    // The first row has semicolons and a sixth cell, the last only five cells. The sixth is not
    // exported, so both give lines of the same shape, and the blank row gives none.
    const QList<QStringList> rows = {
        {"01", "DAS 12; Rossi", "04/03/2026 10:30", "Apporto", "001234,50", "12,5"},
        {" ", "", "", "", "", ""},  // the grid's empty row
        {"01", "fine mese", "31/03/2026 23:59", "Verifica", "000800,00"},
    };
    support::TestServices s;
    const QString path = s.tmp.file("report.csv");
    // Date and time are split into two fields and moved ahead of the note, and the tank text is
    // split at its first blank into "01" and the rest. Semicolons inside texts become commas,
    // since they would otherwise add fields.
    ASSERT_TRUE(registerCsv::write(path, rows, "01 Gasolio; nord", ",", QString("Data;Ora")).ok());
    EXPECT_EQ(s.tmp.read("report.csv"),
              "Data;Ora\r\n"
              "04/03/2026;10:30;DAS 12, Rossi;Apporto;001234,50;01;Gasolio, nord;\r\n"
              "31/03/2026;23:59;fine mese;Verifica;000800,00;01;Gasolio, nord;\r\n");
    // With no tank text its two fields stay empty but keep their separators, so the columns still
    // line up. The quantity follows the given separator, and without a header the first line is
    // data.
    EXPECT_EQ(registerCsv::lines(rows.mid(0, 1), "", ".", std::nullopt),
              QStringList({"04/03/2026;10:30;DAS 12, Rossi;Apporto;001234.50;;;"}));
}
