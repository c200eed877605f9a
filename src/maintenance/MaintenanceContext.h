#pragma once

#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QString>

#include <functional>

class QWidget;

namespace maintenance {

// What the maintenance windows borrow from the program.
struct MaintenanceContext {
    shell::Services& services;
    const messages::MessageTable& messages;
    std::function<QString()> editionName;
    // The maintenance editor, whose caption names the operation it opens for; may give null.
    std::function<QWidget*()> editor;
};

}  // namespace maintenance
