#include "platform/AppendFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

Status openForWriting(QFile& file, QIODevice::OpenMode mode) {
    const QString name = file.fileName();
    const auto failed = [&name](const QString& why) { return failure(Fault::OpenFailed, name + QLatin1String(": ") + why); };
    // Made here when missing, never through a link; the name then names this file.
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(name).constData(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0)
        return failed(errno == ELOOP ? QStringLiteral("a symbolic link stands there, not followed")
                                     : QString::fromLocal8Bit(std::strerror(errno)));
    // The file object opens the same name without creating or emptying anything, and must find the file just
    // checked: a link put there meanwhile is found out before a byte is written.
    const bool append = mode.testFlag(QIODevice::Append);
    const bool empty = mode.testFlag(QIODevice::Truncate) || !(append || mode.testFlag(QIODevice::ReadOnly));
    bool same = file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly | (append ? QIODevice::Append : QIODevice::NotOpen));
    if (same) {
        struct stat checked {}, opened {};
        same = ::fstat(fd, &checked) == 0 && ::fstat(file.handle(), &opened) == 0 && checked.st_dev == opened.st_dev &&
               checked.st_ino == opened.st_ino;
        if (!same) {
            file.close();
            ::close(fd);
            return failed(QStringLiteral("replaced while it was opened, not written"));
        }
    }
    ::close(fd);
    if (!same) return failed(file.errorString());
    if (empty && !file.resize(0)) {
        const QString why = file.errorString();
        file.close();
        return failed(why);
    }
    return success();
}

Status openForReading(QFile& file) {
    const QString name = file.fileName();
    int fd = -1;
    do {
        fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        const Fault fault = errno == ENOENT ? Fault::FileMissing : Fault::OpenFailed;
        return failure(fault, name + QLatin1String(": ") +
                                  (errno == ELOOP ? QStringLiteral("a symbolic link stands there, not followed")
                                                  : QString::fromLocal8Bit(std::strerror(errno))));
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return failure(Fault::OpenFailed, name + QLatin1String(": not a regular file, not read"));
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return failure(Fault::OpenFailed, name + QLatin1String(": ") + file.errorString());
    }
    return success();
}

Status openForAppend(QFile& file) {
    const auto why = [&file] { return file.fileName() + QLatin1String(": ") + file.errorString(); };
    // Read and write: the last byte is read through the same open file, writes still go to its end.
    if (auto opened = openForWriting(file, QIODevice::ReadWrite | QIODevice::Append); !opened.ok()) return opened;
    const qint64 size = file.size();
    if (size == 0) return success();
    char last = 0;
    if (::pread(file.handle(), &last, 1, size - 1) != 1) {
        const Error e = failure(Fault::ReadFailed, file.fileName() + QLatin1String(": last byte unreadable"));
        file.close();
        return e;
    }
    if (last == '\n') return success();
    const QByteArray end = last == '\r' ? QByteArray("\n") : QByteArray("\r\n");
    if (file.write(end) != end.size() || !file.flush()) {
        const Error e = failure(Fault::WriteFailed, why());
        file.close();
        return e;
    }
    return success();
}

}  // namespace platform

namespace platform {

Status flushToDisk(QFile& file) {
    if (!file.flush()) return failure(Fault::WriteFailed, file.fileName() + QLatin1String(": ") + file.errorString());
    if (::fsync(file.handle()) != 0)
        return failure(Fault::WriteFailed, file.fileName() + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    return success();
}

AppendStart AppendStart::take(const QString& path) {
    AppendStart s;
    s.path = path;
    struct stat st {};
    s.existed = ::stat(QFile::encodeName(path).constData(), &st) == 0;
    s.size = s.existed ? qint64(st.st_size) : 0;
    return s;
}

Status AppendStart::cutBack() const {
    if (path.isEmpty()) return success();
    const QByteArray name = QFile::encodeName(path);
    const int done = existed ? ::truncate(name.constData(), off_t(size)) : ::unlink(name.constData());
    if (done != 0 && !(!existed && errno == ENOENT))
        return failure(Fault::WriteFailed, path + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    return success();
}

}  // namespace platform
