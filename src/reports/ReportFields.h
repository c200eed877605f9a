#pragma once

#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstring>
#include <optional>

namespace reports::fields {

// A line's character units: UTF-16 for text, the bytes themselves for a line read as bytes.
inline const char16_t* units(QStringView text) { return text.utf16(); }
inline const unsigned char* units(QByteArrayView text) { return reinterpret_cast<const unsigned char*>(text.data()); }

// The value of the `Count` units from `from`, one to nine digits (which always fit an int), or -1 when one is
// not a digit.
template <int Count, class Unit>
Q_ALWAYS_INLINE int plainDigits(const Unit* from) {
    // Bytes: the field behind leading '0's in one word, the first byte the highest digit; checked and turned into
    // its value all digits at once.
    if constexpr (sizeof(Unit) == 1 && (Count == 3 || Count == 4)) {
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the first byte is the word's lowest");
        quint32 x;
        if constexpr (Count == 4) {
            std::memcpy(&x, from, 4);
        } else {
            x = quint32(from[0]) << 8 | quint32(from[1]) << 16 | quint32(from[2]) << 24 | 0x30;
        }
        const quint32 highHalves = x & 0xF0F0F0F0;
        const quint32 pastNine = (x + 0x06060606) & 0xF0F0F0F0;  // no carry once the first holds
        if ((highHalves | (pastNine >> 4)) != 0x33333333) return -1;
        x -= 0x30303030;
        x = x * 10 + (x >> 8);  // pairs of digits
        return int((x & 0xFF) * 100 + ((x >> 16) & 0xFF));
    } else if constexpr (sizeof(Unit) == 1 && Count >= 5 && Count <= 8) {
        static_assert(Q_BYTE_ORDER == Q_LITTLE_ENDIAN, "the first byte is the word's lowest");
        quint64 x;
        if constexpr (Count == 8) {
            std::memcpy(&x, from, 8);
        } else {
            // Built in a register: a narrower store read back whole would stall the load.
            quint32 w;
            std::memcpy(&w, from, 4);
            quint64 v = w;
            for (int i = 4; i < Count; ++i) v |= quint64(from[i]) << (8 * i);
            x = v << (8 * (8 - Count)) | (quint64(0x3030303030303030) >> (8 * Count));
        }
        const quint64 highHalves = x & 0xF0F0F0F0F0F0F0F0;
        const quint64 pastNine = (x + 0x0606060606060606) & 0xF0F0F0F0F0F0F0F0;  // no carry once the first holds
        if ((highHalves | (pastNine >> 4)) != 0x3333333333333333) return -1;
        x -= 0x3030303030303030;
        x = x * 10 + (x >> 8);  // pairs of digits
        x = ((x & 0x000000FF000000FF) * (100 + (quint64(1000000) << 32)) +
             ((x >> 16) & 0x000000FF000000FF) * (1 + (quint64(10000) << 32))) >> 32;
        return int(quint32(x));
    }
    unsigned v = 0;
    bool digits = true;
    for (int i = 0; i < Count; ++i) {
        const unsigned d = unsigned(from[i]) - unsigned('0');
        digits &= d <= 9;
        v = v * 10 + d;
    }
    return digits ? int(v) : -1;
}

inline int plainDigits(QStringView text) {
    unsigned v = 0;
    bool digits = true;
    for (const QChar c : text) {
        const unsigned d = unsigned(c.unicode()) - unsigned(u'0');
        digits &= d <= 9;
        v = v * 10 + d;
    }
    return digits ? int(v) : -1;
}

// The two ways the reports turn a fixed-column field into a number. Strict: optional leading blanks, an
// optional sign and at least one digit, nothing after them; anything else is not a number. Lenient: the same,
// 0 for anything else.
inline std::optional<int> strict(QStringView text) {
    // Digits alone, as nearly every field is, read without the general walk.
    if (text.size() > 0 && text.size() <= 9)
        if (const int v = plainDigits(text); v >= 0) return v;
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
    if (i == text.size()) return std::nullopt;
    long long v = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') return std::nullopt;
        v = v * 10 + (c - u'0');
        if (v > 0x7fffffffLL) return std::nullopt;
    }
    return int(negative ? -v : v);
}

inline int lenient(QStringView text) { return strict(text).value_or(0); }

// Columns `first` to `last` (1-based, inclusive) of a line; shorter when the line is.
inline QStringView cols(QStringView line, int first, int last) {
    if (line.size() < first) return {};
    return line.mid(first - 1, last - first + 1);
}

// The same over bytes (Windows-1252: a display line as the record lists hold it, an archive line as read): only
// blanks, signs and digits make a number, and those are the same in every 8-bit reading of the bytes.
inline std::optional<int> strict(QByteArrayView text) {
    constexpr qsizetype kShort = 16;
    if (text.size() > kShort) return strict(QString::fromLatin1(text));
    char16_t wide[kShort];
    for (qsizetype i = 0; i < text.size(); ++i) wide[i] = static_cast<unsigned char>(text[i]);
    return strict(QStringView(wide, text.size()));
}

inline int lenient(QByteArrayView text) { return strict(text).value_or(0); }

inline QByteArrayView cols(QByteArrayView line, int first, int last) {
    if (line.size() < first) return {};
    return line.sliced(first - 1, qMin<qsizetype>(last - first + 1, line.size() - first + 1));
}

// strict(cols(line, First, Last)) for columns known where the line is read, into `value`; false when the field is
// not a number. A field of digits alone is read in a few steps (and without an optional, which costs a stall
// when it comes back through memory). `View` is QStringView or QByteArrayView. `plain` is cleared unless the field
// was digits alone.
template <int First, int Last, class View>
bool numberAt(View line, int& value, bool& plain) {
    static_assert(0 < First && First <= Last && Last - First < 9, "one to nine digits");
    if (line.size() >= Last) {
        value = plainDigits<Last - First + 1>(units(line) + First - 1);
        if (value >= 0) return true;
    }
    plain = false;
    const auto v = strict(cols(line, First, Last));
    value = v.value_or(0);
    return v.has_value();
}

template <int First, int Last, class View>
bool numberAt(View line, int& value) {
    bool plain;
    return numberAt<First, Last>(line, value, plain);
}

// lenient(cols(line, First, Last)).
template <int First, int Last, class View>
int lenientAt(View line) {
    int value;
    numberAt<First, Last>(line, value);
    return value;
}

// A line with nothing but blanks and control characters.
template <class View>
bool isBlank(View line) {
    const auto* u = units(line);
    for (qsizetype i = 0; i < line.size(); ++i)
        if (u[i] > ' ') return false;
    return true;
}

}  // namespace reports::fields
