#pragma once

#include <QtCore/QString>

namespace tanks {

// The number in columns [from, from + length) of a table line; 0 when that text is not all digits.
inline int fixedField(const QString& line, int from, int length) {
    const QString f = line.mid(from, length);
    if (f.isEmpty()) return 0;
    for (QChar c : f)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return 0;
    return f.toInt();
}

}  // namespace tanks
