#include "archive/RecordReader.h"

#include "platform/AppendFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"

#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace archive {

platform::Status RecordReader::open(const QString& path, qint64 from, qint64 to) {
    m_buf.clear();
    m_at = 0;
    m_pos = from;
    m_end = to;
    m_status = platform::success();
    m_file = std::make_unique<QFile>(path);
    // Unbuffered: the reads are large blocks already, and a hole is passed over by moving the file's position.
    if (auto opened = platform::openForReading(*m_file, QIODevice::Unbuffered); !opened.ok()) {
        m_file.reset();
        return opened;
    }
    if (from > 0 && !m_file->seek(from)) {
        const QString why = m_file->errorString();
        m_file.reset();
        return platform::failure(platform::Fault::ReadFailed, path + QLatin1String(": ") + why);
    }
    return platform::success();
}

bool RecordReader::sameFileAs(const RecordReader& other) const {
    return m_file && other.m_file && platform::sameOpenFile(*m_file, *other.m_file);
}

bool RecordReader::fill() {
    if (!m_file || !m_status.ok()) return false;
    if (platform::readMore(*m_file, m_buf, m_at, m_end < 0 ? platform::kReadBlock : m_end - m_file->pos())) return true;
    m_status = platform::readEnd(*m_file);  // the end of the file (or of the part read), or a read error
    return false;
}

qint64 RecordReader::skipHole() {
    const qint64 data = platform::nextData(*m_file, m_pos);
    const qint64 to = m_end < 0 ? data : qMin(data, m_end);
    if (to <= m_pos || !m_file->seek(to)) return 0;
    const qint64 passed = to - m_pos;
    m_pos = to;
    return passed;
}

platform::Error RecordReader::readFailure(const QString& why) const {
    return platform::failure(platform::Fault::ReadFailed, platform::openedName(*m_file) + QLatin1String(": ") + why);
}

platform::Status RecordReader::copyLine(qint64 offset, qint64 length,
                                        const std::function<void(QByteArrayView)>& take) const {
    if (!m_file) return readFailure(QStringLiteral("file non aperto"));
    QByteArray block(qsizetype(platform::kReadBlock), Qt::Uninitialized);
    while (length > 0) {
        const ssize_t got = ::pread(m_file->handle(), block.data(), size_t(qMin<qint64>(length, block.size())), off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return readFailure(QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0) return readFailure(QStringLiteral("la riga alla posizione %1 non c'e' piu' intera").arg(offset));
        take(QByteArrayView(block.constData(), got));
        offset += got;
        length -= got;
    }
    return platform::success();
}

platform::Status RecordReader::readsToEnd(qint64 from) const {
    if (!m_file) return readFailure(QStringLiteral("file non aperto"));
    QByteArray block(qsizetype(platform::kReadBlock), Qt::Uninitialized);
    for (;;) {
        from = platform::nextData(*m_file, from);
        const ssize_t got = ::pread(m_file->handle(), block.data(), size_t(block.size()), off_t(from));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return readFailure(QString::fromLocal8Bit(std::strerror(errno)));
        if (got == 0) return platform::success();
        from += got;
    }
}

bool RecordReader::next(Line& line) {
    RawLine raw;
    if (!next(raw)) return false;
    line.offset = raw.offset;
    line.ended = raw.ended;
    line.length = raw.length;
    platform::cp1252::decodeInto(raw.bytes, line.text);
    return true;
}

bool RecordReader::nextAcrossReads(RawLine& line) {
    // An empty buffer is filled and looked at the usual way again; from here on the line runs past the buffer or
    // past what is kept of it.
    if (m_at >= m_buf.size()) return fill() && next(line);
    line.offset = m_pos;
    // One byte more than is kept, to see whether the kept part ends the line with the CR of its CR LF.
    m_kept.resize(0);
    qint64 length = 0;  // the line's bytes before its LF
    char last = 0;      // the last of them
    for (;;) {
        const char* lf = static_cast<const char*>(std::memchr(m_buf.constData() + m_at, '\n', size_t(m_buf.size() - m_at)));
        const qsizetype end = lf ? lf - m_buf.constData() : m_buf.size();
        if (m_kept.size() <= kKeep)
            m_kept.append(m_buf.constData() + m_at, qMin(end - m_at, qsizetype(kKeep) + 1 - m_kept.size()));
        if (end > m_at) last = m_buf[end - 1];
        length += end - m_at;
        m_pos += end - m_at;
        m_at = end;
        if (lf) {
            ++m_at;
            ++m_pos;
            line.ended = true;
            if (last == '\r') --length;  // the CR of a CR LF belongs to the line end
            if (m_kept.size() > length) m_kept.truncate(qsizetype(length));
            break;
        }
        // The buffer is used up, so the file's position is the line's: nothing more of the line is kept, and a
        // hole (zero bytes, no line end) is passed over without reading it.
        if (m_kept.size() > kKeep) {
            if (const qint64 passed = skipHole(); passed > 0) {
                length += passed;
                last = 0;
            }
        }
        if (!fill()) {
            if (!m_status.ok()) return false;  // the rest of the line was never read
            line.ended = false;
            break;
        }
    }
    m_kept.truncate(kKeep);
    line.bytes = QByteArrayView(m_kept);
    line.length = length;
    return true;
}

}  // namespace archive
