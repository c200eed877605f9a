#pragma once

#include <QtCore/QByteArray>

namespace support {

// While it lives, the name lookup of one host name never answers, as behind a name server that does not reply:
// the C library's getaddrinfo for that name waits until the object goes (or `holdMs` of real time have passed) and
// then fails with EAI_AGAIN; every other name resolves as usual. The call is caught in the test executable, so the
// lookup threads of the network library come here too. Its end lets the waiting lookups go and waits until each
// has returned. One at a time.
class HangingLookup {
public:
    explicit HangingLookup(QByteArray name, int holdMs = 20000);
    ~HangingLookup();
    HangingLookup(const HangingLookup&) = delete;
    HangingLookup& operator=(const HangingLookup&) = delete;

    // How many lookups of the name have begun.
    int started() const;
};

}  // namespace support
