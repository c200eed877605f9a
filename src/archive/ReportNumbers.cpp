#include "archive/ReportNumbers.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace archive::numbers {

namespace {

using platform::number::Quotient;
using platform::number::Wide;

QString withSeparator(QString text, QStringView separator) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) text.replace(point, 1, separator.toString());
    return text;
}

// The digits of the whole part of |numerator / denominator| (1 for a value below 1).
int integerDigits(const Quotient& q) {
    Wide whole = q.numerator / q.denominator;
    int digits = 1;
    for (whole = whole < 0 ? -whole : whole; whole >= 10; whole /= 10) ++digits;
    return digits;
}

// The place of the first significant digit of a value other than 0: 10^e <= |value| < 10^(e + 1).
int leadingExponent(const Quotient& q) {
    int exponent = integerDigits(q) - 1;
    Wide n = q.numerator < 0 ? -q.numerator : q.numerator;
    const Wide d = q.denominator < 0 ? -q.denominator : q.denominator;
    for (; n != 0 && n < d && exponent > -60; --exponent)  // below 1: one place down for every leading zero
        if (__builtin_mul_overflow(n, Wide(10), &n)) break;
    return exponent;
}

// `precision` significant digits of the exact value, rounded once, in the form "1.234568e+08" (trailing zeros of
// the digits dropped, an exponent of at least two digits).
QString scientific(const Quotient& q, int precision, QStringView separator) {
    int exponent = leadingExponent(q);
    auto digits = platform::number::roundedQuotient(q, precision - 1 - exponent);
    if (!digits) return QString();
    qint64 m = *digits < 0 ? -*digits : *digits;
    QByteArray text = QByteArray::number(m);
    if (text.size() > precision) {  // rounded up to the next power of ten
        text.chop(1);
        ++exponent;
    }
    while (text.size() > 1 && text.endsWith('0')) text.chop(1);
    if (text.size() > 1) text.insert(1, '.');
    if (*digits < 0) text.prepend('-');
    text += exponent < 0 ? "e-" : "e+";
    const int e = std::abs(exponent);
    if (e < 10) text += '0';
    text += QByteArray::number(e);
    return withSeparator(QString::fromLatin1(text), separator);
}

}  // namespace

QString general(double value, QStringView separator) {
    return withSeparator(QString::number(value, 'g', 15), separator);
}

QString general(const Quotient& value, QStringView separator) {
    constexpr int kDigits = 15;
    if (value.denominator == 0) return QString();
    if (value.numerator == 0) return QStringLiteral("0");
    // The exponent of the first significant digit: 10^exponent <= |value| < 10^(exponent + 1).
    int exponent = leadingExponent(value);
    auto digits = platform::number::roundedQuotient(value, kDigits - 1 - exponent);
    if (!digits) return general(double(value.numerator) / double(value.denominator), separator);
    if (QByteArray::number(*digits < 0 ? -*digits : *digits).size() > kDigits) {  // rounded up to a power of ten
        ++exponent;
        digits = platform::number::roundedQuotient(value, kDigits - 1 - exponent);
        if (!digits) return general(double(value.numerator) / double(value.denominator), separator);
    }
    if (exponent < -4 || exponent >= kDigits) return scientific(value, kDigits, separator);
    const int decimals = std::max(0, kDigits - 1 - exponent);
    QByteArray text = platform::number::fixedScaled(*digits, decimals, 0);
    if (decimals > 0) {
        while (text.endsWith('0')) text.chop(1);
        if (text.endsWith('.')) text.chop(1);
    }
    return withSeparator(QString::fromLatin1(text), separator);
}

QString fixed2(const Quotient& value, int precision, QStringView separator, Rounding rounding) {
    if (value.denominator == 0) return QString();
    const int digits = integerDigits(value);
    if (digits > precision) return scientific(value, precision, separator);
    const int decimals = rounding == Rounding::Significant ? std::min(2, precision - digits) : 2;
    const auto scaled = platform::number::roundedQuotient(value, decimals);
    if (!scaled) return scientific(value, precision, separator);
    QByteArray text = platform::number::fixedScaled(*scaled, decimals, 0);
    const qsizetype point = decimals > 0 ? text.size() - decimals - 1 : text.size();
    // Rounding up may add a digit: 9999999.996 at precision 7 no longer fits.
    if (point - (text.startsWith('-') ? 1 : 0) > precision) return scientific(value, precision, separator);
    if (decimals == 0) text += '.';
    for (int i = decimals; i < 2; ++i) text += '0';
    QString out = QString::fromLatin1(text);
    if (separator != u".") out.replace(point, 1, separator.toString());
    return out;
}

QString fixed2(double value, int precision, QStringView separator) {
    if (const auto exact = platform::number::shortestDecimal(value))
        return fixed2(*exact, precision, separator, Rounding::Significant);
    if (!std::isfinite(value)) return withSeparator(QString::number(value, 'g', precision), separator);
    // 10^38 or more: past every precision a report asks.
    const double rounded = QString::number(value, 'e', precision - 1).toDouble();
    return withSeparator(QString::number(rounded, 'g', precision), separator);
}

}  // namespace archive::numbers
