#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QtGlobal>

namespace platform::number {

// The fixed-width number forms of the data files, written without the C library's locale: the same text as
// printf's "%0<width>d" and "%0<width>.<decimals>f" (with `plus`, "%+0..."). Zeros pad after the sign, a value
// wider than its field is kept whole, and decimals round as printf does (the exact binary value, ties to even).
QByteArray padded(qint64 value, int width, bool plus = false);
QByteArray fixed(double value, int width, int decimals, bool plus = false);
// The same forms appended to `out`, for lines built field by field without a temporary for each.
void appendPadded(QByteArray& out, qint64 value, int width, bool plus = false);
void appendFixed(QByteArray& out, double value, int width, int decimals, bool plus = false);

}  // namespace platform::number
