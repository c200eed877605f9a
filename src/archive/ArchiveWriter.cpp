#include "archive/ArchiveWriter.h"

#include "archive/ArchiveFiles.h"
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/FileMode.h"
#include "platform/TextFile.h"

#include <QtCore/QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace archive {

namespace {
using platform::Fault;
using platform::failure;

const QString& nameOf(int index) {
    static const std::array<QString, 7> names = {files::kLastBatch, files::kCumulative,   files::kSafetyCopy,
                                                 files::kUid,       files::kExtended,     files::kExtendedCopy,
                                                 files::kManualEntries};
    return names[size_t(index)];
}

QByteArray withLineEnd(const QString& line) { return platform::text::toDisk(line) + "\r\n"; }

}  // namespace

ArchiveWriter::ArchiveWriter(const platform::WorkFolder& folder) : m_folder(folder) {}

ArchiveWriter::~ArchiveWriter() { close(); }

int ArchiveWriter::indexOf(File f) {
    int i = 0;
    for (int bit = f; bit > 1; bit >>= 1) ++i;
    return i;
}

bool ArchiveWriter::isOpen() const {
    for (const auto& f : m_files)
        if (f) return true;
    return false;
}

platform::Status ArchiveWriter::open(int which, BatchMode mode) {
    close();
    m_status = platform::success();
    const int order[] = {1, 6, 2, 3, 4, 5, 0};
    for (int i : order) {
        if (!(which & (1 << i))) continue;
        const QString path = m_folder.find(nameOf(i));
        auto f = std::make_unique<QFile>(path);
        platform::Status opened = platform::success();
        if (i == 0 && mode == StartBatch) {
            // The new batch goes to a file beside VIREO.ULT; the previous batch stays until close() commits.
            // A folder standing in the file's place is refused now, before anything is written.
            if (QFileInfo(path).isDir()) {
                undo();
                for (auto& o : m_files) o.reset();
                return failure(Fault::OpenFailed, path + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(EISDIR)));
            }
            if (m_journal) {
                if (auto kept = m_journal->keeping(path); !kept.ok()) {
                    undo();
                    for (auto& o : m_files) o.reset();
                    return kept;
                }
            }
            // Named as every new version is, and held until it is renamed: a start after a kill removes it.
            QString temp;
            const int fd = platform::makeNewVersion(path, temp);
            if (fd < 0 || !f->open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
                opened = failure(Fault::OpenFailed, path + QLatin1String(": ") + platform::notReplacedReason(errno));
                if (fd >= 0) {
                    ::close(fd);
                    ::unlink(QFile::encodeName(temp).constData());
                }
            } else {
                platform::FileMode::at(path).giveTo(fd);  // a new VIREO.ULT keeps the umask's mode
                m_batchPath = path;
                m_batchTemp = temp;
            }
        } else {
            if (m_journal) {
                auto start = m_journal->appending(path);
                if (start.ok()) m_start[size_t(i)] = start.value();
                else opened = start.error();
                // The open may end a last line cut short.
                if (opened.ok()) opened = m_journal->growing(path, start.value().size + 2);
                if (opened.ok()) opened = platform::openForAppend(*f);
            } else {
                // Measured through the open file, and cut back through it alone.
                opened = platform::openForAppend(*f, &m_start[size_t(i)]);
            }
        }
        if (!opened.ok()) {
            undo();
            for (auto& o : m_files) o.reset();
            return opened;
        }
        m_files[size_t(i)] = std::move(f);
    }
    return platform::success();
}

void ArchiveWriter::undo() {
    for (int i = 0; i < kFileCount; ++i) {
        auto& start = m_start[size_t(i)];
        const auto& f = m_files[size_t(i)];
        // Through the file still open; by its name (the file measured only, never through a link) once closed.
        auto st = f && f->isOpen() ? start.cutBack(*f) : start.cutBack();
        if (!st.ok() && m_status.ok()) m_status = st;
        start = {};
    }
    if (!m_batchTemp.isEmpty()) ::unlink(QFile::encodeName(m_batchTemp).constData());
    m_batchTemp.clear();
    m_batchPath.clear();
}

platform::Status ArchiveWriter::takes(int index) const {
    if (!m_status.ok()) return m_status;
    if (!m_files[size_t(index)]) return failure(Fault::NotConfigured, nameOf(index) + QLatin1String(" non e' aperto"));
    return m_status;
}

void ArchiveWriter::writeBlock(int index) {
    Pending& pending = m_pending[size_t(index)];
    if (pending.used == 0) return;
    QFile* f = m_files[size_t(index)].get();
    // How long the block makes the file, on the journal before it goes in: a start after a kill cuts back only what
    // this change could have written.
    if (m_journal && m_journal->active() && m_start[size_t(index)].regular && !m_start[size_t(index)].path.isEmpty() &&
        m_status.ok())
        if (auto st = m_journal->growing(m_start[size_t(index)].path, f->pos() + pending.used); !st.ok()) m_status = st;
    if (!m_status.ok()) {
        pending.used = 0;
        return;
    }
    // Handed to the system at once (no buffer between): what the file holds then is what the journal noted.
    if ((f->write(pending.bytes.constData(), pending.used) != pending.used || !f->flush()) && m_status.ok())
        m_status = failure(Fault::WriteFailed, pathOf(index, *f) + QLatin1String(": ") + platform::failureReason(*f));
    qint64& waiting = m_unstarted[size_t(index)];
    waiting += pending.used;
    pending.used = 0;
    if (waiting >= kStartWriting) {
        // A big batch: the disk starts on what the file has while the next lines are built, instead of taking
        // it all at close(). Only a start: close() still syncs every file before the caller may act on it.
#ifdef __linux__
        ::sync_file_range(f->handle(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
        waiting = 0;
    }
}

void ArchiveWriter::put(int index, const char* line, qsizetype size) {
    Pending& pending = m_pending[size_t(index)];
    if (pending.bytes.size() < pending.used + size) pending.bytes.resize(std::max(pending.used + size, kBlock + 1024));
    std::memcpy(pending.bytes.data() + pending.used, line, size_t(size));
    pending.used += size;
    if (pending.used >= kBlock) writeBlock(index);
}

platform::Status ArchiveWriter::write(int index, const QByteArray& bytes) {
    if (auto st = takes(index); !st.ok()) return st;
    put(index, bytes.constData(), bytes.size());
    return m_status;
}

const QByteArray& ArchiveWriter::recordLine(const ArchiveRecordLine& record) {
    // Byte for byte the same record (litres 0.0 and -0.0 are written apart, so not compared as numbers). The
    // fields fill the record without padding, so equal bytes are equal fields; a new field must keep it so.
    static_assert(sizeof(ArchiveRecordLine) == 10 * sizeof(int) + sizeof(double));
    if (m_recordLine.isEmpty() || std::memcmp(&m_lineRecord, &record, sizeof record) != 0) {
        m_recordLine.resize(0);
        record.appendTo(m_recordLine);
        m_recordLine.append("\r\n", 2);
        m_lineRecord = record;
    }
    return m_recordLine;
}

char* ArchiveWriter::lineWithRoom(const ArchiveRecordLine& record, qsizetype tail) {
    const QByteArray& line = recordLine(record);
    const qsizetype head = line.size() - 2;
    m_line.resize(head + tail);
    std::memcpy(m_line.data(), line.constData(), size_t(head));
    return m_line.data() + head;
}

platform::Status ArchiveWriter::appendRecord(const ArchiveRecordLine& record) {
    if (!m_status.ok()) return m_status;
    const QByteArray& line = recordLine(record);
    for (int i : {0, 1, 2, 6}) {
        if (!m_files[size_t(i)]) continue;
        put(i, line.constData(), line.size());
        if (!m_status.ok()) break;
    }
    return m_status;
}

platform::Status ArchiveWriter::appendUid(const ArchiveRecordLine& record, std::uint32_t uid) {
    const int index = indexOf(Uid);
    if (auto st = takes(index); !st.ok()) return st;
    char* tail = lineWithRoom(record, lines::kUidTailLength + 2);
    lines::writeUidTail(tail, uid);
    std::memcpy(tail + lines::kUidTailLength, "\r\n", 2);
    put(index, m_line.constData(), m_line.size());
    return m_status;
}

platform::Status ArchiveWriter::appendExtended(const ArchiveRecordLine& record, const ExtendedFields& fields) {
    if (!m_status.ok()) return m_status;
    char* tail = lineWithRoom(record, lines::kExtendedTailLength + 2);
    if (lines::writeExtendedTail(tail, fields)) {
        std::memcpy(tail + lines::kExtendedTailLength, "\r\n", 2);
    } else {  // a value wider than its field widens the line
        m_line.resize(tail - m_line.constData());
        lines::appendExtendedTail(m_line, fields);
        m_line.append("\r\n", 2);
    }
    for (int i : {4, 5}) {
        if (!m_files[size_t(i)]) continue;
        put(i, m_line.constData(), m_line.size());
        if (!m_status.ok()) break;
    }
    return m_status;
}

platform::Status ArchiveWriter::appendLine(File file, const QString& line) { return write(indexOf(file), withLineEnd(line)); }

QString ArchiveWriter::pathOf(int index, const QFile& f) const {
    // The new VIREO.ULT is opened by its handle and has no name of its own: the file it will replace is told.
    return index == 0 && !m_batchPath.isEmpty() ? m_batchPath : platform::openedName(f);
}

platform::Status ArchiveWriter::close() {
    bool opened = false;
    for (int i = 0; i < kFileCount; ++i) {
        auto& f = m_files[size_t(i)];
        if (!f) continue;
        opened = true;
        if (m_status.ok()) writeBlock(i);
        m_pending[size_t(i)].used = 0;
        m_unstarted[size_t(i)] = 0;
        // On the disk before the caller acts on it (a controller is cleared only after its records are safe).
        const bool ok = !m_status.ok() || (f->flush() && ::fsync(f->handle()) == 0);
        if (!ok && m_status.ok())
            m_status = failure(Fault::WriteFailed, pathOf(i, *f) + QLatin1String(": ") + platform::failureReason(*f));
    }
    if (!opened) return m_status;
    // Renamed while the new version is still held (its lock tells a start that it is alive).
    if (m_status.ok() && !m_batchTemp.isEmpty() &&
        std::rename(QFile::encodeName(m_batchTemp).constData(), QFile::encodeName(m_batchPath).constData()) != 0)
        m_status = failure(Fault::WriteFailed, m_batchPath + QLatin1String(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    if (m_status.ok()) {
        for (auto& start : m_start) start = {};
        m_batchTemp.clear();
        m_batchPath.clear();
    } else {
        // Not the whole batch: none of it, cut back through the files still open.
        undo();
    }
    for (auto& f : m_files) f.reset();
    return m_status;
}

}  // namespace archive
