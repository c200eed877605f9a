/*
 * Pins the text form of an archive record down to the character: the plain 46-character line, the
 * line with a card uid and the 243-character extended line. Records are built by record(),
 * formatted, and compared with literal lines or with what printf gives for the same values.
 * Parsing is checked by formatting the parsed record again, and the repairs made on old lines are
 * checked apart from parsing.
 */
#include "archive/ArchiveRecordLine.h"
#include "archive/ExtendedRecordLine.h"

#include "Printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

using archive::ArchiveRecordLine;
using archive::ExtendedFields;
using platform::Fault;

namespace {
ArchiveRecordLine record(int driver, int vehicle, int km, int pump, double litres, int hour, int minute, int year,
                         int month, int day, int code) {
    return ArchiveRecordLine{driver, vehicle, km, pump, litres, hour, minute, year, month, day, code};
}
}  // namespace

TEST(RecordLine, FormatsAndParsesBack) {
    struct Case {
        const char* name;
        ArchiveRecordLine record;
        const char* line;
        // A code above 128 carries the job as what exceeds 128: 131 gives 3 and 255 gives 127,
        // while 17 gives 0.
        int job;
    } cases[] = {
        {"plain, no job", record(12, 345, 123456, 3, 45.5, 14, 5, 2024, 1, 31, 0),
         "0012,0345,123456,03,0045.50,14,05,20240131,000", 0},
        {"job 3", record(0, 1, 0, 91, 0.01, 0, 0, 2023, 12, 1, 131), "0000,0001,000000,91,0000.01,00,00,20231201,131", 3},
        {"widest values", record(9999, 9999, 999999, 99, 9999.99, 23, 59, 2099, 12, 31, 255),
         "9999,9999,999999,99,9999.99,23,59,20991231,255", 127},
        {"flag byte below 128 is no job", record(7, 8, 9, 1, 12.34, 6, 7, 2005, 6, 7, 17),
         "0007,0008,000009,01,0012.34,06,07,20050607,017", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.record.format(), QString::fromLatin1(c.line));
        const auto parsed = ArchiveRecordLine::parse(QString::fromLatin1(c.line));
        ASSERT_TRUE(parsed.ok());
        EXPECT_EQ(parsed.value().format(), QString::fromLatin1(c.line));
        EXPECT_EQ(parsed.value().job(), c.job);
    }
}

TEST(RecordLine, RejectsDamagedLines) {
    // A length check alone would not do: the letter, the wrong separator, the decimal comma and
    // the blank all leave 46 characters. Deleted and empty lines get the same BadLine here, so a
    // caller that wants to pass over them quietly must look before it parses.
    const char* bad[] = {
        "0012,0345,12345X,03,0045.50,14,05,20240131,000",   // letter in the counter
        "0012;0345,123456,03,0045.50,14,05,20240131,000",   // wrong separator
        "0012,0345,123456,03,0045,50,14,05,20240131,000",   // comma for the decimal point
        "0012,0345,123456,03,0045.50,14,05,20240131,00",    // short
        "0012,0345,123456,03,0045.50,14,05,20240131,0000",  // long
        "0012,0345,123456,03,0045.50,14,05, 0240131,000",   // blank in the date
        "*012,0345,123456,03,0045.50,14,05,20240131,000",   // deleted
        "",
    };
    for (const char* line : bad) {
        SCOPED_TRACE(line);
        EXPECT_EQ(ArchiveRecordLine::parse(QString::fromLatin1(line)).fault(), Fault::BadLine);
    }
}

TEST(RecordLine, ReadTimeRepairs) {
    struct Case {
        const char* in;
        // Only a driver of four dashes becomes 0000; --12 stays as it is. 1903 becomes 2003 and
        // 1995 stays, so the table shows both sides of the century rule but not the year where it
        // changes over.
        const char* normalised;
    } cases[] = {
        {"----,0345,123456,03,0045.50,14,05,20240131,000", "0000,0345,123456,03,0045.50,14,05,20240131,000"},
        {"--12,0345,123456,03,0045.50,14,05,20240131,000", "--12,0345,123456,03,0045.50,14,05,20240131,000"},
        {"0012,0345,123456,03,0045.50,14,05,19030514,000", "0012,0345,123456,03,0045.50,14,05,20030514,000"},
        {"0012,0345,123456,03,0045.50,14,05,19950514,000", "0012,0345,123456,03,0045.50,14,05,19950514,000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(ArchiveRecordLine::normalise(QString::fromLatin1(c.in)), QString::fromLatin1(c.normalised));
    }
    // The import keeps the year as it stands.
    EXPECT_EQ(ArchiveRecordLine::applyDashRule(QStringLiteral("----,0345,123456,03,0045.50,14,05,19030514,000")),
              QStringLiteral("0000,0345,123456,03,0045.50,14,05,19030514,000"));
}

TEST(RecordLine, UidLineCarriesTheCardUidInLowerCaseHex) {
    const auto r = record(12, 345, 123456, 3, 45.5, 14, 5, 2024, 1, 31, 0);
    // The value has seven significant hex digits, so the text needs its leading zero: 46
    // characters, a comma and eight digits make 55.
    const QString line = archive::lines::uidLine(r, 0x0cff0007);
    EXPECT_EQ(line, QStringLiteral("0012,0345,123456,03,0045.50,14,05,20240131,000,0cff0007"));
    EXPECT_EQ(line.size(), 55);
}

TEST(RecordLine, ExtendedLineWritesTheBlockValuesAtTheirColumns) {
    const auto r = record(12, 345, 123456, 3, 45.5, 14, 5, 2024, 1, 31, 0);
    EXPECT_EQ(archive::lines::extendedLine(r, ExtendedFields{}),
              r.format() + QStringLiteral(
                               ",000,000,000,0000,0000,000,0000000000,0000000000,0000000000,0000000000,0000000000,"
                               "00000,0000000000,0000000000,0000000000,0000000000,+000000000,+000000000,+000000000,"
                               "+000000000,+000000000,+000000000"));

    // Numbers of several bytes stand high byte first: 0x27 0x10 is 39 * 256 + 16 = 10,000.
    std::array<std::uint8_t, 64> block{};
    block[0] = 7;
    block[3] = 0x27, block[4] = 0x10;                                   // 10,000: above 9,999, read as 0
    block[5] = 0x27, block[6] = 0x0F;                                   // 9,999 stays
    block[16] = 0x49, block[17] = 0x96, block[18] = 0x02, block[19] = 0xD2;  // 1,234,567,890
    block[8] = 0xFF, block[9] = 0xFF, block[10] = 0xFF, block[11] = 0xFE;    // -2
    block[60] = 0x01, block[61] = 0x00;                                 // 256
    // One signed byte, which the line prints as an unsigned 32-bit number: -5 comes out as 2^32 -
    // 5 = 4294967291 in columns 157 to 166.
    block[62] = 0xFB;                                                   // -5
    block[63] = 0x05;
    const QString line = archive::lines::extendedLine(r, ExtendedFields::fromBlock(block));
    ASSERT_EQ(line.size(), 243);
    // Columns are counted from 1 and both ends belong to the field, while mid() counts from 0:
    // at(47, 50) is mid(46, 4).
    const auto at = [&](int from, int to) { return line.mid(from - 1, to - from + 1); };
    EXPECT_EQ(at(47, 50), QStringLiteral(",007"));
    EXPECT_EQ(at(60, 63), QStringLiteral("0000"));
    EXPECT_EQ(at(65, 68), QStringLiteral("9999"));
    EXPECT_EQ(at(74, 83), QStringLiteral("1234567890"));
    EXPECT_EQ(at(129, 133), QStringLiteral("00256"));
    EXPECT_EQ(at(157, 166), QStringLiteral("4294967291"));
    EXPECT_EQ(at(168, 177), QStringLiteral("0000000005"));
    EXPECT_EQ(at(179, 188), QStringLiteral("-000000002"));
    EXPECT_EQ(at(190, 199), QStringLiteral("+000000000"));

    // A coordinate of 10^9 or more in magnitude keeps its ten places: every later column stays where it is.
    ExtendedFields wild;
    // The sign takes one of the ten places and leaves nine digits, so values beyond 999,999,999
    // either way are held at that limit and the line keeps its 243 characters.
    wild.lastPosition[0] = 1000000000;
    wild.lastPosition[1] = -2147483647 - 1;
    wild.firstPosition[1] = 2147483647;
    const QString kept = archive::lines::extendedLine(r, wild);
    ASSERT_EQ(kept.size(), 243);
    EXPECT_EQ(kept.mid(178, 21), QStringLiteral("+999999999,-999999999"));
    EXPECT_TRUE(kept.endsWith(QStringLiteral(",+999999999"))) << kept.toStdString();
}

TEST(RecordLine, ExtendedLineIsThePrintfFormWhetherOrNotEveryValueFitsItsField) {
    // The pass driver and device read from a block stay within four digits; set by hand they may not, and widen
    // the line as printf does.
    std::array<std::uint8_t, 64> block{};
    for (size_t i = 0; i < block.size(); ++i) block[i] = std::uint8_t(0x11 * (i % 16) + i);
    ExtendedFields wide = ExtendedFields::fromBlock(block);
    // Five digits in fields of four: each makes the line one character longer, 245 in place of
    // 243, and the columns after both move by two.
    wide.passDriver = 12345;
    wide.passDevice = 65535;
    // Coordinates do not widen the line, so the printf reference has to hold them at nine digits
    // first.
    const auto held = [](std::int32_t position) { return std::clamp(position, -999999999, 999999999); };
    for (const ExtendedFields& f : {ExtendedFields{}, ExtendedFields::fromBlock(block), wide}) {
        const auto r = record(12, 345, 123456, 3, 45.5, 14, 5, 2024, 1, 31, 0);
        // extra3 and extra4 pass through a signed 32-bit value first, so that a negative sign is
        // carried up before the number is read as unsigned.
        const QString expected = QString::asprintf(
            "%s,%03d,%03d,%03d,%04d,%04d,%03d,%010u,%010u,%010u,%010u,%010u,%05d,%010u,%010u,%010u,%010u,"
            "%+010d,%+010d,%+010d,%+010d,%+010d,%+010d",
            r.bytes().constData(), f.layout, f.passFirmware, f.controllerFirmware, f.passDriver, f.passDevice,
            f.message,
            f.odometer, f.engineSeconds, f.stoppedSeconds, f.uphillMetres, f.downhillMetres, f.averageAcceleration,
            f.extra1, f.extra2, std::uint32_t(std::int32_t(f.extra3)), std::uint32_t(std::int32_t(f.extra4)),
            held(f.lastPosition[0]), held(f.lastPosition[1]), held(f.farthestPosition[0]), held(f.farthestPosition[1]),
            held(f.firstPosition[0]), held(f.firstPosition[1]));
        EXPECT_EQ(archive::lines::extendedLine(r, f), expected);
    }
}

TEST(RecordLine, TheStockMovesByTheHundredthsTheLineShowsAndOnlyFittingLitresAreStored) {
    const struct {
        // 0.125 and 0.375 are exact in binary and lie midway, so they go to the even hundredth, 12
        // and 38. 2.675 is stored slightly below its written value and gives 267. 9999.995 shows
        // as 10000.00, eight characters in a field of seven, and so does not fit.
        double litres;
        qint64 hundredths;
        bool fits;
    } cases[] = {{0.125, 12, true}, {0.375, 38, true}, {2.675, 267, true}, {9999.994, 999999, true},
                 {9999.995, 1000000, false}, {123456.0, 12345600, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.litres);
        const ArchiveRecordLine r = record(12, 345, 123456, 3, c.litres, 14, 5, 2024, 1, 31, 0);
        EXPECT_EQ(r.centilitres(), c.hundredths);
        EXPECT_EQ(r.litresFit(), c.fits);
        EXPECT_EQ(r.litresFit(), r.format().size() == ArchiveRecordLine::kLength);
    }
}

TEST(RecordLine, LitresRoundAndWidenAsTheControllersWritersDid) {
    // The controllers' writers used the C library's "%07.2f" and "%04i": the same bytes for every value,
    // ties included (the exact binary value decides: 0.125 gives 0.12).
    const double litres[] = {0.0,    0.005,    0.125,    0.375,     1.005, 2.675, 12.345,
                             45.5,   9999.99,  9999.994, 9999.995,  12345.678, -1.5,  -0.0,
                             std::nan(""), std::numeric_limits<double>::infinity()};
    for (double l : litres) {
        SCOPED_TRACE(l);
        ArchiveRecordLine r = record(12, 345, 123456, 3, l, 14, 5, 2024, 1, 31, 0);
        char c[64];
        std::snprintf(c, sizeof c, "%07.2f", l);
        // The litres start at offset 20 and take seven characters. Whatever the line has beyond 46
        // is theirs, as the other fields fit: 12345.678 gives 12345.68, a line of 47 and a piece
        // of 47 - 46 + 7 = 8.
        EXPECT_EQ(r.format().mid(20, r.format().size() - 46 + 7), QString::fromLatin1(c));
    }
    // Driver, counter, pump and code are one digit too wide and are written in full, not cut. -5
    // becomes -005, its sign counted in the width of four.
    const ArchiveRecordLine wide = record(12345, -5, 1234567, 100, 1.0, 14, 5, 2024, 1, 31, 1000);
    EXPECT_EQ(wide.format(), QString::asprintf("%04d,%04d,%06d,%02d,%07.2f,%02d,%02d,%04d%02d%02d,%03d", 12345, -5,
                                               1234567, 100, 1.0, 14, 5, 2024, 1, 31, 1000));
}
