#include "archive/HeldRecords.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"

#include <QtCore/QFileInfo>
#include <QtCore/QHash>
#include <QtCore/QSet>

namespace archive {

platform::Result<std::vector<bool>> heldRecords(const QString& archivePath, const std::vector<QByteArray>& lines) {
    std::vector<bool> held(lines.size(), false);
    if (lines.empty()) return held;
    // The characters after the first, which a deletion mark leaves as they were, lead to the records asked about,
    // in the order asked; only a line of a length asked about can hold one.
    // Both sides are compared as every reader reads them: a line asked about gets the repairs an archive line gets,
    // so a record dated "190y" is held by its own line.
    std::vector<QByteArray> asked(lines.begin(), lines.end());
    for (QByteArray& line : asked) ArchiveRecordLine::repairAsRead(line);
    QHash<QByteArray, std::vector<size_t>> byTail;
    QSet<qint64> lengths;
    for (size_t i = 0; i < asked.size(); ++i)
        if (!asked[i].isEmpty() && asked[i].size() <= RecordReader::kKeep) {
            byTail[asked[i].mid(1)].push_back(i);
            lengths.insert(asked[i].size());
        }
    if (byTail.isEmpty() || archivePath.isEmpty() || !QFileInfo::exists(archivePath)) return held;

    RecordReader reader;
    if (auto opened = reader.open(archivePath); !opened.ok()) return opened.error();
    size_t left = 0;
    for (const auto& ofTail : std::as_const(byTail)) left += ofTail.size();
    // Deleted lines name no first character: they hold what the lines as they stand leave unheld, once all are read.
    QHash<QByteArray, size_t> deleted;
    RecordReader::RawLine raw;
    QByteArray repaired;
    while (left > 0 && reader.next(raw)) {
        if (raw.cut() || !lengths.contains(raw.length)) continue;
        QByteArrayView line = raw.bytes;
        if (ArchiveRecordLine::needsRepairAsRead(line)) {
            repaired = line.toByteArray();
            ArchiveRecordLine::repairAsRead(repaired);
            line = repaired;
        }
        const QByteArrayView tail = line.sliced(1);
        const auto it = byTail.constFind(QByteArray::fromRawData(tail.data(), tail.size()));
        if (it == byTail.constEnd()) continue;
        if (ArchiveRecordLine::isDeleted(line)) {
            ++deleted[it.key()];
            continue;
        }
        for (size_t i : *it)
            if (!held[i] && asked[i].front() == line.front()) {
                held[i] = true;
                --left;
                break;
            }
    }
    if (!reader.status().ok()) return reader.status().error();
    for (auto d = deleted.cbegin(); d != deleted.cend(); ++d) {
        size_t count = d.value();
        for (size_t i : byTail.value(d.key()))
            if (count > 0 && !held[i]) {
                held[i] = true;
                --count;
            }
    }
    return held;
}

}  // namespace archive
