// Card selection, SAM and SLE, key, display, Wiegand and the general commands against a scripted reader.
#include "ReaderFixture.h"

#include "RfLink01.h"

#include <cstring>
#include <functional>

using namespace readertest;
using peers::ScriptedReader;

namespace {

// Cuts the data out of a request frame: six bytes stand before it (STX, SEQ, ADDR, CMD, LEN and a
// zero byte) and two after it (BCC and ETX), hence 6 + 2 = 8. A reply carries no CMD byte, so
// these offsets do not fit a reply.
QByteArray dataOf(const QByteArray& frame) { return frame.mid(6, frame.size() - 8); }
QByteArray bytesOf(const unsigned char* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n); }

}  // namespace

// Each request takes the next queued reply, so the number of recorded frames is the number of
// tries. A failing STATUS and silence both lead to another try; a reply that does not match its
// request ends the call at once with 5.
TEST_F(UsbReaderTest, RequestTriesThreeTimesButNeverAfterAMismatch) {
    unsigned char answer[2] = {0x55, 0x55};
    EXPECT_EQ(MF_Request(0, 2, answer), 1);
    EXPECT_TRUE(frames().isEmpty());

    reader.queue(2, ScriptedReader::reply(1, hex("AAAA")));
    reader.queue(ScriptedReader::reply(0, hex("0400")));
    EXPECT_EQ(MF_Request(0, 1, answer), 0);
    EXPECT_EQ(bytesOf(answer, 2), hex("0400"));
    ASSERT_EQ(frames().size(), 3);
    EXPECT_EQ(dataOf(frames()[0]), hex("26"));

    reader.line().clearRecords();
    // AAAA differs from the 0400 left by the last success, so the check on answer shows that a
    // failing STATUS copies nothing even when the reply has data.
    reader.queue(3, ScriptedReader::reply(1, hex("AAAA")));
    EXPECT_EQ(MF_Request(0, 0, answer), 1);
    EXPECT_EQ(bytesOf(answer, 2), hex("0400"));
    ASSERT_EQ(frames().size(), 3);
    EXPECT_EQ(dataOf(frames()[0]), hex("52"));
    // Each try is a new request whose sequence byte is 0x10 higher. The sum is an int and does not
    // wrap, so requests added earlier in this test could break these checks by moving the step
    // from 0xF0 to 0x00 in between.
    EXPECT_EQ(quint8(frames()[1][1]), quint8(frames()[0][1]) + 0x10);
    EXPECT_EQ(quint8(frames()[2][1]), quint8(frames()[1][1]) + 0x10);

    reader.line().clearRecords();
    reader.queue(ScriptedReader::replyOff(0, hex("0400"), 0, 1));
    EXPECT_EQ(MF_Request(0, 1, answer), 5);
    EXPECT_EQ(frames().size(), 1);

    reader.line().clearRecords();
    reader.queue(2, ScriptedReader::silence());
    reader.queue(ScriptedReader::reply(0, hex("4400")));
    EXPECT_EQ(MF_Request(0, 1, answer), 0);
    EXPECT_EQ(frames().size(), 3);
}

TEST_F(UsbReaderTest, SelectionCopiesFollowTheirFamilysRules) {
    unsigned char serial[4] = {1, 2, 3, 4};
    unsigned char extra = 9;
    reader.queue(ScriptedReader::reply(2, hex("AABBCCDDEE")));
    // The failing reply has all five bytes, so the unchanged serial and extra show that here
    // copying depends on STATUS, unlike in the Type B calls below.
    EXPECT_EQ(MF_Anticoll(0, serial, &extra), 2);
    EXPECT_EQ(bytesOf(serial, 4), hex("01020304"));
    EXPECT_EQ(extra, 9);
    // On success the five bytes are split: AABBCCDD goes to serial and EE to extra. The MF_Select
    // and SelectType_B checks further down send this serial again.
    reader.queue(ScriptedReader::reply(0, hex("AABBCCDDEE")));
    EXPECT_EQ(MF_Anticoll3(0, serial, &extra), 0);
    EXPECT_EQ(bytesOf(serial, 4), hex("AABBCCDD"));
    EXPECT_EQ(extra, 0xEE);
    EXPECT_EQ(quint8(frames().last()[3]), 0x3A);

    // Type B, a reply of LEN 13 (STATUS and twelve data bytes) with a failing STATUS.
    const QByteArray twelve = hex("505152535455565758595A5B");
    unsigned char buffer[32];
    int first = -1;
    unsigned char firstByte = 0;
    struct Case {
        const char* name;
        std::function<int()> call;
        QByteArray expected;
    };
    // All three calls copy although STATUS is 3, and all give the first byte, 0x50, separately.
    // RequestType_B also keeps that byte in the buffer (12 bytes), while the other two start the
    // buffer at the second byte (11 bytes).
    const Case cases[] = {
        {"RequestType_B", [&] { return RequestType_B(0, 1, 2, buffer, &first); }, twelve},
        {"Request_AB", [&] { return Request_AB(0, &first, buffer); }, twelve.mid(1)},
        {"AntiType_B", [&] {
             // AntiType_B returns the first byte through an unsigned char, not an int, so it is
             // moved into first for the shared check. Had the call not written it, firstByte would
             // still be 0 and the check would fail.
             const int r = AntiType_B(0, &firstByte, buffer);
             first = firstByte;
             return r;
         }, twelve.mid(1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::memset(buffer, 0xEE, sizeof buffer);
        first = -1;
        reader.queue(ScriptedReader::reply(3, twelve));
        EXPECT_EQ(c.call(), 3);
        EXPECT_EQ(first, 0x50);
        // Compares one byte more than expected: the 0xEE filler right after the copied data must
        // still be there, which catches a copy that is one byte too long.
        EXPECT_EQ(bytesOf(buffer, int(c.expected.size()) + 1), c.expected + char(0xEE));
    }
    // A reply longer than the 248 bytes the caller's buffer holds (LEN 250) fills the buffer and no more.
    unsigned char wide[256];
    for (const auto& call : std::initializer_list<std::function<int()>>{
             [&] { return RequestType_B(0, 1, 2, wide, &first); },
             [&] {
                 // Generic_B takes the number of bytes to send from length and writes the reply's
                 // count back to it, so the variable must be set before the call.
                 unsigned char length = 1;
                 return Generic_B(0, &length, wide);
             }}) {
        std::memset(wide, 0xEE, sizeof wide);
        // LEN 250 is the STATUS byte plus these 249. Of them 248 reach the buffer, so wide[248]
        // must still hold 0xEE.
        reader.queue(ScriptedReader::reply(0, QByteArray(249, 'b')));
        EXPECT_EQ(call(), 0);
        EXPECT_EQ(bytesOf(wide, 249), QByteArray(248, 'b') + char(0xEE));
    }

    // The first byte is taken even from a reply to another request; the buffer is not.
    std::memset(buffer, 0xEE, sizeof buffer);
    reader.queue(ScriptedReader::replyOff(0, twelve, 0, 1));
    EXPECT_EQ(Request_AB(0, &first, buffer), 5);
    EXPECT_EQ(first, 0x50);
    EXPECT_EQ(buffer[0], 0xEE);

    reader.queue(ScriptedReader::reply(0));
    EXPECT_EQ(MF_Select(0, serial), 0);
    EXPECT_EQ(dataOf(frames().last()), hex("AABBCCDD"));
    reader.queue(ScriptedReader::reply(0));
    // The four numbers follow the serial as one byte each, in argument order.
    EXPECT_EQ(SelectType_B(0, serial, 1, 2, 3, 4), 0);
    EXPECT_EQ(dataOf(frames().last()), hex("AABBCCDD 01020304"));
}

TEST_F(UsbReaderTest, PassThroughCountsStayWithinTheReplyAndTheArea) {
    unsigned char data[256] = {0x11, 0x22, 0x33};
    unsigned char count = 3;
    // The first reply byte is a count and is not copied: 02 AABB gives count 2 and two bytes, and
    // data[2] keeps its 0x33. In the request, LEN 5 is the zero byte, the count 03 and the three
    // bytes.
    reader.queue(ScriptedReader::reply(0, hex("02AABB")));
    EXPECT_EQ(SAM_Generic(0, 0, &count, data), 0);
    EXPECT_EQ(frames().last().mid(4, 5), hex("05 00 03 11 22"));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(bytesOf(data, 3), hex("AABB33"));
    // A count byte larger than the bytes after it.
    count = 1;
    // The count byte claims 9 but one byte follows, so count becomes 1 and only CC is copied;
    // data[1] keeps BB from the previous exchange. The copy takes place although STATUS is 0x40.
    reader.queue(ScriptedReader::reply(0x40, hex("09CC")));
    EXPECT_EQ(SAM_Generic(0, 0, &count, data), 0x40);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(bytesOf(data, 2), hex("CCBB"));

    count = 0;
    reader.queue(ScriptedReader::reply(0));
    EXPECT_EQ(SLE_Generic(0, 0, &count, data), 0);
    EXPECT_EQ(frames().last().mid(4, 3), hex("02 00 01"));
    EXPECT_EQ(count, 0);

    // Each of these four lengths would give a LEN of 250: 248 plus the count and the zero byte,
    // 249 plus the zero byte, and 252 less the CMD and LEN bytes that GenericCMD's data includes.
    // All are refused with 1.
    count = 248;
    EXPECT_EQ(SAM_Generic(0, 0, &count, data), 1);
    EXPECT_EQ(SLE_Generic(0, 0, &count, data), 1);
    unsigned char length = 249;
    EXPECT_EQ(Generic_B(0, &length, data), 1);
    int genericLength = 252;
    EXPECT_EQ(GenericCMD(0, 1, data, &genericLength), 1);

    unsigned char key[40];
    std::memset(key, 0x77, sizeof key);
    // Four bytes arrive with a failing STATUS and are still copied. GetKey clears the rest of a
    // 35-byte area (4 + 31 zeros), so key[35] is the first byte that must keep 0x77.
    reader.queue(ScriptedReader::reply(5, hex("01020304")));
    EXPECT_EQ(GetKey(0, key), 5);
    EXPECT_EQ(bytesOf(key, 36), hex("01020304") + QByteArray(31, '\0') + char(0x77));

    int atrCount = 0;
    reader.queue(ScriptedReader::reply(0, QByteArray(13, 'r')));
    EXPECT_EQ(AnswerToResetSAM(0, data, &atrCount), 0);
    EXPECT_EQ(atrCount, 13);

    length = 2;
    data[0] = 0x0A;
    data[1] = 0x0B;
    // Unlike SAM_Generic, Generic_B does not strip the leading 06: all six bytes are copied and
    // length counts them all.
    reader.queue(ScriptedReader::reply(0, hex("060102030405")));
    EXPECT_EQ(Generic_B(0, &length, data), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(bytesOf(data, 6), hex("060102030405"));
    EXPECT_EQ(dataOf(frames().last()), hex("0A0B"));
}

TEST_F(UsbReaderTest, DisplayWiegandAndTheCallersOwnRequest) {
    const unsigned char text[17] = "ABCDEFGHIJKLMNOP";
    reader.setDefault(ScriptedReader::reply(0));
    // Seventeen characters are refused and sixteen go out. LEN is then 19: the zero byte, the
    // count 0x10, the 02 and sixteen characters.
    EXPECT_EQ(LcdDisplay(0, 2, 17, text), 1);
    EXPECT_EQ(LcdDisplay(0, 2, 16, text), 0);
    EXPECT_EQ(quint8(frames().last()[4]), 19);
    EXPECT_EQ(dataOf(frames().last()).left(3), hex("10 02 41"));
    const unsigned char config[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    EXPECT_EQ(WeigandMode(0, config), 0);
    // 55 AA is put between the fourth and fifth of the nine configuration bytes, which makes
    // eleven data bytes and, with the zero byte, LEN 12.
    EXPECT_EQ(dataOf(frames().last()), hex("01 02 03 04 55 AA 05 06 07 08 09"));
    EXPECT_EQ(quint8(frames().last()[4]), 12);

    // GenericCMD with 0C 01 00 is GetUserInfo.
    reader.setDefault(nullptr);
    reader.line().clearRecords();
    QByteArray info(32, '\0');
    for (int i = 0; i < 32; ++i) info[i] = char(0x40 + i);
    reader.queue(ScriptedReader::reply(0, info));
    unsigned char user[32];
    EXPECT_EQ(GetUserInfo(0, user), 0);
    EXPECT_EQ(bytesOf(user, 32), info);
    unsigned char data[64] = {0x0C, 0x01, 0x00};
    int length = 3;
    reader.queue(ScriptedReader::reply(0, info));
    EXPECT_EQ(GenericCMD(0, 1, data, &length), 0);
    const auto sent = frames();
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[1].size(), sent[0].size());
    // STX and SEQ are skipped in front, BCC and ETX behind: the two requests have different
    // sequence bytes and therefore may have different check bytes.
    EXPECT_EQ(sent[1].mid(2, sent[1].size() - 4), sent[0].mid(2, sent[0].size() - 4));  // ADDR to the last data byte
    // GenericCMD hands back the reply from ADDR on: ADDR 00, LEN 0x21, STATUS 00 and the 32 data
    // bytes. LEN counts STATUS and data (33), and the ADDR and LEN bytes make it 35.
    EXPECT_EQ(length, 0x21 + 2);
    EXPECT_EQ(bytesOf(data, 35), hex("00 21 00") + info);

    // Without waiting: 4, the request sent, data and length untouched.
    unsigned char keep[3] = {0x0C, 0x01, 0x00};
    length = 3;
    EXPECT_EQ(GenericCMD(0, 0, keep, &length), 4);
    // The call returns without an answer, so the request may not have been recorded yet. The 3
    // counts the two requests since clearRecords and this one. Waiting here also keeps that
    // request from taking the reply queued next.
    EXPECT_TRUE(reader.line().waitForRequests(3));
    EXPECT_EQ(length, 3);
    EXPECT_EQ(bytesOf(keep, 3), hex("0C0100"));

    reader.queue(ScriptedReader::reply(1));
    EXPECT_EQ(SetTypeB(0), 1);
}

TEST_F(UsbReaderTest, Shc1102JudgesTheCardsAnswer) {
    unsigned char data[4] = {};
    // SHC1102_Read accepts a reply with four data bytes; sixteen give 22 although STATUS is 0.
    reader.queue(ScriptedReader::reply(0, QByteArray(16, 'x')));
    EXPECT_EQ(SHC1102_Read(0, 3, data), 22);
    EXPECT_EQ(dataOf(frames().last()), hex("01 30 03"));
    reader.queue(ScriptedReader::reply(0, hex("01020304")));
    EXPECT_EQ(SHC1102_Read(0, 3, data), 0);
    EXPECT_EQ(bytesOf(data, 4), hex("01020304"));

    reader.line().clearRecords();
    // A write takes two requests, and each must be answered with 0A. The answer 05 gives 22 after
    // the first, so the data is not sent; with two 0A answers the second request carries the four
    // bytes left in data by the read above.
    reader.queue(ScriptedReader::reply(0, hex("05")));
    EXPECT_EQ(SHC1102_Write(0, 7, data), 22);
    EXPECT_EQ(frames().size(), 1);
    reader.queue(2, ScriptedReader::reply(0, hex("0A")));
    EXPECT_EQ(SHC1102_Write(0, 7, data), 0);
    EXPECT_EQ(dataOf(frames().last()), hex("01 01020304"));

    // A failing STATUS is returned as it is, even though the data byte is the accepting 0A.
    reader.queue(ScriptedReader::reply(9, hex("0A")));
    EXPECT_EQ(SHC1102_Halt(0), 9);
    reader.queue(ScriptedReader::reply(0, hex("0A")));
    const unsigned char auth[4] = {0xA1, 0xA2, 0xA3, 0xA4};
    EXPECT_EQ(SHC1102_Auth(0, auth), 0);
    EXPECT_EQ(dataOf(frames().last()), hex("01 80 08 A1A2A3A4"));
}
