#pragma once

#include <QtCore/QList>

class QTableWidget;

namespace platform {

// Which entry read from its file a row of a grid shows (its index in what was read), kept with the row's first
// cell: a row whose first cell is replaced by a new one shows none. -1: none, a row the user added.
void setRowEntry(QTableWidget& grid, int row, qsizetype entry);
qsizetype rowEntry(const QTableWidget& grid, int row);
// The entry of every row, in row order.
QList<qsizetype> rowEntries(const QTableWidget& grid);
// Rows 0 to `count` - 1 show the entries read in that order, the rows past them none.
void setRowsRead(QTableWidget& grid, qsizetype count);

}  // namespace platform
