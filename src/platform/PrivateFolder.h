#pragma once

#include "platform/Result.h"

#include <QtCore/QString>

namespace platform {

// The account's own folder for temporary and report files, a prefix ending in "/": "winvirfree/" in the session's
// runtime folder ($XDG_RUNTIME_DIR) when there is one, else "winvirfree-<user id>/" in the system's temporary
// folder. Other accounts must neither read the reports put there nor plant files in it.
QString privateFolderPath();

// Makes `path` with mode 0700 when it is missing, then checks what stands there: a real folder (not a link), of
// this account, that no other account can write. Fault::Refused, with the owner and the mode in the detail, when
// it is not.
Status preparePrivateFolder(const QString& path);

// A new folder of this account for this run, beside the `refused` one ("<folder>-xxxxxx/", mode 0700, made where no
// one had a folder before): when another account made the own folder first, or can write it, the run goes on here.
Result<QString> freshPrivateFolder(const QString& refused);

}  // namespace platform
