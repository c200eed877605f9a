/*
 * Answers lookups by number over name lists held in memory, and cuts fixed columns out of registry
 * lines. Each keyed list is indexed once at construction; later lookups read that index and then
 * fetch the line by position. Pump names have no index and are searched item by item on each call.
 */
#include "reports/ReportLookups.h"

#include "reports/ReportFields.h"

namespace reports {

namespace registry {
namespace {
QString columns(QStringView line, int first, int last) {
    // A line that ends before the field gives an empty text; one that ends inside it gives the
    // part present, padding blanks included.
    if (line.size() < first) return QString();
    return line.mid(first - 1, last - first + 1).toString();
}
QChar column(QStringView line, int n) { return line.size() >= n ? line[n - 1] : QChar(); }
}  // namespace

QString name(QStringView line) { return columns(line, 6, 45); }
QString group(QStringView line) { return columns(line, 47, 96); }
QChar counterType(QStringView line) { return column(line, 103); }
bool hasXMark(QStringView line) { return column(line, 105) == QLatin1Char('X'); }
}  // namespace registry

KeyedLines::KeyedLines(QStringList lines, int keyWidth) : m_lines(std::move(lines)), m_index(kNumbers, -1) {
    // The walk for number n answers with the first line whose key is n, unless an earlier line's key is
    // greater than n: so line i answers for its key exactly when every earlier key is smaller.
    int highest = -1;
    bool anyEarlier = false;
    for (int i = 0; i < m_lines.size(); ++i) {
        const int key = fields::lenient(QStringView(m_lines[i]).left(keyWidth).trimmed());
        // With keys 3, 7, 5, 7, 9 the index holds 3, the first 7 and 9: the walk for 5 stops at 7,
        // and the strict comparison keeps a duplicate from replacing the first line.
        if (key >= 0 && key < kNumbers && (!anyEarlier || highest < key)) m_index[size_t(key)] = i;
        if (!anyEarlier || key > highest) highest = key;
        anyEarlier = true;
    }
}

NameListLookups::NameListLookups(const QStringList& vehicles, const QStringList& drivers, const QStringList& jobs,
                                 const QStringList& pumpItems)
    : m_vehicles(vehicles, 4), m_drivers(drivers, 4), m_jobs(jobs, 3), m_pumpItems(pumpItems) {}

std::optional<QString> NameListLookups::vehicleLine(int number) const {
    const auto at = m_vehicles.find(number);
    if (!at) return std::nullopt;
    return m_vehicles.line(*at);
}

std::optional<QString> NameListLookups::driverLine(int number) const {
    const auto at = m_drivers.find(number);
    if (!at) return std::nullopt;
    return m_drivers.line(*at);
}

QString NameListLookups::jobName(int job) const {
    // Answered before the search, so a line whose key reads as 0 is not returned as a job.
    if (job == 0) return QStringLiteral("000");
    if (const auto at = m_jobs.find(job)) return m_jobs.line(*at);
    return QString::number(job + 1000).right(3);
}

QString NameListLookups::pumpName(int pump) const {
    // The leading zero keeps pump 3 apart from 13: "03," is not found in "13,", while "3," would
    // be.
    const QString wanted = (pump < 10 ? QStringLiteral("0") : QString()) + QString::number(pump) + QLatin1Char(',');
    for (const QString& item : m_pumpItems)
        if (item.toUpper().contains(wanted)) return item.mid(3, 100);
    return QString();
}

}  // namespace reports
