#pragma once

#include "platform/Result.h"
#include "platform/TextFile.h"

#include <QtCore/QString>

namespace archive {

// Reads an archive file line by line with each line's byte position, for the in-place primitives.
// A line is read up to 98 characters, as every archive reader does; a longer line is taken whole as one
// (damaged) line, so its tail can never pass for a record of its own.
class RecordReader {
public:
    struct Line {
        qint64 offset = 0;  // position in the file of the line's first byte
        QString text;       // without its line end
        bool ended = false; // a line end followed it (only the last line of a file can lack one)
    };

    static constexpr int kLineLimit = 98;

    platform::Status open(const QString& path) { return m_reader.open(path); }
    bool next(Line& line);

private:
    platform::TextReader m_reader;
};

}  // namespace archive
