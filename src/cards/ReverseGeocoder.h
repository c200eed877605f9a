#pragma once

#include "platform/Http.h"

#include <QtCore/QString>

#include <optional>

namespace platform {
class Clock;
}

namespace cards {

// The address of a pass device's farthest position, asked of a public reverse-geocoding service in the
// OpenStreetMap Nominatim form ("/reverse?format=jsonv2&lat=..&lon=.."). The request names the program as its
// User-Agent and carries nothing of the online service's login: the position is all the service learns.
// The last position and its answer are kept, so showing the same card again asks nothing.
class ReverseGeocoder {
public:
    static constexpr int kTimeoutMs = 2000;
    static constexpr const char* kUserAgent = "winvirfree (fleet fuel station office)";

    explicit ReverseGeocoder(const platform::Clock& clock);

    // The service's "display_name" in double quotes, as the position's hint; nothing when the position is empty,
    // the service does not answer or names no place. `host` is a host name (asked over HTTPS) or an address with
    // its scheme. Waits with the event loop running.
    std::optional<QString> addressOf(const QString& host, const QString& position);

private:
    platform::Http m_http;
    std::optional<QString> m_lastPosition;
    std::optional<QString> m_lastAddress;
};

}  // namespace cards
