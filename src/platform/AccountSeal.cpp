#include "platform/AccountSeal.h"

#include "platform/AtomicFile.h"

#include <QtCore/QFile>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>
#include <QtCore/QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <list>
#include <utility>

namespace platform {

namespace {

QString sealReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Whether `st` is a secret of this account: a regular file of it that no other account can read or write, of exactly
// the secret's length.
bool ownSecret(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && !(st.st_mode & 077) && st.st_size == AccountSeal::kKeyBytes;
}

QString notOwnSecret() {
    return QStringLiteral("non e' un file di questo account leggibile solo da esso, lungo %1 byte").arg(AccountSeal::kKeyBytes);
}

// The secret read through the open file `fd` (empty, with `why`, when it is not one).
QByteArray secretOf(int fd, QString& why) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = sealReason();
        return {};
    }
    if (!ownSecret(st)) {
        why = notOwnSecret();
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

// What stands at a secret's name.
enum class At {
    Secret,  // this account's secret, read
    None,    // nothing
    Taken,   // another account's file or a symbolic link: this account may be unable to remove it
    Failed,  // a file of this account that is no usable secret, or one that could not be read (`why`)
};

At secretAt(int folder, const QByteArray& name, QByteArray& key, QString& why) {
    struct stat st {};
    if (::fstatat(folder, name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return At::None;
        why = sealReason();
        return At::Failed;
    }
    if (S_ISLNK(st.st_mode)) {
        why = QStringLiteral("al suo posto c'e' un collegamento simbolico, non seguito");
        return At::Taken;
    }
    if (st.st_uid != ::geteuid()) {
        why = QStringLiteral("appartiene a un altro account (proprietario %1)").arg(quint64(st.st_uid));
        return At::Taken;
    }
    // Looked at before it is opened, so nothing but a file of this account is ever opened; checked again through the
    // descriptor, since the name may have changed hands in between.
    if (!ownSecret(st)) {
        why = notOwnSecret();
        return At::Failed;
    }
    const int fd = ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return At::None;
        why = errno == ELOOP ? QStringLiteral("al suo posto c'e' un collegamento simbolico, non seguito") : sealReason();
        return errno == ELOOP || errno == EACCES ? At::Taken : At::Failed;
    }
    key = secretOf(fd, why);
    ::close(fd);
    return key.isEmpty() ? At::Failed : At::Secret;
}

// The secrets this account keeps at names of its own ("wvfsigillo-<account>-<random>.chiave", made where another
// account's file stands at the secret's name), by name. Only what this account (or the system's administrator) made
// can be a regular file of it: any other file there is passed over.
QList<std::pair<QByteArray, QByteArray>> ownSecretsElsewhere(int folder) {
    QList<std::pair<QByteArray, QByteArray>> found;  // name, secret
    // Built each time: the account is the process's effective one when it asks.
    const QRegularExpression ownName(QRegularExpression::anchoredPattern(
        QRegularExpression::escape(QStringLiteral("wvfsigillo-%1-").arg(quint64(::geteuid()))) +
        QStringLiteral("[a-z0-9]{16}\\.chiave")));
    DIR* dir = ::fdopendir(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (!dir) return found;
    ::rewinddir(dir);  // the copy of the descriptor shares its place in the folder with every other copy
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (!ownName.match(QString::fromLatin1(name)).hasMatch()) continue;
        QByteArray key;
        QString why;
        if (secretAt(::dirfd(dir), name, key, why) == At::Secret) found.append({name, key});
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end());
    return found;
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
    bool taken = false;
    QList<std::pair<QByteArray, QByteArray>> elsewhere;
    for (int attempt = 0; attempt < 2 && !s.usable(); ++attempt) {
        const At at = secretAt(folder, keyFile, s.m_key, why);
        if (at == At::Failed) break;
        if (at == At::Taken) {
            taken = true;
            break;
        }
        if (at == At::None) {
            // One kept elsewhere while another account's file stood here goes on: its journals stay proven.
            elsewhere = ownSecretsElsewhere(folder);
            if (!elsewhere.isEmpty()) break;
            if (!makeSecret(folder, keyFile, why)) break;
        }
    }
    // Another account's file at the secret's name, which in a folder with the sticky bit this account cannot remove:
    // the secret is kept at a name of this account's own making, that no other account can take in advance, found
    // again by every station as the file this account owns there.
    if (taken && (elsewhere = ownSecretsElsewhere(folder)).isEmpty()) {
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        QByteArray name = QFile::encodeName(QStringLiteral("wvfsigillo-%1-").arg(quint64(::geteuid())));
        for (int i = 0; i < 16; ++i) name += kChars[QRandomGenerator::system()->bounded(36)];
        name += ".chiave";
        QString madeWhy;
        if (makeSecret(folder, name, madeWhy)) elsewhere = ownSecretsElsewhere(folder);
        else why += QLatin1String("; ") + QFile::decodeName(name) + QLatin1String(": ") + madeWhy;
    }
    if (!elsewhere.isEmpty()) {
        // Every run picks the first by name, so all stations seal alike. Two runs of the account that found none at
        // the same moment each made one and sealed with it: any of the account's own still proves what it sealed.
        s.m_key = elsewhere.first().second;
        for (qsizetype i = 1; i < elsewhere.size(); ++i) s.m_others.append(elsewhere[i].second);
        if (taken)
            s.m_notice = keyFileName() + QLatin1String(": ") + why + QLatin1String("; sigillo tenuto in ") +
                         QFile::decodeName(elsewhere.first().first);
    }
    if (!s.usable()) s.m_why = keyFileName() + QLatin1String(": ") + why;
    for (const AccountSeal& k : kept)
        if (k.m_key == s.m_key && k.m_others == s.m_others && k.m_why == s.m_why && k.m_notice == s.m_notice) return k;
    kept.push_back(std::move(s));
    return kept.back();
}

QByteArray AccountSeal::seal(QByteArrayView bytes) const {
    if (!usable()) return {};
    return QMessageAuthenticationCode::hash(bytes.toByteArray(), m_key, QCryptographicHash::Sha256).toHex();
}

bool AccountSeal::holds(QByteArrayView bytes, QByteArrayView seal) const {
    if (!usable() || seal.size() != kSealChars) return false;
    bool held = false;
    for (const QByteArray& key : QList<QByteArray>{m_key} + m_others) {
        const QByteArray expected = QMessageAuthenticationCode::hash(bytes.toByteArray(), key, QCryptographicHash::Sha256).toHex();
        unsigned char diff = 0;
        for (qsizetype i = 0; i < kSealChars; ++i) diff |= static_cast<unsigned char>(expected[i] ^ seal[i]);
        held |= diff == 0;
    }
    return held;
}

}  // namespace platform
