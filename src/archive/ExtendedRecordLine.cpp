#include "archive/ExtendedRecordLine.h"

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

QString uidLine(const ArchiveRecordLine& record, std::uint32_t uid) {
    return record.format() + QString::asprintf(",%08x", uid);
}

QString extendedLine(const ArchiveRecordLine& record, const ExtendedFields& f) {
    // The two signed bytes are written as the unsigned form of their sign-extended value (-5 as 4294967291).
    const auto widened = [](std::int8_t v) { return unsigned(std::int32_t(v)); };
    // A coordinate keeps its ten places with the sign: no real one comes near 10^9 millionths of a degree, and a
    // wider field would shift every column after it for the fixed-column readers.
    const auto position = [](std::int32_t v) { return std::clamp(v, -999999999, 999999999); };
    return record.format() +
           QString::asprintf(",%03u,%03u,%03u,%04u,%04u,%03u,%010u,", unsigned(f.layout), unsigned(f.passFirmware),
                             unsigned(f.controllerFirmware), unsigned(f.passDriver), unsigned(f.passDevice),
                             unsigned(f.message), unsigned(f.odometer)) +
           QString::asprintf("%010u,%010u,%010u,%010u,%05u,%010u,%010u,%010u,%010u,", unsigned(f.engineSeconds),
                             unsigned(f.stoppedSeconds), unsigned(f.uphillMetres), unsigned(f.downhillMetres),
                             unsigned(f.averageAcceleration), unsigned(f.extra1), unsigned(f.extra2),
                             widened(f.extra3), widened(f.extra4)) +
           QString::asprintf("%+010d,%+010d,%+010d,%+010d,%+010d,%+010d", position(f.lastPosition[0]),
                             position(f.lastPosition[1]), position(f.farthestPosition[0]), position(f.farthestPosition[1]),
                             position(f.firstPosition[0]), position(f.firstPosition[1]));
}

}  // namespace lines
}  // namespace archive
