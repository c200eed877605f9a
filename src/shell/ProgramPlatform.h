#pragma once

#include "platform/Clock.h"
#include "platform/QtDialogs.h"
#include "platform/SerialPort.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"
#include "platform/WriterLock.h"
#include "shell/BoxGuard.h"
#include "shell/EventLog.h"
#include "shell/Services.h"

#include <QtCore/QStringList>

namespace shell {

// The real platform objects of a running program, over the current directory as working folder. Both programs
// build theirs here; the companion's event log marks its lines as the companion's.
struct ProgramPlatform {
    explicit ProgramPlatform(const QStringList& arguments, bool companion = false);

    platform::WorkFolder folder;
    platform::SystemClock clock;
    platform::QtDialogs shownBoxes;  // reached only through `dialogs`
    platform::SystemInfo system;
    EventLog log;
    BoxGuard dialogs{shownBoxes};
    platform::EndRequest end;
    platform::UrlOpener urls;
    platform::Beeper beeper;
    platform::PortMap ports;
    Services services;
    // One writer of the folder's data files at a time: the lock waits on this clock, names this run to whoever
    // waits, and what its first hold ended of gone runs' changes is told.
    platform::WriterLock::Installed writerLock;
};

// Qt's own texts (dialog buttons, menus, calendars) and the dates of the widgets in the program's language: Italian,
// the language of the built-in texts, unless the language file `overrideFile` of the working folder replaces them;
// then the language of the system.
void useProgramLanguage(const platform::WorkFolder& folder, const QString& overrideFile);

}  // namespace shell
