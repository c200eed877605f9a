#include "archive/ArchiveFiles.h"

#include "platform/WriterLock.h"

#include "archive/ArchiveRecordLine.h"
#include "platform/AppendFile.h"
#include "platform/Codec.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace archive {

namespace {

using platform::Fault;
using platform::failure;

// An existing file opened for in-place writing: never created, never truncated, and only the file itself: a
// symbolic link at its name is not followed (in a working folder that other accounts can write, it would turn the
// change onto whatever file the link names) and anything but a regular file is refused.
class InPlaceFile {
public:
    explicit InPlaceFile(const QString& path) : m_path(path) {
        do {
            m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        } while (m_fd < 0 && errno == EINTR);
        if (m_fd < 0) {
            m_openError = errno == ELOOP ? QString::fromLatin1(platform::kSymbolicLinkRefused)
                                         : QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        struct stat st {};
        if (::fstat(m_fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            m_openError = QStringLiteral("non e' un file normale, non modificato");
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~InPlaceFile() {
        if (m_fd >= 0) ::close(m_fd);
    }
    bool isOpen() const { return m_fd >= 0; }
    // Whether the open file is the one `mark` took, and not shorter than it was then.
    bool isFile(const platform::AppendedFileMark& mark) const {
        struct stat st {};
        return ::fstat(m_fd, &st) == 0 && quint64(st.st_dev) == mark.device && quint64(st.st_ino) == mark.inode &&
               qint64(st.st_size) >= mark.size;
    }
    // Why the file could not be opened, naming it.
    platform::Error openError() const { return failure(Fault::OpenFailed, m_path + QLatin1String(": ") + m_openError); }
    platform::Error error(Fault f, const char* what) const {
        return failure(f, m_path + QLatin1String(": ") + QLatin1String(what) + QLatin1String(": ") +
                              QString::fromLocal8Bit(std::strerror(errno)));
    }
    // The bytes from `offset` (at most n: fewer only at the end of the file). A read error, which readFailed() then
    // tells, keeps only the bytes before it: a short read is read on, so an error after some bytes is seen.
    QByteArray read(qint64 offset, int n) const {
        QByteArray b(n, Qt::Uninitialized);
        qsizetype got = 0;
        while (got < n) {
            const ssize_t r = ::pread(m_fd, b.data() + got, size_t(n - got), offset + got);
            if (r < 0 && errno == EINTR) continue;
            if (r < 0 && m_readErrno == 0) m_readErrno = errno;
            if (r <= 0) break;
            got += r;
        }
        b.resize(got);
        return b;
    }
    bool readFailed() const { return m_readErrno != 0; }
    platform::Error readError() const {
        return failure(Fault::ReadFailed, m_path + QLatin1String(": lettura: ") + QString::fromLocal8Bit(std::strerror(m_readErrno)));
    }
    bool write(qint64 offset, QByteArrayView bytes) const {
        // No sync per mark: the report engines mark duplicates by the thousand.
        return ::pwrite(m_fd, bytes.data(), size_t(bytes.size()), offset) == ssize_t(bytes.size());
    }
    bool sync() const { return ::fsync(m_fd) == 0; }
    // True when `offset` is inside the file at the first byte of a line.
    bool isLineStart(qint64 offset) const {
        if (offset < 0) return false;
        if (offset == 0) return !read(0, 1).isEmpty();
        // The first line after a byte-order mark starts past it.
        if (offset == 3 && read(0, 3) == QByteArrayView(platform::kByteOrderMark) && !read(3, 1).isEmpty()) return true;
        // After a LF, or after a CR alone (not the CR of a CR LF, where the LF is no line's start).
        const QByteArray around = read(offset - 1, 2);
        return around.size() == 2 && (around[0] == '\n' || (around[0] == '\r' && around[1] != '\n'));
    }

private:
    QString m_path;
    QString m_openError;
    int m_fd = -1;
    mutable int m_readErrno = 0;  // the first read error
};

// No line to work on at `offset`: a read error hid it, or no line starts there.
platform::Error notLineStart(const InPlaceFile& f, const QString& path, qint64 offset) {
    if (f.readFailed()) return f.readError();
    return failure(Fault::BadLine, path + QStringLiteral(": nessuna riga inizia alla posizione %1").arg(offset));
}

}  // namespace

platform::Status ArchivePrimitives::markRecordDeleted(qint64 offset, const QString& fileName, QByteArrayView expected,
                                                      const platform::AppendedFileMark* readFrom) const {
    platform::WriterLock lock;
    if (auto st = lock.take(m_folder.root()); !st.ok()) return st;
    const QString path = m_folder.find(fileName);
    InPlaceFile f(path);
    if (!f.isOpen()) return f.openError();
    if (readFrom && readFrom->found && !f.isFile(*readFrom))
        return failure(Fault::BadLine, path + QStringLiteral(": sostituito dopo la lettura, riga alla posizione %1 non cancellata").arg(offset));
    if (!f.isLineStart(offset)) return notLineStart(f, path, offset);
    if (!expected.isEmpty()) {
        const QByteArray now = f.read(offset, expected.size());
        if (f.readFailed()) return f.readError();
        if (now != expected)
            return failure(Fault::BadLine, path + QStringLiteral(": la riga alla posizione %1 e' cambiata").arg(offset));
    }
    if (!f.write(offset, "*")) return f.error(Fault::WriteFailed, "scrittura");
    return platform::success();
}

platform::Status ArchivePrimitives::fixRecordCentury(qint64 offset) const {
    platform::WriterLock lock;
    if (auto st = lock.take(m_folder.root()); !st.ok()) return st;
    const QString path = m_folder.find(files::kCumulative);
    InPlaceFile f(path);
    if (!f.isOpen()) return f.openError();
    if (!f.isLineStart(offset)) return notLineStart(f, path, offset);
    // Only a record line is touched: 46 characters before its line end.
    const QByteArray line = f.read(offset, ArchiveRecordLine::kLength + 2);
    if (f.readFailed()) return f.readError();
    const bool record = line.size() > ArchiveRecordLine::kLength &&
                        (line[ArchiveRecordLine::kLength] == '\n' || line[ArchiveRecordLine::kLength] == '\r');
    const bool atEnd = line.size() == ArchiveRecordLine::kLength;
    if (!record && !atEnd) return failure(Fault::BadLine, path + QStringLiteral(": nessuna riga di rifornimento alla posizione %1").arg(offset));
    const QByteArrayView year = QByteArrayView(line).sliced(34, 3);
    if (year.startsWith("20")) return platform::success();  // already repaired
    if (year != "190") return failure(Fault::BadLine, path + QStringLiteral(": l'anno alla posizione %1 non e' 190x").arg(offset));
    if (!f.write(offset + 34, "20")) return f.error(Fault::WriteFailed, "scrittura");
    return platform::success();
}

platform::Result<QByteArray> ArchivePrimitives::readRecordLine(qint64 offset, const QString& fileName) const {
    const QString path = m_folder.find(fileName);
    InPlaceFile f(path);
    if (!f.isOpen()) return f.openError();
    if (!f.isLineStart(offset)) return notLineStart(f, path, offset);
    QByteArray line = f.read(offset, ArchiveRecordLine::kLength);
    if (f.readFailed()) return f.readError();  // never an empty line
    if (const char* end = platform::findLineEnd(line.constData(), line.constData() + line.size())) line.truncate(end - line.constData());
    return line;
}

platform::Status ArchivePrimitives::rewriteRecordLine(qint64 offset, QByteArrayView expected,
                                                      QByteArrayView replacement, const QString& fileName) const {
    const QString path = m_folder.find(fileName);
    if (expected.size() != ArchiveRecordLine::kLength || replacement.size() != ArchiveRecordLine::kLength)
        return failure(Fault::BadLine, path + QStringLiteral(": una riga di rifornimento ha %1 caratteri").arg(ArchiveRecordLine::kLength));
    platform::WriterLock lock;
    if (auto st = lock.take(m_folder.root()); !st.ok()) return st;
    InPlaceFile f(path);
    if (!f.isOpen()) return f.openError();
    if (!f.isLineStart(offset)) return notLineStart(f, path, offset);
    const QByteArray now = f.read(offset, ArchiveRecordLine::kLength + 1);
    if (f.readFailed()) return f.readError();
    const bool sameLine = now.size() >= ArchiveRecordLine::kLength && now.first(ArchiveRecordLine::kLength) == expected &&
                          (now.size() == ArchiveRecordLine::kLength || now.back() == '\r' || now.back() == '\n');
    if (!sameLine) return failure(Fault::BadLine, path + QStringLiteral(": la riga alla posizione %1 e' cambiata").arg(offset));
    if (!f.write(offset, replacement) || !f.sync()) return f.error(Fault::WriteFailed, "scrittura");
    return platform::success();
}

}  // namespace archive
