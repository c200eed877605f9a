#pragma once

#include "platform/Clock.h"
#include "platform/QtDialogs.h"
#include "platform/SerialPort.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"
#include "shell/EventLog.h"
#include "shell/Services.h"

#include <QtCore/QStringList>

namespace app {

// The real platform objects of the running program, over the current directory as working folder.
struct ProgramPlatform {
    explicit ProgramPlatform(const QStringList& arguments);

    platform::WorkFolder folder;
    platform::SystemClock clock;
    platform::QtDialogs dialogs;
    platform::SystemInfo system;
    shell::EventLog log;
    platform::EndRequest end;
    platform::UrlOpener urls;
    platform::PortMap ports;
    shell::Services services;
};

}  // namespace app
