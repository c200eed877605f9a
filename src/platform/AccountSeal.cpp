#include "platform/AccountSeal.h"

#include "platform/AtomicFile.h"

#include <QtCore/QFile>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <list>
#include <utility>

namespace platform {

namespace {

QString sealReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The secret read through the open file `fd`: a regular file of this account that no other account can read or
// write, of exactly the secret's length.
QByteArray secretOf(int fd, QString& why) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = sealReason();
        return {};
    }
    if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) || st.st_size != AccountSeal::kKeyBytes) {
        why = QStringLiteral("non e' un file di questo account leggibile solo da esso, lungo %1 byte").arg(AccountSeal::kKeyBytes);
        return {};
    }
    QByteArray key(AccountSeal::kKeyBytes, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < key.size()) {
        const ssize_t n = ::pread(fd, key.data() + got, size_t(key.size() - got), off_t(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            why = n < 0 ? sealReason() : QStringLiteral("file troncato");
            return {};
        }
        got += n;
    }
    return key;
}

// A new secret made beside its name and linked to it, so a run of the same account that looks meanwhile finds
// either none or the whole one; the secret of the run that linked first wins.
bool makeSecret(int folder, const QByteArray& keyFile, QString& why) {
    // Named as a new version of the secret and held while it is written, so a kill leaves nothing a start's sweep
    // does not take; made readable by this account alone from the first byte.
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        temp = keyFile + kNewVersionMark;
        for (int i = 0; i < 8; ++i) temp += kChars[QRandomGenerator::system()->bounded(36)];
        fd = ::openat(folder, temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        why = sealReason();
        return false;
    }
    ::flock(fd, LOCK_EX | LOCK_NB);
    quint32 words[AccountSeal::kKeyBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray key(reinterpret_cast<const char*>(words), sizeof words);
    // Readable by its account alone whatever the folder gives new files (a set-group-ID folder gives only its group).
    const bool written = ::fchmod(fd, 0600) == 0 && ::write(fd, key.constData(), size_t(key.size())) == key.size() &&
                         ::fsync(fd) == 0;
    if (!written) why = sealReason();
    const bool linked = written && (::linkat(folder, temp.constData(), folder, keyFile.constData(), 0) == 0 || errno == EEXIST);
    if (written && !linked) why = sealReason();
    ::unlinkat(folder, temp.constData(), 0);
    ::close(fd);
    if (linked) ::fsync(folder);
    return linked;
}

}  // namespace

QString AccountSeal::keyFileName() {
    return QStringLiteral("wvfsigillo-%1.chiave").arg(quint64(::geteuid()));
}

const AccountSeal& AccountSeal::forFolder(int folder) {
    // Read each time it is asked for (once per change: a 32-byte file), so a removed or replaced secret is seen at
    // once. Every seal handed out stays, unchanged (a journal keeps its own to the end of its change).
    static std::list<AccountSeal> kept;
    AccountSeal s;
    const QByteArray keyFile = QFile::encodeName(keyFileName());
    QString why;
    for (int attempt = 0; attempt < 2 && !s.usable(); ++attempt) {
        const int fd = ::openat(folder, keyFile.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            s.m_key = secretOf(fd, why);
            ::close(fd);
            break;
        }
        if (errno != ENOENT) {
            why = errno == ELOOP ? QStringLiteral("al suo posto c'e' un collegamento simbolico, non seguito") : sealReason();
            break;
        }
        if (!makeSecret(folder, keyFile, why)) break;
    }
    if (!s.usable()) s.m_why = keyFileName() + QLatin1String(": ") + why;
    for (const AccountSeal& k : kept)
        if (k.m_key == s.m_key && k.m_why == s.m_why) return k;
    kept.push_back(std::move(s));
    return kept.back();
}

QByteArray AccountSeal::seal(QByteArrayView bytes) const {
    if (!usable()) return {};
    return QMessageAuthenticationCode::hash(bytes.toByteArray(), m_key, QCryptographicHash::Sha256).toHex();
}

bool AccountSeal::holds(QByteArrayView bytes, QByteArrayView seal) const {
    if (!usable() || seal.size() != kSealChars) return false;
    const QByteArray expected = this->seal(bytes);
    unsigned char diff = 0;
    for (qsizetype i = 0; i < kSealChars; ++i) diff |= static_cast<unsigned char>(expected[i] ^ seal[i]);
    return diff == 0;
}

}  // namespace platform
