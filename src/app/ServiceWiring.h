#pragma once

#include "online/ServiceContact.h"
#include "online/SimReport.h"

#include <QtCore/QObject>

class QWidget;
class TFormComPort;

namespace app {

class AppContext;

// The main window's contacts with the online service outside the downloads: the close-time log and message
// check, the connection test of the cloud panel (`BitBtnCkInternet`), the help mail (`SpeedButtonAiuto`), the
// equipment firm's site (`ImagePanelOrsa`) and the SIM expiry report (`SpeedButtonZuSim`).
class ServiceWiring : public QObject {
    Q_OBJECT
public:
    ServiceWiring(AppContext& ctx, TFormComPort& window);

    // The user's close of the main window (never an end request): hidden, then the log line and the message
    // check. With a silent service each request waits the client's whole limit.
    void formClose();
    void bitBtnCkInternetClick();
    void speedButtonAiutoClick();
    void imagePanelOrsaDblClick();
    void speedButtonZuSimClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AppContext& m_ctx;
    TFormComPort& m_window;
    QWidget* m_orsa;
    online::ServiceContact m_contact;
};

}  // namespace app
