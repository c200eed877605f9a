#include "online/VireoQrCsvLine.h"

#include "platform/NumberText.h"


namespace online {

namespace {

// The pass text goes into a ";"-separated line: separators and control characters would break its fields.
QByteArray csvSafe(QByteArray text) {
    for (char& c : text)
        if (c == ';' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    return text;
}

}  // namespace

QByteArray vireoQrCsvLine(const OnlineRefuel& refuel) {
    using platform::number::padded;
    const auto& r = refuel.record;
    return padded(r.day, 2) + '/' + padded(r.month, 2) + "/20" + padded(r.year % 100, 2) + ';' + padded(r.hour, 2) +
           ':' + padded(r.minute, 2) + ';' + padded(r.driver, 4) + ';' + padded(r.vehicle, 4) + ';' +
           padded(r.km, 6) + ';' + padded(r.pump, 2) + ';' + platform::number::fixed(r.litres, 7, 2) + ';' +
           padded(r.code, 3) + ';' + csvSafe(refuel.passText);
}

}  // namespace online
