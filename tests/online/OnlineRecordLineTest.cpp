// The online service's refuelling lines as the downloads read them.
#include "online/OnlineRecordLine.h"
#include "online/VireoCsvLine.h"

#include "OnlineLineBuilder.h"
#include "Printing.h"

#include <gtest/gtest.h>

using namespace online;
using support::OnlineLineBuilder;

namespace {

const QByteArray kWorkedExample =
    "000012342024011510300000000102640062320000000000000000000000000000000018010F092D0C2238881300002A0120B40107";

OnlineLineBuilder workedExample() { return OnlineLineBuilder::workedExample(); }

struct Decoded {
    bool passedOver = false;
    bool unreadable = false;
    OnlineRefuel refuel;
};

Decoded decode(const QByteArray& text, const OnlineDownloadRules& rules, int year = 2024) {
    const OnlineRecordLine line(text);
    Decoded d;
    const auto cls = classifyForDownload(line);
    if (!cls.ok()) {
        d.unreadable = true;
        return d;
    }
    if (!cls.value()) {
        d.passedOver = true;
        return d;
    }
    const auto r = decodeForDownload(line, *cls.value(), rules, year);
    if (!r.ok()) d.unreadable = true;
    else d.refuel = r.value();
    return d;
}

const OnlineDownloadRules kMain = OnlineDownloadRules::mainDownload();
const OnlineDownloadRules kCompanion = OnlineDownloadRules::companionDownload(true, true);

}  // namespace

TEST(OnlineRecordLine, WorkedExampleDecodesAsPublished) {
    ASSERT_EQ(workedExample().shortLine(), kWorkedExample);  // the builder follows the published layout

    for (const auto* rules : {&kMain, &kCompanion}) {
        const auto d = decode(kWorkedExample, *rules);
        ASSERT_FALSE(d.passedOver || d.unreadable);
        EXPECT_EQ(d.refuel.kind, OnlineLineKind::Short);
        EXPECT_EQ(d.refuel.recordId, "00001234");
        EXPECT_EQ(d.refuel.record.format(), "0107,0042,123456,01,0050.00,09,45,20240115,032");
    }
    auto second = workedExample();
    second.pump = 2;
    EXPECT_EQ(decode(second.shortLine(), kMain).refuel.record.format(),
              "0107,0042,123456,02,0050.76,09,45,20240115,032");
    // Two years on the controller's date is taken for a wrong one: the service's storage time stands in.
    EXPECT_EQ(decode(kWorkedExample, kMain, 2026).refuel.record.format(),
              "0107,0042,123456,01,0050.00,10,30,20240115,032");
    EXPECT_EQ(decode(kWorkedExample, kMain, 2025).refuel.record.format(),
              "0107,0042,123456,01,0050.00,09,45,20240115,032");
    // A standard line carries the same refuelling with 22 zero tail fields.
    const auto standard = decode(workedExample().standardLine(), kMain);
    EXPECT_EQ(standard.refuel.kind, OnlineLineKind::Standard);
    EXPECT_EQ(archive::lines::extendedLine(standard.refuel.record, standard.refuel.extended),
              "0107,0042,123456,01,0050.00,09,45,20240115,032,000,000,000,0000,0000,000,0000000000,0000000000,"
              "0000000000,0000000000,0000000000,00000,0000000000,0000000000,0000000000,0000000000,+000000000,"
              "+000000000,+000000000,+000000000,+000000000,+000000000");
}

TEST(OnlineRecordLine, KindsAndPassingOverPerReader) {
    auto kind2 = workedExample();
    kind2.kindByte = 0x20;
    auto kind4 = workedExample();
    kind4.kindByte = 0x40;
    auto kind3 = workedExample();
    kind3.kindByte = 0x30;
    QByteArray blankBody = workedExample().standardLine();
    blankBody.replace(70, 2, "  ");
    QByteArray badPair = workedExample().standardLine();
    badPair.replace(100, 2, "G1");  // the vehicle

    struct Case {
        const char* name;
        QByteArray line;
        bool mainPasses, companionPasses;
        bool csvConverts;
    };
    const Case cases[] = {
        {"short line followed by a blank", kWorkedExample + " ", false, false, false},
        {"105 characters", kWorkedExample.left(105), true, true, false},
        {"extended of kind 2", kind2.extendedLine(), true, true, true},
        {"extended of kind 4", kind4.extendedLine(), false, false, false},
        {"standard of kind 4", kind4.standardLine(), false, false, true},
        {"standard of kind 3 (firmware notice)", kind3.standardLine(), false, false, false},
        {"UID line of kind 0", workedExample().uidLine(), false, false, false},
        {"UID line of kind 2", kind2.uidLine(), false, false, true},
        {"blanks at 71-72", blankBody, true, true, false},
        {"empty", "", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decode(c.line, kMain).passedOver, c.mainPasses);
        EXPECT_EQ(decode(c.line, kCompanion).passedOver, c.companionPasses);
        const auto csv = toVireoCsvLine(OnlineRecordLine(c.line), {});
        ASSERT_TRUE(csv.ok());
        EXPECT_EQ(csv.value().has_value(), c.csvConverts);
    }
    EXPECT_TRUE(classifyForDownload(OnlineRecordLine(kind3.standardLine())).value()->firmwareWarning);
    EXPECT_TRUE(decode(badPair, kMain).unreadable);
    EXPECT_FALSE(toVireoCsvLine(OnlineRecordLine(badPair), {}).ok());
}

TEST(OnlineRecordLine, FieldRulesOfTheDownloads) {
    auto uid = workedExample();
    uid.cardUid = "0a1b2c3d";
    for (const auto& rules : {kMain, kCompanion}) {
        EXPECT_EQ(decode(uid.uidLine(), rules).refuel.cardUid, "0A1B2C3D");
        EXPECT_EQ(decode(uid.standardLine(), rules).refuel.cardUid, "00000000");
        // The card's UID follows the standard record: the refuelling is the same.
        EXPECT_EQ(decode(uid.uidLine(), rules).refuel.record.format(), decode(uid.standardLine(), rules).refuel.record.format());
    }

    // Job records: bit 0 with bit 4 clear clears the km in the main program whatever bit 7, in the companion
    // only with bit 7 clear and while its setting asks for it; the short line keeps them.
    auto job = workedExample();
    job.flags = 129;
    EXPECT_EQ(decode(job.standardLine(), kMain).refuel.record.km, 0);
    EXPECT_EQ(decode(job.standardLine(), kCompanion).refuel.record.km, 123456);
    EXPECT_EQ(decode(job.standardLine(), kMain).refuel.record.driver, 107);
    EXPECT_EQ(decode(job.shortLine(), kMain).refuel.record.km, 123456);
    job.flags = 1;
    EXPECT_EQ(decode(job.standardLine(), kCompanion).refuel.record.km, 0);
    EXPECT_EQ(decode(job.standardLine(), OnlineDownloadRules::companionDownload(true, false)).refuel.record.km, 123456);
    job.flags = 17;
    EXPECT_EQ(decode(job.standardLine(), kMain).refuel.record.km, 123456);
    job.flags = 31;  // no driver bits
    EXPECT_EQ(decode(job.standardLine(), kMain).refuel.record.driver, 0);

    // Month byte 26: the main program takes 20 off on a standard line; a short line has no such date.
    auto month = workedExample();
    month.month = 26;
    EXPECT_EQ(decode(month.standardLine(), kMain).refuel.record.format(),
              "0107,0042,123456,01,0050.00,09,45,20240615,032");
    EXPECT_EQ(decode(month.shortLine(), kMain).refuel.record.format(),
              "0107,0042,123456,01,0050.00,10,30,20240115,032");
    EXPECT_EQ(decode(month.standardLine(), kCompanion).refuel.record.format(),
              "0107,0042,123456,01,0050.00,10,30,20240115,032");

    // Big drivers: cleared by the main program, kept for the companion's hexadecimal file.
    auto big = workedExample();
    big.driver = 12345;
    EXPECT_EQ(decode(big.standardLine(), kMain).refuel.record.driver, 0);
    EXPECT_EQ(decode(big.standardLine(), kMain).refuel.fullDriver, 12345);
    EXPECT_EQ(decode(big.standardLine(), OnlineDownloadRules::companionDownload(false, true)).refuel.record.driver,
              12345);

    // The second meter's factor serves its pump, even when both meters name the same pump.
    auto same = workedExample();
    same.secondPump = 1;
    EXPECT_DOUBLE_EQ(decode(same.standardLine(), kMain).refuel.record.litres, 5000 * 100.0 / 9850);

    // A meter factor of 0 makes the line unreadable rather than a record of infinite litres.
    auto zero = workedExample();
    zero.factor1 = 0;
    EXPECT_TRUE(decode(zero.standardLine(), kMain).unreadable);

    // The first probe value is read by the main program when bit 3 says it is there.
    auto probe = workedExample();
    probe.kindByte = 0x08;
    probe.probe1 = 1200;
    EXPECT_EQ(decode(probe.standardLine(), kMain).refuel.probeLevel, 1200);
    EXPECT_FALSE(decode(probe.shortLine(), kMain).refuel.probeLevel.has_value());
    EXPECT_FALSE(decode(probe.standardLine(), kCompanion).refuel.probeLevel.has_value());

    // The pump-1 rule sees the first factor's integer part before the litres are computed.
    OnlineDownloadRules pump1 = kMain;
    pump1.pump1FactorRule = [](int integer) { return integer == 100 ? 10 : integer; };
    EXPECT_EQ(decode(workedExample().standardLine(), pump1).refuel.record.format(),
              "0107,0042,123456,01,0500.00,09,45,20240115,032");
}

TEST(OnlineRecordLine, ExtendedBlock) {
    auto b = workedExample();
    b.kindByte = 0x40;
    b.flags = 33;  // driver, and km from the odometer
    // The odometer (block bytes 16-19) in metres: 2,345,678,000 gives 2,345,678 km, reduced below a million.
    const std::uint32_t odometer = 2345678000u;
    for (int i = 0; i < 4; ++i) b.block[16 + i] = std::uint8_t(odometer >> (24 - 8 * i));
    b.block[62] = 200;  // tail field 15, a signed byte
    b.block[3] = 0x27;  // pass driver 10,000: above 9999, read as 0
    b.block[4] = 0x10;
    auto d = decode(b.extendedLine(), kMain);
    ASSERT_FALSE(d.unreadable || d.passedOver);
    EXPECT_EQ(d.refuel.record.km, 345678);
    EXPECT_FALSE(d.refuel.pass);
    const QString ext = archive::lines::extendedLine(d.refuel.record, d.refuel.extended);
    EXPECT_EQ(ext.section(QLatin1Char(','), 12, 12), QStringLiteral("0000"));
    EXPECT_EQ(ext.section(QLatin1Char(','), 15, 15), QStringLiteral("2345678000"));
    EXPECT_EQ(ext.section(QLatin1Char(','), 23, 23), QStringLiteral("4294967240"));

    // A bad pair inside the block counts as 0 and the line stays readable.
    QByteArray lenient = b.extendedLine();
    lenient.replace(114 + 2 * 16, 2, "ZZ");
    EXPECT_EQ(decode(lenient, kMain).refuel.extended.odometer, 2345678000u & 0x00FFFFFFu);

    // Pass form: the text ends before '>', and without one after 29 of 30 bytes.
    b.block = OnlineLineBuilder::passBlock("AB-123>rest");
    d = decode(b.extendedLine(), kMain);
    EXPECT_TRUE(d.refuel.pass);
    EXPECT_EQ(d.refuel.passText, "AB-123");
    b.block = OnlineLineBuilder::passBlock(QByteArray(40, 'x'));
    EXPECT_EQ(decode(b.extendedLine(), kMain).refuel.passText, QByteArray(29, 'x'));
}
