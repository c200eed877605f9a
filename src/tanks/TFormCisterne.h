#pragma once

#include "tanks/TankWindowContext.h"

#include <QtWidgets/QDialog>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTextEdit;
class QToolButton;

// The tank window: the stock of the chosen tank, deliveries and corrections, the pump assignment editor, the
// register and terminal buttons, the cloud-box probe levels and the online tank grid.
class TFormCisterne : public QDialog {
    Q_OBJECT
public:
    explicit TFormCisterne(tanks::TankWindowContext ctx, QWidget* parent = nullptr);

    void FormShow();
    void FormHide();
    void ComboBoxNumCisterneChange();
    void BitBtnApportoInCisternaClick();
    void BitBtnModificaClick();
    void BitBtnStoricoCisterneClick();
    void BitBtnZuSensorClick();
    void BitBtnTabellaTaraturaClick();
    void SpeedButtonPompeCisterneClick();
    void ComboBoxAbbinaPompeCisterneChange();
    void ComboBoxAbbinaProdottiPompeChange();
    void BitBtnGiacOkClick();
    void BitBtnCancelGiacClick();
    // The probe readings and logical stocks of the cloud box into the memo and the stock table; runs with the
    // window hidden as well.
    void RefreshCloudBoxLevels();

    // The online tank list into the grid; the grid keeps its rows when the service lists nothing.
    void LoadOnlineTankList();
    // Sorts the grid's rows on a column and marks its header.
    void SortTankGrid(int column, bool descending);
    void StringGridCisterneClick(int row, int column);
    // The grid's rows below the header, as texts.
    QList<QStringList> gridRows() const;
    void setGridRows(const QList<QStringList>& rows);

    bool assignmentMode() const;
    int currentTank() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void setNoCist(bool shown);
    void endAssignmentMode();
    // Saves the pump tables; a failure is told with its file and reason. False then.
    bool savePumpTables(bool withTanks);
    void showProductOfTank();
    int currentPump(int fallback) const;
    void stockChanged(bool isDelivery);

    tanks::TankWindowContext m_ctx;
    bool m_quiet = false;

    QLabel* m_title = nullptr;
    QComboBox* m_tanks = nullptr;
    QLabel* m_pumpLabel = nullptr;
    QComboBox* m_pumps = nullptr;
    QComboBox* m_products = nullptr;
    QToolButton* m_assign = nullptr;
    QWidget* m_stockArea = nullptr;
    QLineEdit* m_hidden = nullptr;
    QLineEdit* m_visible = nullptr;
    QPushButton* m_delivery = nullptr;
    QPushButton* m_correction = nullptr;
    QFrame* m_noCist = nullptr;
    QPushButton* m_register = nullptr;
    QPushButton* m_terminal = nullptr;
    QPushButton* m_table = nullptr;
    QPushButton* m_ok = nullptr;
    QPushButton* m_cancel = nullptr;
    QTableWidget* m_grid = nullptr;
    QTextEdit* m_memo = nullptr;
};
