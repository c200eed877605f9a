/*
 * Makes or opens a folder and holds its descriptor, through which names are then looked up,
 * written and renamed. A write fills a temporary file first and renames it over the final name, so
 * a failure before the rename leaves an existing file as it was.
 */
#include "platform/CopyFolder.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

CopyFolder::~CopyFolder() {
    if (m_fd >= 0) ::close(m_fd);
}

// The source gives up the descriptor, or both destructors would close it.
CopyFolder::CopyFolder(CopyFolder&& other) noexcept : m_fd(other.m_fd), m_path(std::move(other.m_path)) { other.m_fd = -1; }

CopyFolder& CopyFolder::operator=(CopyFolder&& other) noexcept {
    // The swap hands the old descriptor to `other`, whose destructor closes it.
    std::swap(m_fd, other.m_fd);
    std::swap(m_path, other.m_path);
    return *this;
}

Result<CopyFolder> CopyFolder::open(const QString& path) {
    // A link at the name is not followed by mkdir either: it fails as "there", and the open refuses it.
    ::mkdir(QFile::encodeName(path).constData(), 0777);
    auto fd = openNoFollow(path, O_RDONLY | O_DIRECTORY);
    if (!fd.ok()) return fd.error();
    CopyFolder folder;
    folder.m_fd = fd.value();
    folder.m_path = path;
    return folder;
}

QString CopyFolder::freeName(const QString& stem, const QString& suffix) const {
    QString name = stem + suffix;
    struct stat st {};
    // A link counts as taken even when its target is missing. With a.txt and a_2.txt there, stem
    // "a" and suffix ".txt" give a_3.txt.
    for (int n = 2; ::fstatat(m_fd, QFile::encodeName(name).constData(), &st, AT_SYMLINK_NOFOLLOW) == 0; ++n)
        name = stem + QStringLiteral("_%1").arg(n) + suffix;
    return name;
}

Result<QString> CopyFolder::write(const QString& name, QByteArrayView bytes, const FileMode& like) const {
    const QString full = m_path + QLatin1Char('/') + name;
    const auto failed = [&full] { return failure(Fault::WriteFailed, full + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno))); };
    QString temp;
    const int fd = makeNewVersion(name, temp, m_fd);
    if (fd < 0) return failure(Fault::WriteFailed, full + QLatin1String(": ") + notReplacedReason(errno));
    (like.known ? like : FileMode::at(name, m_fd)).giveTo(fd);
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    bool ok = true;
    while (ok && left > 0) {
        // A write may take fewer bytes than asked, so the loop goes on from where it stopped.
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) {
            p += n;
            left -= n;
        }
    }
    // The bytes are synced before the rename, so that a crash cannot leave the final name on
    // unfinished content.
    ok = ok && ::fsync(fd) == 0 &&
         ::renameat(m_fd, QFile::encodeName(temp).constData(), m_fd, QFile::encodeName(name).constData()) == 0;
    // The error text is built before unlinkat and close, which may change errno.
    const Error e = ok ? Error{} : failed();
    if (!ok) ::unlinkat(m_fd, QFile::encodeName(temp).constData(), 0);
    ::close(fd);
    if (!ok) return e;
    ::fsync(m_fd);
    return full;
}

}  // namespace platform
