#include "archive/RecordReader.h"

#include "platform/AppendFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"

#include <cstring>

namespace archive {

platform::Status RecordReader::open(const QString& path, qint64 from, qint64 to) {
    m_buf.clear();
    m_at = 0;
    m_pos = from;
    m_end = to;
    m_status = platform::success();
    m_file = std::make_unique<QFile>(path);
    if (auto opened = platform::openForReading(*m_file); !opened.ok()) {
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

bool RecordReader::next(Line& line) {
    RawLine raw;
    if (!next(raw)) return false;
    line.offset = raw.offset;
    line.ended = raw.ended;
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
    for (;;) {
        const char* lf = static_cast<const char*>(std::memchr(m_buf.constData() + m_at, '\n', size_t(m_buf.size() - m_at)));
        const qsizetype end = lf ? lf - m_buf.constData() : m_buf.size();
        if (m_kept.size() <= kKeep)
            m_kept.append(m_buf.constData() + m_at, qMin(end - m_at, qsizetype(kKeep) + 1 - m_kept.size()));
        length += end - m_at;
        m_pos += end - m_at;
        m_at = end;
        if (lf) {
            ++m_at;
            ++m_pos;
            line.ended = true;
            if (length == m_kept.size() && m_kept.endsWith('\r')) m_kept.chop(1);
            break;
        }
        if (!fill()) {
            if (!m_status.ok()) return false;  // the rest of the line was never read
            line.ended = false;
            break;
        }
    }
    m_kept.truncate(kKeep);
    line.bytes = QByteArrayView(m_kept);
    return true;
}

}  // namespace archive
