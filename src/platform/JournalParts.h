#pragma once

// The parts of a change journal that the journal itself and a start that ends a left one share: how a journal is
// read and proven (JournalProof.cpp) and how its steps are applied, with what rights (JournalApply.cpp). Only
// ChangeJournal uses them.
#include "platform/AccountSeal.h"
#include "platform/AppendFile.h"
#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

#include <sys/stat.h>
#include <unistd.h>

#include <utility>

namespace platform::journal {

QString errnoText();
QByteArray field(const QString& s);
QString unfield(const QByteArray& s);
inline QByteArray nameOf(const QString& path) { return QFile::encodeName(path); }

// The reasons a start gives for what it does not touch: the program's own words, in the user's language.
inline const QString kOutside = QStringLiteral("nome fuori dalla cartella di lavoro");
inline const QString kLinkOnTheWay = QStringLiteral("collegamento simbolico nel percorso, non seguito");
inline const QString kLinkAtName = QString::fromUtf8(kSymbolicLinkRefused);
inline const QString kNoIdentity = QStringLiteral("passo senza l'identità del file");
inline const QString kNotRegular = QStringLiteral("non è un file regolare, non toccato");
inline const QString kAnotherFile = QStringLiteral("un altro file ora, non toccato");
// A file that holds more than its change could have written, or is another file than the one the change left there:
// later changes have touched it, and the journal would take back what they stored.
inline const QString kGrownPast = QStringLiteral("più lungo di quanto l'operazione abbia potuto scrivere: modificato dopo di essa");
inline const QString kReplacedSince = QStringLiteral("sostituito dopo l'operazione");
// An append whose journal noted no length (an earlier version's, or a writer that notes none), while the lock file's
// count says other changes may have run since: whether they stored after it cannot be told from the file.
inline const QString kNoLengths = QStringLiteral(
    "il giornale non dice fin dove l'operazione ha scritto e altre operazioni possono averlo modificato dopo: da controllare");
// A step the group may not take, of a journal whose own account's runs may (see Rights).
inline const QString kWriterOnly =
    QStringLiteral("solo l'account che ha scritto il giornale può modificarlo: l'operazione attende una sua esecuzione");
// The same, of a journal no run can prove (this account's own file, its seal lost): the user decides (see
// ChangeJournal::Ended::unproven).
inline const QString kNotWritable = QStringLiteral("il gruppo non può modificarlo e il giornale non è provato, non toccato");
// The journal's own name, or a copy of its change, that this run may not remove: ended by a run that may.
inline const QString kNotRemovable = QStringLiteral("non rimovibile con i diritti di questa esecuzione");
inline const QString kNotMade = QStringLiteral("non creato dall'operazione interrotta, non rimosso");
inline const QString kVersionGone =
    QStringLiteral("la nuova versione non c'è più e il file non è quella versione: file non aggiornato");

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

bool writeAll(int fd, const char* p, size_t n);

// Whether `rel` is a name beneath the folder: components that are plain names, none empty, "." or "..".
bool plainRelative(const QString& rel);

// Where a name of the folder lives: the folder that holds it, reached from `root` one component at a time without
// following a link, and its last component.
struct Place {
    Fd folder;
    QByteArray leaf;
    QString name;
    QString why;  // set when the name could not be reached
    bool ok() const { return folder.fd >= 0; }
};
Place placeOf(int root, const QString& rel);

// The entry itself, a link not followed: 0, or errno.
int entryOf(const Place& p, struct stat& st);
bool sameFile(const struct stat& st, quint64 device, quint64 inode);

// ---- Reading and proof (JournalProof.cpp)

// The seal that ends each line of a journal: "\t~" and the account's seal of the seal before it and the line.
constexpr qsizetype kSealField = 2 + AccountSeal::kSealChars;
// The first link of a journal's seals: the journal's own file (`fd`: inode, birth time) and name, and the working
// folder it was written in (`root`), sealed with the account's secret of that folder.
QByteArray sealStart(const AccountSeal& seal, int fd, int root, const QString& name);
// A journal line without its seal.
QByteArray unsealed(const QByteArray& line);
// Whether this account's own run wrote the journal `bytes` (open as `fd`, named `name`, in the folder `root`): the
// last seal when it did, for a line to follow on; empty when it is not proven.
QByteArray provenOwn(const AccountSeal& seal, const QByteArray& bytes, const struct stat& st, int fd, int root,
                     const QString& name);

// One step of a change as the journal notes it; names relative to the folder.
struct Step {
    char kind = 0;  // 'A' appended, 'K' kept, 'R' new version
    bool existed = false;
    qint64 size = 0;
    qint64 bound = -1;  // A: the longest the change could have made the file (its "L" lines); -1 none noted (a
                        // journal of an earlier version, see Plan::lengthsNoted)
    QString name;   // the data file
    QString other;  // the copy (K) or the new version (R)
    bool dropped = false;
    // The identity of the file the step touches: the file appended to (A), the kept copy (K), the new version (R).
    quint64 device = 0;
    quint64 inode = 0;
    // K: the identity of the file kept, as it stood at its name (0: not noted, a journal of an earlier version).
    quint64 fileDevice = 0;
    quint64 fileInode = 0;
};

struct Plan {
    QString what;
    QList<Step> steps;
    bool decided = false;
    QString note;
    QString refused;     // why the journal is not applied at all
    bool ended = false;  // its run ended the change (finished or undone) before the journal's name went
    qint64 place = -1;   // its place among the folder's changes (see WriterLock::changesSoFar); -1 not noted
    std::optional<quint64> folder;  // the inode of the folder it was written in
    std::optional<quint64> folderDevice;  // that folder's device as the writing station numbered it
    bool lengthsNoted = false;  // every append notes its length before it writes: one that noted none wrote nothing
};

// What a start shows of a journal's own words: a line of it, not a page.
QString shown(const QString& text, bool oneLine = true);
// The plan of the journal `journal` (its file name) from its bytes; `refused` says why it may not be applied.
Plan parse(const QByteArray& bytes, const QString& journal);
// The journal's bytes through its descriptor, at most `limit` + 1 of them; a failed read is an error.
Result<QByteArray> readJournal(int fd, qint64 limit);
// The names in the folder `root` that begin with `prefix`.
QStringList namesIn(int root, const QString& prefix);

// ---- Applying (JournalApply.cpp)

// What rights a journal's steps act with, and why: the one place that decides it.
//
// A start applies the journals it finds with the rights of the account that starts, and any account of the group can
// write a file at a journal's name. So:
// - A journal this account's own run is proven to have written (every whole line sealed with the account's secret of
//   this working folder, see AccountSeal: the same account, on this station or any other sharing the folder) acts
//   with all of this account's rights: they are the rights its run had.
// - Any other journal (another account's run, one whose proof is lost, a planted one) acts with what every member of
//   the working folder's group may do by hand anyway: cut back or rewrite a file of the folder's group that the group
//   may write; add, remove or rename an entry of a folder of that group that the group may write and whose sticky
//   bit is not set (where every account may write, what every account may do). Nothing is lent: any member could take
//   each such step itself.
// A journal is ended whole or not at all: every step is tried first, with the removal of the journal and of the copies
// its change made. When one needs more than the rights above (a file only its writer's account may change, a journal
// in a folder with the sticky bit), none is taken: a journal another account wrote waits whole, untouched, for a run
// of that account, which proves it (see ChangeJournal::endLeftChanges); one of this account's own that it cannot prove
// (its secret lost or taken) waits for its user, who is shown the change and its files. Until then no change of the
// folder runs over it, but only while something is left to do: a journal whose files are already as they were before
// the change (or after it) blocks nothing.
struct Rights {
    bool own = false;       // the starting account's own rights
    gid_t group = 0;        // the working folder's group
    bool everyone = false;  // the working folder is writable by every account

    static Rights proven() { return {true, 0, false}; }
    static Rights ofGroup(const struct stat& folder) { return {false, folder.st_gid, bool(folder.st_mode & S_IWOTH)}; }
    // Whether the file `st` may be written (the system may still refuse this account: its reason is told).
    bool mayWrite(const struct stat& st) const;
    // Whether the entry `entry` (none: a name not there) of the folder `dir` (open as `dirFd`) may be added, removed
    // or renamed.
    bool mayChangeIn(int dirFd, const struct stat& dir, const struct stat* entry) const;
};

// Carries out the steps of a plan beneath the folder `root`, with `rights`. A trial (`trying`) takes no step: it only
// finds what would fail, so a journal is applied whole or not at all.
class Applier {
public:
    Applier(int root, Rights rights, bool trying = false);

    // What could not be put back or in place; a long list is cut, with how many more failed.
    QStringList failed() const;
    // Whether a step needs more rights than this run has (see Rights).
    bool wantsRights() const { return m_wantsRights; }
    // Whether a step would change a file: false when every file is already as the end leaves it.
    bool anyWork() const { return m_work > 0; }
    // The files later changes have touched (grown past what the change could write, replaced since): the journal is
    // not to be applied over them.
    QStringList movedOn() const;
    // The files of which it cannot be told whether later changes stored after the change (see kNoLengths).
    const QStringList& unsure() const { return m_unsure; }
    // A step refused for want of rights says so: `forWriter` the journal's own account may take it later.
    void setWriterMayTakeIt(bool forWriter) { m_forWriter = forWriter; }
    // The lock file's count says later changes ran since the journal's: only a hint (any member may write it), for
    // an append whose journal noted no length, which then waits for its user rather than be cut back or left.
    void setLaterByCount(bool later) { m_laterByCount = later; }

    // Every step taken back, the last first.
    void undo(const Plan& plan);
    // Every new version still waiting put in place, the kept copies let go.
    void finish(const Plan& plan);
    // The kept copies and the new versions, no longer needed.
    void forgetAll(const Plan& plan);

private:
    void fail(const QString& name, const QString& why);
    void moved(const QString& name, const QString& why);
    // Whether the file at `name` now is the one the change left there: the file kept (`s`, a K step), or one of the
    // plan's new versions of it.
    bool leftByChange(const struct stat& st, const Step& kept) const;
    void wantRights(const QString& name);
    bool mayChangeFolder(const Place& p, const struct stat* entry) const;
    bool mayChangeName(const Place& p) const;
    void forgetCopies(const Plan& plan);
    void cutBack(const Step& s);
    void removeMade(const Step& s);
    bool grownPast(const Step& s, qint64 size);
    bool knowsWhatItLeft(const QString& name) const;
    bool sameAs(const struct stat& st, quint64 device, quint64 inode) const;
    void putBack(const Step& s);
    void putInPlace(const Step& s);
    void remove(const QString& name, const Step& s);
    // Whether `st` is the file the step noted. Each station numbers the devices of a shared folder its own way, so
    // a device noted on another station is taken for the one the folder has here when it was the folder's there.
    bool sameFile(const struct stat& st, const Step& s) const;
    void readDevices(const Plan& plan) {
        m_folderDeviceThen = plan.folderDevice;
        m_plan = &plan;
    }

    static constexpr qsizetype kFailuresTold = 20;

    int m_root;
    dev_t m_rootDevice = 0;
    std::optional<quint64> m_folderDeviceThen;
    Rights m_rights;
    Rights m_group;  // what any member of the folder's group may do
    bool m_trying;
    bool m_forWriter = false;
    bool m_wantsRights = false;
    bool m_laterByCount = false;
    int m_work = 0;
    const Plan* m_plan = nullptr;
    QStringList m_movedOn;
    qsizetype m_movedMore = 0;
    QStringList m_unsure;
    QStringList m_failed;
    qsizetype m_more = 0;
};

// A copy of the regular file `from` at the new file `to`, synced, with the file's mode and group.
bool copyFile(const Place& from, const Place& to);
// `name` of the folder renamed to a name of its own ending in `suffix`, never over another file: the name used.
QString setAside(int root, const QString& name, const char* suffix);

}  // namespace platform::journal
