#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>

namespace platform::number {

namespace {

// Appends the digits in [first, last) padded to `width`: zeros after the sign for a number, blanks in front of
// "inf" or "nan" (as printf does).
void pad(QByteArray& out, const char* first, const char* last, int width, bool plus) {
    const bool negative = first != last && *first == '-';
    const bool finite = std::find_if(first, last, [](char c) { return c == 'n' || c == 'i'; }) == last;
    char sign = 0;
    if (negative) sign = *first++;
    else if (plus) sign = '+';
    const int pad = width - (sign ? 1 : 0) - int(last - first);
    if (!finite) out.append(qMax(pad, 0), ' ');
    if (sign) out.append(sign);
    if (finite) out.append(qMax(pad, 0), '0');
    out.append(first, last - first);
}

}  // namespace

void appendPadded(QByteArray& out, qint64 value, int width, bool plus) {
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
