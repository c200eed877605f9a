/*
 * Orders the rows of the tank grid and picks the colour of a cell from its displayed text. Both
 * work on the texts alone, so numbers and dates are parsed again at each comparison or drawing.
 * Amounts are handled as whole hundredths, which keeps floating point out of the comparisons.
 */
#include "tanks/TankGrid.h"

#include "tanks/DecimalText.h"
#include "tanks/FixedField.h"

#include <utility>

namespace tanks::grid {
namespace {

// A number as the user's regional setting writes it: only its own separator counts as the decimal point.
std::optional<qint64> localNumber(const QString& text, const QString& separator) {
    // With "," as the separator, "12.5" is refused instead of being read as twelve and a half.
    const QString other = separator == QLatin1String(",") ? QStringLiteral(".") : QStringLiteral(",");
    if (text.contains(other)) return std::nullopt;
    return parseHundredths(text);
}

// Puts the largest unit first so that text order is time order: "05-03-2024 14:07" becomes
// "202403051407".
QString dateKey(const QString& t) { return t.mid(6, 4) + t.mid(3, 2) + t.left(2) + t.mid(11, 2) + t.mid(14, 2); }

int compareBytes(const QString& a, const QString& b) {
    const QByteArray x = a.toLatin1();
    const QByteArray y = b.toLatin1();
    const int n = static_cast<int>(std::min(x.size(), y.size()));
    for (int i = 0; i < n; ++i) {
        // Compared as unsigned, so accented Latin-1 letters come after the ASCII ones whether or
        // not char is signed.
        const auto p = static_cast<unsigned char>(x[i]);
        const auto q = static_cast<unsigned char>(y[i]);
        if (p != q) return p < q ? -1 : 1;
    }
    return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

}  // namespace

void sort(QList<QStringList>& rows, int column, bool descending, const QString& decimalSeparator) {
    const auto compare = [&](const QStringList& a, const QStringList& b) {
        // value() gives an empty text for a row that is too short, where operator[] would need the
        // column to exist.
        const QString x = a.value(column);
        const QString y = b.value(column);
        if (column == 4) {
            const qint64 p = localNumber(x.trimmed(), decimalSeparator).value_or(0);
            const qint64 q = localNumber(y.trimmed(), decimalSeparator).value_or(0);
            return p == q ? 0 : (p < q ? -1 : 1);
        }
        if (column == 2) return compareBytes(dateKey(x), dateKey(y));
        return compareBytes(x, y);
    };
    // After each pass row i holds the first key of those from i on. Ascending, 3 1 2 becomes 1 3 2
    // and then 1 2 3.
    for (int i = 0; i < rows.size(); ++i)
        for (int j = i + 1; j < rows.size(); ++j) {
            const int c = compare(rows[i], rows[j]);
            if (descending ? c < 0 : c > 0) std::swap(rows[i], rows[j]);
        }
}

Colour cellColour(int column, const QString& text, QDate today, const QString& decimalSeparator) {
    if (column == 3 || column == 4) {
        if (text.isEmpty()) return Colour::Default;
        const QString part = text.left(column == 4 ? 6 : 5).trimmed();
        const qint64 v = (column == 4 ? localNumber(part, decimalSeparator) : parseHundredths(part)).value_or(0);
        // The limits are in hundredths and strict: 2000.00 is still black, and 1000.00 is red, as
        // is a text that is not a number.
        if (v > 200'000) return Colour::Green;
        if (v > 100'000) return Colour::Black;
        return Colour::Red;
    }
    if (column == 2) {
        const QString y = text.mid(6, 4), m = text.mid(3, 2), d = text.left(2);
        if (!allDigits(y) || !allDigits(m) || !allDigits(d)) return Colour::Default;
        QDate date(y.toInt(), m.toInt(), d.toInt());
        if (!date.isValid()) return Colour::Default;
        if (date.year() < 1990) date = QDate(1990, 1, 1);
        // Negative for a date after today, which falls through to red. With today the 10th, the
        // 9th is green, the 7th black and the 6th red.
        const qint64 days = date.daysTo(today);
        if (days == 0 || days == 1) return Colour::Green;
        if (days == 2 || days == 3) return Colour::Black;
        return Colour::Red;
    }
    return Colour::Default;
}

// The position is 0-based: the two digits after the dash in "1234-07".
int pumpOfCode(const QString& code) { return fixedField(code, 5, 2); }

}  // namespace tanks::grid
