#pragma once

#include "platform/Codec.h"
#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <functional>
#include <memory>

namespace archive {

// Reads an archive file forward, line by line, with each line's byte position for the in-place
// primitives. CR LF, LF or a CR alone end a line, and a byte-order mark at the file's start is no part of its first
// line (which starts after it). An over-long line is taken whole as one (damaged) line, so its tail
// can never pass for a record of its own; only its first kKeep characters are kept (the line's bound: a record is
// 46), the rest is passed over a block at a time, a hole of a sparse file at once, so a line of any length costs
// the memory of the bound. Such a line is never blank to its readers: it is told as damaged like any other, and a
// rewrite that keeps it copies it whole from the file (`copyLine`).
// A read error ends the lines as the end of the file does, but is never taken for it: status() tells which once
// next() gave false, and a line the error cut is not given at all (it would pass for a damaged line).
class RecordReader {
public:
    struct Line {
        qint64 offset = 0;   // position in the file of the line's first byte
        QString text;        // without its line end
        bool ended = false;  // a line end followed it (only the last line of a file can lack one)
        qint64 length = 0;   // the line's bytes without its line end: more than `text` holds when it was cut
        bool cut() const { return length > text.size(); }
    };

    // The same line as its Windows-1252 bytes, for a pass that reads fixed fields of digits and need not
    // decode every line; `bytes` stays valid until the next read.
    struct RawLine {
        qint64 offset = 0;
        QByteArrayView bytes;
        bool ended = false;
        qint64 length = 0;
        bool cut() const { return length > bytes.size(); }
    };

    static constexpr int kKeep = 1024;

    // The lines from byte `from` (a line's start) to byte `to` (a line's end; -1 for the file's end), with their
    // positions in the file.
    platform::Status open(const QString& path, qint64 from = 0, qint64 to = -1);
    // The open file's length, measured through it.
    qint64 size() const { return m_file ? m_file->size() : 0; }
    // Whether the two readers read one file.
    bool sameFileAs(const RecordReader& other) const;
    bool next(Line& line);
    bool next(RawLine& line) {
        // The usual case, met for nearly every line: the whole line already stands in the buffer. Only a line that
        // can be kept whole is looked for here; a longer one, like one that runs past the buffer, is read apart.
        if (m_at < m_buf.size()) {
            const char* from = m_buf.constData() + m_at;
            const char* last = m_buf.constData() + m_buf.size();
            const qsizetype window = qMin(m_buf.size() - m_at, qsizetype(kKeep) + 1);
            // A CR that ends what was read is read apart: the byte after it tells a CR LF from a CR alone.
            if (const char* end = platform::findLineEnd(from, from + window); end && (*end == '\n' || end + 1 < last)) {
                line.offset = m_pos;
                line.bytes = QByteArrayView(from, end);
                line.ended = true;
                line.length = line.bytes.size();
                const qsizetype used = end - from + (*end == '\r' && end[1] == '\n' ? 2 : 1);
                m_pos += used;
                m_at += used;
                return true;
            }
        }
        return nextAcrossReads(line);
    }
    // The file position after the lines read so far (at the end: the bytes the read took).
    qint64 position() const { return m_pos; }
    // Success while every read worked; after a read error, ReadFailed with the file's path and the system's reason.
    const platform::Status& status() const { return m_status; }
    // The whole of a line this reader gave (its bytes without the line end), read again from the open file a block
    // at a time and handed to `take` in order: how a rewrite carries a cut line over as it stands. ReadFailed (the
    // path and the reason) when the file no longer gives all of it.
    platform::Status copyLine(qint64 offset, qint64 length, const std::function<void(QByteArrayView)>& take) const;
    // Whether the open file reads from byte `from` to its end (nothing kept, holes passed over): a read error fails.
    platform::Status readsToEnd(qint64 from) const;

private:
    bool nextAcrossReads(RawLine& line);
    bool fill();
    // Moves past a hole at the file's position, within the part read; the bytes passed over.
    qint64 skipHole();
    platform::Error readFailure(const QString& why) const;
    std::unique_ptr<QFile> m_file;
    QByteArray m_buf;
    qsizetype m_at = 0;
    qint64 m_pos = 0;  // file position of m_buf[m_at]
    qint64 m_end = -1; // where the reading stops; -1 at the file's end
    QByteArray m_kept; // the kept part of a line that did not stand whole in the buffer
    platform::Status m_status = platform::success();
};

}  // namespace archive
