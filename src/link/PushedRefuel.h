#pragma once

#include "archive/ArchiveRecordLine.h"
#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>

#include <cstdint>

namespace comlink {

// A refuelling that a LAN module pushes as "*VR*R" + its frame as hexadecimal pairs + the line end: 47 bytes,
// or 53 with the card UID. Bytes (from 0): 0 kind (first digit "3" asks for the answer "*VR*3"), 4 the pump of
// meter 2, 5-6 / 7-8 the meters' pulses per litre (whole, hundredths), 19-23 / 24-28 totalisers (least significant
// first; byte 23 or 28 = 255: a 32-bit count), 29-31 date, 32-33 time, 34-36 km, 37-39 pulses (least significant
// first), 40-41 vehicle, 42 pump, 43 code, 45-46 driver, 47-50 UID (most significant first). Dates, times, km
// and numbers are decimal pairs: bytes holding 0-99.
struct PushedRefuel {
    static constexpr int kPlainBytes = 47;
    static constexpr int kUidBytes = 53;

    archive::ArchiveRecordLine record;  // year with its century
    bool hasUid = false;
    std::uint32_t uid = 0;
    double totaliser1 = 0.0, totaliser2 = 0.0;  // for the memo line only
    bool answerThree = false;

    // Decodes the text after "*VR*R" (its line end allowed). Refused with the reason: text of a wrong length or with
    // a character that is not hexadecimal (BadReply: garbled on its way, the module sends it again), or a whole
    // frame with a field out of its range, a date or time that is none, litres of 10,000 or more or the pump's meter
    // at 0 pulses per litre (BadLine: storing it would put a wrong or unreadable line into the archive, and the
    // module would send it again unchanged).
    static platform::Result<PushedRefuel> decode(QByteArrayView text);

    // "*VR*3" or "*VR*1".
    QByteArray answer() const { return answerThree ? QByteArrayLiteral("*VR*3") : QByteArrayLiteral("*VR*1"); }
    // The memo text after the date and time: " RIFO Rx-> Tag: 123 L.:400 P.2 Tot.1:... Tot.2:...".
    QString memoText() const;
};

}  // namespace comlink
