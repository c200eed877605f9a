#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QObject>
#include <QtCore/QString>

class QSerialPort;

namespace platform {

class IniFile;

// Stored port names stay "COM1".."COM20" as the program keeps them ("\\.\COM12" is the same port as "COM12");
// section [Ports] of the settings file maps a name to a device (COM3=/dev/ttyUSB0), and without an entry COMn is
// /dev/ttyS(n-1). A name that is already a device path is used as it is.
class PortMap {
public:
    PortMap() = default;
    void load(const IniFile& ini);
    void set(const QString& comName, const QString& device) { m_map.insert(comName.toUpper(), device); }
    QString device(const QString& comName) const;

private:
    QMap<QString, QString> m_map;
};

// Baud rates as the link files store them (the serial component's ordinals): 10 is 2400, 17 is 19200;
// any other ordinal opens at 2400 baud.
int baudFromOrdinal(int ordinal);

// The one serial port of the main window, used in turn by the controller link, the modem, the desk reader
// and the device terminal; each user sets the port and speed before opening it.
class SerialPort : public QObject {
    Q_OBJECT
public:
    explicit SerialPort(const PortMap& ports, QObject* parent = nullptr);
    ~SerialPort() override;

    void setDeviceName(const QString& comName) { m_name = comName; }
    const QString& deviceName() const { return m_name; }
    void setBaudRate(int baud) { m_baud = baud; }
    int baudRate() const { return m_baud; }
    void setDtr(bool on) { m_dtr = on; }
    void setReadTimeout(int ms) { m_readTimeout = ms; }
    int readTimeout() const { return m_readTimeout; }

    Status open();
    void close();
    bool isOpen() const;
    // Queues bytes for sending; false when the port is closed or the write failed.
    bool write(QByteArrayView bytes);
    // Every byte received up to now, possibly none; never waits.
    QByteArray readAvailable();
    qint64 inputCount() const;
    // Drops what is pending in both directions.
    void resetDevice();

signals:
    void readyRead();
    // A line error (framing, parity, overrun, break, the device gone) while open; a port whose device is gone
    // is closed after it.
    void lineError(const QString& what);

private:
    const PortMap& m_ports;
    QSerialPort* m_port;
    QString m_name;
    int m_baud = 19200;
    bool m_dtr = true;
    int m_readTimeout = 5000;
};

}  // namespace platform
