#pragma once

#include "messages/MessageTable.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankRegister.h"
#include "tanks/TankStock.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace tanks {

// What the tank window and its operations borrow from the program. The cloud box service, the online tank
// list, the register window and the device terminal belong to higher layers: the application wires them.
struct TankWindowContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    shell::ProgramSettings& settings;
    TankStock& stock;
    PumpAssignment& pumps;
    TankRegister& reg;
    std::function<QString()> editionName;
    std::function<QString()> userLevel;
    std::function<QString()> machineCode;
    std::function<QString()> decimalSeparator;
    // A cloud box command of the account shape ("13000", "12005", "12006" with its parameters): the reply.
    // An expired key is forgotten by the command itself.
    std::function<QString(const QString& code, const QStringList& params)> cloudCommand;
    // Whether the main window's panel PanelNoPc (this station may not change data) is shown.
    std::function<bool()> mainPanelNoPcShown;
    std::function<void()> showRegisterWindow;
    // Hides nothing itself: gives the device terminal the caption it opens with and shows it.
    std::function<void()> showTerminal;
    // The online tank list into the window's grid (when the customer code is a number other than 0).
    std::function<void()> loadOnlineTankList;
    // The address of the online service's map page for an antenna position.
    std::function<QString(const QString& position)> mapAddress;
};

inline bool isCloudBoxFamily(const QString& edition) {
    return edition == QLatin1String("ZUBOX") || edition == QLatin1String("ZUBOX KDX") ||
           edition == QLatin1String("ZUBOX ORSA PUMPS");
}

}  // namespace tanks
