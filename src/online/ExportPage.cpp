#include "online/ExportPage.h"

#include "archive/HeldRecords.h"
#include "online/OnlineRecordLine.h"
#include "platform/Codec.h"

#include <algorithm>

namespace online {

namespace {

constexpr int kIdLength = 8;

// An id as a number: one to nineteen digits, nothing else.
std::optional<quint64> idNumber(QByteArrayView id) {
    if (id.isEmpty() || id.size() > 19) return std::nullopt;
    quint64 v = 0;
    for (const char c : id) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + quint64(c - '0');
    }
    return v;
}

}  // namespace

ExportPage::ExportPage(const QString& asked) : m_askedText(asked), m_asked(idNumber(asked.toLatin1())) {}

QString ExportPage::lastId() const {
    if (m_badId) return QString::fromLatin1(m_badText);
    return m_highest ? QString::fromLatin1(m_highestText) : m_askedText;
}

bool ExportPage::read(platform::TextReader& reader) {
    bool header = true;
    for (;;) {
        const qint64 at = reader.pos();
        const QString read = reader.readLineLimited(kLineLimit);
        if (read.isEmpty()) break;
        const bool ended = read.endsWith(QLatin1Char('\n'));
        m_last = platform::cp1252::encode(ended ? read.chopped(1) : read);
        const bool blank = OnlineRecordLine(m_last).isEmpty();
        if (header) {
            if (!blank) header = false;
            continue;
        }
        // The close came inside this line: the reply ends here without the line's end.
        if (!ended && !blank && reader.atEnd() && reader.status().ok()) {
            m_cut = true;
            m_cutAt = at;
            if (m_last.size() >= kIdLength) m_cutId = idNumber(QByteArrayView(m_last).first(kIdLength));
            break;
        }
        m_lines.push_back(m_last);
        m_starts.push_back(at);
    }
    return reader.status().ok();
}

std::optional<bool> ExportPage::take(size_t line, QByteArrayView recordId) {
    const auto id = idNumber(recordId);
    if (m_cut && (!m_cutId || !id || *id >= *m_cutId)) {
        m_notTaken.push_back(line);
        return std::nullopt;
    }
    const QByteArray key = recordId.toByteArray();
    const bool repeated = m_seen.contains(key);
    m_seen.insert(key);
    const bool atOrBelow = id && m_asked && *id <= *m_asked;
    // A line whose id is no number is the page's id while it is the last one taken, as the last id accepted always was.
    m_badId = !id;
    if (!id) m_badText = key;
    else if (!atOrBelow && (!m_highest || *id > *m_highest)) {
        m_highest = id;
        m_highestText = key;
    }
    return atOrBelow || repeated;
}

QByteArray ExportPage::replyKept(const QByteArray& reply, const std::vector<PageRecord>& records,
                                 const std::vector<bool>& store) const {
    std::vector<qint64> leftOut;
    for (const size_t line : m_notTaken) leftOut.push_back(m_starts[line]);
    for (size_t i = 0; i < records.size(); ++i)
        if (!store[i]) leftOut.push_back(m_starts[records[i].pageLine]);
    std::sort(leftOut.begin(), leftOut.end());
    const qint64 end = m_cut ? m_cutAt : reply.size();
    QByteArray kept;
    kept.reserve(end);
    qint64 from = 0;
    for (const qint64 start : leftOut) {
        if (start < from) continue;  // one line of the reply read back as two pieces
        kept += QByteArrayView(reply).sliced(from, start - from);
        // The line goes whole, its end with it: what is left of it must not become a line of its own.
        const qsizetype lineEnd = reply.indexOf('\n', start);
        from = lineEnd < 0 || lineEnd >= end ? end : lineEnd + 1;
    }
    kept += QByteArrayView(reply).sliced(from, end - from);
    return kept;
}

platform::Result<std::vector<bool>> recordsToStore(const QString& archivePath, const std::vector<PageRecord>& records) {
    std::vector<QByteArray> asked;
    for (const PageRecord& r : records)
        if (r.mayBeHeld) asked.push_back(r.line);
    std::vector<bool> held;
    if (!asked.empty()) {
        auto judged = archive::heldRecords(archivePath, asked);
        if (!judged.ok()) return judged.error();
        held = std::move(judged.value());
    }
    std::vector<bool> store(records.size(), true);
    QSet<QByteArray> stored;
    size_t k = 0;
    for (size_t i = 0; i < records.size(); ++i) {
        const PageRecord& r = records[i];
        if (r.mayBeHeld) store[i] = !held[k++] && !stored.contains(r.line);
        if (store[i]) stored.insert(r.line);
    }
    return store;
}

}  // namespace online
