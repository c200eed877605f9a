/*
 * Holds the editor's cells as text and serves them to Qt views as a flat two-column model. After
 * construction every change of a cell goes through setText, which checks the bounds and tells the
 * views, while number gives the numeric reading on which litres and lastTableRow rest.
 */
#include "tanks/TableGrid.h"

#include <algorithm>

namespace tanks {

// Only the centimetre column is filled; the litres start as empty text, which reads as no number
// and so as 0 litres.
TableGrid::TableGrid(QObject* parent) : QAbstractTableModel(parent) {
    for (int r = 1; r < kRows; ++r) m_cells[static_cast<std::size_t>(r)][0] = QString::asprintf("%03d", r);
}

QString TableGrid::text(int row, int column) const {
    return valid(row, column) ? m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] : QString();
}

void TableGrid::setText(int row, int column, const QString& text) {
    if (!valid(row, column)) return;
    QString& cell = m_cells[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    // An unchanged text emits nothing, so rewriting the whole grid signals only the cells that
    // differ.
    if (cell == text) return;
    cell = text;
    const QModelIndex at = index(row, column);
    emit dataChanged(at, at);
    // headerData serves row 0 as the horizontal header too, so views need this second signal to
    // repaint it.
    if (row == 0) emit headerDataChanged(Qt::Horizontal, column, column);
}

void TableGrid::setHeader(const QString& levelCaption, const QString& litresCaption) {
    setText(0, 0, levelCaption);
    setText(0, 1, litresCaption);
}

std::optional<int> TableGrid::number(int row) const {
    bool ok = false;
    // " 00120 " gives 120; "12,5", an empty text or a value beyond int gives nothing.
    const int n = text(row, 1).trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

void TableGrid::clearLitres(int fromRow) {
    // Starting at 1 or later keeps the header's caption from being overwritten.
    for (int r = std::max(fromRow, 1); r <= kLastRow; ++r) setText(r, 1, QStringLiteral("00000"));
}

int TableGrid::lastTableRow() const {
    // Searches from the bottom, so rows of 0 between filled ones do not end the table.
    int last = kLastRow;
    while (last > 0 && litres(last) == 0) --last;
    return last;
}

// Cells have no children: a valid parent must report no rows, or a view would take the table for a
// tree.
int TableGrid::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kRows; }

int TableGrid::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant TableGrid::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return text(index.row(), index.column());
}

// Any text is accepted in an editable cell; whether it is a number is settled when it is read.
bool TableGrid::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable)) return false;
    setText(index.row(), index.column(), value.toString());
    return true;
}

Qt::ItemFlags TableGrid::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (m_editable && index.row() > 0 && index.column() == 1) f |= Qt::ItemIsEditable;
    return f;
}

QVariant TableGrid::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) return text(0, section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

}  // namespace tanks
