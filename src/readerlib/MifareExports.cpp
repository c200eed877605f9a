// The MIFARE Classic step-by-step commands (key memory, authentication, blocks, value operations) for callers
// that select the card themselves, and the value-block format built on the block read and write.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <cstring>

using rflink::lowByte;
using rflink::ReaderCore;

namespace {

ReaderCore& core() { return ReaderCore::instance(); }

// Sizes MF_Write's buffer and bounds MF_Read as well: 12 blocks make 2 + 16 * 12 = 194 request
// bytes, within kMaxDataBytes.
constexpr int kMaxBlocks = 12;
// MF_ReadValue's own code for a block that was read but breaks the value format.
constexpr int kBadValueBlock = 35;

// For commands answered by STATUS alone. kReplied (-1) is replaced by that STATUS here, so the
// exports hand back either a STATUS or a library code.
int plain(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t count) {
    const int r = core().command(address, cmd, data, count);
    return r == ReaderCore::kReplied ? core().status() : r;
}

int valueOperation(int address, std::uint8_t op, int block, int value) {
    // Unsigned, so the shifts also serve negative values: 1000 goes out as E8 03 00 00 and -1 as
    // FF FF FF FF.
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t data[] = {op, lowByte(block), static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                 static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return plain(address, 0x44, data, sizeof data);
}

}  // namespace

extern "C" {

int MF_StoreKeyToEE(int address, int mode, int sector, const unsigned char* key) {
    std::uint8_t data[8] = {lowByte(mode), lowByte(sector)};
    std::memcpy(data + 2, key, 6);
    return plain(address, 0x47, data, sizeof data);
}

int MF_LoadKeyFromEE(int address, int mode, int sector) {
    const std::uint8_t data[] = {lowByte(mode), lowByte(sector)};
    return plain(address, 0x46, data, sizeof data);
}

int MF_Auth(int address, int mode, const unsigned char* uid, int sector) {
    const std::uint8_t data[] = {lowByte(mode), uid[0], uid[1], uid[2], uid[3], lowByte(sector)};
    return plain(address, 0x40, data, sizeof data);
}

int MF_Read(int address, int block, int count, unsigned char* data) {
    // Only the low byte counts, and it is taken before the range test: 256 becomes 0 and is
    // refused, 257 reads one block.
    const int blocks = lowByte(count);
    if (address > ReaderCore::kMaxAddress || blocks == 0 || blocks > kMaxBlocks) return rflink::kBadArgument;
    ReaderCore& c = core();
    const int slot = c.lookupSlot(address);
    if (slot < 0) return rflink::kNoPort;
    // A ready frame in one write, without clearing the areas (the serial write purges both queues).
    const std::uint8_t request[] = {lowByte(block), static_cast<std::uint8_t>(blocks)};
    // Serial frames carry address 0, just as begin() arranges it for command(). check() later
    // compares the reply's ADDR with the one built here.
    c.buildWholeFrame(c.serial() ? 0 : address, 0x41, request, sizeof request);
    if (c.rawWrite(slot) != 0) return rflink::kNotStarted;
    if (!c.receive(slot, 2000)) return rflink::kNoReply;
    // strip() has to run before check() and status(): both expect SEQ at index 0 of the area,
    // where it stands only once STX is gone.
    c.strip();
    if (!c.check()) return rflink::kMismatch;
    // The caller's buffer is written only on STATUS 0, and a reply shorter than 16 * blocks leaves
    // its tail untouched.
    if (c.status() == 0) c.copyData(data, 0, 16 * blocks);
    return c.status();
}

int MF_Write(int address, int block, int count, const unsigned char* data) {
    const int blocks = lowByte(count);
    if (address > ReaderCore::kMaxAddress || blocks == 0 || blocks > kMaxBlocks) return rflink::kBadArgument;
    std::uint8_t request[2 + 16 * kMaxBlocks] = {lowByte(block), static_cast<std::uint8_t>(blocks)};
    std::memcpy(request + 2, data, static_cast<std::size_t>(16 * blocks));
    return plain(address, 0x42, request, static_cast<std::size_t>(2 + 16 * blocks));
}

int MF_Transfer(int address, int block) {
    const std::uint8_t data[] = {lowByte(block)};
    return plain(address, 0x43, data, sizeof data);
}

int MF_Decrement(int address, int block, int value) { return valueOperation(address, 0xC0, block, value); }
int MF_Increment(int address, int block, int value) { return valueOperation(address, 0xC1, block, value); }
// A restore takes no amount, but shares the six-byte request of the other two operations, so 0
// fills the value field.
int MF_Restore(int address, int block) { return valueOperation(address, 0xC2, block, 0); }

int MF_InitValue(int address, int block, int value) {
    // The value block: value, its complement, value again (least significant byte first), then the block
    // number, its complement, the number, its complement.
    std::uint8_t b[16];
    const auto v = static_cast<std::uint32_t>(value);
    // For value 100 the three groups become 64 00 00 00, 9B FF FF FF and 64 00 00 00.
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<std::uint8_t>(v >> (8 * i));
        b[i + 4] = static_cast<std::uint8_t>(255 - b[i]);
        b[i + 8] = b[i];
    }
    // Block 5 gives 05 FA 05 FA.
    b[12] = lowByte(block);
    b[13] = static_cast<std::uint8_t>(255 - b[12]);
    b[14] = b[12];
    b[15] = b[13];
    return MF_Write(address, block, 1, b);
}

int MF_ReadValue(int address, int block, int* value) {
    // Zeroed because MF_Read can return 0 with no data copied; all zeros then fail the complement
    // test below, as 255 - 0 is not 0.
    std::uint8_t b[16] = {};
    const int r = MF_Read(address, block, 1, b);
    if (r != 0) return r;
    for (int i = 0; i < 4; ++i)
        if (b[i] != b[i + 8] || 255 - b[i + 4] != b[i]) return kBadValueBlock;
    // The stored number must also be the block asked for, so a well-formed value block that names
    // another block is refused.
    if (b[12] != lowByte(block) || 255 - b[12] != b[13] || b[14] != b[12] || 255 - b[12] != b[15]) return kBadValueBlock;
    *value = static_cast<int>(static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
                              static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24);
    return 0;
}

}  // extern "C"
