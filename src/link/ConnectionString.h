#pragma once

#include <QtCore/QString>

namespace comlink {

// Where `ConnectionString` points the controller link. The stored forms, tested in this order:
//   "0"                          not configured yet (first run)
//   "COMn", "/dev/..."           serial cable; the whole text is the port name or device
//   "TCP:ZULAN-07"               LAN module by host name (characters 5-12), port 1001
//   "TCP:192.168.001.010:1001"   address of four zero-padded groups and a four-digit port
//   anything else                nothing is opened
struct LinkAddress {
    enum class Kind { NotConfigured, Serial, Tcp, None };
    Kind kind = Kind::None;
    QString device;     // Serial: the port name as stored ("COM3")
    QString host;       // Tcp: host name or address without leading zeros ("192.168.1.10")
    quint16 port = 0;   // Tcp
    QString portText;   // Tcp: the port as stored ("0502")
};

LinkAddress parseConnectionString(const QString& text);

// "192.168.001.000" -> "192.168.1.0": each group keeps its digits from the first non-zero one; a group of
// zeros becomes "0".
QString stripAddressZeros(const QString& paddedAddress);

}  // namespace comlink
