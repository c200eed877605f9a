#include "platform/PrivateFolder.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <cerrno>
#include <cstring>
#include <cstdlib>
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
    const QString what = QStringLiteral(" (owner %1, mode %2)")
                             .arg(st.st_uid)
                             .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, QLatin1Char('0')));
    if (!S_ISDIR(st.st_mode)) return failure(Fault::Refused, dir + QLatin1String(" is not a folder") + what);
    if (st.st_uid != ::geteuid()) return failure(Fault::Refused, dir + QLatin1String(" belongs to another account") + what);
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return failure(Fault::Refused, dir + QLatin1String(" can be written by other accounts") + what);
    return success();
}

Result<QString> freshPrivateFolder(const QString& refused) {
    QString dir = refused;
    while (dir.size() > 1 && dir.endsWith(QLatin1Char('/'))) dir.chop(1);
    QByteArray pattern = QFile::encodeName(dir) + "-XXXXXX";
    // Made here with mode 0700 under a name nobody could know before: nothing planted is ever used.
    if (::mkdtemp(pattern.data()) == nullptr)
        return failure(Fault::OpenFailed, QFile::decodeName(pattern) + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    return QFile::decodeName(pattern) + QLatin1Char('/');
}

}  // namespace platform
