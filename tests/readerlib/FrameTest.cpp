// The frame exchange over USB: SEQ, the request's bytes, how writes and reads are cut, resynchronisation,
// and the 256-byte areas.
#include "ReaderFixture.h"

#include "RfLink01.h"

using namespace readertest;
using peers::ScriptedReader;
using rflink::ReaderCore;

namespace {

// Sends one command through the core and returns its result code. Most tests care only about
// framing, so data defaults to empty and the command byte to 0x45.
int run(ReaderCore& core, int address, const QByteArray& data = {}, std::uint8_t cmd = 0x45) {
    return core.command(address, cmd, reinterpret_cast<const std::uint8_t*>(data.constData()), std::size_t(data.size()));
}

}  // namespace

TEST_F(UsbReaderTest, FirstRequestOfAFreshLibraryIsFramedAsTheReaderExpects) {
    reader.queue(ScriptedReader::reply(0));
    EXPECT_EQ(run(core, 0, QByteArray(6, char(0xFF))), ReaderCore::kReplied);
    EXPECT_EQ(core.status(), 0);
    ASSERT_EQ(frames().size(), 1);
    // The LEN byte 07 is the six data bytes plus one. The check byte D2 is the XOR of everything
    // between the first byte and itself: 90 ^ 00 ^ 45 ^ 07 ^ 00 gives D2, and the six FF bytes
    // cancel out in pairs.
    EXPECT_EQ(frames()[0].toHex(' '), hex("02 90 00 45 07 00 FF FF FF FF FF FF D2 03").toHex(' '));
}

// Below 256 the sequence byte grows by 0x10 and its top bit stays set, so F0 is followed by 80.
// The address's high byte is added to each step: 256 steps by 0x11 (91, A2, B3) and 4096 by 0x20
// (A0, C0).
TEST_F(UsbReaderTest, SequenceByteRunsAndTakesHighAddressesIn) {
    reader.setDefault(ScriptedReader::reply(0));
    struct Case {
        const char* name;
        int address;
        int requests;
        QByteArray seqs;
        quint8 addr;
    };
    // Each case starts from a fresh library.
    const Case cases[] = {
        {"below 256: 0x90 first, 0x80 eighth", 0, 9, hex("90 A0 B0 C0 D0 E0 F0 80 90"), 0x00},
        {"256 adds one each time", 256, 3, hex("91 A2 B3"), 0x00},
        {"4096 is accepted, 0x20 a request", 4096, 2, hex("A0 C0"), 0x00},
        {"negative passes, low byte sent", -1, 2, hex("90 A0"), 0xFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Running the fixture's set-up again resets the core, so each case starts at its first
        // sequence byte. The scripted reader lives on through the loop, which is why its records
        // are cleared separately.
        SetUp();
        reader.line().clearRecords();
        for (int i = 0; i < c.requests; ++i) EXPECT_EQ(run(core, c.address), ReaderCore::kReplied);
        QByteArray seqs;
        for (const QByteArray& f : frames()) {
            seqs.append(f[1]);
            EXPECT_EQ(quint8(f[2]), c.addr);
        }
        EXPECT_EQ(seqs.toHex(' '), c.seqs.toHex(' '));
    }
}

// The address limit is inclusive: 4096 passes in the test above and 4097 is refused here. A
// request adds 8 bytes to its data, so 248 data bytes fill the 256-byte area exactly.
TEST_F(UsbReaderTest, RefusedRequestsSendNothingAndKeepTheSequence) {
    reader.setDefault(ScriptedReader::reply(0));
    EXPECT_EQ(run(core, 4097), rflink::kBadArgument);
    EXPECT_EQ(run(core, 0, QByteArray(249, 'x')), rflink::kBadArgument);  // LEN 250: longer than the area
    EXPECT_EQ(run(core, 0, QByteArray(248, 'x')), ReaderCore::kReplied);  // LEN 249: 256 bytes, fits
    ASSERT_EQ(frames().size(), 1);
    // The accepted request still carries 0x90, the first sequence byte, so the two refusals used
    // up none.
    EXPECT_EQ(quint8(frames()[0][1]), 0x90);
    EXPECT_EQ(frames()[0].size(), 256);
}

TEST_F(UsbReaderTest, RequestsGoOutInPiecesOf64) {
    reader.setDefault(ScriptedReader::reply(0));
    struct Case {
        int frameBytes;
        QList<int> writes;
    };
    // A frame whose length is a multiple of 64 is followed by an empty write, since a full last
    // piece would not show that the transfer has ended. 130 bytes end with a short piece of 2 and
    // need no such mark.
    const Case cases[] = {{63, {63}}, {64, {64, 0}}, {130, {64, 64, 2}}, {8, {8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameBytes);
        reader.line().clearRecords();
        // Eight bytes of every request are framing, so the 8-byte case carries no data at all.
        EXPECT_EQ(run(core, 0, QByteArray(c.frameBytes - 8, 'a')), ReaderCore::kReplied);
        EXPECT_TRUE(reader.line().waitForWrites(int(c.writes.size())));
        QList<int> sizes;
        for (const QByteArray& w : reader.line().usbWrites()) sizes.append(int(w.size()));
        EXPECT_EQ(sizes, c.writes);
    }
}

TEST_F(UsbReaderTest, RepliesOfSixtyFourBytesOrMoreTakeFurtherPieces) {
    // A reply has 7 bytes around its data, one fewer than a request, hence 57 + 7 = 64 and 249 + 7
    // = 256.
    for (int dataBytes : {57, 56, 121, 249}) {  // frames of 64, 63, 128 and 256 bytes
        SCOPED_TRACE(dataBytes);
        QByteArray data(dataBytes, '\0');
        // The values run from 1 to at most 249 without repeating, so a lost, doubled or swapped
        // piece changes the comparison.
        for (int i = 0; i < dataBytes; ++i) data[i] = char(i + 1);
        reader.queue(ScriptedReader::reply(0, data));
        reader.queue(ScriptedReader::reply(0, "next"));
        ASSERT_EQ(run(core, 0), ReaderCore::kReplied);
        EXPECT_EQ(core.dataCount(), dataBytes);
        std::uint8_t got[256] = {};
        EXPECT_EQ(core.copyData(got, 0, 256), dataBytes);
        EXPECT_EQ(QByteArray(reinterpret_cast<char*>(got), dataBytes), data);
        // Every piece was taken: the next exchange reads its own reply.
        ASSERT_EQ(run(core, 0), ReaderCore::kReplied);
        EXPECT_EQ(core.dataCount(), 4);
    }
}

TEST_F(UsbReaderTest, ReplyLongerThanTheAreaFailsWithoutOverrun) {
    // LEN 251 announces 257 bytes: every piece is read and the reply refused.
    QByteArray frame = ScriptedReader::reply(0, QByteArray(250, 'z'))(0x90, 0, {}).bytes;
    // The step is called directly with sequence 0x90 and address 0, the values of the first
    // request, so only the length can be the reason for refusal.
    reader.queue(ScriptedReader::raw(frame));
    reader.queue(ScriptedReader::reply(0, "ok"));
    // 257 bytes are four pieces of 64 and one of 1. Had that last byte stayed unread, the next
    // exchange would start on it and not on its own reply.
    EXPECT_EQ(run(core, 0), rflink::kNoReply);
    EXPECT_EQ(run(core, 0), ReaderCore::kReplied);
    EXPECT_EQ(core.dataCount(), 2);
}

TEST_F(UsbReaderTest, WrongSequenceGetsOneResynchronisation) {
    struct Case {
        const char* name;
        ScriptedReader::Step again;
        int result;
    };
    const Case cases[] = {
        {"still wrong: 5", ScriptedReader::replyOff(0, {}, 0x10, 0), rflink::kMismatch},
        {"right after the block", ScriptedReader::reply(0), ReaderCore::kReplied},
        {"no second reply: 7", ScriptedReader::silence(), rflink::kNoReply},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        reader.line().clearRecords();
        // The first reply is off by 0x10 in its sequence byte. The second queued step answers the
        // resynchronisation block and decides the result.
        reader.queue(ScriptedReader::replyOff(0, {}, 0x10, 0));
        reader.queue(c.again);
        EXPECT_EQ(run(core, 0), c.result);
        const auto requests = reader.line().requests();
        ASSERT_EQ(requests.size(), 2);
        EXPECT_TRUE(requests[1].resync);
        // The block is ten bytes: a zero where a frame has 02, the sequence byte of the failed
        // request, then zeros. The fixture's frames() drops such blocks, so this test reads
        // requests() directly.
        EXPECT_EQ(requests[1].frame.toHex(' '), hex("00 90 00 00 00 00 00 00 00 00").toHex(' '));
    }
}

TEST_F(UsbReaderTest, WrongAddressAloneIsAMismatchWithoutResynchronisation) {
    reader.queue(ScriptedReader::replyOff(0, {}, 0, 1));
    EXPECT_EQ(run(core, 0), rflink::kMismatch);
    EXPECT_EQ(reader.line().requests().size(), 1);
}

TEST_F(UsbReaderTest, BadFramesAndNoReaderGiveSeven) {
    reader.queue(ScriptedReader::raw(hex("05 90 00 01 00 90 03")));  // no STX
    EXPECT_EQ(run(core, 0), rflink::kNoReply);
    // USB does not examine BCC and ETX.
    reader.queue(ScriptedReader::raw(hex("02 A0 00 01 00 77 55")));
    EXPECT_EQ(run(core, 0), ReaderCore::kReplied);

    core.setUsb(rflink::UsbSeam::fromSpec("none", core.clock()));
    const std::int64_t start = core.clock().nowMs();
    EXPECT_EQ(run(core, 0), rflink::kNoReply);
    EXPECT_LT(core.clock().nowMs() - start, 1000);  // no reader: at once, not after a read limit
}

// ReadChar stores the frame's length in buffer[0] and the whole frame, framing included, from
// buffer[1]. Here that is 3 data bytes plus 7, so 10. Sequence 0x33 answers no request and is
// still accepted.
TEST_F(UsbReaderTest, ReadCharTakesAFrameWithoutARequest) {
    const QByteArray first = ScriptedReader::reply(0, "a")(0x90, 0, {}).bytes;
    const QByteArray second = ScriptedReader::reply(9, "bcd")(0x33, 0, {}).bytes;
    QByteArray both = first;
    // Padding the first frame to 64 bytes puts the second at the start of its own piece. The first
    // exchange takes one piece and leaves the other waiting for ReadChar.
    both.resize(64, '\0');
    both.append(second);
    both.resize(128, '\0');
    reader.queue(ScriptedReader::raw(both));
    EXPECT_EQ(run(core, 0), ReaderCore::kReplied);
    unsigned char buffer[260] = {};
    EXPECT_EQ(ReadChar(buffer), 0);
    EXPECT_EQ(buffer[0], second.size());
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(buffer + 1), second.size()), second);
    EXPECT_EQ(ReadChar(buffer), 1);  // nothing more comes
}
