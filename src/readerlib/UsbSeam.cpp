#include "UsbSeam.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace rflink {

namespace {

class NoUsb final : public UsbSeam {
public:
    void write(const std::uint8_t*, std::size_t) override {}
    bool read64(std::uint8_t*) override { return false; }
};

// A stream socket carrying the seam: either one that the library connects to a path (and connects again after
// the far end went away), or one handed over ready (owned by whoever made it).
class StreamUsb final : public UsbSeam {
public:
    static constexpr std::size_t kMaxWrite = 512;  // the library never writes more than its 256-byte area
    StreamUsb(const CoreClock& clock, std::string path) : m_clock(clock), m_path(std::move(path)) {}
    StreamUsb(const CoreClock& clock, int fd) : m_clock(clock), m_fd(fd), m_ownsFd(false) {}
    ~StreamUsb() override { drop(); }

    void write(const std::uint8_t* bytes, std::size_t count) override {
        std::uint8_t record[2 + kMaxWrite];
        if (count > kMaxWrite) count = kMaxWrite;
        record[0] = static_cast<std::uint8_t>(count & 0xFF);
        record[1] = static_cast<std::uint8_t>(count >> 8);
        if (count > 0) std::memcpy(record + 2, bytes, count);
        // A reader endpoint that went away and came back (the reader plugged in again, its simulator started
        // anew) is only seen as gone at this write: the request then goes over a fresh connection, not lost.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!connected()) return;
            switch (sendRecord(record, count + 2)) {
            case Sent::All:
                return;
            case Sent::PeerGone:
                drop();
                if (m_path.empty()) return;
                continue;
            case Sent::Failed:
                drop();
                return;
            }
        }
    }

    bool read64(std::uint8_t* piece) override {
        if (!connected()) return false;
        const std::int64_t deadline = m_clock.nowMs() + kReadLimitMs;
        std::size_t got = 0;
        while (got < 64) {
            const ssize_t n = ::recv(m_fd, piece + got, 64 - got, MSG_DONTWAIT);
            if (n > 0) {
                got += static_cast<std::size_t>(n);
                continue;
            }
            if (n == 0) {  // the far end closed
                drop();
                return false;
            }
            if (errno == EINTR) continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                drop();
                return false;
            }
            const std::int64_t left = deadline - m_clock.nowMs();
            if (left <= 0) return false;
            pollfd p{m_fd, POLLIN, 0};
            const int r = ::poll(&p, 1, m_clock.realMs(left));
            if (r < 0 && errno != EINTR) return false;
        }
        return true;
    }

private:
    enum class Sent { All, PeerGone, Failed };
    // PeerGone: the far end had closed before any byte of the record left.
    Sent sendRecord(const std::uint8_t* record, std::size_t total) {
        std::size_t done = 0;
        while (done < total) {
            const ssize_t n = ::send(m_fd, record + done, total - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                pollfd p{m_fd, POLLOUT, 0};
                if (::poll(&p, 1, m_clock.realMs(kReadLimitMs)) > 0) continue;
            }
            const bool gone = n < 0 && (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN);
            return gone && done == 0 ? Sent::PeerGone : Sent::Failed;
        }
        return Sent::All;
    }

    bool connected() {
        if (m_fd >= 0) return true;
        if (m_path.empty()) return false;
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return false;
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        if (m_path.size() >= sizeof a.sun_path) {
            ::close(fd);
            return false;
        }
        std::memcpy(a.sun_path, m_path.c_str(), m_path.size() + 1);
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return false;
        }
        m_fd = fd;
        return true;
    }
    void drop() {
        if (m_fd >= 0 && m_ownsFd) ::close(m_fd);
        m_fd = -1;
    }

    const CoreClock& m_clock;
    std::string m_path;
    int m_fd = -1;
    bool m_ownsFd = true;
};

}  // namespace

std::unique_ptr<UsbSeam> UsbSeam::fromSpec(const std::string& spec, const CoreClock& clock) {
    if (spec.rfind("socket:", 0) == 0 && spec.size() > 7) return std::make_unique<StreamUsb>(clock, spec.substr(7));
    if (spec.rfind("fd:", 0) == 0) {
        char* end = nullptr;
        const long fd = std::strtol(spec.c_str() + 3, &end, 10);
        if (end && *end == '\0' && fd >= 0 && fd < 65536) return std::make_unique<StreamUsb>(clock, static_cast<int>(fd));
    }
    return std::make_unique<NoUsb>();
}

std::unique_ptr<UsbSeam> UsbSeam::fromEnvironment(const CoreClock& clock) {
    const char* v = std::getenv("RFLINK01_USB");
    return fromSpec(v ? std::string(v) : std::string(), clock);
}

}  // namespace rflink
