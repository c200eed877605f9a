#pragma once

#include "platform/Codec.h"
#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <memory>

namespace archive {

// Reads an archive file forward, line by line, with each line's byte position for the in-place
// primitives. CR LF or LF end a line. An over-long line is taken whole as one (damaged) line, so its tail
// can never pass for a record of its own; only its first kKeep characters are kept.
// A read error ends the lines as the end of the file does, but is never taken for it: status() tells which once
// next() gave false, and a line the error cut is not given at all (it would pass for a damaged line).
class RecordReader {
public:
    struct Line {
        qint64 offset = 0;   // position in the file of the line's first byte
        QString text;        // without its line end
        bool ended = false;  // a line end followed it (only the last line of a file can lack one)
    };

    // The same line as its Windows-1252 bytes, for a pass that reads fixed fields of digits and need not
    // decode every line; `bytes` stays valid until the next read.
    struct RawLine {
        qint64 offset = 0;
        QByteArrayView bytes;
        bool ended = false;
    };

    static constexpr int kKeep = 1024;

    // The lines from byte `from` (a line's start) to byte `to` (a line's end; -1 for the file's end), with their
    // positions in the file.
    platform::Status open(const QString& path, qint64 from = 0, qint64 to = -1);
    // Whether the two readers read one file.
    bool sameFileAs(const RecordReader& other) const;
    bool next(Line& line);
    bool next(RawLine& line) {
        // The usual case, met for nearly every line: the whole line already stands in the buffer. Only a line that
        // can be kept whole is looked for here; a longer one, like one that runs past the buffer, is read apart.
        if (m_at < m_buf.size()) {
            const char* from = m_buf.constData() + m_at;
            const qsizetype window = qMin(m_buf.size() - m_at, qsizetype(kKeep) + 1);
            if (const char* lf = platform::findLineFeed(from, from + window)) {
                const char* last = lf > from && lf[-1] == '\r' ? lf - 1 : lf;
                line.offset = m_pos;
                line.bytes = QByteArrayView(from, last);
                line.ended = true;
                const qsizetype used = lf + 1 - from;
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

private:
    bool nextAcrossReads(RawLine& line);
    bool fill();
    std::unique_ptr<QFile> m_file;
    QByteArray m_buf;
    qsizetype m_at = 0;
    qint64 m_pos = 0;  // file position of m_buf[m_at]
    qint64 m_end = -1; // where the reading stops; -1 at the file's end
    QByteArray m_kept; // the kept part of a line that did not stand whole in the buffer
    platform::Status m_status = platform::success();
};

}  // namespace archive
