#pragma once

#include "archive/ReportState.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

#include <functional>

class TFormAbbinamento;
class TFormReport;

namespace maintenance {

// What the maintenance windows borrow from the program.
struct MaintenanceContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    std::function<QString()> editionName;
    // The maintenance editor, whose caption names the operation it opens for; may give null.
    std::function<TFormAbbinamento*()> editor;
    // The report window's text, the window itself (may give null) and the first line of every report.
    archive::ReportState& report;
    std::function<TFormReport*()> reportWindow;
    std::function<QString()> reportTitleLine;
};

}  // namespace maintenance
