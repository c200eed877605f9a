#include "link/ConnectionList.h"

#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"

#include <QtCore/QHash>
#include <QtCore/QStringList>

#include <algorithm>

namespace comlink {

namespace {

bool isDialCharacter(QChar c) {
    return c.isDigit() || QStringLiteral(" +*#,;WwPpTt()-").contains(c);
}

// Ascending text order as the user reads it: letter case aside first, then exact.
bool lessText(const QString& a, const QString& b) {
    const int c = QString::compare(a, b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}

// A site is its description, letter case aside.
QString siteKey(const QString& line) { return line.left(ConnectionList::kFieldWidth).trimmed().toUpper(); }

// The lines of the file that are rows, in the order the rows show them.
QStringList rowLines(const QStringList& lines) {
    QStringList out;
    for (const QString& line : lines)
        if (!line.isEmpty()) out.append(line);
    std::stable_sort(out.begin(), out.end(), lessText);
    return out;
}

}  // namespace

bool tcpNumberWellFormed(const QString& key) {
    if (key.mid(4, 6) == QLatin1String("ZULAN-")) return true;
    return key.size() == 24 && key[7] == QLatin1Char('.') && key[11] == QLatin1Char('.') &&
           key[15] == QLatin1Char('.') && key[19] == QLatin1Char(':');
}

bool telephoneNumberValid(const QString& number) {
    const QString t = number.trimmed();
    // ";" would make the modem return to command mode after dialling: refused with the other non-dial bytes.
    return !t.isEmpty() && std::all_of(t.begin(), t.end(), [](QChar c) { return isDialCharacter(c) && c != QLatin1Char(';'); });
}

SiteKind Site::kind() const {
    const QString k = key();
    if (k.startsWith(QLatin1String("TCP:")))
        return k.mid(4, 6) == QLatin1String("ZULAN-") ? SiteKind::LanModule : SiteKind::Tcp;
    if (k.startsWith(QLatin1String("COM")) && k.size() > 3 && k[3].isDigit()) return SiteKind::Serial;
    if (k.startsWith(QLatin1Char('/'))) return SiteKind::Serial;
    return SiteKind::Telephone;
}

bool Site::tcpWellFormed() const { return tcpNumberWellFormed(key()); }

LinkAddress Site::address() const { return parseConnectionString(key().left(24)); }

QString Site::serialDevice() const {
    const QString t = number.trimmed();
    return t.startsWith(QLatin1Char('/')) ? t : t.toUpper();
}

QString ConnectionList::lineOf(const Site& site) {
    return site.description.trimmed().leftJustified(kFieldWidth) + site.number.trimmed().leftJustified(kFieldWidth);
}

QList<Site> ConnectionList::rowsOf(QStringList lines) {
    std::stable_sort(lines.begin(), lines.end(), lessText);
    QList<Site> rows;
    for (const QString& line : lines) rows.append(Site{line.left(kFieldWidth), line.mid(kFieldWidth, kFieldWidth)});
    return rows;
}

platform::Result<QList<Site>> ConnectionList::load() {
    const QString name = QString::fromLatin1(kFileName);
    if (!m_folder.exists(name)) {
        m_read.clear();
        return QList<Site>{};
    }
    auto read = platform::text::readLines(m_folder.find(name), kLargestFile);
    if (!read.ok()) return read.error();
    m_read = rowLines(read.value());
    return rowsOf(m_read);
}

std::optional<ConnectionList::RowProblem> ConnectionList::check(const QList<Site>& rows) {
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Site& s = rows[i];
        const QString description = s.description.trimmed();
        const QString number = s.number.trimmed();
        if (description.isEmpty() || number.isEmpty()) continue;
        const int row = static_cast<int>(i);
        if (description.size() > kFieldWidth) return RowProblem{row, RowProblem::LongDescription};
        if (number.size() > kFieldWidth) return RowProblem{row, RowProblem::LongNumber};
        if (s.kind() == SiteKind::Telephone && !telephoneNumberValid(number))
            return RowProblem{row, RowProblem::NotDialCharacters};
        // Two rows of one description would be one site to the list.
        for (qsizetype j = 0; j < i; ++j)
            if (!rows[j].number.trimmed().isEmpty() &&
                QString::compare(rows[j].description.trimmed(), description, Qt::CaseInsensitive) == 0)
                return RowProblem{row, RowProblem::SameDescription};
    }
    return std::nullopt;
}

platform::Result<QStringList> ConnectionList::save(const QList<Site>& rows, const QList<qsizetype>& shows) {
    if (const auto problem = check(rows))
        return platform::failure(platform::Fault::BadLine, QStringLiteral("impianti.txt: la riga %1 non si puo' memorizzare").arg(problem->row + 1));
    // What the window made of each line it read (the row that shows it) and its new rows. A row as it was read is
    // that line, whatever its layout; a row missing a field is no site.
    QStringList lines;
    QHash<QString, QString> shown;  // a site's key -> its description as the user reads it
    for (const QString& line : m_read) shown.insert(siteKey(line), rowsOf({line}).value(0).description.trimmed());
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Site& s = rows[i];
        const QString description = s.description.trimmed(), number = s.number.trimmed();
        const qsizetype entry = i < shows.size() ? shows[i] : -1;
        if (entry >= 0 && entry < m_read.size()) {
            const Site was = rowsOf({m_read[entry]}).value(0);
            if (was.description.trimmed() == description && was.number.trimmed() == number) {
                lines.append(m_read[entry]);
                continue;
            }
        }
        const bool site = !description.isEmpty() && !number.isEmpty();
        lines.append(site ? lineOf(s) : QString());
        if (site) shown.insert(siteKey(lines.last()), description);
    }
    const QStringList wanted = platform::entriesOfRows(m_read.size(), shows, lines);
    QStringList conflicts;
    auto saved = platform::editLinesUnderLock(
        m_folder.root(), m_folder.find(QString::fromLatin1(kFileName)),
        [&](QStringList& now) -> platform::Result<bool> {
            const platform::KeyedMerge merged = platform::mergeEntries(m_read, wanted, now, siteKey);
            for (const QString& key : merged.conflicts) conflicts.append(shown.value(key, key));
            if (!merged.changed) return false;
            now = rowLines(merged.lines);
            return true;
        },
        kLargestFile);
    if (!saved.ok()) return saved.error();
    m_read = rowLines(saved.value());
    return conflicts;
}

}  // namespace comlink
