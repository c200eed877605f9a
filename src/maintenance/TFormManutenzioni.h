#pragma once

#include "maintenance/MaintenanceContext.h"
#include "maintenance/MaintenanceRows.h"
#include "maintenance/TXBase.h"

#include <QtCore/QStringList>
#include <QtWidgets/QWidget>

class QCheckBox;
class QComboBox;
class QStringListModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The maintenance list: the deadlines of scadenze.txt checked against the vehicles' counters and today, with
// the options that narrow the list and the buttons that open the editor, the reports and the import. The grid's
// cells (vehicle, deadline as shown, interval, type, mark) are what the editor and the reports read back.
class TFormManutenzioni : public QWidget, public maintenance::MaintenanceRows {
    Q_OBJECT
public:
    explicit TFormManutenzioni(maintenance::MaintenanceContext ctx, QWidget* parent = nullptr);

    // Refreshes the grid for a vehicle filter ("0": all vehicles, the current row kept; a vehicle code: that
    // vehicle's first row current) and returns the number of expired deadlines.
    int LoadMaintenanceList(const QString& filter, bool hideNotExpired) override;
    void SyncVehicleComboWithGridRow();
    void RefreshMaintenanceList();

    // The deadline cells of a data row (0-based) and the grid's current data row.
    QString cell(int column, int row) const override;
    int rowCount() const override;
    int currentRow() const override;
    void setCurrentRow(int row) override;
    bool hideNotExpired() const override;
    // The vehicle entry chosen in ComboBoxAuto; the all-vehicles entry gives message 347's text.
    QString chosenVehicleEntry() const;
    // The list window's copy of ultimadig.txt.
    const QStringList& vehicleCounters() const { return m_counters; }

    void FormCreate();
    void FormShow();
    void ComboBoxAutoChange();
    void MaskEditAnticipoExit();
    void MaskEditKmUltimoExit();
    void BitBtnNuovaClick();
    void BitBtnModificaClick();
    void BitBtnEliminaClick();
    void BitBtnRegistraManutenzioneClick();
    void BitBtnCambioContaKmClick();
    void BitBtnEsciClick();
    void BitBtnReportClick();
    void BitBtnStoricoManutenzioniClick();
    void BitBtnImportaManutenzioniClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void reloadCounters(bool createWhenUnreadable);
    void fillVehicles(bool warnWhenUnreadable);
    void openEditor(int captionMessage);
    void showCounter(const QString& counter);
    QString allVehicles() const;
    void showReport(const QStringList& lines);

    maintenance::MaintenanceContext m_ctx;
    QStringList m_counters;
    maintenance::TXBase m_xbaseDbf;  // XBaseDbf: the old program's tables
    QString m_shownCounter;
    QTableWidget* m_grid = nullptr;
    QComboBox* m_vehicle = nullptr;
    QStringListModel* m_vehicleTexts = nullptr;
    QStringList m_vehicleLines;  // the registry line of each vehicle of the box, after its all-vehicles entry
    QLineEdit* m_counter = nullptr;
    QLabel* m_counterLabel = nullptr;
    QCheckBox* m_expiredOnly = nullptr;
    QCheckBox* m_hideWrong = nullptr;
    QCheckBox* m_selection = nullptr;
    QLineEdit* m_advance = nullptr;
    QLineEdit* m_advanceDays = nullptr;
    QPushButton* m_esci = nullptr;
};
