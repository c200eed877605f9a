/*
 * Turns the proxy port text into a number.
 */
#include "online/OnlineConfig.h"

namespace online {

quint16 OnlineConfig::proxyPortNumber() const {
    bool ok = false;
    const int port = proxyPort.trimmed().toInt(&ok);
    // The range check precedes the cast, so "70000" gives 80, not a wrapped 4464.
    return ok && port > 0 && port <= 65535 ? static_cast<quint16>(port) : quint16(80);
}

}  // namespace online
