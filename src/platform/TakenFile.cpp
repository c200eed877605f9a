#include "platform/TakenFile.h"

#include "platform/AppendFile.h"
#include "platform/Clock.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace platform {

namespace {

QString takenFileReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Two locks on one byte each, on the open file itself (not on the process, so two opens of one program exclude each
// other too, and a kill lets go of both): the first is held for an append or a take, the second by the reader of a
// taken file for as long as it holds it.
constexpr off_t kChangeLock = 0;
constexpr off_t kReaderLock = 1;

// Taken at once, or, with a clock, tried again every little while up to `kLockWaitMs` of program time (the event
// loop served meanwhile): any account that can open the file can hold it, and no run waits on one for ever. False
// with errno EAGAIN when it was still held.
bool lockByte(int fd, off_t at, const Clock* clock) {
    struct flock l {};
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    constexpr int kRetryMs = 50;
    for (int waited = 0;;) {
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return true;
        if (errno == EINTR) continue;
        // A file system that keeps no such locks: the notices still go and come, only without the exclusion.
        if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return true;
        if (errno == EACCES) errno = EAGAIN;
        if (errno != EAGAIN || !clock || waited >= kLockWaitMs) return false;
        Wait(*clock, kRetryMs);
        waited += kRetryMs;
    }
}

// Why the lock of `name` was not taken (errno as `lockByte` left it): held past the limit, or the system's reason.
Error lockFailure(const QString& name) {
    const int why = errno;
    if (why == EAGAIN)
        return failure(Fault::Busy, name + QStringLiteral(": bloccato da un altro programma per piu' di %1 secondi")
                                               .arg(kLockWaitMs / 1000));
    return failure(Fault::WriteFailed, name + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(why)));
}

void unlockByte(int fd, off_t at) {
    struct flock l {};
    l.l_type = F_UNLCK;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    ::fcntl(fd, F_OFD_SETLK, &l);
}

// Whether the open file `fd` is still the one at `name` (a reader may have taken it away meanwhile).
bool stillNamed(int folder, const QByteArray& name, int fd) {
    struct stat atName {}, opened {};
    return ::fstatat(folder, name.constData(), &atName, AT_SYMLINK_NOFOLLOW) == 0 && ::fstat(fd, &opened) == 0 &&
           atName.st_dev == opened.st_dev && atName.st_ino == opened.st_ino;
}

Result<QByteArray> readTail(int fd, qint64 bytes, const QString& name) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return failure(Fault::ReadFailed, name + QLatin1String(": ") + takenFileReason());
    const qint64 from = qMax<qint64>(0, qint64(st.st_size) - bytes);
    QByteArray out(qsizetype(qint64(st.st_size) - from), Qt::Uninitialized);
    qsizetype done = 0;
    while (done < out.size()) {
        const ssize_t r = ::pread(fd, out.data() + done, size_t(out.size() - done), off_t(from + done));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return failure(Fault::ReadFailed, name + QLatin1String(": ") + takenFileReason());
        if (r == 0) break;  // cut back meanwhile: what is there is all there is
        done += r;
    }
    out.truncate(done);
    return out;
}

// Each of a few attempts meets the file a reader took away between our open and our lock; more than a few in a row
// is no reader but something that keeps changing the name.
constexpr int kAttempts = 8;

}  // namespace

Status appendEntry(const QString& folder, const QString& name, qint64 tailBytes, const Clock& clock,
                   const std::function<QByteArray(const QByteArray& tail)>& entry) {
    const auto dir = openNoFollow(folder, O_RDONLY | O_DIRECTORY);
    if (!dir.ok()) return dir.error();
    const QByteArray encoded = QFile::encodeName(name);
    Status done = failure(Fault::WriteFailed, name + QLatin1String(": il nome continua a cambiare"));
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto opened = openNoFollow(name, O_RDWR | O_APPEND | O_CREAT, dir.value());
        if (!opened.ok()) {
            done = opened.error();
            break;
        }
        const int fd = opened.value();
        if (!lockByte(fd, kChangeLock, &clock)) {
            done = lockFailure(name);
            ::close(fd);
            break;
        }
        if (!stillNamed(dir.value(), encoded, fd)) {
            ::close(fd);  // taken away: the entry goes to the file under the name now
            continue;
        }
        // All or nothing: a write that fails half-way is cut back, so the next entry starts on a line of its own.
        struct stat before {};
        ::fstat(fd, &before);
        QFile out;
        out.setObjectName(name);
        Status ended = out.open(fd, QIODevice::ReadWrite | QIODevice::Append, QFileDevice::DontCloseHandle)
                           ? success() : failure(Fault::WriteFailed, name + QLatin1String(": ") + out.errorString());
        // A last line that another writer left without its end is ended first: the entry starts on a line of its own.
        if (ended.ok()) ended = endLastLine(out, qint64(before.st_size));
        const auto tail = ended.ok() ? readTail(fd, tailBytes, name) : Result<QByteArray>(ended.error());
        if (!tail.ok()) {
            done = tail.error();
        } else {
            const QByteArray bytes = entry(tail.value());
            const bool written = out.write(bytes) == bytes.size() && out.flush() && ::fdatasync(fd) == 0;
            if (written) {
                done = success();
            } else {
                const QString why = out.error() != QFileDevice::NoError ? out.errorString() : takenFileReason();
                out.close();
                const bool cut = ::ftruncate(fd, before.st_size) == 0;
                done = failure(Fault::WriteFailed, name + QLatin1String(": ") + why +
                                                       (cut ? QString() : QLatin1String(" (non riportato alla lunghezza di prima)")));
            }
        }
        ::close(fd);  // the lock goes with it
        break;
    }
    ::close(dir.value());
    return done;
}

TakenFile::~TakenFile() { close(); }

TakenFile::TakenFile(TakenFile&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1)), m_fd(std::exchange(other.m_fd, -1)), m_name(std::move(other.m_name)) {}

TakenFile& TakenFile::operator=(TakenFile&& other) noexcept {
    if (this != &other) {
        close();
        m_folder = std::exchange(other.m_folder, -1);
        m_fd = std::exchange(other.m_fd, -1);
        m_name = std::move(other.m_name);
    }
    return *this;
}

void TakenFile::close() {
    if (m_fd >= 0) ::close(m_fd);
    if (m_folder >= 0) ::close(m_folder);
    m_fd = m_folder = -1;
}

Result<TakenFile> TakenFile::take(const QString& folder, const QString& name, const Clock& clock) {
    const auto dir = openNoFollow(folder, O_RDONLY | O_DIRECTORY);
    if (!dir.ok()) return dir.error();
    const QByteArray encoded = QFile::encodeName(name);
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        const auto opened = openNoFollow(name, O_RDWR, dir.value());
        if (!opened.ok()) {
            ::close(dir.value());
            return opened.error();
        }
        const int fd = opened.value();
        // Waits only for an append under way; the lock is let go once the file has its own name.
        // The reader's lock too, before the file gets its own name: a start that finds the taken name at once then
        // sees it held, and the notices are shown once.
        if (!lockByte(fd, kChangeLock, &clock)) {
            const Error held = lockFailure(name);
            ::close(fd);
            ::close(dir.value());
            return held;
        }
        if (!stillNamed(dir.value(), encoded, fd) || !lockByte(fd, kReaderLock, nullptr)) {
            ::close(fd);
            continue;
        }
        for (int n = 0; n < 1000; ++n) {
            const QString taken = name + QLatin1String(kTakenMark) + QString::number(::getpid()) + QLatin1Char('-') +
                                  QString::number(n);
            const QByteArray takenName = QFile::encodeName(taken);
            int renamed = ::renameat2(dir.value(), encoded.constData(), dir.value(), takenName.constData(), RENAME_NOREPLACE);
            // A file system without that rename: a second name that must be new, then the first one goes.
            if (renamed != 0 && (errno == EINVAL || errno == ENOSYS)) {
                renamed = ::linkat(dir.value(), encoded.constData(), dir.value(), takenName.constData(), 0);
                if (renamed == 0 && ::unlinkat(dir.value(), encoded.constData(), 0) != 0) {
                    const int why = errno;
                    ::unlinkat(dir.value(), takenName.constData(), 0);
                    errno = why;
                    renamed = -1;
                }
            }
            if (renamed == 0) {
                unlockByte(fd, kChangeLock);
                return TakenFile(dir.value(), fd, taken);
            }
            if (errno != EEXIST) break;
        }
        const Error failed = failure(Fault::WriteFailed, name + QLatin1String(": ") + takenFileReason());
        ::close(fd);
        ::close(dir.value());
        return failed;
    }
    ::close(dir.value());
    return failure(Fault::Busy, name + QLatin1String(": il nome continua a cambiare"));
}

std::vector<TakenFile> TakenFile::left(const QString& folder, const QString& name) {
    std::vector<TakenFile> found;
    const QString prefix = name + QLatin1String(kTakenMark);
    const QStringList names = QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QString& taken : names) {
        const auto dir = openNoFollow(folder, O_RDONLY | O_DIRECTORY);
        if (!dir.ok()) break;
        const auto opened = openNoFollow(taken, O_RDWR, dir.value());
        // Held: its reader lives and shows it.
        if (!opened.ok() || !lockByte(opened.value(), kReaderLock, nullptr)) {
            if (opened.ok()) ::close(opened.value());
            ::close(dir.value());
            continue;
        }
        found.push_back(TakenFile(dir.value(), opened.value(), taken));
    }
    return found;
}

qint64 TakenFile::size() const {
    struct stat st {};
    return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
}

Result<QByteArray> TakenFile::tail(qint64 bytes) const { return readTail(m_fd, bytes, m_name); }

Status TakenFile::remove() {
    if (m_fd < 0) return success();
    // Only the file this reader holds: another put at the name meanwhile stays.
    const QByteArray encoded = QFile::encodeName(m_name);
    Status done = success();
    if (stillNamed(m_folder, encoded, m_fd) && ::unlinkat(m_folder, encoded.constData(), 0) != 0)
        done = failure(Fault::WriteFailed, m_name + QLatin1String(": ") + takenFileReason());
    close();
    return done;
}

}  // namespace platform
