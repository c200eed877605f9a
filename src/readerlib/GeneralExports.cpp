// The exports outside a card family: the caller's own request, the Type B transparent exchange, halt and mode,
// the Wiegand settings, the user information, and the SHC1102 card commands over the transparent exchange.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <cstring>

using rflink::lowByte;
using rflink::ReaderCore;

namespace {

ReaderCore& core() { return ReaderCore::instance(); }

int statusOf(int r) { return r == ReaderCore::kReplied ? core().status() : r; }

constexpr int kMaxGenericBytes = 251;   // CMD, LEN, 00 and data between ADDR and BCC in the 256-byte area
constexpr int kMaxTypeBBytes = 248;
constexpr int kWrongAnswer = 22;
constexpr unsigned char kAcknowledge = 0x0A;

// One SHC1102 card command over the transparent exchange; the work buffer holds the longest answer.
struct Shc1102 {
    unsigned char buffer[256] = {};
    unsigned char count = 0;
    int send(int address, std::initializer_list<unsigned char> bytes) {
        count = 0;
        for (unsigned char b : bytes) buffer[count++] = b;
        return SLE_Generic(address, 0, &count, buffer);
    }
    int send(int address, const unsigned char* four) {
        std::memcpy(buffer, four, 4);
        count = 4;
        return SLE_Generic(address, 0, &count, buffer);
    }
    bool acknowledged() const { return count == 1 && buffer[0] == kAcknowledge; }
};

int shcAcknowledged(int address, std::initializer_list<unsigned char> bytes) {
    Shc1102 shc;
    const int r = shc.send(address, bytes);
    if (r != 0) return r;
    return shc.acknowledged() ? 0 : kWrongAnswer;
}

}  // namespace

extern "C" {

int GenericCMD(int address, int waitReply, unsigned char* data, int* length) {
    if (address > ReaderCore::kMaxAddress || *length < 0 || *length > kMaxGenericBytes) return rflink::kBadArgument;
    ReaderCore& c = core();
    const int slot = c.lookupSlot(address);
    if (slot < 0) return rflink::kNoPort;
    if (!c.begin(address, slot)) return rflink::kNotStarted;
    c.append(data, static_cast<std::size_t>(*length));  // the caller's CMD, LEN, 00 and data, unchecked
    c.send(slot);
    if (lowByte(waitReply) == 0) return rflink::kNoPort;  // sent, no reply read: 4, as the family always answered
    if (!c.receive(slot, 2000)) return rflink::kNoReply;
    *length = c.receivedLength() - 4;  // ADDR, LEN, STATUS and data of a well-formed reply
    c.strip();
    if (!c.check()) return rflink::kMismatch;
    if (c.status() == 0 && *length > 0) std::memcpy(data, c.receiveArea() + 1, static_cast<std::size_t>(*length));
    return c.status();
}

int Generic_B(int address, unsigned char* length, unsigned char* data) {
    if (*length > kMaxTypeBBytes) return rflink::kBadArgument;
    const int r = core().command(address, 0x65, data, *length, 500);
    if (r != ReaderCore::kReplied) return r;
    *length = core().data(0);
    core().copyData(data, 0, kMaxTypeBBytes);  // the room the request had: a longer reply is cut
    return core().status();
}

int Halt_B(int address, const unsigned char* pupi) { return statusOf(core().command(address, 0x63, pupi, 4, 500)); }

int SetTypeB(int address) { return statusOf(core().command(address, 0x64, nullptr, 0, 500)); }

int SetWiegandStatus(int address, int setting) {
    const std::uint8_t data[] = {lowByte(setting)};
    return statusOf(core().command(address, 0x12, data, sizeof data));
}

int ActiveWiegandMode(int address, int setting) {
    const std::uint8_t data[] = {lowByte(setting)};
    return statusOf(core().command(address, 0x13, data, sizeof data));
}

int SetUserInfo(int address, const unsigned char* info) { return statusOf(core().command(address, 0x0B, info, 32)); }

int GetUserInfo(int address, unsigned char* info) {
    const int r = core().command(address, 0x0C, nullptr, 0);
    if (r != ReaderCore::kReplied) return r;
    core().copyData(info, 0, 32);
    return core().status();
}

int SHC1102_Auth(int address, const unsigned char* authData) {
    return shcAcknowledged(address, {0x80, 0x08, authData[0], authData[1], authData[2], authData[3]});
}

int SHC1102_Read(int address, int block, unsigned char* data) {
    Shc1102 shc;
    const int r = shc.send(address, {0x30, lowByte(block)});
    if (r != 0) return r;
    if (shc.count != 4) return kWrongAnswer;
    std::memcpy(data, shc.buffer, 4);
    return 0;
}

int SHC1102_Write(int address, int block, const unsigned char* data) {
    Shc1102 shc;
    int r = shc.send(address, {0xA0, lowByte(block)});
    if (r != 0) return r;
    if (!shc.acknowledged()) return kWrongAnswer;
    r = shc.send(address, data);
    if (r != 0) return r;
    return shc.acknowledged() ? 0 : kWrongAnswer;
}

int SHC1102_Halt(int address) { return shcAcknowledged(address, {0x50, 0x00}); }

}  // extern "C"
