#pragma once

#include "companion/BuiltInCodes.h"
#include "companion/CompanionService.h"
#include "companion/CompanionSession.h"
#include "companion/CompanionSettings.h"
#include "companion/RefuellingDownload.h"
#include "companion/RemoteCommands.h"
#include "companion/RemoteTanks.h"
#include "companion/WebLogin.h"
#include "companion/StartupFiles.h"
#include "messages/MessageTable.h"
#include "online/OnlineClient.h"
#include "online/OnlineHosts.h"
#include "online/OnlineSecrets.h"
#include "platform/Result.h"
#include "shell/ExcludedPumps.h"
#include "shell/Services.h"

#include <QtWidgets/QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace companion {

class TAboutBox;

// What the program entry hands the main window besides the services.
struct FormOptions {
    QString secondArgument;                // the command of the "COMANDO" mode
    QString programFolder;                 // where the running program lies (the main program may lie there)
    online::OnlineHosts hosts;
    online::OnlineSecrets secrets;
};

// The companion's main window: a header with the host list, code and pump, a column of action buttons, and the
// output area over which the three work panels open. It owns the companion's program-wide values (message
// table, settings, start tables, edition, session); the logic lives in the classes it calls.
class THttpTestForm : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* kTitle = "VireoOnLine";
    using Printer = std::function<platform::Status(const QStringList& lines, const QString& title)>;

    THttpTestForm(const shell::Services& services, FormOptions options, QWidget* parent = nullptr);
    ~THttpTestForm() override;

    // Creation handler: italiano.vol written and loaded, control texts, the edition of hardware.txt.
    void formCreate();
    // The start-up: settings (first show), hidden view, files, customer code, connection, modes, focus.
    void formShow();
    // The close step: settings, the start line to the service, the export hook.
    void formClose();

    // Action buttons on or off while a request or a panel holds the window.
    void setActionButtonsEnabled(bool on);

    // Handlers named as the window's events.
    void codMacEditChange();
    void editPasswordChange();
    void bitBtn1Click();
    void comboBoxHostChange(int index);
    void speedButtonLinguaClick();
    void listBoxLinguaClick(const QString& fileName);
    void speedButtonStampanteClick();
    void speedButton1Click();
    void speedButtonVeveInfoClick();
    // Remote commands and web access
    int inviaComandoModem(const QString& command);
    void maskEditPompaChange();
    void buttonDisabilitaClick();
    void bitBtnAnnullaClick();
    void buttonSbloccoClick();
    void bitBtnAnnullaSbloccoClick();
    void sendCardCommand(const QString& letters);
    void sendPanelCommand(QWidget* panel, const QString& command);
    void buttonWebServerClick();
    void image1DblClick();
    // Remote tank stock and service reports
    bool listaCisterne();
    void aggiornaMaskCisterna();
    void chiudiMaskCisterna();
    void buttonGiacenzeClick();
    void buttonRapportoCisterneClick();
    bool aggiornaGiacenza(const QString& command, const QString& litres);
    void bitBtnEditCisterneClick();
    void buttonEsitiClick();
    void buttonImpiantiClick();
    void bitBtnRapportoCarichiClick();
    // The PC's short date format of the stock-change report's period.
    void setShortDateFormat(const QString& format) { m_shortDateFormat = format; }

    // The refuelling download of the online service, and the same without boxes (SilentMode).
    void getButtonClick();
    void downloadSilently();
    // The records the downloads left in rifoonline.dat to VIREO.CSV, with the pumps' starting totals.
    void exportOnlineCsv();

    const messages::MessageTable& messages() const { return m_messages; }
    const CompanionSettings& settings() const { return m_settings; }
    const QString& edition() const { return m_edition; }
    CompanionSession& session() { return *m_session; }
    const PumpStartTotals& startTotals() const { return m_startTotals; }
    const shell::ExcludedPumps& excludedPumps() const { return m_excluded; }
    const QStringList& mobileTankList() const { return m_mobileTanks; }
    int timeOutMs() const { return m_settings.timeOutMs(); }
    void setPrinter(Printer printer) { m_print = std::move(printer); }
    TAboutBox* aboutBox() const { return m_aboutBox; }
    void createAboutBox();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildControls();
    void loadSettings();
    void storeSettings();
    // The controls into the settings, and the settings into vironline.ini; a failure (with the file and the reason)
    // and every conflict told.
    void saveSettings(bool withZuboxKdx);
    void setMachineCode(const QString& code);
    void checkMainProgram();
    void runMode();
    void unattendedDownload();
    void clearOutput();
    void runReport(const QStringList& title, const QString& url, const char* fileName,
                   const std::function<QStringList(const QStringList&)>& build);
    QString chosenTankName() const;
    QString upperArgument() const { return m_services.programArgument.toUpper(); }
    // SCARICO, AGGDATA or COMANDO: nobody is at the window, and the run ends by itself.
    bool unattendedRun() const;
    online::OnlineConfig onlineConfig() const;

    const shell::Services& m_services;
    FormOptions m_options;
    messages::MessageTable m_messages;
    BuiltInCodes m_codes;
    CompanionSettings m_settings;
    PumpStartTotals m_startTotals;
    shell::ExcludedPumps m_excluded;
    QStringList m_mobileTanks;
    platform::Status m_mobileTanksRead = platform::success();  // a list read in part is not used
    QString m_edition = QStringLiteral("Vireo");
    bool m_settingsLoaded = false;
    std::unique_ptr<online::OnlineClient> m_client;
    std::unique_ptr<CompanionSession> m_session;
    std::unique_ptr<RemoteCommands> m_commands;
    std::unique_ptr<WebLogin> m_web;
    std::unique_ptr<StockChange> m_stock;
    std::unique_ptr<RefuellingDownload> m_download;
    std::unique_ptr<CompanionService> m_service;
    bool m_silentMode = false;
    QStringList m_tankRows;
    QStringList m_tankNames;
    QStringList m_tankNamesListed;  // the names as the last tank list gave them
    QStringList m_namesFile;
    QString m_shortDateFormat;
    Printer m_print;
    TAboutBox* m_aboutBox = nullptr;

    // Header
    QPushButton* m_buttonWebServer;
    QComboBox* m_comboBoxHost;
    QPushButton* m_speedButtonStampante;
    QPushButton* m_speedButton1;
    QLineEdit* m_maskEditCodVireo;
    QLineEdit* m_maskEditPompa;
    QLineEdit* m_editPassword;
    QPushButton* m_speedButtonLingua;
    QListWidget* m_listBoxLingua;
    // Logos
    QLabel* m_image1;
    QLabel* m_image2;
    QLabel* m_image3;
    QFrame* m_bevel1;
    QFrame* m_bevel7;
    // Action buttons
    QPushButton* m_getButton;
    QPushButton* m_buttonCorreggeData;
    QPushButton* m_buttonDisabilita;
    QPushButton* m_buttonGiacenze;
    QPushButton* m_buttonSblocco;
    QPushButton* m_buttonEsiti;
    QPushButton* m_buttonRapportoCisterne;
    QPushButton* m_buttonImpianti;
    QPushButton* m_speedButtonVeveInfo;
    // Output area and what lies behind it
    QPlainTextEdit* m_documentMemo;
    QPlainTextEdit* m_documentMemoStampa;
    QPlainTextEdit* m_displayMemo;
    QLineEdit* m_urlEdit;
    QLineEdit* m_proxyHostEdit;
    QLineEdit* m_proxyPortEdit;
    QLineEdit* m_proxyUsernameEdit;
    QLineEdit* m_proxyPasswordEdit;
    QPushButton* m_bitBtn1;
    QLineEdit* m_dataEdit;
    QLineEdit* m_dateTimeEdit;
    QLineEdit* m_codMacEdit;
    QLineEdit* m_dalRecordEdit[4];
    // Panels
    QWidget* m_panelInserimento;
    QWidget* m_panelSblocco;
    QWidget* m_panelGiacenze;
    QLineEdit* m_maskEditNumero;
    QComboBox* m_comboBoxNomiCisterne;
    QComboBox* m_comboBoxListaCisterne;
    QComboBox* m_comboBoxFileCisterne;
    QLineEdit* m_maskEditCist1Read;
    QLineEdit* m_maskEditGiacDaSonda1;
    QLineEdit* m_maskEditCist1Write;
    QLabel* m_labelNumPompa;
    QLabel* m_labelID;
    QLabel* m_labelSonda;
    QLabel* m_labelDataAgg;
    QDateEdit* m_dateTimePickerDa;
    QDateEdit* m_dateTimePickerA;
    QPushButton* m_bitBtnEditCisterne;
};

}  // namespace companion
