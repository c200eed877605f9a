#pragma once

#include "link/ControllerProtocol.h"

#include "messages/MessageTable.h"
#include "platform/Result.h"
#include "platform/SerialPort.h"
#include "shell/Services.h"

#include <QtCore/QObject>
#include <QtCore/QString>

namespace comlink {

class PortProbe;

// The modem search: finds the serial port of the PC's dial-up modem (COM1..COM9 at 2400 baud, then at 19200
// baud), shows the modem's identification texts so the user can confirm it, and stores its port, set-up string
// and speed in modem.ser and modem.bps for the next start.
//
// It runs whenever the protocol asks for it (`modemSearchRequested`: no modem configured yet). While it
// searches, the event loop runs: the window must not start an exchange meanwhile.
class SearchModem : public QObject {
    Q_OBJECT
public:
    // The set-up string the dialling sends after "AT": hang up when DTR drops, carrier detect follows the
    // carrier, basic result codes, result codes on, verbose, echo off, no automatic answer.
    static constexpr const char* kInitString = "&D2&C1X0Q0V1E0S0=0";

    SearchModem(shell::Services& services, const messages::MessageTable& messages, platform::SerialPort& port,
                ControllerProtocol& protocol, QObject* parent = nullptr);
    ~SearchModem() override;

    // Asks the user and searches. True when the user took a modem: the modem values describe it and the port
    // is left open at its speed. A search without a confirmed modem, or stopped, gives the modem values back as
    // they were, touches no file and closes the port under the controller link's name.
    bool run();
    // Ends a running search at its next wait.
    void cancel();
    bool isRunning() const { return m_probe != nullptr; }

signals:
    // A line of the report window's text.
    void reportLine(const QString& line);
    // The report window's text is emptied.
    void reportCleared();
    // Status bar panel 4 shows the port being tried.
    void statusPanel(int panel, const QString& text);
    // The port list's selection moves to the modem's port.
    void portSelected(const QString& portName);

private:
    enum class Attempt { Taken, Declined, NoModem, Unusable, Stopped };

    Attempt attempt(const QString& portName);
    // Sends a command and lets the modem answer for `ms`; false when the port failed or the search stopped.
    bool command(QByteArrayView text, int ms, QByteArray* reply = nullptr);
    void take(const QString& portName);
    platform::Status store(const QString& portName) const;
    QString msg(int n) const { return m_messages.text(n); }

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    platform::SerialPort& m_port;
    ControllerProtocol& m_protocol;
    PortProbe* m_probe = nullptr;
};

}  // namespace comlink
