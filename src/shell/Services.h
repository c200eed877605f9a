#pragma once

#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/SerialPort.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"
#include "shell/EventLog.h"

#include <QtCore/QString>

namespace shell {

// What every subsystem reads of the program: lent by the composition root (the application context) to each
// form and logic object that needs it. Nothing here is a global.
struct Services {
    const platform::WorkFolder& folder;
    const platform::Clock& clock;
    platform::Dialogs& dialogs;
    const platform::SystemInfo& system;
    const EventLog& log;
    platform::EndRequest& end;
    platform::UrlOpener& urls;
    platform::Beeper& beeper;
    platform::PortMap& ports;  // section [Ports] of the settings file, loaded with the settings at start
    // The first command-line argument as received ("SCARICO", "DEBUG", "*..."); readers compare it upper-cased.
    QString programArgument;
};

}  // namespace shell
