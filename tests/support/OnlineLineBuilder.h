#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayList>

#include <array>
#include <cstdint>
#include <optional>

namespace support {

// Builds lines of the online service's refuelling export, every kind, from the service's published layout:
// characters 1-20 decimal (record id, storage date, hour, minute), then the controller's record as
// upper-case hexadecimal pairs, byte n at characters 21 + 2n.
//
//   bytes 0       kind byte (high nibble: kind code; bit 3: probe values present)
//         1-2     controller code, hundreds and units
//         3, 4    first and second pump
//         5-6     first meter factor (integer, hundredths); 7-8 the second
//         9-11    first counter, 12-14 second counter (least significant first)
//         15-16   first probe value, 17-18 second (most significant first)
//   short line (106 characters): the refuelling from byte 25 (character 71), its check byte, the driver
//   other lines: first total bytes 19-23, second total 24-28, the refuelling from byte 29 (character 79),
//         two unread characters, the driver; a UID line adds 8 characters of card UID (122), an extended
//         line the 64-byte pass-device block (242)
//   refuelling: year, month, day, hour, minute, km (three base-100 bytes), pulses (3 bytes, least significant
//         first), vehicle (hundreds, units), pump, flags
struct OnlineLineBuilder {
    QByteArray recordId = "00001234";
    QByteArray serverDate = "20240115";
    QByteArray serverHour = "10";
    QByteArray serverMinute = "30";
    int kindByte = 0;
    int controllerCode = 0;
    int firstPump = 1;
    int secondPump = 2;
    int factor1 = 10000;  // pulses per litre x 100
    int factor2 = 10000;
    std::uint32_t counter1 = 0;
    std::uint32_t counter2 = 0;
    int probe1 = 0;
    int probe2 = 0;
    QByteArray total1 = "0000000000";  // ten hexadecimal characters as they stand (see pulseTotal, litreTotal)
    QByteArray total2 = "0000000000";
    int year = 24, month = 1, day = 15, hour = 9, minute = 45;
    int km = 0;
    std::uint32_t pulses = 0;
    int vehicle = 0;
    int pump = 1;
    int flags = 0;
    int driver = 0;
    std::optional<int> checkByte;  // short line: the XOR of the refuelling bytes unless set
    QByteArray cardUid = "0a1b2c3d";
    std::array<std::uint8_t, 64> block{};

    // The published worked example: pump 1 of meters 1 and 2 (100.00 and 98.50 pulses per litre), 15 January
    // 2024 09:45, km 123456, 5000 pulses, vehicle 42, driver 107 (flags 32), stored 10:30 as record 00001234.
    static OnlineLineBuilder workedExample() {
        OnlineLineBuilder b;
        b.factor2 = 9850;
        b.km = 123456;
        b.pulses = 5000;
        b.vehicle = 42;
        b.flags = 32;
        b.driver = 107;
        return b;
    }

    static QByteArray hex(std::uint64_t value, int bytes, bool littleEndian) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i) {
            const int shift = 8 * (littleEndian ? i : bytes - 1 - i);
            out += QByteArray::number(int((value >> shift) & 0xFF), 16).toUpper().rightJustified(2, '0');
        }
        return out;
    }
    static QByteArray pulseTotal(std::uint64_t pulses) { return hex(pulses, 5, true); }
    static QByteArray litreTotal(std::uint32_t litres) { return hex(litres, 4, true) + "FF"; }
    static QByteArray base100(int value, int bytes) {
        QByteArray out;
        for (int i = bytes - 1; i >= 0; --i) {
            int div = 1;
            for (int k = 0; k < i; ++k) div *= 100;
            const int digit = i == bytes - 1 ? value / div : (value / div) % 100;  // the top byte may exceed 99
            out += hex(std::uint64_t(digit), 1, false);
        }
        return out;
    }
    // An extended block in pass form: marker '<' at byte 1, the text from byte 8.
    static std::array<std::uint8_t, 64> passBlock(const QByteArray& text) {
        std::array<std::uint8_t, 64> b{};
        b[1] = '<';
        for (int i = 0; i < text.size() && 8 + i < 64; ++i) b[8 + i] = std::uint8_t(text[i]);
        return b;
    }

    QByteArray header() const {
        return recordId + serverDate + serverHour + serverMinute + hex(kindByte, 1, false) +
               base100(controllerCode, 2) + hex(firstPump, 1, false) + hex(secondPump, 1, false) +
               base100(factor1, 2) + base100(factor2, 2) + hex(counter1, 3, true) + hex(counter2, 3, true) +
               hex(probe1, 2, false) + hex(probe2, 2, false);
    }
    QByteArray refuelling() const {
        return hex(year, 1, false) + hex(month, 1, false) + hex(day, 1, false) + hex(hour, 1, false) +
               hex(minute, 1, false) + base100(km, 3) + hex(pulses, 3, true) + base100(vehicle, 2) +
               hex(pump, 1, false) + hex(flags, 1, false);
    }
    int refuellingXor() const {
        const QByteArray body = QByteArray::fromHex(refuelling());
        int x = 0;
        for (char c : body) x ^= static_cast<unsigned char>(c);
        return x;
    }
    QByteArray shortLine() const {
        return header() + "000000000000" + refuelling() + hex(checkByte.value_or(refuellingXor()), 1, false) +
               base100(driver, 2);
    }
    QByteArray standardLine() const { return header() + total1 + total2 + refuelling() + "00" + base100(driver, 2); }
    QByteArray uidLine() const { return standardLine() + cardUid; }
    QByteArray extendedLine() const {
        QByteArray out = standardLine();
        for (std::uint8_t b : block) out += hex(b, 1, false);
        return out;
    }
};

// A page of the worked example (ids 10-14) on days that exist and days that never were, for both downloads: a
// controller's date that is none gives way to the service's storage time (10:30), and a record whose storage date is
// none as well is stored nowhere.
struct NoDayPage {
    QByteArrayList lines;     // the export's lines
    QByteArrayList archived;  // hour, minute and date (characters 29-42) of each archive line stored, in order
    QByteArrayList logged;    // what the event log says of each record not stored, after "data inesistente: "
};
inline NoDayPage noDayPage() {
    struct Case {
        int year, month, day;  // the controller's
        QByteArray stored;     // the service's storage date
        const char* archived;  // nothing: not stored
    };
    const Case cases[] = {
        {24, 2, 31, "20240231", nullptr},           // 31/02, stored 31/02
        {25, 2, 29, "20250229", nullptr},           // 29/02 of a common year, stored so
        {24, 2, 31, "20240301", "10,30,20240301"},  // 31/02, stored 01/03
        {24, 2, 29, "20240229", "09,45,20240229"},  // 29/02 of a leap year
        {25, 2, 28, "20250228", "09,45,20250228"},
    };
    NoDayPage page;
    int id = 10;
    for (const Case& c : cases) {
        auto r = OnlineLineBuilder::workedExample();
        r.recordId = QByteArray::number(id++).rightJustified(8, '0');
        r.year = c.year, r.month = c.month, r.day = c.day;
        r.serverDate = c.stored;
        page.lines << r.standardLine();
        if (c.archived) page.archived << c.archived;
        else page.logged << "id " + r.recordId + ": 0107,0042,123456,01,0050.00,10,30," + c.stored + ",032";
    }
    return page;
}

}  // namespace support
