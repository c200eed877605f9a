/*
 * Admits one program instance per title and logon name, and passes a later start's request to the
 * running one over a local socket. runProgram takes the lock before it builds the context. The
 * holder listens and answers a request by running onBringToFront and closing the connection; a
 * refused run shows its notice, sends the request, waits briefly and returns 0. The guard is
 * created before the context and so outlives it, which keeps the lock held for the whole run.
 */
#include "app/SingleInstanceGuard.h"

#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "shell/ProgramPlatform.h"

#include <QtNetwork/QLocalServer>
#include <QtNetwork/QLocalSocket>

namespace app {

namespace {
constexpr int kRequestWaitMs = 2000;
const QByteArray kFrontRequest = QByteArrayLiteral("front\n");

// The slash keeps the two parts apart: "ab" with "c" gives "TacOnlyOneab/c", "a" with "bc" gives
// "TacOnlyOnea/bc".
QString lockKey(const QString& applicationTitle, const QString& logonName) {
    return QStringLiteral("TacOnlyOne") + applicationTitle + QLatin1Char('/') + logonName;
}

void bringToFront(QWidget* window) {
    if (!window) return;
    // Raising alone would leave a minimized window minimized.
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
}
}  // namespace

// The socket name is asked of m_lock, so m_lock must stay declared before m_serverName.
SingleInstanceGuard::SingleInstanceGuard(const QString& applicationTitle, const QString& logonName, QObject* parent)
    : QObject(parent), m_lock(lockKey(applicationTitle, logonName)), m_serverName(m_lock.socketPath(QStringLiteral("front"))) {}

SingleInstanceGuard::~SingleInstanceGuard() = default;

bool SingleInstanceGuard::acquire() {
    if (!m_lock.acquire()) return false;
    if (m_server || m_serverName.isEmpty()) return true;
    m_server = new QLocalServer(this);
    // Takes effect only when set before listen.
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // Only the lock holder listens, so whatever socket stands under the name was left by a crashed run.
    QLocalServer::removeServer(m_serverName);
    // Without the listener a later instance is still refused; only the bring-to-front is lost.
    m_server->listen(m_serverName);
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        // One signal may stand for several waiting connections, so the queue is emptied each time.
        while (QLocalSocket* s = m_server->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                // Until runProgram sets the callback a request has no effect, but the sender still
                // gets its answer, the disconnect below.
                if (s->readAll().contains(kFrontRequest.trimmed()) && onBringToFront) onBringToFront();
                s->disconnectFromServer();
            });
        }
    });
    return true;
}

void SingleInstanceGuard::refuse(platform::Dialogs& dialogs, const platform::Clock& clock) {
    dialogs.showMessage(QString::fromLatin1(kAlreadyRunningText));
    QLocalSocket socket;
    platform::WaitLoop wait(clock);
    // Connected before connectToServer, which may connect or fail within the call itself.
    connect(&socket, &QLocalSocket::connected, &socket, [&] { socket.write(kFrontRequest); });
    connect(&socket, &QLocalSocket::disconnected, &socket, [&] { wait.quit(); });
    connect(&socket, &QLocalSocket::errorOccurred, &socket, [&] { wait.quit(); });
    if (m_serverName.isEmpty()) return;
    socket.connectToServer(m_serverName);
    // The first instance answers by closing the connection once it has taken the request.
    if (socket.state() != QLocalSocket::UnconnectedState) wait.run(kRequestWaitMs);
    // Closes the socket while wait still exists, since the disconnected handler uses it and wait
    // is destroyed before socket.
    socket.abort();
}

int runProgram(const shell::Services& services) {
    SingleInstanceGuard guard(QString::fromLatin1(AppContext::kApplicationTitle), services.system.userName);
    if (!guard.acquire()) {
        guard.refuse(services.dialogs, services.clock);
        return 0;
    }
    if (!guard.unguarded().isEmpty())
        services.log.logEvent(shell::EventLog::Errors, QStringLiteral("Istanza unica non controllata: ") + guard.unguarded());
    shell::useProgramLanguage(services.folder, QStringLiteral("linguadef.txt"));
    AppContext context(services);
    // The window is looked up at each request, as it may not exist yet when the callback is set.
    guard.onBringToFront = [&context] { bringToFront(context.windows().formComPort); };
    return context.run();
}

}  // namespace app
