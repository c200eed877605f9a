#pragma once

#include "archive/ArchiveRecordLine.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <array>
#include <cstdint>

namespace archive {

// The pass-device values that an extended controller record carries behind the refuelling (a 64-byte block,
// big-endian). A refuelling without the block has them all zero.
struct ExtendedFields {
    std::uint8_t layout = 0, passFirmware = 0, controllerFirmware = 0;  // bytes 0, 1, 2
    std::uint16_t passDriver = 0, passDevice = 0;                       // bytes 3-4, 5-6 (above 9,999 read as 0)
    std::uint8_t message = 0;                                           // byte 7
    std::int32_t lastPosition[2] = {0, 0};                              // bytes 8-11, 12-15
    std::uint32_t odometer = 0;                                         // bytes 16-19, metres
    std::uint32_t engineSeconds = 0, stoppedSeconds = 0;                // bytes 20-23, 24-27
    std::uint32_t uphillMetres = 0, downhillMetres = 0;                 // bytes 28-31, 32-35
    std::uint32_t extra1 = 0, extra2 = 0;                               // bytes 36-39, 40-43
    std::int32_t farthestPosition[2] = {0, 0};                          // bytes 44-47, 48-51
    std::int32_t firstPosition[2] = {0, 0};                             // bytes 52-55, 56-59
    std::uint16_t averageAcceleration = 0;                              // bytes 60-61
    std::int8_t extra3 = 0, extra4 = 0;                                 // bytes 62, 63

    static ExtendedFields fromBlock(const std::array<std::uint8_t, 64>& block);
};

// The lines written beside the archive line for every controller record.
namespace lines {
// VIREO.UID: the archive line, "," and the card UID as eight lower-case hexadecimal digits (55 characters).
QString uidLine(const ArchiveRecordLine& record, std::uint32_t uid);
// vireo.sap and vireo.dap: the archive line, "," and the 22 extended values (243 characters).
QString extendedLine(const ArchiveRecordLine& record, const ExtendedFields& fields);
// The same lines as the bytes written (all ASCII), for the writers of every download's records.
QByteArray uidLineBytes(const ArchiveRecordLine& record, std::uint32_t uid);
QByteArray extendedLineBytes(const ArchiveRecordLine& record, const ExtendedFields& fields);
// What follows the archive line in each, for the writers that build the lines in place: "," and the UID
// (always kUidTailLength characters); the 22 values (kExtendedTailLength characters when every value fits its
// field, which writeExtendedTail answers: it writes nothing otherwise); appendExtendedTail writes them whatever
// they hold, widened where a value does not fit.
constexpr int kUidTailLength = 9;
constexpr int kExtendedTailLength = 197;
void writeUidTail(char* at, std::uint32_t uid);
bool writeExtendedTail(char* at, const ExtendedFields& fields);
void appendExtendedTail(QByteArray& out, const ExtendedFields& fields);
}  // namespace lines

}  // namespace archive
