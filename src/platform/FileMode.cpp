#include "platform/FileMode.h"

#include <QtCore/QFile>

#include <unistd.h>

namespace platform {

FileMode FileMode::of(const struct stat& st) {
    FileMode m;
    m.known = S_ISREG(st.st_mode);
    // The permissions alone: a copy or a new version owned by the writer never takes set-user-ID, set-group-ID or
    // the sticky bit from a file that another account may own and fill (a backup copy is the file's bytes as they
    // stand, and would run as the writer).
    m.mode = st.st_mode & 0777;
    m.group = st.st_gid;
    return m;
}

FileMode FileMode::at(const QString& path, int folder) {
    struct stat st {};
    if (::fstatat(folder, QFile::encodeName(path).constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return {};
    return of(st);
}

void FileMode::giveTo(int fd) const {
    if (!known || fd < 0) return;
    struct stat mine {};
    // Only a member of the group (or root) may give it; otherwise the file stays in the writer's own group.
    if (::fstat(fd, &mine) == 0 && mine.st_gid != group && ::fchown(fd, uid_t(-1), group) != 0) {
        // the writer's own group, as for a new file
    }
    if (::fchmod(fd, mode) != 0) {
        // a file system without modes keeps its own
    }
}

}  // namespace platform
