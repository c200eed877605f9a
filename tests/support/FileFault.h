#pragma once

#include <QtCore/QString>

namespace support {

// While it lives, one named file of this process fails at one step as a broken disk would: its open, a write to
// it, its flush to the disk (fsync), a rename onto it or its removal. The file is named by its file name, matched in any
// folder and whatever its letter case; a rewrite's new version beside it ("<name>.tmp-...", "<name>.new...") counts
// as the file, so a rewrite fails at the same step. The calls are caught where the program makes them
// (the C library's open, write, fsync, rename and unlink), so root's rights change nothing. One fault at a time.
class FileFault {
public:
    enum Step { Open, Write, Flush, Rename, Remove };

    FileFault(const QString& fileName, Step step);
    ~FileFault();
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;

    // The system's text for the error the step fails with, as a message shows it.
    static QString reason(Step step);
    // How many calls the fault has failed so far.
    int hits() const;
};

}  // namespace support
