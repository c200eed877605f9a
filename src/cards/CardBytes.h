#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <optional>

// How numbers and flags are laid on the controllers' cards, shared by every card kind.
namespace cards::bytes {

// Base 100: a pair is hundreds then units (value h x 100 + l), a triple b1 x 10000 + b2 x 100 + b3. Each byte
// holds 0-99 (not BCD); a value too large for the bytes keeps its low digits.
int pair(const std::uint8_t* p);
void putPair(std::uint8_t* p, int value);
int triple(const std::uint8_t* p);
void putTriple(std::uint8_t* p, int value);

// XOR of the bytes from `from` to `to`, both included.
std::uint8_t xorOf(const std::uint8_t* image, int from, int to);

// Binary-coded decimal of 0-99: (v / 10) x 16 + v % 10, and back.
std::uint8_t toBcd(int value);
int fromBcd(std::uint8_t bcd);

// Unsigned numbers, most (be) or least (le) significant byte first; s32 the same four bytes signed.
std::uint32_t be16(const std::uint8_t* p);
std::uint32_t be32(const std::uint8_t* p);
void putBe16(std::uint8_t* p, std::uint32_t value);
void putBe32(std::uint8_t* p, std::uint32_t value);
std::uint32_t le32(const std::uint8_t* p);
void putLe32(std::uint8_t* p, std::uint32_t value);
std::int32_t s32(const std::uint8_t* p);

// A coordinate in millionths of a degree as degrees, "." as separator, no trailing zeros ("45.5", "-7.000001");
// a position is latitude "," longitude, empty when either is 0.
QString coordinate(std::int32_t millionths);
QString position(std::int32_t latitude, std::int32_t longitude);

// A 4-byte UID in upper-case hexadecimal, first byte first ("0A1B2C3D"), and back (8 hexadecimal digits).
QString hexUid(const std::uint8_t* uid);
std::optional<std::array<std::uint8_t, 4>> parseHexUid(const QString& text);
// Exactly `count` bytes as 2 x count hexadecimal digits (either case); nothing for any other text.
std::optional<QByteArray> parseHexBytes(const QString& text, int count);

// Bit n (0 = least significant) of a flag byte.
inline bool bit(std::uint8_t flags, int n) { return (flags >> n) & 1; }
inline std::uint8_t withBit(std::uint8_t flags, int n, bool on) {
    return on ? std::uint8_t(flags | (1u << n)) : std::uint8_t(flags & ~(1u << n));
}

}  // namespace cards::bytes
