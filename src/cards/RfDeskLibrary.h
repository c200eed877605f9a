#pragma once

#include <cstdint>

namespace cards {

// The RF desk reader's own library as the program uses it: twelve calls, each returning 0 on success, the first
// argument the device address (always 0) where the call has one. The library is the reader maker's and is
// loaded while the program runs; an entry point it lacks is simply not there (`has`).
class RfDeskLibrary {
public:
    enum Entry {
        InitCom, ClosePort, GetSnr, Request, Anticoll, Select, Authentication2, M1Read, M1Write, Halt, Light, Beep,
        EntryCount
    };
    // The exported name of an entry point ("rf_init_com"...).
    static const char* entryName(Entry e);

    virtual ~RfDeskLibrary() = default;

    // Loads the library; false when it is not there. Loading twice keeps the first.
    virtual bool load() = 0;
    virtual bool has(Entry e) const = 0;

    virtual int initCom(int port, long baud) = 0;
    virtual int closePort() = 0;
    virtual int getSnr(int device, std::uint8_t* buffer) = 0;
    virtual int request(int device, std::uint8_t mode, std::uint16_t* cardType) = 0;
    virtual int anticoll(int device, std::uint8_t bitCount, std::uint8_t* serial, std::uint8_t* length) = 0;
    virtual int select(int device, std::uint8_t* serial, std::uint8_t length, std::uint8_t* size) = 0;
    virtual int authentication2(int device, std::uint8_t keyType, std::uint8_t block, std::uint8_t* key) = 0;
    virtual int m1Read(int device, std::uint8_t block, std::uint8_t* data, std::uint8_t* length) = 0;
    virtual int m1Write(int device, std::uint8_t block, std::uint8_t* data) = 0;
    virtual int halt(int device) = 0;
    virtual int light(int device, std::uint8_t state) = 0;
    virtual int beep(int device, std::uint8_t length) = 0;
};

}  // namespace cards
