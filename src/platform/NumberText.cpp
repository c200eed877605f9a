#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>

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
