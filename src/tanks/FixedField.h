#pragma once

#include <QtCore/QString>

namespace tanks {

inline bool allDigits(QStringView s) {
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    return !s.isEmpty();
}

// The number in columns [from, from + length) of a table line; 0 when that text is not all digits.
inline int fixedField(const QString& line, int from, int length) {
    const QString f = line.mid(from, length);
    return allDigits(f) ? f.toInt() : 0;
}

}  // namespace tanks
