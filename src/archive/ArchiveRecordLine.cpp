/*
 * Converts a refuelling between its numeric fields and the fixed 46-character archive line.
 * appendTo() builds the line and bytes() and format() go through it, while parse() takes it apart
 * by column. The layout is therefore held twice, as column constants for reading and as ordered
 * pieces for writing, and the two must change together. applyDashRule() and normalise() work on
 * the text before parse(), which accepts nothing but digits in a field. Parsing does not test the
 * calendar or the clock: dateExists() and dateTimeExists() do that on the parsed record.
 */
#include "archive/ArchiveRecordLine.h"

#include "platform/NumberText.h"

#include <QtCore/QDateTime>

#include <algorithm>
#include <limits>

namespace archive {

namespace {

// Field start (0-based column) and width; the commas stand between them.
struct Field {
    int at;
    int width;
};
// Year, month and day touch (34 + 4 = 38, 38 + 2 = 40), so no comma is listed between them; the
// next one is at 42.
constexpr Field kDriver{0, 4}, kVehicle{5, 4}, kKm{10, 6}, kPump{17, 2}, kLitresWhole{20, 4}, kLitresCents{25, 2},
    kHour{28, 2}, kMinute{31, 2}, kYear{34, 4}, kMonth{38, 2}, kDay{40, 2}, kCode{43, 3};
constexpr int kCommas[] = {4, 9, 16, 19, 27, 30, 33, 42};
constexpr int kPoint = 24;

// Stores into `value` only once the whole field has proved to be digits. The caller must have
// checked the line's length, as the columns are indexed directly. The widest field has six digits,
// so the sum cannot overflow an int.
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

void ArchiveRecordLine::appendTo(QByteArray& out) const {
    // The fields in their order, with the character after each; the litres stand between the pump and the hour.
    struct Piece {
        int value;
        int width;
        // 0 means that nothing follows: the date runs together as 20240131, and the code ends the
        // line.
        char after;
    };
    const Piece head[] = {{driver, 4, ','}, {vehicle, 4, ','}, {km, 6, ','}, {pump, 2, ','}};
    const Piece tail[] = {{hour, 2, ','}, {minute, 2, ','}, {year, 4, 0}, {month, 2, 0}, {day, 2, ','}, {code, 3, 0}};
    constexpr int kLitresWidth = 7;

    // Nearly every line: each field within its width, written straight into the 46 places.
    const auto cents = platform::number::hundredths(litres);
    const bool litresFit = cents && *cents <= 999999;
    const auto fits = [](const Piece& p) { return platform::number::fitsDigits(p.value, p.width); };
    if (litresFit && std::all_of(std::begin(head), std::end(head), fits) &&
        std::all_of(std::begin(tail), std::end(tail), fits)) {
        // The pieces must fill this exactly: 20 characters up to the litres, 8 for the litres and
        // their comma, 18 for the rest. A changed width without a matching kLength would overrun
        // it or leave bytes unset.
        char line[kLength];
        char* p = line;
        const auto put = [&p](const Piece& piece) {
            platform::number::writeDigits(p, quint64(piece.value), piece.width);
            p += piece.width;
            if (piece.after) *p++ = piece.after;
        };
        for (const Piece& piece : head) put(piece);
        // 45.5 litres are 4550 hundredths: "0045", the point, then "50".
        platform::number::writeDigits(p, quint64(*cents / 100), 4);
        p[4] = '.';
        platform::number::writeDigits(p + 5, quint64(*cents % 100), 2);
        p += kLitresWidth;
        *p++ = ',';
        for (const Piece& piece : tail) put(piece);
        out.append(line, kLength);
        return;
    }
    // A value beyond its field widens the line.
    const auto append = [&out](const Piece& piece) {
        appendInt(out, piece.value, piece.width);
        if (piece.after) out.append(piece.after);
    };
    // A km of 1234567 takes seven characters and shifts all that follows, so parse() refuses the
    // line by its length.
    for (const Piece& piece : head) append(piece);
    appendFixed2(out, litres, kLitresWidth);
    out.append(',');
    for (const Piece& piece : tail) append(piece);
}

QByteArray ArchiveRecordLine::bytes() const {
    QByteArray out;
    out.reserve(kLength + 2);
    appendTo(out);
    return out;
}

bool ArchiveRecordLine::fits() const {
    using platform::number::fitsDigits;
    // Litres from +0.0 up to 9999.99: a negative or -0.0 would bring a sign into the line.
    const auto cents = platform::number::hundredths(litres);
    // The same limits as the direct path of appendTo(). Only widths count here: an hour of 99
    // fits.
    return cents && *cents <= 999999 && fitsDigits(driver, 4) && fitsDigits(vehicle, 4) && fitsDigits(km, 6) && fitsDigits(pump, 2) &&
           fitsDigits(hour, 2) && fitsDigits(minute, 2) && fitsDigits(year, 4) && fitsDigits(month, 2) &&
           fitsDigits(day, 2) && fitsDigits(code, 3);
}

bool ArchiveRecordLine::dateExists() const { return QDate(year, month, day).isValid(); }

bool ArchiveRecordLine::dateTimeExists() const { return dateExists() && QTime(hour, minute).isValid(); }

QString ArchiveRecordLine::format() const { return QString::fromLatin1(bytes()); }

qint64 ArchiveRecordLine::centilitres() const {
    if (const auto cents = platform::number::hundredths(litres)) return *cents;
    // Beyond what hundredths() takes, the count comes from the decimal text: "12345.60" loses its
    // point and reads as 1234560.
    QByteArray text = platform::number::fixed(litres, 0, 2);
    text.remove(text.size() - 3, 1);  // the decimal point
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    return ok ? v : std::numeric_limits<qint64>::max();  // not a finite number: never fits
}

platform::Result<ArchiveRecordLine> ArchiveRecordLine::parse(QStringView line) {
    using platform::Fault;
    // Checked first, because every column access below relies on the full length.
    if (line.size() != kLength)
        return platform::failure(Fault::BadLine, QStringLiteral("rifornimento di %1 caratteri: ").arg(line.size()) + line.toString());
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
    // Dividing by 100.0 keeps the fraction: 45 and 50 give 45.5, where an integer division would
    // give 45.
    r.litres = whole + cents / 100.0;
    return r;
}

QString ArchiveRecordLine::applyDashRule(QString line) {
    if (dashRuleApplies(line)) line.replace(0, 4, QStringLiteral("0000"));
    return line;
}

QString ArchiveRecordLine::normalise(QString line) {
    line = applyDashRule(std::move(line));
    // "1904" becomes "2004". Both repairs replace characters one for one, so the columns parse()
    // reads stay in place.
    if (hasOldCentury(line)) line.replace(34, 2, QStringLiteral("20"));
    return line;
}

}  // namespace archive
