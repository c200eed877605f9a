#include "platform/AppendFile.h"

#include <unistd.h>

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
