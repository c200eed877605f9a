#pragma once

#include "platform/Result.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace platform {

class Clock;

// One writer of a working folder's shared data files at a time, across the programs, the accounts and the stations
// that share the folder: a byte lock on the folder's lock file, which the kernel (and a network file system's lock
// service) lets go of when its holder ends or dies, so a killed run never keeps it. It is held for a change alone.
//
// A process holds the lock of a folder once: holds taken while it already holds it share it, and the last one let
// go frees it. The first hold of the process ends the changes that runs now gone left half done, before its own
// change reads anything (see ChangeJournal::endLeftChanges): an undo then never cuts back what another run stored
// after the run it undoes. What those ends were waits in `ChangeJournal::takeEnded` for the program to tell. A left
// change that this hold cannot end whole (a file only its writer's account may change, a journal another process
// holds or this account cannot read) stays, and the hold fails (Busy, naming the journal): no change runs over it.
//
// The lock file counts the first holds (its second line, held at its largest value): each journal notes the count of
// the hold it was made in, its place among the folder's changes. Any member of the group can write the count, so it
// is only a hint (see ChangeJournal): what a left journal's files hold decides whether it is applied.
class WriterLock {
public:
    static constexpr const char* kFileName = "wvfscrittura.lck";
    // How long a change waits for the lock another run holds (any account of the group can hold it).
    static constexpr int kWaitMs = 30000;

    // The program's set-up for the process, for as long as the returned object lives: the clock of the wait (without
    // one the lock is only tried), who this run is (written into the lock file for whoever waits), what to do once
    // the lock is let go while ends of left changes wait to be told (run from the event loop), and whether nobody
    // attends the run: such a run waits for a busy folder once, and once a wait has ended with the lock still held
    // elsewhere every later take of the run is only tried (`busyFolderMet`).
    struct SetUp {
        const Clock* clock = nullptr;
        int waitMs = kWaitMs;
        QString holder;
        std::function<void()> endedToTell;
        bool unattended = false;
    };
    class Installed {
    public:
        Installed() = default;
        ~Installed();
        Installed(Installed&&) noexcept;
        Installed& operator=(Installed&&) noexcept;
        Installed(const Installed&) = delete;
        Installed& operator=(const Installed&) = delete;

    private:
        friend class WriterLock;
        bool m_active = false;
        std::unique_ptr<QObject> m_context;  // the queued telling dies with the set-up
    };
    [[nodiscard]] static Installed install(SetUp setUp);

    WriterLock() = default;
    ~WriterLock() { release(); }
    WriterLock(WriterLock&& o) noexcept;
    WriterLock& operator=(WriterLock&& o) noexcept;
    WriterLock(const WriterLock&) = delete;
    WriterLock& operator=(const WriterLock&) = delete;

    // Takes (or shares) the lock of `folder`, waiting for it at most the set-up's limit (with `wait` false, only
    // tried). Busy: held elsewhere past the limit, the reason naming who holds it (a holder not known when the lock
    // file names nobody that holds it now) and how long it was waited for.
    Status take(const QString& folder, bool wait = true);
    // Lets go of this hold; the last hold of the process makes its holder's line unbelieved before it frees the lock.
    void release();
    bool held() const { return m_key != nullptr; }
    // Whether this run nobody attends has waited for a busy folder in vain: its job ends there, and what it still
    // changes is only tried.
    static bool busyFolderMet();
    // The count of first holds of the folder, this hold's included (-1: not known, the folder takes no lock file).
    qint64 place() const;
    // The count of first holds of the folder open as `folder` as its lock file tells (0 when it tells none), -1 when
    // there is no lock file to read.
    static qint64 changesSoFar(int folder);

    struct Shared;  // the lock of one folder as the process holds it

private:
    Shared* m_key = nullptr;
};

// A download of one site (a controller's line, a service account) by one run at a time, across programs and
// stations: a byte lock of its own in the folder's lock file, tried without waiting and held for the whole
// download. A run that finds it held skips the site.
class SiteLock {
public:
    SiteLock() = default;
    ~SiteLock();
    SiteLock(const SiteLock&) = delete;
    SiteLock& operator=(const SiteLock&) = delete;
    // Success, Busy when another run downloads the site, or the lock file's failure.
    Status take(const QString& folder, const QString& site);
    void release();

private:
    int m_fd = -1;
};

}  // namespace platform
