#pragma once

#include "cards/CardImage.h"

#include "messages/MessageTable.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <functional>

namespace cards {

// The contactless USB desk reader ("VirDeskCL") through the reader library RFLINK01, always the USB reader at
// address 0: a MIFARE Classic 1K card moves into and out of the card images three blocks at a time, and every
// sector must come from the card first detected.
class RfLinkDeskReader {
public:
    struct Env {
        const platform::Clock& clock;
        platform::Dialogs& dialogs;
        const messages::MessageTable& messages;
        const QString& programArgument;  // "TAGREADER": a second tag beeps without a box
        platform::Beeper& beeper;
        // The sector key, asked for at each key load (the settings may change it); none: six bytes FF.
        std::function<std::array<std::uint8_t, 6>()> sectorKey;
    };
    using SectorKey = std::array<std::uint8_t, 6>;
    static constexpr SectorKey kTransportKey{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    // A key set by hand as 12 hexadecimal digits; anything else gives the transport key of the cards.
    static SectorKey sectorKeyFrom(const QString& hex);

    RfLinkDeskReader(CardDesk& desk, Env env);

    // The sector key into the reader; true when it took it.
    bool loadReaderKey();
    // Waits for a card (50 tries, 100 ms apart, the LED blinking), reads its 16 sectors into the read image's
    // bytes 0 to 767 (bytes 768 to 1024 stay), then sounds the buzzer.
    bool readCard();
    // Writes the edit image's bytes 16 to 767 to the card last read (block 0 and the trailers are never written).
    bool writeCard();
    // True when the card in the field is still the one first detected; otherwise a beep and message 131
    // (not in the tag-reader mode).
    bool checkSameCard();
    // The presence test: the buzzer answers 0 only when a reader is there.
    bool isPresent();

    const std::array<std::uint8_t, 4>& firstUid() const { return m_firstUid; }

private:
    // One block command with the kept UID put back into the area first; the area's answer is kept on success.
    int read(int block, int count, std::array<std::uint8_t, 4>& uid, std::uint8_t* data);
    int write(int block, int count, std::array<std::uint8_t, 4>& uid, const std::uint8_t* data);
    bool buzz();

    CardDesk& m_desk;
    Env m_env;
    // The driver's own copies: a failed write overwrites the library's UID area with bytes that are no UID.
    std::array<std::uint8_t, 4> m_firstUid{};
    std::array<std::uint8_t, 4> m_currentUid{};
};

}  // namespace cards
