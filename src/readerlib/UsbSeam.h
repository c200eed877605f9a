#pragma once

#include "CoreClock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace rflink {

// What the library needs of a USB reader: write a buffer, read one 64-byte piece of a reply. The reader's own
// USB driver is not on this platform, so the library carries its own seam with three backends:
//   "none"          every read fails at once (no reader);
//   "socket:<path>" a Unix-domain stream socket to a reader endpoint (the desk-reader simulator);
//   "fd:<n>"        an already connected stream socket of this process (tests: one end of a socketpair).
// On the stream the library sends each write as a two-byte length (least significant first) and the bytes,
// so the far end sees every write as it was made (also one of length 0); the reader answers with 64-byte pieces.
class UsbSeam {
public:
    virtual ~UsbSeam() = default;
    virtual void write(const std::uint8_t* bytes, std::size_t count) = 0;
    // Fills `piece` with 64 bytes; false when they did not come within the read limit or the link is gone.
    virtual bool read64(std::uint8_t* piece) = 0;

    // A read waits at most this long (program time) for its 64 bytes.
    static constexpr int kReadLimitMs = 2000;
    // The backend the environment variable RFLINK01_USB names (unset or unknown: none).
    static std::unique_ptr<UsbSeam> fromEnvironment(const CoreClock& clock);
    static std::unique_ptr<UsbSeam> fromSpec(const std::string& spec, const CoreClock& clock);
};

}  // namespace rflink
