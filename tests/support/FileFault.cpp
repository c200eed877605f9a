// The C library calls below are replaced whole: the headers must not wrap them in checking inlines.
#undef _FORTIFY_SOURCE

#include "FileFault.h"

#include "platform/AtomicFile.h"

#include "CrashPoint.h"

#include <QtCore/QFile>

#include <dlfcn.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/types.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

// The fault in force; plain data, read by the caught calls without allocating.
struct Fault {
    bool active = false;
    support::FileFault::Step step = support::FileFault::Open;
    char name[256] = {};
    off_t badSector = 0;   // Read: the offset of the first byte that cannot be read
    // Calls failed since the fault was set; for Read it is also measured against times.
    int hits = 0;
    int times = 0;         // Read: how many reads fail before the sector reads again; 0 for every one
};
// One instance for the process, used by all the caught calls; a FileFault object holds no data of
// its own, so a second one would overwrite the first.
Fault g_fault;

int errorOf(support::FileFault::Step step) {
    switch (step) {
    case support::FileFault::Open: return EACCES;
    case support::FileFault::Write: return ENOSPC;
    case support::FileFault::Flush: return EIO;
    case support::FileFault::Rename: return EPERM;
    case support::FileFault::Remove: return EBUSY;
    case support::FileFault::Read: return EIO;
    }
    return EIO;
}

// Whether `path` is the faulty file or a rewrite's new version of it.
bool matches(const char* path) {
    if (!path) return false;
    const char* base = std::strrchr(path, '/');
    base = base ? base + 1 : path;
    const size_t n = std::strlen(g_fault.name);
    // Compares only the length of the faulty name, ignoring case; what follows then decides. For
    // "a.txt", both "A.TXT" and "a.txt.new1" match, while "a.txt.bak" does not.
    if (strncasecmp(base, g_fault.name, n) != 0) return false;
    const char* rest = base + n;
    const size_t mark = std::strlen(platform::kNewVersionMark);
    return *rest == '\0' || std::strncmp(rest, platform::kNewVersionMark, mark) == 0 || std::strncmp(rest, ".new", 4) == 0;
}

// Asks the system for the path behind the descriptor, so a file renamed while open is matched by
// its present name.
bool fdMatches(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0) return false;
    // readlink does not end the text with a zero; the buffer keeps one byte free for it.
    target[n] = '\0';
    return matches(target);
}

// Counts a hit and sets errno only when the call is to fail. The caller must return -1 at once, so
// that nothing changes errno in between.
bool failsNow(support::FileFault::Step step, bool match) {
    if (!g_fault.active || g_fault.step != step || !match) return false;
    ++g_fault.hits;
    errno = errorOf(step);
    return true;
}

template <class F>
F real(const char* name) {
    // RTLD_NEXT finds the definition after this one in the search order. Calling the function by
    // its plain name would come back to the replacement and recurse without end.
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int openWith(const char* which, const char* path, int flags, mode_t mode) {
    using Fn = int (*)(const char*, int, ...);
    static Fn plain = real<Fn>("open");
    static Fn large = real<Fn>("open64");
    // Tested before the real open, so a failed call neither creates nor truncates the file.
    if (failsNow(support::FileFault::Open, g_fault.active && matches(path))) return -1;
    // The fifth character tells the names apart: '6' in "open64", the closing zero in "open".
    return (which[4] == '6' ? large : plain)(path, flags, mode);
}

// A read of `count` bytes at `from` of a file with a bad sector: how many bytes it may return before the sector,
// or -1 with errno set when it starts on or past the sector.
ssize_t readableBefore(off_t from, size_t count) {
    // Once enough reads have failed, the full count is allowed: with times at 2, the first two
    // reads at the sector fail and the third goes through.
    if (g_fault.times > 0 && g_fault.hits >= g_fault.times) return ssize_t(count);
    if (from >= g_fault.badSector) {
        ++g_fault.hits;
        // Must stay the same error as errorOf gives for Read, since reason() takes its text from
        // there.
        errno = EIO;
        return -1;
    }
    // With the sector at 100, a read of 50 bytes from 90 may return 10; one that ends before the
    // sector keeps its count.
    return ssize_t(std::min<off_t>(off_t(count), g_fault.badSector - from));
}

// The path of `name` in the folder `dir` (AT_FDCWD: as it stands), for the calls that take a folder's descriptor.
const char* atPath(int dir, const char* name, char (&buf)[4096]) {
    // An absolute path ignores the folder, as it does in the system calls. The result is either
    // name itself or buf, so buf must outlive its use.
    if (!name || dir == AT_FDCWD || name[0] == '/') return name;
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", dir);
    const ssize_t n = ::readlink(link, buf, sizeof buf - 1);
    if (n <= 0) return name;
    buf[n] = '\0';
    // Writes over the closing zero: folder "/tmp/x" and name "a" become "/tmp/x/a".
    std::snprintf(buf + n, sizeof buf - size_t(n), "/%s", name);
    return buf;
}

// The mode an open that may create a file passes after its flags.
mode_t modeArgument(int flags, va_list ap) { return flags & (O_CREAT | O_TMPFILE) ? mode_t(va_arg(ap, int)) : 0; }

// The cheap tests come first, so the descriptor's path is looked up only while a Read fault is in
// force.
bool readFaultOn(int fd) { return g_fault.active && g_fault.step == support::FileFault::Read && fdMatches(fd); }

}  // namespace

// The C library calls, caught for the whole process: the program's own code and Qt's both come here.
extern "C" {

int open(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    // The mode is fetched only when the flags promise one; reading an argument that was not passed
    // is undefined.
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openWith("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    return openWith("open64", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
    using Fn = int (*)(int, const char*, int, ...);
    static Fn next = real<Fn>("openat");
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    // The bare path is enough here, because matches looks only at the last part of it.
    if (failsNow(support::FileFault::Open, g_fault.active && matches(path))) return -1;
    return next(dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
    va_list ap;
    va_start(ap, flags);
    const mode_t mode = modeArgument(flags, ap);
    va_end(ap);
    // Goes through the openat above, which makes the fault check, so a failure is counted once.
    return openat(dir, path, flags, mode);
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    using Fn = int (*)(int, const char*, int, const char*);
    static Fn next = real<Fn>("renameat");
    char buf[4096];
    // Comes before the fault check, so the crash step also gets the renames that the fault then
    // fails.
    support::detail::crashStepPath(atPath(toDir, to, buf));
    // Only the target name counts: moving the faulty file away to an unrelated name still works.
    if (g_fault.active && failsNow(support::FileFault::Rename, matches(to))) return -1;
    return next(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned int flags) {
    using Fn = int (*)(int, const char*, int, const char*, unsigned int);
    static Fn next = real<Fn>("renameat2");
    char buf[4096];
    support::detail::crashStepPath(atPath(toDir, to, buf));
    if (g_fault.active && failsNow(support::FileFault::Rename, matches(to))) return -1;
    return next(fromDir, from, toDir, to, flags);
}

int unlinkat(int dir, const char* path, int flags) {
    using Fn = int (*)(int, const char*, int);
    static Fn next = real<Fn>("unlinkat");
    char buf[4096];
    support::detail::crashStepPath(atPath(dir, path, buf));
    if (g_fault.active && failsNow(support::FileFault::Remove, matches(path))) return -1;
    return next(dir, path, flags);
}

ssize_t write(int fd, const void* buf, size_t count) {
    using Fn = ssize_t (*)(int, const void*, size_t);
    static Fn next = real<Fn>("write");
    support::detail::crashStepFd(fd);
    // The active flag is tested first, which spares ordinary writes the path lookup. A failed
    // write puts none of its bytes in the file.
    if (g_fault.active && failsNow(support::FileFault::Write, fdMatches(fd))) return -1;
    return next(fd, buf, count);
}

int fsync(int fd) {
    using Fn = int (*)(int);
    static Fn next = real<Fn>("fsync");
    support::detail::crashStepFd(fd);
    if (g_fault.active && failsNow(support::FileFault::Flush, fdMatches(fd))) return -1;
    return next(fd);
}

int fdatasync(int fd) {
    using Fn = int (*)(int);
    static Fn next = real<Fn>("fdatasync");
    support::detail::crashStepFd(fd);
    if (g_fault.active && failsNow(support::FileFault::Flush, fdMatches(fd))) return -1;
    return next(fd);
}

int rename(const char* from, const char* to) {
    using Fn = int (*)(const char*, const char*);
    static Fn next = real<Fn>("rename");
    support::detail::crashStepPath(to);
    if (g_fault.active && failsNow(support::FileFault::Rename, matches(to))) return -1;
    return next(from, to);
}

ssize_t read(int fd, void* buf, size_t count) {
    using Fn = ssize_t (*)(int, void*, size_t);
    static Fn next = real<Fn>("read");
    // A read of zero bytes asks nothing of the sector and goes straight on.
    if (count > 0 && readFaultOn(fd)) {
        // Seeking by 0 from the current position reports the offset without moving it.
        const ssize_t most = readableBefore(::lseek(fd, 0, SEEK_CUR), count);
        if (most < 0) return -1;
        count = size_t(most);
    }
    return next(fd, buf, count);
}

ssize_t pread(int fd, void* buf, size_t count, off_t at) {
    using Fn = ssize_t (*)(int, void*, size_t, off_t);
    static Fn next = real<Fn>("pread");
    if (count > 0 && readFaultOn(fd)) {
        // The offset comes from the caller; the descriptor's own position plays no part.
        const ssize_t most = readableBefore(at, count);
        if (most < 0) return -1;
        count = size_t(most);
    }
    return next(fd, buf, count, at);
}

ssize_t pread64(int fd, void* buf, size_t count, off64_t at) {
    using Fn = ssize_t (*)(int, void*, size_t, off64_t);
    static Fn next = real<Fn>("pread64");
    if (count > 0 && readFaultOn(fd)) {
        const ssize_t most = readableBefore(off_t(at), count);
        if (most < 0) return -1;
        count = size_t(most);
    }
    return next(fd, buf, count, at);
}

// A scattered read fills its buffers in order: cut at the sector, it becomes a plain read into the first buffers.
ssize_t readv(int fd, const struct iovec* iov, int n) {
    using Fn = ssize_t (*)(int, const struct iovec*, int);
    static Fn next = real<Fn>("readv");
    if (!readFaultOn(fd)) return next(fd, iov, n);
    size_t count = 0;
    for (int i = 0; i < n; ++i) count += iov[i].iov_len;
    if (count == 0) return next(fd, iov, n);
    ssize_t most = readableBefore(::lseek(fd, 0, SEEK_CUR), count);
    if (most < 0) return -1;
    ssize_t got = 0;
    for (int i = 0; i < n && most > 0; ++i) {
        // With buffers of 4 and 8 bytes and 6 bytes left before the sector, the parts are 4 and 2.
        const size_t part = std::min(iov[i].iov_len, size_t(most));
        // This is the replaced read above; the part ends at or before the sector, so it is not cut
        // again.
        const ssize_t r = read(fd, iov[i].iov_base, part);
        // Bytes already delivered are reported as a short count, and the error is left for a later
        // call to meet.
        if (r < 0) return got > 0 ? got : -1;
        got += r;
        most -= r;
        // Going on after a short read would leave a gap between the buffers.
        if (size_t(r) < part) break;
    }
    return got;
}

int unlink(const char* path) {
    using Fn = int (*)(const char*);
    static Fn next = real<Fn>("unlink");
    support::detail::crashStepPath(path);
    if (g_fault.active && failsNow(support::FileFault::Remove, matches(path))) return -1;
    return next(path);
}

}  // extern "C"

namespace support {

FileFault::FileFault(const QString& fileName, Step step, qint64 at) {
    // Encoded as Qt encodes file names for the system, so the bytes compare with the paths in the
    // caught calls.
    const QByteArray name = QFile::encodeName(fileName);
    std::snprintf(g_fault.name, sizeof g_fault.name, "%s", name.constData());
    g_fault.step = step;
    g_fault.badSector = off_t(at);
    g_fault.hits = 0;
    g_fault.times = 0;
    // Set last, after the other fields describe the new fault.
    g_fault.active = true;
}

// Hits count from the constructor, so reads that failed before this call use up part of the limit.
void FileFault::failOnly(int times) { g_fault.times = times; }

FileFault::~FileFault() { g_fault.active = false; }

// Uses the same table as the caught calls, so the text agrees with the errno they set.
QString FileFault::reason(Step step) { return QString::fromLocal8Bit(std::strerror(errorOf(step))); }

int FileFault::hits() const { return g_fault.hits; }

}  // namespace support
