// ISO 15693 vicinity cards: the reader's command for each request of the standard, and the search for up to
// 16 cards in the field by sweeps with ever longer masks.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <algorithm>
#include <cstring>

using rflink::lowByte;
using rflink::ReaderCore;

namespace {

// Builds each card request in a byte buffer, sends it through the one shared ReaderCore and hands
// back the reply's status and data. The plain exports fill a VicinityRequest in sending order
// (flags, arguments, UID, payload) and then run it. The search for several cards goes through
// Inventory, which runs one Sweep per mask and goes deeper where answers collided. A Sweep copies
// what it needs out of ReaderCore, so its result outlives the commands of the deeper sweeps.
ReaderCore& core() { return ReaderCore::instance(); }

constexpr std::uint8_t kAddressFlag = 0x20;  // the request names its card: the UID goes with it

// A request of the family: flags, the fixed arguments, the UID when `withUid`, then the payload.
class VicinityRequest {
public:
    // The flags must stay byte 0, because uid() looks there for the address flag.
    VicinityRequest(int flags, std::initializer_list<std::uint8_t> fixed) {
        m_bytes[m_count++] = lowByte(flags);
        for (std::uint8_t b : fixed) m_bytes[m_count++] = b;
    }
    // Without the address flag or `always` the pointer is not read. The room is not checked here,
    // so this call belongs before payload(), whose check then counts these 8 bytes too: after
    // flags and two arguments the payload starts at byte 11.
    void uid(const unsigned char* uid, bool always = false) {
        if (!always && !(m_bytes[0] & kAddressFlag)) return;
        std::memcpy(m_bytes + m_count, uid, 8);
        m_count += 8;
    }
    // False when the payload would not fit the send area.
    bool payload(const unsigned char* bytes, std::size_t count) {
        if (m_count + count > ReaderCore::kMaxDataBytes) return false;
        std::memcpy(m_bytes + m_count, bytes, count);
        m_count += count;
        return true;
    }
    // Without a reply the exchange's code is returned and replyData is not written. With one, the
    // data is copied whatever the status says, so the buffer must hold dataCount() bytes even when
    // the status reports an error.
    int run(int address, std::uint8_t cmd, unsigned char* replyData = nullptr) const {
        const int r = core().command(address, cmd, m_bytes, m_count);
        if (r != ReaderCore::kReplied) return r;
        if (replyData) core().copyData(replyData, 0, core().dataCount());
        return core().status();
    }

private:
    std::uint8_t m_bytes[ReaderCore::kMaxDataBytes + 8] = {};
    std::size_t m_count = 0;
};

// One 16-slot sweep of the search: the cards alone in their slot and the slots where answers collided.
struct Sweep {
    static constexpr int kMaxRecords = 16;
    static constexpr int kMaxSlots = 8;
    int code = 0;         // the exchange's code or the reply's STATUS
    bool replied = false; // a reply to this request came
    int records = 0;
    int slots = 0;
    std::uint8_t slot[kMaxSlots] = {};
    std::uint8_t uid[kMaxRecords][8] = {};

    // Leaves records and slots at 0 unless a reply with status 0 came, so the caller can tell
    // silence (`replied` false) from a reply that reports an error (`code` not 0).
    void run(int address, int flags, int afi, int maskLength, const std::uint8_t* mask) {
        std::uint8_t data[11] = {lowByte(flags), lowByte(afi), static_cast<std::uint8_t>(maskLength)};
        // The mask goes out as 8 bytes at any mask length; maskLength tells how many bits of it
        // count.
        std::memcpy(data + 3, mask, 8);
        const int r = core().command(address, 0x7E, data, sizeof data, 200);
        if (r != ReaderCore::kReplied) {
            code = r;
            return;
        }
        replied = true;
        code = core().status();
        if (code != 0) return;
        const int n = core().data(0);
        slots = std::min<int>(core().data(1), kMaxSlots);
        // The collided slots are taken before the length check below, so a sweep in which no card
        // stood alone still leads the search deeper.
        for (int i = 0; i < slots; ++i) slot[i] = core().data(2 + i) & 0x0F;
        // The reply must be exactly as long as its card count demands: n = 2 needs 31. Otherwise
        // no UID is taken from it.
        if (n == 0 || core().replyLen() != 10 * n + 11) return;
        records = std::min(n, kMaxRecords);
        // Records are 10 bytes each from data byte 10 on, with the UID behind the first two: card
        // 0 has it at bytes 12 to 19, card 1 at 22 to 29.
        for (int i = 0; i < records; ++i)
            for (int b = 0; b < 8; ++b) uid[i][b] = core().data(10 + 10 * i + 2 + b);
    }
};

// Collects the cards of one search. All depths of the recursion share the mask, the list and
// m_done, so an object serves a single search, started with search(1).
class Inventory {
public:
    Inventory(int address, int flags, int afi) : m_address(address), m_flags(flags), m_afi(afi) {}

    // Depth d (1-8) tries the 16 values of the low half of mask byte d - 1; a collision slot s fixes the high
    // half and goes one byte deeper. The bytes beyond the current depth keep what deeper sweeps left there.
    void search(int depth) {
        for (int v = 0; v < 16 && !m_done; ++v) {
            m_mask[depth - 1] = static_cast<std::uint8_t>(v);
            Sweep sweep;
            // The mask grows by a byte per depth and ends in a half byte: 4 bits at depth 1, 12 at
            // depth 2, 60 at depth 8.
            sweep.run(m_address, m_flags, m_afi, 8 * (depth - 1) + 4, m_mask);
            m_anyReply = m_anyReply || sweep.replied;
            if (!sweep.replied) m_lastCode = sweep.code;
            // A failed sweep skips only this mask value; the others are still tried.
            if (sweep.code != 0) continue;
            for (int i = 0; i < sweep.records; ++i) {
                // The bound keeps the copy inside m_list when a sweep crosses the sixteenth card,
                // as with 15 found and two more arriving.
                if (m_total + i < 16) std::memcpy(m_list[m_total + i], sweep.uid[i], 8);
            }
            m_total += sweep.records;
            if (m_total >= 16) {
                m_done = true;
                return;
            }
            // At depth 8 the 60 mask bits and the 4 slot bits make up the whole 64-bit UID, so
            // nothing is left to tell cards apart.
            if (depth >= 8) continue;
            for (int i = 0; i < sweep.slots && !m_done; ++i) {
                // Slot 0xA under v = 3 makes the byte 0xA3, and the next depth goes on with 12
                // bits. The byte is set anew for each slot, and the next v overwrites it.
                m_mask[depth - 1] = static_cast<std::uint8_t>(sweep.slot[i] * 16 + v);
                search(depth + 1);
            }
        }
    }
    // One reply to any sweep makes the search a success, even with no card found; only complete
    // silence returns the code of the last sweep.
    int result() const { return m_anyReply ? 0 : m_lastCode; }
    int total() const { return m_total; }
    const std::uint8_t* list() const { return &m_list[0][0]; }

private:
    int m_address, m_flags, m_afi;
    std::uint8_t m_mask[8] = {};
    std::uint8_t m_list[16][8] = {};
    int m_total = 0;
    bool m_done = false;
    bool m_anyReply = false;
    int m_lastCode = rflink::kNoReply;
};

}  // namespace

extern "C" {

int CMD_ISO15693_Inventory(int address, int flags, int afi, int maskLength, const unsigned char* mask,
                           unsigned char* data) {
    VicinityRequest r(flags, {lowByte(afi), lowByte(maskLength)});
    r.payload(mask, 8);
    return r.run(address, 0x70, data);
}

// The UID is sent even when the flags lack the address flag, so `uid` must point to 8 bytes.
int CMD_ISO15693_Stay_Quiet(int address, int flags, const unsigned char* uid) {
    VicinityRequest r(flags, {});
    r.uid(uid, true);
    return r.run(address, 0x71);
}

int CMD_ISO15693_Read(int address, int flags, int block, int count, const unsigned char* uid, unsigned char* data) {
    VicinityRequest r(flags, {lowByte(block), lowByte(count)});
    r.uid(uid);
    return r.run(address, 0x72, data);
}

int CMD_ISO15693_Write(int address, int flags, int block, int count, const unsigned char* uid,
                       const unsigned char* data) {
    VicinityRequest r(flags, {lowByte(block), lowByte(count)});
    r.uid(uid);
    // The payload is 4 bytes per counted block, sized from the same low byte that was sent as the
    // count: count 2 takes 8 bytes from `data`. Too much is refused before anything reaches the
    // reader.
    if (!r.payload(data, static_cast<std::size_t>(4 * lowByte(count)))) return rflink::kBadArgument;
    return r.run(address, 0x73);
}

int CMD_ISO15693_Lock_Block(int address, int flags, int block, const unsigned char* uid) {
    VicinityRequest r(flags, {lowByte(block)});
    r.uid(uid);
    return r.run(address, 0x74);
}

int CMD_ISO15693_Select(int address, int flags, const unsigned char* uid) {
    VicinityRequest r(flags, {});
    r.uid(uid, true);
    return r.run(address, 0x75);
}

int CMD_ISO15693_Reset_To_Ready(int address, int flags, const unsigned char* uid) {
    VicinityRequest r(flags, {});
    r.uid(uid);
    return r.run(address, 0x76);
}

int CMD_ISO15693_Write_AFI(int address, int flags, int afi, const unsigned char* uid) {
    VicinityRequest r(flags, {lowByte(afi)});
    r.uid(uid);
    return r.run(address, 0x77);
}

int CMD_ISO15693_Lock_AFI(int address, int flags, const unsigned char* uid) {
    VicinityRequest r(flags, {});
    r.uid(uid);
    return r.run(address, 0x78);
}

int CMD_ISO15693_Write_DSFID(int address, int flags, int dsfid, const unsigned char* uid) {
    VicinityRequest r(flags, {lowByte(dsfid)});
    r.uid(uid);
    return r.run(address, 0x79);
}

int CMD_ISO15693_Lock_DSFID(int address, int flags, const unsigned char* uid) {
    VicinityRequest r(flags, {});
    r.uid(uid);
    return r.run(address, 0x7A);
}

int CMD_ISO15693_GET_System_Information(int address, int flags, const unsigned char* uid, unsigned char* data) {
    VicinityRequest r(flags, {});
    r.uid(uid);
    return r.run(address, 0x7B, data);
}

int CMD_ISO15693_GetMultipleBlockSecurity(int address, int flags, int block, int count, const unsigned char* uid,
                                          unsigned char* data) {
    VicinityRequest r(flags, {lowByte(block), lowByte(count)});
    r.uid(uid);
    return r.run(address, 0x7C, data);
}

// `data` is both request and answer: its first n bytes are sent, then a reply overwrites it with a
// count byte and the reply's data. It needs room for dataCount() + 1 bytes; without a reply it
// keeps the request.
int CMD_ISO15693_Generic(int address, int length, unsigned char* data) {
    const int n = lowByte(length);
    if (n > ReaderCore::kMaxDataBytes) return rflink::kBadArgument;
    const int r = core().command(address, 0x7D, data, static_cast<std::size_t>(n));
    if (r != ReaderCore::kReplied) return r;
    data[0] = static_cast<unsigned char>(core().dataCount());
    core().copyData(data + 1, 0, core().dataCount());
    return core().status();
}

int CMD_ISO15693_Inventory16(int address, int flags, int afi, int* cardCount, unsigned char* uidList) {
    Inventory inventory(address, flags, afi);
    inventory.search(1);
    *cardCount = inventory.total();
    // All 16 entries are copied, so uidList needs 128 bytes whatever the count; entries not filled
    // are zero.
    std::memcpy(uidList, inventory.list(), 128);
    return inventory.result();
}

}  // extern "C"
