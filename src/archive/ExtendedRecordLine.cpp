#include "archive/ExtendedRecordLine.h"

#include "platform/NumberText.h"

#include <algorithm>

namespace archive {

namespace {
std::uint32_t u32(const std::array<std::uint8_t, 64>& b, int at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) | b[at + 3];
}
std::uint16_t u16(const std::array<std::uint8_t, 64>& b, int at) { return std::uint16_t((b[at] << 8) | b[at + 1]); }
std::uint16_t upTo9999(std::uint16_t v) { return v > 9999 ? 0 : v; }
}  // namespace

ExtendedFields ExtendedFields::fromBlock(const std::array<std::uint8_t, 64>& b) {
    ExtendedFields f;
    f.layout = b[0];
    f.passFirmware = b[1];
    f.controllerFirmware = b[2];
    f.passDriver = upTo9999(u16(b, 3));
    f.passDevice = upTo9999(u16(b, 5));
    f.message = b[7];
    f.lastPosition[0] = std::int32_t(u32(b, 8));
    f.lastPosition[1] = std::int32_t(u32(b, 12));
    f.odometer = u32(b, 16);
    f.engineSeconds = u32(b, 20);
    f.stoppedSeconds = u32(b, 24);
    f.uphillMetres = u32(b, 28);
    f.downhillMetres = u32(b, 32);
    f.extra1 = u32(b, 36);
    f.extra2 = u32(b, 40);
    f.farthestPosition[0] = std::int32_t(u32(b, 44));
    f.farthestPosition[1] = std::int32_t(u32(b, 48));
    f.firstPosition[0] = std::int32_t(u32(b, 52));
    f.firstPosition[1] = std::int32_t(u32(b, 56));
    f.averageAcceleration = u16(b, 60);
    f.extra3 = std::int8_t(b[62]);
    f.extra4 = std::int8_t(b[63]);
    return f;
}

namespace lines {

namespace {

// One value of the extended tail and its field: "%0<width>d", or with `plus` "%+0<width>d" (the sign takes one of
// the places).
struct Piece {
    qint64 value;
    int width;
    bool plus = false;
};

std::array<Piece, 22> piecesOf(const ExtendedFields& f) {
    // The two signed bytes are written as the unsigned form of their sign-extended value (-5 as 4294967291).
    const auto widened = [](std::int8_t v) { return qint64(std::uint32_t(std::int32_t(v))); };
    // A coordinate keeps its ten places with the sign: no real one comes near 10^9 millionths of a degree, and a
    // wider field would shift every column after it for the fixed-column readers.
    const auto position = [](std::int32_t v) { return Piece{std::clamp(v, -999999999, 999999999), 10, true}; };
    return {{{f.layout, 3},
             {f.passFirmware, 3},
             {f.controllerFirmware, 3},
             {f.passDriver, 4},
             {f.passDevice, 4},
             {f.message, 3},
             {f.odometer, 10},
             {f.engineSeconds, 10},
             {f.stoppedSeconds, 10},
             {f.uphillMetres, 10},
             {f.downhillMetres, 10},
             {f.averageAcceleration, 5},
             {f.extra1, 10},
             {f.extra2, 10},
             {widened(f.extra3), 10},
             {widened(f.extra4), 10},
             position(f.lastPosition[0]),
             position(f.lastPosition[1]),
             position(f.farthestPosition[0]),
             position(f.farthestPosition[1]),
             position(f.firstPosition[0]),
             position(f.firstPosition[1])}};
}

qint64 magnitude(const Piece& p) { return p.value < 0 ? -p.value : p.value; }

// The tail's kExtendedTailLength characters when every value fits its field (only a pass driver or device number
// set above 9,999 by hand does not): false, and nothing written, otherwise.
bool writePieces(char* at, const std::array<Piece, 22>& pieces) {
    using platform::number::fitsDigits;
    const auto fits = [](const Piece& p) {
        return p.plus ? fitsDigits(magnitude(p), p.width - 1) : fitsDigits(p.value, p.width);
    };
    if (!std::all_of(pieces.begin(), pieces.end(), fits)) return false;
    char* p = at;
    for (const Piece& piece : pieces) {
        *p++ = ',';
        int digits = piece.width;
        if (piece.plus) {
            *p++ = piece.value < 0 ? '-' : '+';
            --digits;
        }
        platform::number::writeDigits(p, quint64(magnitude(piece)), digits);
        p += digits;
    }
    return true;
}

}  // namespace

void writeUidTail(char* at, std::uint32_t uid) {
    at[0] = ',';
    for (int i = kUidTailLength - 1; i >= 1; --i, uid >>= 4) at[i] = "0123456789abcdef"[uid & 0xF];
}

bool writeExtendedTail(char* at, const ExtendedFields& f) {
    const auto pieces = piecesOf(f);
    // A record without the block (most controllers send none): the same tail every time.
    static const std::array<char, kExtendedTailLength> kZeroTail = [] {
        std::array<char, kExtendedTailLength> tail{};
        writePieces(tail.data(), piecesOf(ExtendedFields{}));
        return tail;
    }();
    if (std::all_of(pieces.begin(), pieces.end(), [](const Piece& p) { return p.value == 0; })) {
        std::copy(kZeroTail.begin(), kZeroTail.end(), at);
        return true;
    }
    return writePieces(at, pieces);
}

void appendExtendedTail(QByteArray& out, const ExtendedFields& f) {
    const qsizetype at = out.size();
    out.resize(at + kExtendedTailLength);
    if (writeExtendedTail(out.data() + at, f)) return;
    out.resize(at);
    for (const Piece& piece : piecesOf(f)) {
        out += ',';
        platform::number::appendPadded(out, piece.value, piece.width, piece.plus);
    }
}

QByteArray uidLineBytes(const ArchiveRecordLine& record, std::uint32_t uid) {
    QByteArray out;
    out.reserve(ArchiveRecordLine::kLength + kUidTailLength);
    record.appendTo(out);
    const qsizetype at = out.size();
    out.resize(at + kUidTailLength);
    writeUidTail(out.data() + at, uid);
    return out;
}

QByteArray extendedLineBytes(const ArchiveRecordLine& record, const ExtendedFields& f) {
    QByteArray out;
    out.reserve(ArchiveRecordLine::kLength + kExtendedTailLength);
    record.appendTo(out);
    appendExtendedTail(out, f);
    return out;
}

QString uidLine(const ArchiveRecordLine& record, std::uint32_t uid) {
    return QString::fromLatin1(uidLineBytes(record, uid));
}

QString extendedLine(const ArchiveRecordLine& record, const ExtendedFields& fields) {
    return QString::fromLatin1(extendedLineBytes(record, fields));
}

}  // namespace lines
}  // namespace archive
