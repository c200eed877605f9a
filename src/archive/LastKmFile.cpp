/*
 * Keeps a text list of the last counter per vehicle, merging in the newest records of the last
 * download batch or replacing one vehicle's entry by hand. Both changes load the whole list, edit
 * it in memory and rewrite the file in one step at the end, so an earlier read error leaves it
 * untouched. Entries may stand unsorted on disk, because a single replacement goes at the end; the
 * batch merge and the reader therefore sort after loading.
 */
#include "archive/LastKmFile.h"

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"
#include "platform/TextFile.h"
#include "shell/RefusedLines.h"

#include <QtCore/QFileInfo>

#include <algorithm>
#include <vector>

namespace archive {

namespace {
// The sort and both binary searches must share this order, or the searches would miss entries.
bool lessText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; }

// The entries in file order; a missing file has none. An entry list we cannot read is an error, so that it is
// never replaced by a shorter one.
platform::Result<QStringList> readIfPresent(const QString& path) {
    if (!QFileInfo::exists(path)) return QStringList();
    return platform::text::readLines(path, LastKmFile::kLargestFile);
}
}  // namespace

QString LastKmFile::path() const { return m_folder.find(files::kLastKm); }

platform::Status LastKmFile::update() const {
    RecordReader batch;
    if (auto st = batch.open(m_folder.find(files::kLastBatch)); !st.ok()) return st;

    const QString path = this->path();
    auto loaded = readIfPresent(path);
    if (!loaded.ok()) return loaded.error();
    QStringList entries = loaded.value();
    // The binary searches below need sorted entries, which the file does not guarantee.
    std::sort(entries.begin(), entries.end(), lessText);

    // Indexed by vehicle number, 0 to 9999; zero means no line of that vehicle has been taken yet.
    std::vector<int> newestDate(10000, 0);
    shell::RefusedLines refused(m_log, shell::EventLog::Errors,
                                QStringLiteral("Riga non valida in %1 esclusa da %2").arg(files::kLastBatch, files::kLastKm));
    RecordReader::Line line;
    while (batch.next(line)) {
        const QString text = ArchiveRecordLine::normalise(line.text);
        // The fixed columns cut out below rely on this exact length; a line of another length is
        // passed over without being logged.
        if (text.trimmed().isEmpty() || text.size() != ArchiveRecordLine::kLength) continue;
        if (ArchiveRecordLine::isDeleted(text)) continue;
        const auto record = ArchiveRecordLine::parse(text);
        if (!record.ok()) {
            refused.refuse(text);
            continue;
        }
        const int vehicle = record.value().vehicle;
        const int date = record.value().dateNumber();
        // Only a strictly newer date blocks the line, so of two lines with equal dates the later
        // one replaces the earlier.
        if (newestDate[size_t(vehicle)] > date) continue;
        newestDate[size_t(vehicle)] = date;

        const QString vehicleText = text.mid(5, 4);
        // Entries are sorted, so those of one vehicle stand together from the first not below its number.
        auto first = std::lower_bound(entries.begin(), entries.end(), vehicleText, lessText);
        if (first != entries.end() && first->startsWith(vehicleText)) entries.erase(first);
        // Vehicle "0345" with counter "123456" gives "0345,123456"; the text columns are copied as
        // they stand, keeping leading zeros.
        const QString entry = vehicleText + QLatin1Char(',') + text.mid(10, 6);
        auto at = std::lower_bound(entries.begin(), entries.end(), entry, lessText);
        if (at == entries.end() || QString::compare(*at, entry, Qt::CaseInsensitive) != 0) entries.insert(at, entry);
    }
    if (!batch.status().ok()) return batch.status();  // a batch read in part must not rewrite the readings
    return platform::text::rewriteLines(path, entries);
}

platform::Result<QStringList> LastKmFile::readEntries() const {
    const QString path = this->path();
    if (!QFileInfo::exists(path)) return platform::failure(platform::Fault::FileMissing, path);
    auto loaded = platform::text::readLines(path, LastKmFile::kLargestFile);
    if (!loaded.ok()) return loaded.error();
    std::sort(loaded.value().begin(), loaded.value().end(), lessText);
    return loaded;
}

platform::Status LastKmFile::writeEntries(const QStringList& entries) const {
    return platform::text::rewriteLines(path(), entries);
}

platform::Status LastKmFile::setCounter(const QString& vehicle, const QString& counter) const {
    const QString path = this->path();
    auto loaded = readIfPresent(path);
    if (!loaded.ok()) return loaded.error();
    QStringList entries = loaded.value();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        // The comparison is textual, so "345" does not match an entry starting "0345".
        if (entries[i].left(4) == vehicle) {
            entries.removeAt(i);
            break;
        }
    }
    entries.append(vehicle + QLatin1Char(',') + counter);
    return platform::text::rewriteLines(path, entries);
}

}  // namespace archive
