/*
 * Widens a table's columns to fit their headings and sample texts, once at the call and again when
 * the model reports changed headings or inserted columns.
 */
#include "platform/GridColumns.h"

#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableView>

namespace platform {

namespace {

int widestLine(const QFontMetrics& fm, const QString& text) {
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n'))) widest = qMax(widest, fm.horizontalAdvance(line));
    return widest;
}

void widen(QTableView& grid, const QStringList& usual) {
    const QAbstractItemModel* model = grid.model();
    if (!model) return;
    const QFontMetrics headFm(grid.horizontalHeader()->font());
    const QFontMetrics cellFm(grid.font());
    for (int c = 0; c < model->columnCount(); ++c) {
        const QString heading = model->headerData(c, Qt::Horizontal).toString();
        // Widths are in pixels: a heading of 80 needs 100, and a usual text of 90 raises that to
        // 106.
        int needed = heading.isEmpty() ? 0 : widestLine(headFm, heading) + 20;
        if (c < usual.size() && !usual[c].isEmpty()) needed = qMax(needed, widestLine(cellFm, usual[c]) + 16);
        // Columns only grow, so a wider one keeps its width.
        if (grid.columnWidth(c) < needed) grid.setColumnWidth(c, needed);
    }
}

}  // namespace

void keepColumnsWideEnough(QTableView& grid, const QStringList& usualContent) {
    widen(grid, usualContent);
    // The signals are tied to the model set at this moment, so the grid needs its model before the
    // call. With the grid as context, the connections end before its captured reference dangles.
    if (QAbstractItemModel* model = grid.model()) {
        QObject::connect(model, &QAbstractItemModel::headerDataChanged, &grid,
                         [&grid, usualContent] { widen(grid, usualContent); });
        QObject::connect(model, &QAbstractItemModel::columnsInserted, &grid,
                         [&grid, usualContent] { widen(grid, usualContent); });
    }
}

}  // namespace platform
