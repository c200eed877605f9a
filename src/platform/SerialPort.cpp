/*
 * Turns stored port names into device paths and runs one serial line over QSerialPort. The setters
 * only store the name, speed and DTR; open() resolves the name through the PortMap and applies
 * them, so a change takes effect at the next open(). Received bytes are announced by readyRead and
 * fetched with readAvailable(). The PortMap is held by reference and must outlive the port.
 */
#include "platform/SerialPort.h"

#include "platform/IniFile.h"

#include <QtSerialPort/QSerialPort>

namespace platform {

// Adds to the map without emptying it: a name loaded again is replaced, one no longer in the file
// stays. Upper-case keys make lookups ignore case.
void PortMap::load(const IniFile& ini) {
    for (const QString& k : ini.keys(QStringLiteral("Ports"))) m_map.insert(k.toUpper(), ini.readString(QStringLiteral("Ports"), k));
}

QString PortMap::device(const QString& comName) const {
    QString name = comName.trimmed();
    if (name.startsWith(QLatin1Char('/'))) return name;
    // "\\.\COM12", the device form of the names from 10 up, is the same port as "COM12".
    if (name.startsWith(QLatin1String("\\\\.\\"))) name = name.mid(4);
    const auto it = m_map.find(name.toUpper());
    // An entry with an empty value counts as none, so "com3" then becomes /dev/ttyS2. "COM0" or
    // "COMX" fits no rule and is returned as it is.
    if (it != m_map.end() && !it.value().isEmpty()) return it.value();
    if (name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive)) {
        bool ok = false;
        const int n = name.mid(3).toInt(&ok);
        if (ok && n >= 1) return QStringLiteral("/dev/ttyS%1").arg(n - 1);
    }
    return name;
}

int baudFromOrdinal(int ordinal) { return ordinal == 17 ? 19200 : 2400; }

SerialPort::SerialPort(const PortMap& ports, QObject* parent)
    : QObject(parent), m_ports(ports), m_port(new QSerialPort(this)) {
    connect(m_port, &QSerialPort::readyRead, this, &SerialPort::readyRead);
    connect(m_port, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        switch (e) {
        // A failed open is told by the Status of open(), and a timeout is no fault of the line, so
        // neither is signalled.
        case QSerialPort::NoError:
        case QSerialPort::TimeoutError:
        case QSerialPort::OpenError:
        case QSerialPort::DeviceNotFoundError:
        case QSerialPort::PermissionError:
        case QSerialPort::NotOpenError:
            return;
        case QSerialPort::ReadError:
        case QSerialPort::ResourceError:
            // The device is gone (an adapter pulled out, the far end of the line closed): its port stays
            // "readable" for good, so it is closed, else every wait on it would spin on that.
            if (!m_port->isOpen()) return;
            // Signalled before closing, so a directly connected slot still finds the port open.
            emit lineError(m_port->errorString());
            m_port->close();
            return;
        default:
            if (m_port->isOpen()) emit lineError(m_port->errorString());
        }
    });
}

SerialPort::~SerialPort() = default;

Status SerialPort::open() {
    // Reopening starts from a closed port, so a new name or speed is picked up.
    if (m_port->isOpen()) m_port->close();
    const QString device = m_ports.device(m_name);
    m_port->setPortName(device);
    if (!m_port->open(QIODevice::ReadWrite))
        return failure(Fault::OpenFailed, m_name + QLatin1String(" (") + device + QLatin1String("): ") + m_port->errorString());
    m_port->setBaudRate(m_baud);
    m_port->setDataBits(QSerialPort::Data8);
    m_port->setParity(QSerialPort::NoParity);
    m_port->setStopBits(QSerialPort::OneStop);
    m_port->setFlowControl(QSerialPort::NoFlowControl);
    // DTR can only be set on an open port, hence after the open above.
    m_port->setDataTerminalReady(m_dtr);
    m_port->clearError();
    return success();
}

void SerialPort::close() {
    if (m_port->isOpen()) m_port->close();
}

bool SerialPort::isOpen() const { return m_port->isOpen(); }

bool SerialPort::write(QByteArrayView bytes) {
    if (!m_port->isOpen()) return false;
    return m_port->write(bytes.data(), bytes.size()) == bytes.size();
}

// A closed port looks the same as one with nothing received; isOpen() tells them apart.
QByteArray SerialPort::readAvailable() { return m_port->isOpen() ? m_port->readAll() : QByteArray(); }

qint64 SerialPort::inputCount() const { return m_port->isOpen() ? m_port->bytesAvailable() : 0; }

void SerialPort::resetDevice() {
    if (m_port->isOpen()) m_port->clear(QSerialPort::AllDirections);
}

}  // namespace platform
