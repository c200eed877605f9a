#include "reports/RecordEditor.h"

#include "reports/ArchivePanel.h"
#include "reports/ReportFields.h"
#include "reports/ReportNumbers.h"

#include <QtCore/QDate>
#include <QtCore/QTime>

namespace reports::editor {

namespace {

using fields::cols;

QString col(QStringView line, int first, int last) { return cols(line, first, last).toString(); }

Row rowFrom(QStringView line, QString date) {
    Row r;
    r.date = std::move(date);
    r.driver = col(line, 20, 23);
    r.counter = col(line, 30, 35);
    r.litres = col(line, 40, 47);
    r.distance = col(line, 50, 55);
    r.kmPerLitre = col(line, 58, 65).trimmed();
    r.perUnit = r.kmPerLitre;
    return r;
}

int wholeNumber(const QString& text) { return fields::lenient(QStringView(text).trimmed()); }

using platform::number::Quotient;
using platform::number::Wide;

// A litres field in hundredths: characters 1-4 are the litres, 6-7 the hundredths, of the text without blanks
// around it.
qint64 hundredthsOf(const QString& text) {
    const QString t = text.trimmed();
    return qint64(fields::lenient(QStringView(t).left(4))) * 100 + fields::lenient(QStringView(t).mid(5, 2));
}

// The consumption a report line showed ("011.66", "011.66*"): its leading number, exactly. A column in litres per
// 100 km is turned back into km per litre, which the same-counter estimate works with.
Quotient kmPerLitreOf(const QString& text, bool litresPer100) {
    const QString t = text.trimmed();
    qsizetype n = 0;
    while (n < t.size() && (t[n].isDigit() || t[n] == QLatin1Char('.'))) ++n;
    bool ok = false;
    const double v = t.left(n).toDouble(&ok);
    const auto exact = ok && v > 0 ? platform::number::shortestDecimal(v) : std::nullopt;
    if (!exact) return {0, 1};
    return litresPer100 ? Quotient{exact->denominator * 100, exact->numerator} : *exact;
}

// Every value is shown and judged on its exact quotient: a rate of exactly 30 is 30, however its litres were
// added up.
struct Formats {
    QString separator;
    QString shortest(const Quotient& v) const { return archive::numbers::general(v, separator); }
    QString twoDigit(const Quotient& v) const { return QLatin1Char('0') + shortest(v).left(4); }
    QString fiveChars(const Quotient& v) const { return shortest(v).left(5); }
    // The form a value takes by the rate it is judged on: below 10 two-digit, 10 to below 30 five characters,
    // otherwise nothing.
    QString byRate(const Quotient& rate, const Quotient& value) const {
        if (platform::number::compare(rate, 10) < 0) return twoDigit(value);
        if (platform::number::compare(rate, 30) < 0) return fiveChars(value);
        return {};
    }
};

const QString kSameCounter = QStringLiteral("     ^  ");
QString distanceText(int d) { return QStringLiteral("  ") + QStringLiteral("%1").arg(d, 4, 10, QLatin1Char('0')); }

}  // namespace

Row currentRow(QStringView line) {
    const QString date = QLatin1Char(' ') + col(line, 3, 4) + QLatin1Char('/') + col(line, 6, 7) + QLatin1Char('/') +
                         col(line, 9, 12) + QLatin1Char(' ') + col(line, 14, 15) + QLatin1Char(':') + col(line, 17, 18);
    return rowFrom(line, date);
}

Row neighbourRow(QStringView line) { return rowFrom(line, col(line, 2, 15) + QLatin1Char('-') + col(line, 17, 18)); }

QString recordKey(QStringView line) {
    return col(line, 14, 15) + QLatin1Char(',') + col(line, 17, 18) + QLatin1Char(',') + col(line, 9, 12) +
           col(line, 6, 7) + col(line, 3, 4);
}

QString jobText(QStringView line) { return col(line, 91, 93); }

bool counterMarked(QStringView line) { return cols(line, 36, 36) == QLatin1String("*"); }

namespace {

// The consumption of one refuelling of `litres` that came `d` units after the one before it. At an unchanged
// counter the distance of the earlier refuelling is shared over both deliveries; without one, the earlier
// consumption gives the estimate.
struct Measure {
    Quotient rate{0, 1}, perUnit{0, 1};
    QString distance;
};
// Litres in hundredths; the rates in km per litre, the per-unit values in litres per unit.
Measure measure(int d, qint64 litres, qint64 earlierLitres, int earlierDistance, const Quotient& earlierRate) {
    Measure m;
    if (d != 0) {
        m.rate = {Wide(d) * 100, litres};
        m.perUnit = {litres, Wide(d) * 100};
        m.distance = distanceText(d);
        return m;
    }
    const Wide total = Wide(litres) + earlierLitres;  // hundredths
    if (earlierDistance < 1) {
        // earlier litres x earlier rate: the earlier distance, (earlierLitres / 100) x (n / d).
        const Quotient product{Wide(earlierLitres) * earlierRate.numerator, Wide(100) * earlierRate.denominator};
        m.rate = {product.numerator * 100, product.denominator * total};
        m.perUnit = product.numerator != 0 ? Quotient{total * product.denominator, product.numerator * 100} : Quotient{0, 1};
    } else {
        m.rate = {Wide(earlierDistance) * 100, total};
        m.perUnit = {total, Wide(earlierDistance) * 100};
    }
    m.distance = kSameCounter;
    return m;
}

}  // namespace

Consumption recompute(const RecomputeInput& in) {
    const Formats f{in.decimalSeparator};
    Consumption out;

    const int counter = wholeNumber(in.current.counter);
    const qint64 litres = hundredthsOf(in.current.litres);
    Quotient rate{0, 1};
    int distance = 0;
    // Without a previous refuelling in the report there is nothing to measure from.
    const bool hasPrevious = !in.previous.counter.trimmed().isEmpty();
    const int d = counter - wholeNumber(in.previous.counter);
    if (hasPrevious && d >= 0 && d < 10000 && litres > 0) {
        const Measure m = measure(d, litres, hundredthsOf(in.previous.litres), wholeNumber(in.previous.distance),
                                  kmPerLitreOf(in.previous.kmPerLitre, in.litresPer100));
        rate = m.rate;
        distance = d;
        out.distance = m.distance;
        out.kmPerLitre = f.byRate(rate, rate);
        out.perUnit = f.byRate(rate, m.perUnit);
    }

    const bool hasNext = !in.next.counter.trimmed().isEmpty();
    const int d2 = wholeNumber(in.next.counter) - counter;
    const qint64 nextLitres = hundredthsOf(in.next.litres);
    if (!hasNext || d2 < 0 || d2 >= 10000 || nextLitres <= 0) return out;
    const Measure next = measure(d2, nextLitres, litres, distance, rate);
    out.nextDistance = next.distance;
    out.nextKmPerLitre = f.byRate(next.rate, next.rate);
    out.nextPerUnit = f.byRate(next.perUnit, next.perUnit);
    return out;
}

EditedLine editLine(const QByteArray& original, const EditedFields& in) {
    EditedLine out;
    const auto digits = [](const QString& s) { return fields::strict(s).has_value() && !s.contains(QLatin1Char(' ')); };
    const QString day = in.date.mid(1, 2), month = in.date.mid(4, 2), year = in.date.mid(7, 4);
    const QString hour = in.date.mid(12, 2), minute = in.date.mid(15, 2);
    const bool dateOk = digits(day) && digits(month) && digits(year) &&
                        QDate(year.toInt(), month.toInt(), day.toInt()).isValid();
    const bool timeOk = digits(hour) && digits(minute) && QTime(hour.toInt(), minute.toInt()).isValid();
    if (!dateOk || !timeOk) {
        out.error = EditError::BadDate;
        return out;
    }

    // Each field is written at exactly its width: a text of another width (a blank left in a masked field)
    // would shift the fields after it, so it is refused before anything is written.
    QString line = QString::fromLatin1(original);
    if (line.size() != 46) {
        out.error = EditError::BadLength;
        return out;
    }
    bool widthsOk = true;
    const auto put = [&](int column, int width, const QString& text) {
        if (text.size() != width) {
            widthsOk = false;
            return;
        }
        line.replace(column - 1, width, text);
    };
    put(11, 6, in.counter.trimmed());
    if (in.allFields) {
        if (in.vehicle != QLatin1String("0000")) {
            out.vehicleChanged = true;
            out.oldVehicle = line.mid(5, 4);
            out.newVehicle = in.vehicle.trimmed();
            put(6, 4, out.newVehicle);
        }
        put(1, 4, in.driver.trimmed());
        const QString litres = in.litres;
        put(21, 4, litres.mid(1, 4));
        put(26, 2, litres.mid(6, 2));
        put(29, 2, hour);
        put(32, 2, minute);
        put(35, 8, year + month + day);
        const int job = fields::lenient(QStringView(in.job).trimmed());
        if (job < 0 || job > panel::kMaxJob) widthsOk = false;
        put(44, 3, QStringLiteral("%1").arg(job + 128, 3, 10, QLatin1Char('0')));
    }
    if (!widthsOk) {
        out.error = EditError::BadLength;
        return out;
    }
    if (line.contains(QLatin1Char(' '))) {
        out.error = EditError::Blank;
        return out;
    }
    out.line = line.toLatin1();
    return out;
}

}  // namespace reports::editor
