/*
 * Turns the editable grid of registry rows into the text lines that are stored, and fills new rows
 * by hand or from a CSV import. Rows hold free text, so numbers and tags go through the same digit
 * check before they are used. The save plan normalises a copy of the grid, formats its valid rows,
 * then sorts and scans the result for numbers in use more than once. Imports reuse the rule that
 * picks the row for a new entry.
 */
#include "archive/RegistryRows.h"

#include "messages/MessageTable.h"
#include "shell/StartupFiles.h"

#include <optional>

namespace archive {

namespace {

constexpr int kListedHours = 508, kListedReplaced = 509;
constexpr int kDriversListed = 301, kVehiclesListed = 302;

// Removes inner blanks too, so "1 2" reads as 12.
QString withoutBlanks(QString text) { return text.remove(u' '); }

// The whole text as a number of plain digits; nullopt otherwise.
std::optional<int> wholeNumber(const QString& text) {
    // Nine digits at most, 999,999,999, fit an int, so toInt() cannot overflow; signs and other
    // characters are refused by the loop below.
    if (text.isEmpty() || text.size() > 9) return std::nullopt;
    for (QChar c : text)
        if (c < u'0' || c > u'9') return std::nullopt;
    return text.toInt();
}

bool validNumber(const std::optional<int>& n) { return n && *n >= 1 && *n <= RegistryLine::kMaxNumber; }

}  // namespace

RegistryRow RegistryRow::fromLine(const RegistryLine& line) {
    return {line.code(), line.trimmedName(), line.trimmedGroup(), fourDigits(line.tag), QString(line.counterType),
            QString(line.replacedMark)};
}

// Takes the rows by value: the caller's grid stays as it was until it adopts plan.rows.
RegistrySavePlan planRegistrySave(QList<RegistryRow> rows) {
    RegistrySavePlan plan;
    for (int i = 0; i < rows.size(); ++i) {
        RegistryRow& row = rows[i];
        row.name = row.name.left(RegistryLine::kNameWidth);
        row.group = row.group.left(RegistryLine::kGroupWidth);
        // Both cells need at least one character, because their first one is read for the registry
        // line further down.
        if (row.counter.isEmpty()) row.counter = QStringLiteral(" ");
        if (row.mark.isEmpty()) row.mark = QStringLiteral(" ");
        const auto number = wholeNumber(withoutBlanks(row.number));
        const QString tagText = withoutBlanks(row.tag);
        // An empty tag cell counts as a readable 0, meaning no tag, while text that is not a
        // number gives nullopt.
        const auto tag = tagText.isEmpty() ? std::optional<int>(0) : wholeNumber(tagText);
        if (!validNumber(number)) {
            // The empty entry keeps rowLines in step with the grid, so index i means the same row
            // in both.
            plan.rowLines.append(QString());
            if (!tag || *tag == 0) row.tag = QStringLiteral("0");
            plan.lastInvalidRow = i;
            continue;
        }
        RegistryLine line;
        line.number = *number;
        line.name = row.name;
        line.group = row.group;
        // Only four columns are available for the tag, so 12345 is stored as 0, just like
        // unreadable text.
        line.tag = tag && *tag <= RegistryLine::kMaxNumber ? *tag : 0;
        line.counterType = row.counter[0];
        line.replacedMark = row.mark[0];
        row.number = line.code();
        row.tag = fourDigits(line.tag);
        plan.registryLines.append(line.format());
        plan.rowLines.append(plan.registryLines.last());
        plan.legacyLines.append(line.code() + u' ' + row.name.leftJustified(RegistryLine::kNameWidth, u' ') +
                                row.group.trimmed());
    }
    // Sorting comes after rowLines and legacyLines were filled, since both keep grid order, and it
    // brings lines of the same number together for the scan below.
    shell::sortByText(plan.registryLines);

    // A number may stand on several lines only when all but one carry the replaced-tag mark.
    QString previous = QStringLiteral("0000");
    // Lines marked X neither count nor change previous. For number 0005 with an active, a marked
    // and another active line, the second active one is reported; three active lines report 0005
    // twice. The starting "0000" matches nothing, as valid numbers begin at 1.
    for (const QString& line : plan.registryLines) {
        const QString number = line.left(4);
        const bool active = line[RegistryLine::kLength - 1] != u'X';
        if (number == previous && active) plan.duplicates.append(number);
        if (active) previous = number;
    }
    plan.rows = std::move(rows);
    return plan;
}

int addNewRow(QList<RegistryRow>& rows) {
    const QString blank = QStringLiteral(" ");
    if (rows.isEmpty() || (rows.size() == 1 && !validNumber(wholeNumber(withoutBlanks(rows[0].number))))) {
        if (rows.isEmpty()) rows.append(RegistryRow());
        rows[0] = {QStringLiteral("0001"), QString(), QString(), QStringLiteral("0001"), blank, blank};
        return 0;
    }
    // Counts on from the last row, not from the highest number; an unreadable last number counts
    // as 0 and gives 1. The result is not padded here ("8"), the save does that.
    const int next = wholeNumber(withoutBlanks(rows.last().number)).value_or(0) + 1;
    rows.append({QString::number(next), QString(), QString(), QString::number(next), blank, blank});
    return static_cast<int>(rows.size()) - 1;
}

std::optional<CsvRegistryEntry> parseCsvRegistryLine(QString line) {
    // The line ends at its first carriage return or line feed, whichever pair or single end it belongs to.
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'\r' || line[i] == u'\n') {
            line.truncate(i);
            break;
        }
    }
    // Because empty parts are skipped, "12;;Rossi" yields the number 12 and the name "Rossi".
    const QStringList fields = line.split(u';', Qt::SkipEmptyParts);
    if (fields.size() < 2) return std::nullopt;
    const auto number = wholeNumber(fields[0].trimmed());
    if (!validNumber(number)) return std::nullopt;
    return CsvRegistryEntry{*number, fields[1], fields.size() > 2 ? fields[2] : QString()};
}

int addImportedRow(QList<RegistryRow>& rows, const CsvRegistryEntry& entry) {
    const int at = addNewRow(rows);
    // Overwrites the number that addNewRow() proposed; the imported number also becomes the tag.
    // Counter and mark stay empty until the save turns them into blanks.
    rows[at] = {fourDigits(entry.number), entry.name, entry.group, fourDigits(entry.number), QString(), QString()};
    return at;
}

QStringList registryListing(const QList<RegistryRow>& rows, RegistryKind kind, const messages::MessageTable& m,
                            const QString& titleLine) {
    QStringList out;
    out << QString() << titleLine << QString()
        << u' ' + m.text(kind == RegistryKind::Drivers ? kDriversListed : kVehiclesListed) +
               QString::number(rows.size())
        << QString();
    for (const RegistryRow& r : rows) {
        QString line = r.number + u' ' + r.name + u' ' + r.group + QStringLiteral(" (") + r.tag + QStringLiteral(") ");
        if (r.counter == QLatin1String("*")) line += u'(' + m.text(kListedHours) + u')';
        if (r.mark == QLatin1String("X")) line += u'(' + m.text(kListedReplaced) + u')';
        out << line;
    }
    return out;
}

// The order must match the code string in counterTypeCode(), where an item's position selects its
// character.
QStringList counterTypeItems() {
    return {QStringLiteral("      Km"),          QStringLiteral("*     Ore"),         QStringLiteral("!     Ore*10"),
            QStringLiteral("1    Km+1.000.000"), QStringLiteral("2    Km+2.000.000"), QStringLiteral("3    Km+3.000.000"),
            QStringLiteral("4    Km+4.000.000"), QStringLiteral("5    Km+5.000.000"), QStringLiteral("6    Km+6.000.000")};
}

QString counterTypeCode(int item) {
    static const QString codes = QStringLiteral(" *!123456");
    return item >= 0 && item < codes.size() ? QString(codes[item]) : QStringLiteral(" ");
}

int counterTypeItem(const QString& code) {
    // Leaves out the leading blank of the other code string, hence the + 1: "3" is found at 4 and
    // gives item 5. A blank or unknown code falls back to item 0.
    static const QString codes = QStringLiteral("*!123456");
    if (code.size() != 1) return 0;
    const qsizetype i = codes.indexOf(code[0]);
    return i < 0 ? 0 : static_cast<int>(i) + 1;
}

}  // namespace archive
