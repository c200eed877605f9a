#include "ReaderCore.h"

#include <algorithm>
#include <cstring>
#include <poll.h>

namespace rflink {

namespace {

constexpr std::uint8_t kStx = 0x02;
constexpr std::uint8_t kEtx = 0x03;
constexpr int kPiece = 64;
// Pieces of the longest reply a LEN byte can announce (255 + 6 bytes): five.
constexpr int kScratch = 5 * kPiece;

}  // namespace

ReaderCore& ReaderCore::instance() {
    static ReaderCore core;
    return core;
}

ReaderCore::ReaderCore() : m_usb(UsbSeam::fromEnvironment(m_clock)) {}

void ReaderCore::reset() {
    m_ports.closeAll();
    m_usb = UsbSeam::fromEnvironment(m_clock);
    m_serial = false;
    m_portCount = 0;
    std::memset(m_portNumbers, 0, sizeof m_portNumbers);
    std::memset(m_send, 0, sizeof m_send);
    std::memset(m_receive, 0, sizeof m_receive);
    m_sendPos = 0;
    m_bcc = 0;
    m_received = 0;
    m_sequence = 0;
}

int ReaderCore::command(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t count, int timeoutMs,
                        Lookup lookup) {
    const int r = commandUnchecked(address, cmd, data, count, timeoutMs, lookup);
    if (r != kReplied) return r;
    return check() ? kReplied : kMismatch;
}

int ReaderCore::commandUnchecked(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t count,
                                 int timeoutMs, Lookup lookup) {
    if (lookup == Lookup::AddressTestFirst && address > kMaxAddress) return kBadArgument;
    if (count > kMaxDataBytes) return kBadArgument;
    const int slot = lookupSlot(address);
    if (slot < 0) return kNoPort;
    if (lookup == Lookup::PortFirst && address > kMaxAddress) return kBadArgument;
    if (!begin(address, slot)) return kNotStarted;
    append(cmd);
    append(static_cast<std::uint8_t>(count + 1));
    append(0x00);
    append(data, count);
    if (!exchange(slot, timeoutMs)) return kNoReply;
    strip();
    return kReplied;
}

int ReaderCore::lookupSlot(int address) const {
    if (!m_serial) return 0;
    for (int i = 0; i < m_portCount && i < SerialPorts::kSlots; ++i) {
        if (m_portNumbers[i] == static_cast<unsigned>(address)) return i;
    }
    return -1;
}

std::uint8_t ReaderCore::nextSeq(int address) {
    m_sequence = static_cast<std::uint8_t>(m_sequence + 0x10);
    if (address >= 256) m_sequence = static_cast<std::uint8_t>(m_sequence + address / 256);
    m_sequence |= 0x80;
    return m_sequence;
}

bool ReaderCore::begin(int address, int slot) {
    if (m_serial) {
        if (!m_ports.isOpen(slot)) return false;
        m_ports.purgeTransmit(slot);
        m_ports.purgeReceive(slot);
        address = 0;  // the frame carries address 0 on serial
    } else {
        std::memset(m_send, 0, sizeof m_send);
        std::memset(m_receive, 0, sizeof m_receive);
    }
    startFrame(address);
    return true;
}

void ReaderCore::startFrame(int address) {
    m_sendPos = 0;
    m_send[m_sendPos++] = kStx;
    const std::uint8_t seq = nextSeq(address);
    m_send[m_sendPos++] = seq;
    m_bcc = seq;
    append(static_cast<std::uint8_t>(address & 0xFF));
}

void ReaderCore::closeFrame() {
    m_send[m_sendPos++] = m_bcc;
    m_send[m_sendPos++] = kEtx;
}

void ReaderCore::append(std::uint8_t byte) {
    // Room is always kept for the BCC and ETX: callers never append more than the area holds.
    if (m_sendPos >= kArea - 2) return;
    m_send[m_sendPos++] = byte;
    m_bcc ^= byte;
}

void ReaderCore::append(const std::uint8_t* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) append(bytes[i]);
}

void ReaderCore::send(int slot) {
    closeFrame();
    if (m_serial)
        sendSerial(slot, false);
    else
        sendUsb();
}

void ReaderCore::sendUsb() {
    int done = 0;
    while (m_sendPos - done >= kPiece) {
        m_usb->write(m_send + done, kPiece);
        done += kPiece;
    }
    m_usb->write(m_send + done, static_cast<std::size_t>(m_sendPos - done));  // also when nothing remains
}

void ReaderCore::sendSerial(int slot, bool purgeReceive) {
    m_ports.purgeTransmit(slot);
    if (purgeReceive) m_ports.purgeReceive(slot);
    m_ports.writeAll(slot, m_send, static_cast<std::size_t>(m_sendPos));
}

bool ReaderCore::receive(int slot, int timeoutMs) { return m_serial ? receiveSerial(slot, timeoutMs) : receiveUsb(); }

// Steps 1 to 3 of the USB receive: the first piece, then as many more as its LEN asks for. Every piece the
// reader sends is read (so the next exchange starts clean), but only a reply that fits the area is accepted.
bool ReaderCore::readUsbReply(std::uint8_t* scratch) {
    if (!m_usb->read64(scratch)) return false;
    if (scratch[0] != kStx) {
        std::memcpy(m_receive, scratch, kPiece);
        return false;
    }
    const int length = scratch[3] + 6;
    for (int i = 1; i <= length / kPiece; ++i) {
        if (!m_usb->read64(scratch + i * kPiece)) return false;
    }
    std::memcpy(m_receive, scratch, static_cast<std::size_t>(std::min((length / kPiece + 1) * kPiece, kArea)));
    m_received = std::min(length, kArea);
    return length <= kArea;
}

bool ReaderCore::receiveUsb() {
    std::uint8_t scratch[kScratch];
    if (!readUsbReply(scratch)) return false;
    if (m_receive[1] == m_send[1]) return true;
    // Another request's reply: ask the reader to start again from this SEQ and take the next reply as it is.
    const std::uint8_t resync[10] = {0x00, m_send[1]};
    m_usb->write(resync, sizeof resync);
    return readUsbReply(scratch);
}

int ReaderCore::readUsbFrame() {
    std::uint8_t scratch[kScratch];
    if (!readUsbReply(scratch)) return -1;
    return m_received;
}

bool ReaderCore::receiveSerial(int slot, int timeoutMs) {
    // The reply is gathered as it arrives (so every wait sleeps in poll() until the next bytes come) with the
    // reader's timing windows: T for the first byte, 100 ms until more than four, then 2 ms, then 20 ms for the
    // rest of the frame when it is not there yet.
    std::uint8_t got[2 * kArea + 8];
    std::size_t have = 0;
    auto pull = [&] { have += m_ports.readNow(slot, got + have, sizeof got - have); };
    auto sleepUntil = [&](std::int64_t deadline) {
        for (std::int64_t left = deadline - m_clock.nowMs(); left > 0; left = deadline - m_clock.nowMs())
            ::poll(nullptr, 0, m_clock.realMs(left));
    };
    auto waitFor = [&](std::size_t enough, std::int64_t deadline) {
        pull();
        while (have < enough) {
            const std::int64_t left = deadline - m_clock.nowMs();
            if (left <= 0 || have == sizeof got) return false;
            if (m_ports.waitReadable(slot, left, m_clock) < 0) {
                // A gone line answers as a silent reader does, after the same wait: a caller that tries again
                // at once is paced by the time-out, not left spinning on a line that can never answer.
                sleepUntil(deadline);
                return false;
            }
            pull();
        }
        return true;
    };

    const std::int64_t start = m_clock.nowMs();
    waitFor(1, start + timeoutMs);  // never fails by itself
    const std::int64_t phase2 = m_clock.nowMs();
    if (!waitFor(5, phase2 + 100)) return false;
    sleepUntil(phase2 + 2);
    pull();
    const std::size_t frame = 4 + got[3] + 2u;
    if (have < frame && !waitFor(frame, m_clock.nowMs() + 20)) return false;
    pull();  // everything that waits now
    if (have > static_cast<std::size_t>(kArea)) return false;  // longer than any reply the area can hold
    std::memcpy(m_receive, got, have);
    m_received = static_cast<int>(have);
    std::uint8_t checkValue = 0x02;
    for (int i = 0; i <= m_received - 2; ++i) checkValue ^= m_receive[i];
    m_receive[0] = checkValue;
    return checkValue == 0x00 || checkValue == 0x10;
}

int ReaderCore::strip() {
    if (m_received < 3) return 0;
    std::memmove(m_receive, m_receive + 1, static_cast<std::size_t>(m_received - 1));
    m_receive[m_received - 3] = 0x00;
    return m_received - 1;
}

bool ReaderCore::check() const { return m_receive[0] == m_send[1] && m_receive[1] == m_send[2]; }

void ReaderCore::buildWholeFrame(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t count) {
    startFrame(address);
    append(cmd);
    append(static_cast<std::uint8_t>(count + 1));
    append(0x00);
    append(data, count);
    closeFrame();
}

int ReaderCore::rawWrite(int slot) {
    if (!m_serial) {
        m_usb->write(m_send, static_cast<std::size_t>(m_sendPos));
        return 0;
    }
    if (!m_ports.isOpen(slot)) return -1;
    sendSerial(slot, true);
    return 0;
}

std::uint8_t ReaderCore::data(int k) const {
    const int at = 4 + k;
    return (k >= 0 && at < kArea) ? m_receive[at] : 0;
}

int ReaderCore::dataCount() const {
    const int byLen = static_cast<int>(replyLen()) - 1;
    const int received = m_received - 6;  // STX, SEQ, ADDR, LEN, STATUS ... BCC, ETX
    return std::max(0, std::min(byLen, received));
}

int ReaderCore::copyData(std::uint8_t* into, int from, int count) const {
    const int n = std::max(0, std::min(count, dataCount() - from));
    if (n > 0) std::memcpy(into, m_receive + 4 + from, static_cast<std::size_t>(n));
    return n;
}

bool ReaderCore::openPorts(int count, const std::uint8_t* numbers, int baud) {
    m_serial = true;
    m_portCount = count;
    m_ports.closeAll();
    std::memset(m_portNumbers, 0, sizeof m_portNumbers);
    for (int i = 0; numbers && i < SerialPorts::kSlots && numbers[i] != 0; ++i) m_portNumbers[i] = numbers[i];
    bool all = true;
    for (int i = 0; i < count && i < SerialPorts::kSlots; ++i) {
        if (!m_ports.open(i, m_portNumbers[i], baud)) all = false;
    }
    return all;
}

}  // namespace rflink
