#pragma once

#include "platform/WorkFolder.h"

#include <QtCore/QString>

namespace shell {

// Where one of the system's programs lies: `baseName` with or without ".exe", in any letter case, in the working
// folder, or else in `programFolder` (the folder of the running program). The two programs find each other so,
// as installations copied from Windows keep their ".EXE" files. Empty when neither folder holds it.
QString findProgramFile(const platform::WorkFolder& folder, const QString& programFolder, const QString& baseName);

}  // namespace shell
