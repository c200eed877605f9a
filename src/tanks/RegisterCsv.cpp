/*
 * Turns the register grid's rows into semicolon-separated lines and can write them to a file,
 * replacing its lines. write builds its content through lines, so both give the same text.
 */
#include "tanks/RegisterCsv.h"

#include "archive/CsvField.h"
#include "platform/TextFile.h"

namespace tanks::registerCsv {

QStringList lines(const QList<QStringList>& rows, const QString& tankListText, const QString& separator,
                  const std::optional<QString>& heading) {
    QStringList lines;
    if (heading) lines.append(*heading);
    const QString& tank = tankListText;
    for (const QStringList& row : rows) {
        // A row with fewer cells than expected gives empty fields instead of an index out of
        // range.
        auto cell = [&row](int c) { return c < row.size() ? row[c] : QString(); };
        if (cell(0).trimmed().isEmpty()) continue;
        const QString q = cell(4);
        // The quantity is cut by position: six characters, one skipped for the separator, then two
        // decimals, so "001234.50" with a comma gives "001234,50".
        const QString fields[] = {cell(2).left(10), cell(2).mid(11, 5), archive::csvField(cell(1)), cell(3),
                                  q.left(6) + separator + q.mid(7, 2), tank.left(2), archive::csvField(tank.mid(3, 50))};
        QString line;
        for (const QString& f : fields) line += f + QLatin1Char(';');
        lines.append(line);
    }
    return lines;
}

platform::Status write(const QString& path, const QList<QStringList>& rows, const QString& tankListText,
                       const QString& separator, const std::optional<QString>& heading) {
    return platform::text::rewriteLines(path, lines(rows, tankListText, separator, heading));
}

}  // namespace tanks::registerCsv
