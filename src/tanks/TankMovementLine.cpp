/*
 * Writes and reads register lines by fixed character positions, and puts them in order. build pads
 * every field before the note to a constant width; the readers depend on that because they cut by
 * position and do not split at commas. The same padding lets a plain text comparison sort by tank
 * and then by time.
 */
#include "tanks/TankMovementLine.h"

#include "tanks/DecimalText.h"
#include "tanks/FixedField.h"

#include <algorithm>

namespace tanks::movement {
namespace {

// Expects 0 to 99: 7 becomes 107 and then "07".
QString twoDigits(int n) { return QString::number(n + 100).right(2); }

ushort upperAscii(QChar c) {
    const ushort u = c.unicode();
    return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u;
}

}  // namespace

platform::Result<QString> build(const TankMovementInput& in, bool isDelivery) {
    const auto q = parseHundredths(in.quantity);
    // The upper limit keeps the litres within the six digits formatted below; a seventh would
    // shift the cost and the note.
    if (!q || *q < 0 || *q > kMaxHundredths)
        return platform::failure(platform::Fault::Refused, QStringLiteral("quantity \"%1\"").arg(in.quantity), 641);
    bool ok = false;
    int t = in.tank.trimmed().toInt(&ok);
    if (!ok) t = 0;
    const QString date = QString::asprintf("%04d%02d%02d", in.date.year(), in.date.month(), in.date.day());
    // Tank 3 with 1234.5 litres delivered on 15 January 2024 at 08:05 gives
    // "03,20240115,08,05,A,001234.50,00000," and then the note.
    QString line = twoDigits(t) + QLatin1Char(',') + date + QLatin1Char(',') + twoDigits(in.time.hour()) +
                   QLatin1Char(',') + twoDigits(in.time.minute()) +
                   (isDelivery ? QStringLiteral(",A,") : QStringLiteral(",S,")) +
                   QString::asprintf("%06lld.%02lld", *q / 100, *q % 100) + QStringLiteral(",00000,") + in.note;
    return line;
}

int tank(const QString& line) {
    const QString f = line.left(2);
    return allDigits(f) ? f.toInt() : 1;
}

int date(const QString& line) { return fixedField(line, 3, 8); }

QChar kind(const QString& line) { return line.size() > 18 ? line[18] : QChar(); }

int cost(const QString& line) { return fixedField(line, 30, 5); }

QString note(const QString& line) { return line.mid(kNoteColumn, kNoteShown); }

// A line too short to have a kind still counts as kept if its third character is a comma.
bool isKept(const QString& line) {
    return !line.isEmpty() && line.size() > 2 && line[2] == QLatin1Char(',') && kind(line) != QLatin1Char('N');
}

bool less(const QString& a, const QString& b) {
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        const ushort x = upperAscii(a[i]);
        const ushort y = upperAscii(b[i]);
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

// Lines that differ only in letter case are equal to less, and the stable sort leaves them in
// their existing order.
void sort(QStringList& lines) { std::stable_sort(lines.begin(), lines.end(), less); }

}  // namespace tanks::movement
