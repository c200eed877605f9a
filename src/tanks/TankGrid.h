#pragma once

#include <QtCore/QDate>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace tanks::grid {

// The online tank grid of the tank window, as rows of six texts: code and pump "CCCC-PP", description, last
// update "dd-mm-yyyy hh:mm", probe stock, computed stock, antenna position.
inline constexpr int kColumns = 6;
inline constexpr int kHeaderMessages[kColumns] = {709, 710, 712, 711, 713, 714};
inline constexpr const char* kDescendingMark = "\\/  ";
inline constexpr const char* kAscendingMark = "/\\  ";

// Sorts the rows on `column` with the window's exchange sort: rows whose keys are equal stay where they are
// against each other. Column 2 sorts by its date and time, column 4 by its number (a cell that is not a number
// sorts as 0), the others by their text, byte by byte.
void sort(QList<QStringList>& rows, int column, bool descending, const QString& decimalSeparator);

enum class Colour { Default, Green, Black, Red };
// The colour a cell is drawn in: stocks above 2000 green, above 1000 black, else red; an update of today or
// yesterday green, of two or three days ago black, older or later than today red.
Colour cellColour(int column, const QString& text, QDate today, const QString& decimalSeparator);

// The pump named by a row's code ("1234-07" gives 7); 0 when it is not a number.
int pumpOfCode(const QString& code);

}  // namespace tanks::grid
