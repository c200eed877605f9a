#pragma once

#include "platform/Result.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <memory>

struct sigaction;

class QLocale;

namespace platform {

// The logged-on user and the computer, as the event log and the concurrent-use files name them.
struct SystemInfo {
    QString userName;
    QString computerName;
    // The user's decimal separator as the system locale writes it; empty when the locale names none.
    QString decimalSeparator;
    static SystemInfo fromSystem();
    QString stationTag() const { return userName + QLatin1Char('-') + computerName; }
};

// Opens a web address or a document with the desktop's handler, never through a command interpreter. The handler's
// command line (which every account reads in the process list) never holds what an address may carry of a user,
// password, key or token: such an address goes to the browser through a private page.
class UrlOpener {
public:
    UrlOpener() = default;
    UrlOpener(const UrlOpener&) = delete;
    UrlOpener& operator=(const UrlOpener&) = delete;
    // Removes the pages `openPrivately` made that the browser has had (`kPageLife`); a younger one stays for the next
    // start, as the browser of a program that ends at once may not have read it yet.
    virtual ~UrlOpener();
    // Opens a document (an existing file), a mail link, or a web address; one that may carry a credential
    // (`mayCarryCredential`) through `openPrivately`, telling a page that cannot be made through the teller.
    bool open(const QString& urlOrPath);
    // Opens an address that holds a secret (a key, a login token) without putting it on the handler's command
    // line: a page of the account's own folder (mode 0600, the folder checked to be this account's alone) that
    // forwards the browser to the address is opened instead. A page that cannot be made is a failure with the file
    // and the reason: the address is then not opened.
    Status openPrivately(const QString& address);
    // Who tells the user of a page `open` could not make.
    void tellFailuresBy(std::function<void(const Status&)> tell) { m_tell = std::move(tell); }
    // A start's sweep: the pages of earlier runs that the browser has had are removed.
    static void removeLeftPages();

    // A web address with a user part ('@'), a query or a fragment: where addresses carry users, passwords, keys and
    // tokens. Documents (existing files) and mail links are not web addresses.
    static bool mayCarryCredential(const QString& urlOrPath);
    // How long a browser is given to read a private page; an older page is removed.
    static constexpr int kPageLifeSeconds = 120;

protected:
    // Hands an address or a document to the desktop's handler, whose command line then holds `urlOrPath`.
    virtual bool launch(const QString& urlOrPath);

private:
    void removeOwnPagesHad();
    QStringList m_pages;
    std::function<void(const Status&)> m_tell;
};

// The system's default beep; the test double counts the beeps.
class Beeper {
public:
    virtual ~Beeper() = default;
    virtual void beep();
};

// Starts a program with its arguments and waits for it to end while the event loop runs.
// The exit code, or -1 when it could not start or crashed.
int runProgramAndWait(const QString& program, const QStringList& arguments, const QString& workingFolder = {});
// Starts a program and returns at once.
bool startProgram(const QString& program, const QStringList& arguments, const QString& workingFolder = {});

// One running instance per account and key on this machine. The lock, and the local socket that goes with it,
// live in the account's own folder (`privateFolderPath`, made with mode 0700 and checked to be this account's),
// never in a folder that other accounts can write: there no other account can plant or hold them. When that folder
// is refused (another account made it first), "winvirfree/" in the account's cache folder ($XDG_CACHE_HOME, else
// ~/.cache) serves, checked likewise; when neither can be had, the run is not guarded rather than refused.
// The lock is the kernel's, on a file of that folder: it dies with its holder, so a run killed at any point (even
// while it took the lock) never refuses the next start; the file itself stays and means nothing.
class SingleInstance {
public:
    explicit SingleInstance(const QString& key);
    ~SingleInstance();
    // True when this process now holds the key, or when no folder or lock file of this account could hold it
    // (`unguarded()` says why); false when another running process of this account holds it.
    bool acquire();
    // The local socket's path beside the lock, for the name `stem`; empty when unguarded.
    QString socketPath(const QString& stem) const;
    // Why the run is not guarded: the folders refused, each with its reason. Empty when a folder was found.
    const QString& unguarded() const { return m_unguarded; }

private:
    QString m_folder;     // ends in "/"; empty when unguarded
    QString m_hash;
    QString m_unguarded;
    int m_fd = -1;  // the lock file, locked
};

// The program's end request. A request only marks the program for ending: the handler or the start-up that
// made it runs to its end, and the program ends when control is back in the top-level event loop, never
// inside a message box's or a wait's nested loop.
class EndRequest : public QObject {
    Q_OBJECT
public:
    explicit EndRequest(QObject* parent = nullptr);
    void request();
    bool requested() const { return m_requested; }
    // Runs the application's top-level loop, honouring a request made before or during it.
    int exec();

private:
    void check();
    bool m_requested = false;
    bool m_inMain = false;
};

// While one lives, SIGTERM no longer ends the process at once: it is noted, for a loop that checks it and ends the
// program in order (settings saved, logout written). The handling before it comes back when it goes.
class TerminationSignal {
public:
    TerminationSignal();
    ~TerminationSignal();
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;
    bool received() const;

private:
    std::unique_ptr<struct sigaction> m_previous;
};

// Numbers and dates are never formatted through the C library's locale.
void fixNumericLocale();

// Makes the locale the one of Qt's own texts (dialog buttons, menus, calendars) and of dates shown by the widgets;
// numbers keep no group separator. True when Qt has its translations for that language.
bool useQtLanguage(const QLocale& locale);
// The user's decimal separator for the numbers the program writes: "," when the system says so, else ".".
QString localeDecimalSeparator(const SystemInfo& system);

void copyToClipboard(const QString& text);

}  // namespace platform
