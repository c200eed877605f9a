#pragma once

#include "platform/Result.h"

#include <QtCore/QString>

#include <functional>

#include <fcntl.h>

namespace platform {

// Where a read of a file that writers append to (an archive) started from: which file it was, and how many of
// its bytes the read took. A new version made from that read can then replace the file without losing what
// was appended while the user was asked.
struct AppendedFileMark {
    QString path;
    bool found = false;
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = 0;  // the bytes the new version was made from
    // When the file was made, where the file system tells it: a new file that got the number of a removed one
    // is still another file.
    bool bornKnown = false;
    qint64 bornSeconds = 0;
    quint32 bornNanoseconds = 0;

    // Taken just before the read opens the file; set `size` to the bytes read when the read ends.
    static AppendedFileMark take(const QString& path);
};

// Puts the file `newPath` in place of the marked file in one rename, keeping the bytes appended since the
// read: a copy of the file as it stands goes to `backupPath` (checked by its size; made whole as a new version and
// renamed there, so a kill never leaves half of it under that name; none when the path is empty), the bytes beyond
// mark.size are added to the end of the new file, and the new file is renamed over the old one. A line end
// that only finished a last line the read found cut is not added again: the new file ends its lines itself.
// Refused (Fault::Refused, the file untouched) when the file is gone, shorter than the read, or another file
// now; failed (Fault::WriteFailed, nothing written) when this account may not write the file as it stands
// (`mayNotReplace`), whatever the folder allows. Nothing between the last look at the file and the rename waits, shows a box or runs events.
// On failure the new file is as it was and no backup is left. The number of bytes kept from the tail.
// `backedUp`, when given, runs once the backup is whole on the disk and before the tail is copied (a change
// journal decides there); its failure is the replacement's, which then leaves no backup. `backupFolder`, when given,
// is the descriptor of the folder the backup is made in (a `CopyFolder`), `backupPath` ending in its name there.
Result<qint64> replaceAppendedFile(const AppendedFileMark& mark, const QString& newPath, const QString& backupPath,
                                   const std::function<Status()>& backedUp = {}, int backupFolder = AT_FDCWD);

}  // namespace platform
