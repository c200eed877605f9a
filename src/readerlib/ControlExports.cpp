// The reader's own settings and signals: baud-rate code, extension port, LEDs, buzzer, RF field, program load,
// device address, serial number and version texts.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <cstring>

using rflink::lowByte;
using rflink::ReaderCore;

namespace {

constexpr char kApiVersion[] = "Ver3.03 - for USB Interface";

ReaderCore& core() { return ReaderCore::instance(); }

// A command with one data byte and nothing to copy back: its STATUS.
int oneByteCommand(int address, std::uint8_t cmd, int value, rflink::Lookup lookup = rflink::Lookup::AddressTestFirst) {
    // Only the low byte of value travels; a caller with a limited range checks it beforehand, as
    // SetLED does.
    const std::uint8_t data[] = {lowByte(value)};
    const int r = core().command(address, cmd, data, sizeof data, 2000, lookup);
    return r == ReaderCore::kReplied ? core().status() : r;
}

}  // namespace

extern "C" {

// Succeeds only if the reader answers STATUS 0 and repeats the code in its first data byte: for
// code 3, an answer of 3 gives 0 and an answer of 2 gives 11.
int SetFirmwareBaudrate(int address, int code) {
    if (address > ReaderCore::kMaxAddress || lowByte(code) > 5) return rflink::kBadArgument;
    const std::uint8_t data[] = {lowByte(code)};
    const int r = core().command(address, 0x07, data, sizeof data);
    if (r != ReaderCore::kReplied) return r;
    if (core().status() != 0) return core().status();
    return core().data(0) == lowByte(code) ? 0 : 11;
}

int SetExtPort(int address, int value) { return oneByteCommand(address, 0x21, value); }

// value works both ways: its byte goes out with the command, and the reply's byte replaces it only
// on STATUS 0.
int GetPort(int address, unsigned char* value) {
    const std::uint8_t data[] = {*value};
    const int r = core().command(address, 0x22, data, sizeof data);
    if (r != ReaderCore::kReplied) return r;
    if (core().status() == 0) *value = core().data(0);
    return core().status();
}

int ActiveLED(int address, int led, int timing1, int timing2) {
    // The limit applies to the low byte of led, 0 to 4; the two timings are sent without a range
    // check.
    if (address > ReaderCore::kMaxAddress || lowByte(led) > 4) return rflink::kBadArgument;
    const std::uint8_t data[] = {lowByte(led), lowByte(timing1), lowByte(timing2)};
    const int r = core().command(address, 0x25, data, sizeof data);
    return r == ReaderCore::kReplied ? core().status() : r;
}

int SetLED(int address, int led) {
    if (address > ReaderCore::kMaxAddress || lowByte(led) > 4) return rflink::kBadArgument;
    return oneByteCommand(address, 0x24, led);
}

int ActiveBuzzer(int address, int mode, const unsigned char* pattern) {
    // The mode comes first and the other five bytes start as zero; count decides how many are
    // sent, one or, with mode 4, six. In other modes pattern is not read and may be null.
    std::uint8_t data[6] = {lowByte(mode)};
    std::size_t count = 1;
    if (lowByte(mode) == 4) {  // only this mode carries (and reads) the pattern
        std::memcpy(data + 1, pattern, 5);
        count = 6;
    }
    const int r = core().command(address, 0x26, data, count);
    return r == ReaderCore::kReplied ? core().status() : r;
}

int RF_Field(int address, int field) { return oneByteCommand(address, 0x27, field, rflink::Lookup::PortFirst); }

int LoadProgram(int address) {
    const int r = core().command(address, 0x11, nullptr, 0, 500);
    return r == ReaderCore::kReplied ? core().status() : r;
}

// newAddress holds the wanted address on entry and the reply's first data byte afterwards,
// whatever the STATUS, so a caller that needs the old value keeps a copy. A result other than
// kReplied leaves it alone.
int SetDeviceAddress(int address, unsigned char* newAddress, int mode, const unsigned char* eightBytes) {
    std::uint8_t data[10] = {lowByte(mode), *newAddress};
    std::size_t count = 2;
    // Mode 0 sends two bytes and does not read eightBytes; another mode needs eight readable bytes
    // there and sends ten.
    if (lowByte(mode) != 0) {
        std::memcpy(data + 2, eightBytes, 8);
        count = 10;
    }
    const int r = core().command(address, 0x06, data, count, 2000, rflink::Lookup::NoAddressTest);
    if (r != ReaderCore::kReplied) return r;
    *newAddress = core().data(0);
    return core().status();
}

// Reads exactly eight bytes from serial, which must all be there.
int SetSerialNum(int address, const unsigned char* serial) {
    const int r = core().command(address, 0x08, serial, 8);
    return r == ReaderCore::kReplied ? core().status() : r;
}

int GetSerialNum(int address, int* number, unsigned char* serial) {
    const int r = core().command(address, 0x09, nullptr, 0, 2000, rflink::Lookup::PortFirst);
    if (r != ReaderCore::kReplied) return r;
    // Bytes 0 to 7 are the serial; the two after them form number, high byte first, so 1 and 2
    // give 258. Both outputs are written even when STATUS is not 0.
    for (int i = 0; i < 8; ++i) serial[i] = core().data(i);
    *number = core().data(8) * 256 + core().data(9);
    return core().status();
}

// text needs room for the reply's data count plus one byte, since a reply without a 0x00 is copied
// whole. A reply with no data gives an empty text.
int GetVersionNum(int address, char* text) {
    const int r = core().command(address, 0x0A, nullptr, 0);
    if (r != ReaderCore::kReplied) return r;
    // Up to the first 0x00 of the reply data, never past them, then a terminator.
    const int n = core().dataCount();
    int i = 0;
    for (; i < n && core().data(i) != 0; ++i) text[i] = static_cast<char>(core().data(i));
    text[i] = '\0';
    return core().status();
}

// Like GetPort, sends the byte at value and stores the answer there, but does so on a failing
// STATUS too.
int AntennaSelect(int address, unsigned char* value) {
    const std::uint8_t data[] = {*value};
    const int r = core().command(address, 0x28, data, sizeof data);
    if (r != ReaderCore::kReplied) return r;
    *value = core().data(0);
    return core().status();
}

int GetVersionAPI(char* text) {
    // The size includes the terminator, so text needs 28 bytes; no reader is asked.
    std::memcpy(text, kApiVersion, sizeof kApiVersion);
    return 0;
}

}  // extern "C"
