#pragma once

#include "messages/MessageTable.h"
#include "tanks/LevelTable.h"
#include "tanks/TableGrid.h"
#include "tanks/TankGeometry.h"

#include <QtWidgets/QFrame>

class QLabel;
class QLineEdit;
class QRadioButton;

namespace tanks {

// The table editor's dimensions panel (PanelZusDimensioni): the tank's shape, its three dimensions in
// millimetres with their up/down buttons, the capacity and the litres at a test level, and "Genera Tabella",
// which writes the generated table into the editor's grid and working table.
class TankDimensionsPanel final : public QFrame {
    Q_OBJECT
public:
    TankDimensionsPanel(const messages::MessageTable& messages, TableGrid& grid, GaugeTable& table,
                        QWidget* parent = nullptr);

    TankDimensions dimensions() const;
    int testLevel() const;

    // "Crea da dimensioni": shows the panel with its preview up to date.
    void open();
    void RadioGroupTipoCisternaClick();
    void MaskEditZusXChange();
    void MaskEditZusYChange();
    void UpdateGeometryPreview();
    void ButtonZusGeneraDaDimClick();
    void ButtonZusGeneraAnnullaClick() { hide(); }

private:
    QLineEdit* addField(const char* name, const char* upDownName, int row, QLabel* label);
    static int value(const QLineEdit* field);
    void setTestLevel(int mm);
    void setLabels();

    const messages::MessageTable& m_messages;
    TableGrid& m_grid;
    GaugeTable& m_table;
    QRadioButton* m_shapes[3] = {};
    QLabel* m_labels[3] = {};
    QLineEdit* m_x = nullptr;
    QLineEdit* m_y = nullptr;
    QLineEdit* m_z = nullptr;
    QLineEdit* m_test = nullptr;
    QLineEdit* m_capacity = nullptr;
    QLineEdit* m_testLitres = nullptr;
    bool m_settingTest = false;
};

}  // namespace tanks
