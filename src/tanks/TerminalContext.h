#pragma once

#include "messages/MessageTable.h"
#include "platform/SerialPort.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"
#include "tanks/TableCardDesk.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>

namespace tanks {

// What the device terminal borrows from the program: the one serial port, the settings (TerminalCom), and the
// controller link's operations, which belong to a higher layer and reach it as callbacks.
struct TerminalContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    shell::ProgramSettings& settings;
    platform::SerialPort& port;
    std::function<QString()> editionName;
    // Hands the serial line back (does nothing while a modem call is up).
    std::function<void()> closeLink;
    // One command to the controller over the link the program uses; true when it answered. A failure has been
    // shown already.
    std::function<bool(const QByteArray& command)> controllerCommand;
    // A modem data call is up: the port belongs to it.
    std::function<bool()> modemCallUp;
    // The card desk for the table card (lent by the card subsystem above); null when there is none.
    std::function<TableCardDesk*()> tableCardDesk;
    // The table's SMS text into the program's "Table sms" window, which is then shown.
    std::function<void(const QString& text)> showSmsText;
};

}  // namespace tanks
