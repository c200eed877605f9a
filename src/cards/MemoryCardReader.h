#pragma once

#include "cards/CardImage.h"
#include "cards/SmartCardKit.h"

#include "messages/MessageTable.h"
#include "platform/Dialogs.h"
#include "platform/System.h"

#include <QtCore/QString>

#include <functional>

namespace cards {

// The memory-card desk reader ("CHIPDRIVE") through the smart-card kit: a card of 1022 bytes, read whole into
// the read image and written from byte 32 behind the card's PIN (bytes 0 to 31 are never written).
class MemoryCardReader {
public:
    struct Env {
        platform::Dialogs& dialogs;
        const messages::MessageTable& messages;
        platform::Beeper& beeper;
        std::function<QString()> pin;     // the cards' PIN, four hexadecimal digits; never shown or logged
    };
    static constexpr int kCardBytes = 1022;
    static constexpr int kWriteFrom = 32;
    static constexpr int kWriteBytes = 989;  // 32 to 1020
    static constexpr int kStatusTries = 101;

    MemoryCardReader(CardDesk& desk, SmartCardKit& kit, Env env);

    // The card into the read image's bytes 0 to 1021; a reader held by another program beeps and says which
    // (message 149). Nothing else is said: the card desk reports a failed read.
    bool readCard();
    // The edit image's bytes 32 to 1020 onto the card. The read image is the caller's to update. A PIN the card
    // refuses is told in a box (with the attempts the card has left) before the write is tried.
    bool writeCard();

private:
    // The card status polled without pause until the card is ready; the last status read.
    QStringList waitForCard();
    static bool ready(const QStringList& status);

    CardDesk& m_desk;
    SmartCardKit& m_kit;
    Env m_env;
};

}  // namespace cards
