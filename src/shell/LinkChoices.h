#pragma once

#include "platform/WorkFolder.h"
#include "shell/EventLog.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace shell {

// The link choices that earlier sessions stored in small files: the controller link (vireo.ser, server.tcp),
// the desk reader kind (virdesk.ser) and the modem (modem.ser, modem.bps). Each reader changes only what its
// file sets; the caller starts from the values in force.
struct LinkChoices {
    QString connectionString;             // "0", a port name "COMn" or a TCP address beginning "TCP"
    std::optional<int> linkSpeed;         // baud-rate ordinal: 17 = 19200, 10 = 2400; unset until a file sets it
    QString serialDeviceName;             // device name of the main window's serial port
    QString linkPanelText;                // status panel 3
    QString deskReaderKind;
    QString deskReaderPanelText;          // status panel 4
    QString modemPort = QStringLiteral("0");
    QString modemInitString = QStringLiteral("0");
    int modemSpeed = 10;
    // A choice file there that could not be read changes nothing: its path and the system's reason, for the user.
    QStringList unread;
};

inline constexpr int kSpeed19200 = 17;
inline constexpr int kSpeed2400 = 10;

// vireo.ser: the port (first 4 characters of a "COM" line) or TCP address (first 24 characters of a "TCP" line)
// of its first line, and 19200 baud only when the second line is exactly "br19200" (a line end after it means
// 2400, as stored files have it). Without vireo.ser the link is "0". A TCP address in server.tcp then wins.
void readLinkChoice(const platform::WorkFolder& folder, LinkChoices& choices);

// virdesk.ser: the desk reader kind (first line, up to 9 characters), which is also the serial port's device
// name unless it is "CHIPDRIVE". Without the file the kind is "0".
void readDeskReaderKind(const platform::WorkFolder& folder, LinkChoices& choices);

// modem.ser (port: first 4 characters; initialisation string: the rest of the first line) and modem.bps (the
// speed ordinal). The modem counts as configured only when both files exist. A speed written with a line end
// after it is read as the number; a speed that is no number at all keeps the default and is logged.
void readModemChoice(const platform::WorkFolder& folder, const EventLog& log, LinkChoices& choices);

}  // namespace shell
