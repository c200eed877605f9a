#include "platform/AtomicFile.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
constexpr qsizetype kBufferSize = 64 * 1024;
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
}  // namespace

AtomicFile::AtomicFile(const QString& path) : m_path(path) {
    QByteArray pattern = QFile::encodeName(path) + ".tmp-XXXXXX";
    m_fd = ::mkstemp(pattern.data());
    if (m_fd < 0) {
        fail(errnoText());
        return;
    }
    m_temp = QFile::decodeName(pattern);
    // Keep the permissions of the file being replaced (mkstemp makes the new one owner-only).
    struct stat st {};
    const mode_t mode = ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 0644;
    ::fchmod(m_fd, mode);
}

AtomicFile::~AtomicFile() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_temp.isEmpty()) ::unlink(QFile::encodeName(m_temp).constData());
}

void AtomicFile::fail(const QString& why) {
    if (!m_failed) m_why = why;
    m_failed = true;
}

bool AtomicFile::flushBuffer() {
    const char* p = m_buffer.constData();
    qsizetype left = m_buffer.size();
    while (left > 0) {
        const ssize_t n = ::write(m_fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            fail(errnoText());
            return false;
        }
        p += n;
        left -= n;
    }
    m_buffer.clear();
    return true;
}

Status AtomicFile::status() const {
    if (m_failed) return failure(Fault::WriteFailed, m_path + QLatin1String(": ") + m_why);
    return success();
}

void AtomicFile::write(QByteArrayView bytes) {
    if (m_failed) return;
    m_buffer.append(bytes.data(), bytes.size());
    if (m_buffer.size() >= kBufferSize) flushBuffer();
}

Status AtomicFile::commit() {
    if (!m_failed) flushBuffer();
    if (!m_failed && m_ownerOnly && ::fchmod(m_fd, S_IRUSR | S_IWUSR) != 0) fail(errnoText());
    if (!m_failed && ::fsync(m_fd) != 0) fail(errnoText());
    if (m_fd >= 0 && ::close(m_fd) != 0) fail(errnoText());
    m_fd = -1;
    if (!m_failed && std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_path).constData()) != 0)
        fail(errnoText());
    if (m_failed) return failure(Fault::WriteFailed, m_path + QLatin1String(": ") + m_why);
    m_temp.clear();
    return success();
}

}  // namespace platform
