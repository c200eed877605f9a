/*
 * Turns a controller's reply text into typed values. walkRecords steps through the reply:
 * ControllerRecord::decode reads one record by fixed offsets and sets where the next should begin,
 * MeterConversion::convert adds the litres, and the callback receives the result. The pump of
 * meter 2 is state that lasts across records, so one MeterConversion must serve the whole walk.
 * Numeric fields go through number(), which answers a fallback rather than failing, so damage
 * shows up in the checksum or the framing test.
 */
#include "link/ControllerRecord.h"

#include "archive/ZuboxKdxLine.h"

#include <cmath>

namespace comlink {

namespace {

// The first pass accepts pure digits; otherwise a second pass skips leading blanks and reads
// again. "  7" gives 7, while "7  " and an all-blank field give the fallback.
int number(QByteArrayView text, qsizetype at, qsizetype count, int fallback = 0) {
    if (at < 0 || at + count > text.size()) return fallback;
    // Nearly every field: digits only, read without a test per character.
    unsigned digits = 0;
    bool allDigits = count > 0;
    for (qsizetype k = at; k < at + count; ++k) {
        // A character below '0' wraps to a large unsigned value, so the one comparison with 9
        // rejects both sides of the digit range.
        const unsigned d = unsigned(static_cast<unsigned char>(text[k])) - '0';
        allDigits &= d <= 9;
        digits = digits * 10 + d;
    }
    if (allDigits) return int(digits);
    qsizetype i = at;
    const qsizetype end = at + count;
    while (i < end && text[i] == ' ') ++i;
    if (i == end) return fallback;
    int v = 0;
    for (; i < end; ++i) {
        const char c = text[i];
        if (c < '0' || c > '9') return fallback;
        v = v * 10 + (c - '0');
    }
    return v;
}

// A UID byte field: blanks trimmed at both ends.
int trimmedNumber(QByteArrayView text, qsizetype at, qsizetype count) {
    if (at + count > text.size()) return 0;
    QByteArrayView f = text.sliced(at, count);
    while (!f.isEmpty() && f.back() == ' ') f.chop(1);
    return number(f, 0, f.size());
}

// Answers -1 for a character that is not a hexadecimal digit, so that decode can tell it from a
// real 0.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The array type admits three-character literals, their terminator not compared. The bounds test
// comes first, so a position past the end simply answers false.
bool startsAt(QByteArrayView text, qsizetype at, const char (&what)[4]) {
    return at >= 0 && at + 3 <= text.size() && text[at] == what[0] && text[at + 1] == what[1] && text[at + 2] == what[2];
}

bool recordOrEndAt(QByteArrayView text, qsizetype at) { return startsAt(text, at, "$/R") || startsAt(text, at, "$/K"); }

}  // namespace

int fieldNumber(QByteArrayView text, qsizetype at, qsizetype count, int fallback) {
    return number(text, at, count, fallback);
}

// ---- info reply -------------------------------------------------------------------------------------------

ControllerInfoReply ControllerInfoReply::parse(QByteArrayView r, bool calibrationX10) {
    ControllerInfoReply info;
    info.stock1 = number(r, 4, 7) + number(r, 12, 2) / 100.0;
    info.stock2 = number(r, 14, 8) + number(r, 23, 2) / 100.0;
    // The text is stored before conversion, so it survives when the number does not parse; a reply
    // too short for the field leaves it empty.
    const auto decimal = [&r](qsizetype at, QString& text) -> std::optional<double> {
        if (at + 10 > r.size()) return std::nullopt;
        const QByteArray field = r.sliced(at, 10).toByteArray().trimmed();
        text = QString::fromLatin1(field);
        bool ok = false;
        const double v = field.toDouble(&ok);
        return ok ? std::optional<double>(v) : std::nullopt;
    };
    info.totaliser1 = decimal(25, info.totaliser1Text);
    info.totaliser2 = decimal(35, info.totaliser2Text);
    info.meterConstant1 = number(r, 45, 5, 1);
    info.meterConstant2 = number(r, 50, 5, 1);
    if (r.size() == kFullLength) {
        // A calibration field of 150 becomes 1.5 in hundredths, or 15 with calibrationX10.
        const double unit = calibrationX10 ? 0.1 : 0.01;
        info.calibration1 = number(r, 55, 5) * unit;
        info.calibration2 = number(r, 60, 5) * unit;
        info.meter1Pump = number(r, 65, 5, 1);
        info.meter2Pump = number(r, 70, 5, 2);
        // With pump 0 the sent constant and calibration of meter 2 are replaced, so its effective
        // constant is exactly 100.
        if (info.meter2Pump == 0) {
            info.meterConstant2 = 100;
            info.calibration2 = 0.0;
        }
    } else {
        // Any other length carries no pump assignment: 100 marks it as open for
        // MeterConversion::convert, and the calibrations stay 0.
        info.meter2Pump = 100;
    }
    return info;
}

// ---- one record -------------------------------------------------------------------------------------------

ControllerRecord ControllerRecord::decode(QByteArrayView r, qsizetype at) {
    // Field k stands at offsets 4+5k to 6+5k; most fields give only their last two digits.
    const auto two = [&](int k) { return number(r, at + 5 + 5 * k, 2); };
    const auto three = [&](int k) { return number(r, at + 4 + 5 * k, 3); };
    ControllerRecord rec;
    rec.at = at;
    const int fields[15] = {two(0), two(1), two(2),   two(3),   two(4),  two(5),  two(6),  two(7),
                            three(8), three(9), three(10), two(11), two(12), two(13), three(14)};
    rec.year = fields[0];
    rec.month = fields[1];
    rec.day = fields[2];
    rec.hour = fields[3];
    rec.minute = fields[4];
    // Three base-256 digits, lowest first: fields 10, 2 and 0 give 10 + 2 * 256 = 522 pulses.
    rec.pulses = fields[8] + fields[9] * 256 + fields[10] * 65536;
    rec.vehicle = fields[11] * 100 + fields[12];
    rec.pump = fields[13];
    rec.flags = fields[14];
    int x = 0;
    // Only the low byte of each field counts, and for two-digit fields only the digits kept above.
    // The driver fields 16 and 17 lie outside the checksum.
    for (int f : fields) x ^= f & 0xFF;
    rec.checksumOk = x == three(15);
    if (rec.flags & 0xE0) rec.driver = two(16) * 100 + two(17);
    rec.km = fields[5] * 10000 + fields[6] * 100 + fields[7];
    if (rec.km > 999999 || ((rec.flags & 0x01) && !(rec.flags & 0x10))) rec.km = 0;

    // Reads past the end give '\0', so a short record matches neither marker and is taken as
    // plain.
    const auto charAt = [&](qsizetype offset) { return at + offset < r.size() ? r[at + offset] : '\0'; };
    if (charAt(93) == 'A') {
        rec.form = Form::Extended;
        for (int k = 0; k < 64; ++k) {
            const int hi = hexDigit(charAt(94 + 2 * k)), lo = hexDigit(charAt(95 + 2 * k));
            rec.block[size_t(k)] = hi < 0 || lo < 0 ? 0 : std::uint8_t(hi * 16 + lo);
        }
        if (rec.flags & 0x01) {
            // Replaces the km of the numbered fields and keeps six digits: an odometer of
            // 1234567000 gives 1234567, then 234567.
            qint64 km = extendedFieldsOf(rec.block).odometer / 1000;
            while (km > 999999) km -= 1000000;
            rec.km = int(km);
        }
        // The wire length of an extended record is not fixed: the next record is where the controller starts it.
        rec.next = r.size();
        for (qsizetype i = at + kExtendedLength; i + 3 <= r.size(); ++i) {
            if (recordOrEndAt(r, i)) {
                rec.next = i;
                break;
            }
        }
    } else if (charAt(113) == '&') {
        rec.form = Form::CardUid;
        for (int k = 0; k < 4; ++k) rec.uidBytes[size_t(k)] = std::uint8_t(trimmedNumber(r, at + 94 + 5 * k, 3));
        rec.next = at + kUidLength;
    } else {
        rec.next = at + kPlainLength;
    }
    return rec;
}

archive::ExtendedFields ControllerRecord::extendedFieldsOf(const std::array<std::uint8_t, 64>& block) {
    return archive::ExtendedFields::fromBlock(block);
}

// Each byte is widened before its shift, so a high first byte cannot reach a sign bit. Bytes 1, 2,
// 3, 4 give 0x01020304.
std::uint32_t ControllerRecord::uid() const {
    return (std::uint32_t(uidBytes[0]) << 24) | (std::uint32_t(uidBytes[1]) << 16) | (std::uint32_t(uidBytes[2]) << 8) |
           uidBytes[3];
}

// Call it after MeterConversion::convert, since litres is 0 until then. The year gets its century
// here, 24 becoming 2024, whereas zuboxKdxLine passes it as decoded.
archive::ArchiveRecordLine ControllerRecord::archiveLine() const {
    archive::ArchiveRecordLine line;
    line.driver = driver;
    line.vehicle = vehicle;
    line.km = km;
    line.pump = pump;
    line.litres = litres;
    line.hour = hour;
    line.minute = minute;
    line.year = 2000 + year;
    line.month = month;
    line.day = day;
    line.code = flags;
    return line;
}

archive::ExtendedFields ControllerRecord::extendedFields() const { return extendedFieldsOf(block); }

QByteArray ControllerRecord::zuboxKdxLine() const {
    const archive::ZuboxKdxLine line{1, pump, vehicle, driver, km, litres, day, month, year, hour, minute};
    return line.format(archive::ZuboxKdxLine::Variant::Controller);
}

// ---- meters and the walk ----------------------------------------------------------------------------------

void MeterConversion::convert(ControllerRecord& record) {
    // Later records from another pump then use meter 1. A first record with pump 0 leaves the
    // choice open for the next one.
    if (m_info.meter2Pump == 100 || m_info.meter2Pump == 0) m_info.meter2Pump = record.pump;
    const double constant = m_info.effectiveConstant(record.pump == m_info.meter2Pump ? 2 : 1);
    // A meter without a constant cannot convert: the record is bad, never a division by zero.
    record.meterOk = constant > 0.0;
    record.litres = record.meterOk ? record.pulses / constant : 0.0;
}

qsizetype walkRecords(QByteArrayView reply, MeterConversion& meters, const std::function<bool(ControllerRecord&)>& each) {
    qsizetype at = 0;
    while (startsAt(reply, at, "$/R")) {
        ControllerRecord rec = ControllerRecord::decode(reply, at);
        // Tested before the conversion, so a badly framed record cannot settle the pump of meter
        // 2. A wrong checksum does not stop the walk: the callback must look at good().
        if (!recordOrEndAt(reply, rec.next)) return at;
        meters.convert(rec);
        // A refused record is not stepped over: the answer is its own start.
        if (!each(rec)) return at;
        at = rec.next;
    }
    return at;
}

}  // namespace comlink
