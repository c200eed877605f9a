#pragma once

#include "tanks/LevelTable.h"

#include <QtCore/QAbstractTableModel>
#include <QtCore/QString>

#include <array>
#include <optional>

namespace tanks {

// The table editor's grid as a model: row 0 is the header ("CM", "LITRI"), row r (1 to 499) is centimetre r with
// column 0 holding r as three digits and column 1 the litres as text. Writers leave column 1 in several text
// forms; readers take it trimmed as a whole number, and a text that is not a number counts as 0.
class TableGrid final : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kRows = 500;  // the header row and 1 to 499 cm
    static constexpr int kLastRow = kRows - 1;

    explicit TableGrid(QObject* parent = nullptr);

    QString text(int row, int column) const;
    void setText(int row, int column, const QString& text);
    void setHeader(const QString& levelCaption, const QString& litresCaption);
    // Column 1 of a row: nothing when it is not a number.
    std::optional<int> number(int row) const;
    // Column 1 of a row as the readers take it: 0 when it is not a number.
    int litres(int row) const { return number(row).value_or(0); }
    // Column 1 of a row as a plain whole number.
    void setLitres(int row, int litres) { setText(row, 1, QString::number(litres)); }
    // Column 1 of rows `fromRow` to 499 back to "00000", rows with no litres: no part of a table.
    void clearLitres(int fromRow = 1);
    // The table's last row: the last one holding litres, 0 when none does. The rows after it are no part of the
    // table; a row of 0 litres before it (a first centimetre under one litre) is part of the table like any other.
    int lastTableRow() const;

    // Whether column 1 of rows 1 to 499 may be edited in a view.
    void setEditable(bool on) { m_editable = on; }
    bool editable() const { return m_editable; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static bool valid(int row, int column) { return row >= 0 && row < kRows && (column == 0 || column == 1); }
    std::array<std::array<QString, 2>, kRows> m_cells;
    bool m_editable = false;
};

}  // namespace tanks
