#pragma once

#include "archive/RegistrySync.h"
#include "archive/ReportState.h"
#include "archive/ReportView.h"
#include "messages/MessageTable.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

namespace archive {

// The program values the registry editors read at each use (they change while the program runs).
struct RegistryProgram {
    QString userLevel = QStringLiteral("ADMIN");  // "USER" or "ADMIN"
    QString editionName = QStringLiteral("Vireo");
    QString machineCode;                          // the customer code sent to the online service
    QString reportTitleLine;                      // first line of the listings
};

// What the registry editor and the list editor borrow from the program.
struct RegistryContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    shell::ProgramSettings& settings;           // ServerSinc (changed here), SrvSyncVisible, UserAnagrafica
    ReportState& report;                        // the listings go to the report window's text
    std::function<ReportView*()> reportWindow;  // may give null (the listing then only fills the text)
    QStringList& vehicleList;                   // the shared lists of auto.txt and auti.txt
    QStringList& driverList;
    std::function<RegistryProgram()> program;
    RegistrySync::SignedPost post;              // the online client's signed POST
    std::function<QString()> onlineHost;        // the online service's main host
    std::function<QString()> requestFailure;    // why the last online request brought nothing ("" when it did)
};

}  // namespace archive
