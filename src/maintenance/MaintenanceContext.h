#pragma once

#include "archive/ReportState.h"
#include "archive/ReportView.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

#include <functional>


namespace maintenance {

// What the maintenance windows borrow from the program.
struct MaintenanceContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    std::function<QString()> editionName;
    // Opens the maintenance editor with a caption, which names the operation it opens for; may be empty.
    std::function<void(const QString& caption)> openEditor;
    // The report window's text, the window itself (may give null) and the first line of every report.
    archive::ReportState& report;
    std::function<archive::ReportView*()> reportWindow;
    std::function<QString()> reportTitleLine;
};

}  // namespace maintenance
