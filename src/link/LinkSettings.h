#pragma once

#include "shell/EventLog.h"

#include "platform/WorkFolder.h"

#include <QtCore/QString>

namespace comlink {

// The link's values of the program state: the link files' contents as read at start, the settings it reads
// and the edition. The link set-up wizard and the dialling of a site change them during a run.
struct LinkSettings {
    QString connectionString = QStringLiteral("0");
    int linkBaud = 10;                        // serial component's code: 17 is 19200 baud, else 2400
    QString modemPort = QStringLiteral("0");
    QString modemInitString = QStringLiteral("0");
    int modemBaud = 10;
    int lanRxTimeoutMs = 3000;                // TCP: wait for the first data of a reply
    int lanCharTimeoutMs = 300;               // TCP: silence that ends a reply
    QString editionName = QStringLiteral("Vireo");
    bool receiverEnabled = false;             // the online receiver role holds the LAN links
    QString dialledNumber;                    // the site a modem call reached (its number), for the site's lock
};

// Reads vireo.ser, server.tcp, modem.ser and modem.bps over `base` (the settings already read) with the same
// readers as the start-up; files that are missing leave the values the start-up gives without them.
LinkSettings loadLinkFiles(const platform::WorkFolder& folder, const shell::EventLog& log, LinkSettings base = {});

// A stored number ("LanRXtimeoutMilli", modem.bps); a value that is not a number gives the fallback.
int storedInt(const QString& stored, int fallback);

}  // namespace comlink
