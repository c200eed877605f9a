#pragma once

#include <QtCore/QString>

namespace online {

// The settings values that the online client reads, taken afresh for every request so that a change on the
// main window applies to the next one. `proxyPassword` is never logged or shown.
struct OnlineConfig {
    QString machineCode;          // the installation's customer code, sent with the login
    bool proxyAuto = true;        // "Proxy (auto)": the system's own internet settings
    QString proxyHost;
    QString proxyPort = QStringLiteral("80");
    QString proxyUser;
    QString proxyPassword;

    // The proxy port as a number: 80 when the text is not a whole number of a usable port.
    quint16 proxyPortNumber() const;
    // True when requests go through the proxy named here rather than the system's settings.
    bool usesManualProxy() const { return !proxyAuto && !proxyHost.trimmed().isEmpty(); }
};

}  // namespace online
