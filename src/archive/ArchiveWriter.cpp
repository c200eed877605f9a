#include "archive/ArchiveWriter.h"

#include "archive/ArchiveFiles.h"
#include "platform/AppendFile.h"
#include "platform/TextFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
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
    // The batch file last: it is the only one emptied.
    const int order[] = {1, 6, 2, 3, 4, 5, 0};
    for (int i : order) {
        if (!(which & (1 << i))) continue;
        auto f = std::make_unique<QFile>(m_folder.find(nameOf(i)));
        const bool emptied = i == 0 && mode == StartBatch;
        platform::Status opened = platform::success();
        if (emptied) {
            opened = platform::openForWriting(*f, QIODevice::WriteOnly | QIODevice::Truncate);
        } else {
            opened = platform::openForAppend(*f);
        }
        if (!opened.ok()) {
            for (auto& o : m_files) o.reset();
            return opened;
        }
        m_files[size_t(i)] = std::move(f);
    }
    return platform::success();
}

platform::Status ArchiveWriter::takes(int index) const {
    if (!m_status.ok()) return m_status;
    if (!m_files[size_t(index)]) return failure(Fault::NotConfigured, nameOf(index) + QLatin1String(" is not open"));
    return m_status;
}

void ArchiveWriter::writeBlock(int index) {
    Pending& pending = m_pending[size_t(index)];
    if (pending.used == 0) return;
    QFile* f = m_files[size_t(index)].get();
    if (f->write(pending.bytes.constData(), pending.used) != pending.used && m_status.ok())
        m_status = failure(Fault::WriteFailed, f->fileName() + QLatin1String(": ") + f->errorString());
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

platform::Status ArchiveWriter::close() {
    for (int i = 0; i < kFileCount; ++i) {
        auto& f = m_files[size_t(i)];
        if (!f) continue;
        writeBlock(i);  // the lines taken before any failure
        m_unstarted[size_t(i)] = 0;
        // On the disk before the caller acts on it (a controller is cleared only after its records are safe).
        const bool ok = f->flush() && ::fsync(f->handle()) == 0;
        if (!ok && m_status.ok())
            m_status = failure(Fault::WriteFailed, f->fileName() + QLatin1String(": ") + f->errorString());
        f->close();
        f.reset();
    }
    return m_status;
}

}  // namespace archive
