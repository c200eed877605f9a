/*
 * Runs a modem call from connected() until the minute limit or hangUp() ends it. Both endings
 * clear the protocol's call flag and close the link before reset() reopens the port to send ATZ.
 * An "OK" in the modem's last reply picks the message shown.
 */
#include "link/ModemCall.h"

namespace comlink {

ModemCall::ModemCall(shell::Services& services, const messages::MessageTable& messages, ControllerProtocol& protocol,
                     QObject* parent)
    : QObject(parent), m_services(services), m_messages(messages), m_protocol(protocol), m_timer(services.clock, this) {
    m_timer.setObjectName(QStringLiteral("TimerModemAttivo"));
    m_timer.setInterval(60000);
    connect(&m_timer, &platform::Timer::timeout, this, &ModemCall::minuteTick);
}

void ModemCall::connected() {
    m_protocol.setModemCallActive(true);
    m_minutes = 0;
    emit counterChanged(QStringLiteral("0"));
    emit counterShown(true);
    m_timer.start(60000);
}

void ModemCall::minuteTick() {
    // Ticks 1 to 60 show 1 to 60; the 61st finds the limit reached and ends the call.
    if (m_minutes < kLimitMinutes) {
        ++m_minutes;
        emit counterChanged(QString::number(m_minutes));
        return;
    }
    emit counterShown(false);
    m_protocol.setModemCallActive(false);
    m_protocol.closeLink();
    platform::Wait(m_services.clock, 1000);
    m_timer.stop();
    const QByteArray reply = reset(1000, 1000, 1);
    m_services.dialogs.showMessage(msg(reply.contains("OK") ? 93 : 94));
}

void ModemCall::hangUp(bool reportResult) {
    emit modemButtonsIdle();
    m_protocol.setModemCallActive(false);
    m_protocol.closeLink();
    emit counterShown(false);
    m_timer.stop();
    if (m_protocol.settings().modemPort == QLatin1String("0")) return;
    const QByteArray reply = reset(5000, 3000, 2);
    if (reportResult) m_services.dialogs.showMessage(msg(reply.contains("OK") ? 95 : 94));
}

QByteArray ModemCall::reset(int before, int after, int times) {
    QByteArray reply;
    // The empty reply holds no "OK", so a port that does not open gives message 94 where the
    // result is shown.
    if (!m_protocol.openModemLink().ok()) return reply;
    platform::Wait(m_services.clock, before);
    for (int i = 0; i < times; ++i) {
        // Bytes left from before are thrown away, so only what follows the last ATZ is returned.
        m_protocol.takeModemBytes();
        m_protocol.sendToModem("ATZ\r\n");
        platform::Wait(m_services.clock, after);
        reply = m_protocol.takeModemBytes();
    }
    m_protocol.closeLink();
    return reply;
}

}  // namespace comlink
