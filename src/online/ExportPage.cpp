#include "online/ExportPage.h"

#include "archive/HeldRecords.h"
#include "online/OnlineRecordLine.h"
#include "platform/Codec.h"

#include <QtCore/QHash>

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
                                 const std::vector<bool>& keep) const {
    std::vector<qint64> leftOut;
    for (size_t i = 0; i < records.size(); ++i)
        if (!keep[i]) leftOut.push_back(m_starts[records[i].pageLine]);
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

namespace {

// Whether two records share a line: the one each is written as, or another it may have been stored as; for records
// the source gave as lines of their own, the line each came as.
bool sharesALine(const PageRecord& a, const PageRecord& b) {
    if (!a.received.isEmpty() && !b.received.isEmpty()) return a.received.trimmed() == b.received.trimmed();
    const auto has = [](const PageRecord& r, const QByteArray& line) {
        return r.line == line || std::find(r.alsoAs.begin(), r.alsoAs.end(), line) != r.alsoAs.end();
    };
    if (has(a, b.line)) return true;
    return std::any_of(b.alsoAs.begin(), b.alsoAs.end(), [&](const QByteArray& line) { return has(a, line); });
}

}  // namespace

std::vector<bool> repeatedInReply(const std::vector<PageRecord>& records) {
    std::vector<bool> repeated(records.size(), false);
    QHash<QByteArray, std::vector<size_t>> byId;
    for (size_t i = 0; i < records.size(); ++i) {
        std::vector<size_t>& before = byId[records[i].id];
        repeated[i] = std::any_of(before.begin(), before.end(),
                                  [&](size_t j) { return sharesALine(records[j], records[i]); });
        before.push_back(i);
    }
    return repeated;
}

platform::Result<std::vector<Fate>> judgeRecords(const QString& archivePath, const std::vector<PageRecord>& records,
                                                 const std::vector<Received>& received) {
    const std::vector<bool> repeated = repeatedInReply(records);
    const auto answer = [&](size_t i) { return received.empty() ? Received::Unknown : received[i]; };
    std::vector<Fate> fates(records.size(), Fate::Take);
    for (size_t i = 0; i < records.size(); ++i) {
        if (repeated[i]) fates[i] = Fate::Repeated;
        else if (!records[i].mayBeHeld) continue;
        else if (answer(i) == Received::Before) fates[i] = Fate::Received;
        else if (answer(i) == Received::Unknown && records[i].filtered) fates[i] = Fate::Held;
    }
    // The records the archive judges, the lowest id first (a box whose ids started again, a reply listed newest
    // first): of two records of one line the archive holds once, the one of the lower id is taken for the one that
    // came before, the other is stored. Before them the lines of the page's records received before: each holds the
    // archive line it was stored as, if the archive has it still, which then holds no other record.
    std::vector<size_t> order;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].mayBeHeld && !records[i].filtered && !repeated[i] && answer(i) == Received::Unknown)
            order.push_back(i);
    if (order.empty()) return fates;
    std::vector<QByteArray> asked;
    for (size_t i = 0; i < records.size(); ++i)
        if (fates[i] == Fate::Received && !records[i].filtered) asked.push_back(records[i].line);
    const auto idOf = [&](size_t i) { return SentAgain::number(records[i].id).value_or(~quint64(0)); };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return idOf(a) < idOf(b); });
    // The lines each record is written as come first, then the other lines records may have been stored as: a line
    // of the archive holds a record written as it before one that would have been stored as it only by the other
    // reading.
    const size_t first = asked.size();
    for (size_t i : order) asked.push_back(records[i].line);
    std::vector<size_t> others;  // where each record's other lines start in `asked`, in `order`
    for (size_t i : order) {
        others.push_back(asked.size());
        asked.insert(asked.end(), records[i].alsoAs.begin(), records[i].alsoAs.end());
    }
    auto held = archive::heldRecords(archivePath, asked);
    if (!held.ok()) return held.error();
    for (size_t k = 0; k < order.size(); ++k) {
        bool known = held.value()[first + k];
        for (size_t m = others[k]; m < others[k] + records[order[k]].alsoAs.size(); ++m) known = known || held.value()[m];
        if (known) fates[order[k]] = Fate::Held;
    }
    return fates;
}

platform::Result<std::vector<Fate>> judgeOnlinePage(const ReceivedFiles& files, const std::vector<PageRecord>& records) {
    // The files are read only for the records that may have been taken before and the reply does not repeat.
    const std::vector<bool> repeated = repeatedInReply(records);
    std::vector<QByteArray> asked;
    std::vector<size_t> at;
    for (size_t i = 0; i < records.size(); ++i)
        if (records[i].mayBeHeld && !repeated[i]) {
            asked.push_back(records[i].received);
            at.push_back(i);
        }
    std::vector<Received> received(records.size(), Received::New);
    if (!asked.empty()) {
        const auto answer = receivedBefore(files.replies, files.csv, asked);
        if (!answer.ok()) return answer.error();
        for (size_t k = 0; k < at.size(); ++k) received[at[k]] = answer.value()[k];
    }
    return judgeRecords(files.archive, records, received);
}

QString notTakenLogLine(Fate fate, const QString& keptOut, QByteArrayView id) {
    const QString what = keptOut.isEmpty() ? QStringLiteral("Rifornimento ") : QStringLiteral("Rifornimento %1 ").arg(keptOut);
    const QString again = keptOut.isEmpty() ? QStringLiteral(", non memorizzato di nuovo: id ") : QStringLiteral(", non ripreso: id ");
    QString how;
    switch (fate) {
    case Fate::Received: how = QStringLiteral("gia' scaricato"); break;
    case Fate::Repeated: how = QStringLiteral("ripetuto nella stessa risposta"); break;
    // The archive judged it (neither file could tell): it says what it holds, or the id alone of one kept out.
    case Fate::Held: how = keptOut.isEmpty() ? QStringLiteral("gia' in archivio") : QStringLiteral("gia' ricevuto"); break;
    case Fate::Take: break;
    }
    return what + how + again + QString::fromLatin1(id);
}

std::vector<bool> keptInReplies(const std::vector<Fate>& fates) {
    std::vector<bool> kept;
    for (const Fate f : fates) kept.push_back(f != Fate::Repeated && f != Fate::Received);
    return kept;
}

}  // namespace online
