#pragma once

#include <QtCore/QString>

namespace support {

// While it lives, one named file of this process fails at one step as a broken disk would: its open, a write to
// it, its flush to the disk (fsync), a rename onto it, its removal, or a read of a bad sector. The file is named by its
// file name, matched in any folder and whatever its letter case; a rewrite's new version beside it ("<name>.~wvf-...",
// "<name>.new...") counts as the file, so a rewrite fails at the same step. The calls are caught where the program
// makes them (the C library's open, write, fsync, rename, unlink, read, pread and readv), so root's rights change
// nothing. One fault at a time.
//
// Read: the file has a bad sector at byte `at` (the constructor's third argument). Bytes before it read as usual; a
// read that starts before it and reaches it returns only the bytes up to it (a short count, as the disk returns
// what it could read); a read that starts at or after it fails with EIO and moves nothing, the end of the file
// included. So a reader gets every byte before the sector and then the error, never the end of the file: `at` 0 is
// a file whose first read fails, `at` at the file's length one whose bytes all read but whose end is never found.
class FileFault {
public:
    enum Step { Open, Write, Flush, Rename, Remove, Read };

    FileFault(const QString& fileName, Step step, qint64 at = 0);
    ~FileFault();
    FileFault(const FileFault&) = delete;
    FileFault& operator=(const FileFault&) = delete;

    // The system's text for the error the step fails with, as a message shows it.
    static QString reason(Step step);
    // Read: only the first `times` reads that reach the sector fail; it reads as usual after them, as a sector
    // that a retry of the disk got through.
    void failOnly(int times);
    // How many calls the fault has failed so far.
    int hits() const;
};

}  // namespace support
