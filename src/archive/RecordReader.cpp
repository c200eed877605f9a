#include "archive/RecordReader.h"

#include "platform/Codec.h"
#include "platform/TextFile.h"

#include <cstring>

namespace archive {

platform::Status RecordReader::open(const QString& path) {
    m_buf.clear();
    m_at = 0;
    m_pos = 0;
    m_file = std::make_unique<QFile>(path);
    if (!m_file->exists()) {
        m_file.reset();
        return platform::failure(platform::Fault::FileMissing, path);
    }
    if (!m_file->open(QIODevice::ReadOnly)) {
        const QString why = m_file->errorString();
        m_file.reset();
        return platform::failure(platform::Fault::OpenFailed, path + QLatin1String(": ") + why);
    }
    return platform::success();
}

bool RecordReader::fill() {
    if (!m_file) return false;
    return platform::readMore(*m_file, m_buf, m_at);
}

bool RecordReader::next(Line& line) {
    if (m_at >= m_buf.size() && !fill()) return false;
    line.offset = m_pos;
    // The usual case: the whole line already stands in the buffer.
    if (const auto* lf = static_cast<const char*>(std::memchr(m_buf.constData() + m_at, '\n', size_t(m_buf.size() - m_at)))) {
        const qsizetype nl = lf - m_buf.constData();
        qsizetype end = nl;
        if (end > m_at && m_buf.at(end - 1) == '\r') --end;
        platform::cp1252::decodeInto(QByteArrayView(m_buf).sliced(m_at, qMin(end - m_at, qsizetype(kKeep))), line.text);
        line.ended = true;
        m_pos += nl + 1 - m_at;
        m_at = nl + 1;
        return true;
    }
    QByteArray kept;
    for (;;) {
        const qsizetype nl = m_buf.indexOf('\n', m_at);
        const qsizetype end = nl >= 0 ? nl : m_buf.size();
        if (kept.size() < kKeep) kept.append(m_buf.constData() + m_at, qMin(end - m_at, qsizetype(kKeep) - kept.size()));
        m_pos += end - m_at;
        m_at = end;
        if (nl >= 0) {
            ++m_at;
            ++m_pos;
            line.ended = true;
            if (kept.endsWith('\r')) kept.chop(1);
            break;
        }
        if (!fill()) {
            line.ended = false;
            break;
        }
    }
    platform::cp1252::decodeInto(kept, line.text);
    return true;
}

}  // namespace archive
