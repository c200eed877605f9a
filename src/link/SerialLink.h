#pragma once

#include "link/Link.h"

#include "platform/Clock.h"
#include "platform/SerialPort.h"

namespace comlink {

// The controller on a serial cable, over the main window's one serial port (which other subsystems use in
// turn: the link listens to it only while it holds it open).
class SerialLink : public Link {
    Q_OBJECT
public:
    SerialLink(platform::SerialPort& port, const platform::Clock& clock, QObject* parent = nullptr);

    // The stored port name ("COM3") and the speed in baud.
    void setTarget(const QString& portName, int baud);
    // A reply character that does not come within this time ends the reply read.
    int readTimeoutMs() const { return m_readTimeoutMs; }

    Kind kind() const override { return Kind::Serial; }
    platform::Status open() override;
    void close() override;
    bool isOpen() const override;
    bool send(QByteArrayView bytes) override;
    const QString& portName() const { return m_portName; }

protected:
    // Settles the line after the port opened.
    virtual void wake();
    platform::SerialPort& m_port;
    const platform::Clock& m_clock;
    QString m_portName;
    int m_baud = 19200;
    int m_readTimeoutMs = 5000;

private:
    void listen(bool on);
    bool m_holding = false;
    bool m_dropReported = false;
    QMetaObject::Connection m_readConnection;
    QMetaObject::Connection m_errorConnection;
};

// A GSM modem data call: the modem's port, with the modem's speed and a longer reply time-out.
class ModemLink final : public SerialLink {
    Q_OBJECT
public:
    ModemLink(platform::SerialPort& port, const platform::Clock& clock, QObject* parent = nullptr);
    Kind kind() const override { return Kind::Modem; }

protected:
    void wake() override;
};

}  // namespace comlink
