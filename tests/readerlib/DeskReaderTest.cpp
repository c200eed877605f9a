// The library against the simulated desk reader: the main program's card sequence over the USB socket, the
// step-by-step commands, and the reader's misbehaviour as the library meets it on USB and RS232.
#include "DeskReaderSim.h"
#include "ReaderCore.h"

#include "RfLink01.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using peers::DeskReaderSim;

namespace {

// This key opens the simulator's blank cards; the failure test below shows another key giving
// kAuthFailed.
const unsigned char kKey[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

QByteArray bytesOf(const unsigned char* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n); }

// Gives each test a simulated reader of its own, while the library core is one object for the
// whole process. Its state therefore has to be reset before and after each test.
class DeskReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // As a user would: the library finds the reader through its environment when it loads.
        setenv("RFLINK01_USB", sim.usbSpec().toLocal8Bit().constData(), 1);
        core.reset();
        // The scale belongs to the shared core and outlasts the test, so TearDown must set it back
        // to 1.0 for tests that follow in the same process.
        core.clock().setScale(0.25);
    }
    // Runs before sim is destroyed, so the core is reset while its reader still exists. The serial
    // variable is removed here too, although only one test sets it; removing an unset variable
    // does nothing.
    void TearDown() override {
        unsetenv("RFLINK01_USB");
        unsetenv("RFLINK01_COM1");
        core.reset();
        core.clock().setScale(1.0);
    }
    DeskReaderSim sim;
    rflink::ReaderCore& core = rflink::ReaderCore::instance();
};

}  // namespace

TEST_F(DeskReaderTest, ProgramsCardSequenceReadsAndWritesTheCard) {
    sim.takeCardAway();
    DeskReaderSim::Card laid = DeskReaderSim::Card::blank(QByteArray::fromHex("A1B2C3D4"));
    // Each data block is filled with its own number so that a block read from the wrong place is
    // noticed. Block 0 and each fourth block, the sector trailer that holds the keys, stay as the
    // blank card has them.
    for (int b = 1; b < 64; ++b)
        if (b % 4 != 3) laid.blocks.replace(b * 16, 16, QByteArray(16, char(b)));
    const DeskReaderSim::Card before = laid;
    // The count is in requests: one key load and three rounds of a read and an LED signal make 1 +
    // 3 * 2 = 7. The fourth read is the first to find the card, hence three attempts below.
    sim.swapCardAfter(7, laid);  // the key load and three waits find no card

    ASSERT_EQ(MF_LoadKey(0, kKey), 0);
    EXPECT_EQ(sim.loadedKey(), QByteArray(6, char(0xFF)));
    unsigned char uid[4] = {};
    unsigned char block[48];
    int attempts = 0;
    // The limit of 50 ends the loop if no card is ever found.
    while (attempts < 50 && MF_HLRead(0, 1, 0, 1, uid, block) != 0) {
        ++attempts;
        ASSERT_EQ(ActiveLED(0, 1, 4, 3), 0);
    }
    EXPECT_EQ(attempts, 3);
    EXPECT_EQ(sim.ledCount(), 3);
    EXPECT_EQ(bytesOf(uid, 4), QByteArray::fromHex("A1B2C3D4"));

    QByteArray image;
    for (int s = 0; s < 16; ++s) {
        // Reads the three data blocks of each sector and leaves out the trailer. Block s * 4 + b
        // thus lies in image at (s * 3 + b) * 16: block 5 (s = 1, b = 1) starts at byte 64.
        ASSERT_EQ(MF_HLRead(0, 1, s * 4, 3, uid, block), 0) << s;
        image.append(bytesOf(block, 48));
    }
    for (int s = 0; s < 16; ++s)
        for (int b = 0; b < 3; ++b) EXPECT_EQ(image.mid((s * 3 + b) * 16, 16), before.block(s * 4 + b));

    // Write everything back changed: sector 0 from block 1 (two blocks), the others from their first (three).
    unsigned char out[48];
    std::memset(out, 0xC5, sizeof out);
    ASSERT_EQ(MF_HLWrite(0, 1, 1, 2, uid, out), 0);
    for (int s = 1; s < 16; ++s) {
        // The fill s never equals the old contents s * 4 + b for sectors from 1 on, so a write
        // that did not happen cannot pass the check below. Sector 1, for example, changes from 4,
        // 5, 6 to 1, 1, 1.
        std::memset(out, s, sizeof out);
        ASSERT_EQ(MF_HLWrite(0, 1, s * 4, 3, uid, out), 0) << s;
    }
    const unsigned char pattern[5] = {0x01, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(ActiveBuzzer(0, 4, pattern), 0);
    EXPECT_EQ(sim.buzzerCount(), 1);
    EXPECT_EQ(sim.signalLog().last().data, QByteArray::fromHex("0401000000 01"));

    const DeskReaderSim::Card after = *sim.card();
    EXPECT_EQ(after.block(0), before.block(0));
    EXPECT_EQ(after.block(1), QByteArray(16, char(0xC5)));
    EXPECT_EQ(after.block(2), QByteArray(16, char(0xC5)));
    for (int s = 0; s < 16; ++s) {
        // A trailer holds the sector's keys and access bits; a write reaching it could lock the
        // sector, so all sixteen must be unchanged.
        EXPECT_EQ(after.block(s * 4 + 3), before.block(s * 4 + 3)) << "trailer " << s;
        if (s == 0) continue;
        for (int b = 0; b < 3; ++b) {
            EXPECT_EQ(after.block(s * 4 + b), QByteArray(16, char(s)));
        }
    }
}

TEST_F(DeskReaderTest, ReaderFailuresReachTheCaller) {
    unsigned char uid[4] = {};
    unsigned char block[16];
    ASSERT_EQ(MF_LoadKey(0, kKey), 0);

    // The count covers the read and the LED call, one request each. The third call works again,
    // which shows that neither of them used up more than one request.
    sim.failNext(2);
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), DeskReaderSim::kFailure);
    EXPECT_EQ(ActiveLED(0, 1, 4, 3), DeskReaderSim::kFailure);
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), 0);

    const unsigned char wrongKey[6] = {1, 2, 3, 4, 5, 6};
    // The reader accepts any key here; the mismatch appears only when a read uses it. The right
    // key must be loaded again for the checks that follow.
    ASSERT_EQ(MF_LoadKey(0, wrongKey), 0);
    EXPECT_EQ(MF_HLRead(0, 1, 4, 1, uid, block), DeskReaderSim::kAuthFailed);
    ASSERT_EQ(MF_LoadKey(0, kKey), 0);

    sim.wrongSeqNext(1);  // the library resynchronises and gets the reply again
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), 0);
    // One wrong sequence byte is recovered from, but two in a row give 5.
    sim.wrongSeqNext(2);
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), 5);
    sim.wrongAddrNext(1);
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), 5);
    sim.badBccNext(1);  // USB does not look at the BCC
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), 0);
    sim.silentNext(1);
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), 7);

    // A second card in the field answers with its own UID.
    sim.swapCardAfter(1, DeskReaderSim::Card::blank(QByteArray::fromHex("01020304")));
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), 0);
    EXPECT_EQ(bytesOf(uid, 4), QByteArray::fromHex("DEADBEEF"));
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), 0);
    EXPECT_EQ(bytesOf(uid, 4), QByteArray::fromHex("01020304"));
    sim.takeCardAway();
    EXPECT_EQ(MF_HLRead(0, 1, 0, 1, uid, block), DeskReaderSim::kNoCard);
}

// The steps build on each other: the key goes into the reader's store, from there into use, and
// opens one sector. The last argument of MF_Auth is a sector, so blocks 4 to 6 are open and block
// 8, in sector 2, is refused.
TEST_F(DeskReaderTest, StepByStepKeysBlocksAndValues) {
    const unsigned char uid[4] = {0xDE, 0xAD, 0xBE, 0xEF};
    ASSERT_EQ(MF_StoreKeyToEE(0, 0, 1, kKey), 0);
    ASSERT_EQ(MF_LoadKeyFromEE(0, 0, 1), 0);
    ASSERT_EQ(MF_Auth(0, 0, uid, 1), 0);
    ASSERT_EQ(MF_InitValue(0, 5, 100), 0);
    EXPECT_EQ(sim.card()->block(5), QByteArray::fromHex("64000000 9BFFFFFF 64000000 05FA05FA"));
    int value = 0;
    EXPECT_EQ(MF_ReadValue(0, 5, &value), 0);
    EXPECT_EQ(value, 100);
    EXPECT_EQ(MF_Decrement(0, 5, 30), 0);
    // The decremented value, 100 - 30 = 70, is put into block 6. MF_ReadValue gives 0 only if the
    // block names itself, so the simulator must store it with number 6, not 5.
    EXPECT_EQ(MF_Transfer(0, 6), 0);
    EXPECT_EQ(MF_ReadValue(0, 6, &value), 0);
    EXPECT_EQ(value, 70);
    unsigned char data[32];
    std::memset(data, 0x77, sizeof data);
    // This overwrites blocks 4 and 5, the value block included, so it has to come after the value
    // checks.
    EXPECT_EQ(MF_Write(0, 4, 2, data), 0);
    unsigned char back[32] = {};
    EXPECT_EQ(MF_Read(0, 4, 2, back), 0);
    EXPECT_EQ(bytesOf(back, 32), QByteArray(32, 0x77));
    EXPECT_EQ(MF_Read(0, 8, 1, back), DeskReaderSim::kAuthFailed);  // another sector

    char text[64];
    EXPECT_EQ(GetVersionNum(0, text), 0);
    EXPECT_STREQ(text, "DRSIM V1.07 1K");
    int number = 0;
    unsigned char serial[8];
    EXPECT_EQ(GetSerialNum(0, &number, serial), 0);
    EXPECT_EQ(number, 0x0102);
    EXPECT_EQ(SetFirmwareBaudrate(0, 5), 0);
}

TEST_F(DeskReaderTest, SecureAccessModuleAndUserInformation) {
    unsigned char atr[64];
    int count = 0;
    EXPECT_EQ(AnswerToResetSAM(0, atr, &count), 0);
    EXPECT_EQ(count, 20);
    // 0x3B is the first byte of an ISO 7816 answer to reset in direct convention.
    EXPECT_EQ(atr[0], 0x3B);
    unsigned char data[64] = {0x00, 0xA4, 0x04};
    unsigned char n = 3;
    // n is the number of bytes sent and then the number received. The simulator repeats the three
    // bytes and adds 90 00, the ISO 7816 status for success, so 3 becomes 5 and data needs room
    // for the longer answer.
    EXPECT_EQ(SAM_Generic(0, 0, &n, data), 0);
    EXPECT_EQ(n, 5);
    EXPECT_EQ(bytesOf(data, 5), QByteArray::fromHex("00A4049000"));

    unsigned char info[32];
    for (int i = 0; i < 32; ++i) info[i] = static_cast<unsigned char>(i * 3);
    EXPECT_EQ(SetUserInfo(0, info), 0);
    EXPECT_EQ(sim.userInfo(), bytesOf(info, 32));
    unsigned char back[32] = {};
    EXPECT_EQ(GetUserInfo(0, back), 0);
    EXPECT_EQ(bytesOf(back, 32), bytesOf(info, 32));
    sim.setReply(0x30, 0, QByteArray::fromHex("0400"));  // a scripted answer to the Type A request
    unsigned char answer[2] = {};
    EXPECT_EQ(MF_Request(0, 0, answer), 0);
    EXPECT_EQ(bytesOf(answer, 2), QByteArray::fromHex("0400"));
}

// On RS232 the first argument of each call is the port number, 1 here. Once the port has been
// created, number 0 gives 4, although the USB variable is still set.
TEST_F(DeskReaderTest, OverSerialTheReaderIsReachedByItsPortNumber) {
    setenv("RFLINK01_COM1", sim.deviceName().toLocal8Bit().constData(), 1);
    const unsigned char ports[] = {1, 0};
    ASSERT_EQ(CreateCommPort(1, ports, 9600), 0);
    unsigned char uid[4] = {};
    unsigned char block[48];
    ASSERT_EQ(MF_LoadKey(1, kKey), 0);
    EXPECT_EQ(MF_HLRead(1, 1, 4, 3, uid, block), 0);
    EXPECT_EQ(bytesOf(uid, 4), QByteArray::fromHex("DEADBEEF"));
    EXPECT_EQ(MF_HLRead(0, 1, 4, 3, uid, block), 4);
    sim.badBccNext(1);
    // A wrong BCC counts as no valid reply on RS232 and gives 7; on USB the same reply is
    // accepted.
    EXPECT_EQ(MF_HLRead(1, 1, 4, 3, uid, block), 7);
    sim.lateTailNext(1, 300);
    EXPECT_EQ(MF_HLRead(1, 1, 4, 3, uid, block), 7);
    // The delayed end of the previous reply must not be taken for the start of this one; this read
    // succeeds only if those bytes are dropped.
    EXPECT_EQ(MF_HLRead(1, 1, 4, 3, uid, block), 0);
}

// Does not use the fixture, because the reader has to be replaced in the middle of the test. It
// therefore sets the variable and resets the core itself.
TEST(DeskReaderRestart, AReaderThatCameBackAtItsAddressGetsTheNextRequest) {
    auto reader = std::make_unique<DeskReaderSim>();
    // usbSpec() is the path with "socket:" in front; the second reader needs the bare path.
    const QString path = reader->usbSpec().mid(int(std::strlen("socket:")));
    setenv("RFLINK01_USB", reader->usbSpec().toLocal8Bit().constData(), 1);
    rflink::ReaderCore& core = rflink::ReaderCore::instance();
    core.reset();
    EXPECT_EQ(SetLED(0, 1), 0);
    // The reader goes (its connection closes, its address is free) and another comes at the same address.
    reader.reset();
    reader = std::make_unique<DeskReaderSim>(DeskReaderSim::Card::blank(QByteArray::fromHex("01020304")), path);
    EXPECT_EQ(SetLED(0, 2), 0);  // not lost on the connection to the reader that went
    // Only the second LED command may be in the new reader's log, and only once, so a request sent
    // twice after reconnecting would be noticed.
    ASSERT_EQ(reader->signalLog().size(), 1);
    EXPECT_EQ(reader->signalLog().first().data, QByteArray(1, char(2)));
    unsetenv("RFLINK01_USB");
    core.reset();
}
