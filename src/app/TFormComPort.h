#pragma once

#include "app/CaptionTable.h"
#include "platform/Result.h"

#include <QtWidgets/QMainWindow>

#include <functional>
#include <memory>
#include <vector>

class QBoxLayout;
class QLabel;
class QStatusBar;

namespace platform {
class SerialPort;
class Timer;
}

namespace app {
class AppContext;
class ConcurrentUseWiring;
class UserLevelWiring;
class SettingsUnits;
class HistoryPanel;
class CommandPanels;
class OnlineDownloadWiring;
class CloudPanelWiring;
class ServiceWiring;
class CardDeskWiring;
class CardEditorPanel;
}

namespace messages {
class NationalSettings;
class NationalSettingsControls;
}

// The main window of winvirfree: the main buttons, the controller command buttons, the work panels that those
// buttons open (tank stock, limits, km block, card enabling, history archive, card desk), the cloud-box account
// panel and the status bar. Every control carries its documented name as objectName.
class TFormComPort : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int kStatusPanels = 7;
    // The caption of a run started with "DEBUG" (or an argument beginning with "*").
    static constexpr const char* kDebugCaption = "********* WINVIRFREE - DEBUG MODE **************";

    explicit TFormComPort(app::AppContext& ctx, QWidget* parent = nullptr);
    ~TFormComPort() override;

    // One step of the start-up. A guarded step runs inside its recovery block: a failure runs `recover` and
    // start-up goes on; a failure of any other step ends the start-up there.
    struct StartupStep {
        QString name;
        std::function<void()> run;
        std::function<void()> recover;
    };

    // The creation handler: the program's start-up, run once right after the constructor.
    void formCreate();
    // The start-up's steps in their fixed order, and the run of such a list.
    std::vector<StartupStep> startupSteps();
    void runStartup(const std::vector<StartupStep>& steps);

    // Start-up steps (the edition and link-file steps are declared below).
    // Concurrent use: the holder of the receiver role, the other-user notice, winvirfree.usr and the check timer.
    void checkSharedFilesAtStart();
    void loadSettings();
    // Concurrent use: this computer takes the receiver role when it is enabled and nobody holds it.
    void takeReceiverRoleAtStart();
    void prepareUidList();
    void checkTemporaryFolder();
    void loadExcludedPumps();
    void migrateOldFiles();
    void loadMessagesAndTexts();
    void loadTankTables();
    void applyDebugArgument();
    void showStartCounters();
    void loadNameLists();
    // User levels: USER when the Windows user stands in us.lmt, with the control states of the level.
    void decideUserLevel();
    void sortRegistryLists();

    // The settings copied from the window's controls and written; the receiver role stays as it is.
    void saveSettings();
    // The same without the box: the caller tells a failure in its own words.
    platform::Status writeSettings();
    // The show handler, run once before the window is first on screen: the decimal separator, the tank window's
    // register button, the single-pump lock, the customer code of the cloud-box editions, the start line of the
    // event log, the start-up lock, the start mode of the first argument, the download markers and the cloud
    // start-up. Ends that a mode asks for take effect after it returns.
    void formShow();
    // The tag reader mode: its notice, the reader of virdesk.ser, then tags read into tag.txt until the program is
    // asked to end or told to terminate; a reader it cannot read with says so and ends the program.
    void tagReaderMode();
    // The destroy handler: settings saved, edition override removed, end of the run logged and written to the
    // concurrent-use files, serial port closed. Runs once, when the program ends.
    void formDestroy();

    // Gives the window its texts from the message table (the caption step of the start-up). A failing row ends
    // the step there without a message; the rows after it keep their design texts.
    app::CaptionResult applyMainWindowTexts();
    // The averages button's caption names the edition's register in TARN TQ55, and the edition is settled after
    // the caption step: each settling gives the button its caption again, unless that step stopped short of it.
    void captionAveragesButton();

    // The two counters of the status bar (panels 0 and 1); n = 0 only shows the count.
    void addReceivedChars(int n);
    void addChecksumErrors(int n);
    int receivedChars() const { return m_receivedChars; }
    int checksumErrors() const { return m_checksumErrors; }

    // "Acquisizione Dati": the download of the controller on the current link.
    void speedButtonAcquisizioneClick();
    // Start-up steps of the customer code, the edition and the stored link choices, in their order.
    // The customer code from its files, first pass (the edition choice reads it).
    void readMachineCodeFiles();
    // The QR pass button shows when the QR program stands in the working folder.
    void qrProgramTest();
    // The edition from the settings, the customer-code ranges, hardware.txt and the argument.
    void chooseEdition();
    // Titles, logos and visible functions of the chosen edition (the reader search of the cloud-box editions).
    void applyEditionLayout();
    // The block of the link files: the old time-out file, the copyright and report titles, the link, the
    // start-up lock test, the customer code's second pass, the window caption, the desk reader and the modem.
    void readStoredLinkFiles();
    // The recovery of that block: the link and the desk reader count as not configured ("0").
    void linkFilesNotConfigured();

    // The one serial port of the program, lent in turn to the controller link, modem, desk reader and terminal.
    platform::SerialPort& serialPort() { return *m_comPort; }
    // The card desk: reading and writing cards, the desk template, the desk reader search.
    app::CardDeskWiring& cardDesk() { return *m_cardDesk; }

    QString statusPanelText(int panel) const;
    void setStatusPanelText(int panel, const QString& text);

    // The check timer, the covering panel and the receiver block; the user level and its switches.
    app::ConcurrentUseWiring& concurrentUse() { return *m_concurrentUse; }
    app::UserLevelWiring& userLevel() { return *m_userLevel; }
    // The history panel and the archive buttons.
    app::HistoryPanel& historyPanel() { return *m_historyPanel; }
    // The controller command buttons and their panels.
    app::CommandPanels& commandPanels() { return *m_commandPanels; }
    // The online download button and the check timer's automatic download.
    app::OnlineDownloadWiring& onlineDownload() { return *m_onlineDownload; }
    // The cloud box panel: activation, links, portal and the two cloud downloads.
    app::CloudPanelWiring& cloudPanel() { return *m_cloudPanel; }
    // The close-time service check, the connection test, the help mail and the SIM report.
    app::ServiceWiring& service() { return *m_service; }
    // The card editor (PanelVirdesk): the showing of a card and the handlers of its fields.
    app::CardEditorPanel& cardEditor() { return *m_cardEditor; }

    // Path of winvirfree.ini, set by the settings step of the start-up.
    QString settingsFilePath;

protected:
    // Closing the main window ends the program, whatever other window is still open.
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // The keys a settings save found changed by another station too: logged and told.
    void tellSettingsConflicts();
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
    QBoxLayout* buildHiddenLists();
    QWidget* buildMessagePanel();
    void connectControllerLink();

    void copySettingsToControls();
    void copyControlsToSettings();
    void giveUpReceiverRoleAtEnd();
    void buildCopyrightTitles();
    // Start-up files there that could not be read (their paths and the system's reasons): told in the log and a box.
    void tellUnread(const QStringList& texts);
    void readLinkChoice();
    void testStartupLock();
    void settleMachineCode();
    void buildWindowCaption();
    void readDeskReaderKind();
    void readModemChoice();

    app::AppContext& m_ctx;
    bool m_vireoLayout = true;
    bool m_averagesCaptioned = false;
    bool m_shownOnce = false;
    bool m_settingsLoaded = false;
    bool m_destroyed = false;
    platform::SerialPort* m_comPort = nullptr;
    app::CardDeskWiring* m_cardDesk = nullptr;
    std::unique_ptr<app::SettingsUnits> m_units;
    std::unique_ptr<messages::NationalSettings> m_nationalSettings;
    messages::NationalSettingsControls* m_nationalControls = nullptr;
    int m_receivedChars = 0;
    int m_checksumErrors = 0;
    QLabel* m_statusPanels[kStatusPanels] = {};
    QLabel* m_panelMessaggi = nullptr;
    platform::Timer* m_timerCheckEvent = nullptr;
    app::ConcurrentUseWiring* m_concurrentUse = nullptr;
    app::UserLevelWiring* m_userLevel = nullptr;
    app::HistoryPanel* m_historyPanel = nullptr;
    app::CommandPanels* m_commandPanels = nullptr;
    app::OnlineDownloadWiring* m_onlineDownload = nullptr;
    app::CloudPanelWiring* m_cloudPanel = nullptr;
    app::ServiceWiring* m_service = nullptr;
    app::CardEditorPanel* m_cardEditor = nullptr;
};
