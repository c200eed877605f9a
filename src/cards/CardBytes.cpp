/*
 * Converts between the bytes of a card image and the numbers, coordinates and UIDs the program
 * works with. The functions keep no state, and those that take a pointer rely on the caller for
 * enough bytes behind it. The writers mirror the readers of the same name, so a change of layout
 * has to be made in both.
 */
#include "cards/CardBytes.h"

#include <cstdlib>

namespace cards::bytes {

int pair(const std::uint8_t* p) { return p[0] * 100 + p[1]; }

void putPair(std::uint8_t* p, int value) {
    p[0] = static_cast<std::uint8_t>(value / 100);
    p[1] = static_cast<std::uint8_t>(value % 100);
}

int triple(const std::uint8_t* p) { return p[0] * 10000 + p[1] * 100 + p[2]; }

void putTriple(std::uint8_t* p, int value) {
    p[0] = static_cast<std::uint8_t>(value / 10000);
    // 123456 is stored as 12, 34, 56: the remainder drops the first two digits before the
    // division.
    p[1] = static_cast<std::uint8_t>(value % 10000 / 100);
    p[2] = static_cast<std::uint8_t>(value % 100);
}

std::uint8_t xorOf(const std::uint8_t* image, int from, int to) {
    std::uint8_t x = 0;
    for (int i = from; i <= to; ++i) x ^= image[i];
    return x;
}

// 45 becomes 4 x 16 + 5 = 69, which is 0x45.
std::uint8_t toBcd(int value) { return static_cast<std::uint8_t>((value / 10) * 16 + value % 10); }

int fromBcd(std::uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

std::uint32_t be16(const std::uint8_t* p) { return std::uint32_t(p[0]) << 8 | p[1]; }

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

void putBe16(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value >> 8);
    p[1] = static_cast<std::uint8_t>(value);
}

void putBe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[3]) << 24 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[1]) << 8 | p[0];
}

void putLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::int32_t s32(const std::uint8_t* p) { return static_cast<std::int32_t>(be32(p)); }

QString coordinate(std::int32_t millionths) {
    // Exact decimal digits from the integer, so no rounding of a binary fraction creeps in.
    const qint64 v = millionths;
    // The value is widened to 64 bits first because the lowest 32-bit number has no positive
    // counterpart in 32 bits.
    const qint64 whole = std::llabs(v) / 1000000;
    // Six padded digits keep the zeros after the point: 7000001 leaves 1, written "000001".
    QString fraction = QStringLiteral("%1").arg(std::llabs(v) % 1000000, 6, 10, QLatin1Char('0'));
    while (fraction.endsWith(QLatin1Char('0'))) fraction.chop(1);
    // The sign is added apart because the whole part may be 0: -500000 gives "-0.5".
    QString text = (v < 0 ? QStringLiteral("-") : QString()) + QString::number(whole);
    if (!fraction.isEmpty()) text += QLatin1Char('.') + fraction;
    return text;
}

QString position(std::int32_t latitude, std::int32_t longitude) {
    if (latitude == 0 || longitude == 0) return QString();
    return coordinate(latitude) + QLatin1Char(',') + coordinate(longitude);
}

QString hexUid(const std::uint8_t* uid) {
    return QStringLiteral("%1%2%3%4")
        .arg(uid[0], 2, 16, QLatin1Char('0'))
        .arg(uid[1], 2, 16, QLatin1Char('0'))
        .arg(uid[2], 2, 16, QLatin1Char('0'))
        .arg(uid[3], 2, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<QByteArray> parseHexBytes(const QString& text, int count) {
    // The length is settled first: four bytes need exactly eight characters, so a blank or a
    // prefix is refused.
    if (text.size() != 2 * count) return std::nullopt;
    for (QChar c : text)
        if (!(c.isDigit() || (c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F')))) return std::nullopt;
    return QByteArray::fromHex(text.toLatin1());
}

std::optional<std::array<std::uint8_t, 4>> parseHexUid(const QString& text) {
    const auto b = parseHexBytes(text, 4);
    if (!b) return std::nullopt;
    std::array<std::uint8_t, 4> uid{};
    for (int i = 0; i < 4; ++i) uid[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(b->at(i));
    return uid;
}

}  // namespace cards::bytes
