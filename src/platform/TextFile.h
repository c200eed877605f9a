#pragma once

#include "platform/Codec.h"
#include "platform/FileMode.h"
#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <memory>

namespace platform {

// Text files as the data folders hold them: Windows-1252, lines ending in CR LF on disk. Every reader of a line
// file takes CR LF, LF and a CR alone each for one line end (older editors and spreadsheet programs end lines with a
// CR alone, some only a few lines among CR LF ones), and a UTF-8 byte-order mark at the start of a file for no part
// of its first line (a text editor's "UTF-8" writes one). In what is read, a line end is the one character '\n'.
namespace text {

// Every whole-file read names the bound of its file's kind (`most`), a constant beside the file's owner: the most
// its format can hold, with room to spare. Another account can plant a file of any length in the working folder;
// one a hundred times its real size would cost every run that meets it that much memory and time.

// Whole file as lines without their ends, at most `most` bytes of it (a larger file is refused, see readToEnd). A
// last line without an end counts; an empty file gives no lines. Each line is decoded on its own: no copy of the
// whole text is held.
Result<QStringList> readLines(const QString& path, qint64 most);
// The bytes of a whole file without the byte-order mark at its start, if it has one.
QByteArrayView withoutByteOrderMark(QByteArrayView bytes);
// How many bytes the line end at `end` takes: 2 for a CR LF, 1 for a LF or a CR alone.
inline qsizetype lineEndLength(const char* end, const char* last) {
    return *end == '\r' && end + 1 < last && end[1] == '\n' ? 2 : 1;
}
// Each line of a whole file's `bytes` without its end, as readLines splits them, handed to `take` in order.
template <typename Take>
void forEachLine(QByteArrayView wholeFile, Take&& take) {
    const QByteArrayView bytes = withoutByteOrderMark(wholeFile);
    const char* p = bytes.data();
    const char* const last = p + bytes.size();
    while (p < last) {
        const char* end = findLineEnd(p, last);
        if (!end) {
            take(QByteArrayView(p, last));  // the last line, without an end
            return;
        }
        take(QByteArrayView(p, end));
        p = end + lineEndLength(end, last);
    }
}
// Whether a line's bytes decode to nothing but white space (what QString::trimmed takes away), without decoding it.
bool isBlank(QByteArrayView line);
// Whole file, decoded, its byte-order mark left out and every line end turned into '\n'. A read error, even after some bytes, is ReadFailed (path: reason);
// a file of more than `most` bytes is refused unread (see readToEnd).
Result<QString> readAll(const QString& path, qint64 most);
// Appends `text` (its '\n' written as CR LF), creating the file when missing; opened by openForAppend.
Status append(const QString& path, const QString& text);
Status appendLine(const QString& path, const QString& line);
// Appends `bytes` as they are (line ends included), creating the file when missing; opened by openForAppend.
Status appendBytes(const QString& path, QByteArrayView bytes);
// Replaces the whole file atomically: a crash leaves the old file or the new one, never half. The file keeps its
// mode and group; a new one takes `whenNew` (see AtomicFile).
Status rewrite(const QString& path, const QString& text);
Status rewriteLines(const QString& path, const QStringList& lines, const FileMode& whenNew = {});
QByteArray toDisk(const QString& text);   // encode and turn '\n' into CR LF
// The lines of a text held in memory (a service's answer) without their ends, as readLines splits a file's: CR LF,
// LF and a CR alone each end one line, a last line without an end counts, and nothing follows the last end.
QStringList splitLines(QStringView text);
// The text up to its first line end (CR or LF), or the whole text when it has none.
QStringView firstLine(QStringView text);
QString fromDisk(QByteArrayView bytes);   // decode and turn every line end (CR LF, LF, a CR alone) into '\n'

}  // namespace text

// Reads a text file forward, a line at a time, without holding the whole file: for big archives.
// A read error ends the reading as the end of the file does (atEnd true, readLine false, readLineLimited no more
// text) and is never taken for it: status() tells which, after the loop. A last line that the error cut is not
// given as a line.
class TextReader {
public:
    TextReader() = default;
    explicit TextReader(const QString& path);
    // `most`: a file of more bytes is refused at the open, unread, and one that grows past it while it is read
    // ends there with a read error (see readToEnd); without it a file is read to its end, whatever its length.
    // `longestLine`: the most characters a line of the file's format holds, its end not counted (see readLine);
    // without it a line is taken whole, whatever its length.
    Status open(const QString& path, qint64 most = -1, qsizetype longestLine = -1);
    bool isOpen() const { return m_file && m_file->isOpen(); }
    bool atEnd();
    // The next line without its end; false at the end of the file or at a read error. A line longer than the open's
    // `longestLine` is refused as soon as it passes that length: `line` holds its first `longestLine` characters
    // (for a log), the rest up to its end is passed over without being kept, and lineRefused() is true until the
    // next read. So a line of any length costs the memory of the bound, never its own.
    bool readLine(QString& line);
    bool lineRefused() const { return m_lineRefused; }
    // The bounded line read of the original platform: at most n characters, stopping after the first
    // line end, which stays in the text (as '\n', whichever end it was) when the line is shorter than n. An empty
    // text at the end.
    QString readLineLimited(int n);
    // Position in bytes of the next character to read (for the report window's record positions).
    qint64 pos() const { return m_consumed; }
    // Success while every read worked; after a read error, ReadFailed with the path and the system's reason.
    // The open's own failure stays open()'s answer.
    const Status& status() const { return m_status; }

private:
    bool fill();
    // The length of the line end whose first byte is m_buf[m_at + at]: a CR that ends what was read is looked
    // past (reading on) to tell a CR LF from a CR alone. 0 after a read error there.
    qsizetype endLengthAt(qsizetype at);
    std::unique_ptr<QFile> m_file;
    bool refuseLongLine(QString& line);
    qint64 m_most = -1;
    qsizetype m_longestLine = -1;
    bool m_lineRefused = false;
    qint64 m_read = 0;
    QByteArray m_buf;
    qsizetype m_at = 0;
    qint64 m_consumed = 0;
    Status m_status = success();
};

// Reads the next block of `file` into `buf`, dropping the `at` bytes already used. A block is at most `most` bytes.
// False when nothing more came: at the end of the file or at a read error. readEnd(file) then tells which.
constexpr qint64 kReadBlock = 128 * 1024;
bool readMore(QFile& file, QByteArray& buf, qsizetype& at, qint64 most = kReadBlock);
// After readMore gave false: success at the end of the file, ReadFailed with the path and the system's reason at a
// read error (QFile::error() tells it).
Status readEnd(const QFile& file);
// Every byte of an open file from where it stands to the end the file reports. QFile::readAll is not enough: a disk
// error after some bytes gives it a short read without an error. A read error fails (path: reason). At most `most`
// bytes: a file that is larger (by its length, or by what it gives while it is read) fails with ReadFailed (path,
// its length and the bound), as a file that cannot be read, and no more than the bound is ever held.
Result<QByteArray> readToEnd(QFile& file, qint64 most);
// The refusal of a file of `size` bytes where its kind holds at most `most`: ReadFailed with the file, its length
// and the bound.
Error tooLarge(const QFile& file, qint64 size, qint64 most);
// Whether two open files are one file of the file system.
bool sameOpenFile(const QFile& a, const QFile& b);
// Where the next bytes the file system holds start, at `from` or after it, in an open file: what lies between is a
// hole, which reads as zero bytes and holds no line end. The file's length when only a hole follows; `from` where the
// system cannot tell. The descriptor's position is left as it was. A sparse file planted with a length of its
// choosing costs its planter no disk, and a reader that passes over its holes no time.
qint64 nextData(const QFile& file, qint64 from);

// The refusal of a rewrite after a read of the file that failed (`unread`): what was read is not the whole file,
// so the file keeps what it holds.
Error refusedRewrite(const Error& unread);
// The user's text for a file that could not be read: its path and the system's reason.
QString unreadMessage(const Error& unread);
// The failure of a change of `path` with that file named first ("path: reason"), as a user is told it: a refusal of
// the folder's writer lock names who holds it and how long it was waited for, but not the file the change was for.
Error namingFile(const QString& path, Error failed);

// The first line of a small choice file, read with the bounded line read; a missing file gives an error, and so
// does a read error.
Result<QString> readFirstLineLimited(const QString& path, int n);

}  // namespace platform
