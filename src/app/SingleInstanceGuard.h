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
// taken (or cannot take it), tells the user, asks the first one to come to the front and ends.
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

    // Run in the first instance when a later one asks it to come to the front.
    std::function<void()> onBringToFront;

private:
    QString m_serverName;
    platform::SingleInstance m_lock;
    QLocalServer* m_server = nullptr;
};

// The program after its platform objects exist: the single-instance guard first. A refused instance ends right
// there, before any window and any file: it must not write the concurrent-use or receiver files or save the
// settings while the first instance runs. Otherwise the program runs until it ends; 0 in every case.
int runProgram(const shell::Services& services);

}  // namespace app
