/*
 * Plays a memory card at the level of reader commands: answer() checks the header, applies the
 * family's rules and passes the command to read, verify or update, which return any data followed
 * by a status word. A right PIN in verify sets the open flag that update requires and that read
 * consults before showing the PIN. The error counter and the PIN live in the card memory itself,
 * so a power cycle closes the card but gives no attempts back.
 */
#include "MemoryCard.h"

#include <bit>

namespace peers {

namespace {

QByteArray sw(int sw1, int sw2) { return QByteArray(1, char(sw1)) + char(sw2); }

const QByteArray kOk = sw(0x90, 0x00);
const QByteArray kWrongLength = sw(0x67, 0x00);
const QByteArray kSecurityNotSatisfied = sw(0x69, 0x82);
const QByteArray kBlocked = sw(0x69, 0x83);
const QByteArray kNotAllowed = sw(0x69, 0x86);
const QByteArray kWrongParameters = sw(0x6B, 0x00);
const QByteArray kInsNotSupported = sw(0x6D, 0x00);
const QByteArray kClassNotSupported = sw(0x6E, 0x00);

}  // namespace

MemoryCard::MemoryCard(Family family, QByteArray memory, int protectedBytes) : m_family(family), m_memory(std::move(memory)) {
    // A short image is filled up with FF and a long one cut, so the counter and PIN addresses
    // exist whatever the caller passes.
    m_memory = m_memory.leftJustified(kSize, char(0xFF), true);
    for (int i = 0; i < protectedBytes && i < kSize; ++i) m_protected[static_cast<std::size_t>(i)] = true;
}

QByteArray MemoryCard::atr() { return QByteArray::fromHex("3B0492231091"); }

void MemoryCard::powerCycle() {
    m_open = false;
    m_typeChosen = false;
}

QByteArray MemoryCard::answer(const QByteArray& apdu) {
    if (apdu.size() < 4) return kWrongLength;
    if (quint8(apdu[0]) != 0xFF) return kClassNotSupported;
    const auto ins = quint8(apdu[1]);
    // The address is big-endian: bytes 03 FD give 1021, the error counter.
    const int at = (quint8(apdu[2]) << 8) | quint8(apdu[3]);
    const int lc = apdu.size() > 4 ? quint8(apdu[4]) : 0;
    const QByteArray body = apdu.mid(5);

    if (m_family == Family::Acs) {
        if (ins == 0xA4) {
            if (at != 0 || lc != 1 || body.size() != 1) return kWrongLength;
            if (quint8(body[0]) != 0x05) return kWrongParameters;
            m_typeChosen = true;
            return kOk;
        }
        if (!m_typeChosen) return kNotAllowed;
    }
    switch (ins) {
    case 0xB0:
        // A read has no body: its fifth byte is the wanted length, where 0 stands for 256.
        if (apdu.size() != 5) return kWrongLength;
        return read(at, lc == 0 ? 256 : lc);
    case 0x20:
        if (at != 0 || lc != 2 || body.size() != 2) return kWrongLength;
        return verify(body);
    case 0xD6:
    case 0xD0:
        // Each family knows one write instruction, D6 for Storage and D0 for Acs, and refuses the
        // other's.
        if ((ins == 0xD6) != (m_family == Family::Storage)) return kInsNotSupported;
        if (lc == 0 || body.size() != lc) return kWrongLength;
        return update(at, body);
    default:
        return kInsNotSupported;
    }
}

QByteArray MemoryCard::read(int at, int length) {
    if (at + length > kSize) return kWrongParameters;
    QByteArray data = m_memory.mid(at, length);
    // The PIN itself reads back only from an opened card.
    for (int i = kPinAt; i < kSize; ++i)
        if (i >= at && i < at + length && !m_open) data[i - at] = char(0xFF);
    return data + kOk;
}

QByteArray MemoryCard::verify(const QByteArray& pin) {
    auto counter = quint8(m_memory[kCounterAt]);
    if (counter == 0) return m_family == Family::Acs ? sw(0x90, 0x00) : kBlocked;
    // An attempt costs one bit before the comparison; a right PIN gives all of them back.
    counter = quint8(counter & (counter - 1));
    if (pin == m_memory.mid(kPinAt, 2)) {
        counter = 0xFF;
        m_open = true;
    } else {
        m_open = false;
    }
    m_memory[kCounterAt] = char(counter);
    if (m_family == Family::Acs) return sw(0x90, counter);
    if (m_open) return kOk;
    return counter == 0 ? kBlocked : sw(0x63, 0xC0 | std::popcount(counter));
}

QByteArray MemoryCard::update(int at, const QByteArray& data) {
    if (at + data.size() > kSize) return kWrongParameters;
    if (!m_open) return kSecurityNotSatisfied;
    // Every byte is checked before the first one changes, so a refused write leaves both memory
    // and the update count as they were.
    for (int i = at; i < at + data.size(); ++i)
        if (m_protected[static_cast<std::size_t>(i)]) return kSecurityNotSatisfied;
    m_memory.replace(at, data.size(), data);
    ++m_updates;
    return kOk;
}

}  // namespace peers
