#include "platform/TextFile.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"

#include <QtCore/QHash>

#include <algorithm>

#include <cstring>

#include <cerrno>

#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace text {

QByteArray toDisk(const QString& text) {
    QByteArray enc = cp1252::encode(text);
    QByteArray out;
    out.reserve(enc.size() + enc.count('\n'));
    for (char c : enc) {
        if (c == '\n') out.append('\r');
        out.append(c);
    }
    return out;
}

QString fromDisk(QByteArrayView bytes) {
    QString out = cp1252::decode(bytes);
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

QStringList splitLines(QStringView text) {
    QStringList lines;
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n')) continue;
        lines.append(text.sliced(from, i - from).toString());
        if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
        from = i + 1;
    }
    if (from < text.size()) lines.append(text.sliced(from).toString());
    return lines;
}

QStringView firstLine(QStringView text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == QLatin1Char('\r') || text[i] == QLatin1Char('\n')) return text.first(i);
    return text;
}

QByteArrayView withoutByteOrderMark(QByteArrayView bytes) {
    return startsWithByteOrderMark(bytes.data(), bytes.data() + bytes.size()) ? bytes.sliced(3) : bytes;
}

Result<QString> readAll(const QString& path, qint64 most) {
    QFile f(path);
    if (auto opened = openForReading(f); !opened.ok()) return opened.error();
    const auto bytes = readToEnd(f, most);
    if (!bytes.ok()) return bytes.error();
    return fromDisk(withoutByteOrderMark(bytes.value()));
}

Result<QStringList> readLines(const QString& path, qint64 most) {
    QFile f(path);
    if (auto opened = openForReading(f); !opened.ok()) return opened.error();
    const auto read = readToEnd(f, most);
    if (!read.ok()) return read.error();
    const QByteArrayView bytes(read.value());
    QStringList lines;
    // Sized once: a list grown a line at a time holds up to twice the room its lines need.
    lines.reserve(qMax(bytes.count('\n'), bytes.count('\r')) + 1);
    // A line of one or two characters shares the text of an equal one read before: a file of very short lines
    // (planted, or damaged) would otherwise cost an allocation of tens of bytes for each two or three of its bytes.
    QHash<quint32, QString> shortLines;
    forEachLine(bytes, [&](QByteArrayView line) {
        if (line.size() == 1 || line.size() == 2) {
            const quint32 key = quint32(line.size()) << 16 | quint32(quint8(line[0])) << 8 |
                                (line.size() == 2 ? quint8(line[1]) : 0u);
            auto shared = shortLines.constFind(key);
            if (shared == shortLines.cend()) shared = shortLines.insert(key, cp1252::decode(line));
            lines.append(*shared);
        } else {
            lines.append(cp1252::decode(line));
        }
    });
    return lines;
}

bool isBlank(QByteArrayView line) {
    // In Windows-1252 the white space is the ASCII one and the no-break space (0xA0); 0x85 is an ellipsis there.
    return std::all_of(line.begin(), line.end(), [](char c) {
        const auto b = quint8(c);
        return b == ' ' || (b >= '\t' && b <= '\r') || b == 0xA0;
    });
}

Status append(const QString& path, const QString& text) { return appendBytes(path, toDisk(text)); }

Status appendBytes(const QString& path, QByteArrayView bytes) {
    // All or nothing: a write that fails half-way leaves the file as it was. Measured and cut back through the
    // one open file: the name may name another file by then.
    AppendStart start;
    QFile f(path);
    if (auto opened = openForAppend(f, &start); !opened.ok()) return opened;
    const bool written = f.write(bytes.data(), bytes.size()) == bytes.size() && f.flush();
    if (!written) {
        const QString why = failureReason(f);
        start.cutBack(f);
        return failure(Fault::WriteFailed, path + QLatin1String(": ") + why);
    }
    return success();
}

Status appendLine(const QString& path, const QString& line) { return append(path, line + QLatin1Char('\n')); }

Status rewrite(const QString& path, const QString& text) {
    AtomicFile out(path);
    out.write(toDisk(text));
    return out.commit();
}

Status rewriteLines(const QString& path, const QStringList& lines, const FileMode& whenNew) {
    AtomicFile out(path, whenNew);
    for (const QString& l : lines) out.write(toDisk(l) + "\r\n");
    return out.commit();
}

}  // namespace text

TextReader::TextReader(const QString& path) { open(path); }

Status TextReader::open(const QString& path, qint64 most, qsizetype longestLine) {
    m_file = std::make_unique<QFile>(path);
    m_buf.clear();
    m_at = 0;
    m_consumed = 0;
    m_read = 0;
    m_most = most;
    m_longestLine = longestLine;
    m_lineRefused = false;
    m_status = success();
    if (auto opened = openForReading(*m_file); !opened.ok()) {
        m_file.reset();
        return opened;
    }
    if (most >= 0 && m_file->size() > most) {
        const Error refused = tooLarge(*m_file, m_file->size(), most);
        m_file.reset();
        return refused;
    }
    // A byte-order mark is no text of the first line; pos() still counts it, so every line keeps its own offset.
    while (m_buf.size() < 3 && fill()) {}
    if (startsWithByteOrderMark(m_buf.constData(), m_buf.constData() + m_buf.size())) {
        m_at = 3;
        m_consumed = 3;
    }
    return success();
}

bool TextReader::fill() {
    if (!isOpen() || !m_status.ok()) return false;
    const qsizetype before = m_buf.size() - m_at;
    // One byte past the bound tells a file that grew while it was read.
    const qint64 room = m_most < 0 ? kReadBlock : qMin(kReadBlock, m_most + 1 - m_read);
    if (readMore(*m_file, m_buf, m_at, room)) {
        m_read += m_buf.size() - m_at - before;
        if (m_most >= 0 && m_read > m_most) {
            // Nothing past the bound is given; the lines before it are, as before any read error.
            m_status = tooLarge(*m_file, m_file->pos(), m_most);
            m_buf.chop(qsizetype(m_read - m_most));
        }
        return true;
    }
    m_status = readEnd(*m_file);
    return false;
}

bool readMore(QFile& file, QByteArray& buf, qsizetype& at, qint64 most) {
    const qsizetype kChunk = qsizetype(qMin(most, kReadBlock));
    if (kChunk <= 0) return false;
    const qsizetype kept = buf.size() - at;
    if (at > 0) {
        // What is left of the last read moves to the front; the buffer keeps its room.
        std::memmove(buf.data(), buf.constData() + at, size_t(kept));
        at = 0;
    }
    buf.resize(kept + kChunk);
    const qint64 got = file.read(buf.data() + kept, kChunk);
    buf.resize(kept + qMax<qint64>(got, 0));
    return got > 0;
}

Status readEnd(const QFile& file) {
    if (file.error() == QFileDevice::NoError) return success();
    return failure(Fault::ReadFailed, openedName(file) + QLatin1String(": ") + file.errorString());
}

Error tooLarge(const QFile& file, qint64 size, qint64 most) {
    return failure(Fault::ReadFailed,
                   openedName(file) + QStringLiteral(": file troppo grande (%1 byte, al massimo %2), non letto").arg(size).arg(most));
}

Result<QByteArray> readToEnd(QFile& file, qint64 most) {
    // Measured through the descriptor: a sparse file of any length costs its writer no disk, and its reader the
    // memory it would take.
    const qint64 left = qMax<qint64>(file.size() - file.pos(), 0);
    if (left > most) return tooLarge(file, file.size(), most);
    QByteArray bytes;
    bytes.reserve(qsizetype(left) + 1);
    qsizetype at = 0;
    // One byte past the bound tells a file that grew while it was read.
    while (bytes.size() <= most && readMore(file, bytes, at, most + 1 - bytes.size())) {}
    if (bytes.size() > most) return tooLarge(file, file.pos(), most);
    if (auto end = readEnd(file); !end.ok()) return end.error();
    return bytes;
}

qint64 nextData(const QFile& file, qint64 from) {
    const int fd = file.handle();
    const off_t was = ::lseek(fd, 0, SEEK_CUR);
    if (fd < 0 || was < 0) return from;
    off_t data = ::lseek(fd, off_t(from), SEEK_DATA);
    if (data < 0) {
        struct stat st {};
        data = errno == ENXIO && ::fstat(fd, &st) == 0 ? st.st_size : off_t(from);
    }
    ::lseek(fd, was, SEEK_SET);
    return qMax(from, qint64(data));
}

bool sameOpenFile(const QFile& a, const QFile& b) {
    struct stat sa {}, sb {};
    return ::fstat(a.handle(), &sa) == 0 && ::fstat(b.handle(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

bool TextReader::atEnd() {
    if (!m_status.ok()) return true;
    if (m_at < m_buf.size()) return false;
    return !fill();
}

qsizetype TextReader::endLengthAt(qsizetype at) {
    if (m_buf[m_at + at] != '\r') return 1;
    // A CR that ends what was read: the next byte, still to read, tells a CR LF from a CR alone. The buffer may move.
    if (m_at + at + 1 >= m_buf.size() && !fill() && !m_status.ok()) return 0;
    return m_at + at + 1 < m_buf.size() && m_buf[m_at + at + 1] == '\n' ? 2 : 1;
}

bool TextReader::readLine(QString& line) {
    m_lineRefused = false;
    for (;;) {
        const char* from = m_buf.constData() + m_at;
        const char* end = m_buf.constData() + m_buf.size();
        if (const char* lineEnd = findLineEnd(from, end)) {
            const qsizetype length = lineEnd - from;
            if (m_longestLine >= 0 && length > m_longestLine) return refuseLongLine(line);
            const qsizetype endLength = endLengthAt(length);
            if (endLength == 0) return false;  // the read error cut the line end: no line is sure
            cp1252::decodeInto(QByteArrayView(m_buf).sliced(m_at, length), line);
            m_consumed += length + endLength;
            m_at += length + endLength;
            return true;
        }
        // Without its end yet, but longer than any line of the format.
        if (m_longestLine >= 0 && end - from > m_longestLine) return refuseLongLine(line);
        if (fill()) continue;
        if (m_at >= m_buf.size() || !m_status.ok()) return false;
        // The last line, without an end.
        cp1252::decodeInto(QByteArrayView(m_buf).sliced(m_at), line);
        m_consumed += m_buf.size() - m_at;
        m_at = m_buf.size();
        return true;
    }
}

bool TextReader::refuseLongLine(QString& line) {
    // The buffer holds more than the bound of this line: its head is kept for the caller, the rest is read a block
    // at a time and dropped until the line's end.
    cp1252::decodeInto(QByteArrayView(m_buf).sliced(m_at, m_longestLine), line);
    m_lineRefused = true;
    for (;;) {
        const char* from = m_buf.constData() + m_at;
        if (const char* lineEnd = findLineEnd(from, m_buf.constData() + m_buf.size())) {
            const qsizetype length = lineEnd - from;
            const qsizetype endLength = endLengthAt(length);
            if (endLength == 0) return false;
            m_consumed += length + endLength;
            m_at += length + endLength;
            return true;
        }
        m_consumed += m_buf.size() - m_at;
        m_at = m_buf.size();
        if (!fill()) return m_status.ok();  // the line ran to the end of the file; a read error is no line
    }
}

QString TextReader::readLineLimited(int n) {
    QString out;
    while (out.size() < n) {
        if (atEnd()) break;
        const char c = m_buf[m_at];
        if (c == '\r' || c == '\n') {
            const qsizetype endLength = endLengthAt(0);
            if (endLength == 0) break;
            m_at += endLength;
            m_consumed += endLength;
            out.append(QLatin1Char('\n'));
            break;
        }
        ++m_at;
        ++m_consumed;
        out.append(cp1252::decodeByte(static_cast<unsigned char>(c)));
    }
    return out;
}

Error refusedRewrite(const Error& unread) {
    return failure(Fault::ReadFailed, unread.detail + QLatin1String(" (file non letto: non viene riscritto)"));
}

QString unreadMessage(const Error& unread) { return QLatin1String("Impossibile leggere ") + unread.detail; }

Error namingFile(const QString& path, Error failed) {
    if (!failed.detail.startsWith(path)) failed.detail = path + QLatin1String(": ") + failed.detail;
    return failed;
}

Result<QString> readFirstLineLimited(const QString& path, int n) {
    TextReader r;
    auto st = r.open(path);
    if (!st.ok()) return st.error();
    QString line = r.readLineLimited(n);
    if (!r.status().ok()) return r.status().error();
    return line;
}

}  // namespace platform
