// ISO 14443 card selection: Type A request, anticollision, select and halt; Type B request, anticollision,
// select and the combined request.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <cstring>

using rflink::lowByte;
using rflink::ReaderCore;

namespace {

// The shared instance also holds the last reply: status(), data() and copyData() read what the
// latest command received, so an export takes what it needs before sending another.
ReaderCore& core() { return ReaderCore::instance(); }

// kReplied means that a reply can be read, so its STATUS becomes the result; another result passes
// to the caller unchanged.
int statusOf(int r) { return r == ReaderCore::kReplied ? core().status() : r; }

// The Type B buffers hold the reply data of a request: a reply longer than that (LEN above 249) is cut to it.
constexpr int kTypeBBufferBytes = 248;

// serial takes data bytes 0 to 3 and extra takes byte 4, only on STATUS 0; after a failure both
// keep what the caller had in them.
int anticoll(int address, std::uint8_t cmd, unsigned char* serial, unsigned char* extra) {
    const int r = core().command(address, cmd, nullptr, 0);
    if (r != ReaderCore::kReplied) return r;
    if (core().status() == 0) {
        for (int i = 0; i < 4; ++i) serial[i] = core().data(i);
        *extra = core().data(4);
    }
    return core().status();
}

// Sends the four bytes at serial, normally those an anticollision call returned, and gives back
// nothing but the result.
int select(int address, std::uint8_t cmd, const unsigned char* serial, int timeoutMs) {
    return statusOf(core().command(address, cmd, serial, 4, timeoutMs));
}

int halt(int address, std::uint8_t cmd, int value) {
    const std::uint8_t data[] = {lowByte(value)};
    return statusOf(core().command(address, cmd, data, sizeof data, 500));
}

}  // namespace

extern "C" {

// Builds its frame step by step instead of calling command(), since it repeats the exchange
// itself. The mode is judged by its low byte, and answer needs room for two bytes, written only on
// STATUS 0.
int MF_Request(int address, int mode, unsigned char* answer) {
    if (address > ReaderCore::kMaxAddress || lowByte(mode) > 1) return rflink::kBadArgument;
    ReaderCore& c = core();
    const int slot = c.lookupSlot(address);
    if (slot < 0) return rflink::kNoPort;
    const std::uint8_t code = lowByte(mode) == 0 ? 0x52 : 0x26;  // all cards (WUPA) or idle ones (REQA)
    // Up to three attempts: a lost reply or a failing STATUS is tried again, a reply to another request is not.
    for (int attempt = 1;; ++attempt) {
        // Each attempt starts and fills the frame anew on the slot found once above; a failure to
        // start ends the call without another attempt.
        if (!c.begin(address, slot)) return rflink::kNotStarted;
        c.append(0x30);
        // LEN 2 counts the 00 and the code byte that follow it.
        c.append(0x02);
        c.append(0x00);
        c.append(code);
        // With three silent attempts the caller waits for three time-outs of 2000, about 6
        // seconds, before kNoReply.
        if (!c.exchange(slot, 2000)) {
            if (attempt < 3) continue;
            return rflink::kNoReply;
        }
        c.strip();
        if (!c.check()) return rflink::kMismatch;
        // STATUS and data are read only after check() has accepted the reply.
        if (c.status() == 0) {
            answer[0] = c.data(0);
            answer[1] = c.data(1);
            return 0;
        }
        // The last attempt decides the result: STATUS 5, then silence, then STATUS 0 returns 0,
        // while STATUS 5 twice and then silence returns kNoReply.
        if (attempt == 3) return c.status();
    }
}

// The three anticollision exports differ only in the command byte, as do the three selects below
// apart from the slightly longer time-out of the first.
int MF_Anticoll(int address, unsigned char* serial, unsigned char* extra) { return anticoll(address, 0x31, serial, extra); }
int MF_Anticoll2(int address, unsigned char* serial, unsigned char* extra) { return anticoll(address, 0x38, serial, extra); }
int MF_Anticoll3(int address, unsigned char* serial, unsigned char* extra) { return anticoll(address, 0x3A, serial, extra); }

int MF_Select(int address, const unsigned char* serial) { return select(address, 0x32, serial, 2010); }
int MF_Select2(int address, const unsigned char* serial) { return select(address, 0x39, serial, 2000); }
int MF_Select3(int address, const unsigned char* serial) { return select(address, 0x3B, serial, 2000); }

int MF_Halt(int address, int value) { return halt(address, 0x33, value); }
int MF_ReaderHalt(int address, int value) { return halt(address, 0x35, value); }

// The unchecked command leaves check() to this function, so first may already be overwritten when
// kMismatch is returned; buffer is not touched in that case.
int RequestType_B(int address, int parameter1, int parameter2, unsigned char* buffer, int* first) {
    const std::uint8_t data[] = {lowByte(parameter1), lowByte(parameter2)};
    const int r = core().commandUnchecked(address, 0x60, data, sizeof data);
    if (r != ReaderCore::kReplied) return r;
    *first = core().data(0);  // before the check, as callers of the family expect
    if (!core().check()) return rflink::kMismatch;
    // Copied from data byte 0, so the buffer begins with the byte also given in first, and copied
    // whatever the STATUS is.
    core().copyData(buffer, 0, kTypeBBufferBytes);
    return core().status();
}

int AntiType_B(int address, unsigned char* first, unsigned char* buffer) {
    const int r = core().command(address, 0x61, nullptr, 0, 2000, rflink::Lookup::PortFirst);
    if (r != ReaderCore::kReplied) return r;
    *first = core().data(0);
    // Starts at data byte 1, as byte 0 went to first; the caller must look at the returned STATUS
    // before using either.
    core().copyData(buffer, 1, kTypeBBufferBytes);
    return core().status();
}

int SelectType_B(int address, const unsigned char* four, int parameter1, int parameter2, int parameter3,
                 int parameter4) {
    // Eight data bytes in fixed order: the four from the caller, then the low byte of each
    // parameter.
    const std::uint8_t data[] = {four[0],          four[1],          four[2],          four[3],
                                 lowByte(parameter1), lowByte(parameter2), lowByte(parameter3), lowByte(parameter4)};
    return statusOf(core().command(address, 0x62, data, sizeof data));
}

// Keeps the order of RequestType_B, first before the check and buffer after it, but leaves byte 0
// out of the buffer.
int Request_AB(int address, int* first, unsigned char* buffer) {
    const int r = core().commandUnchecked(address, 0x66, nullptr, 0);
    if (r != ReaderCore::kReplied) return r;
    *first = core().data(0);
    if (!core().check()) return rflink::kMismatch;
    core().copyData(buffer, 1, kTypeBBufferBytes);
    return core().status();
}

}  // extern "C"
