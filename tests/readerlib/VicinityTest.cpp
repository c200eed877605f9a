// ISO 15693 requests and the 16-card search, the other card families and the trace of the last exchange.
#include "DeskReaderSim.h"
#include "ReaderFixture.h"

#include "RfLink01.h"

#include <cstring>

using namespace readertest;
using peers::DeskReaderSim;
using peers::ScriptedReader;

namespace {

// Eight different bytes, so a UID sent reversed or shifted cannot match.
const unsigned char kUid[8] = {0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8};

// Strips the framing of a request: 6 bytes before the data and 2 after it, so a 14-byte frame
// yields 6 data bytes.
QByteArray dataOf(const QByteArray& frame) { return frame.mid(6, frame.size() - 8); }
// Copies the n bytes, so the result stays valid when the caller's buffer is filled again.
QByteArray bytesOf(const unsigned char* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n); }

// The library against the simulated reader over its USB socket, with a field of vicinity cards.
class VicinityFieldTest : public ::testing::Test {
protected:
    // The core is a process-wide instance, so it is reset for each test. The variable naming the
    // simulator's socket is set before that reset, whereas UsbReaderTest clears the variable and
    // hands its socket over through setUsb.
    void SetUp() override {
        sim.setPersonality(DeskReaderSim::Personality::Vicinity);
        setenv("RFLINK01_USB", sim.usbSpec().toLocal8Bit().constData(), 1);
        core.reset();
    }
    // Clearing the variable first keeps the following tests from being pointed at this test's
    // simulator, which is destroyed with the fixture.
    void TearDown() override {
        unsetenv("RFLINK01_USB");
        core.reset();
    }
    // (mask length, mask bytes) of every sweep the reader got.
    QList<QPair<int, QByteArray>> sweeps() {
        // Only command 0x7E counts as a sweep, and resynchronisation blocks are left out. In the
        // request data, byte 2 is the mask length in bits and bytes 3 to 10 are the mask.
        QList<QPair<int, QByteArray>> out;
        for (const auto& r : sim.line().requests())
            if (!r.resync && r.cmd() == 0x7E) out.append({quint8(r.data()[2]), r.data().mid(3, 8)});
        return out;
    }
    DeskReaderSim sim;
    rflink::ReaderCore& core = rflink::ReaderCore::instance();
};

}  // namespace

// Bit 0x20 of the flags decides whether the UID is sent: 0x22 includes it and 0x02 leaves it out.
// Select and Stay Quiet send it either way. Block data follows the UID, while the my-d read puts
// the UID in the middle of its fixed bytes.
TEST_F(UsbReaderTest, VicinityRequestsPutTheUidAfterTheFixedArguments) {
    reader.setDefault(ScriptedReader::reply(0));
    unsigned char data[300];
    struct Case {
        const char* name;
        // The calls are stored as functions so that each one runs inside the loop, where its
        // request is the last frame recorded.
        std::function<int()> call;
        QByteArray sent;
    };
    const QByteArray uid = bytesOf(kUid, 8);
    // Eight bytes make up the two blocks of the write case, 4 bytes each.
    unsigned char blocks[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const Case cases[] = {
        {"read, not addressed", [&] { return CMD_ISO15693_Read(0, 0x02, 5, 2, kUid, data); }, hex("02 05 02")},
        {"read, addressed", [&] { return CMD_ISO15693_Read(0, 0x22, 5, 2, kUid, data); }, hex("22 05 02") + uid},
        {"write two blocks addressed", [&] { return CMD_ISO15693_Write(0, 0x22, 5, 2, kUid, blocks); },
         hex("22 05 02") + uid + bytesOf(blocks, 8)},
        {"select always names the card", [&] { return CMD_ISO15693_Select(0, 0x02, kUid); }, hex("02") + uid},
        {"stay quiet too", [&] { return CMD_ISO15693_Stay_Quiet(0, 0x02, kUid); }, hex("02") + uid},
        {"write AFI, not addressed", [&] { return CMD_ISO15693_Write_AFI(0, 0x02, 0x33, kUid); }, hex("02 33")},
        {"block security", [&] { return CMD_ISO15693_GetMultipleBlockSecurity(0, 0x22, 1, 4, kUid, data); },
         hex("22 01 04") + uid},
        {"my-d read", [&] { return CMD_Myd_read(0, 0x02, 3, kUid, data); }, hex("02 A0 05 10 03 00")},
        {"my-d read addressed", [&] { return CMD_Myd_read(0, 0x22, 3, kUid, data); }, hex("22 A0 05") + uid + hex("10 03 00")},
        {"xdata read", [&] {
             // The second argument chooses the direction: 1 reads and 0 writes, and only a write
             // appends the value. The address goes out high byte first, so 0x1234 becomes 12 34.
             unsigned char v = 0;
             return ReadWriteXdata(0, 1, 0x1234, &v);
         }, hex("01 12 34")},
        {"xdata write", [&] {
             unsigned char v = 0x55;
             return ReadWriteXdata(0, 0, 0x1234, &v);
         }, hex("00 12 34 55")},
        {"RC500 E2 write", [] { return CMD_WriteRC500E2(0, 0x0010, 0xAB, 0xCD); }, hex("00 10 AB CD")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), 0);
        EXPECT_EQ(dataOf(frames().last()).toHex(' '), c.sent.toHex(' '));
        EXPECT_EQ(quint8(frames().last()[4]), c.sent.size() + 1);
    }
    // The data limit is 248 bytes. Addressed, 60 blocks need 3 + 8 + 240 = 251 and are refused,
    // while 59 need 247. Without the UID, 62 blocks need 3 + 248 = 251 and 61 need 247. The buffer
    // holds 62 blocks, enough for the largest count asked for.
    unsigned char many[4 * 62] = {};
    EXPECT_EQ(CMD_ISO15693_Write(0, 0x22, 0, 60, kUid, many), 1);
    EXPECT_EQ(CMD_ISO15693_Write(0, 0x02, 0, 62, kUid, many), 1);
    const int sent = int(frames().size());
    EXPECT_EQ(CMD_ISO15693_Write(0, 0x22, 0, 59, kUid, many), 0);
    EXPECT_EQ(CMD_ISO15693_Write(0, 0x02, 0, 61, kUid, many), 0);
    EXPECT_EQ(frames().size(), sent + 2);
}

TEST_F(UsbReaderTest, VicinityAndOtherFamiliesCopyWithinTheReply) {
    unsigned char data[64];
    // The filler 0x77 marks bytes the library has not written, so each check reads one byte past
    // the expected data.
    std::memset(data, 0x77, sizeof data);
    data[0] = 0x26;
    reader.queue(ScriptedReader::reply(4, hex("0102030405")));
    // The buffer serves for input and output. Afterwards byte 0 holds the count, 5, and the data
    // follows it. The reader's status 4 is returned, yet the data is still copied.
    EXPECT_EQ(CMD_ISO15693_Generic(0, 1, data), 4);
    EXPECT_EQ(bytesOf(data, 7), hex("05 0102030405 77"));

    // my-d: the tag's flags decide; a write reply shorter than LEN 10 is refused.
    std::memset(data, 0x77, sizeof data);
    reader.queue(ScriptedReader::reply(0, hex("01 AABB")));
    // The first reply byte is the tag's flags. When it is 01 the call returns 17 and leaves the
    // buffer alone; when it is 00 that byte is dropped and the rest copied.
    EXPECT_EQ(CMD_Myd_read(0, 0x02, 3, kUid, data), 17);
    EXPECT_EQ(data[0], 0x77);
    reader.queue(ScriptedReader::reply(0, hex("00 AABB")));
    EXPECT_EQ(CMD_Myd_read(0, 0x02, 3, kUid, data), 0);
    EXPECT_EQ(bytesOf(data, 3), hex("AABB77"));
    reader.queue(ScriptedReader::reply(0, hex("00 0102030405 06 07")));  // LEN 9
    // LEN counts the status as well, so these 8 data bytes give 9, one short of the flags plus
    // eight bytes that a write reply must bring.
    EXPECT_EQ(CMD_Myd_write(0, 0x02, 3, kUid, data), 17);
    reader.queue(ScriptedReader::reply(6, hex("00 0102030405060708")));  // LEN 10, failing STATUS
    // With a long enough reply the eight bytes are stored from data + 8 even though the reader's
    // status 6 is returned. data[16] stays untouched.
    EXPECT_EQ(CMD_Myd_write(0, 0x02, 3, kUid, data), 6);
    EXPECT_EQ(bytesOf(data + 8, 9), hex("0102030405060708 77"));

    unsigned char out[64];
    std::memset(out, 0x77, sizeof out);
    unsigned char in[56] = {};
    reader.queue(ScriptedReader::reply(0, hex("10 2122 23")));
    // The first reply byte, 10, is not passed on; the three after it are. The request carries 56
    // data bytes, hence LEN 57.
    EXPECT_EQ(CMD_TFM_DataConverter(0, in, 0, out), 0);
    EXPECT_EQ(bytesOf(out, 4), hex("212223 77"));
    EXPECT_EQ(quint8(frames().last()[4]), 57);
    int result = 0;
    reader.queue(ScriptedReader::reply(0, hex("9C")));
    EXPECT_EQ(Authentication5X00DESKey(0, in, &result), 0);
    // The single reply byte arrives in the int as 156, not sign-extended to a negative number.
    EXPECT_EQ(result, 0x9C);
}

TEST_F(UsbReaderTest, TraceShowsTheLastRequestAndReply) {
    unsigned char uid[4] = {1, 2, 3, 4};
    unsigned char block[16];
    reader.queue(ScriptedReader::reply(0, QByteArray(20, 'b')));
    EXPECT_EQ(MF_HLRead(0, 1, 4, 1, uid, block), 0);
    unsigned char buffer[300];
    int length = 0;
    EXPECT_EQ(WriteCommandCode(&length, buffer), 0);
    // The request trace is the whole frame: 7 data bytes plus 8 of framing.
    EXPECT_EQ(length, 15);
    EXPECT_EQ(bytesOf(buffer, 15), frames().last());
    EXPECT_EQ(ReadCommandCode(&length, buffer), 0);
    // The reply trace counts 5 bytes before the data, the 20 data bytes and one zero byte after
    // them. LEN is 0x15, that is 20 data bytes plus the status.
    EXPECT_EQ(length, 26);
    EXPECT_EQ(bytesOf(buffer, 26), hex("02 90 00 15 00") + QByteArray(20, 'b') + hex("00"));
}

TEST_F(SerialReaderTest, ReaderMemoryCommandsReportAClosedPortAsNoReply) {
    setenv("RFLINK01_COM9", "/nonexistent/tty", 1);
    const unsigned char ports[] = {3, 9, 0};
    // COM9 cannot be opened, so the call reports -1, but both ports are registered all the same.
    // The checks below depend on that difference.
    EXPECT_EQ(CreateCommPort(2, ports, 115200), -1);
    unsigned char v = 0;
    EXPECT_EQ(ReadWriteXdata(9, 1, 0x1234, &v), 7);
    EXPECT_EQ(CMD_ReadRC500E2(9, 0x10, 0, &v), 7);
    EXPECT_EQ(CMD_WriteRC500E2(9, 0x10, 1, 2), 7);
    // For the same closed port this command returns 3, where the three memory commands above
    // return 7. Port 5 was never registered and gives 4 even from a memory command.
    EXPECT_EQ(MF_RF(9), 3);
    EXPECT_EQ(ReadWriteXdata(5, 1, 0x1234, &v), 4);
    unsetenv("RFLINK01_COM9");
}

TEST_F(UsbReaderTest, InventoryCountsEveryCardButKeepsSixteen) {
    // 14 cards in the first sweep, 3 in the second: the search ends there.
    auto records = [](int n, int first) {
        QByteArray out;
        // A sweep reply starts with the count, a zero and eight more zero bytes. Each card then
        // takes ten bytes, two zeros and its UID, so the first UID starts at offset 12. All eight
        // bytes of a UID equal the card's number.
        out.append(char(n)).append('\0').append(QByteArray(8, '\0'));
        for (int i = 0; i < n; ++i) out.append(QByteArray(2, '\0')).append(QByteArray(8, char(first + i)));
        return out;
    };
    reader.queue(ScriptedReader::reply(0, records(14, 1)));
    reader.queue(ScriptedReader::reply(0, records(3, 15)));
    int count = -1;
    // Sixteen UIDs take 128 bytes; the eight spare ones show whether the seventeenth card is
    // written past the end.
    unsigned char list[136];
    std::memset(list, 0x77, sizeof list);
    EXPECT_EQ(CMD_ISO15693_Inventory16(0, 0x06, 0, &count, list), 0);
    EXPECT_EQ(count, 17);
    EXPECT_EQ(frames().size(), 2);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytesOf(list + 8 * i, 8), QByteArray(8, char(1 + i))) << i;
    EXPECT_EQ(list[128], 0x77);

    // No reader: every sweep fails, nothing is found, and the caller hears why.
    core.setUsb(rflink::UsbSeam::fromSpec("none", core.clock()));
    EXPECT_EQ(CMD_ISO15693_Inventory16(0, 0x06, 0, &count, list), 7);
    // The count and list still hold the 17-card result from before, so this proves that a failed
    // search clears both.
    EXPECT_EQ(count, 0);
    EXPECT_EQ(bytesOf(list, 128), QByteArray(128, '\0'));
}

TEST_F(VicinityFieldTest, InventoryFollowsCollisionsDownTheMask) {
    struct Case {
        const char* name;
        QList<QByteArray> cards;
        int count;
        int sweeps;
    };
    // Sixteen sweeps cover the 4-bit masks 0 to F. A byte 0x37 answers mask 7 in slot 3, so two
    // such cards collide there and cost sixteen deeper sweeps, 32 in all. Their second bytes, 01
    // and 02, then separate them.
    const Case cases[] = {
        {"empty field", {}, 0, 16},
        {"one card", {QByteArray::fromHex("5A00000000000001")}, 1, 16},
        {"two cards in slot 3 under mask 7", {QByteArray::fromHex("3701000000000001"), QByteArray::fromHex("3702000000000001")},
         2, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.line().clearRecords();
        sim.setVicinityCards(c.cards);
        int count = -1;
        unsigned char list[128];
        EXPECT_EQ(CMD_ISO15693_Inventory16(0, 0x06, 0, &count, list), 0);
        EXPECT_EQ(count, c.count);
        const auto s = sweeps();
        // A wrong number of sweeps ends the test here, so the fixed indexes used after the loop
        // stay within the list.
        ASSERT_EQ(s.size(), c.sweeps);
        QByteArray firstDepth;
        for (const auto& sweep : s)
            if (sweep.first == 4) firstDepth.append(sweep.second[0]);
        EXPECT_EQ(firstDepth, QByteArray::fromHex("000102030405060708090A0B0C0D0E0F"));
        // Only membership is checked, so the order in which cards are found is left open.
        for (int i = 0; i < c.count; ++i) EXPECT_TRUE(c.cards.contains(bytesOf(list + 8 * i, 8)));
    }
    // The collision, right after the sweep of mask 0x07: sixteen sweeps of 12 bits, byte 0 fixed at 0x37, byte 1
    // running from 0x00 to 0x0F; then the search goes on with mask 0x08.
    const auto s = sweeps();
    // Sweeps 0 to 7 are masks 0 to 7, so the deeper ones take indexes 8 to 23 and mask 8 comes at
    // 24. Twelve bits are the 4 of the mask, the 4 of the slot and 4 new ones.
    for (int v = 0; v < 16; ++v) {
        EXPECT_EQ(s[8 + v].first, 12);
        EXPECT_EQ(s[8 + v].second.left(2), QByteArray::fromHex("37") + char(v));
    }
    EXPECT_EQ(s[24].second.left(2), QByteArray::fromHex("080F"));  // byte 1 keeps what the deeper sweeps left
}
