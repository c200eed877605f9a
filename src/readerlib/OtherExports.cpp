// The remaining card families and the reader's own configuration: my-d tags over the ISO 15693 transparent
// command, the TFM and 5X00 groups, XDATA and RC500 E2 memory, RF and antenna, and the trace of the last exchange.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <algorithm>
#include <cstring>

using rflink::lowByte;
using rflink::ReaderCore;

namespace {

ReaderCore& core() { return ReaderCore::instance(); }

// Returned by the my-d commands in place of STATUS when the tag's answer is an error or, for a
// write, too short.
constexpr int kTagError = 17;
// The ISO 15693 address flag: when it is set, the request must carry the tag's eight UID bytes.
constexpr std::uint8_t kAddressFlag = 0x20;

int statusOf(int r) { return r == ReaderCore::kReplied ? core().status() : r; }

// A command whose reply data (as many as the caller's `count` bytes, never past the reply) are copied
// whatever STATUS.
int withReply(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t n, int timeoutMs, unsigned char* out,
              int count) {
    const int r = core().command(address, cmd, data, n, timeoutMs);
    if (r != ReaderCore::kReplied) return r;
    // A null out marks a command of which only STATUS is wanted. A reply shorter than count leaves
    // the rest of out untouched.
    if (out) core().copyData(out, 0, count);
    return core().status();
}

// The reader-memory commands report a closed serial port as no reply (7), not as 3.
int memoryCommand(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t n) {
    // These tests repeat those of command() in the same order, so that the closed port can be
    // caught before begin() turns it into kNotStarted.
    if (address > ReaderCore::kMaxAddress) return rflink::kBadArgument;
    const int slot = core().lookupSlot(address);
    if (slot < 0) return rflink::kNoPort;
    if (core().serial() && !core().ports().isOpen(slot)) return rflink::kNoReply;
    return core().command(address, cmd, data, n);
}

// The my-d custom command: flags, A0 (custom command), 05 (maker), [uid], then the command's own bytes.
std::size_t mydRequest(std::uint8_t* into, int flags, const unsigned char* uid, std::initializer_list<std::uint8_t> tail) {
    std::size_t n = 0;
    into[n++] = lowByte(flags);
    into[n++] = 0xA0;
    into[n++] = 0x05;
    // Without the flag uid is never read and may be null. With it the request is 3 + 8 + 3 = 14
    // bytes for the tails used below, otherwise 6.
    if (lowByte(flags) & kAddressFlag) {
        std::memcpy(into + n, uid, 8);
        n += 8;
    }
    for (std::uint8_t b : tail) into[n++] = b;
    return n;
}

}  // namespace

extern "C" {

int CMD_Myd_read(int address, int flags, int block, const unsigned char* uid, unsigned char* data) {
    std::uint8_t request[16];
    const std::size_t n = mydRequest(request, flags, uid, {0x10, lowByte(block), 0x00});
    const int r = core().command(address, 0x7D, request, n);
    if (r != ReaderCore::kReplied) return r;
    // Tested before STATUS is looked at, so a nonzero flags byte gives 17 whatever the reader
    // reports, and data stays unwritten.
    if (core().data(0) != 0) return kTagError;  // the tag's response flags report an error
    core().copyData(data, 1, core().dataCount() - 1);
    return core().status();
}

// data is used both ways: its first eight bytes are written to the tag, and the answer is placed
// behind them from data + 8, so the buffer must be longer than the eight bytes sent.
int CMD_Myd_write(int address, int flags, int block, const unsigned char* uid, unsigned char* data) {
    std::uint8_t request[24];
    std::size_t n = mydRequest(request, flags, uid, {0xB0, lowByte(block), 0x00});
    std::memcpy(request + n, data, 8);
    // At most 14 + 8 = 22 bytes, within the 24 of request.
    n += 8;
    const int r = core().command(address, 0x7D, request, n);
    if (r != ReaderCore::kReplied) return r;
    // LEN counts STATUS too, so 10 stands for STATUS, the flags byte and eight answer bytes.
    if (core().data(0) != 0 || core().replyLen() < 10) return kTagError;
    core().copyData(data + 8, 1, core().dataCount() - 1);
    return core().status();
}

int CMD_TFM_Connection(int address, unsigned char* data) { return withReply(address, 0xE1, nullptr, 0, 2000, data, 5); }

int CMD_TFM_Disconnection(int address) { return statusOf(core().command(address, 0xE2, nullptr, 0)); }

// Reads 56 bytes from data in every call; the unnamed length argument has no effect.
int CMD_TFM_DataConverter(int address, const unsigned char* data, int, unsigned char* out) {
    const int r = core().command(address, 0xE0, data, 56, 2500);
    if (r != ReaderCore::kReplied) return r;
    core().copyData(out, 1, core().dataCount() - 1);  // the data from byte 1, never past the reply
    return core().status();
}

int Set5X00ReaderKey(int address, const unsigned char* data) { return withReply(address, 0x9A, data, 8, 2500, nullptr, 0); }

int Get5X00ReaderRandomNUM(int address, unsigned char* data) { return withReply(address, 0x9B, nullptr, 0, 2500, data, 8); }

// result is set whatever STATUS, so the return value has to be looked at first. Without a matching
// reply it keeps its old content.
int Authentication5X00DESKey(int address, const unsigned char* data, int* result) {
    const int r = core().command(address, 0x9C, data, 8, 2500);
    if (r != ReaderCore::kReplied) return r;
    *result = core().data(0);
    return core().status();
}

int Set5X00ReaderKey1(int address, const unsigned char* data) { return withReply(address, 0x9D, data, 8, 2500, nullptr, 0); }

int Get5X00DesKey(int address, const unsigned char* data, unsigned char* out) {
    return withReply(address, 0x9E, data, 8, 2500, out, 8);
}

int Get5X00AuthTimeCount(int address, unsigned char* out) {
    const int r = core().command(address, 0x9F, nullptr, 0, 2500);
    if (r != ReaderCore::kReplied) return r;
    *out = core().data(0);
    return core().status();
}

int ReadWriteXdata(int address, int direction, int xdataAddress, unsigned char* value) {
    // Zero in the low byte means write, any other value read.
    const bool writing = lowByte(direction) == 0;
    // The address goes high byte first, so 0x1234 is sent as 12 34. *value is fetched for a read
    // as well, so the pointer must be valid in both directions.
    const std::uint8_t data[] = {lowByte(direction), lowByte(xdataAddress >> 8), lowByte(xdataAddress), *value};
    // A read leaves the value byte off: three bytes instead of four.
    const int r = memoryCommand(address, 0xD3, data, writing ? 4 : 3);
    if (r != ReaderCore::kReplied) return r;
    if (!writing) *value = core().data(0);
    return core().status();
}

// *out receives the first data byte whatever STATUS, and is left alone when no matching reply
// came.
int CMD_ReadRC500E2(int address, int e2Address, int parameter, unsigned char* out) {
    const std::uint8_t data[] = {lowByte(e2Address >> 8), lowByte(e2Address), lowByte(parameter)};
    const int r = memoryCommand(address, 0xC6, data, sizeof data);
    if (r != ReaderCore::kReplied) return r;
    *out = core().data(0);
    return core().status();
}

int CMD_WriteRC500E2(int address, int e2Address, int b1, int b2) {
    const std::uint8_t data[] = {lowByte(e2Address >> 8), lowByte(e2Address), lowByte(b1), lowByte(b2)};
    const int r = memoryCommand(address, 0xC7, data, sizeof data);
    return statusOf(r);
}

int MF_RF(int address) { return statusOf(core().command(address, 0xC0, nullptr, 0)); }

int MF_Antenna(int address, int setting) {
    const std::uint8_t data[] = {lowByte(setting)};
    return statusOf(core().command(address, 0xC5, data, sizeof data));
}

int WriteCommandCode(int* length, unsigned char* buffer) {
    const std::uint8_t* area = core().sendArea();
    // LEN stands at index 4, behind STX, SEQ, ADDR and CMD; these five, the LEN bytes, BCC and ETX
    // make LEN + 7. MF_Read's request has LEN 3 and so 10 bytes.
    const int n = std::min(area[4] + 7, ReaderCore::kArea);
    std::memcpy(buffer, area, static_cast<std::size_t>(n));
    *length = area[4] + 7;
    return 0;
}

int ReadCommandCode(int* length, unsigned char* buffer) {
    const std::uint8_t* area = core().receiveArea();
    // strip() took STX off the reply, so it is put back in front and LEN is at index 2. The copy
    // covers SEQ, ADDR, LEN, the LEN bytes and the BCC place, but not ETX. buffer needs up to 257
    // bytes.
    const int n = std::min(area[2] + 4, ReaderCore::kArea);
    buffer[0] = 0x02;
    std::memcpy(buffer + 1, area, static_cast<std::size_t>(n));
    *length = area[2] + 5;
    return 0;
}

}  // extern "C"
