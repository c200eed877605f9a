#pragma once

// The folder's writer lock as another process sees it: an open of the lock file of its own, so its byte lock
// conflicts with this process's holds as another program's or station's would. Header only.
#include "platform/WriterLock.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <csignal>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace support {

class OtherWriter {
public:
    explicit OtherWriter(const QString& folder)
        : m_fd(::open(QFile::encodeName(folder + QLatin1Char('/') + QLatin1String(platform::WriterLock::kFileName)).constData(),
                      O_RDWR | O_CREAT | O_CLOEXEC, 0664)) {}
    ~OtherWriter() {
        if (m_fd >= 0) ::close(m_fd);
    }
    OtherWriter(const OtherWriter&) = delete;
    OtherWriter& operator=(const OtherWriter&) = delete;

    // Takes the lock as another process would: true when taken.
    bool hold() {
        struct flock l = byteZero(F_WRLCK);
        return m_fd >= 0 && ::fcntl(m_fd, F_OFD_SETLK, &l) == 0;
    }
    // Whether another process could take the lock now.
    bool lockFree() const {
        struct flock l = byteZero(F_WRLCK);
        return m_fd >= 0 && ::fcntl(m_fd, F_OFD_GETLK, &l) == 0 && l.l_type == F_UNLCK;
    }

private:
    static struct flock byteZero(short type) {
        struct flock l {};
        l.l_type = type;
        l.l_whence = SEEK_SET;
        l.l_len = 1;
        return l;
    }
    int m_fd;
};

// Another run of the program holding the lock in a process of its own, as the program takes it: named `holder` in
// the lock file. Killed (as a run the system ends) by `kill` or at the end; its kernel lock goes with it.
class OtherRun {
public:
    OtherRun(const QString& folder, const QString& holder) {
        int ready[2];
        if (::pipe(ready) != 0) return;
        m_pid = ::fork();
        if (m_pid == 0) {
            const auto set = platform::WriterLock::install({nullptr, 0, holder, {}});
            platform::WriterLock lock;
            const char ok = lock.take(folder).ok() ? 'y' : 'n';
            [[maybe_unused]] const ssize_t w = ::write(ready[1], &ok, 1);
            for (;;) ::pause();
        }
        char ok = 0;
        m_holding = m_pid > 0 && ::read(ready[0], &ok, 1) == 1 && ok == 'y';
        ::close(ready[0]);
        ::close(ready[1]);
    }
    ~OtherRun() { kill(); }
    OtherRun(const OtherRun&) = delete;
    OtherRun& operator=(const OtherRun&) = delete;

    bool holding() const { return m_holding; }
    void kill() {
        if (m_pid <= 0) return;
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        m_holding = false;
    }

private:
    pid_t m_pid = -1;
    bool m_holding = false;
};

}  // namespace support
