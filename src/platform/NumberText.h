#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QStringView>
#include <QtCore/QtGlobal>

#include <array>
#include <cstdint>
#include <optional>

namespace platform::number {

// The fixed-width number forms of the data files, written without the C library's locale: the same text as
// printf's "%0<width>d" and "%0<width>.<decimals>f" (with `plus`, "%+0..."). Zeros pad after the sign, a value
// wider than its field is kept whole, and decimals round as printf does (the exact binary value, ties to even).
QByteArray padded(qint64 value, int width, bool plus = false);
QByteArray fixed(double value, int width, int decimals, bool plus = false);
// The same forms appended to `out`, for lines built field by field without a temporary for each.
void appendPadded(QByteArray& out, qint64 value, int width, bool plus = false);
void appendFixed(QByteArray& out, double value, int width, int decimals, bool plus = false);
// An exact number of hundredths (litres, stock, money) in the form printf's "%0<width>.2f" gives its decimal value
// (with `plus`, "%+0..."), without a binary fraction on the way: a sum of many quantities shows the hundredths it
// holds, however many came before.
QByteArray fixedHundredths(qint64 hundredths, int width, bool plus = false);
void appendFixedHundredths(QByteArray& out, qint64 hundredths, int width, bool plus = false);
// The same for a whole number of 10^-decimals (0 to 18 decimals): printf's "%0<width>.<decimals>f" of its decimal
// value.
QByteArray fixedScaled(qint64 scaled, int decimals, int width, bool plus = false);
void appendFixedScaled(QByteArray& out, qint64 scaled, int decimals, int width, bool plus = false);

// Room for the exact products of the figures (litres times a ratio, sums times a scale) before their division.
using Wide = __int128;

// An exact quotient of whole numbers: a rate of two exact sums, or the decimal value a double stands for.
struct Quotient {
    Wide numerator = 0;
    Wide denominator = 1;
};

// numerator / denominator rounded once from its exact value, a half away from zero, to `decimals` decimals (a
// negative count rounds to tens, hundreds...), as a whole number of 10^-decimals: 1015 / 1000 to 2 decimals is
// 102 (1.02), 91 / 40 is 228 (2.28). Integer work, never a binary fraction on the way. Nothing for a zero
// denominator, a product past the wide integer, or a result past qint64.
std::optional<qint64> roundedQuotient(Wide numerator, Wide denominator, int decimals);
inline std::optional<qint64> roundedQuotient(const Quotient& q, int decimals) {
    return roundedQuotient(q.numerator, q.denominator, decimals);
}

// numerator / denominator cut toward zero to a whole number of 10^-decimals (0 or more decimals): 29 / 100 to 2
// decimals is 29 (0.29) and 7 / 0.14 (700 / 14) is 50, where a binary quotient may land a hair below its exact
// value and lose a unit. Nothing for a zero denominator or a result past qint64.
std::optional<qint64> truncatedQuotient(Wide numerator, Wide denominator, int decimals);
inline std::optional<qint64> truncatedQuotient(const Quotient& q, int decimals) {
    return truncatedQuotient(q.numerator, q.denominator, decimals);
}
// The sign of `q` - `bound` (-1, 0, 1), judged on the exact values: a limit tested this way treats every value
// equal to it alike, however it was reached.
int compare(const Quotient& q, Wide bound);

// The decimal value a double stands for, its shortest text that reads back as the same double (a typed 1000.75,
// 15520 / 80.5 as 192.79503105590062), as an exact quotient over a power of ten. A value whose digits reach past
// the 38th decimal (so below 10^-21) counts as 0; nothing for one of 10^38 or more, NaN or infinity.
std::optional<Quotient> shortestDecimal(double value);
// The value in hundredths as printf's "%.2f" rounds it (the exact binary value, ties to even), without going
// through text: for a value from +0.0 to below 10^13; nothing for anything else (-0.0, a negative, NaN, infinity,
// a larger value), which the text forms handle.
std::optional<qint64> hundredths(double value);
// A whole number as a reply or a typed field writes it (blanks around it, a sign in front, decimal digits), for a
// quantity where a number past its range must stay past it: its value, or for a number past what 64 bits hold the
// limit on its side, so that a range test refuses it rather than another number taking its place; nothing for
// text that is no number.
std::optional<qint64> wholeAtLimit(QStringView text);
// Whether `value` fits `width` digits without a sign (0 <= value < 10^width, width 1 to 18): then writeDigits
// gives the same digits as appendPadded, written at `at` without any other work.
inline bool fitsDigits(qint64 value, int width) {
    constexpr int kWidest = 18;
    static constexpr auto kLimits = [] {
        std::array<qint64, kWidest + 1> limits{1};
        for (size_t i = 1; i < limits.size(); ++i) limits[i] = limits[i - 1] * 10;
        return limits;
    }();
    return value >= 0 && width > 0 && width <= kWidest && value < kLimits[size_t(width)];
}
inline void writeDigits(char* at, quint64 value, int width) {
    // Two digits a step: half the divisions for the ten-digit fields of every downloaded record.
    static constexpr auto kPairs = [] {
        std::array<char, 200> pairs{};
        for (int i = 0; i < 100; ++i) {
            pairs[size_t(2 * i)] = char('0' + i / 10);
            pairs[size_t(2 * i + 1)] = char('0' + i % 10);
        }
        return pairs;
    }();
    const auto write = [&](auto v) {
        char* p = at + width;
        for (; p - at >= 2; v /= 100) {
            p -= 2;
            const size_t pair = size_t(v % 100) * 2;
            p[0] = kPairs[pair];
            p[1] = kPairs[pair + 1];
        }
        if (p != at) *--p = char('0' + v % 10);
    };
    // Most fields hold 32-bit values, whose divisions are the cheaper ones.
    if (value <= 0xFFFFFFFFu) write(std::uint32_t(value));
    else write(value);
}

}  // namespace platform::number
