/*
 * Reads the header's numbers from a card image, computes its check bytes and maps Mifare blocks to
 * image offsets.
 */
#include "cards/CardImage.h"

#include "cards/CardBytes.h"

namespace cards {

int CardImage::customerCode() const { return bytes::pair(data() + 32); }
int CardImage::cardNumber() const { return bytes::pair(data() + 34); }
int CardImage::holderNumber() const { return bytes::pair(data() + kHolderNumber); }

std::uint8_t CardImage::headerCheck() const { return bytes::xorOf(data(), 32, 37); }

std::uint8_t CardImage::programAreaCheck() const {
    // Folding in 'A' stands for byte 496, so the result does not depend on the marker being stored
    // yet.
    return static_cast<std::uint8_t>(bytes::xorOf(data(), 256, 495) ^ 'A');
}

void CardImage::setChecksForWrite(bool zuPass) {
    bytes[kHeaderCheck] = zuPass ? 'A' : headerCheck();
    if (kind() == static_cast<std::uint8_t>(CardKind::Programming)) {
        bytes[kProgramAreaMarker] = 'A';
        bytes[kProgramAreaCheck] = programAreaCheck();
    }
}

void CardImage::clearForRead() {
    for (int i = 0; i <= kMemoryCardMarker; ++i) bytes[static_cast<std::size_t>(i)] = 0;
}

namespace mifare {

int imageOffset(int sector, int blockInSector) {
    // Block 3, the trailer, fails here too. Sector 2, block 1 passes and gives 48 * 2 + 16 = 112.
    if (sector < 0 || sector >= kSectors || blockInSector < 0 || blockInSector >= kDataBlocksPerSector) return -1;
    return 48 * sector + 16 * blockInSector;
}

}  // namespace mifare

}  // namespace cards
