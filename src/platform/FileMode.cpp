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

bool FileMode::giveTo(int fd) const {
    if (!known || fd < 0) return true;
    struct stat mine {};
    // Only a member of the group (or root) may give it; otherwise the file stays in the writer's own group.
    bool grouped = true;
    if (::fstat(fd, &mine) == 0 && mine.st_gid != group && ::fchown(fd, uid_t(-1), group) != 0) {
        grouped = false;  // the writer's own group, as for a new file
    }
    const int why = errno;
    if (::fchmod(fd, mode) != 0) {
        // a file system without modes keeps its own
    }
    errno = why;
    return grouped;
}

}  // namespace platform
