#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace archive::numbers {

// The ways the reports (and the tanks' probe reports) write a number they computed, with the separator given.

// General format: the shortest text of at most 15 significant digits, no trailing zeros, no separator for a
// whole number (60 -> "60", 350/30 -> "11.6666666666667").
QString general(double value, QStringView separator);

// Fixed format with two decimals: the value rounded once, half away from zero, at its second decimal or at its
// `precision`-th significant digit when that comes first (12345.6 at precision 5 is "12346.00"); a value with
// more integer digits than `precision` is written in scientific notation. The rounding starts from the decimal
// value the computation stands for (the shortest text that reads back as the same double), so 15520 / 80.5
// gives "192.80" and 201 / 200 gives "1.01", as a decimal calculation would.
QString fixed2(double value, int precision, QStringView separator);

// `value` (finite, below 1e15) rounded once as fixed2 does to `decimals` (0 to 3) decimals, with a point and
// without a minus sign for a result of zero, into `out` (room for 40 characters); the characters written.
int fixedChars(double value, int decimals, char* out);

}  // namespace archive::numbers
