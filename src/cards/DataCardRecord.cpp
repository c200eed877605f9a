#include "cards/DataCardRecord.h"

namespace cards::datacard {

namespace {

constexpr int kDataStart = 48;

// A record the archive can hold as it is: every field within its width (a pump of 100 or more, a day or month
// above 99 would widen the line past what every reader takes) and the litres a number.
bool fits(const archive::ArchiveRecordLine& l) {
    return l.fits() && l.litres == l.litres;  // NaN compares unequal
}

// The KeMate meter writes its date and time as plain bytes: one that is no date or time is damage.
bool fitsWithRealTime(const archive::ArchiveRecordLine& l) {
    return fits(l) && l.dateTimeExists();
}

// A record the archive can hold, dated on a day that was: a day its month does not have (31/02, 29/02 of a year that
// is not leap, a month 13) is damage, never a refuelling anyone can place or total. The controller's time comes in
// four-minute steps of its own and is taken as it stands.
bool fitsOnARealDay(const archive::ArchiveRecordLine& l) { return fits(l) && l.dateExists(); }

QByteArray raw(const CardImage& image, int at, int count) {
    return at < 0 ? QByteArray() : QByteArray(reinterpret_cast<const char*>(image.data() + at), count);
}

QString hex(const CardImage& image, int at, int count) {
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(image.data() + at), count).toHex(' ').toUpper());
}

// The bytes a record left out is kept with: its own, led by the date marker it took its day from when the day is
// what keeps it out (a day that never was sits in the marker), so nothing of it is lost.
QString keptBytes(const CardImage& image, const archive::ArchiveRecordLine& l, int markerAt, const QString& own) {
    return fits(l) && markerAt >= 0 ? hex(image, markerAt, 4) + u' ' + own : own;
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
    int markerAt = -1;  // the date marker the records after it take their day from
    double pendingTotal = 0.0;
    QString pendingRaw;
    int pendingAt = -1;
    int at = kDataStart;
    while (at < end) {
        const int e0 = image[at];
        if (e0 == 0xFF && at + 1 < CardImage::kSize && image[at + 1] == 0xFF) break;
        if (e0 == 0xFF) {
            day = image[at + 1];
            month = image[at + 2] > 20 ? image[at + 2] - 20 : image[at + 2];
            year = image[at + 3];
            markerAt = at;
            at += 4;
            continue;
        }
        if (e0 == 0xFE) {
            const int pulses = image[at + 1] << 16 | image[at + 2] << 8 | image[at + 3];
            pendingTotal = pulses / k1;
            pendingRaw = hex(image, at, 4);
            pendingAt = at;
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
        const QByteArray source = raw(image, markerAt, 4) + raw(image, at, length);
        if (fitsOnARealDay(l)) {
            out.lines.append({l, l.pump >= 1 && l.pump <= 99, source});
        } else {
            out.unfit.append(keptBytes(image, l, markerAt, hex(image, at, length)));
            out.unfitSources.append(source);
        }
        if (pendingTotal > 0) {
            archive::ArchiveRecordLine total = l;
            total.pump = 99;
            total.litres = pendingTotal;
            // The total takes its date and time from the record after it.
            const QByteArray totalSource = raw(image, pendingAt, 4) + source;
            if (fitsOnARealDay(total)) {
                out.lines.append({total, false, totalSource});
            } else {
                out.unfit.append(keptBytes(image, total, markerAt, pendingRaw));
                out.unfitSources.append(totalSource);
            }
            pendingTotal = 0.0;
        }
        at += length;
    }
    return out;
}

KeMate3Decoded decodeKeMate3(const CardImage& image, bool driverTags) {
    KeMate3Decoded out;
    for (int at = kDataStart; at <= 757; at += 9) {
        const auto k = [&](int i) { return int(image[at + i]); };
        if (k(5) == 0xFF && k(6) == 0xFF && k(7) == 0xFF && k(8) == 0xFF) {
            out.endFound = true;
            break;
        }
        archive::ArchiveRecordLine l;
        l.pump = image[42] + (k(0) >> 7);
        l.year = 2000 + (k(0) & 0x7F);
        l.month = k(1);
        l.day = k(2);
        l.hour = k(3);
        l.minute = k(4);
        (driverTags ? l.driver : l.vehicle) = k(5);
        const int hundredths = (k(6) & 0x7F) << 16 | k(7) << 8 | k(8);
        l.litres = static_cast<float>(hundredths) / 100.0f;  // the meter's single-precision litres
        if (fitsWithRealTime(l)) {
            out.lines.append({l, l.pump >= 1 && l.pump <= 99, raw(image, at, 9)});
        } else {
            out.unfit.append(hex(image, at, 9));
            out.unfitSources.append(raw(image, at, 9));
        }
    }
    return out;
}

KeMateTotals decodeKeMateTotals(const CardImage& image, const QDateTime& now) {
    KeMateTotals out;
    for (int n = 0; n <= 50; ++n) {
        const int at = 148 + 3 * n;
        const int value = (image[at] & 0x7F) << 16 | image[at + 1] << 8 | image[at + 2];
        const float total = static_cast<float>(value * 0.01);
        // The rest is kept in single precision and compared with 9999.99: 9,999.99 litres held so is a little
        // more, and gives two lines.
        float rest = total;
        for (int s = 0; rest > 0; ++s) {
            float part = rest;
            if (rest > 9999.99) {
                part = static_cast<float>(9999 - s);
                rest -= part;
            } else {
                rest = 0;
            }
            archive::ArchiveRecordLine l;
            l.vehicle = n;
            l.pump = image[145];
            l.litres = part;
            l.hour = now.time().hour();
            l.minute = now.time().minute();
            l.year = 2000 + now.date().year() % 100;
            l.month = now.date().month();
            l.day = now.date().day();
            // A tag's total, and which of its parts.
            const QByteArray source = raw(image, at, 3) + char(n) + char(s);
            if (fits(l)) {
                out.decoded.lines.append({l, false, source});
            } else if (s == 0) {
                out.decoded.unfit.append(hex(image, at, 3));
                out.decoded.unfitSources.append(source);
            }
        }
        QString line = QString::asprintf(" %02d %09.2f", n, double(total));
        if (image[at] & 0x80) line += QStringLiteral(" DISABILITATA");
        out.memo.append(line);
    }
    return out;
}

Decoded decodeSeries900(const CardImage& image) {
    Decoded out;
    int day = 1, month = 1, year = 0;
    int markerAt = -1;
    for (int at = kDataStart; at < 1017; at += 4) {
        const auto b = [&](int i) { return int(image[at + i]); };
        if (b(0) == 0xFF && b(1) == 0xFF) break;
        if (b(0) == 0xFF) {
            day = b(1);
            month = b(2);  // as it stands: these controllers write the month itself
            year = b(3);
            markerAt = at;
            continue;
        }
        archive::ArchiveRecordLine l;
        l.hour = b(0) >> 3;
        l.minute = (((b(0) & 7) << 1) | (b(1) >> 7)) * 4;
        l.vehicle = b(1) & 0x7F;
        l.pump = image[47];
        l.litres = (b(2) << 8 | b(3)) / double(image[46]);
        l.year = 2000 + year;
        l.month = month;
        l.day = day;
        const QByteArray source = raw(image, markerAt, 4) + raw(image, at, 4);
        if (fitsOnARealDay(l)) {
            out.lines.append({l, false, source});
        } else {
            out.unfit.append(keptBytes(image, l, markerAt, hex(image, at, 4)));
            out.unfitSources.append(source);
        }
    }
    return out;
}

QList<QByteArray> Decoded::sources() const {
    QList<QByteArray> out;
    out.reserve(lines.size() + unfitSources.size());
    for (const Line& l : lines) out.append(l.source);
    out.append(unfitSources);
    return out;
}

}  // namespace cards::datacard
