#pragma once

#include "CoreClock.h"
#include "SerialPorts.h"
#include "UsbSeam.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace rflink {

// Result codes of the library's own (the reader's STATUS values share the number space).
enum Code : int {
    kOk = 0,
    kBadArgument = 1,   // an argument out of range, or a request that does not fit the send area; nothing sent
    kNotStarted = 3,    // serial: the port's slot is closed
    kNoPort = 4,        // serial: no registered port has that number
    kMismatch = 5,      // a reply came, but to another request (SEQ or ADDR differ)
    kNoReply = 7,       // no acceptable reply
};

// The byte a 32-bit argument sends: its low 8 bits.
inline std::uint8_t lowByte(int value) { return static_cast<std::uint8_t>(value & 0xFF); }

// Where an export looks its address up: most test the address first; a few look the port up first (on serial
// an address above 4096 then gives 4), one does not test the address at all.
enum class Lookup { AddressTestFirst, PortFirst, NoAddressTest };

// The library's one state (one per process, as the reader family's exports expect) and the frame exchange
// that every command export runs: begin a request, append its bytes, send it over USB or RS232, receive and
// accept the reply, strip it and check that it answers the request.
class ReaderCore {
public:
    static constexpr int kArea = 256;
    static constexpr int kMaxAddress = 4096;
    static constexpr int kMaxDataBytes = 248;  // LEN 249: the longest request the send area holds
    static constexpr int kReplied = -1;        // command(): a matching reply stands stripped in the area

    static ReaderCore& instance();
    // Back to the state of a freshly loaded library (serial ports closed, USB backend chosen again from the
    // environment). Tests only: the shipped library does not export it.
    void reset();
    CoreClock& clock() { return m_clock; }
    // Replaces the USB backend (tests).
    void setUsb(std::unique_ptr<UsbSeam> usb) { m_usb = std::move(usb); }

    // ---- The common skeleton ----------------------------------------------------------------------------
    // Address test, fit test, port lookup, begin request, CMD, LEN, 0x00, the data, send, receive, strip and
    // check. Returns kReplied when the reply matched (read it with status(), data()), else the export's code.
    int command(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t count, int timeoutMs = 2000,
                Lookup lookup = Lookup::AddressTestFirst);
    // The same without the final check: kReplied once the reply stands stripped (exports that copy a byte before
    // the check, then call check() themselves).
    int commandUnchecked(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t count,
                         int timeoutMs = 2000, Lookup lookup = Lookup::AddressTestFirst);

    // ---- The steps, for exports that leave the skeleton ----------------------------------------------------
    bool serial() const { return m_serial; }
    // Step H: the port slot for an address, or -1 (serial: no port has that number).
    int lookupSlot(int address) const;
    // Begin request; false when the serial slot is closed (nothing done then).
    bool begin(int address, int slot);
    void append(std::uint8_t byte);
    void append(const std::uint8_t* bytes, std::size_t count);
    // Send, then receive with the reply time-out (serial only; USB waits as its read does).
    void send(int slot);
    bool receive(int slot, int timeoutMs);
    bool exchange(int slot, int timeoutMs) {
        send(slot);
        return receive(slot, timeoutMs);
    }
    int strip();
    bool check() const;
    // Whole-frame build and raw write (one write of the ready frame).
    void buildWholeFrame(int address, std::uint8_t cmd, const std::uint8_t* data, std::size_t count);
    int rawWrite(int slot);
    // A reply frame from the USB transport without a request: the frame's length, or -1.
    int readUsbFrame();

    // ---- The stripped reply --------------------------------------------------------------------------------
    std::uint8_t replySeq() const { return m_receive[0]; }
    std::uint8_t replyAddr() const { return m_receive[1]; }
    std::uint8_t replyLen() const { return m_receive[2]; }
    std::uint8_t status() const { return m_receive[3]; }
    // Reply data byte k (0 past the received bytes).
    std::uint8_t data(int k) const;
    // Number of reply data bytes: LEN - 1, never past what was received.
    int dataCount() const;
    // Copies up to `count` reply data bytes from data byte `from` on, never past the reply; the number copied.
    int copyData(std::uint8_t* into, int from, int count) const;
    int receivedLength() const { return m_received; }

    // ---- Areas and ports (the exports that read them, the port exports) ----------------------------------------
    const std::uint8_t* sendArea() const { return m_send; }
    const std::uint8_t* receiveArea() const { return m_receive; }
    std::uint8_t* receiveArea() { return m_receive; }
    // CreateCommPort's steps 2 to 5: switch to serial and open `count` ports; false when any failed.
    bool openPorts(int count, const std::uint8_t* numbers, int baud);
    SerialPorts& ports() { return m_ports; }

private:
    ReaderCore();
    std::uint8_t nextSeq(int address);
    // STX, SEQ and ADDR, with the running BCC started; then the BCC and ETX after the last byte.
    void startFrame(int address);
    void closeFrame();
    void sendUsb();
    bool receiveUsb();
    bool readUsbReply(std::uint8_t* scratch);
    void sendSerial(int slot, bool purgeReceive);
    bool receiveSerial(int slot, int timeoutMs);

    CoreClock m_clock;
    std::unique_ptr<UsbSeam> m_usb;
    SerialPorts m_ports;
    bool m_serial = false;
    int m_portCount = 0;
    std::uint8_t m_portNumbers[SerialPorts::kSlots] = {};
    std::uint8_t m_send[kArea] = {};
    int m_sendPos = 0;
    std::uint8_t m_bcc = 0;
    std::uint8_t m_receive[kArea] = {};
    int m_received = 0;
    std::uint8_t m_sequence = 0;
};

}  // namespace rflink
