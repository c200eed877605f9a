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

void FileMode::shareAsFolder(int fd, const QString& path, int folder) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QByteArray dirName = slash < 0 ? QByteArray(".") : slash == 0 ? QByteArray("/") : QFile::encodeName(path.left(slash));
    struct stat dir {}, made {};
    if (::fstatat(folder, dirName.constData(), &dir, 0) != 0 || ::fstat(fd, &made) != 0 || !S_ISREG(made.st_mode)) return;
    const bool shared = (dir.st_mode & S_ISGID) || ((dir.st_mode & S_IWGRP) && !(dir.st_mode & S_IWOTH));
    if (!shared) return;
    const int why = errno;
    if (made.st_gid != dir.st_gid && ::fchown(fd, uid_t(-1), dir.st_gid) != 0) {
        errno = why;
        return;  // not a member of the folder's group: the group bits would go to the account's own group
    }
    const mode_t add = (dir.st_mode & (S_IRGRP | S_IWGRP));
    if ((made.st_mode & add) != add && ::fchmod(fd, (made.st_mode & 0777) | add) != 0) {
        // a file system without modes keeps its own
    }
    errno = why;
}

}  // namespace platform
