#pragma once

#include "shell/Services.h"

#include <QtCore/QStringList>

namespace companion {

// The program entry after the platform objects: the title, the main window (its creation handler, then the
// show step inside its creation), the about box, and the loop. An error that escapes the start is shown in
// the error box and ends the program.
int runCompanion(const shell::Services& services, const QStringList& arguments);

}  // namespace companion
