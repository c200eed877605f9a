#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

#include <memory>

namespace reports {

// One text file a report writes (report.csv, reportOnline.csv, newsav.txt, the export file, vireo.tmp):
// Windows-1252 with CR LF, replaced when opened. A stream that did not open takes no writes; the first failure (the
// open's own included) is kept for the end of the report. `atomic` files are written beside their place and renamed over it by `commit`,
// so they are either whole or not there at all.
class ReportOutputFile {
public:
    ReportOutputFile() = default;
    ~ReportOutputFile();
    ReportOutputFile(const ReportOutputFile&) = delete;
    ReportOutputFile& operator=(const ReportOutputFile&) = delete;

    platform::Status open(const QString& path, bool atomic = false);
    bool isOpen() const { return m_file != nullptr; }
    const QString& path() const { return m_path; }

    // Text with '\n' as line ends.
    void write(QStringView text);
    // One line and its line end.
    void writeLine(QStringView line);
    // Bytes as they are (Windows-1252 text with its own line ends).
    void writeBytes(QByteArrayView bytes);

    // Writes out what is buffered and closes; for an atomic file renames it into place. The first failure of
    // the file's life. A file closed without commit (or dropped) leaves nothing of an atomic write behind.
    platform::Status commit();
    // Closes without keeping an atomic file.
    void discard();
    bool failed() const { return !m_error.isEmpty(); }
    // Bytes taken since the file was opened (what its size must be once committed).
    qint64 written() const { return m_written; }

private:
    void put(const char* bytes, qsizetype size);
    void flush();
    void fail(const QString& why);
    QString m_path;
    QString m_writePath;
    bool m_atomic = false;
    std::unique_ptr<QFile> m_file;
    QByteArray m_buffer;  // written out when full: rows of a million-record report go through here
    QString m_error;
    qint64 m_written = 0;
};

}  // namespace reports
