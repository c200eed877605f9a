#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayList>

namespace support {

// The ways the lines of a file a user edits by hand reach the working folder: the program's own CR LF, a LF, a CR
// alone throughout (older editors, spreadsheet programs), one CR alone among CR LF lines (after the first line, so
// the second one would hide in it) and CR LF after a UTF-8 byte-order mark (a text editor's "UTF-8"). Every reader
// must take the same lines from each.
struct LineEnds {
    const char* name;
    const char* end;        // after every line but the first
    const char* firstEnd;   // after the first line
    const char* start = ""; // before the first line
};

inline constexpr LineEnds kEveryLineEnd[] = {
    {"CR LF", "\r\n", "\r\n"},
    {"LF", "\n", "\n"},
    {"a CR alone", "\r", "\r"},
    {"a CR alone among CR LF", "\r\n", "\r"},
    {"a byte-order mark before CR LF", "\r\n", "\r\n", "\xEF\xBB\xBF"},
};

// The file of `lines`, each ended as `ends` ends it.
inline QByteArray withLineEnds(const QByteArrayList& lines, const LineEnds& ends) {
    QByteArray out = ends.start;
    for (qsizetype i = 0; i < lines.size(); ++i) out += lines[i] + (i == 0 ? ends.firstEnd : ends.end);
    return out;
}

// Whether every line of `bytes` ends in CR LF (a last line too), with no CR or LF elsewhere and no byte-order mark.
inline bool crLfLines(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF") || (!bytes.isEmpty() && !bytes.endsWith("\r\n"))) return false;
    return bytes.count('\r') == bytes.count("\r\n") && bytes.count('\n') == bytes.count("\r\n");
}

}  // namespace support
