#include "platform/AtomicFile.h"

#include "platform/AppendFile.h"
#include "platform/ChangeJournal.h"
#include "platform/FileMode.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

#include <cerrno>
#include <functional>
#include <memory>
#include <vector>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {
constexpr qsizetype kBufferSize = 64 * 1024;
// The values of a new version's eight-character tag (36^8 > 2^41).
constexpr quint64 kTagValues = (quint64(1) << 41) - 1;
QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
}  // namespace

int mayNotReplace(const QString& path, int folder) {
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) return 0;
    // What another member may have put at the name (a link, a FIFO, a folder) is left where it stands: a rename would
    // take it away unseen.
    if (S_ISLNK(st.st_mode)) return ELOOP;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    if (!S_ISREG(st.st_mode)) return ENXIO;
    // Without waiting and without following a link: what stands there now is asked, not what a link names.
    const int fd = ::openat(folder, name.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return 0;
    }
    const int why = errno;
    return why == EACCES || why == EPERM || why == EROFS || why == ELOOP || why == ENXIO ? why : 0;
}

QString notReplacedReason(int why) {
    if (why == ELOOP) return QString::fromLatin1(kSymbolicLinkRefused);
    if (why == ENXIO) return QStringLiteral("non e' un file normale, lasciato com'e'");
    return QString::fromLocal8Bit(std::strerror(why));
}

Status replaceable(const QString& path) {
    if (const int why = mayNotReplace(path))
        return failure(Fault::WriteFailed, path + QLatin1String(": ") + notReplacedReason(why));
    return success();
}

int makeNewVersion(const QString& path, QString& made, int folder) {
    if (const int refused = mayNotReplace(path, folder)) {
        errno = refused;
        return -1;
    }
    // A new name beside the file, made here and nowhere else (O_EXCL): nothing planted there is followed or reused.
    const QByteArray base = QFile::encodeName(path) + kNewVersionMark;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QByteArray candidate =
            base + QByteArray::number(QRandomGenerator::global()->generate64() & kTagValues, 36).rightJustified(8, '0');
        const int fd = ::openat(folder, candidate.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) return -1;
        FileMode::shareAsFolder(fd, QFile::decodeName(candidate), folder);
        // Held while it is written: a start removes at once a new version that no run holds. A start that took
        // the name between the open and the lock leaves a file without a name (or holds it): another name then.
        // A file system without locks (some network mounts) gives the version unlocked, as before the locks.
        struct stat st {};
        const bool held = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
        if (held && ::fstat(fd, &st) == 0 && st.st_nlink > 0) {
            made = QFile::decodeName(candidate);
            return fd;
        }
        ::close(fd);
    }
    errno = EEXIST;
    return -1;
}

AtomicFile::AtomicFile(const QString& path, const FileMode& whenNew) : m_path(path) {
    m_fd = makeNewVersion(path, m_temp);
    if (m_fd < 0) {
        fail(notReplacedReason(errno));
        return;
    }
    // The replacement keeps the permissions and the group of the file it replaces, so a file that an installation
    // shares with a group stays shared; a new file keeps the mode the umask gave it. Only a file at the name itself
    // counts: a link is refused above, and the file one names (another account's, say) lends nothing.
    const FileMode own = FileMode::at(path);
    (own.known ? own : whenNew).giveTo(m_fd);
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
    m_synced = false;
    m_buffer.append(bytes.data(), bytes.size());
    if (m_buffer.size() >= kBufferSize) flushBuffer();
}

Status AtomicFile::sync() {
    if (!m_failed && !m_synced) {
        flushBuffer();
        if (!m_failed && ::fsync(m_fd) != 0) fail(errnoText());
        m_synced = !m_failed;
    }
    return status();
}

Status AtomicFile::commit() {
    sync();
    // Renamed while it is held: a start meanwhile leaves a locked new version alone.
    if (!m_failed && std::rename(QFile::encodeName(m_temp).constData(), QFile::encodeName(m_path).constData()) != 0)
        fail(errnoText());
    if (m_fd >= 0) ::close(m_fd);  // synced already: nothing left for the close to report
    m_fd = -1;
    if (m_failed) return failure(Fault::WriteFailed, m_path + QLatin1String(": ") + m_why);
    m_temp.clear();
    return success();
}

namespace {
// The names in the open folder `dir` (read through a copy of its descriptor), those `wanted` keeps.
std::vector<QByteArray> entriesOf(int dir, const std::function<bool(const char*, unsigned char)>& wanted) {
    std::vector<QByteArray> names;
    const int copy = ::fcntl(dir, F_DUPFD_CLOEXEC, 0);
    DIR* d = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (!d) {
        if (copy >= 0) ::close(copy);
        return names;
    }
    ::rewinddir(d);
    while (const dirent* e = ::readdir(d))
        if (wanted(e->d_name, e->d_type)) names.emplace_back(e->d_name);
    ::closedir(d);
    return names;
}

// Removes the new versions in the open folder `dir` whose names `wanted` takes and that no run holds; the names
// removed, each after `prefix`.
QStringList removeAbandonedIn(int dir, const QString& prefix, const std::function<bool(const QString&)>& wanted) {
    static const QRegularExpression form{QString::fromLatin1(kNewVersionPattern)};
    QStringList removed;
    const auto versions = entriesOf(dir, [&wanted](const char* name, unsigned char) {
        const QString n = QFile::decodeName(name);
        return form.match(n).hasMatch() && wanted(n);
    });
    for (const QByteArray& name : versions) {
        const int fd = ::openat(dir, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat held {}, named {};
        // A regular file no run holds (a live writer holds its lock until the rename), still the one at the name.
        const bool abandoned = ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                               ::fstatat(dir, name.constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
                               named.st_dev == held.st_dev && named.st_ino == held.st_ino;
        if (abandoned && ::unlinkat(dir, name.constData(), 0) == 0) removed.append(prefix + QFile::decodeName(name));
        ::close(fd);
    }
    return removed;
}
}  // namespace

QStringList removeAbandonedVersions(const QString& folder, bool withBackupFolders) {
    const int root = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return {};
    const auto any = [](const QString&) { return true; };
    QStringList removed = removeAbandonedIn(root, {}, any);
    if (!withBackupFolders) {
        ::close(root);
        return removed;
    }
    // The backup folders (BK...) get their copies as new versions too: a kill while one was copied leaves it there.
    // Each is opened beneath the folder without following a link: a link planted as one leads nowhere.
    const auto backups = entriesOf(root, [](const char* name, unsigned char type) {
        return (type == DT_DIR || type == DT_UNKNOWN) && ::strncasecmp(name, "BK", 2) == 0;
    });
    for (const QByteArray& name : backups) {
        const int sub = ::openat(root, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0) continue;
        removed += removeAbandonedIn(sub, QFile::decodeName(name) + QLatin1Char('/'), any);
        ::close(sub);
    }
    ::close(root);
    return removed;
}

QStringList removeAbandonedVersionsOf(const QString& path) {
    const QFileInfo file(path);
    const int dir = ::open(QFile::encodeName(file.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return {};
    // Exactly the file's name and the mark before the tag: "out.vir" takes none of "out.vir.bak"'s.
    const qsizetype stem = file.fileName().size() + qsizetype(std::strlen(kNewVersionMark)) + 8;
    const QString own = file.fileName() + QLatin1String(kNewVersionMark);
    const QStringList removed = removeAbandonedIn(dir, {}, [&](const QString& name) {
        return name.size() == stem && name.startsWith(own);
    });
    ::close(dir);
    return removed;
}

Status rewriteTogether(const QList<FileBytes>& files) {
    if (files.isEmpty()) return success();
    std::vector<std::unique_ptr<AtomicFile>> fresh;
    std::vector<RestorePoint> old(size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i) {
        old[size_t(i)].keep(files[i].path);
        fresh.push_back(std::make_unique<AtomicFile>(files[i].path));
        fresh.back()->write(files[i].bytes);
        if (auto st = fresh.back()->sync(); !st.ok()) return st;
    }
    // Every new version is on the disk: from here a kill between two renames is finished by the next start.
    ChangeJournal journal(QFileInfo(files.first().path).absolutePath(), QFileInfo(files.first().path).fileName());
    if (auto st = journal.begin(); !st.ok()) return st;
    for (size_t i = 0; i < fresh.size(); ++i)
        if (auto st = journal.replacing(fresh[i]->tempPath(), files[qsizetype(i)].path); !st.ok()) return st;
    if (auto st = journal.decide(); !st.ok()) return st;
    for (size_t i = 0; i < fresh.size(); ++i) {
        auto st = fresh[i]->commit();
        if (st.ok()) continue;
        for (size_t j = 0; j < i; ++j) old[j].restore();
        journal.undo();
        return st;
    }
    return journal.finish();
}

Status RestorePoint::keep(const QString& path) {
    Kept k;
    k.path = path;
    QFile f(path);
    struct stat there {};
    k.existed = ::lstat(QFile::encodeName(path).constData(), &there) == 0;
    Status st = success();
    if (k.existed) {
        if (auto opened = openForReading(f); !opened.ok()) {
            st = opened;
        } else {
            // To the end the file reports: a disk error after some bytes first gives a short read, not the end.
            char block[64 * 1024];
            qint64 got = 0;
            while ((got = f.read(block, sizeof block)) > 0) k.bytes.append(block, got);
            if (got < 0) st = failure(Fault::ReadFailed, path + QLatin1String(": ") + f.errorString());
        }
        k.unread = !st.ok();
    }
    m_files.append(k);
    return st;
}

void RestorePoint::keepLength(const QString& path) {
    Kept k;
    k.path = path;
    k.appended = true;
    k.start = AppendStart::take(path);
    m_files.append(k);
}

void RestorePoint::restore() const {
    for (qsizetype i = m_files.size() - 1; i >= 0; --i) {
        const Kept& k = m_files[i];
        if (k.appended) {
            k.start.cutBack();
        } else if (k.unread) {
            continue;
        } else if (!k.existed) {
            AppendStart{k.path, false}.cutBack();  // removed only when a file stands there
        } else {
            AtomicFile back(k.path);
            back.write(k.bytes);
            back.commit();
        }
    }
}

}  // namespace platform
