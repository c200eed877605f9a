#include "tanks/LevelTable.h"

#include "platform/AppendFile.h"
#include "platform/TextFile.h"

#include <QtCore/QFile>

#include <limits>

namespace tanks {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the pairs "level,litres" of a table file one after the other. A pair whose litres are missing reads
// litres 0; a place that does not begin with a number ends the reading, so no place is read twice.
class PairReader {
public:
    enum Next { Pair, End, NotANumber };

    explicit PairReader(QByteArrayView data) : m_data(data) {}
    void restart() { m_at = 0; }

    Next next(qint64& level, qint64& litres) {
        while (m_at < m_data.size() && isBlank(m_data[m_at])) ++m_at;
        if (m_at >= m_data.size()) return End;
        if (!number(level)) return NotANumber;
        litres = 0;
        if (m_at < m_data.size() && m_data[m_at] == ',') {
            ++m_at;
            while (m_at < m_data.size() && (m_data[m_at] == ' ' || m_data[m_at] == '\t')) ++m_at;
            qint64 value = 0;
            const qsizetype before = m_at;
            if (number(value)) litres = value;
            else m_at = before;
        }
        return Pair;
    }

private:
    // A decimal number with an optional sign; values past the 32-bit range stay just past it.
    bool number(qint64& out) {
        qsizetype i = m_at;
        bool negative = false;
        if (i < m_data.size() && (m_data[i] == '+' || m_data[i] == '-')) negative = m_data[i++] == '-';
        if (i >= m_data.size() || !isDigit(m_data[i])) return false;
        qint64 v = 0;
        constexpr qint64 kCap = qint64(std::numeric_limits<qint32>::max()) + 1;
        for (; i < m_data.size() && isDigit(m_data[i]); ++i) v = std::min(kCap, v * 10 + (m_data[i] - '0'));
        out = negative ? -v : v;
        m_at = i;
        return true;
    }

    QByteArrayView m_data;
    qsizetype m_at = 0;
};

}  // namespace

LevelTable::LevelTable(LevelTableRules rules)
    : m_rules(rules), m_entries(static_cast<std::size_t>(rules.highestIndex) + 2, 0) {}

void LevelTable::clearLevels() {
    for (int i = 0; i <= m_rules.highestIndex; ++i) m_entries[static_cast<std::size_t>(i)] = 0;
}

LevelTable::LoadResult LevelTable::load(const QString& path) {
    QFile file(path);
    // A pipe or a device at the name is told as a file that cannot be read, never waited on.
    if (const auto opened = platform::openForReading(file); !opened.ok())
        return opened.fault() == platform::Fault::FileMissing ? LoadResult{Load::NoFile, {}}
                                                              : LoadResult{Load::Bad, platform::unreadMessage(opened.error())};
    const auto read = platform::readToEnd(file, kLargestFile);
    if (!read.ok()) return {Load::Bad, platform::unreadMessage(read.error())};
    const QByteArray& data = read.value();

    clearLevels();
    PairReader reader(platform::text::withoutByteOrderMark(data));  // a byte-order mark is no number
    qint64 lastLevel = 0, lastLitres = 0;
    bool millimetres = false, multiplesOf10 = true;
    qint64 level = 0, litres = 0;
    for (;;) {
        const PairReader::Next next = reader.next(level, litres);
        if (next == PairReader::End) break;
        if (next == PairReader::NotANumber) return {Load::Bad, {}};
        if (millimetres) level /= 10;
        if (level < lastLevel) continue;  // levels never go back: such a pair is passed over
        lastLevel = level;
        if (level > m_rules.highestIndex && !millimetres && multiplesOf10) {
            // Deeper than any tank in centimetres, and every level so far a multiple of 10: millimetres.
            millimetres = true;
            multiplesOf10 = false;
            clearLevels();
            lastLevel = lastLitres = 0;
            reader.restart();
            continue;
        }
        if (level > m_rules.highestIndex || level < 0) return {Load::Bad, {}};
        const auto bad = [&](const char* why) -> LoadResult {
            if (!m_rules.explainsFaults) return {Load::Bad, {}};
            return {Load::Bad, QLatin1String(why) + QString::number(level) + QLatin1Char(',') + QString::number(litres)};
        };
        if (litres < 0 || litres > m_rules.highestLitres) return bad("Table error MAX 130000 liters: ");
        m_entries[static_cast<std::size_t>(level)] = static_cast<qint32>(litres);
        if (m_rules.litresMustNotFall) {
            if (litres < lastLitres) return bad("Table error: ");
            lastLitres = litres;
        }
        if (level % 10 != 0) multiplesOf10 = false;
    }
    m_entries[static_cast<std::size_t>(lastLevel) + 1] = m_rules.endMarker;
    complete();
    return {Load::Loaded, {}};
}

void LevelTable::complete() {
    const int deepest = m_rules.highestIndex;
    const qint32 end = m_rules.endMarker;
    auto e = [this](int i) -> qint32& { return m_entries[static_cast<std::size_t>(i)]; };
    int a = 0;
    qint32 va = 0;  // the table starts at (0, 0) whatever entry 0 holds
    int i = 1;
    while (i <= deepest && e(i) < end) {
        if (e(i) != 0) {
            a = i;
            va = e(i++);
            continue;
        }
        int b = i;
        while (b <= deepest && e(b) == 0) ++b;
        const bool known = b <= deepest && e(b) < end;
        for (int k = i; k < b; ++k) e(k) = known ? va + (k - a) * (e(b) - va) / (b - a) : va;
        a = b - 1;
        va = e(a);
        i = b;
    }
    e(i) = end;
}

}  // namespace tanks
