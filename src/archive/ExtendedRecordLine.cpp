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

QByteArray uidLineBytes(const ArchiveRecordLine& record, std::uint32_t uid) {
    QByteArray out = record.bytes();
    out += ',';
    char hex[8];
    for (int i = 7; i >= 0; --i, uid >>= 4) hex[i] = "0123456789abcdef"[uid & 0xF];
    out.append(hex, 8);
    return out;
}

QByteArray extendedLineBytes(const ArchiveRecordLine& record, const ExtendedFields& f) {
    // Built in place, field by field: it is written for every record of a download.
    QByteArray out = record.bytes();
    out.reserve(out.size() + 200);
    const auto field = [&out](qint64 value, int width, bool plus = false) {
        out += ',';
        platform::number::appendPadded(out, value, width, plus);
    };
    // The two signed bytes are written as the unsigned form of their sign-extended value (-5 as 4294967291).
    const auto widened = [](std::int8_t v) { return qint64(std::uint32_t(std::int32_t(v))); };
    // A coordinate keeps its ten places with the sign: no real one comes near 10^9 millionths of a degree, and a
    // wider field would shift every column after it for the fixed-column readers.
    const auto position = [](std::int32_t v) { return std::clamp(v, -999999999, 999999999); };
    field(f.layout, 3);
    field(f.passFirmware, 3);
    field(f.controllerFirmware, 3);
    field(f.passDriver, 4);
    field(f.passDevice, 4);
    field(f.message, 3);
    field(f.odometer, 10);
    field(f.engineSeconds, 10);
    field(f.stoppedSeconds, 10);
    field(f.uphillMetres, 10);
    field(f.downhillMetres, 10);
    field(f.averageAcceleration, 5);
    field(f.extra1, 10);
    field(f.extra2, 10);
    field(widened(f.extra3), 10);
    field(widened(f.extra4), 10);
    for (const std::int32_t v : {f.lastPosition[0], f.lastPosition[1], f.farthestPosition[0], f.farthestPosition[1],
                                 f.firstPosition[0], f.firstPosition[1]})
        field(position(v), 10, true);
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
