// One account of an installation shared by a group, as a process of its own: it takes the uid and gid given (no
// account needs to exist), moves into the shared folder and does one thing there the way the program does it, or
// the way another account of the group could. Exit 0 when it was done, 1 when it was refused (the reason printed),
// 2 when the account could not be taken.
//
//   shared-folder-account <uid> <gid> <folder> <what> [<name> [<target>]]
//   ("write": <target> is the file's new content)
// The account's umask is $ACCOUNT_UMASK (octal; 002 when not given).
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"
#include "platform/CopyFolder.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"

#include <QtCore/QFile>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace platform;

namespace {

constexpr qint64 kAnyBound = 16 << 20;  // no file of these tests reaches it

int told(const Status& st) {
    if (st.ok()) return 0;
    std::printf("%s\n", st.error().detail.toLocal8Bit().constData());
    return 1;
}

template <class T>
int told(const Result<T>& r) {
    if (r.ok()) return 0;
    std::printf("%s\n", r.error().detail.toLocal8Bit().constData());
    return 1;
}

int act(const QString& what, const QString& name, const QString& target) {
    // The program's own accesses.
    if (what == "append") return told(text::appendLine(name, QStringLiteral("a line")));
    if (what == "inplace") {
        QFile f(name);
        if (auto st = openForWriting(f, QIODevice::ReadWrite); !st.ok()) return told(st);
        return f.write("in place") == 8 && f.flush() ? 0 : 1;
    }
    if (what == "rewrite") {
        const auto read = text::readAll(name, kAnyBound);
        if (!read.ok()) return told(read);
        return told(text::rewrite(name, read.value() + QStringLiteral("more\n")));
    }
    if (what == "keep") {
        // A rewrite that keeps the file's text (a conversion to a new layout that finds nothing to change).
        const auto read = text::readAll(name, kAnyBound);
        if (!read.ok()) return told(read);
        return told(text::rewrite(name, read.value()));
    }
    if (what == "copy") {
        // A file copied into the installation's backup folder (`target`).
        QFile source(name);
        if (auto st = openForReading(source); !st.ok()) return told(st);
        const auto bytes = readToEnd(source, kAnyBound);
        if (!bytes.ok()) return told(bytes);
        auto folder = CopyFolder::open(target);
        if (!folder.ok()) return told(folder);
        return told(folder.value().write(folder.value().freeName(QStringLiteral("copy"), QStringLiteral(".txt")), bytes.value()));
    }
    if (what == "stored") {
        // A line stored as a download's page stores it: appended under a change journal, then finished.
        ChangeJournal journal(QStringLiteral("."), QStringLiteral("pagina"));
        if (auto st = journal.begin(); !st.ok()) return told(st);
        const auto start = journal.appending(name);
        if (!start.ok()) return told(start);
        if (auto st = journal.growing(name, start.value().size + 8); !st.ok()) return told(st);
        if (auto st = text::appendBytes(name, "stored\r\n"); !st.ok()) return told(st);
        return told(journal.finish());
    }
    if (what == "killed-append") {
        // A batch appended under a change journal, and the run killed before the change ends.
        ChangeJournal journal(QStringLiteral("."), QStringLiteral("batch"));
        if (auto st = journal.begin(); !st.ok()) return told(st);
        const auto start = journal.appending(name);
        if (!start.ok()) return told(start);
        // The batch's length noted before it goes in, as the archive's writer notes each block.
        if (auto st = journal.growing(name, start.value().size + 14); !st.ok()) return told(st);
        if (auto st = text::appendBytes(name, "half a batch\r\n"); !st.ok()) return told(st);
        std::_Exit(0);
    }
    if (what == "killed-page") {
        // A download's page killed at its first write: the archive appended to, the replies file about to be made.
        ChangeJournal journal(QStringLiteral("."), QStringLiteral("pagina"));
        if (auto st = journal.begin(); !st.ok()) return told(st);
        const auto start = journal.appending(name);
        if (!start.ok()) return told(start);
        if (auto st = journal.appending(target); !st.ok()) return told(st);
        if (auto st = journal.growing(name, start.value().size + 13); !st.ok()) return told(st);
        if (auto st = text::appendBytes(name, "half a page\r\n"); !st.ok()) return told(st);
        if (auto st = journal.growing(target, 7); !st.ok()) return told(st);
        if (auto st = text::appendBytes(target, "reply\r\n"); !st.ok()) return told(st);
        std::_Exit(0);
    }
    if (what == "hold") {
        // The journal `name` held, as any account that may read it can: until this process ends.
        QFile f(name);
        if (auto st = openForReading(f); !st.ok()) return told(st);
        if (::flock(f.handle(), LOCK_SH | LOCK_NB) != 0) return 1;
        std::printf("held\n");
        std::fflush(stdout);
        for (;;) ::pause();
    }
    if (what == "killed-decided") {
        // A new version made ready under a change journal, the change decided, and the run killed before the rename.
        ChangeJournal journal(QStringLiteral("."), QStringLiteral("rewrite"));
        if (auto st = journal.begin(); !st.ok()) return told(st);
        AtomicFile next(name);
        next.write("new\r\n");
        if (auto st = next.sync(); !st.ok()) return told(st);
        if (auto st = journal.replacing(next.tempPath(), name); !st.ok()) return told(st);
        if (auto st = journal.decide(); !st.ok()) return told(st);
        std::_Exit(0);
    }
    if (what == "killed-keep") {
        // A file kept under a change journal, and the run killed before the change replaces it.
        ChangeJournal journal(QStringLiteral("."), QStringLiteral("keep"));
        if (auto st = journal.begin(); !st.ok()) return told(st);
        if (auto st = journal.keeping(name); !st.ok()) return told(st);
        std::_Exit(0);
    }
    if (what == "killed-replace") {
        // A file kept under a change journal and replaced, and the run killed before the change ends: the next start
        // puts the kept copy back in the file's place. The program replaces no file it may not write; a run that
        // did (the folder's write is all a rename needs) replaced it by a plain rename.
        ChangeJournal journal(QStringLiteral("."), QStringLiteral("replace"));
        if (auto st = journal.begin(); !st.ok()) return told(st);
        if (auto st = journal.keeping(name); !st.ok()) return told(st);
        const QString next = name + QStringLiteral(".nuovo");
        if (auto st = text::rewrite(next, QStringLiteral("new\n")); !st.ok()) return told(st);
        if (std::rename(QFile::encodeName(next).constData(), QFile::encodeName(name).constData()) != 0) return 2;
        std::_Exit(0);
    }
    if (what == "failed-replace") {
        // A file kept under a change journal, then the change taken back by its own run (its next step failed).
        ChangeJournal journal(QStringLiteral("."), QStringLiteral("replace"));
        if (auto st = journal.begin(); !st.ok()) return told(st);
        if (auto st = journal.keeping(name); !st.ok()) return told(st);
        return told(journal.undo());
    }
    if (what == "read") {
        const auto read = text::readAll(name, kAnyBound);
        if (!read.ok()) return told(read);
        std::printf("%s", read.value().toLocal8Bit().constData());
        return 0;
    }
    if (what == "start") {
        // As a program's start does it: the writer lock's first hold ends them, then the new versions are swept.
        WriterLock lock;
        const Status held = lock.take(QStringLiteral("."), false);
        if (held.ok()) removeAbandonedVersions(QStringLiteral("."));
        lock.release();
        int failures = 0;
        for (const auto& e : ChangeJournal::takeEnded()) {
            for (const QString& f : e.failures) {
                std::printf("%s\n", f.toLocal8Bit().constData());
                ++failures;
            }
            // Who may end a journal that waits, and what its change did to each file.
            if (e.writerOnly) std::printf("solo l'account %s\n", e.owner.toLocal8Bit().constData());
            for (const QString& f : e.files) std::printf("%s\n", f.toLocal8Bit().constData());
        }
        if (!held.ok()) std::printf("%s\n", held.error().detail.toLocal8Bit().constData());
        return failures || !held.ok() ? 1 : 0;
    }
    // What another account of the group can do: write any file into the folder, ...
    if (what == "write") {
        QFile f(name);
        if (auto st = openForWriting(f, QIODevice::WriteOnly | QIODevice::Truncate); !st.ok()) return told(st);
        const QByteArray bytes = target.toLocal8Bit();
        return f.write(bytes) == bytes.size() && f.flush() ? 0 : 1;
    }
    // ... or give a file of the folder another name, ...
    if (what == "rename") return std::rename(QFile::encodeName(name).constData(), QFile::encodeName(target).constData()) == 0 ? 0 : 2;
    // ... or put a link at a name, in place of whatever stood there.
    if (what == "plant") {
        ::unlink(QFile::encodeName(name).constData());
        ::rmdir(QFile::encodeName(name).constData());
        return ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(name).constData()) == 0 ? 0 : 2;
    }
    std::printf("unknown: %s\n", what.toLocal8Bit().constData());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) return 2;
    const uid_t uid = uid_t(std::strtoul(argv[1], nullptr, 10));
    const gid_t gid = gid_t(std::strtoul(argv[2], nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0 || ::chdir(argv[3]) != 0) {
        std::perror("account");
        return 2;
    }
    const QByteArray mask = qgetenv("ACCOUNT_UMASK");
    ::umask(mask.isEmpty() ? 002 : mode_t(mask.toUInt(nullptr, 8)));
    return act(QString::fromLocal8Bit(argv[4]), argc > 5 ? QString::fromLocal8Bit(argv[5]) : QString(),
               argc > 6 ? QString::fromLocal8Bit(argv[6]) : QString());
}
