#include "archive/ArchiveRecordLine.h"

#include "platform/NumberText.h"

#include <limits>

namespace archive {

namespace {

// Field start (0-based column) and width; the commas stand between them.
struct Field {
    int at;
    int width;
};
constexpr Field kDriver{0, 4}, kVehicle{5, 4}, kKm{10, 6}, kPump{17, 2}, kLitresWhole{20, 4}, kLitresCents{25, 2},
    kHour{28, 2}, kMinute{31, 2}, kYear{34, 4}, kMonth{38, 2}, kDay{40, 2}, kCode{43, 3};
constexpr int kCommas[] = {4, 9, 16, 19, 27, 30, 33, 42};
constexpr int kPoint = 24;

bool digitsAt(QStringView line, Field f, int& value) {
    int v = 0;
    for (int i = f.at; i < f.at + f.width; ++i) {
        const QChar c = line[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
    }
    value = v;
    return true;
}

void appendInt(QByteArray& out, int v, int width) { platform::number::appendPadded(out, v, width); }

void appendFixed2(QByteArray& out, double v, int width) { platform::number::appendFixed(out, v, width, 2); }

}  // namespace

QByteArray ArchiveRecordLine::bytes() const {
    QByteArray out;
    out.reserve(kLength + 2);
    const auto field = [&out](int v, int width, const char* after) {
        appendInt(out, v, width);
        out.append(after);
    };
    field(driver, 4, ",");
    field(vehicle, 4, ",");
    field(km, 6, ",");
    field(pump, 2, ",");
    appendFixed2(out, litres, 7);
    out.append(',');
    field(hour, 2, ",");
    field(minute, 2, ",");
    field(year, 4, "");
    field(month, 2, "");
    field(day, 2, ",");
    field(code, 3, "");
    return out;
}

QString ArchiveRecordLine::format() const { return QString::fromLatin1(bytes()); }

qint64 ArchiveRecordLine::centilitres() const {
    QByteArray text = platform::number::fixed(litres, 0, 2);
    text.remove(text.size() - 3, 1);  // the decimal point
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? v : std::numeric_limits<qint64>::max();  // not a finite number: never fits
}

platform::Result<ArchiveRecordLine> ArchiveRecordLine::parse(QStringView line) {
    using platform::Fault;
    if (line.size() != kLength)
        return platform::failure(Fault::BadLine, QStringLiteral("record of %1 characters: ").arg(line.size()) + line.toString());
    for (int at : kCommas)
        if (line[at] != QLatin1Char(',')) return platform::failure(Fault::BadLine, QStringLiteral("record: ") + line.toString());
    ArchiveRecordLine r;
    int whole = 0, cents = 0;
    const bool digits = digitsAt(line, kDriver, r.driver) && digitsAt(line, kVehicle, r.vehicle) &&
                        digitsAt(line, kKm, r.km) && digitsAt(line, kPump, r.pump) &&
                        digitsAt(line, kLitresWhole, whole) && line[kPoint] == QLatin1Char('.') &&
                        digitsAt(line, kLitresCents, cents) && digitsAt(line, kHour, r.hour) &&
                        digitsAt(line, kMinute, r.minute) && digitsAt(line, kYear, r.year) && digitsAt(line, kMonth, r.month) &&
                        digitsAt(line, kDay, r.day) && digitsAt(line, kCode, r.code);
    if (!digits) return platform::failure(Fault::BadLine, QStringLiteral("record: ") + line.toString());
    r.litres = whole + cents / 100.0;
    return r;
}

QString ArchiveRecordLine::applyDashRule(QString line) {
    // Tested through a view: the line is copied only when the rule changes it.
    const QStringView v(line);
    if (v.size() >= 4 && v[0] == QLatin1Char('-') && v[1] == QLatin1Char('-') && v[2] == v[3])
        line.replace(0, 4, QStringLiteral("0000"));
    return line;
}

QString ArchiveRecordLine::normalise(QString line) {
    line = applyDashRule(std::move(line));
    if (hasOldCentury(line)) line.replace(34, 2, QStringLiteral("20"));
    return line;
}

}  // namespace archive
