/*
 * Stores an entry index in a data role of each row's first item, so the link goes wherever that
 * item goes.
 */
#include "platform/GridRows.h"

#include <QtWidgets/QTableWidget>

namespace platform {

namespace {
constexpr int kEntryRole = Qt::UserRole + 1;
}

void setRowEntry(QTableWidget& grid, int row, qsizetype entry) {
    QTableWidgetItem* item = grid.item(row, 0);
    if (!item) {
        // An absent item already reads as -1, so none is made for it.
        if (entry < 0) return;
        item = new QTableWidgetItem;
        grid.setItem(row, 0, item);
    }
    item->setData(kEntryRole, entry < 0 ? QVariant() : QVariant(entry));
}

qsizetype rowEntry(const QTableWidget& grid, int row) {
    const QTableWidgetItem* item = grid.item(row, 0);
    const QVariant v = item ? item->data(kEntryRole) : QVariant();
    // Validity decides, not the value, because 0 is a real entry.
    return v.isValid() ? v.value<qsizetype>() : -1;
}

QList<qsizetype> rowEntries(const QTableWidget& grid) {
    QList<qsizetype> out;
    out.reserve(grid.rowCount());
    for (int r = 0; r < grid.rowCount(); ++r) out << rowEntry(grid, r);
    return out;
}

void setRowsRead(QTableWidget& grid, qsizetype count) {
    // With four rows and a count of 2, the rows get 0, 1, -1, -1.
    for (int r = 0; r < grid.rowCount(); ++r) setRowEntry(grid, r, r < count ? r : -1);
}

}  // namespace platform
