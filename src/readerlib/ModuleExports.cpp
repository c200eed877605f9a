// The reader's modules beyond card selection: the secure access module, the transparent card exchange, the
// key answer, the display and the Wiegand output.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <algorithm>
#include <cstring>

using rflink::lowByte;
using rflink::ReaderCore;

namespace {

ReaderCore& core() { return ReaderCore::instance(); }

int statusOf(int r) { return r == ReaderCore::kReplied ? core().status() : r; }

// With the byte put in front, 1 + 247 = 248 is exactly kMaxDataBytes, so the longest accepted
// request passes command()'s fit test.
constexpr int kMaxPassThrough = 247;  // count, LEN and the request head must fit the send area
constexpr int kKeyBytes = 35;

}  // namespace

extern "C" {

// count and data serve both ways: request in, answer out. The answer may be longer than the
// request, up to 248 bytes, and data must have room for it. Without a matching reply both stay as
// they were.
int SAM_Generic(int address, int, unsigned char* count, unsigned char* data) {
    if (*count > kMaxPassThrough) return rflink::kBadArgument;
    std::uint8_t request[1 + kMaxPassThrough] = {*count};
    std::memcpy(request + 1, data, *count);
    const int r = core().command(address, 0x72, request, static_cast<std::size_t>(1 + *count));
    if (r != ReaderCore::kReplied) return r;
    // The count byte of the answer, never more than the bytes that follow it.
    const int n = std::min<int>(core().data(0), std::max(0, core().dataCount() - 1));
    *count = static_cast<unsigned char>(n);
    // Starts at 1 because byte 0 is the count itself. A count byte of 20 in a reply with 10 data
    // bytes gives min(20, 9), so 9 are copied.
    core().copyData(data, 1, n);
    return core().status();
}

// The answer is copied whatever STATUS, with no limit from the caller: buffer must hold the
// longest reply, 249 data bytes.
int AnswerToResetSAM(int address, unsigned char* buffer, int* count) {
    const int r = core().command(address, 0x70, nullptr, 0);
    if (r != ReaderCore::kReplied) return r;
    *count = core().copyData(buffer, 0, core().dataCount());
    return core().status();
}

int SLE_Generic(int address, int, unsigned char* count, unsigned char* data) {
    if (*count > kMaxPassThrough) return rflink::kBadArgument;
    // A fixed 0x01 leads here, not the count as in SAM_Generic; the length travels only in LEN.
    // The answer has no count byte either, so it is copied from byte 0.
    std::uint8_t request[1 + kMaxPassThrough] = {0x01};
    std::memcpy(request + 1, data, *count);
    const int r = core().command(address, 0x34, request, static_cast<std::size_t>(1 + *count));
    if (r != ReaderCore::kReplied) return r;
    *count = static_cast<unsigned char>(core().copyData(data, 0, core().dataCount()));
    return core().status();
}

int GetKey(int address, unsigned char* key) {
    const int r = core().command(address, 0x17, nullptr, 0);
    if (r != ReaderCore::kReplied) return r;
    // A reply shorter than 35 bytes then ends in zeros instead of the caller's old bytes.
    std::memset(key, 0, kKeyBytes);
    core().copyData(key, 0, kKeyBytes);
    return core().status();
}

int LcdDisplay(int address, int placement, int length, const unsigned char* text) {
    // The low byte is tested, so 272 (0x110) passes as 16 and 256 as an empty text, for which text
    // is not read.
    const int n = lowByte(length);
    if (address > ReaderCore::kMaxAddress || n > 16) return rflink::kBadArgument;
    std::uint8_t data[18] = {static_cast<std::uint8_t>(n), lowByte(placement)};
    if (n > 0) std::memcpy(data + 2, text, static_cast<std::size_t>(n));
    return statusOf(core().command(address, 0x14, data, static_cast<std::size_t>(2 + n)));
}

int LcdDisplayLogo(int address, const unsigned char* logo) { return statusOf(core().command(address, 0x16, logo, 16)); }

int WeigandMode(int address, const unsigned char* configuration) {
    // Nine caller bytes become eleven, with 55 AA fixed between the fourth and the fifth. The 1300
    // ms below matter on serial only, since the USB receive takes no time-out.
    const std::uint8_t data[] = {configuration[0], configuration[1], configuration[2], configuration[3], 0x55, 0xAA,
                                 configuration[4], configuration[5], configuration[6], configuration[7], configuration[8]};
    return statusOf(core().command(address, 0x18, data, sizeof data, 1300));
}

}  // extern "C"
