/*
 * Drives up to twelve RS232 ports through POSIX termios, keeping one file descriptor per slot,
 * with -1 marking a closed slot. open resolves a COM number to a device path, locks the device and
 * sets it to raw 8N1; the other calls take the slot number and do nothing useful on a closed slot.
 * Descriptors are non-blocking, so waiting happens in poll or tcdrain and not in read or write.
 */
#include "SerialPorts.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace rflink {

namespace {

// Only the listed rates are accepted; any other baud leaves speed untouched and makes open fail
// before it touches a device.
bool speedOf(int baud, speed_t& speed) {
    static const struct {
        int baud;
        speed_t speed;
    } kSpeeds[] = {{110, B110},       {300, B300},       {600, B600},       {1200, B1200},     {2400, B2400},
                   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},   {57600, B57600},
                   {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& s : kSpeeds) {
        if (s.baud == baud) {
            speed = s.speed;
            return true;
        }
    }
    return false;
}

}  // namespace

// The environment wins over the default rule, and a variable set to an empty string counts as
// unset. Without a variable, COM3 becomes /dev/ttyS2, while COM3x or COM0 fails the number test
// and comes back unchanged.
std::string SerialPorts::devicePath(const std::string& comName) {
    if (!comName.empty() && comName[0] == '/') return comName;
    const std::string var = "RFLINK01_" + comName;
    if (const char* v = std::getenv(var.c_str()); v && *v) return v;
    if (comName.size() > 3 && (comName.compare(0, 3, "COM") == 0 || comName.compare(0, 3, "com") == 0)) {
        char* end = nullptr;
        const long n = std::strtol(comName.c_str() + 3, &end, 10);
        if (end && *end == '\0' && n >= 1) return "/dev/ttyS" + std::to_string(n - 1);
    }
    return comName;
}

bool SerialPorts::open(int slot, int portNumber, int baud) {
    if (slot < 0 || slot >= kSlots) return false;
    // A slot that is already open keeps its port and speed: the new port number and baud are
    // ignored and the call still succeeds.
    if (m_fd[slot] >= 0) return true;
    speed_t speed{};
    if (portNumber < 1 || !speedOf(baud, speed)) return false;
    const std::string path = devicePath("COM" + std::to_string(portNumber));
    // O_NONBLOCK keeps the open from waiting for a carrier signal and lets readNow and writeAll
    // return when the line has nothing to give or take.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    // Exclusive: no other program (nor a second slot) shares the port.
    if (!isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::ioctl(fd, TIOCEXCL) != 0) {
        ::close(fd);
        return false;
    }
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        ::close(fd);
        return false;
    }
    cfmakeraw(&t);
    t.c_cflag &= ~(CSTOPB | PARENB | CSIZE | CRTSCTS);
    t.c_cflag |= CS8 | CLOCAL | CREAD;
    t.c_iflag &= ~(IXON | IXOFF | IXANY);
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speed);
    cfsetospeed(&t, speed);
    if (tcsetattr(fd, TCSANOW, &t) != 0) {
        ::ioctl(fd, TIOCNXCL);
        ::close(fd);
        return false;
    }
    tcflush(fd, TCOFLUSH);
    // Stored only after every step succeeded, so isOpen implies a locked and configured port.
    m_fd[slot] = fd;
    return true;
}

void SerialPorts::closeAll() {
    for (int& fd : m_fd) {
        if (fd < 0) continue;
        ::ioctl(fd, TIOCNXCL);  // the far end may keep the line open; a later open must not find it locked
        ::close(fd);
        fd = -1;
    }
}

void SerialPorts::purgeTransmit(int slot) {
    if (isOpen(slot)) tcflush(m_fd[slot], TCOFLUSH);
}

void SerialPorts::purgeReceive(int slot) {
    if (isOpen(slot)) tcflush(m_fd[slot], TCIFLUSH);
}

// Gives no result: a frame cut short by an error looks the same to the caller as a complete one.
void SerialPorts::writeAll(int slot, const std::uint8_t* bytes, std::size_t count) {
    if (!isOpen(slot)) return;
    const int fd = m_fd[slot];
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::write(fd, bytes + done, count - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The output queue is full. The 2000 ms limit is real time and applies to each stall,
            // not to the whole frame.
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 2000) > 0 && !(p.revents & (POLLERR | POLLHUP | POLLNVAL))) continue;
        }
        return;  // an error ends the transmit wait
    }
    while (tcdrain(fd) != 0 && errno == EINTR) {
    }
}

int SerialPorts::waiting(int slot) const {
    if (!isOpen(slot)) return 0;
    int n = 0;
    if (::ioctl(m_fd[slot], FIONREAD, &n) != 0) return 0;
    return n;
}

std::size_t SerialPorts::readNow(int slot, std::uint8_t* into, std::size_t max) {
    if (!isOpen(slot) || max == 0) return 0;
    std::size_t got = 0;
    while (got < max) {
        const ssize_t n = ::read(m_fd[slot], into + got, max - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes, an empty queue and a read error all end the loop; what was read so far is
        // still returned.
        break;
    }
    return got;
}

int SerialPorts::waitReadable(int slot, std::int64_t ms, const CoreClock& clock) const {
    if (!isOpen(slot)) return -1;
    pollfd p{m_fd[slot], POLLIN, 0};
    const int r = ::poll(&p, 1, clock.realMs(ms));
    // A signal gives 0 before the time is up, so 0 does not prove that the full wait has passed.
    if (r < 0) return errno == EINTR ? 0 : -1;
    if (r == 0) return 0;
    // A line that hung up (its adapter unplugged, the far end of a pseudo-terminal closed) stays "readable" for
    // good: only bytes that really wait count, so a wait on a gone line ends instead of coming back at once.
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return waiting(slot) > 0 ? 1 : -1;
    if (p.revents & POLLIN) return 1;
    return -1;
}

}  // namespace rflink
