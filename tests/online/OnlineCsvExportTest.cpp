// VIREO.CSV from the stored replies of the online service: the line, its positions, the two programs' rules,
// the totaliser warning and the files around the run.
#include "online/OnlineCsvExport.h"
#include "tanks/ProbeHistory.h"

#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "FileFault.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

using namespace online;
using support::OnlineLineBuilder;

namespace {

const QByteArray kGoldenLine =
    "00001234202403151030100C220102640064000000000000000000000090B25B0700000000000018030F09050C2238941100002A0120"
    "000117";
const QByteArray kGoldenCsv =
    "01;0001234;01;01;15/03/2024;09:05;0123;0042;0000;0000;0123456;00000000;00045.00;032;000;00012345;+0000.00;"
    "0000;00000;00000;0000;0.0000;+15.00;00000000;0;15/03/2024;10:30;00001234";

CsvConversionRules companionRules(bool numAutiHex = false, bool noZeroKm = false) {
    CsvConversionRules r;
    r.clearBigDrivers = !numAutiHex;
    r.clearFlaggedKm = !noZeroKm;
    return r;
}

QByteArray csvOf(const QByteArray& line, const CsvConversionRules& rules = {}) {
    const auto r = toVireoCsvLine(OnlineRecordLine(line), rules);
    if (!r.ok()) return "<unreadable>";
    return r.value() ? r.value()->format() : QByteArray("<passed over>");
}

// A standard line of kind 1 at pump 3 with its first meter's total in litres and a driver.
OnlineLineBuilder pump3(std::uint32_t totalLitres, int driver) {
    OnlineLineBuilder b;
    b.kindByte = 0x10;
    b.firstPump = 3;
    b.pump = 3;
    b.total1 = OnlineLineBuilder::litreTotal(totalLitres);
    b.pulses = 1000;
    b.flags = driver ? 32 : 0;
    b.driver = driver;
    return b;
}

struct ExportRun {
    support::TestServices t;
    QStringList warnings;
    CsvExportOptions options(const CsvConversionRules& rules = {}) {
        CsvExportOptions o;
        o.rules = rules;
        o.warningText = QStringLiteral("azzerato");
        o.warn = [this](const QString& text) { warnings << text; };
        return o;
    }
    int run(const QByteArrayList& lines, const CsvConversionRules& rules = {}) {
        t.tmp.write(QStringLiteral("rifoonline.dat"), lines.join("\n") + "\n");
        return OnlineCsvExport(t.services).run(options(rules));
    }
};

}  // namespace

TEST(VireoCsvLine, GoldenLineForBothPrograms) {
    EXPECT_EQ(csvOf(kGoldenLine), kGoldenCsv);
    EXPECT_EQ(csvOf(kGoldenLine, companionRules()), kGoldenCsv);
}

TEST(VireoCsvLine, KindTwoLineWithWideCounterPutsFieldsWhereTheTankReadersLook) {
    OnlineLineBuilder b;
    b.kindByte = 0x28 | 0x01;  // kind 2, probes, flag 0
    b.recordId = "00004321";
    b.serverDate = "20240316";
    b.serverHour = "07";
    b.serverMinute = "08";
    b.controllerCode = 1234;
    b.pump = 5;
    b.firstPump = 5;
    b.counter1 = 1234567;  // 12,345.67 litres: nine characters with the sign
    b.probe1 = 4321;
    b.probe2 = 32768 + 1234;
    b.pulses = 4520;
    b.day = 16;
    b.month = 3;
    b.hour = 6;
    b.minute = 55;
    b.cardUid = "0a1b2c3d";
    const QByteArray csv = csvOf(b.uidLine()) + "\n";
    ASSERT_EQ(csv.size(), 180) << csv.constData();
    const auto at = [&csv](int from, int to) { return csv.mid(from - 1, to - from + 1); };
    EXPECT_EQ(at(12, 13), "05");
    EXPECT_EQ(at(18, 27), "16/03/2024");
    EXPECT_EQ(at(29, 33), "06:55");
    EXPECT_EQ(at(72, 79), "00045.20");
    EXPECT_EQ(at(98, 106), "+12345.67");
    EXPECT_EQ(at(113, 117), "04321");
    EXPECT_EQ(at(137, 142), "+12.34");
    EXPECT_EQ(at(144, 151), "0a1b2c3d");  // the UID as the line has it
    EXPECT_EQ(at(153, 153), "1");
    EXPECT_EQ(at(155, 170), "16/03/2024;07:08");
}

TEST(VireoCsvLine, ValuesAndTheTwoProgramsRules) {
    auto counter = pump3(0, 0);
    counter.counter1 = 12345678;  // 123,456.78 litres
    EXPECT_EQ(csvOf(counter.standardLine()).split(';')[16], "+99999.99");

    auto start = pump3(500, 0);
    CsvConversionRules withStart = companionRules();
    withStart.startingTotals[3] = 1000;
    EXPECT_EQ(csvOf(start.standardLine(), withStart).split(';')[15], "00001500");
    EXPECT_EQ(csvOf(start.standardLine()).split(';')[15], "00000500");

    auto bigDriver = pump3(0, 12345);
    EXPECT_EQ(csvOf(bigDriver.standardLine(), companionRules(true)).split(';')[6], "12345");
    EXPECT_EQ(csvOf(bigDriver.standardLine(), companionRules(false)).split(';')[6], "0000");
    EXPECT_EQ(csvOf(bigDriver.standardLine()).split(';')[6], "0000");

    auto job = pump3(0, 0);
    job.km = 4321;
    job.flags = 129;  // job 1: km kept, no driver
    const auto fields = csvOf(job.standardLine()).split(';');
    EXPECT_EQ(fields[10], "0004321");
    EXPECT_EQ(fields[14], "001");
    job.flags = 1;
    EXPECT_EQ(csvOf(job.standardLine()).split(';')[10], "0000000");
    EXPECT_EQ(csvOf(job.standardLine(), companionRules(false, true)).split(';')[10], "0004321");

    // Another pump than the meters': the second factor, no total, no counter, meter pump 00.
    auto other = pump3(900, 0);
    other.pump = 7;
    other.factor2 = 5000;
    const auto o = csvOf(other.standardLine()).split(';');
    EXPECT_EQ(o[3], "00");
    EXPECT_EQ(o[12], "00020.00");
    EXPECT_EQ(o[15], "00000000");

    auto zero = pump3(900, 0);
    zero.factor1 = 0;
    EXPECT_EQ(csvOf(zero.standardLine()), "<unreadable>");
}

TEST(OnlineCsvExport, TotaliserFallingBackIsWarnedOnce) {
    {
        ExportRun r;
        r.run({pump3(52000, 7).standardLine(), pump3(900, 7).standardLine()});
        EXPECT_EQ(r.warnings, QStringList{QStringLiteral("(1) P: 3 azzerato")});
    }
    {
        ExportRun r;
        r.run({pump3(52000, 0).standardLine(), pump3(900, 0).standardLine()});
        EXPECT_TRUE(r.warnings.isEmpty());
    }
    {
        ExportRun r;
        r.run({pump3(52000, 7).standardLine(), pump3(1600, 7).standardLine()});
        EXPECT_TRUE(r.warnings.isEmpty());
    }
    {
        auto twelve = [](std::uint32_t total) {
            auto b = pump3(total, 7);
            b.firstPump = b.pump = 12;
            return b.standardLine();
        };
        auto one = [](std::uint32_t total) {
            auto b = pump3(total, 7);
            b.firstPump = b.pump = 1;
            return b.standardLine();
        };
        ExportRun r;
        r.run({twelve(5000), one(5000), twelve(10), one(10), twelve(9000), twelve(5)});
        EXPECT_EQ(r.warnings, QStringList{QStringLiteral("(3) P: 12 1 azzerato")});
    }
}

TEST(OnlineCsvExport, FilesAroundTheRun) {
    {
        // Every line is converted, the header too when it qualifies; a bad line is dropped and logged.
        ExportRun r;
        QByteArray bad = pump3(10, 7).standardLine();
        bad.replace(100, 2, "G1");
        EXPECT_EQ(r.run({"header of the reply", kGoldenLine, bad, kGoldenLine}), 2);
        EXPECT_EQ(r.t.tmp.read(QStringLiteral("VIREO.CSV")), kGoldenCsv + "\r\n" + kGoldenCsv + "\r\n");
        EXPECT_FALSE(r.t.tmp.exists(QStringLiteral("rifoonline.dat")));
        EXPECT_TRUE(r.t.tmp.read(QStringLiteral("VIREO.LOG")).contains("00001234"));
        // A second run appends nothing: the stored replies were consumed.
        EXPECT_EQ(OnlineCsvExport(r.t.services).run(r.options()), 0);
        EXPECT_EQ(r.t.tmp.read(QStringLiteral("VIREO.CSV")).size(), 2 * (kGoldenCsv.size() + 2));
    }
    {
        ExportRun r;
        EXPECT_EQ(OnlineCsvExport(r.t.services).run(r.options()), 0);
        EXPECT_TRUE(r.t.tmp.exists(QStringLiteral("VIREO.CSV")));
        EXPECT_TRUE(r.t.tmp.read(QStringLiteral("VIREO.CSV")).isEmpty());
        EXPECT_TRUE(r.t.dialogs.shown().isEmpty());
    }
    {
        // VIREO.CSV cannot be written: the stored replies stay for the next run, and the user is told.
        ExportRun r;
        QDir(r.t.tmp.path()).mkdir(QStringLiteral("VIREO.CSV"));
        EXPECT_EQ(r.run({kGoldenLine}), 0);
        EXPECT_TRUE(r.t.tmp.exists(QStringLiteral("rifoonline.dat")));
        EXPECT_TRUE(r.t.tmp.read(QStringLiteral("VIREO.LOG")).contains("VIREO.CSV"));
        EXPECT_EQ(r.t.dialogs.texts().filter("VIREO.CSV").size(), 1) << r.t.dialogs.texts().join("\n").toStdString();
    }
    {
        // The stored replies cannot be removed after their export: their lines come out of VIREO.CSV again (the next
        // export, once the file goes, gives them once), and the user is told which file and why.
        ExportRun r;
        r.t.tmp.write(QStringLiteral("VIREO.CSV"), "earlier\r\n");
        {
            const support::FileFault fault("rifoonline.dat", support::FileFault::Remove);
            EXPECT_EQ(r.run({kGoldenLine}), 0);
        }
        EXPECT_EQ(r.t.tmp.read(QStringLiteral("VIREO.CSV")), "earlier\r\n");
        const QString told = r.t.dialogs.texts().filter("rifoonline.dat").join("|");
        EXPECT_TRUE(told.contains(support::FileFault::reason(support::FileFault::Remove))) << told.toStdString();
        EXPECT_EQ(OnlineCsvExport(r.t.services).run(r.options()), 1);
        EXPECT_EQ(r.t.tmp.read(QStringLiteral("VIREO.CSV")), "earlier\r\n" + kGoldenCsv + "\r\n");
    }
    {
        // The stored replies fail to read after their first line: nothing of them goes into VIREO.CSV (its lines
        // from before stay) and they stay for the next run, which exports them once.
        ExportRun r;
        r.t.tmp.write(QStringLiteral("VIREO.CSV"), "earlier\r\n");
        {
            const support::FileFault fault("rifoonline.dat", support::FileFault::Read, kGoldenLine.size() + 1);
            EXPECT_EQ(r.run({kGoldenLine, kGoldenLine}), 0);
        }
        EXPECT_EQ(r.t.tmp.read(QStringLiteral("VIREO.CSV")), "earlier\r\n");
        EXPECT_TRUE(r.t.tmp.exists(QStringLiteral("rifoonline.dat")));
        EXPECT_TRUE(r.t.tmp.read(QStringLiteral("VIREO.LOG")).contains(support::FileFault::reason(support::FileFault::Read).toLatin1()));
        EXPECT_EQ(r.t.dialogs.texts().filter(support::FileFault::reason(support::FileFault::Read)).size(), 1);
        EXPECT_EQ(OnlineCsvExport(r.t.services).run(r.options()), 2);
        EXPECT_EQ(r.t.tmp.read(QStringLiteral("VIREO.CSV")), "earlier\r\n" + kGoldenCsv + "\r\n" + kGoldenCsv + "\r\n");
    }
    {
        // Stored replies larger than any run of downloads stores (a sparse 2 GiB file): refused unread, told once,
        // left as they are; VIREO.CSV as it was.
        ExportRun r;
        r.t.tmp.write(QStringLiteral("VIREO.CSV"), "earlier\r\n");
        QFile planted(r.t.tmp.file(QStringLiteral("rifoonline.dat")));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly) && planted.resize(qint64(2) << 30));
        planted.close();
        EXPECT_EQ(OnlineCsvExport(r.t.services).run(r.options()), 0);
        EXPECT_EQ(r.t.tmp.read(QStringLiteral("VIREO.CSV")), "earlier\r\n");
        EXPECT_EQ(QFileInfo(planted).size(), qint64(2) << 30);
        const QStringList told = r.t.dialogs.texts();
        EXPECT_EQ(told.size(), 1) << told.join("\n").toStdString();
        EXPECT_TRUE(told.value(0).contains("rifoonline.dat")) << told.join("\n").toStdString();
    }
    // A VIREO.CSV its lines would take past the bound its readers keep (the probe history): nothing added, told
    // once with the bound, the replies kept for an export after it is dealt with. Also where the bound is met only
    // after blocks of the lines went in: those come out again.
    for (const int replies : {1, 1500}) {
        SCOPED_TRACE(replies);
        ExportRun r;
        const qint64 near = tanks::probe::kLargestFile - (replies == 1 ? 10 : 100 * 1024);
        QFile planted(r.t.tmp.file(QStringLiteral("VIREO.CSV")));
        ASSERT_TRUE(planted.open(QIODevice::WriteOnly) && planted.resize(near));
        planted.close();
        EXPECT_EQ(r.run(QByteArrayList(replies, kGoldenLine)), 0);
        EXPECT_EQ(QFileInfo(planted).size(), near);
        EXPECT_EQ(r.t.tmp.read(QStringLiteral("rifoonline.dat")).count('\n'), replies);
        const QStringList told = r.t.dialogs.texts();
        EXPECT_EQ(told.size(), 1) << told.join("\n").toStdString();
        EXPECT_TRUE(told.value(0).contains(QString("VIREO.CSV: file troppo grande")) &&
                    told.value(0).contains(QString("al massimo %1").arg(tanks::probe::kLargestFile)))
            << told.join("\n").toStdString();
    }
}

