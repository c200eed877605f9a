#pragma once

#include "messages/MessageTable.h"
#include "shell/ProgramSettings.h"
#include "shell/ExcludedPumps.h"
#include "shell/Services.h"
#include "tanks/CellPositionCache.h"
#include "tanks/PumpAssignment.h"
#include "tanks/TankRegister.h"
#include "tanks/TankStock.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace tanks {

// The online service hosts the tank list is asked of: the main host first, then the Tesk host (editions Tesk and
// FLUVEXA) or the third host.
struct OnlineTankHosts {
    QString main;
    QString tesk;
    QString third;
};

// What the tank window and its operations borrow from the program. The cloud box service, the online tank
// list, the register window and the device terminal belong to higher layers: the application wires them.
struct TankWindowContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    shell::ProgramSettings& settings;
    TankStock& stock;
    PumpAssignment& pumps;
    TankRegister& reg;
    const shell::ExcludedPumps& discardedPumps;
    CellPositionCache& cellPositions;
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
    // A signed GET of the online service (host, path and query, no scheme) waiting at most `timeoutMs`: the
    // reply, or "" / "0" when it failed.
    std::function<QString(const QString& url, int timeoutMs)> onlineGet;
    std::function<OnlineTankHosts()> onlineHosts;
    // The address of the online service's map page for an antenna position.
    std::function<QString(const QString& position)> mapAddress;
    // Why the last of those requests brought nothing (the network library's reason), for the box that tells of it;
    // empty when it brought an answer.
    std::function<QString()> requestFailure;
};

inline bool isCloudBoxFamily(const QString& edition) {
    return edition == QLatin1String("ZUBOX") || edition == QLatin1String("ZUBOX KDX") ||
           edition == QLatin1String("ZUBOX ORSA PUMPS");
}

}  // namespace tanks
