#include "platform/ChangeJournal.h"

#include "platform/AccountSeal.h"
#include "platform/AtomicFile.h"
#include "platform/FileMode.h"
#include "platform/JournalParts.h"

#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QRegularExpression>

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

namespace platform {

using namespace journal;

namespace {
// What a full journal keeps free for the line that marks it ended (its seal with it).
constexpr qint64 kEndRoom = 128;
// What one start reads of the left journals at most (see endLeftIn): a few dozen journals at their bound.
constexpr qint64 kStartBytes = 8 << 20;
constexpr qint64 kStartSteps = 8000;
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
    m_steps = 0;
    m_appended.clear();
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
        // Writable by its own account alone, and readable by every other whatever the account's umask: a start of
        // any account of the group ends it.
        m_fd = ::openat(m_root, nameOf(m_name).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd >= 0) ::fchmod(m_fd, 0644);
    if (m_fd < 0) {
        const Error e = failure(Fault::WriteFailed, m_path + QLatin1String(": ") + errnoText());
        ::close(m_root);
        m_root = -1;
        m_lock.release();
        return e;
    }
    // A name nobody had before this open: no other process can hold its lock, and none is waited for.
    ::flock(m_fd, LOCK_EX | LOCK_NB);
    m_sealer = &AccountSeal::forFolder(m_root);
    m_seal = sealStart(*m_sealer, m_fd, m_root, m_name);
    // Its place among the folder's changes and the folder it acts in (its inode, and its device as this station
    // numbers it: the devices of the steps' files are told apart from the folder's by it, see `Applier::sameFile`).
    struct stat folder {};
    ::fstat(m_root, &folder);
    if (auto st = note(QStringLiteral("C\t") + QString::fromLatin1(field(m_what)) +
                       QStringLiteral("\t%1\t%2\t%3\tL").arg(m_lock.place()).arg(quint64(folder.st_ino)).arg(quint64(folder.st_dev)));
        !st.ok()) {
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
        sealed = m_sealer->seal(m_seal + bytes);
        bytes += "\t~" + sealed;
    }
    bytes += '\n';
    // Within what a start reads: a journal it would refuse unread would leave this change half done after a kill.
    // Room is kept for the line that marks it ended.
    const bool step = !line.isEmpty() && (line[0] == QLatin1Char('A') || line[0] == QLatin1Char('K') || line[0] == QLatin1Char('R'));
    if (line != QLatin1String("E") &&
        (m_noted.size() + bytes.size() > kLargestJournal - kEndRoom || (step && m_steps >= kMostSteps))) {
        m_failed = failure(Fault::WriteFailed, m_path + QStringLiteral(": giornale pieno, operazione troppo grande"));
        return m_failed;
    }
    m_steps += step;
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
    m_appended.insert(rel.value(), {start.size, start.size, start.existed ? start.device : 0, start.existed ? start.inode : 0});
    return start;
}

Status ChangeJournal::growing(const QString& path, qint64 length) {
    const auto rel = inside(path);
    if (!rel.ok()) return rel.error();
    const auto file = m_appended.find(rel.value());
    // A name with no file the change appends to (a folder or a link there, which the open refuses): nothing to bound.
    if (file == m_appended.end()) return success();
    if (length <= file->noted) return success();
    // Past a mebibyte appended, an eighth of what the change appended so far is noted ahead (at most 4 MiB): a
    // change of gigabytes notes a few hundred lengths, not one a block. What a start may cut past the file's end
    // then is what the change itself may still have written.
    constexpr qint64 kAheadFrom = 1 << 20, kMostAhead = 4 << 20;
    const qint64 appended = length - file->start;
    const qint64 ahead = appended >= kAheadFrom ? std::min(appended / 8, kMostAhead) : 0;
    if (auto st = note(QStringLiteral("L\t") + QString::fromLatin1(field(rel.value())) + QStringLiteral("\t%1").arg(length + ahead));
        !st.ok())
        return st;
    file->noted = length + ahead;
    return success();
}

Status ChangeJournal::openAppending(QFile& file, AppendStart* before) {
    const QString path = file.fileName();
    const auto rel = inside(path);
    if (!rel.ok()) return rel.error();
    if (!m_appended.contains(rel.value())) {
        const auto start = appending(path);
        if (!start.ok()) return start.error();
        // A link at the name: nothing noted, and the open refuses it.
        if (!start.value().regular) return openForAppend(file);
    }
    bool made = false;
    if (auto opened = openForWriting(file, QIODevice::ReadWrite | QIODevice::Append, &made); !opened.ok()) return opened;
    const AppendStart start = AppendStart::of(file, made);
    if (before) *before = start;
    Appended& noted = m_appended[rel.value()];
    // Only the file the journal noted: another put at its name since would be appended to under a step that names
    // another (and a file the change did not make would be removed by an undo as made).
    const bool same = noted.inode != 0 ? start.device == noted.device && start.inode == noted.inode : made;
    if (!same) {
        file.close();
        return failure(Fault::WriteFailed, path + QLatin1String(": ") + kAnotherFile);
    }
    noted.device = start.device;
    noted.inode = start.inode;
    // The line end a last line cut short is given: its bytes are noted too.
    char last = '\n';
    if (start.size > 0 && ::pread(file.handle(), &last, 1, start.size - 1) != 1) last = 0;
    const qint64 end = last == '\n' ? 0 : last == '\r' ? 1 : 2;
    if (auto st = growing(path, start.size + end); !st.ok()) {
        file.close();
        return st;
    }
    if (auto ended = endLastLine(file, start.size); !ended.ok()) {
        file.close();
        return ended;
    }
    return success();
}

Status ChangeJournal::write(QFile& file, QByteArrayView bytes) {
    if (bytes.isEmpty()) return success();
    struct stat st {};
    if (!file.flush() || ::fstat(file.handle(), &st) != 0) return failure(Fault::WriteFailed, failedFile(file));
    if (auto noted = growing(openedName(file), qint64(st.st_size) + bytes.size()); !noted.ok()) return noted;
    if (file.write(bytes.data(), bytes.size()) == bytes.size() && file.flush()) return success();
    const Error e = failure(Fault::WriteFailed, failedFile(file));
    if (::ftruncate(file.handle(), st.st_size) != 0) return failure(Fault::WriteFailed, e.detail + QStringLiteral(" (non riportato alla lunghezza di prima)"));
    return e;
}

Status ChangeJournal::append(const QString& path, QByteArrayView bytes) {
    QFile file(path);
    if (auto st = openAppending(file); !st.ok()) return st;
    return write(file, bytes);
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
        // A second name of a file of another account, in a folder with the sticky bit, is that account's to remove:
        // this run could not take it away again. A copy of its own instead.
        struct stat dir {};
        const uid_t me = ::geteuid();
        const bool linkable = ::fstat(m_root, &dir) == 0 &&
                              (!(dir.st_mode & S_ISVTX) || me == 0 || dir.st_uid == me || there.st_uid == me);
        if ((!linkable || ::linkat(file.folder.fd, file.leaf.constData(), m_root, nameOf(copyName).constData(), 0) != 0) &&
            !copyFile(file, placeOf(m_root, copyName)))
            return failure(Fault::WriteFailed, path + QStringLiteral(" (copia ") + m_folder + QLatin1Char('/') + copyName +
                                                   QStringLiteral("): ") + errnoText());
        if (::fstatat(m_root, nameOf(copyName).constData(), &copied, AT_SYMLINK_NOFOLLOW) != 0)
            return failure(Fault::WriteFailed, m_folder + QLatin1Char('/') + copyName + QLatin1String(": ") + errnoText());
    }
    // The copy's identity, then the kept file's: what stands at the name later is known as the change's or not.
    const Status noted = note(QStringLiteral("K\t%1\t").arg(existed ? 1 : 0) + QString::fromLatin1(field(copyName)) +
                              QLatin1Char('\t') + QString::fromLatin1(field(rel.value())) +
                              QStringLiteral("\t%1\t%2\t%3\t%4")
                                  .arg(quint64(copied.st_dev))
                                  .arg(quint64(copied.st_ino))
                                  .arg(existed ? quint64(there.st_dev) : 0)
                                  .arg(existed ? quint64(there.st_ino) : 0));
    // A copy the journal could not note is no step of the change: it goes now, not left behind.
    if (!noted.ok() && existed) ::unlinkat(m_root, nameOf(copyName).constData(), 0);
    return noted;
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
    Applier apply(m_root, Rights::proven());
    const Plan plan = parse(m_noted, m_name);
    if (finishing) apply.finish(plan);
    else apply.undo(plan);
    removeStrayCopies(plan);
    close(true);
    if (!apply.failed().isEmpty()) return failure(Fault::WriteFailed, apply.failed().join(QLatin1String("; ")));
    return success();
}

void ChangeJournal::forget() {
    if (!active()) return;
    const Plan plan = parse(m_noted, m_name);
    Applier(m_root, Rights::proven()).forgetAll(plan);
    removeStrayCopies(plan);
    close(true);
}

// Copies of this journal that no step notes (a note that failed after the copy was made): no start would take them.
void ChangeJournal::removeStrayCopies(const journal::Plan& plan) {
    for (const QString& copy : namesIn(m_root, m_name + QStringLiteral(".k"))) {
        const bool noted = std::any_of(plan.steps.begin(), plan.steps.end(), [&](const Step& s) { return s.kind == 'K' && s.other == copy; });
        if (!noted) ::unlinkat(m_root, nameOf(copy).constData(), 0);
    }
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

namespace {

// Whether the account `uid` is one this system knows: a journal of one that is not can wait for no run of its own.
bool accountExists(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    return ::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found != nullptr;
}

// The account `uid` as a user knows it: its name, or its number when the system knows none.
QString accountName(uid_t uid) {
    struct passwd pw {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(uid, &pw, buffer, sizeof buffer, &found) == 0 && found) return QString::fromLocal8Bit(found->pw_name);
    return QString::number(uid);
}

// Whether the journal `st` is told for the first time in this run: every hold of the writer lock looks at the left
// journals, and one that stays is told once.
bool firstTold(const struct stat& st) {
    static std::set<std::tuple<dev_t, ino_t, off_t, time_t, long>> told;
    return told.insert({st.st_dev, st.st_ino, st.st_size, st.st_ctim.tv_sec, st.st_ctim.tv_nsec}).second;
}

// What a journal's change did to each file as the files stand now, for the user who ends it by hand.
QStringList describe(int root, const Plan& plan) {
    QStringList lines;
    for (const Step& s : plan.steps) {
        if (lines.size() >= 20) break;
        struct stat st {};
        const Place p = placeOf(root, s.name);
        const bool there = p.ok() && entryOf(p, st) == 0;
        const QString now = there ? QStringLiteral("ora %1 byte").arg(qint64(st.st_size)) : QStringLiteral("ora assente");
        if (s.kind == 'A' && s.existed)
            lines.append(shown(s.name) + QStringLiteral(": %1 byte prima dell'operazione, %2").arg(s.size).arg(now));
        else if (s.kind == 'A')
            lines.append(shown(s.name) + QStringLiteral(": creato dall'operazione, ") + now);
        else if (s.kind == 'K' && s.existed) {
            // A copy is named as the previous version only when it is one: a second name of the file itself (the
            // change had not replaced it yet) puts back nothing, and goes by hand.
            struct stat copy {};
            const Place c = placeOf(root, s.other);
            if (!c.ok() || entryOf(c, copy) != 0)
                lines.append(shown(s.name) + QStringLiteral(": versione precedente non conservata (") + shown(s.other) +
                             QStringLiteral(" assente), ") + now);
            else if (there && copy.st_dev == st.st_dev && copy.st_ino == st.st_ino)
                lines.append(shown(s.name) + QStringLiteral(": non sostituito dall'operazione, nulla da rimettere; ") +
                             shown(s.other) + QStringLiteral(" è un secondo nome dello stesso file, da rimuovere"));
            else
                lines.append(shown(s.name) + QStringLiteral(": versione precedente in ") + shown(s.other));
        }
        else if (s.kind == 'R' && !s.dropped)
            lines.append(shown(s.name) + QStringLiteral(": nuova versione in ") + shown(s.other));
    }
    return lines;
}

// Every left journal of the folder ended, set aside or left, as `endLeftChanges` tells; `exclusive`: the writer lock
// is really held (see endLeftChangesQueued). Whether a left change stays in place.
QList<ChangeJournal::Ended> endLeftIn(int root, const QString& folder, bool exclusive, QStringList& staying) {
    using Ended = ChangeJournal::Ended;
    QList<Ended> ended;
    staying.clear();
    const QString prefix = QLatin1String(ChangeJournal::kPrefix), suffix = QLatin1String(ChangeJournal::kSuffix);
    // The folder looked through once: the journals, and the copies a kill left beside each (".k<n>").
    QStringList journals = namesIn(root, prefix);
    QHash<QString, QStringList> copiesOf;
    static const QRegularExpression copyName(QStringLiteral("\\A(.+\\.jnl)\\.k[0-9]+\\z"));
    for (const QString& n : std::as_const(journals))
        if (const auto m = copyName.match(n); m.hasMatch()) copiesOf[m.captured(1)].append(n);
    journals.removeIf([&](const QString& n) { return !n.endsWith(suffix) || n.size() <= prefix.size() + suffix.size(); });
    // A run's later change may lie inside an earlier one (a file rewritten in the middle of a download): the later
    // one ends first, so the earlier one's undo gives back what was there before both.
    const auto order = [&](const QString& name) {
        const QStringList parts = name.mid(prefix.size()).chopped(suffix.size()).split(QLatin1Char('-'));
        return std::tuple(parts.value(0).toLongLong(), -parts.value(1).toLongLong(), name);
    };
    std::sort(journals.begin(), journals.end(), [&order](const QString& a, const QString& b) { return order(a) < order(b); });
    struct stat folderSt {};
    ::fstat(root, &folderSt);
    const qint64 now = WriterLock::changesSoFar(root);
    // The work of one start is bounded whatever any account plants: past so many bytes read or steps tried, the
    // journals left are not read now. They may hold a killed change, so they stay, and no change runs over them,
    // until a later start (the ones this start set aside no longer count there).
    qint64 bytesRead = 0, stepsTried = 0;
    qsizetype unreadForNow = 0;
    for (const QString& name : journals) {
        const QString path = folder + QLatin1Char('/') + name;
        if (bytesRead >= kStartBytes || stepsTried >= kStartSteps) {
            ++unreadForNow;
            staying.append(path);
            continue;
        }
        const auto told = [&](const QString& why, bool unread, bool refused, bool waiting, bool stale, bool held = false) {
            if (waiting) staying.append(path);
            // One that stays where it is (held, unreadable, or not this account's to set aside) is told once a run.
            struct stat there {};
            if ((waiting || !why.contains(QLatin1String(" -> "))) &&
                ::fstatat(root, nameOf(name).constData(), &there, AT_SYMLINK_NOFOLLOW) == 0 && !firstTold(there))
                return;
            Ended e;
            e.held = held;
            e.what = name;
            e.unread = unread;
            e.refused = refused;
            e.waiting = waiting;
            e.stale = stale;
            e.failures = {path + QLatin1String(": ") + why};
            ended.append(e);
        };
        // Set aside, neither undone nor finished, and told with the reason.
        const auto setAsideTold = [&](const QString& why, const char* how, bool unread, bool stale = false) {
            const QString aside = setAside(root, name, how);
            told(why + (aside.isEmpty() ? QString() : QLatin1String(" -> ") + folder + QLatin1Char('/') + aside), unread,
                 !unread && !stale, false, stale);
        };
        // Read only: a start needs the lock and the bytes, and another account's journal may be read-only to it.
        const Fd fd(::openat(root, nameOf(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        struct stat st {};
        if (fd.fd < 0) {
            if (errno == ELOOP) setAsideTold(kLinkAtName, ChangeJournal::kRefusedSuffix, false);
            // A journal this account may not read: left for an account that can, and told; the files it names may
            // hold half of a change until then, so no change runs meanwhile.
            else if (errno != ENOENT) told(errnoText(), true, false, true, false);
            continue;
        }
        if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            setAsideTold(kNotRegular, ChangeJournal::kRefusedSuffix, false);
            continue;
        }
        if (::flock(fd.fd, LOCK_EX | LOCK_NB) != 0) {
            // Its run still lives; or, while this run holds the folder's writer lock (which every live change
            // holds), another process keeps it from being ended: left, told, and no change runs over it.
            if (exclusive)
                told(QStringLiteral("giornale trattenuto da un altro programma o account: operazione non conclusa"), false,
                     false, true, false, true);
            continue;
        }
        // It ended the change meanwhile (the name is gone).
        if (::fstat(fd.fd, &st) != 0 || st.st_nlink == 0) continue;
        if (st.st_size > ChangeJournal::kLargestJournal) {
            setAsideTold(QStringLiteral("giornale troppo grande (%1 byte, al massimo %2): non letto")
                             .arg(qint64(st.st_size))
                             .arg(ChangeJournal::kLargestJournal),
                         ChangeJournal::kRefusedSuffix, false);
            continue;
        }
        const auto read = readJournal(fd.fd, ChangeJournal::kLargestJournal);
        if (!read.ok()) {
            // Read in part, the plan could undo a change that was decided, or half of one. Left in place, a later
            // start that could read it would apply it to files changed since (an append cut back over newer records).
            setAsideTold(read.error().detail, ChangeJournal::kUnreadSuffix, true);
            continue;
        }
        bytesRead += read.value().size();
        if (read.value().size() > ChangeJournal::kLargestJournal) {
            setAsideTold(QStringLiteral("giornale troppo grande (al massimo %1 byte): non letto").arg(ChangeJournal::kLargestJournal),
                         ChangeJournal::kRefusedSuffix, false);
            continue;
        }
        Plan plan = parse(read.value(), name);
        if (plan.refused.isEmpty() && plan.steps.size() > ChangeJournal::kMostSteps)
            plan.refused = QStringLiteral("troppi passi (%1, al massimo %2)").arg(plan.steps.size()).arg(ChangeJournal::kMostSteps);
        if (plan.refused.isEmpty()) stepsTried += plan.steps.size();
        // Every name reached beneath the folder before anything is done: a link on the way refuses the whole journal.
        for (const Step& s : plan.steps)
            for (const QString& n : {s.name, s.other})
                if (!n.isEmpty() && plan.refused.isEmpty())
                    if (const Place p = placeOf(root, n); !p.ok()) plan.refused = shown(n) + QLatin1String(": ") + p.why;
        if (plan.refused.isEmpty() && plan.folder && *plan.folder != quint64(folderSt.st_ino))
            plan.refused = QStringLiteral("giornale di un'altra cartella di lavoro");
        if (!plan.refused.isEmpty()) {
            setAsideTold(plan.refused, ChangeJournal::kRefusedSuffix, false);
            continue;
        }
        const AccountSeal& seal = AccountSeal::forFolder(root);
        const QByteArray proven = provenOwn(seal, read.value(), st, fd.fd, root, name);
        const Rights rights = !proven.isEmpty() ? Rights::proven() : Rights::ofGroup(folderSt);
        const bool mine = st.st_uid == ::geteuid();
        const auto run = [&](Applier& apply) {
            // Another account's journal may wait for that account's run, which proves it.
            apply.setWriterMayTakeIt(proven.isEmpty() && !mine);
            apply.setLaterByCount(plan.place >= 0 && now >= 0 && plan.place != now);
            if (!plan.ended && plan.decided) apply.finish(plan);
            else if (!plan.ended) apply.undo(plan);
        };
        // Whole or not at all: every step tried first, with what ending it takes besides them (its own name, and the
        // copies a kill left before they were noted).
        Applier trial(root, rights, true);
        run(trial);
        // Its files moved on since (grown past what it could write, replaced): applied now it would take back what
        // later changes stored, whatever the lock file's count says.
        if (!trial.movedOn().isEmpty()) {
            const QString aside = setAside(root, name, ChangeJournal::kStaleSuffix);
            if (aside.isEmpty() && !firstTold(st)) continue;  // left where it is: told once a run, blocking nothing
            Ended e;
            e.what = name;
            e.stale = true;
            e.failures = QStringList{path + QStringLiteral(": non applicato, i file restano come sono") +
                                     (aside.isEmpty() ? QString() : QLatin1String(" -> ") + folder + QLatin1Char('/') + aside)} +
                         trial.movedOn();
            ended.append(e);
            continue;
        }
        QStringList strays = copiesOf.value(name);
        strays.removeIf([&](const QString& copy) {
            return std::any_of(plan.steps.begin(), plan.steps.end(), [&](const Step& s) { return s.kind == 'K' && s.other == copy; });
        });
        // The journal's own name goes as the system lets this account remove it (it names no file of the change): a
        // journal that stays would be applied again over what later changes store.
        QStringList unremovable;
        if (!Rights::proven().mayChangeIn(root, folderSt, &st)) unremovable.append(path + QLatin1String(": ") + kNotRemovable);
        const bool gone = !accountExists(st.st_uid);
        if (!trial.anyWork() && trial.failed().isEmpty() && trial.unsure().isEmpty() && !unremovable.isEmpty()) {
            // Nothing left to do, and this run may not remove it: it blocks nothing. Its own account's run removes
            // it; one of an account that no longer exists is told, with what to do.
            if (gone && firstTold(st)) {
                Ended e;
                e.what = name;
                e.gone = true;
                e.failures = {path};
                ended.append(e);
            }
            continue;
        }
        if (!trial.failed().isEmpty() || !unremovable.isEmpty() || !trial.unsure().isEmpty()) {
            // Left in place, whole, for a run that may take every step: until then no change runs over it.
            staying.append(path);
            if (!firstTold(st)) continue;
            Ended e;
            e.what = plan.what.isEmpty() ? name : plan.what;
            e.waiting = true;
            e.unproven = mine && proven.isEmpty();
            e.unsure = !trial.unsure().isEmpty();
            e.gone = gone && !mine;
            e.writerOnly = trial.wantsRights() && !mine && proven.isEmpty();
            e.owner = accountName(st.st_uid);
            e.failures = QStringList{path} + trial.unsure() + trial.failed() + unremovable;
            e.files = describe(root, plan);
            ended.append(e);
            continue;
        }
        Applier apply(root, rights);
        run(apply);
        Ended e;
        e.what = plan.what.isEmpty() ? name : plan.what;
        e.finished = plan.decided;
        e.note = plan.decided ? plan.note : QString();
        e.failures = apply.failed();
        // Copies a kill left before their step was noted.
        for (const QString& copy : strays) ::unlinkat(root, nameOf(copy).constData(), 0);
        if (!proven.isEmpty() && !plan.ended) {
            // Marked ended, as its run would have: a second name holds no steps to apply again.
            const Fd marked(::openat(root, nameOf(name).constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            struct stat now {};
            const QByteArray end = "E\t~" + seal.seal(proven + "E") + '\n';
            const bool same = marked.fd >= 0 && ::fstat(marked.fd, &now) == 0;
            if (same && !sameFile(now, quint64(st.st_dev), quint64(st.st_ino))) e.failures.append(path + QLatin1String(": ") + kAnotherFile);
            else if (!same || !writeAll(marked.fd, end.constData(), size_t(end.size())))
                e.failures.append(path + QLatin1String(": ") + errnoText());
        }
        if (::unlinkat(root, nameOf(name).constData(), 0) != 0 && errno != ENOENT) e.failures.append(path + QLatin1String(": ") + errnoText());
        ended.append(e);
    }
    static std::set<std::pair<dev_t, ino_t>> deferredTold;  // told once a run and folder
    if (unreadForNow > 0 && deferredTold.insert({folderSt.st_dev, folderSt.st_ino}).second) {
        Ended e;
        e.deferred = true;
        e.what = QStringLiteral("%1 giornali").arg(unreadForNow);
        e.unread = true;
        e.waiting = true;
        e.failures = {QStringLiteral("%1: altri %2 giornali di operazioni interrotte non letti in questo avvio (troppi); "
                                     "li legge un avvio successivo")
                          .arg(folder)
                          .arg(unreadForNow)};
        ended.append(e);
    }
    return ended;
}

// The first few of `paths` and how many more: a message that names every journal a member planted would flood the
// log of every change that stops on them.
QString namedFew(const QStringList& paths) {
    constexpr qsizetype kNamed = 3;
    QString text = paths.mid(0, kNamed).join(QLatin1String(", "));
    if (paths.size() > kNamed) text += QStringLiteral(" e altri %1").arg(paths.size() - kNamed);
    return text;
}

QList<ChangeJournal::Ended>& endedByLock() {
    static QList<ChangeJournal::Ended> ended;
    return ended;
}

}  // namespace

QList<ChangeJournal::Ended> ChangeJournal::endLeftChanges(const QString& folder, QStringList* removedVersions, bool sweep) {
    const Fd root(::open(nameOf(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return {};
    QStringList staying;
    const QList<Ended> ended = endLeftIn(root.fd, folder, false, staying);
    // Only now: a new version that a left change still names was put in place or removed by its end above. One
    // that a change left in place still names is kept for it.
    if (sweep && staying.isEmpty()) {
        const QStringList removed = removeAbandonedVersions(folder);
        if (removedVersions) *removedVersions = removed;
    }
    return ended;
}

Status ChangeJournal::endLeftChangesQueued(const QString& folder, bool exclusive, bool* queued) {
    const Fd root(::open(nameOf(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (root.fd < 0) return success();
    QStringList staying;
    QList<Ended> ended = endLeftIn(root.fd, folder, exclusive, staying);
    // Without a proof, this account's killed changes can be ended only with the group's rights: told once a run.
    static std::set<std::pair<dev_t, ino_t>> toldUnsealed;
    struct stat dir {};
    const AccountSeal& seal = AccountSeal::forFolder(root.fd);
    // Another account's file at the secret's name costs only a notice, as often.
    if ((!seal.usable() || !seal.notice().isEmpty()) && ::fstat(root.fd, &dir) == 0 &&
        toldUnsealed.insert({dir.st_dev, dir.st_ino}).second) {
        Ended e;
        e.unsealed = !seal.usable();
        e.sealElsewhere = seal.usable();
        e.failures = {folder + QLatin1Char('/') + (seal.usable() ? seal.notice() : seal.why())};
        ended.append(e);
    }
    if (queued) *queued = !ended.isEmpty();
    endedByLock().append(ended);
    if (staying.isEmpty()) return success();
    return failure(Fault::Busy, QStringLiteral("operazione interrotta da concludere prima di ogni altra modifica dei file di dati: ") +
                                    namedFew(staying));
}

QList<ChangeJournal::Ended> ChangeJournal::takeEnded() { return std::exchange(endedByLock(), {}); }

}  // namespace platform
