#pragma once

#include "platform/Clock.h"
#include "tanks/GaugeProtocol.h"
#include "tanks/LevelTable.h"
#include "tanks/PulseModule.h"
#include "tanks/TerminalContext.h"

#include <QtWidgets/QDialog>

#include <QtCore/QList>
#include <QtCore/QPointer>

#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QTableView;

class TFormTerminalTableEditor;

namespace tanks {
class TableGrid;
class TankDimensionsPanel;
}

// The device terminal: a serial console for the controller with the pulse I/O modules' configuration panel, the
// level gauge's view and the calibration-table editor (TFormTerminalTableEditor, which it owns). Its members are
// spread by concern: TFormTerminalConsole.cpp, TFormTerminalPulse.cpp, TFormTerminalGauge.cpp and
// TFormTerminalGaugeSettings.cpp. Its mode is its caption when it is shown (the console
// caption, message 1463 for the table editor, 1464 for the gauge tool); every hide hands the serial line back
// and restores the console caption.
class TFormTerminal : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kConsoleCaption = "Terminal Windows";

    explicit TFormTerminal(tanks::TerminalContext ctx, QWidget* parent = nullptr);
    ~TFormTerminal() override;

    enum class Mode { Console, TableEditor, Gauge };
    Mode mode() const;

    void FormCreate();
    void FormShow();
    void FormHide();
    // Not while an exchange or a gauge search holds the line: the window would be gone and the port kept.
    void ButtonEsciClick() {
        if (!m_busy) hide();
    }
    void SendConsoleCommand();
    void ButtonBloccoClick();
    void ComboBoxPortaChange();
    void ComboBoxBaudRateChange();
    void SpeedButtonLogZulevelClick();
    bool ReadPulseModuleParameters();
    bool WritePulseModuleParameters();
    void ButtonZBLeggiClick();
    void ButtonZBscriviClick();
    void ButtonZBvarianumClick();
    void ButtonBroadcastClick();

    // The level gauge: the exchange, discovery and the readers of its view.
    QByteArray SendGaugeCommand(QByteArrayView payload);
    void RebootGauge();
    void ShowGaugeNotFound();
    bool DetectGauge();
    bool ProbeGaugePorts();
    bool ReadGaugeParameters();
    bool ReadGaugeStatus();
    bool ReadGaugeTable();
    void ButtonZusRilevaClick();
    void ButtonAggiornaLivelloClick();
    void TimerAggiornaLivelloTimer();
    platform::Timer& levelTimer() { return *m_timer; }

    // The gauge's settings: each write is followed by a detection.
    void MaskEditZusNumeroClick();
    void MaskEditZusLivelloClick();
    void MaskEditZusTemperaturaClick();
    void MaskEditZusRilevazioniClick();
    void ButtonZusRele1Click();
    void ButtonZusRele2Click();
    void ComboBoxRel1Change();
    void ComboBoxRel2Change();
    void ButtonDensitaClick();
    void ButtonSnSondaClick();

    // An exchange on the line is running (its waits let other events through).
    bool busy() const { return m_busy; }
    // "Trasferisci al ZuLevel" of the table editor's panel: the grid's table to the gauge.
    void ButtonZusTrasferisciAlZusensorClick();

    // The table being edited (the grid StringGridTabella shows) and the working table, for the run.
    tanks::TableGrid& tableGrid() { return *m_tableGrid; }
    tanks::GaugeTable& gaugeTable() { return m_gaugeTable; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    // Disables every control that starts an exchange while one runs, and gives each its state back at the end.
    class Exchange;
    void buildControls();
    void settleSize();
    void buildConsole(QWidget* area);
    void buildPulsePanel(QWidget* area);
    void buildGaugeView(QWidget* area);
    void buildEditorPanel(QWidget* area);
    // Makes the table editor over the grid and the editor panel.
    void connectTableEditor();
    void connectGaugeSettings();
    // One setting of the table of writes: input box, range, payload, restart on success.
    struct GaugeSetting {
        QString title, prompt, value;
        int lowest = 0, highest = 0;
        std::function<QByteArray(int)> payload;
        bool reboot = false;
    };
    void writeGaugeSetting(const GaugeSetting& setting);
    bool sendGaugeWrite(const QByteArray& payload);
    void writeRelay(int relay);
    void relayUnitChanged(int relay);
    // The relay unit boxes as the flags byte sets them (bit 2 relay 1, bit 3 relay 2), without a switch.
    void showRelayUnits(int flags);
    // Something the gauge was not read into is told, with the way to read it again ("Rileva Zu-Level" shown).
    void tellReadAgain(const QString& what);
    void searchDensity();
    void setCellEditing(bool on);
    QString msg(int n) const { return m_ctx.messages.text(n); }
    void wait(int ms) { platform::Wait(m_ctx.services.clock, ms); }
    void message(const QString& text) { m_ctx.services.dialogs.showMessage(text); }
    void portFailed();
    // Close, name, DTR, read time-out, speed, open, 500 ms, CR, reset, 500 ms; the open's status.
    platform::Status reopenConsole(int baud, bool storePort);
    void addMemoLine(const QString& text);
    void showBanner(const QString& text);
    void setField(const char* name, const QString& text);
    QString fieldText(const char* name) const;
    // A module's record reply into the panel; the message of a failure.
    bool takePulseReply(const tanks::pulse::ModuleLine::Result& r);

    tanks::TerminalContext m_ctx;
    bool m_busy = false;
    // The parameter fields hold the block the latest detection read whole from the gauge it found. A write built
    // on them (a relay's unit, one bit of the flags byte sent whole) needs it.
    bool m_parametersRead = false;
    QList<QPointer<QWidget>> m_exchangeControls;
    platform::Timer* m_timer = nullptr;
    std::unique_ptr<tanks::gauge::GaugeLine> m_gauge;

    // Console.
    QComboBox* m_portBox = nullptr;
    QComboBox* m_baudBox = nullptr;
    QPlainTextEdit* m_memo = nullptr;
    QLineEdit* m_command = nullptr;
    QPushButton* m_send = nullptr;
    QPushButton* m_lock = nullptr;
    QPushButton* m_loadFromFile = nullptr;

    // Pulse I/O module panel.
    QLineEdit* m_zbNumber = nullptr;
    QLineEdit* m_zbPump = nullptr;
    QLineEdit* m_zbImpulses = nullptr;
    QLineEdit* m_zbStart = nullptr;
    QLineEdit* m_zbEnd = nullptr;
    QCheckBox* m_zbNozzle = nullptr;
    QCheckBox* m_zbProbe = nullptr;
    QCheckBox* m_zbCalibration = nullptr;
    QLineEdit* m_zbCompany = nullptr;
    QLineEdit* m_zbProduct = nullptr;

    // Gauge view and table editor; the console's controls, which the gauge view replaces.
    QWidget* m_consoleArea = nullptr;
    QFrame* m_sensorPanel = nullptr;
    QLabel* m_messagePanel = nullptr;
    QFrame* m_editPanel = nullptr;
    tanks::TankDimensionsPanel* m_dimensionsPanel = nullptr;
    QStackedWidget* m_tableArea = nullptr;  // the table, or the dimensions panel over it
    QPushButton* m_transfer = nullptr;
    QPushButton* m_smsButton = nullptr;
    tanks::GaugeTable m_gaugeTable;
    tanks::TableGrid* m_tableGrid = nullptr;
    QTableView* m_grid = nullptr;
    // Goes before the child widgets do (the focus moves as they go).
    std::unique_ptr<TFormTerminalTableEditor> m_tableEditor;
};
