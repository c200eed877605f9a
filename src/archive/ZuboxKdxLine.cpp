#include "archive/ZuboxKdxLine.h"

#include "platform/NumberText.h"

#include <cmath>

namespace archive {

QByteArray ZuboxKdxLine::format(Variant variant) const {
    using platform::number::padded;
    // The controller's and the cloud's litres come from exact hundredths: a tiny margin keeps a value such as
    // 0.29 (28.999... hundredths in binary) whole. The online writers have always cut the binary value.
    const double margin = variant == Variant::Controller || variant == Variant::Cloud ? 1e-7 : 0.0;
    const qint64 hundredths = qint64(std::floor(litres * 100.0 + margin));
    const bool blankBeforeKm = variant == Variant::Controller || variant == Variant::Companion;
    QByteArray out = padded(variant == Variant::Cloud ? first : 1, 2);
    out += '\t' + padded(pump, 2) + '\t' + padded(vehicle, 4) + '\t' + padded(driver, 4) + '\t';
    if (blankBeforeKm) out += ' ';
    out += QByteArray::number(km) + '\t' + QByteArray::number(hundredths / 100) + ',' + padded(hundredths % 100, 2);
    out += '\t' + padded(day, 2) + '/' + padded(month, 2) + '/' + padded(year, 2);
    out += variant == Variant::Companion ? '\t' : ' ';
    out += padded(hour, 2) + ':' + padded(minute, 2) + ":00";
    if (variant == Variant::Controller && pump == 2) out += 'U';
    if (variant == Variant::Companion) out += pump == 2 ? "\tU" : "\tG";
    return out;
}

}  // namespace archive
