// The MIFARE high-level commands: the reader finds the card and reads or writes whole blocks or a value block
// in one exchange, with the sector key of the last key load.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <cstring>

using rflink::lowByte;
using rflink::ReaderCore;

namespace {

ReaderCore& core() { return ReaderCore::instance(); }

constexpr int kMaxReadBlocks = 15;   // a reply carries at most 15 blocks after the UID
constexpr int kMaxWriteBlocks = 12;

// mode, count, block, uid: the head of every high-level request.
void head(std::uint8_t* data, int mode, int count, int block, const unsigned char* uid) {
    data[0] = lowByte(mode);
    data[1] = lowByte(count);
    data[2] = lowByte(block);
    std::memcpy(data + 3, uid, 4);
}

// The UID (and the value) that a write or value command hands back, whatever STATUS: the four bytes after STATUS
// as they stand in the receive area.
void copyBack(unsigned char* into, int from, int count) {
    for (int i = 0; i < count; ++i) into[i] = core().data(from + i);
}

int valueCommand(std::uint8_t cmd, int address, int mode, int block, unsigned char* uid, const std::uint8_t* value,
                 unsigned char* valueBack) {
    std::uint8_t data[11];
    head(data, mode, 0, block, uid);
    std::memcpy(data + 7, value, 4);
    const int r = core().command(address, cmd, data, sizeof data);
    if (r != ReaderCore::kReplied) return r;
    copyBack(uid, 0, 4);
    if (valueBack) copyBack(valueBack, 4, 4);
    return core().status();
}

}  // namespace

extern "C" {

int MF_LoadKey(int address, const unsigned char* key) {
    const int r = core().command(address, 0x45, key, 6);
    return r == ReaderCore::kReplied ? core().status() : r;
}

int MF_HLRead(int address, int mode, int block, int count, unsigned char* uid, unsigned char* data) {
    const int blocks = lowByte(count);
    if (address > ReaderCore::kMaxAddress || blocks == 0 || blocks > kMaxReadBlocks) return rflink::kBadArgument;
    std::uint8_t request[7];
    head(request, mode, blocks, block, uid);
    const int r = core().command(address, 0x90, request, sizeof request);
    if (r != ReaderCore::kReplied) return r;
    if (core().status() == 0) {
        core().copyData(uid, 0, 4);
        core().copyData(data, 4, 16 * blocks);
    }
    return core().status();
}

int MF_HLWrite(int address, int mode, int block, int count, unsigned char* uid, const unsigned char* data) {
    const int blocks = lowByte(count);
    if (address > ReaderCore::kMaxAddress || blocks == 0 || blocks > kMaxWriteBlocks) return rflink::kBadArgument;
    std::uint8_t request[7 + 16 * kMaxWriteBlocks];
    head(request, mode, blocks, block, uid);
    std::memcpy(request + 7, data, static_cast<std::size_t>(16 * blocks));
    const int r = core().command(address, 0x91, request, static_cast<std::size_t>(7 + 16 * blocks));
    if (r != ReaderCore::kReplied) return r;
    copyBack(uid, 0, 4);
    return core().status();
}

int MF_HLInitVal(int address, int mode, int block, unsigned char* uid, int value) {
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                  static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    return valueCommand(0x92, address, mode, block, uid, bytes, nullptr);
}

int MF_HLDec(int address, int mode, int block, unsigned char* uid, unsigned char* value) {
    return valueCommand(0x93, address, mode, block, uid, value, value);
}

int MF_HLInc(int address, int mode, int block, unsigned char* uid, unsigned char* value) {
    return valueCommand(0x94, address, mode, block, uid, value, value);
}

int MF_HLRequest(int address, int mode, int* length, unsigned char* data) {
    const std::uint8_t request[] = {lowByte(mode)};
    const int r = core().command(address, 0x98, request, sizeof request);
    if (r != ReaderCore::kReplied) return r;
    *length = core().replyLen() - 1;
    if (*length > 10) return rflink::kMismatch;
    core().copyData(data, 0, *length);
    return core().status();
}

}  // extern "C"
