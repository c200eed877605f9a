/*
 * Settles at start-up whether the logged-on user is restricted, stores the level in the shared
 * application state and sets the main window's controls to match. The level follows from the
 * restricted-user list and the system's user name. Later clicks on the two level buttons go to a
 * shell::UserLevel built for that click, from the same list plus the service and machine codes.
 */
#include "app/UserLevelWiring.h"

#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "shell/UserLevel.h"

#include <QtWidgets/QAbstractButton>

namespace app {

namespace {
// Searches the window's children at any depth by object name. The callers skip a name that is not
// found, so renaming a control silently drops its rule.
QWidget* control(QObject& window, const char* name) {
    return window.findChild<QWidget*>(QLatin1String(name));
}

void setEnabled(QObject& window, std::initializer_list<const char*> names, bool enabled) {
    for (const char* name : names)
        if (QWidget* w = control(window, name)) w->setEnabled(enabled);
}

void setVisible(QObject& window, const char* name, bool visible) {
    if (QWidget* w = control(window, name)) w->setVisible(visible);
}
}  // namespace

// The window is the Qt parent, so this object is deleted with it and the stored reference does not
// outlive its target.
UserLevelWiring::UserLevelWiring(AppContext& ctx, TFormComPort& window) : QObject(&window), m_ctx(ctx), m_window(window) {
    if (auto* b = window.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonAdmin")))
        connect(b, &QAbstractButton::clicked, this, &UserLevelWiring::speedButtonAdminClick);
    if (auto* b = window.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonUser")))
        connect(b, &QAbstractButton::clicked, this, &UserLevelWiring::speedButtonUserClick);
}

// Meant to run once: the suffix is appended to the present title, so a second run as USER would
// end it in " (USER) (USER)". The branches only set their own controls and undo nothing of the
// other's.
void UserLevelWiring::decideUserLevel() {
    AppState& state = m_ctx.state();
    state.userLevel = shell::UserLevel::decide(state.restrictedUserList, m_ctx.services().system.userName);
    const bool restricted = state.userLevel == QLatin1String(shell::UserLevel::kUser);
    if (!restricted) {
        setVisible(m_window, "SpeedButtonUser", false);
        setVisible(m_window, "SpeedButtonAdmin", true);
    } else {
        setEnabled(m_window, {"SpeedButtonVirdesk"}, false);
        setVisible(m_window, "SpeedButtonUser", true);
        setVisible(m_window, "SpeedButtonAdmin", false);
        setEnabled(m_window,
                   {"ButtonRifornimentiEsterni", "ButtonImportaRifEsterni", "SpeedButtonEsportaDati",
                    "SpeedButtonImportaDati"},
                   false);
        // For a restricted user the log button depends on the edition alone: shown for FLUVEXA,
        // hidden otherwise.
        setVisible(m_window, "SpeedButtonLogFile", state.editionName == QLatin1String("FLUVEXA"));
        setEnabled(m_window, {"ButtonScriviCarta", "ButtonSalva"}, false);
    }
    if (state.userLevel != QLatin1String(shell::UserLevel::kAdmin))
        m_window.setWindowTitle(m_window.windowTitle() + QStringLiteral(" (") + state.userLevel + QLatin1Char(')'));
}

// The visible button names the present level and its click asks for the other one, which is why
// the Admin button calls setUser.
void UserLevelWiring::speedButtonAdminClick() {
    shell::UserLevel level(m_ctx.services(), m_ctx.state().restrictedUserList,
                           [this](int n) { return m_ctx.messages().text(n); });
    level.setUser(m_ctx.settings().codiceServizio, m_ctx.state().machineCode);
}

void UserLevelWiring::speedButtonUserClick() {
    shell::UserLevel level(m_ctx.services(), m_ctx.state().restrictedUserList,
                           [this](int n) { return m_ctx.messages().text(n); });
    level.setAdmin(m_ctx.settings().codiceServizio, m_ctx.state().machineCode);
}

}  // namespace app
