#pragma once

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "shell/EventLog.h"
#include "tanks/LevelTable.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <optional>

namespace tanks::gauge {

// "<ZUS" + the gauge number as its field holds it + payload + ">".
QByteArray frame(const QString& number, QByteArrayView payload);

// The level gauge's request/reply exchange on the terminal's serial port, and its log ZuLevel.LOG. The port is
// opened by the caller. Every wait runs the event loop on the program's clock.
class GaugeLine {
public:
    struct Hooks {
        // The terminal's live-values timer: every exchange stops it.
        std::function<void()> stopTimer;
        // The gauge-lost state of the view (the port has failed).
        std::function<void()> gaugeLost;
    };
    GaugeLine(platform::SerialPort& port, const platform::Clock& clock, const platform::WorkFolder& folder,
              const shell::EventLog& log, Hooks hooks);

    // SendGaugeCommand: the reply up to its first ">", or what came before about 2 s of silence (possibly
    // nothing). "" without an Rx line when the port failed (the gauge-lost state is then shown), and "" at once
    // while another exchange runs.
    QByteArray send(const QString& number, QByteArrayView payload);
    // Bytes written to the line as they stand, logged as sent; false (and the gauge-lost state) when the port
    // failed.
    bool write(QByteArrayView bytes);
    // A reply collected by the rules of `send` without sending anything first (the gauge's answer to a table
    // upload).
    QByteArray receive();
    bool busy() const { return m_busy; }

    // A Tx or Rx line of ZuLevel.LOG; a log that cannot be written is passed over.
    void logLine(bool reply, QByteArrayView text);

private:
    bool drain();
    QByteArray collect();
    QByteArray lost();
    platform::SerialPort& m_port;
    const platform::Clock& m_clock;
    const platform::WorkFolder& m_folder;
    const shell::EventLog& m_log;
    Hooks m_hooks;
    bool m_busy = false;
};

// ---- Reading the replies ------------------------------------------------------------------------------------

// The value 0-255 of one address of a "R" reply, or -1 (outside 1000-1023, entry out of place, address not
// matching, not digits, value above 255).
int parameter(int address, QByteArrayView reply);

// The parameter block as the gauge view shows it; the fields the table state leaves out are empty.
struct Parameters {
    int tableState = 0;
    int temperatureOffset = 0;
    std::optional<int> maxLevel;
    std::optional<int> lastLevel;
    std::optional<int> lastMm;
    int zeroLevel = 0;
    int readings = 0;
    int flags = 0;
    QString density;
    int relay1 = 0;
    int relay2 = 0;
};
// A whole "R" reply read and checked before anything is shown: nothing when its frame, marker 1023 (65) or any
// value the view needs is wrong.
std::optional<Parameters> readParameters(QByteArrayView reply);
// 1021 x 100 + 1022 as the view shows it: "0.8305", "1.002".
QString densityText(int high, int low);

// The live status (55 characters) with the "not available" codes as dashes.
struct Status {
    QString track, probeType;
    int sensorState = 0;
    QString serial, level, volume, temperature, water, sensorValue;
};
// Nothing unless "<SND" leads, ">" stands at 55 and the sensor state is a digit.
std::optional<Status> readStatus(QByteArrayView reply);

// The rows of a "D" dump: row (1-499) and litres as five digits. Nothing when a row slot holds no digits.
struct DumpRow {
    int row = 0;
    QString litres;
};
std::optional<QList<DumpRow>> readDump(QByteArrayView reply);

// Litres at a level in millimetres from the working table (0 to 4989 mm).
int interpolateLitres(int mm, const GaugeTable& table);

}  // namespace tanks::gauge
