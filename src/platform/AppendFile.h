#pragma once

#include "platform/Result.h"

#include <QtCore/QFile>

namespace platform {

// Opens `file` (its name set, not yet open) for appending, creating it when missing: the one way every writer
// of an append-only file opens it. When the file ends inside a line (a crash cut the last write short), that
// line is finished first, so it stays one damaged line of its own and the lines written after it stay whole; a
// last line cut between its CR and its LF gets only the LF it lacks. Only the last byte is read.
Status openForAppend(QFile& file);

}  // namespace platform
