#include "CrashPoint.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QThreadPool>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>

#include <dlfcn.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <strings.h>

#include <execinfo.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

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

// Far beyond the slowest operation under the sanitizers on a loaded machine.
constexpr int kChildLimitSeconds = 180;

// The sanitizers' own printer of the calling thread's stack, symbolized; absent without them.
extern "C" void __sanitizer_print_stack_trace() __attribute__((weak));

// A child past its limit is asked where it stands before it is killed: its main thread prints its stack and the
// changes it still had to make before its kill.
void sayWhereTheChildStands(int) {
    char line[128];
    const int n = std::snprintf(line, sizeof line, "child %d, %d changes before its kill, stands at:\n", int(::getpid()),
                                g_armed.left);
    if (n > 0) (void)!::write(STDERR_FILENO, line, size_t(n));
    if (__sanitizer_print_stack_trace) {
        __sanitizer_print_stack_trace();
    } else {
        void* frames[64];
        ::backtrace_symbols_fd(frames, ::backtrace(frames, 64), STDERR_FILENO);
    }
}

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

void crashStepAt(int dir, const char* name) {
    if (!g_armed.active) return;
    if (!name || dir == AT_FDCWD || name[0] == '/') return crashStepPath(name);
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    char path[4096];
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0) return;
    std::snprintf(path + n, sizeof path - size_t(n), "/%s", name);
    step(inFolder(path), path);
}

}  // namespace detail

namespace {

// The threads of this process, by name ("QThread", "QDnsLookup"...), for the message of a refused fork.
QStringList threadNames() {
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task) + QStringLiteral("/comm"));
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll().trimmed()) : task);
    }
    return names;
}

// A fork copies only the calling thread: a lock another thread held at that moment (the allocator's, the
// sanitizers', stdio's) stays held in the child for ever. So the child is forked only from a process that has no
// other thread. The global pool's idle threads are let go first; a thread that a finished exchange is still winding
// down gets a moment to end.
bool waitForSingleThread(QStringList& names) {
    QThreadPool::globalInstance()->waitForDone();
    for (int tries = 0; tries < 1000; ++tries) {
        names = threadNames();
        if (names.size() <= 1) return true;
        ::usleep(10 * 1000);
    }
    return false;
}

// What a child past its limit was doing, for the failure's message: each thread's name, state, the kernel call it
// waits in and, where the account may read it, its kernel stack; the stack its main thread prints when asked; the
// ends of the folder's log and notices.
void describeStuckChild(pid_t child, const QString& folder) {
    QString said;
    const QString proc = QStringLiteral("/proc/%1/task").arg(child);
    for (const QString& task : QDir(proc).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const auto read = [&](const char* what) {
            QFile f(proc + '/' + task + '/' + QLatin1String(what));
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.read(512)).trimmed() : QString();
        };
        const QString stat = read("stat");  // "id (name) state ...": the name may hold spaces and parentheses
        said += QStringLiteral("thread %1 (%2): %3; waits in %4, call %5\n")
                    .arg(task, read("comm"), stat.mid(stat.lastIndexOf(QLatin1Char(')')) + 2, 1), read("wchan"),
                         read("syscall"));
        if (const QString kernel = read("stack"); !kernel.isEmpty()) said += kernel + '\n';
    }
    for (const char* name : {"VIREO.LOG", "avvisi.txt"}) {
        QFile f(folder + '/' + QLatin1String(name));
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray all = f.readAll();
        said += QStringLiteral("%1, its end:\n%2\n").arg(QLatin1String(name), QString::fromLatin1(all.right(3000)));
    }
    std::fprintf(stderr, "%s", said.toLocal8Bit().constData());
    std::fflush(stderr);
    ::kill(child, SIGUSR2);
    ::usleep(5 * 1000 * 1000);  // its stack printed (symbolizing takes a moment)
}

// Waits for the child to end, at most `limit` seconds; a child that neither ends nor is killed in that time is
// described, killed here and reported as such.
bool waitChild(pid_t child, int& status, int limitSeconds, const QString& folder) {
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int ready;
        while ((ready = ::poll(&p, 1, limitSeconds * 1000)) < 0 && errno == EINTR) {
        }
        ::close(pidfd);
        if (ready == 0) {
            describeStuckChild(child, folder);
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
            return false;
        }
    }
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return true;
}

void arm(const QString& folder, int n, const QStringList& notCounted) {
    g_armed = Armed{};
    for (qsizetype i = 0; i < notCounted.size() && i < 8; ++i)
        std::snprintf(g_armed.notCounted[i], sizeof g_armed.notCounted[i], "%s", QFile::encodeName(notCounted[i]).constData());
    const QByteArray name = QFile::encodeName(folder);
    std::snprintf(g_armed.folder, sizeof g_armed.folder, "%s", name.constData());
    g_armed.folderLength = std::strlen(g_armed.folder);
    g_armed.left = n;
    g_armed.active = true;
}

}  // namespace

int countChanges(const QString& folder, const std::function<void()>& operation, const QStringList& notCounted) {
    constexpr int kNever = std::numeric_limits<int>::max();  // a count no operation reaches: no kill comes
    arm(folder, kNever, notCounted);
    operation();
    g_armed.active = false;
    return kNever - g_armed.left;
}

CrashRun runKilledAt(const QString& folder, int n, const std::function<void()>& operation, const QStringList& notCounted) {
    QStringList threads;
    if (!waitForSingleThread(threads)) {
        ADD_FAILURE() << "a kill sweep forks its child only from a process without other threads; running: "
                      << threads.join(QStringLiteral(", ")).toStdString();
        return CrashRun::Broken;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return CrashRun::Broken;
    }
    if (child == 0) {
        struct sigaction ask = {};
        ask.sa_handler = sayWhereTheChildStands;
        ask.sa_flags = SA_RESTART;
        ::sigaction(SIGUSR2, &ask, nullptr);
        arm(folder, n, notCounted);
        operation();
        std::_Exit(0);
    }
    int status = 0;
    if (!waitChild(child, status, kChildLimitSeconds, folder)) {
        ADD_FAILURE() << "the operation killed at change " << n << " neither ended nor reached its kill within "
                      << kChildLimitSeconds << " s";
        return CrashRun::Broken;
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

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    using Fn = int (*)(int, const char*, int, const char*, int);
    static Fn next = support::real<Fn>("linkat");
    support::detail::crashStepAt(toDir, to);
    return next(fromDir, from, toDir, to, flags);
}

}  // extern "C"
