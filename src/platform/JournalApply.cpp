// How the steps of a journal are applied beneath the working folder, and with what rights (see Rights).
#include "platform/JournalParts.h"

#include "platform/FileMode.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace platform::journal {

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

bool plainRelative(const QString& rel) {
    if (rel.isEmpty() || rel.startsWith(QLatin1Char('/')) || rel.contains(QChar(0))) return false;
    for (const QString& part : rel.split(QLatin1Char('/')))
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")) return false;
    return true;
}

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

int entryOf(const Place& p, struct stat& st) {
    return ::fstatat(p.folder.fd, p.leaf.constData(), &st, AT_SYMLINK_NOFOLLOW) == 0 ? 0 : errno;
}

bool sameFile(const struct stat& st, quint64 device, quint64 inode) {
    return quint64(st.st_dev) == device && quint64(st.st_ino) == inode;
}

bool Rights::mayWrite(const struct stat& st) const {
    if (own) return true;
    if (st.st_mode & S_IWOTH) return true;
    return (st.st_mode & S_IWGRP) && st.st_gid == group;
}

bool Rights::mayChangeIn(int dirFd, const struct stat& dir, const struct stat* entry) const {
    if (own) {
        // As the system decides for this account: write on the folder and, where its sticky bit is set, the entry
        // or the folder its own.
        if (::faccessat(dirFd, ".", W_OK | X_OK, AT_EACCESS) != 0) return false;
        const uid_t me = ::geteuid();
        return !(dir.st_mode & S_ISVTX) || me == 0 || dir.st_uid == me || (entry && entry->st_uid == me);
    }
    if (dir.st_mode & S_ISVTX) return false;  // only an entry's owner removes it there
    return (dir.st_mode & S_IWOTH) || ((dir.st_mode & S_IWGRP) && dir.st_gid == group);
}

Applier::Applier(int root, Rights rights, bool trying) : m_root(root), m_rights(rights), m_trying(trying) {
    struct stat folder {};
    if (::fstat(root, &folder) == 0) {
        m_group = Rights::ofGroup(folder);
        m_rootDevice = folder.st_dev;
    }
}

bool Applier::sameAs(const struct stat& st, quint64 device, quint64 inode) const {
    if (inode == 0 || quint64(st.st_ino) != inode) return false;
    if (quint64(st.st_dev) == device) return true;
    return m_folderDeviceThen && device == *m_folderDeviceThen && st.st_dev == m_rootDevice;
}

bool Applier::sameFile(const struct stat& st, const Step& s) const { return sameAs(st, s.device, s.inode); }

bool Applier::leftByChange(const struct stat& st, const Step& kept) const {
    if (sameFile(st, kept) || sameAs(st, kept.fileDevice, kept.fileInode)) return true;
    if (m_plan)
        for (const Step& r : m_plan->steps)
            if (r.kind == 'R' && r.name == kept.name && sameFile(st, r)) return true;
    return false;
}

// Whether the journal tells what the change left at `name`: only its new versions do (a file kept may be replaced by
// the change without one, a rewrite of the settings for instance).
bool Applier::knowsWhatItLeft(const QString& name) const {
    if (!m_plan) return false;
    for (const Step& s : m_plan->steps)
        if (s.name == name && s.kind == 'R') return true;
    return false;
}

QStringList Applier::failed() const {
    QStringList all = m_failed;
    if (m_more > 0) all.append(QStringLiteral("... e altri %1 file").arg(m_more));
    return all;
}

void Applier::undo(const Plan& plan) {
    readDevices(plan);
    for (qsizetype i = plan.steps.size() - 1; i >= 0; --i) {
        const Step& s = plan.steps[i];
        if (s.kind == 'A') cutBack(s);
        else if (s.kind == 'K' && s.existed) putBack(s);
        else if (s.kind == 'K') removeMade(s);
        else if (s.kind == 'R') remove(s.other, s);
    }
}

void Applier::finish(const Plan& plan) {
    readDevices(plan);
    for (const Step& s : plan.steps) {
        if (s.kind != 'R') continue;
        if (s.dropped) remove(s.other, s);
        else putInPlace(s);
    }
    forgetCopies(plan);
}

void Applier::forgetAll(const Plan& plan) {
    readDevices(plan);
    for (const Step& s : plan.steps)
        if (s.kind == 'R') remove(s.other, s);
    forgetCopies(plan);
}

void Applier::fail(const QString& name, const QString& why) {
    if (m_failed.size() < kFailuresTold) m_failed.append(shown(name) + QLatin1String(": ") + why);
    else ++m_more;
}

void Applier::moved(const QString& name, const QString& why) {
    if (m_movedOn.size() < kFailuresTold) m_movedOn.append(shown(name) + QLatin1String(": ") + why);
    else ++m_movedMore;
}

QStringList Applier::movedOn() const {
    QStringList all = m_movedOn;
    if (m_movedMore > 0) all.append(QStringLiteral("... e altri %1 file").arg(m_movedMore));
    return all;
}

void Applier::wantRights(const QString& name) {
    m_wantsRights = true;
    fail(name, m_forWriter ? kWriterOnly : kNotWritable);
}

bool Applier::mayChangeFolder(const Place& p, const struct stat* entry) const {
    struct stat dir {};
    return ::fstat(p.folder.fd, &dir) == 0 && m_rights.mayChangeIn(p.folder.fd, dir, entry);
}

bool Applier::mayChangeName(const Place& p) const {
    struct stat st {};
    const bool there = entryOf(p, st) == 0;
    return mayChangeFolder(p, there ? &st : nullptr);
}

void Applier::forgetCopies(const Plan& plan) {
    for (const Step& s : plan.steps)
        if (s.kind == 'K' && s.existed) remove(s.other, s);
}

// Whether an append's file, `size` long now, holds more than its change could have written: later changes stored
// after it, and a cut would take their records.
bool Applier::grownPast(const Step& s, qint64 size) {
    if (s.bound >= 0 && size > s.bound) {
        moved(s.name, kGrownPast);
        return true;
    }
    if (s.bound < 0 && m_laterByCount) {
        if (m_unsure.size() < kFailuresTold) m_unsure.append(shown(s.name) + QLatin1String(": ") + kNoLengths);
        return true;
    }
    return false;
}

// Back to the length the step measured, through the file opened once, only when it is the file measured, it holds
// nothing later changes stored and the rights allow it; a file the change made is removed. Never lengthened: a file
// not longer than the length noted has nothing of the change left, and needs no rights.
void Applier::cutBack(const Step& s) {
    if (!s.existed) return removeMade(s);
    const Place p = placeOf(m_root, s.name);
    if (!p.ok()) return fail(s.name, p.why);
    struct stat st {};
    if (const int e = entryOf(p, st); e != 0)
        return fail(s.name, QString::fromLocal8Bit(std::strerror(e)) + QStringLiteral(" (non accorciato)"));
    if (S_ISLNK(st.st_mode)) return fail(s.name, kLinkAtName);
    if (!S_ISREG(st.st_mode)) return fail(s.name, kNotRegular);
    if (!sameFile(st, s)) return moved(s.name, kReplacedSince);
    if (qint64(st.st_size) <= s.size || grownPast(s, qint64(st.st_size))) return;
    ++m_work;
    if (!m_rights.mayWrite(st)) return wantRights(s.name);
    // What the system refuses this account is told before any step is taken.
    if (::faccessat(p.folder.fd, p.leaf.constData(), W_OK, AT_EACCESS) != 0)
        return fail(s.name, errnoText() + QStringLiteral(" (non accorciato)"));
    if (m_trying) return;
    Fd fd(::openat(p.folder.fd, p.leaf.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0) return fail(s.name, errno == ELOOP ? kLinkAtName : errnoText() + QStringLiteral(" (non accorciato)"));
    if (::fstat(fd.fd, &st) != 0) return fail(s.name, errnoText());
    if (!S_ISREG(st.st_mode)) return fail(s.name, kNotRegular);
    if (!sameFile(st, s)) return fail(s.name, kAnotherFile);
    if (qint64(st.st_size) > s.size && ::ftruncate(fd.fd, off_t(s.size)) != 0) fail(s.name, errnoText());
}

// A file the change made: removed when a regular file stands at the name, it is the one the change made (as far as
// the journal tells) and the rights allow it. Its own account removes only a file of its own (what its run made);
// the group what any member could remove.
void Applier::removeMade(const Step& s) {
    const QString& name = s.name;
    const Place p = placeOf(m_root, name);
    if (!p.ok()) return fail(name, p.why);
    struct stat st {};
    if (const int e = entryOf(p, st); e != 0) {
        if (e != ENOENT) fail(name, QString::fromLocal8Bit(std::strerror(e)));
        return;
    }
    if (!S_ISREG(st.st_mode)) return;  // a link or a folder put there is not the change's
    if (s.kind == 'A' && grownPast(s, qint64(st.st_size))) return;
    if (s.kind == 'K' && knowsWhatItLeft(name) && !leftByChange(st, s)) return moved(name, kReplacedSince);
    if (m_rights.own && st.st_uid != ::geteuid()) {
        struct stat dir {};
        if (::fstat(p.folder.fd, &dir) != 0 || !m_group.mayChangeIn(p.folder.fd, dir, &st)) return fail(name, kNotMade);
    }
    ++m_work;
    if (!mayChangeFolder(p, &st)) return wantRights(name);
    if (m_trying) return;
    if (::unlinkat(p.folder.fd, p.leaf.constData(), 0) != 0 && errno != ENOENT) fail(name, errnoText());
}

// The kept old version renamed back over the file; when that fails the copy stays, for the user to put back. Only
// over what the change left at the name: a file replaced since by a later change is not taken back.
void Applier::putBack(const Step& s) {
    const Place copy = placeOf(m_root, s.other);
    if (!copy.ok()) return fail(s.other, copy.why);
    struct stat kept {};
    if (const int e = entryOf(copy, kept); e != 0) {
        if (e != ENOENT) fail(s.other, QString::fromLocal8Bit(std::strerror(e)));
        return;  // gone: already back
    }
    if (!sameFile(kept, s)) return moved(s.other, kAnotherFile);
    const Place p = placeOf(m_root, s.name);
    if (!p.ok()) return fail(s.name, p.why);
    struct stat st {};
    const bool there = entryOf(p, st) == 0;
    // Still the kept file itself (the change never replaced it): a rename between two names of one file does
    // nothing, so the second name (or the copy) goes on its own.
    if (there && (sameFile(st, s) || sameAs(st, s.fileDevice, s.fileInode))) {
        ++m_work;
        if (!mayChangeName(copy)) return wantRights(s.other);
        if (!m_trying && ::unlinkat(copy.folder.fd, copy.leaf.constData(), 0) != 0 && errno != ENOENT) fail(s.other, errnoText());
        return;
    }
    if (there && knowsWhatItLeft(s.name) && !leftByChange(st, s)) return moved(s.name, kReplacedSince);
    ++m_work;
    if (!mayChangeFolder(p, there ? &st : nullptr) || !mayChangeName(copy)) return wantRights(s.name);
    if (m_trying) return;
    if (::renameat(copy.folder.fd, copy.leaf.constData(), p.folder.fd, p.leaf.constData()) != 0)
        fail(s.name, errnoText() + QStringLiteral(" (versione precedente in ") + s.other + QLatin1Char(')'));
}

// The new version renamed over its file. One that is gone is in place already only when the file is that version:
// a sweep that took it before the change was finished leaves the old file, and that is told, never taken as done.
void Applier::putInPlace(const Step& s) {
    const Place made = placeOf(m_root, s.other);
    if (!made.ok()) return fail(s.other, made.why);
    const Place p = placeOf(m_root, s.name);
    if (!p.ok()) return fail(s.name, p.why);
    struct stat version {}, st {};
    const bool there = entryOf(p, st) == 0;
    if (const int e = entryOf(made, version); e != 0) {
        if (e != ENOENT) return fail(s.other, QString::fromLocal8Bit(std::strerror(e)));
        if (!there || !sameFile(st, s)) moved(s.name, kVersionGone);
        return;
    }
    if (!sameFile(version, s)) return moved(s.other, kAnotherFile);
    // Over the file the change kept, or none: one that a later change put there is not replaced by this version.
    if (there && m_plan) {
        for (const Step& k : m_plan->steps)
            if (k.kind == 'K' && k.existed && k.name == s.name && k.fileInode != 0 && !leftByChange(st, k))
                return moved(s.name, kReplacedSince);
    }
    ++m_work;
    if (!mayChangeName(p) || !mayChangeName(made)) return wantRights(s.name);
    if (m_trying) return;
    if (::renameat(made.folder.fd, made.leaf.constData(), p.folder.fd, p.leaf.constData()) != 0) fail(s.name, errnoText());
}

// A copy or a new version of the change removed, only when it is the one the step made.
void Applier::remove(const QString& name, const Step& s) {
    const Place p = placeOf(m_root, name);
    if (!p.ok()) return fail(name, p.why);
    struct stat st {};
    if (const int e = entryOf(p, st); e != 0) {
        if (e != ENOENT) fail(name, QString::fromLocal8Bit(std::strerror(e)));
        return;
    }
    if (!sameFile(st, s)) return moved(name, kAnotherFile);
    ++m_work;
    if (!mayChangeName(p)) return wantRights(name);
    if (m_trying) return;
    if (::unlinkat(p.folder.fd, p.leaf.constData(), 0) != 0 && errno != ENOENT) fail(name, errnoText());
}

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

}  // namespace platform::journal
