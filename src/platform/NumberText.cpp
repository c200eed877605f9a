#include "platform/NumberText.h"

#include <algorithm>
#include <charconv>

namespace platform::number {

namespace {

// Pads the digits in [first, last) to `width`: zeros after the sign for a number, blanks in front of "inf"
// or "nan" (as printf does).
QByteArray pad(const char* first, const char* last, int width, bool plus) {
    QByteArray out;
    const bool negative = first != last && *first == '-';
    const bool finite = std::find_if(first, last, [](char c) { return c == 'n' || c == 'i'; }) == last;
    QByteArray sign;
    if (negative) sign.append(*first++);
    else if (plus) sign.append('+');
    const int pad = width - int(sign.size()) - int(last - first);
    if (!finite) out.append(qMax(pad, 0), ' ');
    out.append(sign);
    if (finite) out.append(qMax(pad, 0), '0');
    out.append(first, last - first);
    return out;
}

}  // namespace

QByteArray padded(qint64 value, int width, bool plus) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return pad(buf, r.ptr, width, plus);
}

QByteArray fixed(double value, int width, int decimals, bool plus) {
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    return pad(buf, r.ptr, width, plus);
}

}  // namespace platform::number
