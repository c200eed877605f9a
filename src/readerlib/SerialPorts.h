#pragma once

#include "CoreClock.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace rflink {

// The twelve serial port slots of the RS232 transport, over POSIX termios. Ports keep their COM numbers: COMn
// is the device that the environment variable RFLINK01_COMn names, else /dev/ttySn-1 (the program's default
// port rule; a name that is already a device path stays as it is).
class SerialPorts {
public:
    static constexpr int kSlots = 12;

    SerialPorts() = default;
    ~SerialPorts() { closeAll(); }
    SerialPorts(const SerialPorts&) = delete;
    SerialPorts& operator=(const SerialPorts&) = delete;

    static std::string devicePath(const std::string& comName);

    // Opens the slot's port exclusively, raw 8N1 at `baud`; false when it cannot be opened or set up.
    bool open(int slot, int portNumber, int baud);
    void closeAll();
    bool isOpen(int slot) const { return slot >= 0 && slot < kSlots && m_fd[slot] >= 0; }

    void purgeTransmit(int slot);
    void purgeReceive(int slot);
    // Writes the whole frame and waits until its last byte has left the port (or the port reports an error).
    void writeAll(int slot, const std::uint8_t* bytes, std::size_t count);
    // Bytes that wait in the input queue.
    int waiting(int slot) const;
    // Reads what waits now, up to `max` bytes, without waiting; the number read.
    std::size_t readNow(int slot, std::uint8_t* into, std::size_t max);
    // Waits up to `ms` of program time for bytes to arrive (never spins): 1 when bytes wait, 0 when none came,
    // -1 when the line is gone (hung up or failed) and nothing waits: a caller must not wait on it again.
    int waitReadable(int slot, std::int64_t ms, const CoreClock& clock) const;

private:
    int m_fd[kSlots] = {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
};

}  // namespace rflink
