#pragma once

// Named pipes planted at names of a folder, as any account of the group can plant them. A plain open of one for
// reading waits for a writer, for as long as nobody writes: so that a test of a run that must not wait on them fails
// instead of hanging, a thread of the test opens every pipe for writing once `releaseAfterMs` have passed (releasing
// an open that waits, which then reads an empty file). A run that ends before then waited on none; `released()` says
// whether any open had to be released.
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace support {

class PlantedFifos {
public:
    PlantedFifos(const QString& folder, const QStringList& names, int releaseAfterMs) {
        for (const QString& name : names) {
            const QByteArray path = QFile::encodeName(folder + QLatin1Char('/') + name);
            EXPECT_EQ(::mkfifo(path.constData(), 0666), 0) << path.constData();
            m_paths.append(path);
        }
        m_thread = std::thread([this, releaseAfterMs] {
            std::unique_lock lock(m_mutex);
            if (m_stop.wait_for(lock, std::chrono::milliseconds(releaseAfterMs), [this] { return m_stopping; })) return;
            // Past the limit: every waiting reader let go, and any that comes later, until the test ends.
            while (!m_stop.wait_for(lock, std::chrono::milliseconds(50), [this] { return m_stopping; })) {
                for (const QByteArray& path : m_paths) {
                    const int fd = ::open(path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd < 0) continue;  // no reader waits on this one
                    m_released = true;
                    ::close(fd);
                }
            }
        });
    }
    ~PlantedFifos() {
        {
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_stop.notify_all();
        m_thread.join();
    }
    PlantedFifos(const PlantedFifos&) = delete;
    PlantedFifos& operator=(const PlantedFifos&) = delete;

    bool released() const { return m_released; }

private:
    QList<QByteArray> m_paths;
    std::mutex m_mutex;
    std::condition_variable m_stop;
    bool m_stopping = false;
    std::atomic<bool> m_released{false};
    std::thread m_thread;
};

}  // namespace support
