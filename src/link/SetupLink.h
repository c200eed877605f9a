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

// The link set-up wizard: finds the serial port and the speed at which a controller answers its customer-code
// command, makes that port the controller link and stores it in vireo.ser for the next start (server.tcp goes,
// so the serial setting is the one read). It tries COM1..COM9 at 2400 baud, then again at 19200 baud, and
// takes the first port on which a reply closed by "*" comes back.
//
// It runs whenever the protocol asks for it (`setupLinkRequested`: a first run, a controller that stopped
// answering). While it searches, the event loop runs: the window must not start an exchange meanwhile.
class SetupLink : public QObject {
    Q_OBJECT
public:
    SetupLink(shell::Services& services, const messages::MessageTable& messages, platform::SerialPort& port,
              ControllerProtocol& protocol, QObject* parent = nullptr);
    ~SetupLink() override;

    // Asks the user and searches. True when a controller was found: the link values name its port and speed,
    // the port is left open at that speed and the reply stands in the protocol's receive buffer. A search that
    // finds nothing or is stopped gives the link values back as they were and touches no file.
    bool run();
    // Ends a running search at its next wait.
    void cancel();
    bool isRunning() const { return m_probe != nullptr; }

signals:
    // A line of the report window's text.
    void reportLine(const QString& line);
    // Status bar panel 4 shows the port being tried.
    void statusPanel(int panel, const QString& text);
    // The port list's selection moves to the port found.
    void portSelected(const QString& portName);

private:
    enum class Attempt { Found, NoReply, Echo, Unusable, Stopped };

    Attempt attempt(const QString& portName, int baudOrdinal);
    Attempt collectReply();
    void found(const QString& portName, int baudOrdinal);
    platform::Status store(const QString& portName, int baudOrdinal) const;
    QString msg(int n) const { return m_messages.text(n); }

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    platform::SerialPort& m_port;
    ControllerProtocol& m_protocol;
    PortProbe* m_probe = nullptr;
};

}  // namespace comlink
