#pragma once

#include "platform/Http.h"
#include "shell/Services.h"

#include <QtCore/QString>

#include <optional>

namespace cards {

// The address of a pass device's farthest position, asked of a public reverse-geocoding service in the
// OpenStreetMap Nominatim form ("/reverse?format=jsonv2&lat=..&lon=.."). The request names the program as its
// User-Agent and carries nothing of the online service's login: the position is all the service learns.
// The last position and its answer are kept, so showing the same card again asks nothing. The request goes through
// the proxy every other request of the program takes; one that fails is logged with its reason.
class ReverseGeocoder {
public:
    static constexpr int kTimeoutMs = 2000;
    static constexpr const char* kUserAgent = "winvirfree (fleet fuel station office)";

    ReverseGeocoder(const shell::Services& services, platform::HttpProxySource proxy);

    // The service's "display_name" in double quotes, as the position's hint; nothing when the position is empty,
    // the service does not answer or names no place. `host` is a host name (asked over HTTPS) or an address with
    // its scheme. Waits with the event loop running.
    std::optional<QString> addressOf(const QString& host, const QString& position);

private:
    const shell::Services& m_services;
    platform::Http m_http;
    std::optional<QString> m_lastPosition;
    std::optional<QString> m_lastAddress;
};

}  // namespace cards
