#include "platform/PrivateFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QList>
#include <QtCore/QRegularExpression>

#include <cerrno>
#include <cstring>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

QString privateFolderPath() {
    const QString runtime = QFile::decodeName(qgetenv("XDG_RUNTIME_DIR"));
    if (!runtime.isEmpty() && QDir::isAbsolutePath(runtime)) return QDir::cleanPath(runtime) + QStringLiteral("/winvirfree/");
    return QDir::cleanPath(QDir::tempPath()) + QStringLiteral("/winvirfree-") + QString::number(::geteuid()) +
           QLatin1Char('/');
}

Status preparePrivateFolder(const QString& path) {
    QString dir = path;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    const QByteArray name = QFile::encodeName(dir);
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST)
        return failure(Fault::OpenFailed, dir + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0)
        return failure(Fault::OpenFailed, dir + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    const QString what = QStringLiteral(" (proprietario %1, permessi %2)")
                             .arg(st.st_uid)
                             .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    if (!S_ISDIR(st.st_mode)) return failure(Fault::Refused, dir + QLatin1String(" non e' una cartella") + what);
    if (st.st_uid != ::geteuid()) return failure(Fault::Refused, dir + QLatin1String(" appartiene a un altro account") + what);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return failure(Fault::Refused, dir + QLatin1String(" puo' essere scritta da altri account") + what);
    return success();
}

namespace {

// Removes everything in the open folder `fd`, which it closes, through descriptors alone: a link inside is removed,
// never followed. Whether the folder is empty now.
bool emptyFolder(int fd) {
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    QList<QByteArray> names;
    while (const dirent* e = ::readdir(dir))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.append(QByteArray(e->d_name));
    bool empty = true;
    for (const QByteArray& name : names) {
        if (::unlinkat(::dirfd(dir), name.constData(), 0) == 0) continue;
        const int sub = errno == EISDIR ? ::openat(::dirfd(dir), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC) : -1;
        empty = sub >= 0 && emptyFolder(sub) && ::unlinkat(::dirfd(dir), name.constData(), AT_REMOVEDIR) == 0 && empty;
    }
    ::closedir(dir);
    return empty;
}

// The mark a run leaves in the folder it makes, right after making it: a folder of the account's own that only
// looks like one (made by hand, by another program) has none, and stays.
constexpr const char* kMark = ".winvirfree-cartella-di-esecuzione";

// Whether the open folder is one a run of this account made for itself and no live run holds: a real folder of this
// account with mode 0700 holding the run's mark (a regular file of this account), its lock free (taken now, and let
// go with the descriptor).
bool abandoned(int fd) {
    struct stat st {}, mark {};
    return ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0700 &&
           ::fstatat(fd, kMark, &mark, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(mark.st_mode) && mark.st_uid == ::geteuid() &&
           ::flock(fd, LOCK_EX | LOCK_NB) == 0;
}

}  // namespace

FreshPrivateFolder::~FreshPrivateFolder() { release(); }

FreshPrivateFolder::FreshPrivateFolder(FreshPrivateFolder&& other) noexcept
    : m_fd(other.m_fd), m_path(std::move(other.m_path)), m_removed(std::move(other.m_removed)) {
    other.m_fd = -1;
}

FreshPrivateFolder& FreshPrivateFolder::operator=(FreshPrivateFolder&& other) noexcept {
    std::swap(m_fd, other.m_fd);
    std::swap(m_path, other.m_path);
    std::swap(m_removed, other.m_removed);
    return *this;
}

void FreshPrivateFolder::release() {
    if (m_fd < 0) return;
    // What the run left there (reports, the test file) goes with it; the lock goes with the descriptor.
    const int contents = ::dup(m_fd);
    if (contents >= 0 && emptyFolder(contents)) ::rmdir(QFile::encodeName(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

Result<FreshPrivateFolder> FreshPrivateFolder::make(const QString& refused) {
    QString dir = refused;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    const QFileInfo info(dir);
    FreshPrivateFolder fresh;

    // First the folders that killed runs of this account left beside it ("<folder>-" and the six characters of
    // mkdtemp, the run's mark inside): nobody else can have made one of this account, and a live run holds its own.
    const QRegularExpression leftName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(info.fileName()) + QStringLiteral("-[A-Za-z0-9]{6}")));
    const int parent = ::open(QFile::encodeName(info.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent >= 0) {
        for (const QString& name : QDir(info.path()).entryList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot)) {
            if (!leftName.match(name).hasMatch()) continue;
            const QByteArray entry = QFile::encodeName(name);
            const int fd = ::openat(parent, entry.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0) continue;
            const int contents = abandoned(fd) ? ::dup(fd) : -1;
            if (contents >= 0 && emptyFolder(contents) && ::unlinkat(parent, entry.constData(), AT_REMOVEDIR) == 0)
                fresh.m_removed.append(info.path() + QLatin1Char('/') + name);
            ::close(fd);
        }
        ::close(parent);
    }

    for (int attempt = 0; attempt < 10; ++attempt) {
        QByteArray pattern = QFile::encodeName(dir) + "-XXXXXX";
        // Made here with mode 0700 under a name nobody could know before: nothing planted is ever used.
        if (::mkdtemp(pattern.data()) == nullptr)
            return failure(Fault::OpenFailed, QFile::decodeName(pattern) + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        const int fd = ::open(pattern.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        // Held from here on, then marked as a run's own: unmarked, no other start takes it for a left one.
        int mark = -1;
        if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_nlink > 0 &&
            (mark = ::openat(fd, kMark, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600)) >= 0) {
            ::close(mark);
            fresh.m_fd = fd;
            fresh.m_path = QFile::decodeName(pattern) + QLatin1Char('/');
            return fresh;
        }
        if (fd >= 0) ::close(fd);
        ::rmdir(pattern.constData());  // an empty folder nobody will use
    }
    return failure(Fault::OpenFailed, dir + QStringLiteral("-XXXXXX: ") + QString::fromLocal8Bit(std::strerror(EEXIST)));
}

}  // namespace platform
