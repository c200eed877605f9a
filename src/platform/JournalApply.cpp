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

bool Applier::sameFile(const struct stat& st, const Step& s) const {
    if (quint64(st.st_ino) != s.inode) return false;
    if (quint64(st.st_dev) == s.device) return true;
    return m_folderDeviceThen && s.device == *m_folderDeviceThen && st.st_dev == m_rootDevice;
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
        else if (s.kind == 'K') removeMade(s.name);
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

// The entry when it is the file `s` names (a missing one is no failure: the step is done already).
bool Applier::identified(const Place& p, const Step& s, bool& missing) {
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
    if (!sameFile(st, s)) {
        fail(p.name, kAnotherFile);
        return false;
    }
    return true;
}

// Back to the length the step measured, through the file opened once, only when it is the file measured and the
// rights allow it; a file the change made is removed. Never lengthened: a file shorter than the length noted has
// nothing of the change left.
void Applier::cutBack(const Step& s) {
    if (!s.existed) return removeMade(s.name);
    const Place p = placeOf(m_root, s.name);
    if (!p.ok()) return fail(s.name, p.why);
    Fd fd(::openat(p.folder.fd, p.leaf.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (fd.fd < 0 && (errno == EACCES || errno == EPERM)) {
        // What the system refuses this account, its own run's account may still do.
        struct stat st {};
        if (!m_rights.own && entryOf(p, st) == 0 && !m_rights.mayWrite(st)) return wantRights(s.name);
    }
    if (fd.fd < 0) return fail(s.name, errno == ELOOP ? kLinkAtName : errnoText() + QStringLiteral(" (non accorciato)"));
    struct stat st {};
    if (::fstat(fd.fd, &st) != 0) return fail(s.name, errnoText());
    if (!S_ISREG(st.st_mode)) return fail(s.name, kNotRegular);
    if (!sameFile(st, s)) return fail(s.name, kAnotherFile);
    if (!m_rights.mayWrite(st)) return wantRights(s.name);
    if (m_trying) return;
    if (qint64(st.st_size) > s.size && ::ftruncate(fd.fd, off_t(s.size)) != 0) fail(s.name, errnoText());
}

// A file the change made: removed when a regular file stands at the name and the rights allow it. Its own account
// removes only a file of its own (what its run made); the group what any member could remove.
void Applier::removeMade(const QString& name) {
    const Place p = placeOf(m_root, name);
    if (!p.ok()) return fail(name, p.why);
    struct stat st {};
    if (const int e = entryOf(p, st); e != 0) {
        if (e != ENOENT) fail(name, QString::fromLocal8Bit(std::strerror(e)));
        return;
    }
    if (!S_ISREG(st.st_mode)) return;  // a link or a folder put there is not the change's
    if (m_rights.own && st.st_uid != ::geteuid()) {
        struct stat dir {};
        if (::fstat(p.folder.fd, &dir) != 0 || !m_group.mayChangeIn(p.folder.fd, dir, &st)) return fail(name, kNotMade);
    }
    if (!mayChangeFolder(p, &st)) return wantRights(name);
    if (m_trying) return;
    if (::unlinkat(p.folder.fd, p.leaf.constData(), 0) != 0 && errno != ENOENT) fail(name, errnoText());
}

// The kept old version renamed back over the file; when that fails the copy stays, for the user to put back.
void Applier::putBack(const Step& s) {
    const Place copy = placeOf(m_root, s.other);
    bool missing = false;
    if (!identified(copy, s, missing)) return;  // gone: already back
    const Place p = placeOf(m_root, s.name);
    if (!p.ok()) return fail(s.name, p.why);
    // Still the kept file itself (the change never replaced it): a rename between two names of one file does
    // nothing, so the second name goes on its own.
    struct stat st {};
    const bool there = entryOf(p, st) == 0;
    if (there && sameFile(st, s)) {
        if (!mayChangeName(copy)) return wantRights(s.other);
        if (!m_trying && ::unlinkat(copy.folder.fd, copy.leaf.constData(), 0) != 0 && errno != ENOENT) fail(s.other, errnoText());
        return;
    }
    if (!mayChangeFolder(p, there ? &st : nullptr) || !mayChangeName(copy)) return wantRights(s.name);
    if (m_trying) return;
    if (::renameat(copy.folder.fd, copy.leaf.constData(), p.folder.fd, p.leaf.constData()) != 0)
        fail(s.name, errnoText() + QStringLiteral(" (versione precedente in ") + s.other + QLatin1Char(')'));
}

// The new version renamed over its file. One that is gone is in place already only when the file is that version:
// a sweep that took it before the change was finished leaves the old file, and that is told, never taken as done.
void Applier::putInPlace(const Step& s) {
    const Place made = placeOf(m_root, s.other);
    bool missing = false;
    if (!identified(made, s, missing)) {
        if (!missing) return;
        const Place p = placeOf(m_root, s.name);
        struct stat st {};
        if (!p.ok() || entryOf(p, st) != 0 || !sameFile(st, s)) fail(s.name, kVersionGone);
        return;
    }
    const Place p = placeOf(m_root, s.name);
    if (!p.ok()) return fail(s.name, p.why);
    if (!mayChangeName(p) || !mayChangeName(made)) return wantRights(s.name);
    if (m_trying) return;
    if (::renameat(made.folder.fd, made.leaf.constData(), p.folder.fd, p.leaf.constData()) != 0) fail(s.name, errnoText());
}

// A copy or a new version of the change removed, only when it is the one the step made.
void Applier::remove(const QString& name, const Step& s) {
    const Place p = placeOf(m_root, name);
    bool missing = false;
    if (!identified(p, s, missing)) return;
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
