#include "reports/VehicleSummary.h"

#include "reports/ReportNumbers.h"
#include "tanks/DecimalText.h"

#include <algorithm>

namespace reports {

namespace {

constexpr int kMillion = 1000000;

// A km reading with the vehicle's millions: a reading of 900000 or more belongs to the million before, as the
// refuelling lines show it.
int withMillions(int reading, int millionsOffset) {
    if (reading >= 900000 && millionsOffset >= kMillion) return reading + millionsOffset - kMillion;
    return reading + millionsOffset;
}

QString rowField(const QString& text, int width) { return text.rightJustified(width, QLatin1Char(' ')) + QLatin1Char(';'); }

}  // namespace

QString exactAverageValue(const platform::number::Quotient& value, QStringView separator) {
    QString text = numbers::general(value, separator);
    if (text.contains(QLatin1Char('e'))) {
        // Too small (or too large) for the plain form: the fixed form, cut, instead of an exponent.
        const auto cut = platform::number::truncatedQuotient(value.numerator, value.denominator, 15);
        text = cut ? QString::fromLatin1(platform::number::fixedScaled(*cut, 15, 0)) : QStringLiteral("0");
        text.replace(QLatin1Char('.'), separator.toString());
    }
    if (platform::number::compare(value, 10) >= 0) {
        // Five characters hold up to five integer digits; a longer integer part stays whole.
        const qsizetype point = text.indexOf(separator);
        return QLatin1Char(' ') + text.left(std::max<qsizetype>(5, point < 0 ? text.size() : point));
    }
    return QStringLiteral(" 0") + text.left(4);
}

void writeVehicleSummary(ReportRun& run, AveragesPassState& s, SummaryEnd end) {
    const shell::ProgramSettings& settings = run.env.settings;
    const QString& sep = run.env.decimalSeparator;
    const bool plainEdition = run.env.editionName.isEmpty();

    if (s.exactLitres > 0) {
        // Judged and shown on the exact quotient of the exact sums.
        const platform::number::Quotient average = s.consumption(s.exactDistance, s.exactLitres);
        using platform::number::compare;
        if (compare(average, 0) > 0 && compare(average, settings.consumoMax) < 0 && plainEdition)
            s.exactAverageText = run.message(s.countsKm ? 525 : 526) + exactAverageValue(s.shown(average, settings.litri100km), sep);
    }
    run.addLine(QString());
    const QString total = tanks::generalHundredths(s.vehicleLitres, sep);
    run.addLine(run.message(215) + total);
    if (!s.exactAverageText.isEmpty()) run.addLine(s.exactAverageText);
    if (plainEdition) run.addLine(run.message(s.countsKm ? 511 : 518) + QString::number(s.exactDistance));

    s.endReading = s.reading;
    s.vehicleLitres -= s.firstLitres;  // from here on: the litres consumed over the period
    // Every figure below is rounded once from the exact quotient of exact sums: litres in hundredths, readings
    // whole (tenths for a tenths counter).
    const auto fixed = [&sep](platform::number::Wide numerator, platform::number::Wide denominator, int precision) {
        return numbers::fixed2({numerator, denominator}, precision, sep);
    };
    QString consumed, travelled, average;
    if (s.countsKm) {
        s.startReading = withMillions(s.startReading, s.millionsOffset);
        s.endReading = withMillions(s.endReading, s.millionsOffset);
        run.addLine(run.message(512) + QString::number(s.startReading));
        run.addLine(run.message(513) + QString::number(s.endReading));
        consumed = fixed(s.vehicleLitres, 100, 7);
        if (!settings.fullPeriod) run.addLine(run.message(514) + consumed);
        const int difference = s.endReading - s.startReading;
        if (difference > 0 && s.vehicleLitres > 0) {
            travelled = QString::number(difference);
            // km per litre: difference / (hundredths / 100); litres per 100 km: 100 / that, hundredths / difference.
            average = settings.litri100km ? fixed(s.vehicleLitres, difference, 7)
                                          : fixed(platform::number::Wide(difference) * 100, s.vehicleLitres, 7);
            run.addLine(run.message(515) + travelled);
            run.addLine(run.message(settings.litri100km ? 523 : 516) + average);
        } else {
            run.addLine(run.message(524));
        }
    } else {
        run.addLine(run.message(s.tenthsOfHours ? 698 : 519) + QString::number(s.startReading));
        run.addLine(run.message(s.tenthsOfHours ? 699 : 520) + QString::number(s.endReading));
        const int difference = s.endReading - s.startReading;
        if (difference > 0 && s.vehicleLitres > 0) {
            travelled = QString::number(difference);
            // Litres per hour: (hundredths / 100) / (difference / 10) for tenths, / difference for whole hours.
            const int perHundredth = s.tenthsOfHours ? 10 : 100;
            average = fixed(s.vehicleLitres, platform::number::Wide(difference) * perHundredth, 7);
            run.addLine(run.message(521) + (s.tenthsOfHours ? fixed(difference, 10, 5) : travelled));
            run.addLine(run.message(522) + average);
        } else {
            travelled = average = QStringLiteral("0");
            run.addLine(run.message(524));
        }
    }

    if (end == SummaryEnd::NextVehicle) {
        s.exactAverageText.clear();
        run.addLine(QString());
        s.exactDistance = 0;
        s.exactLitres = 0;
        s.vehicleLitres = 0;
        s.distance = 0;
    }
    if (run.request.totalsOnly)
        run.reportCsv.write(rowField(s.summaryNumber, 4) + rowField(s.summaryName, 40) + rowField(s.summaryGroup, 50) +
                            rowField(total, 10) + rowField(QString::number(s.startReading), 10) +
                            rowField(QString::number(s.endReading), 10) + rowField(consumed, 10) +
                            rowField(travelled, 10) + rowField(average, 10) + QLatin1Char('\n'));
}

}  // namespace reports
