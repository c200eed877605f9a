#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {

// The first '\n' in [p, end), or nullptr. Lines are short: stepping through them inline beats a call to memchr.
inline const char* findLineFeed(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        if (const int hit = _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)); hit != 0)
            return p + std::countr_zero(static_cast<unsigned>(hit));
    }
#endif
    return static_cast<const char*>(std::memchr(p, '\n', size_t(end - p)));
}

// The first byte of a line end in [p, end): a '\r' or a '\n', or nullptr. A text line ends at CR LF, at LF or at a
// CR alone (older editors and spreadsheet programs end lines so); which one it was, the byte after a CR tells.
inline const char* findLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    for (; end - p >= 16; p += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr));
        if (const int hit = _mm_movemask_epi8(hits); hit != 0)
            return p + std::countr_zero(static_cast<unsigned>(hit));
    }
#endif
    for (; p < end; ++p)
        if (*p == '\n' || *p == '\r') return p;
    return nullptr;
}

// The UTF-8 byte-order mark a text editor's "UTF-8" puts before a file's first line: no text of it.
inline constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
inline bool startsWithByteOrderMark(const char* p, const char* end) {
    return end - p >= 3 && p[0] == kByteOrderMark[0] && p[1] == kByteOrderMark[1] && p[2] == kByteOrderMark[2];
}

// The system's ANSI code page (Windows-1252), with our own table so the result never depends on the
// machine's locale or ICU. The five bytes that the code page leaves undefined map to the C1 control
// characters of the same value, as Windows does, so every byte survives a decode and encode.
namespace cp1252 {
QString decode(QByteArrayView bytes);
// The same into `out`, which keeps its room: a reader that decodes line after line allocates nothing.
void decodeInto(QByteArrayView bytes, QString& out);
QChar decodeByte(unsigned char b);
// Characters outside the code page become '?'.
QByteArray encode(QStringView text);
// The same appended to `out`.
void encodeAppend(QStringView text, QByteArray& out);
char encodeChar(QChar c);
}  // namespace cp1252

}  // namespace platform
