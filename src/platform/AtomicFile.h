#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace platform {

// Rewrites a file by writing a new file beside it and renaming it over the old one only when every write
// worked: a crash or a full disk leaves the old file whole. The new file keeps the mode and the group of the file
// it replaces (a new file gets the mode the umask gives); a symbolic link at the name is replaced, not followed.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The first failure so far (the new file could not be made): lets a caller stop before it writes anything.
    Status status() const;
    void write(QByteArrayView bytes);
    // Renames the new file over the old one; reports the first failure of open, write, sync or rename.
    Status commit();

private:
    void fail(const QString& why);
    bool flushBuffer();
    QString m_path;
    QString m_temp;
    int m_fd = -1;
    QByteArray m_buffer;
    bool m_failed = false;
    QString m_why;
};

}  // namespace platform
