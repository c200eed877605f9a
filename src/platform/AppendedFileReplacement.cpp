#include "platform/AppendedFileReplacement.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileMode.h"

#include <QtCore/QFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

// An open descriptor closed at the end of its scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

bool writeAll(int fd, const char* p, qint64 n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, size_t(n));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= w;
    }
    return true;
}

// Copies the bytes of `from` from `offset` to its end onto the end of `to`; the offset reached.
bool copyFrom(int from, qint64 offset, int to, qint64& reached) {
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ::pread(from, buf, sizeof buf, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) break;
        if (!writeAll(to, buf, n)) return false;
        offset += n;
    }
    reached = offset;
    return true;
}

struct Birth {
    bool known = false;
    qint64 seconds = 0;
    quint32 nanoseconds = 0;
};

// The file's birth time, by path or (with an empty path) by the open descriptor `fd`.
Birth birthOf(int fd, const char* path, int flags = 0) {
    struct statx sx {};
    Birth b;
    if (::statx(fd, path, flags | (*path ? 0 : AT_EMPTY_PATH), STATX_BTIME, &sx) == 0 && (sx.stx_mask & STATX_BTIME)) {
        b.known = true;
        b.seconds = sx.stx_btime.tv_sec;
        b.nanoseconds = sx.stx_btime.tv_nsec;
    }
    return b;
}

// Whether the open file (or the file at `path`) is another file than the marked one, by its birth time.
bool bornElsewhen(const AppendedFileMark& mark, int fd, const char* path) {
    const Birth b = birthOf(fd, path, AT_SYMLINK_NOFOLLOW);
    return mark.bornKnown && b.known && (b.seconds != mark.bornSeconds || b.nanoseconds != mark.bornNanoseconds);
}

}  // namespace

AppendedFileMark AppendedFileMark::take(const QString& path) {
    AppendedFileMark m;
    m.path = path;
    struct stat st {};
    // The file at the name itself: a link there is read by no one and replaced by no one.
    if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
        m.found = true;
        m.device = st.st_dev;
        m.inode = st.st_ino;
        m.size = st.st_size;
        const Birth b = birthOf(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW);
        m.bornKnown = b.known;
        m.bornSeconds = b.seconds;
        m.bornNanoseconds = b.nanoseconds;
    }
    return m;
}

Result<qint64> replaceAppendedFile(const AppendedFileMark& mark, const QString& newPath, const QString& backupPath,
                                   const std::function<Status()>& backedUp, int backupFolder) {
    const QByteArray path = QFile::encodeName(mark.path);
    const auto refused = [&mark](const char* why) { return failure(Fault::Refused, mark.path + QLatin1String(": ") + QLatin1String(why)); };
    const auto failed = [](const QString& what) { return failure(Fault::WriteFailed, what + QLatin1String(": ") + errnoText()); };
    if (!mark.found) return refused("mancante quando e' stato letto");

    Fd file(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return errno == ENOENT ? refused("non c'e' piu' da quando e' stato letto") : failed(mark.path);
    struct stat st {};
    if (::fstat(file.fd, &st) != 0) return failed(mark.path);
    if (quint64(st.st_dev) != mark.device || quint64(st.st_ino) != mark.inode || bornElsewhen(mark, file.fd, ""))
        return refused("sostituito da quando e' stato letto");
    if (st.st_size < mark.size) return refused("piu' corto di quando e' stato letto");
    // The new version is made under another name, so the file itself is asked whether this account may replace it.
    if (const int why = mayNotReplace(mark.path))
        return failure(Fault::WriteFailed, mark.path + QLatin1String(": ") + notReplacedReason(why));

    // The backup and the new file both keep the file's mode and group: a private archive stays private, a shared
    // one stays writable by its group.
    const FileMode kept = FileMode::of(st);
    // The backup: the file as it stands now.
    // In a backup folder opened on its own: made and removed through the folder's descriptor, by the file's name.
    // Without a backup path no copy is made (the rename alone keeps the old file whole until the new one is in place).
    // The copy is made as a new version beside its name and renamed there once whole: a kill while it is copied
    // leaves only a new version, which the next start removes, never half a backup under the backup's own name.
    const QString backupName = backupFolder == AT_FDCWD ? backupPath : backupPath.section(QLatin1Char('/'), -1);
    const QByteArray backup = QFile::encodeName(backupName);
    if (!backupPath.isEmpty()) {
        QString made;
        Fd out(makeNewVersion(backupName, made, backupFolder));
        if (out.fd < 0) return failure(Fault::WriteFailed, backupPath + QLatin1String(": ") + notReplacedReason(errno));
        const QByteArray madeName = QFile::encodeName(made);
        kept.giveTo(out.fd);  // the archive's readers, and no one else
        qint64 copied = 0;
        const bool ok = copyFrom(file.fd, 0, out.fd, copied) && copied >= st.st_size &&
                        ::fsync(out.fd) == 0 && ::renameat(backupFolder, madeName.constData(), backupFolder, backup.constData()) == 0;
        if (!ok) {
            const Error e = failed(backupPath);
            ::unlinkat(backupFolder, madeName.constData(), 0);
            return e;
        }
    }

    // The tail, onto the new file; whatever it held before stays as it was on any failure.
    const QByteArray target = QFile::encodeName(newPath);
    Fd out(::open(target.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC));
    struct stat newSt {};
    if (out.fd < 0 || ::fstat(out.fd, &newSt) != 0) {
        const Error e = failed(newPath);
        if (!backupPath.isEmpty()) ::unlinkat(backupFolder, backup.constData(), 0);
        return e;
    }
    qint64 from = mark.size;
    char last = '\n';
    if (mark.size > 0 && ::pread(file.fd, &last, 1, mark.size - 1) != 1) last = '\n';
    if (last != '\n') {
        char head[2] = {0, 0};
        const ssize_t n = ::pread(file.fd, head, 2, from);
        if (n >= 1 && head[0] == '\n') from += 1;
        else if (n == 2 && last != '\r' && head[0] == '\r' && head[1] == '\n') from += 2;
    }
    const auto undo = [&](const QString& what) {
        const Error e = failed(what);
        if (::ftruncate(out.fd, newSt.st_size) != 0) { /* the new file is discarded by its owner anyway */ }
        if (!backupPath.isEmpty()) ::unlinkat(backupFolder, backup.constData(), 0);
        return e;
    };
    if (backedUp) {
        if (auto st = backedUp(); !st.ok()) {
            if (::ftruncate(out.fd, newSt.st_size) != 0) { /* as above */ }
            if (!backupPath.isEmpty()) ::unlinkat(backupFolder, backup.constData(), 0);
            return st.error();
        }
    }
    // Bytes may still arrive while the tail is copied: copy until the file stops growing, then rename at once.
    qint64 reached = from;
    for (;;) {
        if (!copyFrom(file.fd, reached, out.fd, reached)) return undo(newPath);
        if (::fstat(file.fd, &st) != 0) return undo(mark.path);
        if (st.st_size <= reached) break;
    }
    kept.giveTo(out.fd);
    if (::fsync(out.fd) != 0) return undo(newPath);
    struct stat now {};
    if (::lstat(path.constData(), &now) != 0 || now.st_ino != st.st_ino || now.st_dev != st.st_dev ||
        bornElsewhen(mark, AT_FDCWD, path.constData())) {
        if (::ftruncate(out.fd, newSt.st_size) != 0) { /* as above */ }
        if (!backupPath.isEmpty()) ::unlinkat(backupFolder, backup.constData(), 0);
        return refused("sostituito da quando e' stato letto");
    }
    if (std::rename(target.constData(), path.constData()) != 0) return undo(mark.path);
    return reached - from;
}

}  // namespace platform
