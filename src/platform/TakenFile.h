#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <functional>
#include <vector>

namespace platform {

// A file of a shared folder that runs append entries to and that a reader takes away whole, to show it say, while
// the writers go on. The reader renames it, through the folder's descriptor, to a name of its own: an entry appended
// afterwards starts a new file under the old name, so it is neither read with the taken one nor removed with it. An
// append and a take exclude each other by a lock on the file that each holds only for its moment, never while a
// reader shows what it took: a writer never waits on a reader. A taken file stays locked by its reader until it is
// removed, so a later start tells one that a killed reader left (and takes it over) from one being shown elsewhere.
//
// Every name is a plain name in the folder; a symbolic link standing at it is never followed. Any account that can
// open the file can hold a lock on it: an append or a take tries its lock for `kLockWaitMs` of the clock's time,
// serving the event loop, then gives up with Fault::Busy.

class Clock;
inline constexpr int kLockWaitMs = 3000;

// Appends to `name` in `folder` (made when missing) what `entry` makes of the file's last `tailBytes` bytes, read
// under the same lock, so that an entry can follow on from the one before it (its number, say).
Status appendEntry(const QString& folder, const QString& name, qint64 tailBytes, const Clock& clock,
                   const std::function<QByteArray(const QByteArray& tail)>& entry);

class TakenFile {
public:
    TakenFile() = default;
    ~TakenFile();
    TakenFile(TakenFile&& other) noexcept;
    TakenFile& operator=(TakenFile&& other) noexcept;
    TakenFile(const TakenFile&) = delete;
    TakenFile& operator=(const TakenFile&) = delete;

    // `name` of `folder` taken away under a name of its own ("<name>.preso-<process>-<n>"). Fault::FileMissing when
    // there is none.
    static Result<TakenFile> take(const QString& folder, const QString& name, const Clock& clock);
    // The files taken from `name` by readers that ended without removing them, now held by this one.
    static std::vector<TakenFile> left(const QString& folder, const QString& name);

    const QString& takenName() const { return m_name; }
    qint64 size() const;
    // The file's last `bytes` bytes (the whole of a smaller file), read through its descriptor alone.
    Result<QByteArray> tail(qint64 bytes) const;
    // The taken name removed and the file let go.
    Status remove();

    static constexpr const char* kTakenMark = ".preso-";

private:
    TakenFile(int folder, int fd, QString name) : m_folder(folder), m_fd(fd), m_name(std::move(name)) {}
    void close();

    int m_folder = -1;
    int m_fd = -1;
    QString m_name;
};

}  // namespace platform
