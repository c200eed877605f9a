#include "cards/SerialDeskReader.h"

namespace cards {

SerialDeskReader::SerialDeskReader(platform::SerialPort& port, const platform::Clock& clock)
    : m_port(port), m_clock(clock) {}

platform::Status SerialDeskReader::open(const QString& portName) {
    m_port.close();
    m_port.setDeviceName(portName);
    m_port.setBaudRate(kBaud);
    m_port.setDtr(true);
    m_port.setReadTimeout(kReadTimeoutMs);
    auto st = m_port.open();
    if (!st.ok()) return st;
    platform::Wait(m_clock, 500);
    // The reset drops pending bytes both ways, so it goes before the carriage return: the reader must get it.
    m_port.resetDevice();
    m_port.write("\r");
    platform::Wait(m_clock, 500);
    return platform::success();
}

bool SerialDeskReader::exchange(QByteArrayView) { return false; }

bool SerialDeskReader::greet() {
    m_reply = QByteArray(1, '\0');
    return exchange("QMVCHILP") && m_reply.startsWith("QMVOK!LP");
}

bool SerialDeskReader::readCard() { return greet(); }

bool SerialDeskReader::writeCard() { return greet(); }

}  // namespace cards
