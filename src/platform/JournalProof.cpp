// How a left journal is read, and how a start knows its own account's run wrote it.
#include "platform/JournalParts.h"

#include "platform/AtomicFile.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QMultiHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::journal {

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
QByteArray field(const QString& s) { return QUrl::toPercentEncoding(s); }
QString unfield(const QByteArray& s) { return QUrl::fromPercentEncoding(s); }

// The first link binds the journal's own file and name and the folder it was written in, so the same bytes in another
// file (even one this account's run wrote) or in another working folder prove nothing; with the secret kept in the
// working folder, every station of the account proves it. Inodes only: a network file system gives each station
// its own device numbers for the same file.
QByteArray sealStart(const AccountSeal& seal, int fd, int root, const QString& name) {
    struct statx sx {};
    struct stat folder {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0 || ::fstat(root, &folder) != 0) return {};
    const QByteArray btime = (sx.stx_mask & STATX_BTIME)
                                 ? QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' + QByteArray::number(sx.stx_btime.tv_nsec)
                                 : QByteArray("-");
    return seal.seal("wvfchange\t" + QByteArray::number(quint64(folder.st_ino)) + '\t' +
                     QByteArray::number(quint64(sx.stx_ino)) + '\t' + btime + '\t' + nameOf(name));
}

QByteArray unsealed(const QByteArray& line) {
    const qsizetype at = line.size() - kSealField;
    return at > 0 && line[at] == '\t' && line[at + 1] == '~' ? line.left(at) : line;
}

// A file of this account whose every whole line carries the seal that follows on from the one before it, from the
// first that binds this file (a line cut by a kill is no step and needs none).
QByteArray provenOwn(const AccountSeal& seal, const QByteArray& bytes, const struct stat& st, int fd, int root,
                     const QString& name) {
    if (st.st_uid != ::geteuid() || !seal.usable()) return {};
    QByteArray chain = sealStart(seal, fd, root, name);
    const qsizetype end = bytes.lastIndexOf('\n');
    if (chain.isEmpty() || end < 0) return {};
    for (const QByteArray& line : bytes.left(end).split('\n')) {
        const QByteArray text = unsealed(line);
        if (text.size() == line.size()) return {};
        const QByteArrayView given = QByteArrayView(line).sliced(text.size() + 2);
        if (!seal.holds(chain + text, given)) return {};
        chain = given.toByteArray();
    }
    return chain;
}

// What a start shows of a journal's own words: a line of it, not a page; in a name, line breaks and other control
// characters are shown as "?" (a note keeps its lines).
QString shown(const QString& text, bool oneLine) {
    QString line = text.size() > 300 ? text.left(300) + QStringLiteral("...") : text;
    for (QChar& c : line)
        if (oneLine && c.category() == QChar::Other_Control) c = QLatin1Char('?');
    return line;
}

// The plan of the journal `journal` (its file name) from its bytes; `refused` says why it may not be applied.
Plan parse(const QByteArray& bytes, const QString& journal) {
    static const QRegularExpression newVersion(QStringLiteral("\\A(.+)") + QLatin1String(kNewVersionPattern));
    static const QRegularExpression keptCopy(QStringLiteral("\\A(.+)\\.k[0-9]+\\z"));
    Plan plan;
    QMultiHash<QString, qsizetype> newVersions;  // the R steps by their new version, for the X lines that drop one
    const auto refuse = [&plan](const QString& why) {
        if (plan.refused.isEmpty()) plan.refused = why;
    };
    // Only whole lines: the one a kill cut short was never synced as a step.
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0) return plan;
    for (const QByteArray& sealed : bytes.left(end).split('\n')) {
        const QByteArray line = unsealed(sealed);
        const QByteArrayList f = line.split('\t');
        const QByteArray& k = f.first();
        const auto number = [&f](int i) { return f.value(i).toULongLong(); };
        const QString bad = QStringLiteral("riga non valida: ") + shown(QString::fromLatin1(line));
        if (k == "C" && f.size() >= 2) {
            plan.what = shown(unfield(f[1]));
            // Its place among the folder's changes and its folder (a journal before them notes neither).
            bool placed = false, foldered = false;
            const qint64 place = f.value(2).toLongLong(&placed);
            const quint64 folder = f.value(3).toULongLong(&foldered);
            if (placed && place >= 0) plan.place = place;
            if (foldered) plan.folder = folder;
            bool deviced = false;
            const quint64 device = f.value(4).toULongLong(&deviced);
            if (deviced) plan.folderDevice = device;
        } else if (k == "A" && f.size() >= 4) {
            Step s{'A', f[1] == "1", f[2].toLongLong(), -1, unfield(f[3]), {}, false, number(4), number(5)};
            if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (s.size < 0) refuse(bad);
            else if (s.existed && s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            plan.steps.append(s);
        } else if (k == "K" && f.size() >= 4) {
            Step s{'K', f[1] == "1", 0, -1, unfield(f[3]), unfield(f[2]), false, number(4), number(5), number(6), number(7)};
            const auto copy = keptCopy.match(s.other);
            if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (!copy.hasMatch() || copy.captured(1) != journal) refuse(bad);
            else if (s.existed && s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            plan.steps.append(s);
        } else if (k == "R" && f.size() >= 3) {
            Step s{'R', false, 0, -1, unfield(f[2]), unfield(f[1]), false, number(3), number(4)};
            const auto made = newVersion.match(s.other);
            if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (!made.hasMatch() || made.captured(1) != s.name) refuse(bad);
            else if (s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            newVersions.insert(s.other, plan.steps.size());
            plan.steps.append(s);
        } else if (k == "L" && f.size() >= 3) {
            // The longest an append of the change can make its file, noted before the bytes go in.
            bool ok = false;
            const qint64 length = f[2].toLongLong(&ok);
            const QString name = unfield(f[1]);
            Step* appended = nullptr;
            for (Step& s : plan.steps)
                if (s.kind == 'A' && s.name == name) appended = &s;
            if (!ok || length < 0 || !appended) refuse(bad);
            else appended->bound = std::max(appended->bound, std::max(length, appended->size));
        } else if (k == "X" && f.size() >= 2) {
            const QList<qsizetype> made = newVersions.values(unfield(f[1]));
            for (const qsizetype i : made) plan.steps[i].dropped = true;
            if (made.isEmpty()) refuse(bad);
        } else if (k == "D") {
            plan.decided = true;
            plan.note = f.size() >= 2 ? shown(unfield(f[1]), false) : QString();
        } else if (k == "S") {
            plan.note.clear();
        } else if (k == "E") {
            plan.ended = true;
        } else {
            refuse(bad);
        }
    }
    return plan;
}

// The journal's bytes through its descriptor, at most `limit` + 1 of them; a read that fails is an error, never the
// end of the journal.
Result<QByteArray> readJournal(int fd, qint64 limit) {
    QByteArray bytes;
    char block[1 << 14];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return failure(Fault::ReadFailed, errnoText());
        if (n == 0) return bytes;
        bytes.append(block, n);
        if (bytes.size() > limit) return bytes;
    }
}
// The names in the folder `root` that begin with `prefix`.
QStringList namesIn(int root, const QString& prefix) {
    QStringList names;
    DIR* dir = ::fdopendir(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    if (!dir) return names;
    ::rewinddir(dir);  // the copy of the descriptor shares its place in the folder with every other copy
    while (dirent* e = ::readdir(dir)) {
        const QString name = QFile::decodeName(e->d_name);
        if (name.startsWith(prefix)) names.append(name);
    }
    ::closedir(dir);
    return names;
}
}  // namespace platform::journal
