#include "platform/Codec.h"

#include <array>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::cp1252 {
namespace {

// 0x80..0x9F; everything else maps to the same code point.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

inline char16_t toUnicode(unsigned char b) { return b >= 0x80 && b <= 0x9F ? kHigh[b - 0x80] : char16_t(b); }

void decodeBytes(const char* s, qsizetype n, char16_t* d) {
    for (qsizetype i = 0; i < n; ++i) d[i] = toUnicode(static_cast<unsigned char>(s[i]));
}

// Archives and reports are nearly all ASCII: 16 characters a step while they are, one at a time otherwise. A tail
// shorter than a step is decoded as the last full step of the text, overlapping the one before (the same characters
// decoded twice give the same result), so a line of 46 bytes takes three steps instead of two and 14 single bytes.
void decodeTo(const char* s, qsizetype n, char16_t* d) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    if (n >= 16) {
        const auto step = [&](qsizetype i) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(bytes) != 0) return decodeBytes(s + i, 16, d + i);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(bytes, zero));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i + 8), _mm_unpackhi_epi8(bytes, zero));
        };
        qsizetype i = 0;
        for (; i + 16 <= n; i += 16) step(i);
        if (i < n) step(n - 16);
        return;
    }
    if (n >= 8) {
        const auto half = [&](qsizetype i) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(s + i));
            if (_mm_movemask_epi8(bytes) != 0) return decodeBytes(s + i, 8, d + i);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_unpacklo_epi8(bytes, zero));
        };
        half(0);
        half(n - 8);
        return;
    }
#endif
    decodeBytes(s, n, d);
}

char encodeHigh(char16_t u) {
    if (u >= 0xA0 && u <= 0xFF) return static_cast<char>(u);
    for (int i = 0; i < 32; ++i)
        if (kHigh[i] == u) return static_cast<char>(0x80 + i);
    return '?';
}

}  // namespace

QChar decodeByte(unsigned char b) { return QChar(toUnicode(b)); }

QString decode(QByteArrayView bytes) {
    QString out;
    decodeInto(bytes, out);
    return out;
}

void decodeInto(QByteArrayView bytes, QString& out) {
    // Archive lines mostly have one length: resize (a call into Qt) only when it changes. Either way the string
    // keeps its room, and data() makes it our own when it is shared.
    if (out.size() != bytes.size()) out.resize(bytes.size());
    decodeTo(bytes.data(), bytes.size(), reinterpret_cast<char16_t*>(out.data()));
}

char encodeChar(QChar c) {
    const char16_t u = c.unicode();
    return u < 0x80 ? static_cast<char>(u) : encodeHigh(u);
}

void encodeAppend(QStringView text, QByteArray& out) {
    const qsizetype at = out.size();
    out.resize(at + text.size());
    char* d = out.data() + at;
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    // A run is ASCII when every 16-bit lane is below 0x80. The test is made on whole lanes: a byte-wise look at
    // bit 7 misses characters such as U+2019, whose two bytes both have it clear.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + 8));
        const __m128i ascii = _mm_cmpeq_epi16(_mm_and_si128(_mm_or_si128(a, b), high), zero);
        if (_mm_movemask_epi8(ascii) != 0xFFFF) {
            for (int k = 0; k < 16; ++k) d[i + k] = encodeChar(QChar(s[i + k]));
            continue;
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < n; ++i) d[i] = s[i] < 0x80 ? static_cast<char>(s[i]) : encodeHigh(s[i]);
}

QByteArray encode(QStringView text) {
    QByteArray out;
    encodeAppend(text, out);
    return out;
}

}  // namespace platform::cp1252
