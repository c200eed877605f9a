#include "archive/ReportNumbers.h"

#include <cmath>

namespace archive::numbers {

namespace {
QString withSeparator(QString text, QStringView separator) {
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    if (point >= 0) text.replace(point, 1, separator.toString());
    return text;
}
}  // namespace

QString general(double value, QStringView separator) {
    return withSeparator(QString::number(value, 'g', 15), separator);
}

QString fixed2(double value, int precision, QStringView separator) {
    if (!std::isfinite(value)) return withSeparator(QString::number(value, 'g', precision), separator);
    // Rounded to the significant digits first: 12345.6 at precision 5 is 12346.00.
    const double rounded = QString::number(value, 'e', precision - 1).toDouble();
    const double magnitude = std::fabs(rounded);
    if (magnitude >= std::pow(10.0, precision)) return withSeparator(QString::number(rounded, 'g', precision), separator);
    return withSeparator(QString::number(rounded, 'f', 2), separator);
}

}  // namespace archive::numbers
