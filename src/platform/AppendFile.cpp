/*
 * Opens files through descriptors that never follow a symbolic link at the final name, and
 * measures, completes, syncs and cuts back files that are appended to. The three QFile openers get
 * a checked descriptor from `openNoFollow` and hand it to the QFile through `adopt`, which also
 * keeps the name for messages. `openForAppend` measures the file before it completes a broken last
 * line, so the AppendStart it gives out describes the file without that addition. A batch later
 * passes that AppendStart to `cutBack`, which shortens a file that was there before and removes
 * one the batch made.
 */
#include "platform/AppendFile.h"

#include "platform/FileMode.h"

#include <QtCore/QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
QString reasonNow() { return QString::fromLocal8Bit(std::strerror(errno)); }
Error openFailedOn(const QString& name, Fault fault, const QString& why) { return failure(fault, name + QLatin1String(": ") + why); }
}  // namespace

Result<int> openNoFollow(const QString& path, int flags, int folder, bool* created) {
    const QByteArray name = QFile::encodeName(path);
    // Decides both which error codes may mean a link and which file type is accepted after the
    // open.
    const bool folderWanted = flags & O_DIRECTORY;
    // Not blocking: a pipe planted at the name would otherwise hold the open until someone writes to it.
    const int base = flags | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    int fd = -1;
    bool made = false;
    do {
        if (flags & O_CREAT) {
            // Made here, or there already: which one, so a batch that fails can remove only what it made.
            fd = ::openat(folder, name.constData(), base | O_EXCL, 0666);
            // O_EXCL makes success proof that this call created the file. On EEXIST the second
            // open drops O_CREAT, so a file removed between the two opens is reported as missing
            // rather than made without being counted in `made`.
            made = fd >= 0;
            if (made) FileMode::shareAsFolder(fd, path, folder);
            if (fd < 0 && errno == EEXIST) fd = ::openat(folder, name.constData(), base & ~O_CREAT);
        } else {
            fd = ::openat(folder, name.constData(), base);
        }
    } while (fd < 0 && errno == EINTR);
    if (created) *created = made;
    if (fd < 0) {
        // O_NOFOLLOW reports a link as ELOOP, but together with O_DIRECTORY it can be ENOTDIR,
        // which a plain file gives too. ELOOP can also come from links earlier in the path, so the
        // name itself is looked at before a link is blamed.
        if (errno == ELOOP || (folderWanted && errno == ENOTDIR)) {
            struct stat st {};
            if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode))
                return openFailedOn(path, Fault::OpenFailed, QString::fromLatin1(kSymbolicLinkRefused));
        }
        return openFailedOn(path, errno == ENOENT ? Fault::FileMissing : Fault::OpenFailed, reasonNow());
    }
    struct stat st {};
    // The type is asked of the descriptor, not the name, so the answer is about the very file that
    // was opened.
    if (::fstat(fd, &st) != 0 || !(folderWanted ? S_ISDIR(st.st_mode) : S_ISREG(st.st_mode))) {
        ::close(fd);
        return openFailedOn(path, Fault::OpenFailed,
                        folderWanted ? QStringLiteral("non e' una cartella, non usata") : QStringLiteral("non e' un file normale, non usato"));
    }
    // O_NONBLOCK served only the open; it is cleared so that later reads and writes on the regular
    // file work in the ordinary way.
    if (!folderWanted) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

QString openedName(const QFile& file) {
    // Before the open the name is in `fileName`; after `adopt` that is empty and the object name
    // holds it.
    const QString name = file.fileName();
    return name.isEmpty() ? file.objectName() : name;
}

QString failureReason(const QFileDevice& file) {
    // Saved first, because the Qt calls below may change errno.
    const int system = errno;
    const QString why = file.errorString();
    const bool qtUnknown = why == QLatin1String("Unknown error") ||
                           why == QCoreApplication::translate("QIODevice", "Unknown error");
    // Qt's text wins when it is specific, and also when errno is 0 and the system has nothing to
    // add.
    if ((file.error() != QFileDevice::NoError && !why.isEmpty() && !qtUnknown) || system == 0) return why;
    return QString::fromLocal8Bit(std::strerror(system));
}

QString failedFile(const QFile& file) { return openedName(file) + QLatin1String(": ") + failureReason(file); }

namespace {
// `file` on the descriptor `fd`, which it closes; the name kept for messages.
Status adopt(QFile& file, const QString& name, int fd, QIODevice::OpenMode mode) {
    if (!file.open(fd, mode, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return openFailedOn(name, Fault::OpenFailed, file.errorString());
    }
    file.setObjectName(name);
    return success();
}
}  // namespace

Status openForWriting(QFile& file, QIODevice::OpenMode mode, bool* created) {
    const QString name = openedName(file);
    const bool append = mode.testFlag(QIODevice::Append);
    // WriteOnly alone empties the file, as QFile itself does; ReadWrite alone and Append keep its
    // bytes unless Truncate is given.
    const bool empty = mode.testFlag(QIODevice::Truncate) || !(append || mode.testFlag(QIODevice::ReadOnly));
    const auto fd = openNoFollow(name, O_RDWR | O_CREAT | (append ? O_APPEND : 0), AT_FDCWD, created);
    // With O_CREAT a missing name usually means a missing folder, so it becomes OpenFailed:
    // FileMissing would suggest that the file is merely not there yet.
    if (!fd.ok()) return fd.error().fault == Fault::FileMissing ? failure(Fault::OpenFailed, fd.error().detail) : fd.error();
    if (empty && ::ftruncate(fd.value(), 0) != 0) {
        // The message is built before the close, which could overwrite errno.
        const Error e = openFailedOn(name, Fault::OpenFailed, reasonNow());
        ::close(fd.value());
        return e;
    }
    return adopt(file, name, fd.value(), QIODevice::ReadWrite | (append ? QIODevice::Append : QIODevice::NotOpen));
}

Status openForReading(QFile& file, QIODevice::OpenMode extra) {
    const QString name = openedName(file);
    const auto fd = openNoFollow(name, O_RDONLY);
    if (!fd.ok()) return fd.error();
    return adopt(file, name, fd.value(), QIODevice::ReadOnly | extra);
}

Status openForAppend(QFile& file, AppendStart* before) {
    // Read and write: the last byte is read through the same open file, writes still go to its end.
    bool made = false;
    if (auto opened = openForWriting(file, QIODevice::ReadWrite | QIODevice::Append, &made); !opened.ok()) return opened;
    // Must come before `endLastLine`, which can make the file longer.
    const AppendStart start = AppendStart::of(file, made);
    if (before) *before = start;
    if (auto ended = endLastLine(file, start.size); !ended.ok()) {
        file.close();
        return ended;
    }
    return success();
}

Status endLastLine(QFile& file, qint64 size) {
    // An empty file has no last line to finish, and `size - 1` below needs at least one byte.
    if (size <= 0) return success();
    const auto failed = [&](Error e) {
        if (::ftruncate(file.handle(), off_t(size)) != 0) e.detail += QLatin1String(" (non riportato alla lunghezza di prima)");
        return e;
    };
    char last = 0;
    if (::pread(file.handle(), &last, 1, size - 1) != 1)
        return failed(failure(Fault::ReadFailed, openedName(file) + QLatin1String(": ultimo byte illeggibile")));
    if (last == '\n') return success();
    // A file ending in "abc" with size 3 has 'c' read at offset 2 and grows to 5 bytes; one ending
    // in "abc\r" gets a single byte more.
    const QByteArray end = last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
    if (file.write(end) != end.size() || !file.flush()) return failed(failure(Fault::WriteFailed, failedFile(file)));
    return success();
}

bool isReadableFile(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    // AT_EACCESS tests the effective ids, the ones an open would use; without it the real ids are
    // tested.
    return ::fstatat(AT_FDCWD, name.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
           ::faccessat(AT_FDCWD, name.constData(), R_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

Status flushToDisk(QFile& file) {
    // Qt's buffer has to reach the system first, since fsync knows nothing of bytes still held in
    // the QFile.
    if (!file.flush()) return failure(Fault::WriteFailed, failedFile(file));
    if (::fsync(file.handle()) != 0) return openFailedOn(openedName(file), Fault::WriteFailed, reasonNow());
    return success();
}

AppendStart AppendStart::take(const QString& path) {
    AppendStart s;
    s.path = path;
    struct stat st {};
    s.existed = ::lstat(QFile::encodeName(path).constData(), &st) == 0;
    // A missing name counts as regular, so `cutBack` may remove the file made there later; a link
    // or folder gives false, and `cutBack` then does nothing.
    s.regular = !s.existed || S_ISREG(st.st_mode);
    if (s.existed && s.regular) {
        s.size = qint64(st.st_size);
        s.device = st.st_dev;
        s.inode = st.st_ino;
    }
    return s;
}

AppendStart AppendStart::of(const QFile& opened, bool made) {
    AppendStart s;
    s.path = openedName(opened);
    struct stat st {};
    if (::fstat(opened.handle(), &st) == 0) {
        s.size = qint64(st.st_size);
        s.device = st.st_dev;
        s.inode = st.st_ino;
    }
    s.existed = !made;
    return s;
}

namespace {
bool sameFile(const AppendStart& s, const struct stat& st) {
    // An inode of 0 means no identity was taken, so no comparison is possible and the file is
    // accepted.
    return s.inode == 0 || (quint64(st.st_dev) == s.device && quint64(st.st_ino) == s.inode);
}
}  // namespace

Status AppendStart::cutBack(const QFile& opened) const {
    if (path.isEmpty() || !regular) return success();
    const int fd = opened.handle();
    if (existed) {
        // Never lengthened: zeros added to a file that something else cut shorter would be corrupt records.
        struct stat now {};
        // With a measured size of 100, a file now at 80 stays at 80, and one at 150 is cut to 100.
        if (::fstat(fd, &now) == 0 && qint64(now.st_size) <= size) return success();
        if (::ftruncate(fd, off_t(size)) != 0) return openFailedOn(path, Fault::WriteFailed, reasonNow());
        return success();
    }
    // Made by the batch: emptied through the open file, and its name removed only while it still names this file.
    if (::ftruncate(fd, 0) != 0) return openFailedOn(path, Fault::WriteFailed, reasonNow());
    // Device and inode together identify the file. A failed unlink is not reported, as the records
    // are already gone with the truncation above.
    struct stat held {}, named {};
    const QByteArray name = QFile::encodeName(path);
    if (::fstat(fd, &held) == 0 && ::lstat(name.constData(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino)
        ::unlink(name.constData());
    return success();
}

Status AppendStart::cutBack() const {
    if (path.isEmpty() || !regular) return success();
    const QByteArray name = QFile::encodeName(path);
    if (!existed) {
        struct stat st {};
        // Only a file: a link planted at the name is not this batch's.
        if (::lstat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode)) return success();
        // ENOENT means the file vanished after the lstat, which is the wanted result.
        if (::unlink(name.constData()) != 0 && errno != ENOENT) return openFailedOn(path, Fault::WriteFailed, reasonNow());
        return success();
    }
    // Opened without O_CREAT, so a file that has disappeared is a failure instead of being made
    // anew; writing access is what ftruncate needs.
    const auto fd = openNoFollow(path, O_WRONLY);
    if (!fd.ok()) return failure(Fault::WriteFailed, fd.error().detail + QLatin1String(" (non riportato alla lunghezza di prima)"));
    struct stat st {};
    Status result = success();
    // Identity and length are both read from the descriptor that gets cut, so a swap of the name
    // after the open cannot redirect the truncation.
    if (::fstat(fd.value(), &st) != 0) result = openFailedOn(path, Fault::WriteFailed, reasonNow());
    else if (!sameFile(*this, st)) result = openFailedOn(path, Fault::WriteFailed, QStringLiteral("ora e' un altro file, non riportato alla lunghezza di prima"));
    else if (qint64(st.st_size) > size && ::ftruncate(fd.value(), off_t(size)) != 0)
        result = openFailedOn(path, Fault::WriteFailed, reasonNow());
    ::close(fd.value());
    return result;
}

}  // namespace platform
