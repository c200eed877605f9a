#include "platform/ChangeJournal.h"

#include "platform/AtomicFile.h"
#include "platform/TextFile.h"

#include <QtCore/QByteArrayList>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QUrl>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform {

namespace {

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }
QByteArray field(const QString& s) { return QUrl::toPercentEncoding(s); }
QString unfield(const QByteArray& s) { return QUrl::fromPercentEncoding(s); }
QByteArray nameOf(const QString& path) { return QFile::encodeName(path); }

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

void syncFolder(const QString& folder) {
    const int dir = ::open(nameOf(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return;
    ::fsync(dir);
    ::close(dir);
}

// A copy of `from` at `to`, synced: where the file system cannot give a file a second name.
bool copyFile(const QString& from, const QString& to) {
    QFile in(from);
    if (!openForReading(in).ok()) return false;
    const int out = ::open(nameOf(to).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return false;
    bool ok = true;
    for (;;) {
        const QByteArray block = in.read(1 << 16);
        if (block.isEmpty()) {
            ok = in.error() == QFileDevice::NoError;
            break;
        }
        if (!writeAll(out, block.constData(), size_t(block.size()))) {
            ok = false;
            break;
        }
    }
    ok = ok && ::fsync(out) == 0;
    ::close(out);
    if (!ok) ::unlink(nameOf(to).constData());
    return ok;
}

// One step of a change as the journal notes it.
struct Step {
    char kind = 0;  // 'A' appended, 'K' kept, 'R' new version
    bool existed = false;
    qint64 size = 0;
    QString path;   // the data file
    QString other;  // the copy (K) or the new version (R)
    bool dropped = false;
    quint64 device = 0;  // the file measured (A), when the journal tells it
    quint64 inode = 0;
};

struct Plan {
    QString what;
    QList<Step> steps;
    bool decided = false;
    QString note;
};

QString resolve(const QString& folder, const QString& stored) {
    return QDir::isAbsolutePath(stored) ? stored : folder + QLatin1Char('/') + stored;
}

QString stored(const QString& folder, const QString& path) {
    const QString prefix = folder + QLatin1Char('/');
    return path.startsWith(prefix) ? path.mid(prefix.size()) : path;
}

Plan parse(const QString& folder, const QByteArray& bytes) {
    Plan plan;
    // Only whole lines: the one a kill cut short was never synced as a step.
    const qsizetype end = bytes.lastIndexOf('\n');
    if (end < 0) return plan;
    for (const QByteArray& line : bytes.left(end).split('\n')) {
        const QByteArrayList f = line.split('\t');
        const QByteArray& k = f.first();
        if (k == "C" && f.size() >= 2) {
            plan.what = unfield(f[1]);
        } else if (k == "A" && f.size() >= 4) {
            plan.steps.append({'A', f[1] == "1", f[2].toLongLong(), resolve(folder, unfield(f[3])), {}, false,
                               f.value(4).toULongLong(), f.value(5).toULongLong()});
        } else if (k == "K" && f.size() >= 4) {
            plan.steps.append({'K', f[1] == "1", 0, resolve(folder, unfield(f[3])), resolve(folder, unfield(f[2])), false});
        } else if (k == "R" && f.size() >= 3) {
            plan.steps.append({'R', false, 0, resolve(folder, unfield(f[2])), resolve(folder, unfield(f[1])), false});
        } else if (k == "X" && f.size() >= 2) {
            const QString temp = resolve(folder, unfield(f[1]));
            for (Step& s : plan.steps)
                if (s.kind == 'R' && s.other == temp) s.dropped = true;
        } else if (k == "D") {
            plan.decided = true;
            plan.note = f.size() >= 2 ? unfield(f[1]) : QString();
        } else if (k == "S") {
            plan.note.clear();
        }
    }
    return plan;
}

bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(nameOf(path).constData(), &st) == 0;
}

// Every step taken back, the last first; the files that could not be.
QStringList undoPlan(const Plan& plan) {
    QStringList failed;
    const auto fail = [&failed](const QString& path) { failed.append(path + QLatin1String(": ") + errnoText()); };
    for (qsizetype i = plan.steps.size() - 1; i >= 0; --i) {
        const Step& s = plan.steps[i];
        if (s.kind == 'A') {
            if (auto st = AppendStart{s.path, s.existed, true, s.size, s.device, s.inode}.cutBack(); !st.ok())
                failed.append(st.error().detail);
        } else if (s.kind == 'K') {
            if (s.existed) {
                // The copy is the old file under a second name: renamed back, or already back (gone).
                if (exists(s.other) && std::rename(nameOf(s.other).constData(), nameOf(s.path).constData()) != 0) fail(s.path);
                ::unlink(nameOf(s.other).constData());
            } else if (::unlink(nameOf(s.path).constData()) != 0 && errno != ENOENT) {
                fail(s.path);
            }
        } else if (s.kind == 'R') {
            ::unlink(nameOf(s.other).constData());
        }
    }
    return failed;
}

// Every new version still waiting put in place, the kept copies let go.
QStringList finishPlan(const Plan& plan) {
    QStringList failed;
    for (const Step& s : plan.steps) {
        if (s.kind == 'R' && !s.dropped && exists(s.other) &&
            std::rename(nameOf(s.other).constData(), nameOf(s.path).constData()) != 0)
            failed.append(s.path + QLatin1String(": ") + errnoText());
        if (s.kind == 'R' && s.dropped) ::unlink(nameOf(s.other).constData());
    }
    for (const Step& s : plan.steps)
        if (s.kind == 'K') ::unlink(nameOf(s.other).constData());
    return failed;
}

}  // namespace

ChangeJournal::ChangeJournal(QString folder, QString what) : m_folder(std::move(folder)), m_what(std::move(what)) {}

ChangeJournal::~ChangeJournal() {
    if (!active()) return;
    // Ended as a start would end it.
    if (m_decided) finish();
    else undo();
}

Status ChangeJournal::begin() {
    if (active()) return success();
    m_failed = success();
    m_decided = false;
    m_copies = 0;
    m_noted.clear();
    for (int n = 0; n < 1000 && m_fd < 0; ++n) {
        m_path = m_folder + QLatin1Char('/') + QLatin1String(kPrefix) + QString::number(::getpid()) + QLatin1Char('-') +
                 QString::number(n) + QLatin1String(kSuffix);
        m_fd = ::open(nameOf(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (m_fd < 0 && errno != EEXIST) break;
    }
    if (m_fd < 0) return failure(Fault::WriteFailed, m_path + QLatin1String(": ") + errnoText());
    ::flock(m_fd, LOCK_EX);
    if (auto st = note(QStringLiteral("C\t") + QString::fromLatin1(field(m_what))); !st.ok()) {
        close(true);
        return st;
    }
    syncFolder(m_folder);
    return success();
}

Status ChangeJournal::note(const QString& line) {
    if (!active()) return failure(Fault::NotConfigured, m_what + QLatin1String(": no journal"));
    if (!m_failed.ok()) return m_failed;
    const QByteArray bytes = line.toLatin1() + '\n';
    const bool written = writeAll(m_fd, bytes.constData(), size_t(bytes.size()));
    // What the file holds, for this run's own end: never read back, so a disk error cannot cut the plan short.
    if (written) m_noted += bytes;
    if (!written || ::fdatasync(m_fd) != 0)
        m_failed = failure(Fault::WriteFailed, m_path + QLatin1String(": ") + errnoText());
    return m_failed;
}

Result<AppendStart> ChangeJournal::appending(const QString& path) {
    const AppendStart start = AppendStart::take(path);
    // A link at the name: the append's open refuses it, and nothing is ever cut back there.
    if (!start.regular) return start;
    auto st = note(QStringLiteral("A\t%1\t%2\t").arg(start.existed ? 1 : 0).arg(start.size) +
                   QString::fromLatin1(field(stored(m_folder, path))) +
                   QStringLiteral("\t%1\t%2").arg(start.device).arg(start.inode));
    if (!st.ok()) return st.error();
    return start;
}

Status ChangeJournal::keeping(const QString& path) {
    const bool existed = exists(path);
    const QString copy = m_path + QStringLiteral(".k") + QString::number(m_copies++);
    if (existed && ::link(nameOf(path).constData(), nameOf(copy).constData()) != 0 && !copyFile(path, copy))
        return failure(Fault::WriteFailed, copy + QLatin1String(": ") + errnoText());
    return note(QStringLiteral("K\t%1\t").arg(existed ? 1 : 0) + QString::fromLatin1(field(stored(m_folder, copy))) +
                QLatin1Char('\t') + QString::fromLatin1(field(stored(m_folder, path))));
}

Status ChangeJournal::replacing(const QString& temp, const QString& target) {
    return note(QStringLiteral("R\t") + QString::fromLatin1(field(stored(m_folder, temp))) + QLatin1Char('\t') +
                QString::fromLatin1(field(stored(m_folder, target))));
}

Status ChangeJournal::dropping(const QString& temp) {
    auto st = note(QStringLiteral("X\t") + QString::fromLatin1(field(stored(m_folder, temp))));
    if (st.ok()) ::unlink(nameOf(temp).constData());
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
    const Plan plan = parse(m_folder, m_noted);
    const QStringList failed = finishing ? finishPlan(plan) : undoPlan(plan);
    close(true);
    if (!failed.isEmpty()) return failure(Fault::WriteFailed, failed.join(QLatin1String("; ")));
    return success();
}

void ChangeJournal::forget() {
    if (!active()) return;
    // The kept copies and the new versions are no longer needed.
    for (const Step& s : parse(m_folder, m_noted).steps)
        if (s.kind != 'A') ::unlink(nameOf(s.other).constData());
    close(true);
}

void ChangeJournal::close(bool remove) {
    if (m_fd < 0) return;
    if (remove) ::unlink(nameOf(m_path).constData());
    ::close(m_fd);
    m_fd = -1;
}

QList<ChangeJournal::Ended> ChangeJournal::endLeftChanges(const QString& folder) {
    QList<Ended> ended;
    QStringList journals =
        QDir(folder).entryList({QLatin1String(kPrefix) + QLatin1Char('*') + QLatin1String(kSuffix)}, QDir::Files | QDir::Hidden, QDir::Name);
    // A run's later change may lie inside an earlier one (a file rewritten in the middle of a download): the later
    // one ends first, so the earlier one's undo gives back what was there before both.
    const auto order = [](const QString& name) {
        const QStringList parts = name.mid(qsizetype(qstrlen(kPrefix))).chopped(qsizetype(qstrlen(kSuffix))).split(QLatin1Char('-'));
        return std::pair(parts.value(0).toLongLong(), -parts.value(1).toLongLong());
    };
    std::stable_sort(journals.begin(), journals.end(), [&order](const QString& a, const QString& b) { return order(a) < order(b); });
    for (const QString& name : journals) {
        const QString path = folder + QLatin1Char('/') + name;
        const int fd = ::open(nameOf(path).constData(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        struct stat st {};
        // Its run still lives (it holds the lock), or it ended the change meanwhile (the name is gone).
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
            ::close(fd);
            continue;
        }
        QByteArray bytes;
        {
            QFile f;
            auto read = f.open(fd, QIODevice::ReadOnly, QFileDevice::DontCloseHandle) ? readToEnd(f)
                                                                                      : Result<QByteArray>(failure(Fault::ReadFailed));
            if (!read.ok()) {
                // Read in part, the plan could undo a change that was decided, or half of one. Neither undone nor
                // finished, it is set aside under another name: left in place, a later start that could read it
                // would apply it to files changed since (an append cut back over newer records).
                const QString aside = path + QLatin1String(kUnreadSuffix);
                const bool setAside = ::rename(nameOf(path).constData(), nameOf(aside).constData()) == 0;
                Ended e;
                e.what = name;
                e.unread = true;
                e.failures = {path + QLatin1String(": ") + f.errorString() +
                              (setAside ? QLatin1String(" -> ") + aside : QString())};
                ended.append(e);
                ::close(fd);
                continue;
            }
            bytes = read.value();
        }
        const Plan plan = parse(folder, bytes);
        Ended e;
        e.what = plan.what.isEmpty() ? name : plan.what;
        e.finished = plan.decided;
        e.note = plan.decided ? plan.note : QString();
        e.failures = plan.decided ? finishPlan(plan) : undoPlan(plan);
        // Copies a kill left before their step was noted.
        for (const QString& left : QDir(folder).entryList({name + QStringLiteral(".k*")}, QDir::Files | QDir::Hidden))
            QFile::remove(folder + QLatin1Char('/') + left);
        ::unlink(nameOf(path).constData());
        ::close(fd);
        ended.append(e);
    }
    // Only now: a new version that a left change still names was put in place or removed by its end above.
    removeAbandonedVersions(folder);
    return ended;
}

}  // namespace platform
