#pragma once

#include "link/ControllerProtocol.h"

#include "messages/MessageTable.h"
#include "platform/Clock.h"
#include "shell/Services.h"

#include <QtCore/QObject>
#include <QtCore/QString>

namespace comlink {

// A modem call to a site while it is up: the minute counter that ends it after an hour, and the hang-up.
class ModemCall : public QObject {
    Q_OBJECT
public:
    static constexpr int kLimitMinutes = 60;

    ModemCall(shell::Services& services, const messages::MessageTable& messages, ControllerProtocol& protocol,
              QObject* parent = nullptr);

    // A call was connected: the protocol uses it as the link, the counter shows 0 and counts every minute.
    void connected();
    // One tick of the counter (every 60 s of a call): below the limit it counts; at the limit the call ends.
    void minuteTick();
    // Ends the call: the port is closed (the modem hangs up), then the modem is reset with "ATZ". With the
    // report flag the result is shown. Nothing is sent when no modem is configured.
    void hangUp(bool reportResult);

    int minutes() const { return m_minutes; }
    platform::Timer& minuteTimer() { return m_timer; }

signals:
    void counterChanged(const QString& text);
    void counterShown(bool on);
    // SpeedButtonModem shown, SpeedButtonStaccaModem hidden.
    void modemButtonsIdle();

private:
    // Opens the modem's port, sends ATZ after `before` ms and reads after `after` ms.
    QByteArray reset(int before, int after, int times);
    QString msg(int n) const { return m_messages.text(n); }

    shell::Services& m_services;
    const messages::MessageTable& m_messages;
    ControllerProtocol& m_protocol;
    platform::Timer m_timer;
    int m_minutes = 0;
};

}  // namespace comlink
