#pragma once

#include <QtCore/QString>

#include <optional>

namespace tanks {

// Every typed or stored decimal number of the tanks goes through these: a quantity may be written with "." or
// "," whatever the user's regional setting says.

// The text with every "." and "," replaced by `separator` (the user's decimal separator,
// the program state's localeDecimalSeparator); other characters stay.
QString localizeDecimalSeparator(const QString& text, const QString& separator);
// The text with every "," replaced by ".".
QString toDotDecimal(const QString& text);

// A decimal number typed with "." or "," (blanks around it allowed) in hundredths, read digit by digit (a third
// decimal of 5 or more rounds away from zero); nothing when the text is not one number.
std::optional<qint64> parseHundredths(const QString& text);
// Hundredths as "1234.50" (always two decimals, "-" in front of a negative value), with `separator`.
QString formatHundredths(qint64 hundredths, const QString& separator = QStringLiteral("."));
// The shortest form of a number of hundredths ("12.5", "1000", "-12.3"): the general number format.
QString generalHundredths(qint64 hundredths, const QString& separator = QStringLiteral("."));

}  // namespace tanks
