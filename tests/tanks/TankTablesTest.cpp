#include "tanks/PumpAssignment.h"
#include "tanks/PumpProbeLevel.h"
#include "tanks/TableImport.h"
#include "tanks/TankNames.h"
#include "tanks/TankStock.h"

#include "FileFault.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>

using tanks::PumpAssignment;
using tanks::PumpProbeLevel;
using tanks::TankStock;

namespace {

QByteArray repeat99(const QByteArray& line) {
    QByteArray out;
    for (int n = 1; n <= 99; ++n) out += line + "\r\n";
    return out;
}

QByteArray pumpLines(int (*value)(int)) {
    QByteArray out;
    for (int n = 1; n <= 99; ++n) out += QString::asprintf("%02d,%02d\r\n", n, value(n)).toLatin1();
    return out;
}

QByteArray line(const QByteArray& file, int n) { return file.split('\n').value(n - 1); }

}  // namespace

TEST(TankTables, AFreshFolderGetsTheThreeTablesWithTheirDefaults) {
    support::TestServices s;
    PumpProbeLevel probes(s.tmp.folder());
    TankStock stock(s.tmp.folder(), s.log);
    PumpAssignment pumps(s.tmp.folder());
    ASSERT_TRUE(probes.load().ok());
    ASSERT_TRUE(stock.load().ok());
    ASSERT_TRUE(pumps.load().ok());

    EXPECT_EQ(s.tmp.read("giacenze.txt"), repeat99("000000.00"));
    EXPECT_EQ(s.tmp.read("pompe.txt"), pumpLines([](int n) { return n; }));
    EXPECT_EQ(s.tmp.read("prodotti.txt"), pumpLines([](int) { return 0; }));
    EXPECT_FALSE(s.tmp.exists("sondeliv.txt"));  // only the online download writes it
    for (int n = 1; n <= 99; ++n) {
        EXPECT_EQ(stock.stock(n), 0);
        EXPECT_EQ(pumps.tank(n), n);
        EXPECT_EQ(pumps.product(n), 0);
        EXPECT_EQ(probes.level(n), 0);
    }
}

TEST(TankTables, StockLinesReadIntoTheHeldForm) {
    struct Case {
        const char* line;
        std::optional<qint64> held;
    };
    const Case cases[] = {
        {"000123.45", 12'345},
        {"12345.67", 1'234'567},       // the older five-digit form
        {"999500.00", 99'950'000},     // -500.00 litres, held
        {"500000.00", 50'000'000},     // -500,000.00 litres, held
        {"000123,45", 12'345},         // the separator is not looked at
        {"0001a3.45", std::nullopt},
        {"000123.4", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(TankStock::parseLine(c.line), c.held);
    }
    EXPECT_EQ(TankStock::stockFromHeld(99'950'000), -50'000);
    EXPECT_EQ(TankStock::stockFromHeld(50'000'000), -50'000'000);
    EXPECT_EQ(TankStock::stockFromHeld(49'999'999), 49'999'999);
    EXPECT_EQ(TankStock::stockFromHeld(-300), -300);
    EXPECT_EQ(TankStock::formatLine(0), "000000.00");
    EXPECT_EQ(TankStock::formatLine(99'975'000), "999750.00");
}

TEST(TankTables, StockFileOfMixedLinesLoadsEachTankOnItsOwn) {
    support::TestServices s;
    // Tank 4 is damaged; the file ends after tank 5 and its last line has no end.
    s.tmp.write("GIACENZE.TXT", "000123.45\r\n12345.67\n999500.00\r\nabcdef.gh\r\n000001.50");
    TankStock stock(s.tmp.folder(), s.log);
    ASSERT_TRUE(stock.load().ok());
    const qint64 expected[] = {0, 12'345, 1'234'567, -50'000, 0, 150, 0};
    for (int n = 1; n <= 6; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(stock.stock(n), expected[n]);
    }
    EXPECT_EQ(stock.held(3), 99'950'000);  // loaded unchanged, not converted
    EXPECT_EQ(stock.stock(99), 0);
}

TEST(TankTables, RefuellingsBelowZeroAreSavedInTheHeldForm) {
    support::TestServices s;
    TankStock stock(s.tmp.folder(), s.log);
    PumpAssignment pumps(s.tmp.folder());
    ASSERT_TRUE(stock.load().ok());
    ASSERT_TRUE(pumps.load().ok());
    ASSERT_TRUE(pumps.setTank(4, 2));
    ASSERT_TRUE(pumps.setTank(5, 2));
    ASSERT_TRUE(stock.setStock(2, 50'000).ok());

    ASSERT_TRUE(stock.add(pumps.tank(4), -37'500).ok());
    ASSERT_TRUE(stock.add(pumps.tank(5), -37'500).ok());
    EXPECT_EQ(stock.stock(2), -25'000);
    ASSERT_TRUE(stock.save().ok());
    EXPECT_EQ(stock.held(2), 99'975'000);
    const QByteArray file = s.tmp.read("giacenze.txt");
    EXPECT_EQ(line(file, 2), "999750.00\r");
    EXPECT_EQ(file.count('\n'), 99);

    // A negative stock keeps working after it was held: -250.00 - 10.00.
    ASSERT_TRUE(stock.add(2, -1'000).ok());
    EXPECT_EQ(stock.stock(2), -26'000);
}

TEST(TankTables, AStockTheFileCannotHoldIsRefusedAndLogged) {
    struct Case {
        const char* name;
        qint64 start;
        qint64 change;
        bool refused;
        QByteArray line;
        const char* logged = "";  // the refused value as told
    };
    // A change whose sum would pass what the value holds is refused like any other past the file's limits.
    const Case cases[] = {
        {"lowest", -49'999'000, -1'000, false, "500000.00\r"},
        {"below the lowest", -50'000'000, -1, true, "500000.00\r", ": -500000.01 non registrata, resta -500000.00"},
        {"highest", 49'999'000, 999, false, "499999.99\r"},
        {"above the highest", 49'999'999, 1, true, "499999.99\r", ": 500000.00 non registrata, resta 499999.99"},
        {"past the largest value", 1'000, std::numeric_limits<qint64>::max(), true, "000010.00\r",
         ": 92233720368547758.07 non registrata, resta 10.00"},
        {"past the smallest value", -1'000, std::numeric_limits<qint64>::min(), true, "999990.00\r",
         ": -92233720368547758.08 non registrata, resta -10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        TankStock stock(s.tmp.folder(), s.log);
        ASSERT_TRUE(stock.setStock(7, c.start).ok());
        const auto st = stock.add(7, c.change);
        EXPECT_EQ(st.ok(), !c.refused);
        EXPECT_EQ(s.tmp.read("VIREO.LOG").contains("Giacenza cisterna 07 fuori dai limiti"), c.refused);
        EXPECT_TRUE(s.tmp.read("VIREO.LOG").contains(c.logged)) << s.tmp.read("VIREO.LOG").toStdString();
        ASSERT_TRUE(stock.save().ok());
        EXPECT_EQ(line(s.tmp.read("giacenze.txt"), 7), c.line);
        // What was saved reads back as the same stock.
        TankStock again(s.tmp.folder(), s.log);
        ASSERT_TRUE(again.load().ok());
        EXPECT_EQ(again.stock(7), c.refused ? c.start : c.start + c.change);
    }
}

// Pending stock changes are applied once: a pending file that cannot be removed after the stock took the changes
// is emptied, so the next start does not apply them again.
// Kept changes go into the pending file only while the next start can read it whole: past its bound they are told as
// changes to make by hand, and the file stays as it was.
TEST(TankTables, ChangesAreKeptOnlyWithinThePendingFilesBound) {
    for (const qint64 held : {TankStock::kPendingLargestFile - 11, TankStock::kPendingLargestFile - 10}) {
        SCOPED_TRACE(held);
        support::TestServices s;
        s.tmp.write("giacenze.txt", "000100.00\r\n");
        // Whole lines of changes of 0 up to `held` bytes.
        const qint64 lines = (held - 8) / 6;
        const QByteArray pending = QByteArray("02;0\r\n").repeated(lines) + "02;" + QByteArray(held - 6 * lines - 5, '0') + "\r\n";
        ASSERT_EQ(pending.size(), held);
        s.tmp.write("giacenze_sospese.txt", pending);
        TankStock stock(s.tmp.folder(), s.log);
        {
            const support::FileFault fault("giacenze.txt", support::FileFault::Read, 0);
            stock.load();  // unread: the save that follows is refused and its change kept
        }
        const TankStock::Table before = stock.table();
        ASSERT_TRUE(stock.add(1, -10'000).ok());  // "01;-10000\r\n", 11 bytes
        const auto kept = stock.saveOrKeep(before);
        ASSERT_FALSE(kept.saved.ok());
        if (held + 11 <= TankStock::kPendingLargestFile) {
            EXPECT_TRUE(kept.pending.ok());
            EXPECT_EQ(s.tmp.read("giacenze_sospese.txt"), pending + "01;-10000\r\n");
        } else {
            ASSERT_FALSE(kept.pending.ok());
            EXPECT_TRUE(kept.message().contains("Impossibile conservare le variazioni") &&
                        kept.message().contains("giacenze_sospese.txt: file troppo grande"))
                << kept.message().toStdString();
            EXPECT_EQ(s.tmp.read("giacenze_sospese.txt"), pending);
        }
    }
}

TEST(TankTables, PendingChangesThatCannotBeRemovedAreNotAppliedAgain) {
    support::TestServices s;
    {
        TankStock stock(s.tmp.folder(), s.log);
        ASSERT_TRUE(stock.load().ok());
        ASSERT_TRUE(stock.setStock(1, 100'000).ok());
        ASSERT_TRUE(stock.save().ok());
    }
    s.tmp.write("giacenze_sospese.txt", "01;-1234\r\n");
    {
        TankStock stock(s.tmp.folder(), s.log);
        ASSERT_TRUE(stock.load().ok());
        support::FileFault fault("giacenze_sospese.txt", support::FileFault::Remove);
        const auto applied = stock.applyPending();
        ASSERT_TRUE(applied.ok()) << applied.error().detail.toStdString();
        EXPECT_EQ(applied.value(), QStringList{"01: -12.34"});
        EXPECT_GE(fault.hits(), 1);
    }
    EXPECT_EQ(s.tmp.read("giacenze_sospese.txt"), QByteArray());
    TankStock next(s.tmp.folder(), s.log);
    ASSERT_TRUE(next.load().ok());
    ASSERT_TRUE(next.applyPending().ok());
    EXPECT_EQ(next.stock(1), 100'000 - 1234);
}

// A stock file with a bad sector is never taken as a short file: the tanks after the error are not known, so
// nothing writes giacenze.txt until the whole file reads again; a download's change waits in the pending file.
TEST(TankTables, AStockFileThatCannotBeReadIsNeverRewritten) {
    using support::FileFault;
    QByteArray file = "004000.00\r\n005000.00\r\n006000.00\r\n";
    for (int n = 4; n <= 99; ++n) file += "000000.00\r\n";
    struct Case {
        const char* name;
        qint64 at;
    };
    const Case cases[] = {{"bad sector at the start", 0}, {"inside tank 2", 14}, {"inside tank 99", file.size() - 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::TestServices s;
        s.tmp.write("giacenze.txt", file);
        TankStock stock(s.tmp.folder(), s.log);
        const QString why = s.tmp.file("giacenze.txt") + ": " + FileFault::reason(FileFault::Read);
        {
            const FileFault fault("giacenze.txt", FileFault::Read, c.at);
            const auto loaded = stock.load();
            EXPECT_EQ(loaded.fault(), platform::Fault::ReadFailed);
            EXPECT_EQ(stock.readable().error().detail, why);
            EXPECT_TRUE(TankStock::unreadableMessage(stock.readable().error()).contains(why));
            // The disk works again, but nothing read the file since: still no write.
        }
        EXPECT_FALSE(stock.save().ok());
        EXPECT_FALSE(stock.prepareStock(2, 100).ok());
        const TankStock::Table before = stock.table();
        ASSERT_TRUE(stock.add(1, -10'000).ok());
        const auto kept = stock.saveOrKeep(before);
        EXPECT_FALSE(kept.saved.ok());
        EXPECT_TRUE(kept.message().contains(why)) << kept.message().toStdString();
        EXPECT_EQ(s.tmp.read("giacenze.txt"), file);
        EXPECT_EQ(s.tmp.read("giacenze_sospese.txt"), "01;-10000\r\n");

        // The next start reads the whole file and applies the kept change to it.
        TankStock next(s.tmp.folder(), s.log);
        ASSERT_TRUE(next.load().ok());
        ASSERT_TRUE(next.applyPending().ok());
        const qint64 expected[] = {0, 390'000, 500'000, 600'000};
        for (int n = 1; n <= 3; ++n) EXPECT_EQ(next.stock(n), expected[n]);

        // A reload that meets the error keeps the table and refuses writes until a reload reads the whole file.
        {
            const FileFault fault("giacenze.txt", FileFault::Read, c.at);
            EXPECT_EQ(next.reload().fault(), platform::Fault::ReadFailed);
        }
        EXPECT_EQ(next.stock(2), 500'000);
        EXPECT_FALSE(next.save().ok());
        ASSERT_TRUE(next.reload().ok());
        EXPECT_TRUE(next.save().ok());
    }
}

// A pump table read only in part is not saved back with the defaults for the pumps not read.
TEST(TankTables, APumpTableThatCannotBeReadIsNotSavedBack) {
    using support::FileFault;
    for (const char* name : {"pompe.txt", "prodotti.txt"}) {
        SCOPED_TRACE(name);
        support::TestServices s;
        s.tmp.write("pompe.txt", pumpLines([](int n) { return n == 1 ? 1 : 2; }));
        s.tmp.write("prodotti.txt", pumpLines([](int) { return 3; }));
        const auto before = s.tmp.snapshot();
        PumpAssignment pumps(s.tmp.folder());
        {
            const FileFault fault(name, FileFault::Read, 30);
            EXPECT_EQ(pumps.load().fault(), platform::Fault::ReadFailed);
        }
        EXPECT_FALSE(pumps.save(true).ok());
        EXPECT_EQ(s.tmp.changedSince(before), QStringList{});
        ASSERT_TRUE(pumps.load().ok());
        EXPECT_EQ(pumps.tank(50), 2);
        EXPECT_TRUE(pumps.save(true).ok());
    }
}

TEST(TankTables, PumpLinesThatDoNotFitGiveTheDefault) {
    support::TestServices s;
    s.tmp.write("pompe.txt", "01,03\r\n02,00\r\n04,05\r\n04,xx\r\n05,99\r\n");
    s.tmp.write("prodotti.txt", "01,05\r\n02,ab\r\n04,01\r\n04,06\r\n05,42\r\n");
    PumpAssignment pumps(s.tmp.folder());
    ASSERT_TRUE(pumps.load().ok());
    //                     pump:  1  2  3  4   5  6 (past the end)
    const int tanks[] = {0, 3, 2, 3, 4, 99, 6};
    const int products[] = {0, 5, 0, 0, 6, 42, 0};
    for (int p = 1; p <= 6; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(pumps.tank(p), tanks[p]);
        EXPECT_EQ(pumps.product(p), products[p]);
    }

    // Only codes 0 to 6 and tanks 1 to 99 are stored.
    EXPECT_FALSE(pumps.setProduct(1, 7));
    EXPECT_FALSE(pumps.setTank(1, 0));
    ASSERT_TRUE(pumps.setProduct(1, 3));
    ASSERT_TRUE(pumps.setTank(1, 12));

    // Products alone, then both tables, always all 99 lines; a line that gave its pump the default stays as it is.
    ASSERT_TRUE(pumps.save(false).ok());
    EXPECT_EQ(s.tmp.read("pompe.txt"), QByteArray("01,03\r\n02,00\r\n04,05\r\n04,xx\r\n05,99\r\n"));
    EXPECT_EQ(line(s.tmp.read("prodotti.txt"), 1), "01,03\r");
    EXPECT_EQ(line(s.tmp.read("prodotti.txt"), 5), "05,42\r");
    ASSERT_TRUE(pumps.save(true).ok());
    const QByteArray tanksFile = s.tmp.read("pompe.txt");
    EXPECT_EQ(tanksFile.count('\n'), 99);
    EXPECT_EQ(line(tanksFile, 1), "01,12\r");
    EXPECT_EQ(line(tanksFile, 2), "02,00\r");
    EXPECT_EQ(line(tanksFile, 4), "04,xx\r");
    EXPECT_EQ(line(tanksFile, 99), "99,99\r");
}

TEST(TankTables, ProbeLevelsAboveOneCount) {
    support::TestServices s;
    s.tmp.write("sondeliv.txt", "00150\r\n00001\r\nabcde\r\n00000\r\n12345\r\n");
    PumpProbeLevel probes(s.tmp.folder());
    ASSERT_TRUE(probes.load().ok());
    const int levels[] = {0, 150, 0, 0, 0, 12345, 0};
    for (int p = 1; p <= 6; ++p) EXPECT_EQ(probes.level(p), levels[p]) << p;

    EXPECT_FALSE(probes.setLevel(3, 100000));
    ASSERT_TRUE(probes.setLevel(3, 42));
    ASSERT_TRUE(probes.save().ok());
    const QByteArray file = s.tmp.read("sondeliv.txt");
    EXPECT_EQ(file.count('\n'), 99);
    EXPECT_TRUE(file.startsWith("00150\r\n00000\r\n00042\r\n00000\r\n12345\r\n00000\r\n"));

    // A line past the table's 17 characters gives its pump no level; the pumps and tanks tables take it as one that
    // names no pump.
    s.tmp.write("sondeliv.txt", "00150" + QByteArray(12, ' ') + "\r\n00150" + QByteArray(13, ' ') + "\r\n00150\r\n");
    s.tmp.write("pompe.txt", "01,03" + QByteArray(12, ' ') + "\r\n02,03" + QByteArray(13, ' ') + "\r\n03,05\r\n");
    s.tmp.write("prodotti.txt", "01,03" + QByteArray(12, ' ') + "\r\n02,03" + QByteArray(13, ' ') + "\r\n03,05\r\n");
    ASSERT_TRUE(probes.load().ok());
    PumpAssignment pumps(s.tmp.folder());
    ASSERT_TRUE(pumps.load().ok());
    const int expected[][3] = {{150, 3, 3}, {0, 2, 0}, {150, 5, 5}};  // level, tank, product of pumps 1 to 3
    for (int p = 1; p <= 3; ++p) {
        SCOPED_TRACE(p);
        EXPECT_EQ(probes.level(p), expected[p - 1][0]);
        EXPECT_EQ(pumps.tank(p), expected[p - 1][1]);
        EXPECT_EQ(pumps.product(p), expected[p - 1][2]);
    }
}

// A tank file that fails to read part-way is not written from what was read: the reader tells the read error
// (never the end of the file) and the write that would follow is refused or never made.
TEST(TankTables, AFileReadInPartIsNotWrittenBack) {
    using support::FileFault;
    using Write = std::function<platform::Status()>;
    struct Row {
        const char* file;
        QByteArray content;
        // The read, under the fault: its status, and the write that would build on it.
        std::function<std::pair<platform::Status, Write>(support::TestServices&)> read;
    };
    const Row rows[] = {
        {"sondeliv.txt", repeat99("00500"),
         [](support::TestServices& s) -> std::pair<platform::Status, Write> {
             auto levels = std::make_shared<PumpProbeLevel>(s.tmp.folder());
             auto st = levels->load();
             return {st, [levels] { levels->setLevel(1, 7); return levels->save(); }};
         }},
        {"listacisterne.txt", "01,Gasolio\r\n02,Benzina\r\n03,AdBlue\r\n",
         [](support::TestServices& s) -> std::pair<platform::Status, Write> {
             auto names = std::make_shared<tanks::TankNames>(s.tmp.folder());
             auto st = names->load(QStringLiteral("Cisterna"));
             return {st, [names] {
                         const auto saved = names->set(QStringLiteral("04"), QStringLiteral("Nuova"));
                         return saved.ok() ? platform::success() : platform::Status(saved.error());
                     }};
         }},
        {"sorgente.csv", "0,0\r\n10,100\r\n20,200\r\n",
         [](support::TestServices& s) -> std::pair<platform::Status, Write> {
             const auto out = tanks::tableImport::convertFile(s.tmp.file("sorgente.csv"), s.tmp.file("tab.txt"),
                                                              tanks::tableImport::OnBadLine::Drop);
             const platform::Status st = out.kind == tanks::tableImport::Outcome::ReadFailed
                                             ? platform::Status(platform::failure(platform::Fault::ReadFailed, out.unread))
                                             : platform::success();
             return {st, [] { return platform::Status(platform::failure(platform::Fault::None)); }};
         }},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.file);
        support::TestServices s;
        s.tmp.write(r.file, r.content);
        s.tmp.write("tab.txt", "0,0\r\n");
        const auto before = s.tmp.snapshot();
        std::pair<platform::Status, Write> read{platform::success(), {}};
        {
            const FileFault fault(r.file, FileFault::Read, 12);
            read = r.read(s);
        }
        ASSERT_FALSE(read.first.ok());
        EXPECT_TRUE(read.first.error().detail.contains(FileFault::reason(FileFault::Read)))
            << read.first.error().detail.toStdString();
        EXPECT_FALSE(read.second().ok());
        EXPECT_EQ(s.tmp.changedSince(before, {"VIREO.LOG"}), QStringList{});
    }
}
