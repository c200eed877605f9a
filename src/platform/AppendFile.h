#pragma once

#include "platform/Result.h"

#include <QtCore/QFile>

namespace platform {

// Opens `file` (its name set, not yet open) for writing, creating it when missing, without following a symbolic
// link that stands at its name: in a folder that other accounts can write (a shared working folder, a temporary
// folder) a planted link would otherwise turn the write onto a file of the account running the program. `mode`
// is WriteOnly or ReadWrite with Truncate or Append as the caller needs (the file is open for reading and writing
// afterwards); a new file gets the mode the umask gives.
Status openForWriting(QFile& file, QIODevice::OpenMode mode);

// Opens `file` (its name set, not yet open) for appending, creating it when missing: the one way every writer
// of an append-only file opens it. When the file ends inside a line (a crash cut the last write short), that
// line is finished first, so it stays one damaged line of its own and the lines written after it stay whole; a
// last line cut between its CR and its LF gets only the LF it lacks. Only the last byte is read. A symbolic link
// at the file's name is not followed (see `openForWriting`).
Status openForAppend(QFile& file);

// Opens `file` (its name set, not yet open) for reading only when a regular file stands at its name itself: a
// symbolic link there is not followed, and a folder, a pipe or a device is refused. For a file the program copies
// into a folder other accounts read: a link planted at the name would hand them whatever file it names, another
// account's private file, say. Fault::FileMissing when nothing is there; otherwise OpenFailed naming the file.
Status openForReading(QFile& file);

// Flushes the open file and syncs it to the disk; the failure names the file and the system's reason.
Status flushToDisk(QFile& file);

}  // namespace platform

namespace platform {

// A file's length before a batch is appended to it: when a later file of the same batch fails, each file the batch
// touched is cut back to where it was (or removed when the batch made it), so a retry never doubles a record.
struct AppendStart {
    QString path;
    bool existed = false;
    qint64 size = 0;

    static AppendStart take(const QString& path);
    // Back to the length taken; the reason (file and system text) when that fails.
    Status cutBack() const;
};

}  // namespace platform
