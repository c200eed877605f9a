#pragma once

#include "app/CaptionTable.h"

#include <QtWidgets/QMainWindow>

class QLabel;
class QStatusBar;

namespace platform {
class Timer;
}

namespace app {
class AppContext;
class HistoryPanel;
}

// The main window of winvirfree: the main buttons, the controller command buttons, the work panels that those
// buttons open (tank stock, limits, km block, card enabling, history archive, card desk), the cloud-box account
// panel and the status bar. Every control carries its documented name as objectName.
class TFormComPort : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kStatusPanels = 7;

    explicit TFormComPort(app::AppContext& ctx, QWidget* parent = nullptr);
    ~TFormComPort() override;

    // The creation handler: the program's start-up, run once right after the constructor.
    void formCreate();

    // Gives the window its texts from the message table (the caption step of the start-up). A failing row ends
    // the step there without a message; the rows after it keep their design texts.
    app::CaptionResult applyMainWindowTexts();

    // The two counters of the status bar (panels 0 and 1); n = 0 only shows the count.
    void addReceivedChars(int n);
    void addChecksumErrors(int n);
    int receivedChars() const { return m_receivedChars; }
    int checksumErrors() const { return m_checksumErrors; }

    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString& text);

    // The history panel and the archive buttons.
    app::HistoryPanel& historyPanel() { return *m_historyPanel; }

    // Path of winvirfree.ini, set by the settings step of the start-up.
    QString settingsFilePath;

protected:
    // Closing the main window ends the program, whatever other window is still open.
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    QWidget* buildTopBar();
    QWidget* buildMainButtons();
    QWidget* buildCommandPanel();
    QWidget* buildCloudPanel();
    QWidget* buildWorkArea();
    QWidget* buildPanelGiacenze();
    QWidget* buildPanelLimita();
    QWidget* buildPanelSblocco();
    QWidget* buildPanelInserimento();
    QWidget* buildPanelStorico();
    QWidget* buildPanelVirdesk();
    QWidget* buildPanelAutomezzi();
    QWidget* buildPanelAutisti();
    QWidget* buildPanelScaricoDati();
    QWidget* buildPanelProg800();
    QWidget* buildPanelDisabilitaAutomezzi();
    QWidget* buildPanelPreselezione();
    QWidget* buildPanelLetturaCarta();
    void buildStatusBar();
    void buildHiddenLists();

    app::AppContext& m_ctx;
    int m_receivedChars = 0;
    int m_checksumErrors = 0;
    QLabel* m_statusPanels[kStatusPanels] = {};
    platform::Timer* m_timerCheckEvent = nullptr;
    app::HistoryPanel* m_historyPanel = nullptr;
};
