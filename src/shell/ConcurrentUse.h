#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"

#include <QtCore/QSet>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {
class Timer;
class WriterLock;
}

namespace shell {

// Several computers may run the program over one shared working folder. Two one-line files coordinate them:
// the concurrent-use file (winvirfree.usr) names the station that started the program last, or holds its
// logout line once it ended; the receiver file (volserver.usr) names the one station that runs the receiver of
// records pushed by the LAN modules, or holds the logout line of the station that gave the role up.
//
// A station is blocked while another station holds the receiver role: the direct controller buttons are
// covered and the connections window cannot be opened. This object is the one source of that state; the main
// window mirrors it in its controls through `onBlockChanged`.
//
// Both files are read by the bounded line read (99 characters; a line end that is read stays part of the text,
// so such a line names no station) and written whole, without a line end. A file that does not open, or is
// empty, counts as absent; a file that cannot be written is left as it was and the step goes on. All
// comparisons are exact and case-sensitive. A write that fails (a full disk) is told once, in a box and the
// event log with the file and the system's reason, and not again while the same file keeps failing; a logout line
// that could not be replaced is not announced again at every tick.
class ConcurrentUse {
public:
    static constexpr const char* kProgramName = "winvirfree";
    static constexpr const char* kReceiverFile = "volserver.usr";
    static constexpr const char* kLogoutPrefix = "LOGOUT";
    static constexpr int kLineLimit = 99;
    // How often a start whose taking of the receiver role found the folder busy tries the folder again.
    static constexpr int kRoleRetryMs = 1000;

    // The program-wide values that this object reads and writes; they are owned by the application state.
    struct Bindings {
        QString& knownReceiverOwner;   // the receiver station as this program knows it, empty for none
        QString& usrFilePath;          // the concurrent-use file, rebuilt at start and at every tick
        const QString& machineCode;    // read at every tick, since a download can change it
        ProgramSettings& settings;     // `volServer` (the receiver switch) and `autoScarico`
    };

    // `messageText(n)`: the text of message n of the message table.
    ConcurrentUse(const Services& services, Bindings bindings, std::function<QString(int)> messageText);
    ~ConcurrentUse();

    // Told whenever the block is set (true) or lifted (false).
    std::function<void(bool blocked)> onBlockChanged;
    // Starts one online download of the refuellings, as the internet download button does.
    std::function<void()> startOnlineDownload;
    // Told once when the start's taking of the receiver role waits for the folder another run holds, with the reason.
    std::function<void(const QString& why)> onReceiverRoleWaiting;
    // Told when that wait is over: `taken` when this station took the role then (otherwise another station is the
    // known receiver, or the role is no longer asked for).
    std::function<void(bool taken)> onReceiverRoleWaitOver;

    // The user's logon name, "-" and the computer name.
    QString stationTag() const;
    // "LOGOUT:" followed by the station tag.
    QString logoutLine() const;
    // The concurrent-use file of a program: <working folder>/<program name>.usr, found whatever its case.
    static QString usrPathFor(const platform::WorkFolder& folder, const QString& programName);

    bool blocked() const { return m_blocked; }
    bool autoDownloadStarted() const { return m_autoDownloadStarted; }

    // First step of the start-up (the caller then starts the check timer): learns the receiver station and
    // blocks when it is another one, warns and logs when the concurrent-use file names another station that
    // is not the receiver, and writes the own station tag into the concurrent-use file.
    void checkAtStart();
    // Start-up step after the settings: with the receiver switch on and no receiver known, this station takes
    // the role and writes its tag into the receiver file, read again under the writer lock (where another station's
    // name stands there now, that station is the receiver and this one is blocked). While another run holds the folder
    // past the lock's wait, the take is not dropped: it is tried again every `kRoleRetryMs` without waiting, and done
    // once the folder is free, unless the switch was cleared, the role taken by the switch, or another station named
    // meanwhile (`receiverRoleWaiting`).
    void takeReceiverRoleAtStart();
    bool receiverRoleWaiting() const;
    // One tick of the check timer: notices of other stations coming and going, the receiver hand-over and
    // block, and this run's one automatic online download.
    void tick();

    // The settings save gives the role up: when this station holds it, no receiver is known any more and the
    // receiver file is deleted while, read under the writer lock, it still names this station.
    void giveUpReceiverRole();
    // Shutdown: the logout line into the concurrent-use file and, unless this station is blocked, into the receiver
    // file where that file, read under the writer lock, names this station or none (another station may have taken
    // the role since the last tick). Stops at the first file that cannot be written.
    platform::Status writeLogoutLines();

    // The connections window's receiver switch. Does nothing while another station is the known receiver
    // (false then). On: this station writes its tag into the receiver file and becomes the receiver with the
    // switch setting set; when the file cannot be written the role is not taken, the setting stays as it was, no
    // receiver is known and the failure is logged (false). Off: the switch
    // setting is cleared, no receiver is known and the receiver file gets this station's logout line where, read
    // under the writer lock, it names this station or none.
    bool switchReceiver(bool on);

    // Whether volserver.usr names this station now, read afresh: the one station that runs the receiver. A station
    // whose settings ask for the role while the file names another one (or cannot be read) does not run it.
    bool holdsReceiverRole();

    // The double click on the covering panel releases the direct buttons for good: the markers of an online
    // download (rifoonline.txt) and of a data-card download (nopc.txt) are deleted. The block stays.
    void releaseDirectButtons();

private:
    // The first line of a file, or nothing when it is absent, cannot be read or holds no text. A file there that
    // cannot be read is told once (until a read of it works); `unread` says whether it was.
    std::optional<QString> readLine(const QString& path, bool* unread = nullptr);
    QString receiverPath() const;
    // Takes the writer lock for a change of the receiver file; a lock not had is logged.
    platform::Status lockReceiverFile(platform::WriterLock& lock);
    // The receiver file's line as it stands now, read under `lock` (taken here): none for a missing or empty file;
    // `unknown` when the lock or the read failed.
    std::optional<QString> receiverLineNow(platform::WriterLock& lock, bool& unknown);
    // The station the receiver file names as it stands now, read under `lock` (taken here): none for a missing file
    // or a logout line; `unknown` when the lock or the read failed.
    std::optional<QString> receiverNamedNow(platform::WriterLock& lock, bool& unknown);
    // Whether this station may put its logout line into the receiver file: read under `lock` (taken here, and held
    // for the write), it names this station or none. A station that took the role since this one last looked keeps
    // it: a logout line over its name would read as its hand-over, and the next station would take the role beside
    // it.
    bool receiverFileLeftToThisStation(platform::WriterLock& lock);
    // The start's take of the role under the writer lock, waited for as `wait` says. False while the folder is busy.
    bool takeRoleAtStart(bool wait);
    // The receiver file read again under `lock` (held): where it names another station now, that station took the
    // role since this one looked and keeps it: it becomes the known receiver, this station is blocked, the lock is let
    // go and the answer is true. `unread`: the file is there but cannot be read.
    bool leftToOtherReceiver(platform::WriterLock& lock, bool& unread);
    // One more try of a take that found the folder busy; the wait ends where the take is done or no longer asked for.
    void retryRoleAtStart();
    void stopWaitingForRole();
    // The check timer's look at the receiver file: the hand-over when another station's logout line stands there,
    // the block when another station's name does.
    void checkReceiverFile(const QString& own);
    // Writes the one line; a failure is told unless this file's failure was told already, after `held` (the hold
    // the write was made under, if any) is let go. True when written.
    bool writeTag(const QString& path, const QString& text, platform::WriterLock* held = nullptr);
    void setBlocked(bool blocked);

    Services m_services;
    Bindings m_b;
    std::function<QString(int)> m_text;
    bool m_blocked = false;
    bool m_otherUserNoticeShown = false;
    QSet<QString> m_failureTold;  // files whose last write failed and was told
    QSet<QString> m_unreadTold;   // files whose last read failed and was told
    bool m_receiverUnknown = false;  // the receiver file could not be read at start: its role is not taken
    QString m_unreplacedLogout;   // a logout line seen in the concurrent-use file that this station could not replace
    bool m_autoDownloadStarted = false;
    bool m_roleWaiting = false;                    // the start's take of the role waits for a busy folder
    std::unique_ptr<platform::Timer> m_roleRetry;  // its next try (single shot: a try never runs inside another)
};

}  // namespace shell
