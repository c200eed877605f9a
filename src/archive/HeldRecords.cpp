#include "archive/HeldRecords.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>

namespace archive {

platform::Result<std::vector<bool>> heldRecords(const QString& archivePath, const std::vector<QByteArray>& lines) {
    std::vector<bool> held(lines.size(), false);
    if (lines.empty()) return held;
    // The 45 characters after the first, which a deletion mark leaves as they were, lead to the records asked about.
    QHash<QByteArray, std::vector<size_t>> byTail;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].size() == ArchiveRecordLine::kLength) byTail[lines[i].mid(1)].push_back(i);
    if (byTail.isEmpty() || archivePath.isEmpty() || !QFileInfo::exists(archivePath)) return held;

    RecordReader reader;
    if (auto opened = reader.open(archivePath); !opened.ok()) return opened.error();
    size_t left = lines.size();
    RecordReader::RawLine raw;
    QByteArray repaired;
    while (left > 0 && reader.next(raw)) {
        if (raw.length != ArchiveRecordLine::kLength) continue;
        QByteArrayView line = raw.bytes;
        // The repairs every reader applies: four dashes as driver read as "0000", a year "190y" as "200y".
        const bool dashes = line[0] == '-' && line[1] == '-' && line[2] == line[3];
        if (dashes || ArchiveRecordLine::hasOldCentury(line)) {
            repaired = line.toByteArray();
            if (dashes) repaired.replace(0, 4, "0000");
            if (ArchiveRecordLine::hasOldCentury(repaired)) repaired.replace(34, 2, "20");
            line = repaired;
        }
        const auto it = byTail.constFind(line.sliced(1).toByteArray());
        if (it == byTail.constEnd()) continue;
        const bool deleted = ArchiveRecordLine::isDeleted(line);
        for (size_t i : *it)
            if (!held[i] && (deleted || lines[i].front() == line.front())) {
                held[i] = true;
                --left;
            }
    }
    if (!reader.status().ok()) return reader.status().error();
    return held;
}

}  // namespace archive
