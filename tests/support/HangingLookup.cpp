#include "HangingLookup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include <dlfcn.h>
#include <netdb.h>

namespace {

struct Hold {
    std::mutex lock;
    std::condition_variable changed;
    QByteArray name;
    std::chrono::milliseconds holdFor{0};
    bool active = false;
    bool released = false;
    int waiting = 0;
    int started = 0;
};

// Made at its first use: a lookup may come before the test executable's static objects are.
Hold& hold() {
    static Hold h;
    return h;
}

// True when the lookup of `node` was held (and has now been let go).
bool heldBack(const char* node) {
    Hold& h = hold();
    std::unique_lock guard(h.lock);
    if (!h.active || h.name != node) return false;
    ++h.started;
    ++h.waiting;
    h.changed.wait_for(guard, h.holdFor, [&h] { return h.released; });
    --h.waiting;
    h.changed.notify_all();
    return true;
}

}  // namespace

namespace support {

HangingLookup::HangingLookup(QByteArray name, int holdMs) {
    Hold& h = hold();
    std::lock_guard guard(h.lock);
    h.name = std::move(name);
    h.holdFor = std::chrono::milliseconds(holdMs);
    h.active = true;
    h.released = false;
    h.started = 0;
}

HangingLookup::~HangingLookup() {
    Hold& h = hold();
    std::unique_lock guard(h.lock);
    h.released = true;
    h.changed.notify_all();
    h.changed.wait(guard, [&h] { return h.waiting == 0; });
    h.active = false;
}

int HangingLookup::started() const {
    Hold& h = hold();
    std::lock_guard guard(h.lock);
    return h.started;
}

}  // namespace support

// The C library's name lookup, caught for the whole process.
extern "C" int getaddrinfo(const char* node, const char* service, const struct addrinfo* hints, struct addrinfo** res) {
    using Fn = int (*)(const char*, const char*, const struct addrinfo*, struct addrinfo**);
    static const Fn next = reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    if (node && heldBack(node)) return EAI_AGAIN;
    return next(node, service, hints, res);
}
