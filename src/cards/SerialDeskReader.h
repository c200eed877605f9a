#pragma once

#include "platform/Clock.h"
#include "platform/Result.h"
#include "platform/SerialPort.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace cards {

// The serial desk reader (a port name as the desk reader kind) on the program's one serial port. It can be
// opened and woken, but no exchange with it is known, so every card transfer through it fails: the greeting
// never gets its answer.
class SerialDeskReader {
public:
    SerialDeskReader(platform::SerialPort& port, const platform::Clock& clock);

    // Opens the port under that name at 9600 baud with DTR on and wakes the reader with one carriage return.
    platform::Status open(const QString& portName);
    // One 8-byte frame out and its answer into the reply area. Nothing is known of the reader's frames, so
    // nothing is sent and the result is false, the reply area left as it was.
    bool exchange(QByteArrayView frame);
    // The greeting "QMVCHILP" must be answered "QMVOK!LP" before any transfer: with no exchange both fail.
    bool readCard();
    bool writeCard();

    static constexpr int kBaud = 9600;
    static constexpr int kReadTimeoutMs = 1000;

private:
    bool greet();

    platform::SerialPort& m_port;
    const platform::Clock& m_clock;
    QByteArray m_reply;
};

}  // namespace cards
