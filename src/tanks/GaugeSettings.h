#pragma once

#include "tanks/LevelTable.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

#include <optional>

namespace tanks::gauge {

// "W:" + address (4 digits) + "," + value (3 digits): one parameter of the gauge's block.
QByteArray writePayload(int address, int value);
// "A:L" or "A:T" + the value as four digits.
QByteArray setPayload(char what, int value);
// A write or set went through when the reply holds the payload's first two characters at positions 6-7.
bool accepted(QByteArrayView reply, QByteArrayView payload);

// A whole number typed in an input box (blanks around it allowed); nothing when it is not one.
std::optional<int> typedNumber(const QString& entry);

// The density typed as "0.835" or "1,09": x 10000 from the digit before the separator and the next four
// characters (missing ones count as 0); 0 for any other form; nothing when those characters are not digits.
std::optional<int> densityValue(const QString& entry);

// The density at which a known delivery best matches the gauge's levels before and after it.
struct DensitySearch {
    int levelBefore = 0;     // mm
    int levelAfter = 0;      // mm
    int currentDensity = 0;  // density x 1000 the gauge uses now; must be above 0
    int litres = 0;          // delivered
};
struct DensityFound {
    int load = 0;     // litres of the best candidate
    int density = 0;  // density x 1000; 0 when no candidate came closer than a load of 0
};
// Candidates 100 to 1899 (density x 1000); a candidate whose levels fall outside the table (0-4989 mm) is
// skipped; the first of equal candidates stays.
DensityFound searchDensity(const DensitySearch& search, const GaugeTable& table);

}  // namespace tanks::gauge
