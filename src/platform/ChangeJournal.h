#pragma once

#include "platform/AppendFile.h"
#include "platform/Result.h"
#include "platform/WriterLock.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QFile>
#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace platform {

class AccountSeal;
namespace journal {
struct Plan;
}

// A change of several data files, written down before each step of it is made, so that a start after a kill (a
// power cut, a killed process) leaves every file as it was before the change or as it is after it, never half.
//
// Until the change is decided, a start undoes it: files appended to are cut back to the length noted before the
// first byte went in, files replaced are given back their old version (kept as a second name of the old file, or a
// copy), new versions made ready beside their files are removed. Once decided, a start finishes it: the new
// versions not yet in place are renamed over their files. A change decides when undoing it would lose something
// (a source is about to let go of records that the change stored).
//
// The journal is a small file of the working folder, appended a line at a time and synced after each line; a last
// line cut by the kill is not taken. While its run lives the journal is locked, so another program or account that
// starts meanwhile leaves it alone. A change that its run ends without finishing or undoing is ended as a start
// would end it.
//
// Any account of the installation's group can write a file into the working folder, a journal too, and a start
// acts on the journals it finds with the rights of the account that starts. So a journal acts only on what it may
// (what rights it acts with, and why, is said in one place: journal::Rights in JournalParts.h): every file it names
// is a name relative to the working folder, looked up beneath the folder's own descriptor one component at a time
// without following a link; every step carries the identity (device, inode) of the file it touches, and only that
// file is touched. A journal that names anything else, or a step without an identity, or one written in another
// working folder, is not applied at all: it is set aside under a name no start reads again, and the start says why.
// A journal is applied whole or not at all: every step is tried first, with the journal's own removal; one that needs
// rights this run does not have leaves the journal whole to a run that has them, and until then no change of the
// folder runs (see WriterLock), unless nothing is left to do. What the files hold says whether a journal may still be
// applied: each append notes before its bytes go in how long it makes the file, each kept file its identity, so a file
// grown past that or replaced since had later changes (the journal was out of sight meanwhile) and the journal is set
// aside, told, never applied over what they stored. The count of the writer lock's file is only a hint, for journals
// of an earlier version that noted no lengths.
class ChangeJournal {
public:
    // The change `what` (named in the log of a start that ends it) of files of `folder`.
    ChangeJournal(QString folder, QString what);
    ~ChangeJournal();
    ChangeJournal(const ChangeJournal&) = delete;
    ChangeJournal& operator=(const ChangeJournal&) = delete;

    // Takes the folder's writer lock (see WriterLock: waited for within a limit, and its first hold ends what gone
    // runs left half done) and makes the journal; the change must not start when this fails (its reason names the
    // journal, or the lock and who holds it). Every file of the change is opened after this, and what the change
    // depends on (a length, a last id, the stock) is read after it: another run may have changed it meanwhile. The
    // lock is let go when the change ends.
    Status begin();
    bool active() const { return m_fd >= 0; }
    bool decided() const { return m_decided; }

    // `path` (absolute beneath the folder, or relative to it) must name a file of the folder or of a subfolder of it;
    // anything else is refused before it is noted.
    // Before the first byte is appended to `path`: its length now, noted in the journal and answered.
    Result<AppendStart> appending(const QString& path);
    // Before bytes are appended to `path` (noted by `appending`): the length the file will have after them. A start
    // that finds the file longer knows later changes stored after this one, and takes nothing of it back. Every
    // append of a change notes it: one that noted none wrote nothing, and a start never cuts its file. A length
    // within one noted before adds nothing; a change that has appended much to the file (an import) notes a little
    // ahead, so its journal stays small whatever it appends.
    Status growing(const QString& path, qint64 length);
    // The usual way to append in a change: `file` (its name set, not yet open) opened for appending as
    // `openForAppend` opens it, its length before the change noted first (`appending`, once a file) and the line end
    // the open gives a last line cut short noted as growth (`before`: the file as the open found it). Refused when
    // another file than the one noted stands at the name now.
    Status openAppending(QFile& file, AppendStart* before = nullptr);
    // `bytes` written at the end of `file` (opened by `openAppending`), the length they make it noted first, and
    // handed to the system at once. A write that fails is cut back, through the file.
    Status write(QFile& file, QByteArrayView bytes);
    // Both at once: `bytes` appended to `path` in the change.
    Status append(const QString& path, QByteArrayView bytes);
    // Before `path` is replaced (by a rename over it) or created: its version now is kept for an undo.
    Status keeping(const QString& path);
    // A new version of `target` made ready at `temp` (written and synced, named as `makeNewVersion` names it): put in
    // place when the change finishes.
    Status replacing(const QString& temp, const QString& target);
    // A new version noted by `replacing` that the change no longer puts in place: removed.
    Status dropping(const QString& temp);
    // From here a start finishes the change instead of undoing it; `note` (when not empty) is what that start
    // tells the user, for the time it takes the change to settle.
    Status decide(const QString& note = {});
    // The note of `decide` no longer holds.
    Status settle();
    // Puts every new version still waiting in place and forgets the change; the first failure, by file. An
    // undecided change is decided first: a kill while its kept copies go is then finished by a start, never
    // undone with part of them gone.
    Status finish();
    // Takes the change back in this run, as a start would before the change decided, and forgets it.
    Status undo();
    // Forgets the change, the files as they stand: the run has put them back itself.
    void forget();

    // What a start did with a change that a run left unended.
    struct Ended {
        QString what;
        bool finished = false;  // decided: finished; otherwise undone
        QString note;           // the note of a change that ended decided but not settled
        QStringList failures;   // files that could not be put back or in place, with the system's reason
        bool unread = false;    // the journal could not be read: neither undone nor finished (set aside when opened)
        bool refused = false;   // the journal names what it may not touch: not applied at all, set aside
        bool waiting = false;   // not applied, left in place for a run that can end it whole: no change runs meanwhile
        bool stale = false;     // out of sight while later changes ran: not applied over them, set aside
        bool unsealed = false;  // not a change: this account's journals go without proof (`failures`: file and reason)
        bool sealElsewhere = false;  // not a change: another account's file stands at this account's secret's name, the
                                     // secret is kept at another (`failures`: the file, the reason, the other name)
        bool unproven = false;  // waiting: this account's own journal, its proof lost; ended by its user (`files`)
        bool unsure = false;    // waiting: whether later changes stored after it cannot be told; ended by its user
        bool gone = false;      // of an account this system no longer knows: no run of its own will end it
        bool writerOnly = false;  // waiting: a step only the journal's account may take, if its run wrote it
        bool held = false;        // waiting: another process holds the journal
        bool deferred = false;    // waiting: journals this start did not read (too many), named by their count
        QString owner;            // waiting: the account the journal belongs to
        QStringList files;      // waiting: what the change did to each file, as they stand now
    };
    // At start: every unended change of the folder's journals, ended. A journal whose run still lives is left.
    // Then the new versions killed runs left are removed (`removeAbandonedVersions`): their names in `removedVersions`.
    // Without `sweep` the new versions are left for a later sweep (a start's).
    static QList<Ended> endLeftChanges(const QString& folder, QStringList* removedVersions = nullptr, bool sweep = true);
    // The same without the sweep, from the first hold of the writer lock: what was ended waits for `takeEnded`
    // (`queued`: whether anything waits), and this account's journals' proof is checked (told once when there is
    // none). `exclusive`: the lock is really held, so a journal whose lock another process holds is no live run's:
    // it is held back. Busy, naming the journals, when a left change stays: the change that takes the lock must not
    // run over it.
    static Status endLeftChangesQueued(const QString& folder, bool exclusive, bool* queued);
    // The ends the writer lock made since the last call, to be told.
    static QList<Ended> takeEnded();

    // The journals' file names: "wvfchange-<process>-<n>.jnl", copies "<journal>.k<n>".
    static constexpr const char* kPrefix = "wvfchange-";
    static constexpr const char* kSuffix = ".jnl";
    // A journal that a start could not read, set aside: "<journal>.nonletto".
    static constexpr const char* kUnreadSuffix = ".nonletto";
    // A journal that a start refused to apply, set aside: "<journal>.rifiutato".
    static constexpr const char* kRefusedSuffix = ".rifiutato";
    // A journal out of sight while later changes ran, set aside: "<journal>.scaduto".
    static constexpr const char* kStaleSuffix = ".scaduto";
    // A journal larger than this is none a run wrote (a change notes a few lines a file, and a change that appends
    // much notes ahead, see `growing`: an import of gigabytes notes a few hundred lengths): refused unread. A run
    // never writes one larger: the change fails first, and its run takes it back.
    static constexpr qint64 kLargestJournal = 256 << 10;
    // Nor one of more steps than this (a change touches a few dozen files at most): refused.
    static constexpr qsizetype kMostSteps = 1000;

private:
    // `synced`: the line is on the disk before the step it notes is taken.
    Status note(const QString& line, bool synced = true);
    // Finishes or undoes what the journal holds, and forgets it.
    Status end(bool finishing);
    void close(bool remove);
    void removeStrayCopies(const journal::Plan& plan);

    // `path` as the journal names it: relative to the folder, every component a plain name.
    Result<QString> inside(const QString& path) const;

    QString m_folder;
    QString m_what;
    QString m_path;
    QString m_name;      // the journal's file name in the folder
    WriterLock m_lock;   // held from begin to the change's end
    int m_root = -1;     // the folder, opened once: every name of the change is looked up beneath it
    int m_fd = -1;
    int m_copies = 0;
    QByteArray m_noted;  // every line written to the journal
    qsizetype m_steps = 0;
    struct Appended {
        qint64 start = 0;    // its length before the change
        qint64 noted = -1;   // the longest length noted for it
        quint64 device = 0;  // the file appended to (0: none yet)
        quint64 inode = 0;
    };
    QHash<QString, Appended> m_appended;  // the files appended to, by their name in the folder
    QByteArray m_seal;   // the seal of the last line written (the file's own at first); empty: lines go unsealed
    const AccountSeal* m_sealer = nullptr;  // this account's seal for the folder
    bool m_decided = false;
    Status m_failed = success();
};

}  // namespace platform
