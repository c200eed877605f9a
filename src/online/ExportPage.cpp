#include "online/ExportPage.h"

#include "archive/HeldRecords.h"
#include "online/OnlineRecordLine.h"
#include "platform/Codec.h"

#include <algorithm>

namespace online {

std::optional<quint64> SentAgain::number(QByteArrayView id) {
    if (id.isEmpty() || id.size() > 19) return std::nullopt;
    quint64 v = 0;
    for (const char c : id) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + quint64(c - '0');
    }
    return v;
}

bool SentAgain::mayBeHeld(QByteArrayView recordId) {
    const QByteArray key = recordId.toByteArray();
    const bool repeated = m_seen.contains(key);
    m_seen.insert(key);
    const auto id = number(recordId);
    return repeated || (id && m_firstNew && *id < *m_firstNew);
}

namespace {

// The lowest id past `asked`, the last id taken (nineteen digits never reach the top of the type).
std::optional<quint64> after(std::optional<quint64> asked) {
    return asked ? std::optional<quint64>(*asked + 1) : std::nullopt;
}

}  // namespace

ExportPage::ExportPage(const QString& asked)
    : m_askedText(asked), m_asked(SentAgain::number(asked.toLatin1())), m_sentAgain(after(m_asked)) {}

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
        m_last = platform::cp1252::encode(read.endsWith(QLatin1Char('\n')) ? read.chopped(1) : read);
        if (header) {
            if (!OnlineRecordLine(m_last).isEmpty()) header = false;
            continue;
        }
        m_lines.push_back(m_last);
        m_starts.push_back(at);
    }
    return reader.status().ok();
}

bool ExportPage::take(QByteArrayView recordId) {
    const bool mayBeHeld = m_sentAgain.mayBeHeld(recordId);
    const auto id = SentAgain::number(recordId);
    // A line whose id is no number is the page's id while it is the last one taken, as the last id accepted always was.
    m_badId = !id;
    if (!id) m_badText = recordId.toByteArray();
    else if ((!m_asked || *id > *m_asked) && (!m_highest || *id > *m_highest)) {
        m_highest = id;
        m_highestText = recordId.toByteArray();
    }
    return mayBeHeld;
}

QByteArray ExportPage::replyKept(const QByteArray& reply, const std::vector<PageRecord>& records,
                                 const std::vector<bool>& store) const {
    std::vector<qint64> leftOut;
    for (size_t i = 0; i < records.size(); ++i)
        if (!store[i]) leftOut.push_back(m_starts[records[i].pageLine]);
    std::sort(leftOut.begin(), leftOut.end());
    const char* const last = reply.constData() + reply.size();
    QByteArray kept;
    kept.reserve(reply.size());
    qint64 from = 0;
    for (const qint64 start : leftOut) {
        if (start < from) continue;  // one line of the reply read back as two pieces
        kept += QByteArrayView(reply).sliced(from, start - from);
        // The line goes whole, its end with it (CR LF, LF or a CR alone): what is left of it must not become a line
        // of its own, nor may the lines after it go with it.
        const char* end = platform::findLineEnd(reply.constData() + start, last);
        from = end ? end - reply.constData() + platform::text::lineEndLength(end, last) : reply.size();
    }
    kept += QByteArrayView(reply).sliced(from);
    return kept;
}

platform::Result<std::vector<bool>> recordsToStore(const QString& archivePath, const std::vector<PageRecord>& records) {
    std::vector<QByteArray> asked;
    for (const PageRecord& r : records)
        if (r.mayBeHeld && !r.filtered) {
            asked.push_back(r.line);
            asked.insert(asked.end(), r.alsoAs.begin(), r.alsoAs.end());
        }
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
        if (r.mayBeHeld && r.filtered) store[i] = false;
        if (r.mayBeHeld && !r.filtered) {
            bool known = held[k++] || stored.contains(r.line);
            for (const QByteArray& other : r.alsoAs) known = held[k++] || stored.contains(other) || known;
            store[i] = !known;
        }
        if (store[i] && !r.filtered) stored.insert(r.line);
    }
    return store;
}

}  // namespace online
