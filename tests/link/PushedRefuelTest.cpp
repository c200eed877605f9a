// Decoding of the refuelling frames that LAN modules push: the meter, driver and km rules, and the frames that
// are refused because storing them would put a wrong or unreadable line into the archive.
#include "link/PushedRefuel.h"

#include "FakeLanModule.h"
#include "Printing.h"
#include "WorkedFrame.h"

#include <gtest/gtest.h>

// Turns a known good refuelling frame into variants and checks what PushedRefuel::decode makes of
// them, with no receiver or connection involved. A test takes a fresh workedFrame(), changes the
// fields it is about, and has frameText() build the message and cut off its five-character marker,
// which decode() does not expect. Accepted frames are compared as whole archive lines, or by their
// answer, UID and memo text; refused ones by their fault. The tests share no state, so they can
// run in any order.
static std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

#include <functional>

using comlink::PushedRefuel;
using Frame = peers::FakeLanModule::RefuelFrame;

namespace {


// The text after "*VR*R", line end included.
QByteArray frameText(const Frame& f) { return f.message().mid(5); }

TEST(PushedRefuel, FieldRules) {
    struct Case {
        const char* name;
        std::function<void(Frame&)> change;
        // The whole line is compared, so a rule that disturbs a neighbouring field fails too.
        QByteArray line;
    };
    // The last field is the code in decimal, and its bits steer the others: 0x20 (032) keeps the
    // driver, 0x10 (016) zeroes it, 0x21 (033) zeroes the counter, and 0x31 (049) keeps it again.
    // Litres are pulses over the chosen meter's rate: 1000 pulses at 2.50 a litre give 0400.00. A
    // driver above 9999 is stored as 0000, whereas a vehicle that large has its frame refused.
    const Case cases[] = {
        {"meter 1", [](Frame&) {}, "0456,0123,012345,02,0400.00,08,30,20240315,032"},
        {"pump of meter 2", [](Frame& f) { f.meter2Pump = 2; }, "0456,0123,012345,02,1000.00,08,30,20240315,032"},
        {"no driver bits", [](Frame& f) { f.code = 0x10; }, "0000,0123,012345,02,0400.00,08,30,20240315,016"},
        {"driver above 9999", [](Frame& f) { f.driver = 12000; }, "0000,0123,012345,02,0400.00,08,30,20240315,032"},
        {"counter off", [](Frame& f) { f.code = 0x21; }, "0456,0123,000000,02,0400.00,08,30,20240315,033"},
        {"counter bit with bit 4", [](Frame& f) { f.code = 0x31; }, "0456,0123,012345,02,0400.00,08,30,20240315,049"},
        {"pump 0", [](Frame& f) { f.pump = 0; }, "0456,0123,012345,00,0400.00,08,30,20240315,032"},
        {"28/02/2026", [](Frame& f) { f.year = 26, f.month = 2, f.day = 28; }, "0456,0123,012345,02,0400.00,08,30,20260228,032"},
        {"29/02 of a leap year", [](Frame& f) { f.year = 28, f.month = 2, f.day = 29; }, "0456,0123,012345,02,0400.00,08,30,20280229,032"},
    };
    for (const Case& c : cases) {
        // A new frame for each case, so that changes do not add up.
        Frame f = linktest::workedFrame();
        c.change(f);
        const auto r = PushedRefuel::decode(frameText(f));
        // ASSERT leaves the test here, since the lines below read the value.
        ASSERT_TRUE(r.ok()) << c.name << ": " << r.error().detail;
        EXPECT_EQ(r.value().record.bytes(), c.line) << c.name;
        EXPECT_FALSE(r.value().hasUid) << c.name;
    }
}

TEST(PushedRefuel, AnswerKindUidAndTotalisers) {
    Frame f = linktest::workedFrame();
    f.kind = 0x3F;
    f.uid = std::array<int, 4>{0xDE, 0xAD, 0x00, 0x01};
    f.totaliser1 = 25000;    // divided by meter 1's 250 hundredths
    f.totaliser2 = 0xFF00000123LL;  // byte 28 is 255: the lower four bytes as they stand
    const auto r = PushedRefuel::decode(frameText(f));
    ASSERT_TRUE(r.ok()) << r.error().detail;
    EXPECT_EQ(r.value().answer(), QByteArray("*VR*3"));
    EXPECT_TRUE(r.value().hasUid);
    EXPECT_EQ(r.value().uid, 0xDEAD0001u);
    // Tot.1 is 25000 / 250 = 100; Tot.2 is 0x00000123 = 291, with the leading 0xFF left out.
    EXPECT_EQ(r.value().memoText(), QStringLiteral(" RIFO Rx-> Tag: 123 L.:400 P.2 Tot.1:100 Tot.2:291"));
    // The upper hexadecimal digit picks the answer: 0x3F gave "*VR*3", while 0x13, with its 3 in
    // the lower digit, gives "*VR*1".
    f.kind = 0x13;
    EXPECT_EQ(PushedRefuel::decode(frameText(f)).value().answer(), QByteArray("*VR*1"));
}

TEST(PushedRefuel, RefusedFrames) {
    const QByteArray good = frameText(linktest::workedFrame());
    using platform::Fault;
    struct Case {
        const char* name;
        QByteArray text;
        // The receiver depends on the difference: a garbled frame gets no answer, so the module
        // sends it again, while one the archive cannot hold is kept apart and answered.
        Fault fault;  // BadReply: garbled on the line; BadLine: whole, but the archive line cannot hold it
    };
    const auto changed = [](std::function<void(Frame&)> change) {
        Frame f = linktest::workedFrame();
        change(f);
        return frameText(f);
    };
    QByteArray nonHex = good;
    // The length stays right, so the digit check alone can refuse this one.
    nonHex[10] = 'G';
    // Two digits make a byte: 92 are 46 bytes, 93 end in half a byte, and 98 fall between the two
    // accepted lengths. In the last case 1,025,000 pulses at 2.50 make 410,000 litres, too many
    // for four whole digits.
    const Case cases[] = {
        {"empty", "", Fault::BadReply},
        {"one byte short", good.left(92) + "\r\n", Fault::BadReply},
        {"between the lengths", good.left(94) + "0000\r\n", Fault::BadReply},
        {"odd digits", good.left(93) + "\r\n", Fault::BadReply},
        {"not hexadecimal", nonHex, Fault::BadReply},
        {"month 13", changed([](Frame& f) { f.month = 13; }), Fault::BadLine},
        {"day 0", changed([](Frame& f) { f.day = 0; }), Fault::BadLine},
        {"31/02/2026", changed([](Frame& f) { f.year = 26, f.month = 2, f.day = 31; }), Fault::BadLine},
        {"29/02/2026", changed([](Frame& f) { f.year = 26, f.month = 2, f.day = 29; }), Fault::BadLine},
        {"31/04", changed([](Frame& f) { f.month = 4, f.day = 31; }), Fault::BadLine},
        {"minute 60", changed([](Frame& f) { f.minute = 60; }), Fault::BadLine},
        {"hour 24", changed([](Frame& f) { f.hour = 24; }), Fault::BadLine},
        {"hour 154", changed([](Frame& f) { f.hour = 154; }), Fault::BadLine},
        {"vehicle pair above 99", changed([](Frame& f) { f.vehicle = 100 * 100; }), Fault::BadLine},
        {"pump 100", changed([](Frame& f) { f.pump = 100; }), Fault::BadLine},
        {"meter at zero", changed([](Frame& f) { f.meter1Whole = 0, f.meter1Hundredths = 0; }), Fault::BadLine},
        {"litres too many", changed([](Frame& f) { f.pulses = 10000 * 250 / 100 + 1000000; }), Fault::BadLine},
    };
    for (const Case& c : cases) {
        const auto r = PushedRefuel::decode(c.text);
        ASSERT_FALSE(r.ok()) << c.name;
        EXPECT_EQ(r.error().fault, c.fault) << c.name << ": " << r.error().detail;
    }
    // The meter that is not used may read 0.
    EXPECT_TRUE(PushedRefuel::decode(changed([](Frame& f) { f.meter2Whole = 0; })).ok());
}

}  // namespace
