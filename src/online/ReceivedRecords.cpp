#include "online/ReceivedRecords.h"

#include "online/ExportPage.h"
#include "online/OnlineCsvExport.h"
#include "online/OnlineRecordLine.h"
#include "online/VireoCsvLine.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"
#include "tanks/ProbeHistory.h"

#include <QtCore/QHash>

#include <optional>

namespace online {

namespace {

constexpr int kCsvFields = 28;
constexpr qsizetype kLongestCsvLine = 1000;  // far past any line the export writes; a longer one is none of its lines
// The fields of a VIREO.CSV line the export's settings change: the driver (a large one cleared or not), the km (the
// flagged km cleared or not), the meter total (the companion's starting totals).
constexpr int kSettingFields[] = {6, 10, 15};

// A VIREO.CSV line as the judgement compares it: its fields with the ones the settings change left empty, and its
// id. Nothing for a line that is no refuelling line of the export.
struct CsvKey {
    QByteArray id;
    QByteArray fields;
};

std::optional<CsvKey> csvKey(QByteArrayView line) {
    QList<QByteArray> fields = line.trimmed().toByteArray().split(';');
    if (fields.size() != kCsvFields || fields[0] != "01") return std::nullopt;
    for (const int at : kSettingFields) fields[at].clear();
    return CsvKey{fields.back().trimmed(), fields.join(';')};
}

// The ids the files hold, as numbers: the span they remember.
struct Span {
    std::optional<quint64> lowest, highest;
    void add(QByteArrayView id) {
        const auto n = SentAgain::number(id);
        if (!n) return;
        if (!lowest || *n < *lowest) lowest = n;
        if (!highest || *n > *highest) highest = n;
    }
    bool holds(QByteArrayView id) const {
        const auto n = SentAgain::number(id);
        return n && lowest && *lowest <= *n && *n <= *highest;
    }
};

}  // namespace

platform::Result<std::vector<Received>> receivedBefore(const QString& repliesPath, const QString& csvPath,
                                                       const std::vector<QByteArray>& lines) {
    std::vector<Received> answer(lines.size(), Received::Unknown);
    if (lines.empty()) return answer;
    // The records asked about by id, each with its line as received and as VIREO.CSV would list it.
    QHash<QByteArray, std::vector<size_t>> byId;
    std::vector<QByteArray> received(lines.size());
    std::vector<std::optional<QByteArray>> listed(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        const OnlineRecordLine line(lines[i]);
        received[i] = lines[i].trimmed();
        byId[line.recordId()].push_back(i);
        if (const auto csv = toVireoCsvLine(line, CsvConversionRules{}); csv.ok() && csv.value())
            if (const auto key = csvKey(csv.value()->format())) listed[i] = key->fields;
    }
    std::vector<bool> found(lines.size(), false);
    Span span;

    // A missing file holds nothing; anything else at its name (a link, a pipe) is refused by the open and told.
    const auto opened = [](platform::TextReader& reader, const QString& path, qint64 most,
                           qsizetype longest) -> platform::Result<bool> {
        if (auto st = reader.open(path, most, longest); !st.ok()) {
            if (st.error().fault == platform::Fault::FileMissing) return false;
            return st.error();
        }
        return true;
    };
    platform::TextReader replies;
    const auto repliesOpen = opened(replies, repliesPath, OnlineCsvExport::kLargestInput, -1);
    if (!repliesOpen.ok()) return repliesOpen.error();
    if (repliesOpen.value()) {
        platform::TextReader& reader = replies;
        // Read as the export and the page read it: pieces of at most a reply line's length.
        for (;;) {
            const QString read = reader.readLineLimited(ExportPage::kLineLimit);
            if (read.isEmpty()) break;
            const QByteArray bytes = platform::cp1252::encode(read.endsWith(QLatin1Char('\n')) ? read.chopped(1) : read);
            const OnlineRecordLine line(bytes);
            const auto cls = classifyForDownload(line);
            if (!cls.ok() || !cls.value()) continue;
            const QByteArray id = line.recordId();
            span.add(id);
            const auto it = byId.constFind(id);
            if (it == byId.constEnd()) continue;
            const QByteArray trimmed = bytes.trimmed();
            for (const size_t i : *it)
                if (received[i] == trimmed) found[i] = true;
        }
        if (!reader.status().ok()) return reader.status().error();
    }

    // VIREO.CSV's readers take it only within its bound; a larger file is none the export wrote.
    platform::TextReader csv;
    const auto csvOpen = opened(csv, csvPath, tanks::probe::kLargestFile, kLongestCsvLine);
    if (!csvOpen.ok()) return csvOpen.error();
    if (csvOpen.value()) {
        platform::TextReader& reader = csv;
        QString read;
        while (reader.readLine(read)) {
            if (reader.lineRefused()) continue;
            const auto key = csvKey(platform::cp1252::encode(read));
            if (!key) continue;
            span.add(key->id);
            const auto it = byId.constFind(key->id);
            if (it == byId.constEnd()) continue;
            for (const size_t i : *it)
                if (listed[i] && *listed[i] == key->fields) found[i] = true;
        }
        if (!reader.status().ok()) return reader.status().error();
    }

    for (size_t i = 0; i < lines.size(); ++i) {
        if (found[i]) answer[i] = Received::Before;
        else if (listed[i] && span.holds(OnlineRecordLine(lines[i]).recordId())) answer[i] = Received::New;
    }
    return answer;
}

}  // namespace online
