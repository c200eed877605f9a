/*
 * Gives a test its own temporary folder as the process's current directory, and compares the
 * folder's contents between two moments. The constructor chooses a place, creates the folder and
 * moves into it; the destructor moves back. The comparisons all rest on snapshot(), which reads
 * every listed file whole into a map sorted by relative path. The current directory belongs to the
 * whole process, so objects that live at the same time must end in the reverse order of their
 * making.
 */
#include "TempWorkFolder.h"

#include "platform/WriterLock.h"
#include "platform/AtomicFile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <sys/stat.h>

#include <algorithm>
#include <stdexcept>

namespace support {

namespace {
// Whether every account can pass through each folder on the way to `path`.
bool everyAccountPasses(const QString& path) {
    // For /tmp/a this checks /tmp/a, /tmp and then /, and the first folder that lacks the execute
    // bit for others, or cannot be examined, ends the walk with false.
    for (QString at = QDir(path).absolutePath();; at = QFileInfo(at).absolutePath()) {
        struct stat st {};
        if (::stat(QFile::encodeName(at).constData(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (at == QLatin1String("/")) return true;
    }
}
}  // namespace

QString TempWorkFolder::templateFor(Reach reach) {
    const QString app = QCoreApplication::applicationName();
    const QString name = QLatin1Char('/') + (app.isEmpty() ? QStringLiteral("qt_temp") : app) + QStringLiteral("-XXXXXX");
    // Only the folders above the new one are judged here. The usual temporary folder is preferred,
    // and the shared ones are tried only when another account could not get through to it.
    if (reach == Reach::ThisAccount || everyAccountPasses(QDir::tempPath())) return QDir::tempPath() + name;
    for (const char* shared : {"/tmp", "/var/tmp"})
        if (everyAccountPasses(QLatin1String(shared))) return QLatin1String(shared) + name;
    return QDir::tempPath() + name;
}

TempWorkFolder::TempWorkFolder(Reach reach)
    : m_dir(templateFor(reach)), m_previous(QDir::currentPath()), m_folder(m_dir.path()) {
    // This must come before the move: the destructor does not run after a throwing constructor, so
    // nothing would move the process back.
    if (!m_dir.isValid()) throw std::runtime_error("cannot create a temporary folder");
    QDir::setCurrent(m_dir.path());
}

// The body runs before the members are destroyed, so the process has left the folder by the time
// m_dir removes it.
TempWorkFolder::~TempWorkFolder() { QDir::setCurrent(m_previous); }

void TempWorkFolder::write(const QString& name, const QByteArray& bytes) const {
    const QString p = file(name);
    // A name such as "a/b.txt" may point into a subfolder that does not exist yet.
    QDir().mkpath(QFileInfo(p).absolutePath());
    QFile f(p);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write fixture file");
}

std::map<QString, QByteArray> TempWorkFolder::settledSnapshot(const QStringList& except) const {
    auto files = snapshot(except);
    // The mark is looked for in the whole relative path, so files inside a folder that carries it
    // drop out too.
    std::erase_if(files, [](const auto& f) { return f.first.contains(QLatin1String(platform::kNewVersionMark)); });
    return files;
}

QStringList TempWorkFolder::leftCopies() const {
    QStringList left;
    // The journal prefix is tested on the last part of the path only: "sub/wvfchange-1" is matched
    // by its "wvfchange-1".
    for (const auto& [name, bytes] : snapshot())
        if (name.contains(QLatin1String(platform::kNewVersionMark)) ||
            name.section(u'/', -1).startsWith(QLatin1String("wvfchange-")) ||
            name.endsWith(QLatin1String(".bak")) || name.endsWith(QLatin1String(".part")))
            left.append(name);
    return left;
}

std::map<QString, QByteArray> TempWorkFolder::snapshot(const QStringList& except) const {
    std::map<QString, QByteArray> files;
    const QDir root(path());
    // Hidden brings in the dot files, which a listing without it would pass over.
    QDirIterator it(path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = root.relativeFilePath(it.next());
        // The writer lock's file, made by the first change: the programs' own, never a data file.
        if (name == QLatin1String(platform::WriterLock::kFileName)) continue;
        // The secret that seals an account's change journals, made by the first change likewise.
        if (name.startsWith(QLatin1String("wvfsigillo-")) && name.endsWith(QLatin1String(".chiave"))) continue;
        // With "tmp/" in `except`, "TMP/a.txt" is left out as well; "tmp" without the slash
        // matches only a file of exactly that name.
        const bool left = std::any_of(except.begin(), except.end(), [&name](const QString& e) {
            return e.endsWith(u'/') ? name.startsWith(e, Qt::CaseInsensitive) : name.compare(e, Qt::CaseInsensitive) == 0;
        });
        if (left) continue;
        QFile f(it.filePath());
        // An unreadable file keeps its place in the map, so a comparison does not take it for
        // gone.
        files[name] = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
    }
    return files;
}

// Pass the same `except` that `before` was taken with: a name left out only now is reported as
// gone. Made and changed files come first in name order, then the gone ones.
QStringList TempWorkFolder::changedSince(const std::map<QString, QByteArray>& before, const QStringList& except) const {
    const auto now = snapshot(except);
    QStringList changed;
    for (const auto& [name, bytes] : now) {
        const auto was = before.find(name);
        if (was == before.end()) changed.append(name + QStringLiteral(" (made)"));
        else if (was->second != bytes) changed.append(name);
    }
    for (const auto& [name, bytes] : before)
        if (!now.count(name)) changed.append(name + QStringLiteral(" (gone)"));
    return changed;
}

// A file that cannot be opened reads as empty, like a file of no bytes; exists() tells a missing
// one apart.
QByteArray TempWorkFolder::read(const QString& name) const {
    QFile f(file(name));
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.readAll();
}

bool TempWorkFolder::exists(const QString& name) const { return QFileInfo::exists(file(name)); }

QString fixturePath(const QString& relative) {
    return QStringLiteral(WVF_FIXTURES_DIR) + QLatin1Char('/') + relative;
}

void TempWorkFolder::copyFixture(const QString& relative, const QString& name) const {
    QFile f(fixturePath(relative));
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("missing fixture");
    write(name, f.readAll());
}

}  // namespace support
