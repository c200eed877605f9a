#pragma once

#include "link/ConnectionList.h"
#include "link/ControllerProtocol.h"
#include "link/ModemCall.h"

#include "archive/ReportLines.h"
#include "messages/MessageTable.h"
#include "shell/Services.h"

#include <QtCore/QObject>
#include <QtCore/QString>

namespace comlink {

// Dialling one site of the list (DialSite): a serial row switches the controller link to that port, a TCP row
// to that address, and a telephone number is called through the modem on the program's serial port.
//
// By hand (automatic false) the outcome is shown in boxes and the dialogue of the modem is written to the report
// window; a TCP row then becomes the stored link (server.tcp) and the program ends, as the link is chosen at
// start. Inside the all-sites cycle (automatic true) only the outcome lines go to the report window, no box is
// shown and no file is written: a serial or TCP row is downloaded over its link like a modem call.
class SiteDialer : public QObject {
    Q_OBJECT
public:
    enum class Outcome {
        Failed,          // nothing reached
        LinkSwitched,    // the controller link points at the site's port or address
        ModemConnected,  // a modem call is up and is the link
    };

    SiteDialer(shell::Services& services, const messages::MessageTable& messages, ControllerProtocol& protocol,
               ModemCall& call, archive::ReportLines& report, QObject* parent = nullptr);

    Outcome dial(const Site& site, bool automatic);

signals:
    // PanelConnessione: shown while a modem call is being set up.
    void connectingShown(bool on);
    void windowHideRequested();
    void windowCloseRequested();
    // SpeedButtonModem shown, SpeedButtonStaccaModem hidden.
    void modemButtonsIdle();
    void statusPanel(int panel, const QString& text);
    void modemSearchRequested();

private:
    Outcome serial(const Site& site, bool automatic);
    Outcome tcp(const Site& site, bool automatic);
    Outcome modem(const Site& site, bool automatic);
    // A link chosen by hand: the window hides and the user is told.
    void chosenByHand(const QString& text);
    // Modem steps: send a command (by hand it is written to the report), wait, take what came.
    QByteArray command(const QByteArray& text, const QString& shown, int waitMs, bool automatic);
    QByteArray take();
    void memo(const QString& text);
    void outcome(int message, bool automatic);
    QString msg(int n) const { return m_messages.text(n); }

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    ControllerProtocol& m_protocol;
    ModemCall& m_call;
    archive::ReportLines& m_report;
};

}  // namespace comlink
