#include "CrashPoint.h"

#include <QtCore/QFile>

#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace support {
namespace {

// The armed kill; plain data, read by the caught calls without allocating.
struct Armed {
    bool active = false;
    char folder[4096] = {};
    size_t folderLength = 0;
    int left = 0;
    char notCounted[8][256] = {};
};
Armed g_armed;

bool counted(const char* path) {
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    for (const auto& name : g_armed.notCounted)
        if (name[0] && strcasecmp(base, name) == 0) return false;
    return true;
}

bool inFolder(const char* path) {
    if (!path || !counted(path)) return false;
    if (path[0] != '/') {
        // A relative name: the working folder is the current directory of the operation.
        char cwd[4096];
        if (!::getcwd(cwd, sizeof cwd)) return false;
        return std::strncmp(cwd, g_armed.folder, g_armed.folderLength) == 0 &&
               (cwd[g_armed.folderLength] == '/' || cwd[g_armed.folderLength] == '\0');
    }
    return std::strncmp(path, g_armed.folder, g_armed.folderLength) == 0 && path[g_armed.folderLength] == '/';
}

void step(bool counted, const char* path) {
    if (!counted) return;
    if (std::getenv("WVF_CRASH_TRACE")) std::fprintf(stderr, "crash point %d: %s\n", g_armed.left, path);
    if (--g_armed.left == 0) ::kill(::getpid(), SIGKILL);
}

template <class F>
F real(const char* name) {
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace detail {

void crashStepPath(const char* path) {
    if (g_armed.active) step(inFolder(path), path);
}

void crashStepFd(int fd) {
    if (!g_armed.active) return;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return;
    target[n] = '\0';
    if (target[0] != '/') return;  // a pipe, a socket, an event counter: no file
    step(inFolder(target), target);
}

}  // namespace detail

CrashRun runKilledAt(const QString& folder, int n, const std::function<void()>& operation, const QStringList& notCounted) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        for (qsizetype i = 0; i < notCounted.size() && i < 8; ++i)
            std::snprintf(g_armed.notCounted[i], sizeof g_armed.notCounted[i], "%s", QFile::encodeName(notCounted[i]).constData());
        const QByteArray name = QFile::encodeName(folder);
        std::snprintf(g_armed.folder, sizeof g_armed.folder, "%s", name.constData());
        g_armed.folderLength = std::strlen(g_armed.folder);
        g_armed.left = n;
        g_armed.active = true;
        operation();
        std::_Exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return CrashRun::Killed;
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return CrashRun::Finished;
    return CrashRun::Broken;
}

}  // namespace support

// The calls that change a file and that the file faults do not catch already.
extern "C" {

int ftruncate(int fd, off_t length) {
    using Fn = int (*)(int, off_t);
    static Fn next = support::real<Fn>("ftruncate");
    support::detail::crashStepFd(fd);
    return next(fd, length);
}

int ftruncate64(int fd, off64_t length) {
    using Fn = int (*)(int, off64_t);
    static Fn next = support::real<Fn>("ftruncate64");
    support::detail::crashStepFd(fd);
    return next(fd, length);
}

int truncate(const char* path, off_t length) {
    using Fn = int (*)(const char*, off_t);
    static Fn next = support::real<Fn>("truncate");
    support::detail::crashStepPath(path);
    return next(path, length);
}

int truncate64(const char* path, off64_t length) {
    using Fn = int (*)(const char*, off64_t);
    static Fn next = support::real<Fn>("truncate64");
    support::detail::crashStepPath(path);
    return next(path, length);
}

int link(const char* from, const char* to) {
    using Fn = int (*)(const char*, const char*);
    static Fn next = support::real<Fn>("link");
    support::detail::crashStepPath(to);
    return next(from, to);
}

}  // extern "C"
