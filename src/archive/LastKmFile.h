#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "shell/EventLog.h"

#include <QtCore/QStringList>

namespace archive {

// ultimadig.txt: the last counter of each vehicle, one "0345,123456" line per vehicle in ascending order.
class LastKmFile {
public:
    LastKmFile(const platform::WorkFolder& folder, const shell::EventLog& log) : m_folder(folder), m_log(log) {}

    QString path() const;
    // One 13-byte line ("0345,123456" and its end) for each of at most 10,000 vehicle numbers: some 130 KB.
    static constexpr qint64 kLargestFile = 256 << 10;

    // Rebuilds the entries of the vehicles of VIREO.ULT from its newest line per vehicle (the later line
    // wins among equal dates); other entries stay. A damaged line is logged and skipped. When VIREO.ULT
    // or an existing ultimadig.txt cannot be read, the file is left as it was.
    platform::Status update() const;

    // The entries as stored, sorted by text. A missing file is Fault::FileMissing.
    platform::Result<QStringList> readEntries() const;
    // Writes `entries` as the whole file.
    platform::Status writeEntries(const QStringList& entries) const;
    // Replaces the entry of `vehicle` (four characters, compared exactly) by "vehicle,counter" at the end of the
    // file, reading the file again just before, so an entry written meanwhile by a download stays. A missing file
    // is created; one that cannot be read is left alone.
    platform::Status setCounter(const QString& vehicle, const QString& counter) const;

private:
    const platform::WorkFolder& m_folder;
    const shell::EventLog& m_log;
};

}  // namespace archive
