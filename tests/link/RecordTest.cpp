// Controller replies decoded by position, and the archive lines made from a record, byte for byte.
#include "link/ControllerRecord.h"

#include "Printing.h"

#include <gtest/gtest.h>

#include <array>

using namespace comlink;

namespace {

// A record written field by field: "$/R", a blank, then the 18 three-digit fields each followed by two
// characters; `tail` is offset 93 (the second character after the last field).
QByteArray recordText(const std::array<int, 18>& f, char tail = ';') {
    // Field k starts at offset 4 + 5k, because three digits and two separator characters follow
    // one another throughout. The year is at 4, the vehicle hundreds (k = 11) at 59 and the last
    // field at 89, so the text is 94 characters long. The tests below patch and cut the text by
    // these offsets.
    QByteArray r = "$/R ";
    for (int k = 0; k < 18; ++k) {
        r += QByteArray::number(f[size_t(k)]).rightJustified(3, '0');
        r += k < 17 ? QByteArray(", ") : QByteArray(",") + tail;
    }
    return r;
}

// year, month, day, hour, minute, km x3, pulses low/mid/high, vehicle x2, pump, flags, checksum, driver x2
std::array<int, 18> fields(int flags, std::array<int, 3> km = {12, 34, 56}) {
    // The three pulse bytes run low to high: 0x40 + 0xE2 * 256 + 0x01 * 65536 = 123456. The
    // default km 12, 34, 56 gives the same digits, so pass another km where a test has to tell the
    // two apart.
    std::array<int, 18> f = {24, 1, 31, 14, 5, km[0], km[1], km[2], 0x40, 0xE2, 0x01, 3, 45, 3, flags, 0, 12, 34};
    int x = 0;
    // The checksum is the XOR of the low bytes of fields 0 to 14; the two driver fields come after
    // it and are not covered. With the default km and flags 0x20 it comes to 181.
    for (int k = 0; k < 15; ++k) x ^= f[size_t(k)] & 0xFF;
    f[15] = x;
    return f;
}

// Decoding alone leaves the litres unset; convert() fills them in from the pulses and the meter
// constant. Both meters get the same constant, so the result does not depend on which one the pump
// belongs to: 123456 pulses / 100 = 1234.56.
ControllerRecord decodeOne(const QByteArray& text, double constant = 100) {
    ControllerInfoReply info;
    info.meterConstant1 = info.meterConstant2 = int(constant);
    MeterConversion meters(info);
    ControllerRecord r = ControllerRecord::decode(text, 0);
    meters.convert(r);
    return r;
}

}  // namespace

TEST(ControllerRecord, PlainRecordFieldsAndRules) {
    struct Case {
        const char* name;
        std::array<int, 18> f;
        const char* archiveLine;
        bool checksumOk;
    };
    auto yearAsThreeDigits = fields(0x20);
    // Changed after the checksum was computed over 24. The record still has to pass, so the
    // decoder must reduce 124 to 24 before its own XOR.
    yearAsThreeDigits[0] = 124;  // only the last two digits count, in the checksum too
    auto badSum = fields(0x20);
    badSum[15] ^= 1;
    auto sumAbove255 = fields(0x20);
    // 181 + 256 = 437 has the right low byte and still fits three digits. It must be rejected, so
    // the field is compared whole and not masked to a byte.
    sumAbove255[15] += 256;
    // In these cases the driver 1234 is kept with flags 32 and 134 and becomes 0000 with 0, 1 and
    // 17. A wrong checksum only clears checksumOk; the archive line is still written in full.
    const Case cases[] = {
        {"driver card", fields(0x20), "1234,0345,123456,03,1234.56,14,05,20240131,032", true},
        {"flags 0: no driver", fields(0), "0000,0345,123456,03,1234.56,14,05,20240131,000", true},
        {"bit 0 alone: km 0", fields(1), "0000,0345,000000,03,1234.56,14,05,20240131,001", true},
        {"bits 0 and 4: km kept", fields(17), "0000,0345,123456,03,1234.56,14,05,20240131,017", true},
        {"job code", fields(128 + 6), "1234,0345,123456,03,1234.56,14,05,20240131,134", true},
        {"km 99 99 99", fields(0, {99, 99, 99}), "0000,0345,999999,03,1234.56,14,05,20240131,000", true},
        {"year field 124", yearAsThreeDigits, "1234,0345,123456,03,1234.56,14,05,20240131,032", true},
        {"wrong checksum", badSum, "1234,0345,123456,03,1234.56,14,05,20240131,032", false},
        {"checksum above 255", sumAbove255, "1234,0345,123456,03,1234.56,14,05,20240131,032", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray text = recordText(c.f);
        // The decoder works by position, so a text of another length would make the checks after
        // it meaningless; the test stops here instead.
        ASSERT_EQ(text.size(), 94);
        const ControllerRecord r = decodeOne(text);
        EXPECT_EQ(r.form, ControllerRecord::Form::Plain);
        EXPECT_EQ(r.pulses, 123456);
        EXPECT_EQ(r.archiveLine().bytes(), QByteArray(c.archiveLine));
        EXPECT_EQ(r.checksumOk, c.checksumOk);
        EXPECT_EQ(r.next, 94);
        // The card UID line: the archive line and a zero UID.
        EXPECT_EQ(archive::lines::uidLine(r.archiveLine(), r.uid()), QString(c.archiveLine) + ",00000000");
    }
}

TEST(ControllerRecord, FieldsThatDoNotReadTakeZero) {
    QByteArray text = recordText(fields(0x20));
    // The prefix must not be taken as hexadecimal: the field reads 0, which leaves vehicle 0 * 100
    // + 45 = 45.
    text.replace(59, 3, "0x1");   // vehicle hundreds
    text.replace(64, 3, " 45");   // leading blank: still 45
    const ControllerRecord r = decodeOne(text);
    EXPECT_EQ(r.vehicle, 45);
    // Cut short by the end of the reply: the missing fields read 0, the record is plain.
    const ControllerRecord cut = ControllerRecord::decode(text.left(50) + "*", 0);
    // The cut leaves "2*" of the middle pulse byte 226. That partial field reads 0, not 2, so only
    // the low byte 0x40 remains.
    EXPECT_EQ(cut.pulses, 0x40);
    EXPECT_EQ(cut.vehicle, 0);
    EXPECT_EQ(cut.form, ControllerRecord::Form::Plain);
}

TEST(ControllerRecord, CardUidRecord) {
    // The tail is the plain ';', so the card UID form is recognised by the 20 characters after the
    // record. The four decimal numbers are the UID bytes, highest first: 12, 255, 0, 7 give
    // 0x0cff0007.
    const QByteArray text = recordText(fields(0x20)) + " 12, 255,   0,   7,&";
    ASSERT_EQ(text.size(), 114);
    const ControllerRecord r = decodeOne(text);
    EXPECT_EQ(r.form, ControllerRecord::Form::CardUid);
    EXPECT_EQ(r.uid(), 0x0cff0007u);
    EXPECT_EQ(r.next, 114);
    EXPECT_EQ(archive::lines::uidLine(r.archiveLine(), r.uid()),
              "1234,0345,123456,03,1234.56,14,05,20240131,032,0cff0007");
}

TEST(ControllerRecord, ExtendedRecordBlockAndLine) {
    QByteArray block(64, '\0');
    block[0] = 1;
    block[1] = 2;
    block[2] = 3;
    block[3] = char(0x27), block[4] = char(0x10);   // 10,000: above 9,999, written 0
    block[5] = 0x01, block[6] = 0x02;               // 258
    block[7] = 9;
    for (int i = 8; i < 12; ++i) block[i] = char(0xFF);  // -1
    const quint32 odometer = 1234567890;
    for (int i = 0; i < 4; ++i) block[16 + i] = char(odometer >> (24 - 8 * i));
    block[23] = 77;
    block[61] = 5;
    block[62] = char(0xFB);  // -5
    block[63] = 0x05;
    QByteArray hex = block.toHex();
    // Only this pair is lost: the first block value prints as 000 while the next two still print
    // as 002 and 003.
    hex[0] = 'x';  // a pair that is not hexadecimal reads 0
    hex.replace(32, 8, block.mid(16, 4).toHex().toUpper());  // either case
    // The tail 'A' announces the block of 64 bytes as 128 hexadecimal digits, so the record ends
    // at 94 + 128 = 222.
    const QByteArray text = recordText(fields(0x21), 'A') + hex;
    ASSERT_EQ(text.size(), 222);

    const ControllerRecord r = decodeOne(text + "$/K*");
    EXPECT_EQ(r.form, ControllerRecord::Form::Extended);
    EXPECT_EQ(r.uid(), 0u);
    // 1234567890 / 1000 = 1234567, and the remainder by a million is 234567. The km fields 12, 34,
    // 56 of the record itself are not used here.
    EXPECT_EQ(r.km, 234567);  // odometer metres / 1,000, kept below a million
    EXPECT_EQ(r.next, 222);
    const QString line = archive::lines::extendedLine(r.archiveLine(), r.extendedFields());
    // The checks below pick columns by fixed offset, so they only mean something if the line has
    // its full width.
    ASSERT_EQ(line.size(), 243);
    EXPECT_EQ(line.left(47), "1234,0345,234567,03,1234.56,14,05,20240131,033,");
    EXPECT_EQ(line.mid(47, 26), "000,002,003,0000,0258,009,");
    EXPECT_EQ(line.mid(73, 10), "1234567890");
    EXPECT_EQ(line.mid(84, 10), "0000000077");
    EXPECT_EQ(line.mid(128, 5), "00005");
    // The byte 0xFB is widened with its sign and then printed as unsigned 32-bit: 4294967296 - 5 =
    // 4294967291. The -1 from bytes 8 to 11 is printed with a sign instead, further along the
    // line.
    EXPECT_EQ(line.mid(156, 10), "4294967291");
    EXPECT_EQ(line.mid(167, 10), "0000000005");
    EXPECT_EQ(line.mid(178, 21), "-000000001,+000000000");
    EXPECT_EQ(line.right(10), "+000000000");
}

// walkRecords hands over a record only when what follows it can be a further record or the closing
// "$/K". That is why "$/Q" after a complete record gives 0, while a further record that is cut
// short still leaves the first one counted.
TEST(ControllerRecord, TheNextRecordIsWhereItReallyStarts) {
    const QByteArray plain = recordText(fields(0x20));
    const QByteArray extended = recordText(fields(0x20), 'A') + QByteArray(128, '0');
    const QByteArray uid = recordText(fields(0x20)) + "  1,   2,   3,   4,&";
    struct Case {
        const char* name;
        QByteArray stream;
        int records;
        bool whole;
    };
    const Case cases[] = {
        {"extended then plain", extended + plain + "$/K*", 2, true},
        {"extended with a trailer", extended + "0D0A" + uid + extended + "$/K*", 3, true},
        {"no records", "$/K*", 0, true},
        {"cut inside a record", plain + plain.left(60) + "*", 1, false},
        {"cut inside a block", plain + extended.left(150) + "*", 1, false},
        {"junk after a record", plain + "$/Q*", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ControllerInfoReply info;
        MeterConversion meters(info);
        int n = 0;
        // The callback returns true so that the walk goes on. The returned offset is where the
        // walk stopped, and it points at "$/K" only if the whole stream was consumed.
        const qsizetype end = walkRecords(c.stream, meters, [&n](ControllerRecord&) {
            ++n;
            return true;
        });
        EXPECT_EQ(n, c.records);
        EXPECT_EQ(c.stream.mid(end, 3) == "$/K", c.whole);
    }
}

TEST(ControllerRecord, MeterChoiceAndConversion) {
    auto pump = [](int p) {
        auto f = fields(0x20);
        f[13] = p;
        // Changing the pump invalidates the checksum that fields() computed, so it is worked out
        // again over the same 15 fields.
        int x = 0;
        for (int k = 0; k < 15; ++k) x ^= f[size_t(k)] & 0xFF;
        f[15] = x;
        return ControllerRecord::decode(recordText(f), 0);
    };
    ControllerInfoReply info;
    info.meterConstant1 = 100;
    info.meterConstant2 = 200;
    info.calibration2 = 50;
    info.meter2Pump = 100;  // left open: the first record decides
    MeterConversion meters(info);
    ControllerRecord first = pump(4), other = pump(5), again = pump(4);
    // The order matters: the first converted record claims meter 2 for pump 4, with constant 200 +
    // 50 = 250. Pump 5 then falls to meter 1 with 100, and the third record shows that the choice
    // stays.
    meters.convert(first);
    meters.convert(other);
    meters.convert(again);
    EXPECT_EQ(meters.meter2Pump(), 4);
    EXPECT_DOUBLE_EQ(first.litres, 123456 / 250.0);
    EXPECT_DOUBLE_EQ(other.litres, 1234.56);
    EXPECT_DOUBLE_EQ(again.litres, 123456 / 250.0);

    // No constant: the record is bad and has no litres, never a division by zero.
    info.meterConstant1 = 0;
    // With meter 2 tied to pump 4, pump 5 must use meter 1, whose constant is 0.
    info.meter2Pump = 4;
    MeterConversion none(info);
    ControllerRecord r = pump(5);
    none.convert(r);
    EXPECT_FALSE(r.meterOk);
    EXPECT_FALSE(r.good());
    EXPECT_EQ(r.litres, 0.0);
}

TEST(ControllerRecord, ZuboxKdxLine) {
    ControllerRecord r = ControllerRecord::decode(recordText(fields(0x20)), 0);
    struct Case {
        int pump;
        double litres;
        const char* line;
    };
    // Litres are cut to two decimals, not rounded up: 12.345 gives 12,34. But 0.29 * 100 is
    // 28.999999999999996 as a double, so plain truncation would print 0,28. The closing U appears
    // for pump 2 and not for 1 or 3.
    const Case cases[] = {
        {3, 12.345, "01\t03\t0345\t1234\t 123456\t12,34\t31/01/24 14:05:00"},
        {2, 0.29, "01\t02\t0345\t1234\t 123456\t0,29\t31/01/24 14:05:00U"},
        {1, 1234.0, "01\t01\t0345\t1234\t 123456\t1234,00\t31/01/24 14:05:00"},
    };
    for (const Case& c : cases) {
        r.pump = c.pump;
        r.litres = c.litres;
        EXPECT_EQ(r.zuboxKdxLine(), QByteArray(c.line));
    }
}

TEST(ControllerInfoReply, FullAndShortReplies) {
    //                    1   5      12 15      23 26        36        46   51   56   61   66   71   76
    const QByteArray full = "$/I 0001234.5600000789.05  123456.70000000042001000020000150000250000300000x*";
    // The ruler above counts from 1, while replace() and left() count from 0, so its column 71 is
    // offset 70, the pump of meter 2.
    ASSERT_EQ(full.size(), 77);
    const auto a = ControllerInfoReply::parse(full, false);
    EXPECT_DOUBLE_EQ(a.stock1, 1234.56);
    EXPECT_DOUBLE_EQ(a.stock2, 789.05);
    EXPECT_DOUBLE_EQ(*a.totaliser1, 123456.7);
    EXPECT_DOUBLE_EQ(*a.totaliser2, 42);
    EXPECT_EQ(a.meterConstant1, 100);
    EXPECT_DOUBLE_EQ(a.calibration1, 1.5);
    EXPECT_EQ(a.meter1Pump, 3);
    // Meter 2's pump 0: constant 100 without calibration, and the first record picks the pump.
    EXPECT_EQ(a.meter2Pump, 0);
    EXPECT_DOUBLE_EQ(a.effectiveConstant(2), 100);
    EXPECT_DOUBLE_EQ(a.effectiveConstant(1), 101.5);

    // The flag changes the scale of the calibration: "00150" is 1.50 without it and 15.0 with it.
    EXPECT_DOUBLE_EQ(ControllerInfoReply::parse(full, true).calibration1, 15);

    QByteArray withPump = full;
    withPump.replace(70, 5, "00007");
    const auto b = ControllerInfoReply::parse(withPump, false);
    EXPECT_EQ(b.meter2Pump, 7);
    EXPECT_EQ(b.meterConstant2, 200);
    EXPECT_DOUBLE_EQ(b.calibration2, 0.25);

    // The cut falls right after the second meter constant. That constant is kept, and the missing
    // fields take defaults; pump 100 means that the first record decides.
    const auto shortReply = ControllerInfoReply::parse(full.left(55) + "*", false);
    EXPECT_EQ(shortReply.meter2Pump, 100);
    EXPECT_EQ(shortReply.meter1Pump, 1);
    EXPECT_EQ(shortReply.calibration1, 0.0);
    EXPECT_EQ(shortReply.meterConstant2, 200);

    QByteArray damaged = full;
    damaged.replace(25, 10, "12A4567890");
    damaged.replace(45, 5, "     ");
    const auto c = ControllerInfoReply::parse(damaged, false);
    EXPECT_FALSE(c.totaliser1.has_value());
    EXPECT_EQ(c.totaliser1Text, "12A4567890");
    // A blank constant falls back to 1, not to 0, which would make the records of that meter bad.
    // An unreadable totaliser has no value instead, and its raw text is kept.
    EXPECT_EQ(c.meterConstant1, 1);
}
