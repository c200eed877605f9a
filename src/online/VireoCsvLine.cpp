/*
 * Turns a fixed-position online refuelling record into a ";"-separated line in two steps.
 * toVireoCsvLine chooses the line by length and kind, decodes its hex pairs and picks the meter
 * that served the pump; format() then writes the filled struct. A conversion ends in a line, in an
 * empty optional for a record passed over, or in an error. format() checks nothing, so ranges,
 * caps and separators must be settled before it is called.
 */
#include "online/VireoCsvLine.h"

#include "platform/NumberText.h"

#include <algorithm>

namespace online {

namespace {

using platform::Fault;
using platform::number::fixed;
using platform::number::padded;

platform::Error unreadable(const OnlineRecordLine& line, const char* what) {
    return platform::failure(Fault::BadLine, QStringLiteral("record online %1 per VIREO.CSV: %2")
                                                 .arg(QString::fromLatin1(line.recordId()), QLatin1String(what)));
}

// A meter's total in litres: a 32-bit litre count when its last pair reads "FF", else five bytes of pulses
// divided by the meter factor (which `factorUsed` then reports).
std::optional<double> meterTotal(const OnlineRecordLine& line, int at, int factor, bool& factorUsed) {
    // The fifth pair is both marker and data: "10270000FF" is 0x2710, 10000 litres, while any
    // other last pair is the top byte of a pulse count.
    factorUsed = line.chars(at + 8, 2) != "FF";
    const auto value = line.littleEndianAt(at, factorUsed ? 5 : 4);
    if (!value) return std::nullopt;
    // A factor of 0 gives inf or NaN here instead of an error; the caller refuses the line when
    // its pump uses that factor.
    return factorUsed ? double(*value) / double(factor) : double(*value);
}

// The cast keeps bytes from 0x80 up from counting as control characters where char is signed.
bool plainText(const QByteArray& text) {
    return std::none_of(text.begin(), text.end(), [](char c) { return c == ';' || static_cast<unsigned char>(c) < 0x20; });
}

}  // namespace

QByteArray VireoCsvLine::format() const {
    QByteArray out = "01;";
    // Ends each field with its separator; the record id, being last, is appended without one.
    const auto field = [&out](const QByteArray& text) { out.append(text).append(';'); };
    field(padded(controllerCode, 7));
    field(padded(pump, 2));
    field(padded(meterPump, 2));
    field(padded(day, 2) + '/' + padded(month, 2) + "/20" + padded(year, 2));
    field(padded(hour, 2) + ':' + padded(minute, 2));
    field(padded(driver, 4));
    field(padded(vehicle, 4));
    // Constant fields hold their place, since readers go by position.
    field("0000");
    field("0000");
    field(padded(km, 7));
    field("00000000");
    field(fixed(litres, 8, 2));
    field(padded(flags, 3));
    field(padded(job, 3));
    field(fixed(meterTotal, 8, 0));
    field(fixed(counter, 8, 2, true));
    field(padded(auxiliary, 4));
    field(padded(probeLevel, 5));
    field(padded(probeReading, 5));
    field("0000");
    field("0.0000");
    field(fixed(signedProbe * 0.01, 5, 2, true));
    field(cardUid);
    field(flag0 ? "1" : "0");
    field(serverDate);
    field(serverTime);
    out.append(recordId);
    return out;
}

platform::Result<std::optional<VireoCsvLine>> toVireoCsvLine(const OnlineRecordLine& line,
                                                             const CsvConversionRules& rules) {
    using Line = std::optional<VireoCsvLine>;
    const int length = line.trimmedLength();
    if (length < 100 || line.blankAtBody()) return Line{};
    const auto kindByte = line.kindByte();
    if (!kindByte) return unreadable(line, "byte del tipo non esadecimale");
    int kind = *kindByte >> 4;
    // What passes these tests is kind 2 of any remaining length, or a 114-character line of a kind
    // other than 3. The latter is then treated as kind 1, so below here kind is 1 or 2.
    if ((kind == 3 && length == 114) || (kind == 4 && length == 242) || length == 106) return Line{};
    if (length != 114 && kind != 2) return Line{};
    if (length == 114 && kind != 2) kind = 1;

    const int b = OnlineRecordLine::kBody;
    const auto controller = line.hundredsAt(23);
    const auto firstPump = line.pairAt(27), secondPump = line.pairAt(29);
    const auto f1 = line.hundredsAt(31), f2 = line.hundredsAt(35);
    const auto counter1 = line.littleEndianAt(39, 3), counter2 = line.littleEndianAt(45, 3);
    const auto body = line.refuellingAt(b);
    // Both pumps' pairs must convert, even those of the meter this refuelling did not use.
    if (!controller || !firstPump || !secondPump || !f1 || !f2 || !counter1 || !counter2 || !body)
        return unreadable(line, "una coppia non esadecimale");
    const auto pump = body->pump;
    const auto flags = body->flags;
    const auto pulses = body->pulses;
    bool total1UsesFactor = false, total2UsesFactor = false;
    const auto total1 = meterTotal(line, 59, *f1, total1UsesFactor);
    const auto total2 = meterTotal(line, 69, *f2, total2UsesFactor);
    if (!total1 || !total2) return unreadable(line, "un totale del contalitri non esadecimale");

    VireoCsvLine c;
    c.controllerCode = *controller;
    c.pump = pump;
    c.day = body->day;
    c.month = body->month;
    c.year = body->year;
    c.hour = body->hour;
    c.minute = body->minute;
    c.flags = flags;
    // padded() sets only a minimum width, so a number too big for its field becomes 0: vehicle
    // 12345 is written "0000".
    c.vehicle = body->vehicle > 9999 ? 0 : body->vehicle;
    c.km = body->km > 9999999 ? 0 : body->km;
    if ((flags & 0x11) == 1 && !(flags & 0x80) && rules.clearFlaggedKm) c.km = 0;
    // Flags from 128 up carry a job and leave the driver 0: 133 gives job 5. Below that, bit 5 or
    // 6 means a driver is read; with neither, both stay 0.
    if (flags > 127) {
        c.job = flags - 128;
    } else if (flags & 0xE0) {
        const auto driver = line.hundredsAt(b + 32);
        if (!driver) return unreadable(line, "autista non esadecimale");
        c.driver = *driver > 9999 && rules.clearBigDrivers ? 0 : *driver;
    }

    // The meter that served the pump gives the litres, the total and the counter. A factor of 0 that any of
    // them needs would put inf or NaN into the file, so such a line is not converted.
    bool zeroFactor = false;
    // Notes a zero factor only when a value is really divided by it, so an unused meter's factor
    // may be 0. With factor 10000, 2500 pulses make 2500 * 100 / 10000 = 25 litres.
    const auto perFactor = [&zeroFactor](double value, int factor) {
        if (factor == 0) zeroFactor = true;
        return factor == 0 ? 0.0 : value / double(factor);
    };
    const bool secondCounter = (*kindByte & 0x04) != 0;
    if (pump == *firstPump) {
        c.litres = perFactor(double(pulses) * 100.0, *f1);
        c.meterTotal = *total1;
        zeroFactor |= total1UsesFactor && *f1 == 0;
        c.counter = perFactor(double(*counter1) * 100.0, *f1);
        c.meterPump = pump;
    } else if (pump == *secondPump) {
        c.litres = perFactor(double(pulses) * 100.0, *f2);
        c.meterTotal = *total2;
        zeroFactor |= total2UsesFactor && *f2 == 0;
        // Without bit 2 the second pump's counter is the first meter's, so it needs the first
        // factor, and meterPump names the first pump.
        c.counter = secondCounter ? perFactor(double(*counter2) * 100.0, *f2)
                                  : perFactor(double(*counter1) * 100.0, *f1);
        c.meterPump = secondCounter ? *secondPump : *firstPump;
    } else {
        // For a pump that is neither of the two, total, counter and meterPump stay 0.
        c.litres = perFactor(double(pulses) * 100.0, *f2);
    }
    if (zeroFactor) return unreadable(line, "meter factor 0");
    // A pump beyond the per-pump tables has no starting total.
    if ((pump == *firstPump || pump == *secondPump) && pump <= 99)
        c.meterTotal += double(rules.startingTotals[pump]);

    if (*kindByte & 0x08) {
        const auto a = line.hex16At(51), bValue = line.hex16At(55);
        if (!a || !bValue) return unreadable(line, "un valore della sonda non esadecimale");
        const bool secondMeter = (*kindByte & 0x06) == 0x06 && pump == *secondPump;
        if (kind == 2) {
            // These pairs overlap ones already decoded as the first counter (41) or the second
            // (47).
            const auto aux = line.hex16At(secondMeter ? 41 : 47);
            if (!aux) return unreadable(line, "un campo della sonda non esadecimale");
            c.auxiliary = *aux;
            if (secondMeter) {
                c.probeLevel = line.chars(41, 2) == "FF" ? 0 : *bValue;
                c.probeReading = *bValue;
                // The value is stored with an offset of 32768: 33268 gives 500, written as 5.00.
                // The two words swap roles between the meters.
                c.signedProbe = *a - 32768;
            } else {
                c.signedProbe = *bValue - 32768;
                c.probeLevel = line.chars(45, 2) == "FF" ? 0 : *a;
                c.probeReading = *a;
            }
        } else {
            // Kind 1 has only a level; the other probe fields keep their defaults.
            c.probeLevel = secondMeter ? *bValue : *a;
        }
    }
    if (c.counter < -99999.0 || c.counter > 99999.0) c.counter = 99999.99;
    if (c.auxiliary < 0 || c.auxiliary > 9999) c.auxiliary = 9999;
    // Out of range falls back to 1500, the value a record without probe data also gets.
    if (c.signedProbe < 0 || c.signedProbe > 5000) c.signedProbe = 1500;

    if (length == 122) c.cardUid = line.chars(115, 8);
    c.flag0 = (*kindByte & 0x01) != 0;
    // The service sends year, month, day: "20240307" becomes "07/03/2024".
    c.serverDate = line.chars(15, 2) + '/' + line.chars(13, 2) + '/' + line.chars(9, 4);
    c.serverTime = line.serverHour() + ':' + line.serverMinute();
    c.recordId = line.recordId();
    // These are copied as the service sent them: a separator or a control character among them would shift
    // every field after it, and the tank reports read the file by position.
    for (const QByteArray* copied : {&c.cardUid, &c.serverDate, &c.serverTime, &c.recordId})
        if (!plainText(*copied)) return unreadable(line, "un campo copiato contiene un separatore");
    return Line{c};
}

}  // namespace online
