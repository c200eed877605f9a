#pragma once

#include "archive/ArchiveRecordLine.h"
#include "archive/ExtendedRecordLine.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace comlink {

// The one reading rule of the controller's numeric fields: `count` characters from offset `at` as a decimal
// whole number (leading blanks allowed); a field cut short by the end of the text, or holding anything else,
// gives `fallback`.
int fieldNumber(QByteArrayView text, qsizetype at, qsizetype count, int fallback = 0);

// The controller's reply to "/I": tank stocks, pump totalisers and the two meters. All reading is by fixed
// character positions (counted from 1 below); a field whose characters do not form a number takes its default.
struct ControllerInfoReply {
    static constexpr int kFullLength = 77;   // the reply with calibrations and meter pumps, "*" included

    double stock1 = 0.0, stock2 = 0.0;       // litres: 5-11 whole + 13-14 hundredths; 15-22 + 24-25
    std::optional<double> totaliser1, totaliser2;  // 26-35, 36-45: nothing when the text is not a number
    QString totaliser1Text, totaliser2Text;  // the same characters as sent
    int meterConstant1 = 1, meterConstant2 = 1;    // 46-50, 51-55: pulses per litre
    double calibration1 = 0.0, calibration2 = 0.0; // 56-60, 61-65: hundredths (tenths with x10) of a pulse
    int meter1Pump = 1, meter2Pump = 2;      // 66-70, 71-75; meter 2's pump 0 or 100: the first record decides

    // `calibrationX10`: the settings' autotaraturaX10, the calibrations count tenths.
    static ControllerInfoReply parse(QByteArrayView reply, bool calibrationX10);

    // Meter constant plus calibration of meter 1 or 2.
    double effectiveConstant(int meter) const {
        return meter == 2 ? meterConstant2 + calibration2 : meterConstant1 + calibration1;
    }
};

// One refuelling record of the reply to "/Y", decoded from the position of its "$".
//   plain      94 characters
//   card UID   114 characters: offset 113 is "&", four blank-padded byte fields from offset 94
//   extended   offset 93 is "A", then 64 bytes as 128 hexadecimal digits (the pass-device block)
struct ControllerRecord {
    enum class Form { Plain, CardUid, Extended };
    static constexpr int kPlainLength = 94;
    static constexpr int kUidLength = 114;
    static constexpr int kExtendedLength = 222;

    Form form = Form::Plain;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0;  // year within the century
    int km = 0;
    int pulses = 0;
    int vehicle = 0;
    int pump = 0;
    int flags = 0;            // written unchanged as the archive line's code field
    int driver = 0;
    bool checksumOk = false;  // XOR of fields 0-14 equals field 15
    std::array<std::uint8_t, 4> uidBytes{};
    std::array<std::uint8_t, 64> block{};
    // Set by ControllerInfoReply conversion: litres, and whether the meter's constant allowed a conversion.
    double litres = 0.0;
    bool meterOk = true;
    // Where the record starts in the reply, and where the next one starts (the reply's size when nothing follows).
    qsizetype at = 0;
    qsizetype next = 0;

    // Steps of the decoding that need no meter: fields, driver and km rules, checksum, form, block or UID.
    static ControllerRecord decode(QByteArrayView reply, qsizetype at);

    // Card UID as one number, first byte most significant.
    std::uint32_t uid() const;
    // A good record: right checksum and a meter that could convert it.
    bool good() const { return checksumOk && meterOk; }

    archive::ArchiveRecordLine archiveLine() const;
    archive::ExtendedFields extendedFields() const;
    static archive::ExtendedFields extendedFieldsOf(const std::array<std::uint8_t, 64>& block);
    // The line of zuboxKDX.txt, without its line end.
    QByteArray zuboxKdxLine() const;
};

// Picks each record's meter and turns its pulses into litres. The first record fixes meter 2's pump when the
// info reply left it open (0 or 100).
class MeterConversion {
public:
    explicit MeterConversion(const ControllerInfoReply& info) : m_info(info) {}
    void convert(ControllerRecord& record);
    int meter2Pump() const { return m_info.meter2Pump; }

private:
    ControllerInfoReply m_info;
};

// Walks the records of a "/Y" reply from its first character: each record that starts with "$/R" and is
// followed by another "$/R" or by the closing "$/K" is decoded, converted and handed to `each` (which may stop
// the walk by answering false). Answers the position where the walk stopped: it holds "$/K" when the stream
// was whole. A record not followed by "$/R" or "$/K" (cut short, or framed wrongly) is not handed on: the
// stream is broken there.
qsizetype walkRecords(QByteArrayView reply, MeterConversion& meters,
                      const std::function<bool(ControllerRecord&)>& each);

}  // namespace comlink
