#include "platform/AccountSeal.h"

#include "platform/PrivateFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMessageAuthenticationCode>
#include <QtCore/QRandomGenerator>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace platform {

namespace {

QString sealReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// The account's home from the account database when HOME is not set (a service start).
QString accountHome() {
    const QString home = QFile::decodeName(qgetenv("HOME"));
    if (QDir::isAbsolutePath(home)) return home;
    std::vector<char> buffer(16384);
    passwd pw {};
    passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
        return QFile::decodeName(found->pw_dir);
    return {};
}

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
bool makeSecret(int folder, QString& why) {
    char temp[] = "sigillo.nuovo-XXXXXX";
    int fd = -1;
    for (int attempt = 0; attempt < 10 && fd < 0; ++attempt) {
        static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
        for (int i = 0; i < 6; ++i) temp[sizeof temp - 7 + i] = kChars[QRandomGenerator::system()->bounded(36)];
        fd = ::openat(folder, temp, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        why = sealReason();
        return false;
    }
    quint32 words[AccountSeal::kKeyBytes / 4];
    QRandomGenerator::system()->fillRange(words);
    const QByteArray key(reinterpret_cast<const char*>(words), sizeof words);
    const bool written = ::write(fd, key.constData(), size_t(key.size())) == key.size() && ::fsync(fd) == 0;
    if (!written) why = sealReason();
    ::close(fd);
    const bool linked = written && (::linkat(folder, temp, folder, AccountSeal::kKeyFile, 0) == 0 || errno == EEXIST);
    if (written && !linked) why = sealReason();
    ::unlinkat(folder, temp, 0);
    if (linked) ::fsync(folder);
    return linked;
}

}  // namespace

QString AccountSeal::folderPath() {
    QString data = QFile::decodeName(qgetenv("XDG_DATA_HOME"));
    if (!QDir::isAbsolutePath(data)) {
        const QString home = accountHome();
        if (home.isEmpty()) return {};
        data = home + QStringLiteral("/.local/share");
    }
    return QDir::cleanPath(data) + QStringLiteral("/winvirfree");
}

const AccountSeal& AccountSeal::own() {
    static const AccountSeal seal = [] {
        AccountSeal s;
        const QString folder = folderPath();
        if (folder.isEmpty()) {
            s.m_why = QStringLiteral("nessuna cartella dei dati dell'account");
            return s;
        }
        QDir().mkpath(QFileInfo(folder).path());
        if (auto own = preparePrivateFolder(folder); !own.ok()) {
            s.m_why = own.error().detail;
            return s;
        }
        const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (dir < 0) {
            s.m_why = folder + QLatin1String(": ") + sealReason();
            return s;
        }
        const QString keyPath = folder + QLatin1Char('/') + QLatin1String(kKeyFile);
        QString why;
        for (int attempt = 0; attempt < 2 && !s.usable(); ++attempt) {
            const int fd = ::openat(dir, kKeyFile, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                s.m_key = secretOf(fd, why);
                ::close(fd);
                break;
            }
            if (errno != ENOENT) {
                why = sealReason();
                break;
            }
            if (!makeSecret(dir, why)) break;
        }
        ::close(dir);
        if (!s.usable()) s.m_why = keyPath + QLatin1String(": ") + why;
        return s;
    }();
    return seal;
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
