#pragma once

#include <array>
#include <cstdint>

namespace cards {

// The kinds of card, by the code in the header's kind byte.
enum class CardKind : std::uint8_t {
    Vehicle = 1,
    Driver = 5,
    DataAlt = 7,
    Data = 8,
    Programming = 9,
    Table = 10,
};

// A whole card as bytes: 1025 of them, whatever the card technology. Card data start at byte 32 (the card
// record): a header every kind shares, then the kind's own fields.
struct CardImage {
    static constexpr int kSize = 1025;
    static constexpr int kRecord = 32;             // record byte n is image byte 32 + n
    static constexpr int kHeaderCheck = 38;        // XOR of bytes 32-37 ('A' on a ZuPass card)
    static constexpr int kHolderNumber = 55;       // vehicle or driver number, base-100 pair
    static constexpr int kMostCustomerCode = 25599; // the most the customer code's pair holds: 255 hundreds, 99
    static constexpr int kCardState = 60;
    static constexpr int kProgramAreaMarker = 496; // 'A' on a programming card
    static constexpr int kProgramAreaCheck = 497;  // XOR of 256-496, 496 already 'A'
    static constexpr int kMifareMarker = 767;      // 'A' ('B' ZuPass) on a card written by a Mifare reader
    static constexpr int kMemoryCardMarker = 1020; // 'A' on memory-card and serial readers

    std::array<std::uint8_t, kSize> bytes{};

    std::uint8_t& operator[](int i) { return bytes[static_cast<std::size_t>(i)]; }
    std::uint8_t operator[](int i) const { return bytes[static_cast<std::size_t>(i)]; }
    std::uint8_t* data() { return bytes.data(); }
    const std::uint8_t* data() const { return bytes.data(); }

    int customerCode() const;   // image 32-33
    int cardNumber() const;     // image 34-35
    std::uint8_t kind() const { return bytes[36]; }
    std::uint8_t functionBits() const { return bytes[37]; }
    int holderNumber() const;   // image 55-56
    // The XOR of bytes 32 to 37 that the header check byte should hold.
    std::uint8_t headerCheck() const;
    bool headerCheckMatches() const { return bytes[kHeaderCheck] == headerCheck(); }
    // The XOR of bytes 256 to 496, taken with byte 496 as 'A'.
    std::uint8_t programAreaCheck() const;

    // The bytes a writer sets just before a write: the header check ('A' on a ZuPass card) and, on a
    // programming card, the program area marker and its check.
    void setChecksForWrite(bool zuPass);
    // Before a read from the card editor: bytes 0 to 1020 to 0.
    void clearForRead();
};

// Mifare Classic 1K onto an image: data block k (0-2) of sector s (0-15) is card block 4s + k and image bytes
// 48s + 16k to 48s + 16k + 15; the trailers (block 3 of each sector) have no place. A read fills 0-767, a write
// starts at 16 (block 0, the maker's block with the UID, is never written).
namespace mifare {
constexpr int kSectors = 16;
constexpr int kDataBlocksPerSector = 3;
constexpr int kReadEnd = 768;
constexpr int kWriteStart = 16;
// The image offset of a card block, or -1 for a trailer or a block beyond the card.
int imageOffset(int sector, int blockInSector);
}  // namespace mifare

// A run of bytes of a card image: what one field of the card editor stores into.
struct ByteSpan {
    int at = 0;
    int count = 0;
};

// The card desk's two images (the card as read, the card as edited) and the customer code pair of the template
// in use. One lives in the application context for the whole run.
struct CardDesk {
    CardImage readImage;
    CardImage editImage;
    int templateCustomerHi = 0;
    int templateCustomerLo = 0;
    // The desk may write cards (DeskWriteEnabled): the editor's write-side fields are open.
    bool writeEnabled = false;
    // After a successful read: the edited copy starts as the card.
    void takeReadIntoEdit() { editImage = readImage; }
    // A factory data card (customer code 99/99) is downloaded under the template's customer code, which `card` then
    // takes; false, `card` as it was, when no template gave one (the download would go under 0, the installation's
    // own code overwritten).
    bool underTemplateCode(CardImage& card) const {
        if (card[32] != 99 || card[33] != 99) return true;
        if (templateCustomerHi == 0 && templateCustomerLo == 0) return false;
        card[32] = static_cast<std::uint8_t>(templateCustomerHi);
        card[33] = static_cast<std::uint8_t>(templateCustomerLo);
        return true;
    }
};

}  // namespace cards
