#include "archive/ArchiveWriter.h"

#include "archive/ArchiveFiles.h"
#include "platform/AppendFile.h"
#include "platform/TextFile.h"

#include <unistd.h>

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
            if (!f->open(QIODevice::WriteOnly | QIODevice::Truncate))
                opened = failure(Fault::OpenFailed, f->fileName() + QLatin1String(": ") + f->errorString());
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

platform::Status ArchiveWriter::write(int index, const QByteArray& bytes) {
    if (!m_status.ok()) return m_status;
    QFile* f = m_files[size_t(index)].get();
    if (!f) return failure(Fault::NotConfigured, nameOf(index) + QLatin1String(" is not open"));
    if (f->write(bytes) != bytes.size())
        m_status = failure(Fault::WriteFailed, f->fileName() + QLatin1String(": ") + f->errorString());
    return m_status;
}

platform::Status ArchiveWriter::appendRecord(const ArchiveRecordLine& record) {
    const QByteArray bytes = record.bytes() + "\r\n";
    for (int i : {0, 1, 2, 6}) {
        if (!m_files[size_t(i)]) continue;
        if (auto st = write(i, bytes); !st.ok()) return st;
    }
    return m_status;
}

platform::Status ArchiveWriter::appendUid(const ArchiveRecordLine& record, std::uint32_t uid) {
    return write(indexOf(Uid), withLineEnd(lines::uidLine(record, uid)));
}

platform::Status ArchiveWriter::appendExtended(const ArchiveRecordLine& record, const ExtendedFields& fields) {
    const QByteArray bytes = withLineEnd(lines::extendedLine(record, fields));
    for (int i : {4, 5}) {
        if (!m_files[size_t(i)]) continue;
        if (auto st = write(i, bytes); !st.ok()) return st;
    }
    return m_status;
}

platform::Status ArchiveWriter::appendLine(File file, const QString& line) { return write(indexOf(file), withLineEnd(line)); }

platform::Status ArchiveWriter::close() {
    for (auto& f : m_files) {
        if (!f) continue;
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
