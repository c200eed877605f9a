#include "online/CloudLedger.h"

#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QHash>

#include <algorithm>

namespace online {

namespace {

const QLatin1String kMark("ARCHIVIO;");

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A line's bytes as the ledger reads them: a mark's id, or an entry (its key, then ";").
std::optional<qint64> markOf(QByteArrayView line) {
    if (!line.startsWith(QByteArrayView(kMark.data(), kMark.size()))) return std::nullopt;
    bool ok = false;
    const qint64 v = line.sliced(kMark.size()).toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}
bool isEntry(QByteArrayView line) {
    return line.size() > CloudLedger::kKeyLength && line.size() <= CloudLedger::kLongestLine &&
           line[CloudLedger::kKeyLength] == ';' &&
           std::all_of(line.begin(), line.begin() + CloudLedger::kKeyLength, isHexDigit);
}

// The id of an entry's record as the downloads read it: a number, or 0.
qint64 idOfEntry(QByteArrayView line) {
    QByteArrayView record = line.sliced(CloudLedger::kKeyLength + 1);
    if (const qsizetype comma = record.indexOf(','); comma >= 0) record = record.first(comma);
    bool ok = false;
    const qint64 id = record.trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

QByteArray markLine(qint64 archiveBelow) { return QByteArray(kMark.data(), kMark.size()) + QByteArray::number(archiveBelow) + "\r\n"; }

}  // namespace

QString CloudLedger::path() const { return m_folder.find(QLatin1String(kFileName)); }

QByteArray CloudLedger::key(QStringView received) {
    return QCryptographicHash::hash(platform::cp1252::encode(received), QCryptographicHash::Sha256).toHex();
}

platform::Result<CloudLedger::Reading> CloudLedger::read(const std::vector<QByteArray>& keys) const {
    Reading out;
    out.taken.assign(keys.size(), false);
    QHash<QByteArray, std::vector<size_t>> byKey;
    for (size_t i = 0; i < keys.size(); ++i) byKey[keys[i]].push_back(i);
    platform::TextReader reader;
    if (const auto opened = reader.open(path(), kLargestFile, kLongestLine); !opened.ok()) {
        if (opened.error().fault == platform::Fault::FileMissing) return out;
        return opened.error();
    }
    QString line;
    while (reader.readLine(line)) {
        if (reader.lineRefused()) continue;  // longer than any line of the ledger: none of its own
        const QByteArray bytes = platform::cp1252::encode(line);
        if (const auto mark = markOf(bytes)) {
            out.archiveBelow = std::max(out.archiveBelow.value_or(*mark), *mark);
            continue;
        }
        if (!isEntry(bytes)) continue;
        const auto it = byKey.constFind(bytes.first(kKeyLength));
        if (it == byKey.constEnd()) continue;
        for (size_t i : *it) out.taken[i] = true;
    }
    if (!reader.status().ok()) return reader.status().error();
    out.length = reader.pos();
    return out;
}

platform::Result<CloudLedger::Added> CloudLedger::add(platform::ChangeJournal& journal, const std::vector<QString>& received,
                                                      qint64 archiveBelow, bool markMissing, qint64 length) const {
    Added out{0, archiveBelow};
    QByteArray lines;
    for (const QString& r : received)
        lines += key(r) + ';' + platform::cp1252::encode(r.left(kShownRecord)) + "\r\n";
    if (lines.isEmpty()) return out;
    const QString file = path();
    // Room for the line end an append gives a last line a kill or another writer left without one.
    if (length + 2 + lines.size() + (markMissing ? markLine(archiveBelow).size() : 0) <= kLargestFile) {
        if (markMissing) lines.prepend(markLine(archiveBelow));
        if (auto st = journal.append(file, lines); !st.ok()) return st.error();
        return out;
    }

    // At the bound: the newest lines that fit kKeptAtBound stay, the new ones first (a reply of more records than
    // that keeps only its newest too), and the mark rises past the ids of the ones that go, so the archive judges
    // those records again rather than nobody.
    QByteArray old;
    if (length > 0) {
        QFile opened(file);
        if (auto st = platform::openForReading(opened); !st.ok()) return st.error();
        auto bytes = platform::readToEnd(opened, kLargestFile);
        if (!bytes.ok()) return bytes.error();
        old = std::move(bytes.value());
    }
    std::vector<QByteArrayView> entries;  // into the bytes read, then into the new lines
    const auto take = [&](QByteArrayView line) {
        if (const auto mark = markOf(line)) out.archiveBelow = std::max(out.archiveBelow, *mark);
        else if (isEntry(line)) entries.push_back(line);
    };
    platform::text::forEachLine(old, take);
    platform::text::forEachLine(lines, take);
    qint64 kept = markLine(out.archiveBelow).size() + 32;  // room for a longer mark
    size_t first = entries.size();
    while (first > 0 && kept + entries[first - 1].size() + 2 <= kKeptAtBound) kept += entries[--first].size() + 2;
    qint64 highestGone = -1;
    for (size_t i = 0; i < first; ++i) highestGone = std::max(highestGone, idOfEntry(entries[i]));
    if (first > 0) out.archiveBelow = std::max(out.archiveBelow, highestGone + 1);
    out.dropped = qsizetype(first);
    QByteArray whole = markLine(out.archiveBelow);
    whole.reserve(kept + 32);
    for (size_t i = first; i < entries.size(); ++i) whole.append(entries[i]).append("\r\n");
    if (auto st = journal.keeping(file); !st.ok()) return st.error();
    platform::AtomicFile rewritten(file);
    rewritten.write(whole);
    if (auto st = rewritten.commit(); !st.ok()) return st.error();
    return out;
}

}  // namespace online
