#include "tanks/DecimalText.h"

namespace tanks {

QString localizeDecimalSeparator(const QString& text, const QString& separator) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) out += separator;
        else out += c;
    }
    return out;
}

QString toDotDecimal(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char(','), QLatin1Char('.'));
    return out;
}

std::optional<qint64> parseHundredths(const QString& text) {
    const QString t = localizeDecimalSeparator(text.trimmed(), QStringLiteral("."));
    // Plain decimal notation only: digits, one point, a sign in front. Read digit by digit, so the hundredths are
    // the ones written and a third decimal of 5 or more rounds away from zero, as on paper.
    constexpr qint64 kLargest = 900'000'000'000'000'000;  // 9e15 litres in hundredths
    qint64 whole = 0;
    int points = 0, digits = 0, decimals = 0;
    bool up = false;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) {
            ++digits;
            const int d = c.unicode() - '0';
            if (points == 0 || decimals < 2) {
                if (whole > (kLargest - d) / 10) return std::nullopt;
                whole = whole * 10 + d;
                if (points) ++decimals;
            } else if (decimals++ == 2) {
                up = d >= 5;
            }
        } else if (c == QLatin1Char('.')) {
            ++points;
        } else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) {
            continue;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 || points > 1) return std::nullopt;
    // A number past the largest is none, before it is scaled past what the value can hold.
    for (; decimals < 2; ++decimals) {
        if (whole > kLargest / 10) return std::nullopt;
        whole *= 10;
    }
    if (up) ++whole;
    if (whole > kLargest) return std::nullopt;
    return t.startsWith(QLatin1Char('-')) ? -whole : whole;
}

QString formatHundredths(qint64 hundredths, const QString& separator) {
    const qint64 a = hundredths < 0 ? -hundredths : hundredths;
    return QString::asprintf("%s%lld", hundredths < 0 ? "-" : "", a / 100) + separator +
           QString::asprintf("%02lld", a % 100);
}

QString generalHundredths(qint64 hundredths, const QString& separator) {
    QString s = formatHundredths(hundredths, separator);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(separator)) s.chop(separator.size());
    return s;
}

}  // namespace tanks
