#pragma once

#include "platform/NumberText.h"

#include <QtCore/QString>
#include <QtCore/QStringView>

namespace archive::numbers {

// The ways the reports (and the tanks' probe reports) write a number they computed, with the separator given.

// General format: the shortest text of at most 15 significant digits, no trailing zeros, no separator for a
// whole number (60 -> "60", 350/30 -> "11.6666666666667").
QString general(double value, QStringView separator);
// The same form of an exact quotient, rounded once from its exact value (a half away from zero) to 15 significant
// digits: 353 / 3600 gives "0.0980555555555556" where the binary quotient would give "...555"; a value of 10^15 or
// more, or below 10^-4, in the exponent form "1e+15".
QString general(const platform::number::Quotient& value, QStringView separator);

// Where the fixed format with two decimals rounds.
enum class Rounding {
    Decimals,     // at the second decimal: 123456.78 at precision 7 stays "123456.78"
    Significant,  // at the second decimal or at the `precision`-th significant digit, whichever comes first:
                  // 12345.6 at precision 5 is "12346.00"
};

// Fixed format with two decimals of an exact quotient (a rate of exact sums, hundredths over 100): rounded once
// from the exact value, a half away from zero, as `rounding` says; a value with more integer digits than
// `precision` is written in scientific notation with `precision` significant digits ("1.234568e+08"). 59375 / 1000
// gives "59.38" and 1015 / 1000 "1.02", as a decimal calculation would.
QString fixed2(const platform::number::Quotient& value, int precision, QStringView separator,
               Rounding rounding = Rounding::Decimals);

// The same for a double, from the decimal value the computation stands for (the shortest text that reads back as
// the same double), rounded at the precision's last digit when that comes first: 15520 / 80.5 gives "192.80".
QString fixed2(double value, int precision, QStringView separator);

}  // namespace archive::numbers
