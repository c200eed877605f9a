#pragma once

#include "cards/RfDeskLibrary.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QStringList>

#include <array>
#include <functional>
#include <optional>
#include <set>

namespace peers {

// The RF desk reader's library and the reader behind it, simulated from the library's call table: ports that
// open, a reader answering on some of them, a MIFARE Classic 1K card in the field (64 blocks, key A per sector),
// a card taken away after some blocks, blocks the card refuses, entry points the library lacks, and a log of the
// reader's lights and beeps.
class SimRfDeskLibrary final : public cards::RfDeskLibrary {
public:
    struct Card {
        std::array<std::uint8_t, 4> serial{0xA1, 0xB2, 0xC3, 0xD4};
        QByteArray blocks = QByteArray(64 * 16, '\0');
        std::array<std::uint8_t, 6> keyA{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
        QByteArray block(int b) const { return blocks.mid(b * 16, 16); }
    };

    // What the test sets.
    bool libraryPresent = true;
    std::set<Entry> missing;
    std::set<int> existingPorts{1, 2, 3, 4};  // ports that open; a reader's port always opens
    std::set<int> readerPorts;
    std::optional<Card> card;
    int removeAfterBlocks = -1;  // the card leaves the field after this many block transfers
    std::set<int> failingBlocks;
    bool throwAtInit = false;
    std::function<void(int block)> afterWrite;  // each block the card took

    // What the test reads.
    QStringList signals_;   // "light 3", "beep 10" in order
    QList<int> portsOpened;
    int closes = 0;
    int requests = 0;
    int blockCalls = 0;     // authentications, reads and writes
    QList<int> blocksRead;
    QList<int> blocksWritten;

    bool load() override { return libraryPresent; }
    bool has(Entry e) const override { return libraryPresent && !missing.contains(e); }

    int initCom(int port, long baud) override;
    int closePort() override;
    int getSnr(int device, std::uint8_t* buffer) override;
    int request(int device, std::uint8_t mode, std::uint16_t* cardType) override;
    int anticoll(int device, std::uint8_t bitCount, std::uint8_t* serial, std::uint8_t* length) override;
    int select(int device, std::uint8_t* serial, std::uint8_t length, std::uint8_t* size) override;
    int authentication2(int device, std::uint8_t keyType, std::uint8_t block, std::uint8_t* key) override;
    int m1Read(int device, std::uint8_t block, std::uint8_t* data, std::uint8_t* length) override;
    int m1Write(int device, std::uint8_t block, std::uint8_t* data) override;
    int halt(int device) override;
    int light(int device, std::uint8_t state) override;
    int beep(int device, std::uint8_t length) override;

private:
    bool readerOpen() const { return readerPorts.contains(m_port); }
    bool cardInField() const;
    bool transferAllowed(int block);

    int m_port = 0;
    bool m_selected = false;
    int m_authSector = -1;
    int m_transfers = 0;
};

}  // namespace peers
