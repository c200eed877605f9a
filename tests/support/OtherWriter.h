#pragma once

// The folder's writer lock as another process sees it: an open of the lock file of its own, so its byte lock
// conflicts with this process's holds as another program's or station's would. Header only.
#include "platform/WriterLock.h"

#include <QtCore/QFile>
#include <QtCore/QString>

#include <fcntl.h>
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

}  // namespace support
