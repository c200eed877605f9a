#include "reports/ReportOutputFile.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/FileMode.h"

#include <QtCore/QFileInfo>

#include <cstdio>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace reports {

namespace {
constexpr qsizetype kBuffer = 256 * 1024;

QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Why a write of `file` fell short: Qt's error, or the system's reason when Qt sets none (a write that stops part way,
// on a full disk or past the size limit, leaves Qt's error unset).
QString writeReason(const QFile& file) { return platform::failureReason(file); }
}  // namespace

ReportOutputFile::~ReportOutputFile() { discard(); }

platform::Status ReportOutputFile::open(const QString& path, bool atomic) {
    discard();
    m_path = path;
    m_atomic = atomic;
    m_error.clear();
    m_written = 0;
    m_writePath = path;
    auto file = std::make_unique<QFile>(path);
    if (atomic) {
        // A new version beside the file, held until it is renamed into place: one a kill leaves in the working folder
        // goes at the next start; in a folder the user chose no start looks, so the half one a killed write of this
        // very file left goes now.
        platform::removeAbandonedVersionsOf(path);
        const int fd = platform::makeNewVersion(path, m_writePath);
        if (fd < 0 || !file->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
            m_error = path + QLatin1String(": ") + (fd < 0 ? platform::notReplacedReason(errno) : file->errorString());
            if (fd >= 0) {
                ::unlink(QFile::encodeName(m_writePath).constData());
                ::close(fd);
            }
            return platform::failure(platform::Fault::OpenFailed, m_error);
        }
        file->setObjectName(m_writePath);
        // The file it replaces keeps its mode and group: a private export stays private, a shared one shared.
        platform::FileMode::at(path).giveTo(file->handle());
    } else if (auto opened = platform::openForWriting(*file, QIODevice::WriteOnly | QIODevice::Truncate); !opened.ok()) {
        m_error = opened.error().detail;  // a file that never opened is a failure of the report's end too
        return opened;
    }
    m_file = std::move(file);
    m_buffer.reserve(kBuffer + 4096);
    return platform::success();
}

void ReportOutputFile::fail(const QString& why) {
    if (m_error.isEmpty()) m_error = m_path + QLatin1String(": ") + why;
}

void ReportOutputFile::flush() {
    if (!m_file || m_buffer.isEmpty()) return;
    if (m_file->write(m_buffer) != m_buffer.size()) fail(writeReason(*m_file));
    m_buffer.resize(0);  // keeps its room for the next batch
}

// A plain copy into the room kept at the end: appending through QByteArray's own calls costs more than the copy.
void ReportOutputFile::put(const char* bytes, qsizetype size) {
    m_written += size;
    if (m_buffer.size() + size > kBuffer) flush();
    if (size > kBuffer) {
        if (m_file->write(bytes, size) != size) fail(writeReason(*m_file));
        return;
    }
    const qsizetype at = m_buffer.size();
    m_buffer.resize(at + size);
    std::memcpy(m_buffer.data() + at, bytes, size_t(size));
}

void ReportOutputFile::writeBytes(QByteArrayView bytes) {
    if (m_file) put(bytes.data(), bytes.size());
}

void ReportOutputFile::write(QStringView text) {
    if (!m_file) return;
    const qsizetype before = m_buffer.size();
    qsizetype from = 0;
    for (;;) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
        platform::cp1252::encodeAppend(text.mid(from, nl < 0 ? -1 : nl - from), m_buffer);
        if (nl < 0) break;
        m_buffer += "\r\n";
        from = nl + 1;
    }
    m_written += m_buffer.size() - before;
    if (m_buffer.size() >= kBuffer) flush();
}

void ReportOutputFile::writeLine(QStringView line) {
    if (!m_file) return;
    write(line);
    put("\r\n", 2);
}

platform::Status ReportOutputFile::commit() {
    if (!m_file) return failed() ? platform::Status(platform::failure(platform::Fault::WriteFailed, m_error))
                                 : platform::success();
    flush();
    if (m_atomic && !m_file->flush()) fail(writeReason(*m_file));
    if (m_atomic && ::fsync(m_file->handle()) != 0) fail(QStringLiteral("scrittura su disco non riuscita: ") + systemReason());
    if (m_atomic) {
        // Renamed while it is held (its close lets go of the lock): a start meanwhile leaves it alone.
        if (failed() || std::rename(QFile::encodeName(m_writePath).constData(), QFile::encodeName(m_path).constData()) != 0) {
            fail(QStringLiteral("non si puo' mettere al suo posto: ") + systemReason());
            ::unlink(QFile::encodeName(m_writePath).constData());
        }
    }
    m_file->close();
    if (m_file->error() != QFileDevice::NoError) fail(writeReason(*m_file));
    m_file.reset();
    if (failed()) return platform::failure(platform::Fault::WriteFailed, m_error);
    return platform::success();
}

void ReportOutputFile::discard() {
    if (!m_file) return;
    m_file->close();
    m_file.reset();
    m_buffer.clear();
    if (m_atomic) ::unlink(QFile::encodeName(m_writePath).constData());
}

}  // namespace reports
