#include "archive/ReportNumbers.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace archive::numbers {

namespace {

QString withSeparator(QString text, QStringView separator) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) text.replace(point, 1, separator.toString());
    return text;
}

// A double as the shortest decimal text that reads back as it: value = 0.d1d2...dn times 10^(exponent + 1).
struct ShortestDecimal {
    bool negative = false;
    char digits[24];
    int count = 0;
    int exponent = 0;  // of the first digit: 0 for 1.. 9.99, -1 for 0.1 .. 0.999, 2 for 100 .. 999

    explicit ShortestDecimal(double value) {
        char text[40];
        const auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
        const char* p = text;
        if (*p == '-') negative = true, ++p;
        digits[count++] = *p++;
        if (*p == '.')
            for (++p; *p != 'e'; ++p) digits[count++] = *p;
        ++p;  // 'e'
        const bool below = *p++ == '-';
        for (; p < end; ++p) exponent = exponent * 10 + (*p - '0');
        if (below) exponent = -exponent;
    }
    int integerDigits() const { return exponent < 0 ? 0 : exponent + 1; }

    // Rounded half away from zero to `decimals` decimals, written with a point; the characters written.
    int write(int decimals, char* out) const {
        const int kept = exponent + 1 + decimals;  // digits of the result counted from the first digit here
        std::uint64_t n = 0;
        for (int i = 0; i < kept; ++i) n = n * 10 + std::uint64_t(i < count ? digits[i] - '0' : 0);
        if (kept >= 0 && kept < count && digits[kept] >= '5') ++n;
        std::uint64_t scale = 1;
        for (int i = 0; i < decimals; ++i) scale *= 10;
        char* p = out;
        if (negative && n != 0) *p++ = '-';
        p = std::to_chars(p, out + 40, n / scale).ptr;
        if (decimals > 0) {
            *p++ = '.';
            std::uint64_t fraction = n % scale;
            for (int i = decimals - 1; i >= 0; --i, fraction /= 10) p[i] = char('0' + fraction % 10);
            p += decimals;
        }
        return int(p - out);
    }
};

QString scientific(double value, int precision, QStringView separator) {
    const double rounded = QString::number(value, 'e', precision - 1).toDouble();
    return withSeparator(QString::number(rounded, 'g', precision), separator);
}

}  // namespace

QString general(double value, QStringView separator) {
    return withSeparator(QString::number(value, 'g', 15), separator);
}

int fixedChars(double value, int decimals, char* out) { return ShortestDecimal(value).write(decimals, out); }

QString fixed2(double value, int precision, QStringView separator) {
    if (!std::isfinite(value)) return withSeparator(QString::number(value, 'g', precision), separator);
    const ShortestDecimal d(value);
    if (d.integerDigits() > precision) return scientific(value, precision, separator);
    const int decimals = std::min(2, precision - d.integerDigits());
    char text[48];
    int size = d.write(decimals, text);
    const int point = decimals > 0 ? size - decimals - 1 : size;
    // Rounding up may add a digit: 9999999.6 at precision 7 no longer fits.
    if (point - (text[0] == '-' ? 1 : 0) > precision) return scientific(value, precision, separator);
    if (decimals == 0) text[size++] = '.';
    for (int i = std::max(decimals, 0); i < 2; ++i) text[size++] = '0';
    QString out = QString::fromLatin1(text, size);
    if (separator != u".") out.replace(point, 1, separator.toString());
    return out;
}

}  // namespace archive::numbers
