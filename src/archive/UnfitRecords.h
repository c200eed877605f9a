#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include "platform/Result.h"

#include <vector>

namespace archive {

// Refuellings that a data card or a LAN module hands over whole but that the archive line cannot hold (a field past
// its width, a date or time that is none, a meter at 0 pulses per litre). None of them reaches the archive or the
// stock: each is kept apart in its source's file of the working folder, appended in the change that settles the
// source's other records, for the user to find what the controller recorded. One line each: the date and time as the
// event log writes them, the source ("carta 0001/0002", "LAN 127.0.0.1:2001"), ": ", and the record's bytes as
// upper-case hexadecimal pairs with a blank between them, as they came.
struct UnfitRecords {
    // What the memo and the event log say before the record's bytes.
    static constexpr const char* kText = "Rifornimento non memorizzato, fuori misura: ";

    // "EA 91 03".
    static QString bytesText(QByteArrayView bytes);
    // The line for the file, its line end included, as written to disk.
    static QByteArray line(const QString& dateTime, const QString& source, const QString& bytes);
    // Which of a source's `records` (their bytes as bytesText writes them) the file at `path` keeps already, a line
    // for each: a record the source hands over twice takes two lines. A missing file keeps none; a read that fails
    // is ReadFailed (the path and the system's reason), never a file that keeps none.
    static platform::Result<std::vector<bool>> kept(const QString& path, const QString& source,
                                                    const QStringList& records);
};

}  // namespace archive
