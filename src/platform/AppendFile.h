#pragma once

#include "platform/Result.h"

#include <QtCore/QFile>

#include <fcntl.h>

namespace platform {

// Why a file is not opened when a symbolic link stands at its name (in the program's language, as every reason of
// its own; the system's reasons stay as the system gives them).
inline constexpr const char* kSymbolicLinkRefused = "al suo posto c'e' un collegamento simbolico, non seguito";

// The one open of a file in a folder that other accounts can write (the shared working folder, its subfolders,
// a temporary folder): the name is looked up once, a symbolic link standing at it is not followed, and what was
// opened is checked: a regular file, or a folder when `flags` hold O_DIRECTORY. From here on the file is measured,
// read, written and cut back through the descriptor alone; its name is never looked up again. `folder` is the
// descriptor of the folder a relative `path` is in (AT_FDCWD: the current one). The descriptor, or FileMissing when
// nothing is there (and O_CREAT is not asked), else OpenFailed naming the file and the reason. `created`, when
// given, tells whether this open made the file.
Result<int> openNoFollow(const QString& path, int flags, int folder = AT_FDCWD, bool* created = nullptr);

// The name a file was opened by: QFile forgets it when it is opened on a descriptor.
QString openedName(const QFile& file);

// Why an operation on `file` just failed: Qt's text when Qt gave one, else the system's (errno, taken at the call).
// A write that stops part way (a full disk, a file-size limit) sets no error in Qt, and a flush that fails there sets
// only Qt's "unknown error" (in the program's language): the system's reason is the one to tell.
QString failureReason(const QFileDevice& file);

// `openedName` and `failureReason` as a message names a failed file: "name: reason".
QString failedFile(const QFile& file);

// A file's length before a batch is appended to it: when a later file of the same batch fails, each file the batch
// touched is cut back to where it was (or removed when the batch made it), so a retry never doubles a record.
// Only the file that was measured is ever cut back: a link or another file put at its name meanwhile is left alone.
struct AppendStart {
    QString path;
    bool existed = false;
    bool regular = true;  // a regular file stood at the name (a link or a folder there is never cut back)
    qint64 size = 0;
    quint64 device = 0;
    quint64 inode = 0;  // 0 when not known

    // By the name, not following a link: for a file the batch opens afterwards.
    static AppendStart take(const QString& path);
    // Through the open file (`made`: this open created it).
    static AppendStart of(const QFile& opened, bool made = false);
    // Back to the length taken, the file opened by its name without following a link, only when it is the file
    // measured; the reason (file and system text) when that fails.
    Status cutBack() const;
    // Back to the length taken, through the open file.
    Status cutBack(const QFile& opened) const;
};

// Opens `file` (its name set, not yet open) for writing, creating it when missing, with `openNoFollow`: in a folder
// that other accounts can write a planted link would otherwise turn the write onto a file of the account running
// the program. `mode` is WriteOnly or ReadWrite with Truncate or Append as the caller needs (the file is open for
// reading and writing afterwards); a new file gets the mode the umask gives. `openedName` gives its name after.
Status openForWriting(QFile& file, QIODevice::OpenMode mode, bool* created = nullptr);

// Opens `file` (its name set, not yet open) for appending, creating it when missing: the one way every writer
// of an append-only file opens it. When the file ends inside a line (a crash cut the last write short), that
// line is finished first, so it stays one damaged line of its own and the lines written after it stay whole; a
// last line cut between its CR and its LF gets only the LF it lacks. Only the last byte is read. A symbolic link
// at the file's name is not followed (see `openForWriting`). `before`, when given, is the file as the open found
// it, measured through the open file: cutting back to it also takes back the line end added here.
Status openForAppend(QFile& file, AppendStart* before = nullptr);

// The line end that `openForAppend` gives a last line without one, for a file opened for appending another way (a
// file under a lock, reached beneath its folder): open for reading and writing on its descriptor, `size` its length.
// On a failure the file is cut back to `size`.
Status endLastLine(QFile& file, qint64 size);

// Opens `file` (its name set, not yet open) for reading only when a regular file stands at its name itself: a
// symbolic link there is not followed, and a folder, a pipe or a device is refused. Fault::FileMissing when nothing
// is there; otherwise OpenFailed naming the file. `extra`: modes beside ReadOnly (Unbuffered).
Status openForReading(QFile& file, QIODevice::OpenMode extra = QIODevice::NotOpen);

// Whether a regular file that this account may read stands at `path` itself (a link there is not followed): the
// test for whether a file is there, made without opening it, so nothing planted at the name (a pipe, a device) can
// hold the run. A folder, a pipe, a device or a link counts as no file.
bool isReadableFile(const QString& path);

// Flushes the open file and syncs it to the disk; the failure names the file and the system's reason.
Status flushToDisk(QFile& file);

}  // namespace platform
