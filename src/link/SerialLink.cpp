#include "link/SerialLink.h"

namespace comlink {

SerialLink::SerialLink(platform::SerialPort& port, const platform::Clock& clock, QObject* parent)
    : Link(parent), m_port(port), m_clock(clock) {}

void SerialLink::setTarget(const QString& portName, int baud) {
    m_portName = portName;
    m_baud = baud;
}

platform::Status SerialLink::open() {
    listen(false);
    m_port.setDeviceName(m_portName);
    m_port.setDtr(true);
    m_port.setReadTimeout(m_readTimeoutMs);
    m_port.setBaudRate(m_baud);
    auto st = m_port.open();
    if (!st.ok()) return st;
    listen(true);
    wake();
    return platform::success();
}

void SerialLink::wake() {
    platform::Wait(m_clock, 500);
    // The reset drops stale bytes in both directions, so it goes first: the wake-up CR must not be dropped
    // with them before it has left.
    m_port.resetDevice();
    m_port.write("\r");
    platform::Wait(m_clock, 500);
}

void SerialLink::close() {
    listen(false);
    m_port.close();
}

bool SerialLink::isOpen() const { return m_holding && m_port.isOpen(); }

bool SerialLink::send(QByteArrayView bytes) { return isOpen() && m_port.write(bytes); }

void SerialLink::listen(bool on) {
    if (m_holding) {
        disconnect(m_readConnection);
        disconnect(m_errorConnection);
    }
    m_holding = on;
    m_dropReported = false;
    if (!on) return;
    m_readConnection = connect(&m_port, &platform::SerialPort::readyRead, this, [this] {
        const QByteArray bytes = m_port.readAvailable();
        if (!bytes.isEmpty()) emit received(bytes);
    });
    m_errorConnection = connect(&m_port, &platform::SerialPort::lineError, this, [this](const QString& what) {
        if (m_dropReported) return;
        m_dropReported = true;
        emit dropped(platform::failure(platform::Fault::LinkDropped, m_portName + QLatin1String(": ") + what));
    });
}

ModemLink::ModemLink(platform::SerialPort& port, const platform::Clock& clock, QObject* parent)
    : SerialLink(port, clock, parent) {
    m_readTimeoutMs = 15000;
}

void ModemLink::wake() {
    // The modem is not sent a CR: it would take it as the end of a command.
    platform::Wait(m_clock, 500);
    m_port.resetDevice();
    platform::Wait(m_clock, 500);
}

}  // namespace comlink
