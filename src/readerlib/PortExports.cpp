// The transport exports: the serial port table and the two raw reads.
#include "RfLink01.h"

#include "ReaderCore.h"

#include <algorithm>
#include <cstring>

using rflink::ReaderCore;

extern "C" {

int CreateCommPort(int count, const unsigned char* ports, int baud) {
    // Refused before any state changes. Past this test the library is in serial mode even when a
    // port fails to open and -1 is returned.
    if (count > rflink::SerialPorts::kSlots) return -1;
    return ReaderCore::instance().openPorts(count, ports, baud) ? 0 : -1;
}

int OpenComm(int, int) { return 0; }

int CloseComm(void) { return 0; }

int ReadChar(unsigned char* buffer) {
    ReaderCore& core = ReaderCore::instance();
    const int length = core.readUsbFrame();
    if (length < 0) return 1;
    // One byte holds the length, so a 256-byte frame shows as 0 while all its bytes follow, STX
    // included.
    buffer[0] = static_cast<unsigned char>(length & 0xFF);
    std::memcpy(buffer + 1, core.receiveArea(), static_cast<std::size_t>(length));
    return 0;
}

int ReadChars(int port, unsigned char* buffer) {
    ReaderCore& core = ReaderCore::instance();
    const int slot = core.lookupSlot(port);
    if (slot < 0) return rflink::kNoPort;
    if (!core.serial() || core.ports().waiting(slot) <= 0) return 1;
    // 255 is the most that the leading count byte can express; buffer needs 256 bytes.
    const std::size_t n = core.ports().readNow(slot, buffer + 1, 255);
    if (n == 0) return 1;
    buffer[0] = static_cast<unsigned char>(n);
    return 0;
}

}  // extern "C"
