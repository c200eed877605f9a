// How a left journal is read, and how a start knows its own account's run wrote it.
#include "platform/JournalParts.h"

#include "platform/AtomicFile.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QHash>
#include <QtCore/QMultiHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <dirent.h>
#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>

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

namespace {

// A number as the journal writes it: digits alone, at most `most`. Anything else ("4x", "x4", "", "-4", a number
// past its field's range) is no number, and the line is no line of a journal.
std::optional<quint64> digits(QByteArrayView text, quint64 most) {
    if (text.isEmpty() || text.size() > 20) return std::nullopt;
    quint64 value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const quint64 digit = quint64(c - '0');
        if (value > (most - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

constexpr quint64 kMostLength = quint64(std::numeric_limits<qint64>::max());
constexpr quint64 kMostIdentity = std::numeric_limits<quint64>::max();

}  // namespace

// The plan of the journal `journal` (its file name) from its bytes; `refused` says why it may not be applied. Every
// line is read strictly (each field there, each number all digits within its range): a journal with one line it
// cannot take is refused whole. In one pass: each "L" line finds its append by name at once.
Plan parse(const QByteArray& bytes, const QString& journal) {
    static const QRegularExpression newVersion(QStringLiteral("\\A(.+)") + QLatin1String(kNewVersionPattern));
    static const QRegularExpression keptCopy(QStringLiteral("\\A(.+)\\.k[0-9]+\\z"));
    Plan plan;
    QMultiHash<QString, qsizetype> newVersions;  // the R steps by their new version, for the X lines that drop one
    QHash<QString, qsizetype> appends;           // the last A step of each file, for the L lines that bound it
    const auto refuse = [&plan](const QString& why) {
        if (plan.refused.isEmpty()) plan.refused = why;
    };
    // Only whole lines: the one a kill cut short was never synced as a step.
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0) return plan;
    qsizetype from = 0;
    while (from <= end) {
        const qsizetype to = bytes.indexOf('\n', from);
        const QByteArray line = unsealed(bytes.sliced(from, to - from));
        from = to + 1;
        const QByteArrayList f = line.split('\t');
        const QByteArray& k = f.first();
        const qsizetype n = f.size();
        bool good = true;
        // Field `i` as a number of at most `most`; a field that is none makes the line bad.
        const auto number = [&](qsizetype i, quint64 most) -> quint64 {
            const auto v = i < n ? digits(f[i], most) : std::nullopt;
            if (!v) good = false;
            return v.value_or(0);
        };
        const auto flag = [&](qsizetype i) {
            if (i >= n || (f[i] != "0" && f[i] != "1")) good = false;
            return i < n && f[i] == "1";
        };
        const auto identity = [&](Step& s, qsizetype i) {
            if (n > i) {
                s.device = number(i, kMostIdentity);
                s.inode = number(i + 1, kMostIdentity);
            }
        };
        if (k == "C" && (n == 2 || n == 4 || n == 5 || n == 6)) {
            plan.what = shown(unfield(f[1]));
            // Its place among the folder's changes, its folder and that folder's device (a journal before them notes
            // none), and whether it notes the length of every append (one before that notes none).
            if (n >= 4) {
                if (f[2] != "-1") plan.place = qint64(number(2, kMostLength));
                plan.folder = number(3, kMostIdentity);
            }
            if (n >= 5) plan.folderDevice = number(4, kMostIdentity);
            if (n == 6) {
                good = good && f[5] == "L";
                plan.lengthsNoted = true;
            }
        } else if (k == "A" && (n == 4 || n == 6)) {
            Step s{'A', flag(1), qint64(number(2, kMostLength)), -1, unfield(f[3]), {}, false};
            identity(s, 4);
            // Where every append notes its length, an append that noted none wrote nothing.
            if (plan.lengthsNoted) s.bound = s.size;
            if (!good) refuse(QStringLiteral("riga non valida: ") + shown(QString::fromLatin1(line)));
            else if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (s.existed && s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            appends.insert(s.name, plan.steps.size());
            plan.steps.append(s);
        } else if (k == "K" && (n == 4 || n == 6 || n == 8)) {
            Step s{'K', flag(1), 0, -1, unfield(f[3]), unfield(f[2]), false};
            identity(s, 4);
            if (n == 8) {
                s.fileDevice = number(6, kMostIdentity);
                s.fileInode = number(7, kMostIdentity);
            }
            const auto copy = keptCopy.match(s.other);
            if (!good) refuse(QStringLiteral("riga non valida: ") + shown(QString::fromLatin1(line)));
            else if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (!copy.hasMatch() || copy.captured(1) != journal) good = false;
            else if (s.existed && s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            plan.steps.append(s);
        } else if (k == "R" && (n == 3 || n == 5)) {
            Step s{'R', false, 0, -1, unfield(f[2]), unfield(f[1]), false};
            identity(s, 3);
            const auto made = newVersion.match(s.other);
            if (!good) refuse(QStringLiteral("riga non valida: ") + shown(QString::fromLatin1(line)));
            else if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (!made.hasMatch() || made.captured(1) != s.name) good = false;
            else if (s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            newVersions.insert(s.other, plan.steps.size());
            plan.steps.append(s);
        } else if (k == "L" && n == 3) {
            // The longest an append of the change can make its file, noted before the bytes go in.
            const qint64 length = qint64(number(2, kMostLength));
            const auto appended = appends.constFind(unfield(f[1]));
            if (appended == appends.cend()) {
                good = false;
            } else {
                Step& s = plan.steps[*appended];
                s.bound = std::max(s.bound, std::max(length, s.size));
            }
        } else if (k == "X" && n == 2) {
            const QList<qsizetype> made = newVersions.values(unfield(f[1]));
            for (const qsizetype i : made) plan.steps[i].dropped = true;
            if (made.isEmpty()) good = false;
        } else if (k == "D" && (n == 1 || n == 2)) {
            plan.decided = true;
            plan.note = n == 2 ? shown(unfield(f[1]), false) : QString();
        } else if (k == "S" && n == 1) {
            plan.note.clear();
        } else if (k == "E" && n == 1) {
            plan.ended = true;
        } else {
            good = false;
        }
        if (!good) refuse(QStringLiteral("riga non valida: ") + shown(QString::fromLatin1(line)));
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
