#include "cards/DataCardRecord.h"

namespace cards::datacard {

namespace {

constexpr int kDataStart = 48;

bool fits(const archive::ArchiveRecordLine& l) {
    return l.litresFit() && l.km >= 0 && l.km <= 999999 && l.litres == l.litres;  // NaN compares unequal
}

QString hex(const CardImage& image, int at, int count) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(image.data() + at), count).toHex(' ').toUpper());
}

}  // namespace

double meterConstant(const CardImage& image, int pumpIndex, bool contactless) {
    const int whole = image[pumpIndex == 0 ? 46 : 47];
    const int decimals = image[(contactless ? 765 : 1017) + pumpIndex];
    return whole + decimals / 100.0;
}

Decoded decodeController(const CardImage& image, bool contactless) {
    Decoded out;
    const int end = contactless ? 765 : 1017;
    const double k1 = meterConstant(image, 0, contactless);
    const double k2 = meterConstant(image, 1, contactless);
    int day = 1, month = 1, year = 0;
    double pendingTotal = 0.0;
    QString pendingRaw;
    int at = kDataStart;
    while (at < end) {
        const int e0 = image[at];
        if (e0 == 0xFF && at + 1 < CardImage::kSize && image[at + 1] == 0xFF) break;
        if (e0 == 0xFF) {
            day = image[at + 1];
            month = image[at + 2] > 20 ? image[at + 2] - 20 : image[at + 2];
            year = image[at + 3];
            at += 4;
            continue;
        }
        if (e0 == 0xFE) {
            const int pulses = image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3];
            pendingTotal = pulses / k1;
            pendingRaw = hex(image, at, 4);
            at += 4;
            continue;
        }
        const bool withDriver = (e0 & 0xE8) == 0xE8;
        const int length = withDriver ? 9 : 7;
        const auto r = [&](int i) { return int(image[at + i]); };
        archive::ArchiveRecordLine l;
        l.hour = (withDriver ? r(7) : r(0)) >> 3;
        l.minute = (((r(0) & 7) << 1) | (r(1) >> 7)) * 4;
        l.vehicle = ((r(6) & 7) << 7) | (r(1) & 0x7F);
        const int pulses = r(2) << 8 | r(3);
        l.km = r(4) << 12 | r(5) << 4 | r(6) >> 4;
        const bool second = r(6) & 0x08;
        l.pump = image[second ? 43 : 42];
        l.litres = pulses / (second ? k2 : k1);
        l.driver = withDriver ? ((r(7) & 3) << 8 | r(8)) : 0;
        l.year = 2000 + year;
        l.month = month;
        l.day = day;
        if (fits(l)) {
            out.lines.append({l, l.pump >= 1 && l.pump <= 99});
        } else {
            out.unfit.append(hex(image, at, length));
        }
        if (pendingTotal > 0) {
            archive::ArchiveRecordLine total = l;
            total.pump = 99;
            total.litres = pendingTotal;
            if (fits(total)) out.lines.append({total, false});
            else out.unfit.append(pendingRaw);
            pendingTotal = 0.0;
        }
        at += length;
    }
    return out;
}

}  // namespace cards::datacard
