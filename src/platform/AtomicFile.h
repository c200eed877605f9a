#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace platform {

// Rewrites a file by writing a new file beside it and renaming it over the old one only when every write
// worked: a crash or a full disk leaves the old file whole.
class AtomicFile {
public:
    explicit AtomicFile(const QString& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // The first failure so far (the new file could not be made): lets a caller stop before it writes anything.
    Status status() const;
    void write(QByteArrayView bytes);
    // Owner-only permissions for the new file (files that hold passwords).
    void setOwnerOnly(bool on) { m_ownerOnly = on; }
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
    bool m_ownerOnly = false;
    QString m_why;
};

}  // namespace platform
