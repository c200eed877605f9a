#pragma once

#include "tanks/TankNames.h"
#include "tanks/TankRegisterContext.h"

#include <QtWidgets/QDialog>

#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimeEdit;
class QToolButton;

// The tank register window: the deliveries and level checks of one tank over a period, their entry, change and
// deletion, the tank names, the CSV export and the report buttons. Its entry fields are not the input of other
// windows' movements: those fill a tanks::TankMovementInput and call the register themselves.
class TFormStoricoCisterne : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kOneShotArgument = "STORCIST";
    static constexpr const char* kDasRequiredText = "Inserire il numero di DAS!";
    static constexpr const char* kDeliveryStoredText = "Apporto inserito correttamente";
    static constexpr const char* kNoRowText = "ERROR!";

    explicit TFormStoricoCisterne(tanks::TankRegisterContext ctx, QWidget* parent = nullptr);
    ~TFormStoricoCisterne() override;

    // The register of the shown tank and period into the grid (and storicoMovimentiOnline.txt).
    void LoadTankMovements();
    // The movement of the selected row into the entry fields; its index in the register, or -1.
    int LocateSelectedMovement();

    void FormShow();
    void FormHide();
    void BitBtnNuovaStoricoClick();
    void BitBtnApportoInCisternaStoricoClick();
    void BitBtnCorreggiGiacenzaStoricoClick();
    void BitBtnModificaOperazioneClick();
    void BitBtnModificaOperazione2Click();
    void BitBtnEliminaStoricoClick();
    void BitBtnAbbandinaModificheClick();
    void BitBtnEsciClick();
    void StringGridStoricoCisterneClick();
    void MaskEditGiacenzeChange();
    void ComboBoxPeriodoChange();
    void ComboBoxListaCisterneChange();
    void SpeedButtonAggiungiCisternaClick();
    void SpeedButtonModificaListaCisterneClick();
    void SpeedButtonEliminaCisternaClick();
    void SpeedButtonExcelClick();
    // The probe's level at the entry date and time into the quantity field.
    void BitBtnLivDaSondaClick();
    // The tank-history report of the shown tank and period, or the offer of its starting level check.
    void BitBtnReportCisterneClick();
    void BitBtnGiacenzeFineGiornataClick();
    void BitBtnRilevazioneCarichiClick();
    // The probe reports ("LIVELLIMEZZANOTTE", "CARICHI") into the report window, or the probe-detected
    // deliveries into the register ("CARICANOTE").
    // False when the probe history could not be read (told).
    bool BuildTankReportSections(const QString& mode);

    // The tank whose movements are shown (the hidden tank field read as a number, 1 when it is not one).
    int shownTank() const;
    const std::vector<int>& rowIndexes() const { return m_rowIndex; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    bool oneShot() const;
    void setButtons(int newOn, int deliveryOn, int levelOn, int changeOn, int deleteOn);
    void setBrowse(bool browse);
    void enterMovement(bool isDelivery);
    void afterEntered();
    // Tells a name change that failed, that kept another station's change, or that was saved under another number.
    void tellSaved(const platform::Result<tanks::TankNames::Saved>& saved, const QString& number);
    void pumpsOfTank(const QString& key);
    void showNames();
    void setPeriod(QDate from, QDate to);
    void startDateChanged();
    void endDateChanged();
    void selectPeriodEntry(int entry);
    void quantityEdited();
    void quantityLeft();
    void noteEdited(const QString& text);
    void closeAndSave();
    tanks::TankMovementInput entry() const;
    void offerStartingLevelCheck(int tank);

    tanks::TankRegisterContext m_ctx;
    tanks::TankNames m_names;
    std::vector<int> m_rowIndex;
    tanks::HistoryPeriod m_savedPeriod;
    bool m_quiet = false;  // controls set by the window itself: their change handlers stay still

    QComboBox* m_tanks = nullptr;
    QToolButton* m_addName = nullptr;
    QToolButton* m_removeName = nullptr;
    QToolButton* m_renameName = nullptr;
    QLineEdit* m_pumps = nullptr;
    QToolButton* m_excel = nullptr;
    QComboBox* m_periodList = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTableWidget* m_grid = nullptr;
    QLineEdit* m_tankField = nullptr;
    QDateEdit* m_date = nullptr;
    QTimeEdit* m_time = nullptr;
    QLineEdit* m_quantity = nullptr;
    QLineEdit* m_note = nullptr;
    QLineEdit* m_cost = nullptr;
    QWidget* m_entryArea = nullptr;
    QPushButton* m_probe = nullptr;
    QPushButton* m_report = nullptr;
    QCheckBox* m_probeNotes = nullptr;
    QPushButton* m_delivery = nullptr;
    QPushButton* m_level = nullptr;
    QPushButton* m_saveChange = nullptr;
    QPushButton* m_abandon = nullptr;
    QFrame* m_panelNascondi = nullptr;
    QPushButton* m_new = nullptr;
    QPushButton* m_change = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_exit = nullptr;
    QFrame* m_reportArea = nullptr;
    QFrame* m_reportCover = nullptr;
};
