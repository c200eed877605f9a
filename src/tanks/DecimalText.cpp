#include "tanks/DecimalText.h"

#include <QtCore/QLocale>

#include <cmath>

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
    if (t.isEmpty()) return std::nullopt;
    // Plain decimal notation only: digits, one point, a sign in front.
    int points = 0;
    int digits = 0;
    for (int i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c.isDigit() && c.unicode() < 128) ++digits;
        else if (c == QLatin1Char('.')) ++points;
        else if ((c == QLatin1Char('-') || c == QLatin1Char('+')) && i == 0) continue;
        else return std::nullopt;
    }
    if (digits == 0 || points > 1) return std::nullopt;
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(v) || std::fabs(v) > 9e15) return std::nullopt;
    return static_cast<qint64>(std::llround(v * 100.0));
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
