#pragma once

#include "platform/System.h"
#include "shell/Services.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <memory>

class QLocalServer;

namespace platform {
class Clock;
class Dialogs;
}  // namespace platform

namespace app {

// One running program per logon: the first instance holds a lock named after the application title and the
// logon name, and listens for a later instance's request to come to the front. A later instance finds the lock
// taken, tells the user, asks the first one to come to the front and ends. Lock and socket lie in this account's
// own folder (platform::SingleInstance), so no other account can take them or plant a file that refuses a start.
class SingleInstanceGuard : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kAlreadyRunningText = "Application is running. Close application in TaskManager";

    SingleInstanceGuard(const QString& applicationTitle, const QString& logonName, QObject* parent = nullptr);
    ~SingleInstanceGuard() override;

    // True when this is the first instance; it then holds the lock for as long as this object lives.
    bool acquire();
    // A refused instance: the notice, then the request to the first instance to come to the front (waiting
    // at most a short while for it to be taken).
    void refuse(platform::Dialogs& dialogs, const platform::Clock& clock);
    // Why this run is not guarded (no folder of this account could hold the lock); empty when it is.
    const QString& unguarded() const { return m_lock.unguarded(); }

    // Run in the first instance when a later one asks it to come to the front.
    std::function<void()> onBringToFront;

private:
    platform::SingleInstance m_lock;
    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

// The program after its platform objects exist: the single-instance guard first. A refused instance ends right
// there, before any window and any file: it must not write the concurrent-use or receiver files or save the
// settings while the first instance runs. Otherwise the program runs until it ends; 0 in every case.
int runProgram(const shell::Services& services);

}  // namespace app
