#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace archive::numbers {

// The ways the reports (and the tanks' probe reports) write a number they computed, with the separator given.

// General format: the shortest text of at most 15 significant digits, no trailing zeros, no separator for a
// whole number (60 -> "60", 350/30 -> "11.6666666666667").
QString general(double value, QStringView separator);

// Fixed format with two decimals, the value first rounded to at most `precision` significant digits; a value
// with more integer digits than that is written in scientific notation.
QString fixed2(double value, int precision, QStringView separator);

}  // namespace archive::numbers
