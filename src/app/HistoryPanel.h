#pragma once

#include "reports/ArchivePanel.h"
#include "reports/ReportRequest.h"
#include "reports/TankHistoryReport.h"
#include "reports/VirPassReport.h"

#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QToolButton;
class QWidget;
class TFormComPort;

namespace app {
class AppContext;

// The history panel `PanelStorico` of the main window and the main window's buttons around the archive: it
// wires the controls that TFormComPort lays out to the panel's rules (reports::panel), fills the report
// request from them, runs `BuildReport` and applies what the report leaves (group selection, pump fields, period
// text). The handlers carry the controls' documented names and run whether the event comes from the user or a
// test.
class HistoryPanel : public QObject {
    Q_OBJECT
public:
    HistoryPanel(AppContext& ctx, TFormComPort& window);

    // `ReportPeriodText` and `CycleAllGroups`.
    const QString& reportPeriodText() const { return m_periodText; }
    bool cycleAllGroups() const { return m_cycleAllGroups; }
    // What the last report left (`LastReportTotals` among it).
    const reports::ReportOutcome& lastOutcome() const { return m_lastOutcome; }

    // The windows that later parts of the program supply: the maintenance list, the tank register.
    std::function<void()> showMaintenance;
    // The tank register window (shown) and its report command, until that window exists.
    std::function<void()> showTankRegister;
    std::function<void()> tankRegisterReport;

    // The request the filter controls describe now.
    reports::ReportRequest request(reports::ReportArchive archive) const;
    // `BuildReport` on the archive with the panel as it stands.
    reports::ReportOutcome runReport(reports::ReportArchive archive);
    // `BuildTankHistoryReport`: the tank register's request, with the period, the pump fields and the export mark
    // as the panel shows them (the register's report command has set them). Its outcome is kept as the last.
    reports::ReportOutcome runTankReport(reports::TankHistoryRequest request);

    // The report window's litres-correction wizard over the last report, and its cloud stock report page.
    void runLitresCorrectionWizard();
    void showCloudStockReport();
    // After the wizard recorded a level check: the tank register window reloads its grid.
    std::function<void()> tankRegisterChanged;

    void SpeedButtonStoricoClick();
    void BitBtnStoricoAnnullaClick();
    void ComboBoxPeriodoChange();
    void DateTimePickerStoricoChange();
    void MaskEditDalMezzoClick();
    void MaskEditAlMezzoClick();
    void MaskEditDalMezzoChange();
    void ComboBoxScegliAutomezzoDropDown();
    void ComboBoxScegliAutomezzoChange(int index);
    void ComboBoxScegliAutistaDropDown();
    void ComboBoxScegliAutistaChange(int index);
    void ComboBoxGruppoEnter();
    void ComboBoxGruppoExit();
    void ComboBoxGruppoAutistiEnter();
    void ComboBoxGruppoAutistiExit();
    void MaskEditStoricoCommessaClick();
    void MaskEditStoricoCommessaExit();
    void MaskEditStoricoCommessaChange();
    void ComboBoxCommessaChange(int index);
    void ComboBoxCommessaDropDown();
    void SpeedButtonModificaListaCommesseClick();
    void MaskEditStoricoPompaClick();
    void MaskEditStoricoPompaChange();
    void ComboBoxListaPompeChange(int index);
    void ComboBoxListaPompeDropDown();
    void SpeedButtonModificaListaPompeClick();
    void BitBtnCronolClick();
    void BitBtnMedieClick();
    void BitBtnCaricoescaricoClick();
    void MaskEditPompacaricoescaricoChange();
    void BitBtnCaricoescaricookClick();
    void BitBtnCaricoescaricoAnnullaClick();
    void SpeedButtonUltimiDatiClick();
    void SpeedButtonEsportaDatiClick();
    // "Importa dati da file": records of a saved file appended to the archive, and the last batch made of them.
    void SpeedButtonImportaDatiClick();
    void BitBtnMedieVirPassClick();
    void SpeedButtonEventiClick();
    void SpeedButtonAutomezziClick();
    void SpeedButtonAutistiClick();
    void SpeedButtonManutenzioniClick();
    void ButtonRifornimentiEsterniClick();
    // The import of external refuelling files; its button stays disabled for the whole run.
    void ButtonImportaRifEsterniClick();
    // A right click opens the layout editor when `EditorTracciati` is "SI".
    void ButtonImportaRifEsterniMouseDown(Qt::MouseButton button);
    void SpeedButtonTelegramClick();
    void SpeedButtonVeveInfoClick();
    void ImageFluvexaClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    template <class W>
    W* control(const char* name) const;
    void connectControls();
    void setPeriod(const reports::panel::Period& p);
    void startReport(reports::panel::ReportButton button);
    void applyOutcome(const reports::ReportOutcome& outcome);
    void choiceDropDown(QComboBox* box, const QString& registryFile);
    void groupEnter(QComboBox* box, const QString& fileName, const QString& cycleText);
    void groupExit(QComboBox* box, const QString& cycleText, bool vehicles);
    void numberedChange(QLineEdit* field, QComboBox* list, const reports::panel::NumberedList& kind);
    void numberedDropDown(QComboBox* list, const reports::panel::NumberedList& kind);
    void numberedEdit(QLineEdit* field, QComboBox* list, const reports::panel::NumberedList& kind, int prompt);
    void openRegistry(QToolButton* button, int caption);
    QString message(int n) const;

    AppContext& m_ctx;
    TFormComPort& m_window;
    QString m_periodText;
    bool m_cycleAllGroups = false;
    bool m_settingDates = false;
    reports::ReportOutcome m_lastOutcome;
    std::optional<reports::TankHistoryRequest> m_lastTankRequest;  // what a rebuild of the tank report runs
    // Runs a report engine over the program's environment and keeps its outcome as the last.
    template <class Run>
    reports::ReportOutcome withEnvironment(Run run);

    QWidget* m_panel = nullptr;
    QComboBox* m_periodo = nullptr;
    QDateEdit* m_from = nullptr;
    QDateEdit* m_to = nullptr;
    QTimeEdit* m_fromTime = nullptr;
    QTimeEdit* m_toTime = nullptr;
    QLineEdit* m_dalMezzo = nullptr;
    QLineEdit* m_alMezzo = nullptr;
    QLineEdit* m_filtraAutista = nullptr;
    QComboBox* m_automezzo = nullptr;
    QComboBox* m_autista = nullptr;
    QComboBox* m_gruppo = nullptr;
    QComboBox* m_gruppoAutisti = nullptr;
    QLineEdit* m_commessa = nullptr;
    QComboBox* m_commesse = nullptr;
    QLineEdit* m_pompa = nullptr;
    QLineEdit* m_pompaA = nullptr;
    QComboBox* m_pompe = nullptr;
    QComboBox* m_prodotto = nullptr;
    QCheckBox* m_medie = nullptr;
    QCheckBox* m_cronologici = nullptr;
    QCheckBox* m_caricoescarico = nullptr;
    QLineEdit* m_pompaCarico = nullptr;
    QLineEdit* m_totIniziale = nullptr;
    QLabel* m_labelData = nullptr;
};

}  // namespace app
