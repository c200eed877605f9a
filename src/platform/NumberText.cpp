#include "platform/NumberText.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace platform::number {

namespace {

// Appends the digits in [first, last) padded to `width`: zeros after the sign for a number, blanks in front of
// "inf" or "nan" (as printf does). Written in place in one step: these forms are built for every record of a
// download.
void pad(QByteArray& out, const char* first, const char* last, int width, bool plus) {
    const bool negative = first != last && *first == '-';
    const bool finite = std::find_if(first, last, [](char c) { return c == 'n' || c == 'i'; }) == last;
    char sign = 0;
    if (negative) sign = *first++;
    else if (plus) sign = '+';
    const qsizetype digits = last - first;
    const qsizetype fill = qMax<qsizetype>(width - (sign ? 1 : 0) - digits, 0);
    const qsizetype at = out.size();
    out.resize(at + fill + (sign ? 1 : 0) + digits);
    char* p = out.data() + at;
    if (!finite) p = std::fill_n(p, fill, ' ');
    if (sign) *p++ = sign;
    if (finite) p = std::fill_n(p, fill, '0');
    std::copy(first, last, p);
}

}  // namespace

void appendPadded(QByteArray& out, qint64 value, int width, bool plus) {
    // Most fields: no sign, and the value fits its width, so the digits fill the field from its end.
    if (!plus && fitsDigits(value, width)) {
        const qsizetype at = out.size();
        out.resize(at + width);
        writeDigits(out.data() + at, quint64(value), width);
        return;
    }
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    pad(out, buf, r.ptr, width, plus);
}

void appendFixed(QByteArray& out, double value, int width, int decimals, bool plus) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    pad(out, buf, r.ptr, width, plus);
}

namespace {

using UWide = unsigned __int128;

constexpr int kMostDecimals = 18;
constexpr std::array<quint64, kMostDecimals + 1> kTens = [] {
    std::array<quint64, kMostDecimals + 1> tens{1};
    for (size_t i = 1; i < tens.size(); ++i) tens[i] = tens[i - 1] * 10;
    return tens;
}();

UWide magnitude(Wide v) { return v < 0 ? UWide(0) - UWide(v) : UWide(v); }

}  // namespace

void appendFixedScaled(QByteArray& out, qint64 scaled, int decimals, int width, bool plus) {
    decimals = std::clamp(decimals, 0, kMostDecimals);
    char buf[48];
    char* p = buf;
    // The magnitude as unsigned, so the lowest qint64 keeps its digits too.
    quint64 m = scaled < 0 ? 0 - quint64(scaled) : quint64(scaled);
    if (scaled < 0) *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, m / kTens[size_t(decimals)]).ptr;
    if (decimals > 0) {
        *p++ = '.';
        m %= kTens[size_t(decimals)];
        for (int i = decimals - 1; i >= 0; --i, m /= 10) p[i] = char('0' + m % 10);
        p += decimals;
    }
    pad(out, buf, p, width, plus);
}

QByteArray fixedScaled(qint64 scaled, int decimals, int width, bool plus) {
    QByteArray out;
    appendFixedScaled(out, scaled, decimals, width, plus);
    return out;
}

void appendFixedHundredths(QByteArray& out, qint64 hundredths, int width, bool plus) {
    appendFixedScaled(out, hundredths, 2, width, plus);
}

std::optional<qint64> roundedQuotient(Wide numerator, Wide denominator, int decimals) {
    if (denominator == 0) return std::nullopt;
    decimals = std::clamp(decimals, -80, 80);  // past 38 places either way the wide integer tells the result anyway
    const bool negative = (numerator < 0) != (denominator < 0);
    UWide n = magnitude(numerator), d = magnitude(denominator);
    for (int i = 0; i < std::abs(decimals); ++i) {
        if (decimals > 0 && __builtin_mul_overflow(n, UWide(10), &n)) return std::nullopt;
        if (decimals < 0 && __builtin_mul_overflow(d, UWide(10), &d)) return 0;  // d past 2^128, twice n: under a half
    }
    UWide q = n / d;
    const UWide rest = n % d;
    if (rest >= d - rest) ++q;  // a half or more of the last place
    if (q > UWide(std::numeric_limits<qint64>::max())) return std::nullopt;
    return negative ? -qint64(q) : qint64(q);
}

std::optional<qint64> truncatedQuotient(Wide numerator, Wide denominator, int decimals) {
    if (denominator == 0 || decimals < 0) return std::nullopt;
    const bool negative = (numerator < 0) != (denominator < 0);
    UWide n = magnitude(numerator);
    const UWide d = magnitude(denominator);
    for (int i = 0; i < decimals; ++i)
        if (__builtin_mul_overflow(n, UWide(10), &n)) return std::nullopt;
    const UWide q = n / d;
    if (q > UWide(std::numeric_limits<qint64>::max())) return std::nullopt;
    return negative ? -qint64(q) : qint64(q);
}

int compare(const Quotient& q, Wide bound) {
    // q - bound = (numerator - bound * denominator) / denominator: the sign of the numerator, turned by the
    // denominator's.
    Wide scaled = 0, difference = 0;
    if (__builtin_mul_overflow(bound, q.denominator, &scaled) || __builtin_sub_overflow(q.numerator, scaled, &difference)) {
        const long double v = static_cast<long double>(q.numerator) / static_cast<long double>(q.denominator);
        return v < static_cast<long double>(bound) ? -1 : v > static_cast<long double>(bound) ? 1 : 0;
    }
    const int sign = difference > 0 ? 1 : difference < 0 ? -1 : 0;
    return q.denominator < 0 ? -sign : sign;
}

std::optional<Quotient> shortestDecimal(double value) {
    if (!std::isfinite(value)) return std::nullopt;
    char text[40];
    const char* const end = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific).ptr;
    const char* p = text;
    const bool negative = *p == '-';
    if (negative) ++p;
    Wide digits = 0;
    int exponent = 0;  // of the last digit
    for (; *p != 'e'; ++p)
        if (*p != '.') digits = digits * 10 + (*p - '0'), --exponent;
    ++exponent;  // the first digit stands at the text's exponent
    int written = 0;
    std::from_chars(p + 1 + (p[1] == '+'), end, written);
    exponent += written;
    constexpr int kWidest = 38;  // 10^38 < 2^127
    Quotient q;
    if (exponent < -kWidest) return q;  // 17 digits at most: below 10^-21
    for (; exponent < 0; ++exponent) q.denominator *= 10;
    for (; exponent > 0; --exponent)
        if (__builtin_mul_overflow(digits, Wide(10), &digits)) return std::nullopt;
    if (digits >= Wide(kTens[18]) * Wide(kTens[18]) * 100) return std::nullopt;
    q.numerator = negative ? -digits : digits;
    return q;
}

QByteArray fixedHundredths(qint64 hundredths, int width, bool plus) {
    QByteArray out;
    appendFixedHundredths(out, hundredths, width, plus);
    return out;
}

std::optional<qint64> wholeAtLimit(QStringView text) {
    text = text.trimmed();
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+')) text = text.sliced(1);
    if (text.isEmpty()) return std::nullopt;
    // Counted on the negative side, which holds one more.
    constexpr qint64 kMost = std::numeric_limits<qint64>::min();
    qint64 v = 0;
    bool past = false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9') return std::nullopt;
        const int d = c.unicode() - u'0';
        if (past || v < (kMost + d) / 10) past = true;
        else v = v * 10 - d;
    }
    if (past) return negative ? kMost : std::numeric_limits<qint64>::max();
    if (negative) return v;
    return v == kMost ? std::numeric_limits<qint64>::max() : -v;
}

std::optional<qint64> hundredths(double value) {
    if (std::signbit(value) || !(value < 1e13)) return std::nullopt;
    // value = mantissa / 2^shift exactly; times 100 it stays below 2^60, so the division by 2^shift is exact
    // integer work, its remainder deciding the rounding.
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const int exponent = int(bits >> 52);  // the sign bit is clear
    if (exponent == 0) return 0;           // zero, or far below a hundredth
    const std::uint64_t mantissa = (bits & ((std::uint64_t(1) << 52) - 1)) | (std::uint64_t(1) << 52);
    const int shift = 1075 - exponent;
    if (shift <= 0) return qint64((mantissa * 100) << -shift);  // a whole number: below 10^13, so no overflow
    if (shift >= 64) return 0;  // below 2^-11: under half a hundredth
    const std::uint64_t scaled = mantissa * 100;
    std::uint64_t result = scaled >> shift;
    const std::uint64_t rest = scaled & ((std::uint64_t(1) << shift) - 1), half = std::uint64_t(1) << (shift - 1);
    if (rest > half || (rest == half && (result & 1))) ++result;
    return qint64(result);
}

QByteArray padded(qint64 value, int width, bool plus) {
    QByteArray out;
    appendPadded(out, value, width, plus);
    return out;
}

QByteArray fixed(double value, int width, int decimals, bool plus) {
    QByteArray out;
    appendFixed(out, value, width, decimals, plus);
    return out;
}

}  // namespace platform::number
