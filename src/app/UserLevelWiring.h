#pragma once

#include <QtCore/QObject>

class TFormComPort;

namespace app {

class AppContext;

// The main window's side of user levels: the start-up step that settles the level with its control states and
// caption suffix, and the two switches `SpeedButtonAdmin` ("Set USER") and `SpeedButtonUser` ("Set ADMIN").
class UserLevelWiring : public QObject {
    Q_OBJECT
public:
    UserLevelWiring(AppContext& ctx, TFormComPort& window);

    // Start-up step right after the name lists are loaded: "USER" when the logon name stands in us.lmt, which
    // disables the desk reader, card writing, external refuellings and archive import and export and ends the
    // caption in " (USER)"; otherwise "ADMIN", leaving every control as the earlier steps set it.
    void decideUserLevel();
    void speedButtonAdminClick();
    void speedButtonUserClick();

private:
    AppContext& m_ctx;
    TFormComPort& m_window;
};

}  // namespace app
