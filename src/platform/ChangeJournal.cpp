#include "platform/ChangeJournal.h"

#include "platform/AccountSeal.h"
#include "platform/AtomicFile.h"
#include "platform/FileMode.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QFile>
#include <QtCore/QMultiHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>
#include <utility>

namespace platform {

namespace {

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
QByteArray field(const QString& s) { return QUrl::toPercentEncoding(s); }
QString unfield(const QByteArray& s) { return QUrl::fromPercentEncoding(s); }
QByteArray nameOf(const QString& path) { return QFile::encodeName(path); }

// The reasons a start gives for what it does not touch: the program's own words, in the user's language.
const QString kOutside = QStringLiteral("nome fuori dalla cartella di lavoro");
const QString kLinkOnTheWay = QStringLiteral("collegamento simbolico nel percorso, non seguito");
const QString kLinkAtName = QString::fromUtf8(kSymbolicLinkRefused);
const QString kNoIdentity = QStringLiteral("passo senza l'identità del file");
const QString kNotRegular = QStringLiteral("non è un file regolare, non toccato");
const QString kAnotherFile = QStringLiteral("un altro file ora, non toccato");
const QString kNotWritable = QStringLiteral("l'account che ha scritto il giornale non poteva modificarlo, non toccato");
const QString kNotMade = QStringLiteral("non creato dall'operazione interrotta, non rimosso");

// An open descriptor, closed at the end of its scope.
struct Fd {
    int fd = -1;
    explicit Fd(int f = -1) : fd(f) {}
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    Fd(Fd&& o) noexcept : fd(std::exchange(o.fd, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        if (this != &o) {
            if (fd >= 0) ::close(fd);
            fd = std::exchange(o.fd, -1);
        }
        return *this;
    }
};

bool writeAll(int fd, const char* p, size_t n) {
    while (n > 0) {
        const ssize_t w = ::write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

// Whether `rel` is a name beneath the folder: components that are plain names, none empty, "." or "..".
bool plainRelative(const QString& rel) {
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QChar(0))) return false;
    for (const QString& part : rel.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

// Where a name of the folder lives: the folder that holds it, reached from `root` one component at a time without
// following a link, and its last component.
struct Place {
    Fd folder;
    QByteArray leaf;
    QString name;
    QString why;  // set when the name could not be reached
    bool ok() const { return folder.fd >= 0; }
};

Place placeOf(int root, const QString& rel) {
    Place p;
    p.name = rel;
    if (!plainRelative(rel)) {
        p.why = kOutside;
        return p;
    }
    const QStringList parts = rel.split(QLatin1Char('/'));
    Fd at(::fcntl(root, F_DUPFD_CLOEXEC, 0));
    for (qsizetype i = 0; at.fd >= 0 && i + 1 < parts.size(); ++i) {
        Fd next(::openat(at.fd, nameOf(parts[i]).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.fd < 0) {
            p.why = errno == ELOOP || errno == ENOTDIR ? kLinkOnTheWay : errnoText();
            return p;
        }
        at = std::move(next);
    }
    if (at.fd < 0) {
        p.why = errnoText();
        return p;
    }
    p.folder = std::move(at);
    p.leaf = nameOf(parts.last());
    return p;
}

// The entry itself, a link not followed: 0, or errno.
int entryOf(const Place& p, struct stat& st) {
    return ::fstatat(p.folder.fd, p.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool sameFile(const struct stat& st, quint64 device, quint64 inode) {
    return quint64(st.st_dev) == device && quint64(st.st_ino) == inode;
}

// Whom a journal's steps act for. A journal this account's own run is proven to have written (by the seal of its
// lines, see `provenOwn`) acts with all of this account's rights. Any other acts for no account in particular: only
// with what every member of the working folder's group may do (what every account may do when any account may write
// the folder). A journal's owner, mode or bytes prove nothing: this account's run may have written another account's
// bytes into a file of its own (a rewrite of a file that keeps its text), which that account then renamed.
struct Writer {
    std::optional<uid_t> account;
    std::optional<gid_t> group;  // a group the writer surely belongs to

    static Writer proven() { return {::geteuid(), ::getegid()}; }
    static Writer anyMemberOf(const struct stat& folder) {
        if (folder.st_mode & S_IWOTH) return {};
        return {std::nullopt, folder.st_gid};
    }
    bool unlimited() const { return account.has_value(); }
    bool owns(const struct stat& st) const { return account && st.st_uid == *account; }
};

// Whether `writer` could write the file `st` itself, as far as its mode tells: a start applies a journal it cannot
// prove with no more rights than any member of the group has.
bool writerMayWrite(const struct stat& st, const Writer& writer) {
    if (writer.unlimited()) return true;
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) && writer.group && st.st_gid == *writer.group;
}

// The seal that ends each line of a journal: "\t~" and the account's seal of the seal before it and the line. The
// first link binds the journal's own file (device, inode, birth time) and name, so the same bytes in another file,
// even one this account's run wrote, prove nothing.
constexpr qsizetype kSealField = 2 + AccountSeal::kSealChars;

QByteArray sealStart(int fd, const QString& name) {
    struct statx sx {};
    if (::statx(fd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &sx) != 0) return {};
    const QByteArray btime = (sx.stx_mask & STATX_BTIME)
                                 ? QByteArray::number(qint64(sx.stx_btime.tv_sec)) + '.' + QByteArray::number(sx.stx_btime.tv_nsec)
                                 : QByteArray("-");
    return AccountSeal::own().seal("wvfchange\t" + QByteArray::number(sx.stx_dev_major) + ':' +
                                   QByteArray::number(sx.stx_dev_minor) + '\t' + QByteArray::number(quint64(sx.stx_ino)) +
                                   '\t' + btime + '\t' + nameOf(name));
}

// A journal line without its seal.
QByteArray unsealed(const QByteArray& line) {
    const qsizetype at = line.size() - kSealField;
    return at > 0 && line[at] == '\t' && line[at + 1] == '~' ? line.left(at) : line;
}

// Whether this account's own run wrote the journal `bytes` (open as `fd`, named `name`): a file of this account
// whose every whole line carries the seal that follows on from the one before it, from the first that binds this
// file (a line cut by a kill is no step and needs none). The last seal when it did, for a line to follow on; empty
// when it is not proven.
QByteArray provenOwn(const QByteArray& bytes, const struct stat& st, int fd, const QString& name) {
    const AccountSeal& seal = AccountSeal::own();
    if (st.st_uid != ::geteuid() || !seal.usable()) return {};
    QByteArray chain = sealStart(fd, name);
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

// One step of a change as the journal notes it; names relative to the folder.
struct Step {
    char kind = 0;  // 'A' appended, 'K' kept, 'R' new version
    bool existed = false;
    qint64 size = 0;
    QString name;   // the data file
    QString other;  // the copy (K) or the new version (R)
    bool dropped = false;
    // The identity of the file the step touches: the file appended to (A), the kept copy (K), the new version (R).
    quint64 device = 0;
    quint64 inode = 0;
};

struct Plan {
    QString what;
    QList<Step> steps;
    bool decided = false;
    QString note;
    QString refused;  // why the journal is not applied at all
    bool ended = false;  // its run ended the change (finished or undone) before the journal's name went
};

// What a start shows of a journal's own words: a line of it, not a page; in a name, line breaks and other control
// characters are shown as "?" (a note keeps its lines).
QString shown(const QString& text, bool oneLine = true) {
    QString line = text.size() > 300 ? text.left(300) + QStringLiteral("...") : text;
    for (QChar& c : line)
        if (oneLine && c.category() == QChar::Other_Control) c = QLatin1Char('?');
    return line;
}

// The plan of the journal `journal` (its file name) from its bytes; `refused` says why it may not be applied.
Plan parse(const QByteArray& bytes, const QString& journal) {
    static const QRegularExpression newVersion(QStringLiteral("^(.+)") + QLatin1String(kNewVersionPattern));
    static const QRegularExpression keptCopy(QStringLiteral("^(.+)\\.k[0-9]+$"));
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
        } else if (k == "A" && f.size() >= 4) {
            Step s{'A', f[1] == "1", f[2].toLongLong(), unfield(f[3]), {}, false, number(4), number(5)};
            if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (s.size < 0) refuse(bad);
            else if (s.existed && s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            plan.steps.append(s);
        } else if (k == "K" && f.size() >= 4) {
            Step s{'K', f[1] == "1", 0, unfield(f[3]), unfield(f[2]), false, number(4), number(5)};
            const auto copy = keptCopy.match(s.other);
            if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (!copy.hasMatch() || copy.captured(1) != journal) refuse(bad);
            else if (s.existed && s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            plan.steps.append(s);
        } else if (k == "R" && f.size() >= 3) {
            Step s{'R', false, 0, unfield(f[2]), unfield(f[1]), false, number(3), number(4)};
            const auto made = newVersion.match(s.other);
            if (!plainRelative(s.name)) refuse(shown(s.name) + QLatin1String(": ") + kOutside);
            else if (!made.hasMatch() || made.captured(1) != s.name) refuse(bad);
            else if (s.inode == 0) refuse(shown(s.name) + QLatin1String(": ") + kNoIdentity);
            newVersions.insert(s.other, plan.steps.size());
            plan.steps.append(s);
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

// Carries out the steps of a plan beneath the folder `root`, with the rights of the account that wrote the journal.
class Applier {
public:
    Applier(int root, Writer writer) : m_root(root), m_writer(writer) {}

    // What could not be put back or in place; a long list is cut (a journal holds a few steps, a planted one any
    // number), with how many more failed.
    QStringList failed() const {
        QStringList all = m_failed;
        if (m_more > 0) all.append(QStringLiteral("... e altri %1 file").arg(m_more));
        return all;
    }

    // Every step taken back, the last first.
    void undo(const Plan& plan) {
        for (qsizetype i = plan.steps.size() - 1; i >= 0; --i) {
            const Step& s = plan.steps[i];
            if (s.kind == 'A') cutBack(s);
            else if (s.kind == 'K' && s.existed) putBack(s);
            else if (s.kind == 'K') removeMade(s.name);
            else if (s.kind == 'R') remove(s.other, s);
        }
    }

    // Every new version still waiting put in place, the kept copies let go.
    void finish(const Plan& plan) {
        for (const Step& s : plan.steps) {
            if (s.kind != 'R') continue;
            if (s.dropped) remove(s.other, s);
            else putInPlace(s);
        }
        forgetCopies(plan);
    }

    // The kept copies and the new versions, no longer needed.
    void forgetAll(const Plan& plan) {
        for (const Step& s : plan.steps)
            if (s.kind == 'R') remove(s.other, s);
        forgetCopies(plan);
    }

private:
    void fail(const QString& name, const QString& why) {
        if (m_failed.size() < kFailuresTold) m_failed.append(shown(name) + QLatin1String(": ") + why);
        else ++m_more;
    }

    // Whether the writer could add, remove or rename the entry `entry` (none: a name not there) in the folder `p`
    // holds: write on the folder and, where its sticky bit is set, the entry or the folder its own.
    bool mayChangeFolder(const Place& p, const struct stat* entry) const {
        if (m_writer.unlimited()) return true;
        struct stat dir {};
        if (::fstat(p.folder.fd, &dir) != 0 || !writerMayWrite(dir, m_writer)) return false;
        return !(dir.st_mode & S_ISVTX) || !entry || m_writer.owns(*entry) || m_writer.owns(dir);
    }
    // The same for the name `p` names, as it stands now.
    bool mayChangeName(const Place& p) const {
        struct stat st {};
        const bool there = entryOf(p, st) == 0;
        return mayChangeFolder(p, there ? &st : nullptr);
    }

    void forgetCopies(const Plan& plan) {
        for (const Step& s : plan.steps)
            if (s.kind == 'K' && s.existed) remove(s.other, s);
    }

    // The entry `name` when it is the file `s` names (a missing one is no failure: the step is done already).
    bool identified(const Place& p, const Step& s, bool& missing) {
        missing = false;
        if (!p.ok()) {
            fail(p.name, p.why);
            return false;
        }
        struct stat st {};
        if (const int e = entryOf(p, st); e != 0) {
            missing = e == ENOENT;
            if (!missing) fail(p.name, QString::fromLocal8Bit(std::strerror(e)));
            return false;
        }
        if (!sameFile(st, s.device, s.inode)) {
            fail(p.name, kAnotherFile);
            return false;
        }
        return true;
    }

    // Back to the length the step measured, through the file opened once, only when it is the file measured and
    // the journal's writer could write it; a file the change made is removed. Never lengthened: a file shorter
    // than the length noted has nothing of the change left.
    void cutBack(const Step& s) {
        if (!s.existed) return removeMade(s.name);
        const Place p = placeOf(m_root, s.name);
        if (!p.ok()) return fail(s.name, p.why);
        Fd fd(::openat(p.folder.fd, p.leaf.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (fd.fd < 0) return fail(s.name, errno == ELOOP ? kLinkAtName : errnoText() + QStringLiteral(" (non accorciato)"));
        struct stat st {};
        if (::fstat(fd.fd, &st) != 0) return fail(s.name, errnoText());
        if (!S_ISREG(st.st_mode)) return fail(s.name, kNotRegular);
        if (!sameFile(st, s.device, s.inode)) return fail(s.name, kAnotherFile);
        if (!writerMayWrite(st, m_writer)) return fail(s.name, kNotWritable);
        if (qint64(st.st_size) > s.size && ::ftruncate(fd.fd, off_t(s.size)) != 0) fail(s.name, errnoText());
    }

    // A file the change made: removed when a regular file stands at the name that the journal's writer owns.
    void removeMade(const QString& name) {
        const Place p = placeOf(m_root, name);
        if (!p.ok()) return fail(name, p.why);
        struct stat st {};
        if (const int e = entryOf(p, st); e != 0) {
            if (e != ENOENT) fail(name, QString::fromLocal8Bit(std::strerror(e)));
            return;
        }
        if (!S_ISREG(st.st_mode)) return;  // a link or a folder put there is not the change's
        if (!m_writer.owns(st)) return fail(name, kNotMade);
        if (!mayChangeFolder(p, &st)) return fail(name, kNotWritable);
        if (::unlinkat(p.folder.fd, p.leaf.constData(), 0) != 0 && errno != ENOENT) fail(name, errnoText());
    }

    // The kept old version renamed back over the file; when that fails the copy stays, for the user to put back.
    void putBack(const Step& s) {
        const Place copy = placeOf(m_root, s.other);
        bool missing = false;
        if (!identified(copy, s, missing)) return;  // gone: already back
        const Place p = placeOf(m_root, s.name);
        if (!p.ok()) return fail(s.name, p.why);
        // Still the kept file itself (the change never replaced it): a rename between two names of one file does
        // nothing, so the second name goes on its own.
        struct stat st {};
        const bool there = entryOf(p, st) == 0;
        if (there && sameFile(st, s.device, s.inode)) {
            if (::unlinkat(copy.folder.fd, copy.leaf.constData(), 0) != 0 && errno != ENOENT) fail(s.other, errnoText());
            return;
        }
        // A rename over the name: only where the writer could have made it itself.
        if (!mayChangeFolder(p, there ? &st : nullptr) || !mayChangeName(copy)) return fail(s.name, kNotWritable);
        if (::renameat(copy.folder.fd, copy.leaf.constData(), p.folder.fd, p.leaf.constData()) != 0)
            fail(s.name, errnoText() + QStringLiteral(" (versione precedente in ") + s.other + QLatin1Char(')'));
    }

    void putInPlace(const Step& s) {
        const Place made = placeOf(m_root, s.other);
        bool missing = false;
        if (!identified(made, s, missing)) return;  // gone: already in place
        const Place p = placeOf(m_root, s.name);
        if (!p.ok()) return fail(s.name, p.why);
        if (!mayChangeName(p) || !mayChangeName(made)) return fail(s.name, kNotWritable);
        if (::renameat(made.folder.fd, made.leaf.constData(), p.folder.fd, p.leaf.constData()) != 0) fail(s.name, errnoText());
    }

    // A copy or a new version of the change removed, only when it is the one the step made.
    void remove(const QString& name, const Step& s) {
        const Place p = placeOf(m_root, name);
        bool missing = false;
        if (!identified(p, s, missing)) return;
        if (!mayChangeName(p)) return fail(name, kNotWritable);
        if (::unlinkat(p.folder.fd, p.leaf.constData(), 0) != 0 && errno != ENOENT) fail(name, errnoText());
    }

    static constexpr qsizetype kFailuresTold = 20;

    int m_root;
    Writer m_writer;
    QStringList m_failed;
    qsizetype m_more = 0;
};

// A copy of the regular file `from` at the new file `to`, synced: where the file system cannot give a file a second
// name (or the system refuses one to an account that may read the file but not write it). Both looked up beneath
// the folder. The copy takes the file's permission bits and group, since an undo puts it back in the file's place:
// a copy the group could not read would take the file from the other accounts of the installation. A group this
// account cannot give makes no copy (the reason in errno).
bool copyFile(const Place& from, const Place& to) {
    Fd in(::openat(from.folder.fd, from.leaf.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (in.fd < 0 || ::fstat(in.fd, &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    Fd out(::openat(to.folder.fd, to.leaf.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (out.fd < 0) return false;
    if (!FileMode::of(st).giveTo(out.fd)) {
        const int why = errno;
        ::unlinkat(to.folder.fd, to.leaf.constData(), 0);
        errno = why;
        return false;
    }
    bool ok = true;
    char block[1 << 16];
    for (;;) {
        const ssize_t n = ::read(in.fd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeAll(out.fd, block, size_t(n))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out.fd) == 0;
    if (!ok) {
        const int why = errno;
        ::unlinkat(to.folder.fd, to.leaf.constData(), 0);
        errno = why;
    }
    return ok;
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

// `name` of the folder renamed to a name of its own ending in `suffix`, never over another file: the name used.
QString setAside(int root, const QString& name, const char* suffix) {
    for (int n = 0; n < 100; ++n) {
        const QString aside = name + QLatin1String(suffix) + (n ? QLatin1Char('.') + QString::number(n) : QString());
        const QByteArray to = nameOf(aside);
        if (::renameat2(root, nameOf(name).constData(), root, to.constData(), RENAME_NOREPLACE) == 0) return aside;
        if (errno == EINVAL) {
            // A file system without that rename: a free name looked for first.
            struct stat st {};
            if (::fstatat(root, to.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0) continue;
            return ::renameat(root, nameOf(name).constData(), root, to.constData()) == 0 ? aside : QString();
        }
        if (errno != EEXIST) break;
    }
    return {};
}

}  // namespace

ChangeJournal::ChangeJournal(QString folder, QString what) : m_folder(std::move(folder)), m_what(std::move(what)) {}

ChangeJournal::~ChangeJournal() {
    // Ended as a start would end it.
    if (active() && m_decided) finish();
    else if (active()) undo();
    if (m_root >= 0) ::close(m_root);
}

Status ChangeJournal::begin() {
    if (active()) return success();
    m_failed = success();
    m_decided = false;
    m_copies = 0;
    m_noted.clear();
    if (auto st = m_lock.take(m_folder); !st.ok()) return st;
    if (m_root < 0) m_root = ::open(nameOf(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_root < 0) {
        const Error e = failure(Fault::WriteFailed, m_folder + QLatin1String(": ") + errnoText());
        m_lock.release();
        return e;
    }
    for (int n = 0; n < 1000 && m_fd < 0; ++n) {
        m_name = QLatin1String(kPrefix) + QString::number(::getpid()) + QLatin1Char('-') + QString::number(n) +
                 QLatin1String(kSuffix);
        m_path = m_folder + QLatin1Char('/') + m_name;
        // Writable by its own account alone: a start of another account applies it with this account's rights
        // only when no one else could have written it. Readable, so that start can read it.
        m_fd = ::openat(m_root, nameOf(m_name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) {
        const Error e = failure(Fault::WriteFailed, m_path + QLatin1String(": ") + errnoText());
        ::close(m_root);
        m_root = -1;
        m_lock.release();
        return e;
    }
    // A name nobody had before this open: no other process can hold its lock, and none is waited for.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    m_seal = sealStart(m_fd, m_name);
    if (auto st = note(QStringLiteral("C\t") + QString::fromLatin1(field(m_what))); !st.ok()) {
        close(true);
        return st;
    }
    ::fsync(m_root);
    return success();
}

Result<QString> ChangeJournal::inside(const QString& path) const {
    const QString prefix = m_folder + QLatin1Char('/');
    const QString rel = path.startsWith(prefix) ? path.mid(prefix.size()) : path;
    if (!plainRelative(rel)) return failure(Fault::Refused, path + QLatin1String(": ") + kOutside);
    return rel;
}

Status ChangeJournal::note(const QString& line, bool synced) {
    if (!active()) return failure(Fault::NotConfigured, m_what + QLatin1String(": nessun giornale"));
    if (!m_failed.ok()) return m_failed;
    // Sealed, so a start of this account knows its own run wrote it; without the account's secret the journal
    // still serves, with only the rights any member of the group has.
    QByteArray bytes = line.toLatin1();
    QByteArray sealed;
    if (!m_seal.isEmpty()) {
        sealed = AccountSeal::own().seal(m_seal + bytes);
        bytes += "\t~" + sealed;
    }
    bytes += '\n';
    const bool written = writeAll(m_fd, bytes.constData(), size_t(bytes.size()));
    // What the file holds, for this run's own end: never read back, so a disk error cannot cut the plan short.
    if (written) {
        m_noted += bytes;
        if (!sealed.isEmpty()) m_seal = sealed;
    }
    if (!written || (synced && ::fdatasync(m_fd) != 0))
        m_failed = failure(Fault::WriteFailed, m_path + QLatin1String(": ") + errnoText());
    return m_failed;
}

Result<AppendStart> ChangeJournal::appending(const QString& path) {
    const auto rel = inside(path);
    if (!rel.ok()) return rel.error();
    const AppendStart start = AppendStart::take(path);
    // A link at the name: the append's open refuses it, and nothing is ever cut back there.
    if (!start.regular) return start;
    auto st = note(QStringLiteral("A\t%1\t%2\t").arg(start.existed ? 1 : 0).arg(start.size) +
                   QString::fromLatin1(field(rel.value())) + QStringLiteral("\t%1\t%2").arg(start.device).arg(start.inode));
    if (!st.ok()) return st.error();
    return start;
}

Status ChangeJournal::keeping(const QString& path) {
    if (!active()) return note({});
    const auto rel = inside(path);
    if (!rel.ok()) return rel.error();
    const Place file = placeOf(m_root, rel.value());
    if (!file.ok()) return failure(Fault::WriteFailed, path + QLatin1String(": ") + file.why);
    struct stat there {};
    const int missing = entryOf(file, there);
    if (missing != 0 && missing != ENOENT)
        return failure(Fault::WriteFailed, path + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(missing)));
    const bool existed = missing == 0;
    const QString copyName = m_name + QStringLiteral(".k") + QString::number(m_copies++);
    struct stat copied {};
    if (existed) {
        if (::linkat(file.folder.fd, file.leaf.constData(), m_root, nameOf(copyName).constData(), 0) != 0 &&
            !copyFile(file, placeOf(m_root, copyName)))
            return failure(Fault::WriteFailed, path + QStringLiteral(" (copia ") + m_folder + QLatin1Char('/') + copyName +
                                                   QStringLiteral("): ") + errnoText());
        if (::fstatat(m_root, nameOf(copyName).constData(), &copied, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(Fault::WriteFailed, m_folder + QLatin1Char('/') + copyName + QLatin1String(": ") + errnoText());
    }
    return note(QStringLiteral("K\t%1\t").arg(existed ? 1 : 0) + QString::fromLatin1(field(copyName)) + QLatin1Char('\t') +
                QString::fromLatin1(field(rel.value())) +
                QStringLiteral("\t%1\t%2").arg(quint64(copied.st_dev)).arg(quint64(copied.st_ino)));
}

Status ChangeJournal::replacing(const QString& temp, const QString& target) {
    if (!active()) return note({});
    const auto relTemp = inside(temp);
    const auto rel = inside(target);
    if (!relTemp.ok()) return relTemp.error();
    if (!rel.ok()) return rel.error();
    if (!relTemp.value().startsWith(rel.value() + QLatin1String(kNewVersionMark)))
        return failure(Fault::Refused, temp + QStringLiteral(": non è una nuova versione di ") + target);
    const Place made = placeOf(m_root, relTemp.value());
    struct stat st {};
    if (!made.ok()) return failure(Fault::WriteFailed, temp + QLatin1String(": ") + made.why);
    if (const int e = entryOf(made, st); e != 0)
        return failure(Fault::WriteFailed, temp + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(e)));
    return note(QStringLiteral("R\t") + QString::fromLatin1(field(relTemp.value())) + QLatin1Char('\t') +
                QString::fromLatin1(field(rel.value())) +
                QStringLiteral("\t%1\t%2").arg(quint64(st.st_dev)).arg(quint64(st.st_ino)));
}

Status ChangeJournal::dropping(const QString& temp) {
    const auto rel = inside(temp);
    if (!rel.ok()) return rel.error();
    auto st = note(QStringLiteral("X\t") + QString::fromLatin1(field(rel.value())));
    if (st.ok()) {
        const Place p = placeOf(m_root, rel.value());
        if (p.ok()) ::unlinkat(p.folder.fd, p.leaf.constData(), 0);
    }
    return st;
}

Status ChangeJournal::decide(const QString& text) {
    auto st = note(QStringLiteral("D\t") + QString::fromLatin1(field(text)));
    if (st.ok()) m_decided = true;
    return st;
}

Status ChangeJournal::settle() { return note(QStringLiteral("S")); }

Status ChangeJournal::finish() {
    if (active() && !m_decided) decide();  // when the note fails, the run still finishes what it can
    return end(true);
}

Status ChangeJournal::undo() { return end(false); }

Status ChangeJournal::end(bool finishing) {
    if (!active()) return success();
    Applier apply(m_root, Writer::proven());
    const Plan plan = parse(m_noted, m_name);
    if (finishing) apply.finish(plan);
    else apply.undo(plan);
    close(true);
    if (!apply.failed().isEmpty()) return failure(Fault::WriteFailed, apply.failed().join(QLatin1String("; ")));
    return success();
}

void ChangeJournal::forget() {
    if (!active()) return;
    Applier(m_root, Writer::proven()).forgetAll(parse(m_noted, m_name));
    close(true);
}

void ChangeJournal::close(bool remove) {
    if (m_fd < 0) return;
    // Marked ended before its name goes: a second name another account gave it holds no steps to apply again.
    if (remove) {
        note(QStringLiteral("E"), false);
        ::unlinkat(m_root, nameOf(m_name).constData(), 0);
    }
    ::close(m_fd);
    m_fd = -1;
    ::close(m_root);
    m_root = -1;
    m_lock.release();
}

QList<ChangeJournal::Ended> ChangeJournal::endLeftChanges(const QString& folder, QStringList* removedVersions, bool sweep) {
    QList<Ended> ended;
    const Fd root(::open(nameOf(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return ended;
    const QString prefix = QLatin1String(kPrefix), suffix = QLatin1String(kSuffix);
    QStringList journals = namesIn(root.fd, prefix);
    journals.removeIf([&](const QString& n) { return !n.endsWith(suffix) || n.size() <= prefix.size() + suffix.size(); });
    // A run's later change may lie inside an earlier one (a file rewritten in the middle of a download): the later
    // one ends first, so the earlier one's undo gives back what was there before both.
    const auto order = [](const QString& name) {
        const QStringList parts = name.mid(qsizetype(qstrlen(kPrefix))).chopped(qsizetype(qstrlen(kSuffix))).split(QLatin1Char('-'));
        return std::tuple(parts.value(0).toLongLong(), -parts.value(1).toLongLong(), name);
    };
    std::sort(journals.begin(), journals.end(), [&order](const QString& a, const QString& b) { return order(a) < order(b); });
    for (const QString& name : journals) {
        const QString path = folder + QLatin1Char('/') + name;
        // Set aside, neither undone nor finished, and told with the reason.
        const auto refuse = [&](const QString& why, const char* suffix, bool unread) {
            const QString aside = setAside(root.fd, name, suffix);
            Ended e;
            e.what = name;
            e.unread = unread;
            e.refused = !unread;
            e.failures = {path + QLatin1String(": ") + why +
                          (aside.isEmpty() ? QString() : QLatin1String(" -> ") + folder + QLatin1Char('/') + aside)};
            ended.append(e);
        };
        // Read only: a start needs the lock and the bytes, and another account's journal may be read-only to it.
        const Fd fd(::openat(root.fd, nameOf(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.fd < 0) {
            if (errno == ELOOP) {
                refuse(kLinkAtName, kRefusedSuffix, false);
            } else if (errno != ENOENT) {
                // A journal this account may not read: left for an account that can, and told, since the files it
                // names may hold half of a change until then.
                Ended e;
                e.what = name;
                e.unread = true;
                e.failures = {path + QLatin1String(": ") + errnoText()};
                ended.append(e);
            }
            continue;
        }
        if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            refuse(kNotRegular, kRefusedSuffix, false);
            continue;
        }
        // Its run still lives (it holds the lock), or it ended the change meanwhile (the name is gone).
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd.fd, &st) != 0 || st.st_nlink == 0) continue;
        const auto read = readJournal(fd.fd, kLargestJournal);
        if (!read.ok()) {
            // Read in part, the plan could undo a change that was decided, or half of one. Left in place, a later
            // start that could read it would apply it to files changed since (an append cut back over newer records).
            refuse(read.error().detail, kUnreadSuffix, true);
            continue;
        }
        if (read.value().size() > kLargestJournal) {
            refuse(QStringLiteral("giornale troppo grande"), kRefusedSuffix, false);
            continue;
        }
        Plan plan = parse(read.value(), name);
        // Every name reached beneath the folder before anything is done: a link on the way refuses the whole journal.
        for (const Step& s : plan.steps)
            for (const QString& n : {s.name, s.other})
                if (!n.isEmpty() && plan.refused.isEmpty())
                    if (const Place p = placeOf(root.fd, n); !p.ok()) plan.refused = shown(n) + QLatin1String(": ") + p.why;
        if (!plan.refused.isEmpty()) {
            refuse(plan.refused, kRefusedSuffix, false);
            continue;
        }
        struct stat folderSt {};
        ::fstat(root.fd, &folderSt);
        const QByteArray proven = provenOwn(read.value(), st, fd.fd, name);
        Applier apply(root.fd, !proven.isEmpty() ? Writer::proven() : Writer::anyMemberOf(folderSt));
        // One its run ended (killed before the name went) holds nothing left to do.
        if (!plan.ended && plan.decided) apply.finish(plan);
        else if (!plan.ended) apply.undo(plan);
        Ended e;
        e.what = plan.what.isEmpty() ? name : plan.what;
        e.finished = plan.decided;
        e.note = plan.decided ? plan.note : QString();
        e.failures = apply.failed();
        // Copies a kill left before their step was noted.
        for (const QString& copy : namesIn(root.fd, name + QStringLiteral(".k"))) ::unlinkat(root.fd, nameOf(copy).constData(), 0);
        if (!proven.isEmpty() && !plan.ended) {
            // Marked ended, as its run would have: a second name holds no steps to apply again.
            const Fd marked(::openat(root.fd, nameOf(name).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat now {};
            const QByteArray end = "E\t~" + AccountSeal::own().seal(proven + "E") + '\n';
            const bool same = marked.fd >= 0 && ::fstat(marked.fd, &now) == 0;
            if (same && !sameFile(now, quint64(st.st_dev), quint64(st.st_ino))) e.failures.append(path + QLatin1String(": ") + kAnotherFile);
            else if (!same || !writeAll(marked.fd, end.constData(), size_t(end.size())))
                e.failures.append(path + QLatin1String(": ") + errnoText());
        }
        ::unlinkat(root.fd, nameOf(name).constData(), 0);
        ended.append(e);
    }
    // Only now: a new version that a left change still names was put in place or removed by its end above.
    if (sweep) {
        const QStringList removed = removeAbandonedVersions(folder);
        if (removedVersions) *removedVersions = removed;
    }
    return ended;
}

namespace {
QList<ChangeJournal::Ended>& endedByLock() {
    static QList<ChangeJournal::Ended> ended;
    return ended;
}
}  // namespace

bool ChangeJournal::endLeftChangesQueued(const QString& folder) {
    const QList<Ended> ended = endLeftChanges(folder, nullptr, false);
    endedByLock().append(ended);
    return !ended.isEmpty();
}

QList<ChangeJournal::Ended> ChangeJournal::takeEnded() { return std::exchange(endedByLock(), {}); }

}  // namespace platform
