#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace cards {

// The smart-card kit of the memory-card desk reader ("CHIPDRIVE") as the program uses it: the program talks to
// the reader only through the kit's text commands and its status lines.
//   device information  line 0 "Status=valid" when a reader is configured
//   card information    line 0 "Status=valid" / "Status=active" (card ready), "Status=wait", "Status=locked"
//                       (line 1 then names the program holding the reader), "Status=error"
class SmartCardKit {
public:
    virtual ~SmartCardKit() = default;

    // Connects to the kit's card server; false when the kit cannot be used on this machine.
    virtual bool activate() = 0;
    // The kit's answers, asked afresh at each call.
    virtual QStringList deviceInfo() = 0;
    virtual QStringList cardInfo() = 0;
    // A command with byte data in and `outLength` bytes out; an error the kit reports is a failure.
    virtual platform::Result<QByteArray> command(const QString& text, const QByteArray& data, int outLength) = 0;
    // A command with text data (the reader search "Device,SearchComPort"); the kit raises its search event
    // (`onDeviceSearch`) while it runs.
    virtual platform::Status textCommand(const QString& text, const QString& data) = 0;

    // After a "Card,MemVerifyPin" whose PIN the card refused (now, or before, so that it was not presented
    // again): the attempts the card has left before it locks; empty after any other outcome.
    std::optional<int> refusedPinAttemptsLeft;

    // The kit's device-search event: the port it tries and its progress.
    std::function<void(int port, int progress)> onDeviceSearch;
};

}  // namespace cards
