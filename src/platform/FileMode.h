#pragma once

#include <QtCore/QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

namespace platform {

// The mode and the group of a file, taken before a new version of it (or a copy of it) is made and given to the
// new file before it is put in place: an installation shares its files with a group of accounts (0660, 0640), and a
// private file (0600) stays private. Every path that puts a new version of a file in place goes through here.
struct FileMode {
    bool known = false;  // a regular file stood there; otherwise the new file keeps the mode the umask gave it
    mode_t mode = 0;  // the permission bits (0777)
    gid_t group = 0;

    static FileMode of(const struct stat& st);
    // Of the file at `path` itself (a name in the folder `folder` when one is given): a link there, or anything but
    // a regular file, lends nothing of what it names.
    static FileMode at(const QString& path, int folder = AT_FDCWD);

    // Gives them to the open new file `fd` (nothing when not known). A group the writer may not give leaves the
    // writer's own: false then (errno tells why), for a caller that must not go on with another group.
    bool giveTo(int fd) const;

    // A file just made (open as `fd`, at `path`, relative to `folder` when given) in a folder that a group shares (a
    // set-group-ID folder, or one its group may write that not every account may) takes the folder's group, where
    // this account may give it, and the group's read and write where the folder grants them, whatever the account's
    // umask: another account of the group then goes on with it. Elsewhere the file keeps what the umask gave.
    // Every open that makes a file of the working folder goes through here (openNoFollow, makeNewVersion).
    static void shareAsFolder(int fd, const QString& path, int folder = AT_FDCWD);
};

}  // namespace platform
