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
    // A byte-order mark is no text of the first line, which keeps its own offset after it. A read that fails here
    // fails the reading as any other would: taken for "no mark", a mark read on a later try would be text of the
    // first line.
    if (from == 0 && (to < 0 || to >= 3)) {
        char head[3] = {};
        ssize_t got = 0;
        while (got < 3) {
            const ssize_t n = ::pread(m_file->handle(), head + got, size_t(3 - got), got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                m_status = readFailure(QString::fromLocal8Bit(std::strerror(errno)));
                return platform::success();
            }
            if (n == 0) break;
            got += n;
        }
        if (got == 3 && platform::startsWithByteOrderMark(head, head + 3)) {
            from = 3;
            m_pos = 3;
        }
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
    // past what is kept of it, or ends at the buffer's last byte, a CR.
    if (m_at >= m_buf.size()) return fill() && next(line);
    line.offset = m_pos;
    m_kept.resize(0);
    qint64 length = 0;  // the line's bytes before its end
    for (;;) {
        const char* from = m_buf.constData() + m_at;
        const char* end = platform::findLineEnd(from, m_buf.constData() + m_buf.size());
        const qsizetype to = end ? end - m_buf.constData() : m_buf.size();
        if (m_kept.size() < kKeep) m_kept.append(from, qMin(to - m_at, qsizetype(kKeep) - m_kept.size()));
        length += to - m_at;
        m_pos += to - m_at;
        m_at = to;
        if (end) {
            // A CR that ends what was read: the next byte, still to read, tells a CR LF from a CR alone.
            if (m_buf[m_at] == '\r' && m_at + 1 >= m_buf.size() && !fill() && !m_status.ok()) return false;
            const qsizetype endLength = m_buf[m_at] == '\r' && m_at + 1 < m_buf.size() && m_buf[m_at + 1] == '\n' ? 2 : 1;
            m_at += endLength;
            m_pos += endLength;
            line.ended = true;
            break;
        }
        // The buffer is used up, so the file's position is the line's: nothing more of the line is kept, and a
        // hole (zero bytes, no line end) is passed over without reading it.
        if (m_kept.size() >= kKeep) length += skipHole();
        if (!fill()) {
            if (!m_status.ok()) return false;  // the rest of the line was never read
            line.ended = false;
            break;
        }
    }
    line.bytes = QByteArrayView(m_kept);
    line.length = length;
    return true;
}

}  // namespace archive
