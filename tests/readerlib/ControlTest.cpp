// The reader control, high-level block and step-by-step exports against a scripted reader: the bytes each
// sends, its range checks and what it copies back.
#include "ReaderFixture.h"

#include "RfLink01.h"

using namespace readertest;
using peers::ScriptedReader;

namespace {

const unsigned char kKey[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// Gives 00 to 0F, the block contents spelled out in the raw reply of the first test.
QByteArray sixteen() {
    QByteArray b;
    for (int i = 0; i < 16; ++i) b.append(char(i));
    return b;
}

}  // namespace

// Whole frames are compared, BCC included. The BCC is the XOR of the bytes from SEQ to the last
// data byte: for the LED frame B0 ^ 00 ^ 25 ^ 04 ^ 00 ^ 01 ^ 04 ^ 03 = 97.
TEST_F(UsbReaderTest, ProgramsCardCallsAreFramedByteForByte) {
    reader.setDefault(ScriptedReader::reply(0));
    ASSERT_EQ(MF_LoadKey(0, kKey), 0);
    unsigned char uid[4] = {0x11, 0x22, 0x33, 0x44};
    unsigned char data[16] = {};
    // This reply is fixed text with SEQ A0, so it fits only the second request after SetUp;
    // another request before the read would shift the sequence and spoil the match. LEN 0x15 is
    // STATUS, four UID bytes and sixteen data bytes.
    reader.queue(ScriptedReader::raw(hex("02 A0 00 15 00 DE AD BE EF 00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 97 03")));
    EXPECT_EQ(MF_HLRead(0, 1, 4, 1, uid, data), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(uid), 4), hex("DEADBEEF"));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(data), 16), sixteen());
    EXPECT_EQ(ActiveLED(0, 1, 4, 3), 0);
    const unsigned char pattern[5] = {0x01, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(ActiveBuzzer(0, 4, pattern), 0);
    const auto sent = frames();
    ASSERT_EQ(sent.size(), 4);
    EXPECT_EQ(sent[2].toHex(' '), hex("02 B0 00 25 04 00 01 04 03 97 03").toHex(' '));
    EXPECT_EQ(sent[3].toHex(' '), hex("02 C0 00 26 07 00 04 01 00 00 00 01 E5 03").toHex(' '));

    // Three blocks from block 4: count goes before block.
    SetUp();
    reader.line().clearRecords();
    // 52 bytes are the UID (4) and three blocks (48). As the default reply it also answers the key
    // load, which succeeds in spite of the extra data.
    reader.setDefault(ScriptedReader::reply(0, QByteArray(52, 'a')));
    ASSERT_EQ(MF_LoadKey(0, kKey), 0);
    unsigned char uid2[4] = {0x11, 0x22, 0x33, 0x44};
    unsigned char three[48];
    EXPECT_EQ(MF_HLRead(0, 1, 4, 3, uid2, three), 0);
    EXPECT_EQ(frames()[1].toHex(' '), hex("02 A0 00 90 08 00 01 03 04 11 22 33 44 7A 03").toHex(' '));
}

// Runs a table of calls. A case without a reply must be refused before anything is sent; a case
// with one must send exactly one request, so a failing STATUS is not followed by another try.
TEST_F(UsbReaderTest, RangeChecksAndCopyRules) {
    struct Case {
        const char* name;
        ScriptedReader::Step reply;        // null: nothing may be sent
        std::function<int()> call;
        int result;
        QByteArray sentData;               // request data expected (when a reply is scripted)
    };
    unsigned char uid[4] = {1, 2, 3, 4};
    unsigned char block[16 * 12] = {};
    int number = 0;
    unsigned char serial[8] = {};
    unsigned char address = 7;
    const unsigned char pattern[5] = {9, 9, 9, 9, 9};
    // The cases fix the edges of the ranges and the byte order. A baud rate succeeds only when the
    // reader answers with the same number (3 answered by 2 gives 11), but a failing STATUS goes
    // before that comparison. Values go out as four bytes, lowest first: 256 is 00 01 00 00 and -1
    // is FFFFFFFF.
    const Case cases[] = {
        {"LED 5", nullptr, [] { return ActiveLED(0, 5, 1, 1); }, 1, {}},
        {"LED 4", ScriptedReader::reply(0), [] { return SetLED(0, 4); }, 0, hex("04")},
        {"baud 6", nullptr, [] { return SetFirmwareBaudrate(0, 6); }, 1, {}},
        {"baud 3 confirmed", ScriptedReader::reply(0, hex("03")), [] { return SetFirmwareBaudrate(0, 3); }, 0, hex("03")},
        {"baud 3 answered 2", ScriptedReader::reply(0, hex("02")), [] { return SetFirmwareBaudrate(0, 3); }, 11, hex("03")},
        {"baud failing status", ScriptedReader::reply(0x42, hex("03")), [] { return SetFirmwareBaudrate(0, 3); }, 0x42, hex("03")},
        {"buzzer mode 1 reads no pattern", ScriptedReader::reply(0), [] { return ActiveBuzzer(0, 1, nullptr); }, 0, hex("01")},
        {"buzzer mode 4", ScriptedReader::reply(0), [&] { return ActiveBuzzer(0, 4, pattern); }, 0, hex("04 09 09 09 09 09")},
        {"serial number", ScriptedReader::reply(0x33, hex("0102030405060708 0102")),
         [&] { return GetSerialNum(0, &number, serial); }, 0x33, {}},
        {"address 4097", nullptr, [&] { return MF_HLRead(4097, 1, 0, 1, uid, block); }, 1, {}},
        {"read count 0", nullptr, [&] { return MF_HLRead(0, 1, 0, 0, uid, block); }, 1, {}},
        {"read count 16", nullptr, [&] { return MF_HLRead(0, 1, 0, 16, uid, block); }, 1, {}},
        {"write count 0", nullptr, [&] { return MF_HLWrite(0, 1, 4, 0, uid, block); }, 1, {}},
        {"write count 13", nullptr, [&] { return MF_HLWrite(0, 1, 4, 13, uid, block); }, 1, {}},
        {"step read count 13", nullptr, [&] { return MF_Read(0, 4, 13, block); }, 1, {}},
        {"step write count 0", nullptr, [&] { return MF_Write(0, 4, 0, block); }, 1, {}},
        {"restore 9", ScriptedReader::reply(0), [] { return MF_Restore(0, 9); }, 0, hex("C2 09 00 00 00 00")},
        {"decrement 256", ScriptedReader::reply(0), [] { return MF_Decrement(0, 8, 256); }, 0, hex("C0 08 00 01 00 00")},
        {"init value -1", ScriptedReader::reply(0, hex("01020304")), [&] { return MF_HLInitVal(0, 1, 5, uid, -1); }, 0,
         hex("01 00 05 01020304 FFFFFFFF")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reader.line().clearRecords();
        // A null step is not queued, so a request sent by mistake in a refusal case finds no
        // scripted answer and shows up in frames().
        if (c.reply) reader.queue(c.reply);
        EXPECT_EQ(c.call(), c.result);
        const auto sent = frames();
        if (!c.reply) {
            EXPECT_TRUE(sent.isEmpty());
            continue;
        }
        ASSERT_EQ(sent.size(), 1);
        // Empty sentData means that the request data is not compared, as in the serial number
        // case.
        if (!c.sentData.isEmpty()) {
            EXPECT_EQ(sent[0].mid(6, sent[0].size() - 8).toHex(' '), c.sentData.toHex(' '));
        }
    }
    // The two bytes after the eight of the serial number are read high byte first: 01 02 is 1 *
    // 256 + 2 = 258.
    EXPECT_EQ(number, 258);  // whatever STATUS
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(serial), 8), hex("0102030405060708"));

    // USB: SetDeviceAddress has no address test; 5000 sends ADDR 0x88 and adds 0x10 + 19 to the sequence.
    SetUp();
    reader.line().clearRecords();
    reader.queue(ScriptedReader::reply(0x21, hex("05")));
    // 5000 is 0x1388: the low byte 0x88 becomes ADDR and the high byte 0x13 (19) ends up in the
    // sequence byte, 0x80 + 0x10 + 0x13 = 0xA3. The new address 5 is stored although STATUS is
    // 0x21.
    EXPECT_EQ(SetDeviceAddress(5000, &address, 0, nullptr), 0x21);
    EXPECT_EQ(address, 5);
    ASSERT_EQ(frames().size(), 1);
    EXPECT_EQ(frames()[0].toHex(' '), hex("02 A3 88 06 03 00 00 07 29 03").toHex(' '));
}

TEST_F(UsbReaderTest, FailingStatusKeepsReadOutputsButWriteRewritesTheUid) {
    unsigned char uid[4] = {1, 2, 3, 4};
    unsigned char data[48];
    std::memset(data, 0x55, sizeof data);
    // The reply is as long as a successful one, so only its STATUS can be the reason why uid and
    // data stay unchanged.
    reader.queue(ScriptedReader::reply(0x42, hex("AABBCCDD") + QByteArray(48, 'x')));
    EXPECT_EQ(MF_HLRead(0, 1, 4, 3, uid, data), 0x42);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(uid), 4), hex("01020304"));
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(data), 48), QByteArray(48, 0x55));
    reader.queue(ScriptedReader::reply(0x42, hex("AABB")));
    EXPECT_EQ(MF_HLWrite(0, 1, 4, 3, uid, data), 0x42);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(uid), 4), hex("AABB0003"));  // the bytes after STATUS: data, the stripped BCC, ETX
    // Twelve blocks go out with LEN 0xC8.
    reader.queue(ScriptedReader::reply(0, hex("01020304")));
    unsigned char twelve[192] = {};
    EXPECT_EQ(MF_HLWrite(0, 1, 4, 12, uid, twelve), 0);
    // 0xC8 is 200: the zero byte, three parameter bytes, four UID bytes and 12 * 16 = 192 data
    // bytes. A whole frame is LEN + 7, since STX, SEQ, ADDR, CMD, LEN, BCC and ETX are not
    // counted.
    EXPECT_EQ(quint8(frames().last()[4]), 0xC8);
    EXPECT_EQ(frames().last().size(), 0xC8 + 7);
}

TEST_F(UsbReaderTest, VersionTextsAndRequestAnswersStayWithinTheReply) {
    char text[64];
    std::memset(text, 'q', sizeof text);
    EXPECT_EQ(GetVersionAPI(text), 0);
    EXPECT_STREQ(text, "Ver3.03 - for USB Interface");
    // The filler makes sure that the string ends only where GetVersionNum puts a terminator,
    // because the reply itself carries four characters and none.
    std::memset(text, 'q', sizeof text);
    reader.queue(ScriptedReader::reply(0, "V1.2"));
    EXPECT_EQ(GetVersionNum(0, text), 0);
    EXPECT_STREQ(text, "V1.2");
    // text is not refilled here: a reply without data must replace the earlier V1.2 with an empty
    // string, even with a failing STATUS.
    reader.queue(ScriptedReader::reply(3));
    EXPECT_EQ(GetVersionNum(0, text), 3);
    EXPECT_STREQ(text, "");

    int length = -1;
    unsigned char data[16];
    std::memset(data, 0x55, sizeof data);
    reader.queue(ScriptedReader::reply(0, hex("0400DEADBEEF")));
    EXPECT_EQ(MF_HLRequest(0, 1, &length, data), 0);
    EXPECT_EQ(length, 6);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(data), 7), hex("0400DEADBEEF55"));
    // Eleven bytes are too many: the result is 5 and data keeps the earlier answer, yet length
    // still reports 11. Callers must look at the result before they use length.
    reader.queue(ScriptedReader::reply(0, QByteArray(11, 'x')));
    EXPECT_EQ(MF_HLRequest(0, 1, &length, data), 5);
    EXPECT_EQ(length, 11);
    EXPECT_EQ(data[0], 0x04);
}

// The value block holds the value lowest byte first, its complement, the value again, and then the
// block number and its complement, twice. For 100 in block 5 that is 64 000000, 9B FFFFFF, 64
// 000000 and 05 FA 05 FA.
TEST_F(UsbReaderTest, ValueBlockIsWrittenInItsFormatAndCheckedWhenRead) {
    reader.queue(ScriptedReader::reply(0));
    EXPECT_EQ(MF_InitValue(0, 5, 100), 0);
    const QByteArray block = hex("64 00 00 00 9B FF FF FF 64 00 00 00 05 FA 05 FA");
    // The BCC at index 24 (8 leading bytes and 16 of the block) is taken from the sent frame
    // itself, so everything except the BCC is compared. LEN 0x13 is the zero byte, block, count
    // and sixteen bytes.
    EXPECT_EQ(frames().last().toHex(' '), (hex("02 90 00 42 13 00 05 01") + block + QByteArray(1, frames().last().at(24)) +
                                           hex("03")).toHex(' '));
    struct Case {
        const char* name;
        QByteArray bytes;
        int block;
        int result;
    };
    QByteArray badComplement = block;
    badComplement[4] = char(0x9C);
    // A block is accepted only if its copies agree and it names the block being read. The bytes
    // for block 5 therefore give 35 when read as block 6, and so does 9C in place of 9B.
    const Case cases[] = {{"block 5", block, 5, 0}, {"same data as block 6", block, 6, 35},
                          {"byte 4 not the complement", badComplement, 5, 35}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int value = -7;
        reader.queue(ScriptedReader::reply(0, c.bytes));
        EXPECT_EQ(MF_ReadValue(0, c.block, &value), c.result);
        // On a format failure the caller's variable keeps its old value, -7.
        EXPECT_EQ(value, c.result == 0 ? 100 : -7);
        EXPECT_EQ(frames().last().mid(3, 5).toHex(' '), (hex("41 03 00") + QByteArray(1, char(c.block)) + hex("01")).toHex(' '));
    }
    // A failing read copies nothing.
    unsigned char data[192];
    std::memset(data, 0x55, sizeof data);
    reader.queue(ScriptedReader::reply(9, QByteArray(192, 'x')));
    EXPECT_EQ(MF_Read(0, 4, 12, data), 9);
    EXPECT_EQ(data[0], 0x55);
    reader.queue(ScriptedReader::reply(0, QByteArray(192, 'x')));
    EXPECT_EQ(MF_Read(0, 4, 12, data), 0);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(data), 192), QByteArray(192, 'x'));
}

TEST_F(SerialReaderTest, PortFirstExportsGiveFourForAnUnknownHighAddress) {
    int number = 0;
    unsigned char serial[8];
    unsigned char address = 1;
    // The first three calls look for the port first and give 4, while the last two test the
    // address range first and give 1. Changing the order of these checks in an export changes the
    // result its callers see.
    EXPECT_EQ(RF_Field(5000, 1), 4);
    EXPECT_EQ(GetSerialNum(5000, &number, serial), 4);
    EXPECT_EQ(SetDeviceAddress(5000, &address, 0, nullptr), 4);
    EXPECT_EQ(ActiveLED(5000, 1, 1, 1), 1);
    EXPECT_EQ(MF_LoadKey(5000, kKey), 1);
    // The whole-frame read on serial carries address 0.
    reader.queue(ScriptedReader::reply(0, QByteArray(16, 'k')));
    unsigned char data[16];
    // Device number 3 selects the port and does not appear in the frame, where ADDR is 00.
    EXPECT_EQ(MF_Read(3, 2, 1, data), 0);
    EXPECT_EQ(frames().last().toHex(' '), hex("02 90 00 41 03 00 02 01 D1 03").toHex(' '));
}
