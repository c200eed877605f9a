#include "platform/WriterLock.h"

#include "platform/AppendFile.h"
#include "platform/ChangeJournal.h"
#include "platform/Clock.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <list>
#include <utility>

namespace platform {

namespace {

QString writerLockReason(int e) { return QString::fromLocal8Bit(std::strerror(e)); }

constexpr int kWriterRetryMs = 50;
// What the lock file may tell of its holder: a line of a name, never a page (any account can write the file).
constexpr qsizetype kWriterHolderBytes = 160;
// The byte the holder locks while it holds the lock, past the bytes of the sites, after its line is written: it lets
// go of it first at release, and the kernel when the holder dies, so a line whose byte nobody holds is a gone run's.
constexpr off_t kHolderLineByte = (off_t(1) << 30) + 1;

struct WriterLockState {
    const Clock* clock = nullptr;
    int waitMs = WriterLock::kWaitMs;
    QString holder;
    std::function<void()> endedToTell;
    QObject* context = nullptr;
    bool unattended = false;
    bool busyMet = false;  // an unattended run's wait ended with the lock held elsewhere
};
WriterLockState& writerLockState() {
    static WriterLockState s;
    return s;
}

// The folder's lock file opened for its byte locks: a regular file at the name itself, made when missing, never
// waited for (a FIFO planted there would hold the open). -1 with `why` set on a failure; -2 when the folder takes
// no new file from this account (then no change of this account can make or replace a file there either, and each
// tells its own reason).
int openWriterLockFile(const QString& folder, QString& why) {
    const QString path = folder + QLatin1Char('/') + QLatin1String(WriterLock::kFileName);
    const QByteArray name = QFile::encodeName(path);
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    // Made writable by the group: every account of the installation takes the same lock.
    int fd = ::open(name.constData(), kFlags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0) {
        struct stat st {};
        if (::fstat(fd, &st) == 0) ::fchmod(fd, (st.st_mode & 0777) | S_IRGRP | S_IWGRP);
    } else if (errno == EEXIST) {
        fd = ::open(name.constData(), kFlags);
    } else if (errno == EACCES || errno == EPERM || errno == EROFS) {
        return -2;
    }
    if (fd < 0) {
        why = path + QLatin1String(": ") + (errno == ELOOP ? QString::fromUtf8(kSymbolicLinkRefused) : writerLockReason(errno));
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + QStringLiteral(": non è un file regolare");
        ::close(fd);
        return -1;
    }
    return fd;
}

enum class ByteLock { Taken, Busy, Unsupported, Failed };

struct flock oneByte(off_t at, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = at;
    l.l_len = 1;
    return l;
}

ByteLock writerLockByte(int fd, off_t at, short type) {
    struct flock l = oneByte(at, type);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &l) == 0) return ByteLock::Taken;
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EACCES) return ByteLock::Busy;
        if (errno == EINVAL || errno == ENOLCK || errno == EOPNOTSUPP) return ByteLock::Unsupported;
        return ByteLock::Failed;
    }
}

// Whether another open of the lock file holds `at`: a lock test that takes nothing (false when it cannot tell).
bool writerLockByteHeld(int fd, off_t at) {
    struct flock l = oneByte(at, F_WRLCK);
    return ::fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// Who holds the lock, as the lock file says: printable characters of its first line, bounded; believed only while
// the byte its writer holds with it is held (a run that ended or was killed left it), else empty.
QString writerLockHolder(int fd) {
    if (!writerLockByteHeld(fd, kHolderLineByte)) return {};
    char bytes[kWriterHolderBytes];
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    QString text;
    for (ssize_t i = 0; i < n && bytes[i] != '\n' && bytes[i] != '\r'; ++i) {
        const unsigned char c = static_cast<unsigned char>(bytes[i]);
        text += c >= 0x20 && c < 0x7f ? QChar(c) : QChar(u'?');
    }
    return text.trimmed();
}

// The count of first holds in the lock file's second line (0 when it has none).
qint64 writerLockPlace(int fd) {
    char bytes[2 * kWriterHolderBytes + 32];
    const ssize_t n = ::pread(fd, bytes, sizeof bytes, 0);
    if (n <= 0) return 0;
    const QByteArrayList lines = QByteArray(bytes, n).split('\n');
    bool ok = false;
    const qint64 place = lines.value(1).trimmed().toLongLong(&ok);
    return ok && place >= 0 ? place : 0;
}

// The count after `place`: it holds at its largest value rather than turn negative.
qint64 nextPlace(qint64 place) {
    return place < std::numeric_limits<qint64>::max() ? place + 1 : place;
}

}  // namespace

// The lock of one folder as this process holds it.
struct WriterLock::Shared {
    dev_t device = 0;
    ino_t inode = 0;
    int fd = -1;
    bool byFlock = false;  // a file system without byte locks: the whole file's lock instead
    int holds = 0;
    bool tell = false;     // ends of left changes wait to be told once it is let go
    qint64 place = -1;     // the count of first holds, this one's included
};

namespace {
std::list<WriterLock::Shared*>& heldWriterLocks() {
    static std::list<WriterLock::Shared*> all;
    return all;
}
}  // namespace

WriterLock::Installed WriterLock::install(SetUp setUp) {
    WriterLockState& s = writerLockState();
    s.clock = setUp.clock;
    s.waitMs = setUp.waitMs;
    s.holder = setUp.holder;
    s.endedToTell = std::move(setUp.endedToTell);
    s.unattended = setUp.unattended;
    s.busyMet = false;
    Installed token;
    token.m_active = true;
    token.m_context = std::make_unique<QObject>();
    s.context = token.m_context.get();
    return token;
}

WriterLock::Installed::~Installed() {
    if (m_active) writerLockState() = WriterLockState{};
}

WriterLock::Installed::Installed(Installed&& o) noexcept
    : m_active(std::exchange(o.m_active, false)), m_context(std::move(o.m_context)) {}

WriterLock::Installed& WriterLock::Installed::operator=(Installed&& o) noexcept {
    if (this != &o) {
        if (m_active) writerLockState() = WriterLockState{};
        m_active = std::exchange(o.m_active, false);
        m_context = std::move(o.m_context);
    }
    return *this;
}

WriterLock::WriterLock(WriterLock&& o) noexcept : m_key(std::exchange(o.m_key, nullptr)) {}

WriterLock& WriterLock::operator=(WriterLock&& o) noexcept {
    if (this != &o) {
        release();
        m_key = std::exchange(o.m_key, nullptr);
    }
    return *this;
}

Status WriterLock::take(const QString& folder, bool wait) {
    if (m_key) return success();
    struct stat dir {};
    if (::stat(QFile::encodeName(folder).constData(), &dir) != 0)
        return failure(Fault::WriteFailed, folder + QLatin1String(": ") + writerLockReason(errno));
    for (Shared* s : heldWriterLocks()) {
        if (s->device == dir.st_dev && s->inode == dir.st_ino) {
            ++s->holds;
            m_key = s;
            return success();
        }
    }
    QString why;
    const int fd = openWriterLockFile(folder, why);
    if (fd == -2) {
        auto* s = new Shared{dir.st_dev, dir.st_ino, -1, false, 1, false, -1};
        heldWriterLocks().push_back(s);
        m_key = s;
        return success();
    }
    if (fd < 0) return failure(Fault::WriteFailed, why);
    WriterLockState& setUp = writerLockState();
    // A run nobody attends waits for a busy folder once: each later wait would only hold it up again.
    if (setUp.busyMet) wait = false;
    bool byFlock = false, exclusive = true;
    for (int waited = 0;;) {
        ByteLock got = writerLockByte(fd, 0, F_WRLCK);
        if (got == ByteLock::Unsupported) {
            byFlock = true;
            got = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? ByteLock::Taken : errno == EWOULDBLOCK ? ByteLock::Busy : ByteLock::Failed;
            // Neither kind of lock: one writer at a time cannot be kept, and changes go on as they did before.
            if (got == ByteLock::Failed && (errno == ENOLCK || errno == EOPNOTSUPP || errno == EINVAL)) {
                got = ByteLock::Taken;
                exclusive = false;
            }
        }
        if (got == ByteLock::Taken) break;
        const QString path = folder + QLatin1Char('/') + QLatin1String(kFileName);
        if (got == ByteLock::Failed) {
            const int e = errno;
            ::close(fd);
            return failure(Fault::WriteFailed, path + QLatin1String(": ") + writerLockReason(e));
        }
        if (!wait || !setUp.clock || waited >= setUp.waitMs) {
            const QString holder = writerLockHolder(fd);
            ::close(fd);
            if (wait && setUp.clock && setUp.unattended) setUp.busyMet = true;
            return failure(Fault::Busy,
                           QStringLiteral("file di dati in modifica da un altro programma (%1)%2 (%3)")
                               .arg(holder.isEmpty() ? QStringLiteral("detentore sconosciuto") : holder,
                                    waited > 0 ? QStringLiteral(" da piu' di %1 secondi").arg(waited / 1000) : QString(),
                                    path));
        }
        Wait(*setUp.clock, kWriterRetryMs);
        waited += kWriterRetryMs;
    }
    // The first hold of the process: what runs now gone left half done is ended before this change reads anything.
    // The new versions killed runs left beside the files are a start's to sweep (it reads the backup folders through):
    // a change's hold costs one look at the folder. A left change that stays (it cannot be ended whole here) stops
    // this one: told, and the lock let go.
    const qint64 before = writerLockPlace(fd);
    bool tell = false;
    if (const auto left = ChangeJournal::endLeftChangesQueued(folder, exclusive, &tell); !left.ok()) {
        if (byFlock) ::flock(fd, LOCK_UN);
        else writerLockByte(fd, 0, F_UNLCK);
        ::close(fd);
        if (tell && setUp.endedToTell && setUp.context) QTimer::singleShot(0, setUp.context, setUp.endedToTell);
        return left;
    }
    // Who holds it now, for whoever waits (its first line, in place of any line a killed holder left, and believed
    // while the byte locked after it is held), and the count of first holds (its second): written whole and then cut
    // to its length, so a kill between the two leaves both lines.
    const QByteArray text = setUp.holder.toUtf8().left(kWriterHolderBytes - 2) + "\r\n" + QByteArray::number(nextPlace(before)) + "\r\n";
    if (::pwrite(fd, text.constData(), size_t(text.size()), 0) == text.size()) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, off_t(text.size()));
        if (!setUp.holder.isEmpty() && !byFlock) writerLockByte(fd, kHolderLineByte, F_WRLCK);
    }
    auto* s = new Shared{dir.st_dev, dir.st_ino, fd, byFlock, 1, tell, nextPlace(before)};
    heldWriterLocks().push_back(s);
    m_key = s;
    return success();
}

qint64 WriterLock::place() const { return m_key ? m_key->place : -1; }

qint64 WriterLock::changesSoFar(int folder) {
    const int fd = ::openat(folder, kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    const qint64 place = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) ? writerLockPlace(fd) : -1;
    ::close(fd);
    return place;
}

void WriterLock::release() {
    Shared* s = std::exchange(m_key, nullptr);
    if (!s || --s->holds > 0) return;
    heldWriterLocks().remove(s);
    if (s->fd >= 0) {
        // The line's byte goes while the lock is still held: nobody is told of a holder that has let go. The line
        // itself stays (its bytes are no change's: a kill after a change's end leaves the change whole), believed by
        // nobody until the next holder writes its own.
        if (s->byFlock) {
            ::flock(s->fd, LOCK_UN);
        } else {
            writerLockByte(s->fd, kHolderLineByte, F_UNLCK);
            writerLockByte(s->fd, 0, F_UNLCK);
        }
        ::close(s->fd);
    }
    const WriterLockState& setUp = writerLockState();
    if (s->tell && setUp.endedToTell && setUp.context) QTimer::singleShot(0, setUp.context, setUp.endedToTell);
    delete s;
}

bool WriterLock::busyFolderMet() { return writerLockState().busyMet; }

SiteLock::~SiteLock() { release(); }

Status SiteLock::take(const QString& folder, const QString& site) {
    release();
    QString why;
    const int fd = openWriterLockFile(folder, why);
    if (fd == -2) return success();  // nothing can be stored from this account: the download tells it
    if (fd < 0) return failure(Fault::WriteFailed, why);
    // A byte of the site's own past the writer's byte 0, from its name: two sites sharing one is a chance of one
    // in a thousand million, and costs only a skipped download.
    const QByteArray digest = QCryptographicHash::hash(site.toUtf8(), QCryptographicHash::Sha256);
    const quint32 n = (quint32(quint8(digest[0])) << 24 | quint32(quint8(digest[1])) << 16 |
                       quint32(quint8(digest[2])) << 8 | quint32(quint8(digest[3]))) & 0x3fffffffu;
    switch (writerLockByte(fd, off_t(n) + 1, F_WRLCK)) {
    case ByteLock::Taken:
        m_fd = fd;
        return success();
    case ByteLock::Unsupported:
        // No byte locks: the site is downloaded without the exclusion, as before.
        ::close(fd);
        return success();
    case ByteLock::Busy:
        ::close(fd);
        return failure(Fault::Busy, site + QStringLiteral(": scarico gia' in corso in un altro programma"));
    case ByteLock::Failed:
        break;
    }
    const int e = errno;
    ::close(fd);
    return failure(Fault::WriteFailed, folder + QLatin1Char('/') + QLatin1String(WriterLock::kFileName) +
                                           QLatin1String(": ") + writerLockReason(e));
}

void SiteLock::release() {
    if (m_fd < 0) return;
    ::close(m_fd);  // an open file's byte locks go with it
    m_fd = -1;
}

}  // namespace platform
