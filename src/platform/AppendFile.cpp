#include "platform/AppendFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

Status openForAppend(QFile& file) {
    const auto why = [&file] { return file.fileName() + QLatin1String(": ") + file.errorString(); };
    // Read and write: the last byte is read through the same open file, writes still go to its end.
    if (!file.open(QIODevice::ReadWrite | QIODevice::Append)) return failure(Fault::OpenFailed, why());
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
