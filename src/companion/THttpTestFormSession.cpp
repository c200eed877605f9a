// The companion window's start-up and close (creation, settings, modes, downloads, the export) and its header's
// handlers (code, password, host, language, print, copy).
#include "companion/THttpTestForm.h"

#include "companion/CompanionCaptions.h"
#include "companion/CompanionMessages.h"
#include "messages/MessageFile.h"
#include "online/OnlineCsvExport.h"
#include "platform/Printer.h"
#include "platform/TextFile.h"
#include "platform/WriterLock.h"
#include "shell/Edition.h"
#include "shell/Notices.h"
#include "tanks/MobileTanks.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

#include <optional>

namespace companion {

namespace {

constexpr int kNotInMainFolder = 10;
constexpr int kPrintedOn = 56;
constexpr int kCannotPrint = 57;
constexpr int kCopied = 58;
constexpr int kError = 59;
constexpr int kLanguageChanged = 60;

}  // namespace

// The message texts come first: the built-in file is written to the folder, the table is loaded,
// and only then are the captions set from it. The hardware file is read after them and may still
// replace the logo and the window title.
void THttpTestForm::formCreate() {
    // A file at the name that may not be written is told and left; the run goes on with its own copy of the texts.
    std::optional<messages::OwnMessageCopy> own;
    if (const auto written = writeBuiltInMessageFile(m_services.folder); !written.ok()) {
        m_services.dialogs.showMessage(messages::unwrittenMessageFileText(written.error()));
        // The copy is held by a variable outside this block, so it still exists when
        // loadMessageTable is given its path below.
        own.emplace(builtInMessageFile());
        // The request does not leave this method: the table, the captions and the hardware file
        // are still handled before the run ends.
        if (own->path().isEmpty()) m_services.end.request();
    }
    loadMessageTable(m_messages, m_services.folder, m_services.dialogs, m_services.end, m_services.programArgument,
                     own ? own->path() : QString());
    applyCaptions(*this, m_messages);
    QStringList unread;
    const auto hardware = shell::readHardwareFile(m_services.folder, &unread);
    for (const QString& text : unread) m_services.dialogs.showMessage(text);
    if (hardware) {
        m_edition = *hardware;
        if (m_edition != QLatin1String("Vireo")) {
            m_image1->hide();
            m_image2->show();
            setWindowTitle(m_edition + QStringLiteral(" On Line"));
        }
    }
}

// Built from the fields as they stand now, not from m_settings, so a proxy just typed counts
// before it is saved.
online::OnlineConfig THttpTestForm::onlineConfig() const {
    online::OnlineConfig c;
    c.machineCode = m_maskEditCodVireo->text();
    // No proxy typed: the system's own (the proxy environment variables), as "Proxy (auto)" of the main program.
    c.proxyAuto = m_proxyHostEdit->text().trimmed().isEmpty();
    c.proxyHost = m_proxyHostEdit->text();
    c.proxyPort = m_proxyPortEdit->text();
    c.proxyUser = m_proxyUsernameEdit->text();
    c.proxyPassword = m_proxyPasswordEdit->text();
    return c;
}

// Loads m_settings and copies it into the fields, from which storeSettings takes it back. formShow
// calls it once, so a later show keeps what the user typed.
void THttpTestForm::loadSettings() {
    m_settings = CompanionSettings::load(m_services.folder);
    // The run goes on with the defaults; the file is told once here, not again by each save it refuses.
    if (!m_settings.unread.ok())
        shell::tellFileFailure(m_services, platform::namingFile(m_services.folder.find(QLatin1String(CompanionSettings::kFileName)),
                                                                platform::refusedRewrite(m_settings.unread.error())));
    m_proxyHostEdit->setText(m_settings.proxyHost);
    m_proxyPortEdit->setText(m_settings.proxyPort);
    m_dataEdit->setText(m_settings.data);
    m_dateTimeEdit->setText(m_settings.dateTime);
    m_codMacEdit->setText(m_settings.codMac);
    m_proxyPasswordEdit->setText(m_settings.proxyPw);
    m_proxyUsernameEdit->setText(m_settings.proxyUser);
    // The ids go in after the machine code, because codMacEditChange sets the first three to
    // zeros; filled earlier, the stored ids would be lost.
    for (int i = 0; i < 4; ++i) m_dalRecordEdit[i]->setText(m_settings.ultimoId[i]);
    m_maskEditPompa->setText(m_settings.pompa);
    // "00" stands for no pump filter. With pompa "01" and filtraPompa "03" the field shows "03"
    // and is locked, and storeSettings then takes "03" as pompa.
    if (m_settings.filtraPompa != QLatin1String("00")) {
        m_maskEditPompa->setText(m_settings.filtraPompa);
        m_maskEditPompa->setReadOnly(true);
    }
}

// Only copies the fields into m_settings; the file is written by saveSettings. Values without a
// field here, such as filtraPompa and numAutiHex, stay as loaded.
void THttpTestForm::storeSettings() {
    m_settings.url = m_urlEdit->text();
    m_settings.proxyHost = m_proxyHostEdit->text();
    m_settings.proxyPort = m_proxyPortEdit->text();
    m_settings.data = m_dataEdit->text();
    m_settings.dateTime = m_dateTimeEdit->text();
    m_settings.codMac = m_codMacEdit->text();
    m_settings.proxyPw = m_proxyPasswordEdit->text();
    m_settings.proxyUser = m_proxyUsernameEdit->text();
    for (int i = 0; i < 4; ++i) m_settings.ultimoId[i] = m_dalRecordEdit[i]->text();
    m_settings.pompa = m_maskEditPompa->text();
}

// The fields are taken into m_settings before the write, so an export that follows works with the
// current values.
void THttpTestForm::saveSettings(bool withZuboxKdx) {
    storeSettings();
    QStringList conflicts;
    if (const auto saved = m_settings.save(m_services.folder, withZuboxKdx, &conflicts); !saved.ok() && m_settings.unread.ok())
        shell::tellFileFailure(m_services, platform::namingFile(m_services.folder.find(QLatin1String(CompanionSettings::kFileName)),
                                                                saved.error()));
    // A key another station changed too since this run read it: the user learns which one kept whose value.
    for (const QString& c : conflicts) m_services.log.logEvent(shell::EventLog::Errors, c);
    if (!conflicts.isEmpty()) shell::tell(m_services, conflicts.join(QLatin1Char('\n')));
}

void THttpTestForm::checkMainProgram() {
    if (!mainProgramPresent(m_services.folder, m_options.programFolder))
        m_services.dialogs.showMessage(m_messages.text(kNotInMainFolder));
}

// Leaves m_codMacEdit untouched when the code is the same, since codMacEditChange would zero the
// first three ids and drop the session key.
void THttpTestForm::setMachineCode(const QString& code) {
    // Codes compare as numbers: "1234" stored and 1234 from the template are one code, and the ids stay.
    bool isNumber = false;
    const int current = m_codMacEdit->text().trimmed().toInt(&isNumber);
    const bool same = isNumber ? current == code.toInt() : m_codMacEdit->text() == code;
    if (!same) m_codMacEdit->setText(code);
    // Copied from the field, not from the argument: with "0123" in the field and 123 given, both
    // fields show "0123".
    m_maskEditCodVireo->setText(m_codMacEdit->text());
}

// The first show fills the fields from the settings; each show then reads the lists and the
// machine code before runMode, because an unattended download runs inside that call and needs all
// of them. The focus is set last, when the buttons that the code hides are known.
void THttpTestForm::formShow() {
    if (!m_settingsLoaded) {
        m_settingsLoaded = true;
        // The first host of the list is the starting one, and the session gets the same base as
        // the field, since getButtonClick takes its base from the field.
        m_urlEdit->setText(m_comboBoxHost->itemText(0) + QStringLiteral("/vol/"));
        m_session->setBase(m_urlEdit->text());
        loadSettings();
        m_maskEditCodVireo->setText(m_codMacEdit->text());
    }
    if (upperArgument() == m_codes.hiddenViewArgument.toUpper()) {
        m_displayMemo->show();
        m_codMacEdit->setReadOnly(false);
        for (QLineEdit* e : m_dalRecordEdit) {
            e->setReadOnly(false);
            e->show();
        }
        m_urlEdit->show();
    }
    // A successful read can still carry no list, which is the missing file; m_mobileTanks is
    // replaced only when there is one.
    const auto list = tanks::readMobileTankList(m_services.folder);
    if (list.ok() && list.value()) m_mobileTanks = *list.value();
    // There but unread, no download runs until a start reads it (a missing list is an empty one).
    m_mobileTanksRead = list.ok() ? platform::success() : platform::Status(list.error());
    checkMainProgram();
    // A file there that cannot be read is told once here: its values would be wrong for every download. Without the
    // starting totals the exports of this run wait (exportOnlineCsv), their input kept: told with it.
    const QString exportWaits = QStringLiteral("\nL'esportazione in ") + online::OnlineCsvExport::kOutput +
                                QStringLiteral(" attende: ") + online::OnlineCsvExport::kInput +
                                QStringLiteral(" conservato per la prossima esportazione.");
    // Both load calls run while this array is filled, so the files are read before the first
    // message about them is shown.
    const std::pair<platform::Status, QString> read[] = {
        {m_mobileTanksRead, QString()}, {m_startTotals.load(m_services.folder), exportWaits}, {m_excluded.load(), QString()}};
    for (const auto& [status, then] : read)
        if (!status.ok() && status.fault() != platform::Fault::FileMissing) {
            m_services.log.logEvent(shell::EventLog::Errors, status.error().detail);
            shell::tell(m_services, platform::unreadMessage(status.error()) + then);
        }
    checkMainProgram();
    QStringList unreadCode;
    // A code found in the files takes the place of the one from the settings; with none found the
    // stored code stays.
    if (const auto code = machineCodeFromFiles(m_services.folder, &unreadCode)) setMachineCode(*code);
    for (const QString& text : unreadCode) {
        m_services.log.logEvent(shell::EventLog::Errors, text);
        shell::tell(m_services, text);
    }

    m_session->connectOnlineService();
    runMode();
    // What unattended runs could not tell, now that a user is at the window.
    shell::showLeftNotices(m_services);

    // isHidden tells whether the button itself was hidden, as codMacEditChange does for some
    // codes. isVisible would also be false while the window is not yet on screen.
    if (!m_getButton->isHidden()) m_getButton->setFocus();
    else m_buttonDisabilita->setFocus();
    m_session->connectOnlineService();
}

bool THttpTestForm::unattendedRun() const { return shell::unattendedRun(m_services); }

// SCARICO downloads, AGGDATA and COMANDO send a modem command, and these three ask the program to
// end. Any other argument matches nothing here and leaves the window to the user.
void THttpTestForm::runMode() {
    if (upperArgument() == QLatin1String("SCARICO")) {
        unattendedDownload();
        return;
    }
    const QString mode = commandMode(m_services.programArgument);
    if (mode == QLatin1String("AGGDATA")) {
        inviaComandoModem(QStringLiteral("/D"));
        m_services.end.request();
    } else if (mode == QLatin1String("COMANDO")) {
        // An argument that yields no command sends nothing, but the run ends all the same.
        if (const auto command = comandoCommand(m_options.secondArgument)) inviaComandoModem(*command);
        m_services.end.request();
    }
}

// The save comes first because it refreshes m_settings from the fields, and exportOnlineCsv passes
// m_settings on.
void THttpTestForm::formClose() {
    saveSettings(true);
    m_service->sendStartLine(m_codMacEdit->text());
    exportOnlineCsv();
}

// Gathers the inputs of a download: code, base and hosts from the window, the other options from
// m_settings as loaded. The output is cleared first, so the document memo holds this run alone
// when unattendedDownload reads it as the report.
void THttpTestForm::getButtonClick() {
    clearOutput();
    RefuellingDownload::Inputs in;
    in.machineCode = m_codMacEdit->text();
    in.base = m_urlEdit->text();
    for (int i = 0; i < m_comboBoxHost->count(); ++i) in.hostItems << m_comboBoxHost->itemText(i);
    in.timeOutMs = timeOutMs();
    in.numAutiHex = m_settings.numAutiHex;
    in.filtraPompa = m_settings.filtraPompa;
    in.noZeroKm = m_settings.noZeroKm;
    in.zuboxKdx = m_settings.zuboxKdx;
    in.silent = m_silentMode;
    m_download->run(in);
}

// The flag is up only during the call; getButtonClick copies it into the inputs, so a later click
// by the user is not silent.
void THttpTestForm::downloadSilently() {
    m_silentMode = true;
    getButtonClick();
    m_silentMode = false;
}

// The report is written before the busy-folder test, so a run that has to stop there still leaves
// its report.
void THttpTestForm::unattendedDownload() {
    downloadSilently();
    const QString report = m_documentMemo->toPlainText();
    // Splitting an empty text gives one empty line, so an empty memo is turned into no lines at
    // all.
    const QStringList lines = report.isEmpty() ? QStringList() : report.split(QLatin1Char('\n'));
    m_service->writeDownloadReport(lines);
    // Another run held the folder past the wait: the run ends here, what it stored whole (each page stores its last
    // id with it; the export's input stays for the next run).
    if (platform::WriterLock::busyFolderMet()) {
        m_services.log.logEvent(shell::EventLog::Errors,
                                QStringLiteral("SCARICO: cartella di lavoro occupata, impostazioni ed esportazione non eseguite."));
        m_services.end.request();
        return;
    }
    // zuboxKDX stays as the file holds it: this run does not write it.
    saveSettings(false);
    exportOnlineCsv();
    m_services.end.request();
}

void THttpTestForm::exportOnlineCsv() { m_service->exportOnlineCsv(m_startTotals, m_settings, m_silentMode); }

// Only enables or disables: a button that codMacEditChange has hidden stays hidden when this turns
// the buttons on.
void THttpTestForm::setActionButtonsEnabled(bool on) {
    for (QPushButton* b : {m_getButton, m_buttonCorreggeData, m_buttonDisabilita, m_buttonGiacenze, m_buttonSblocco,
                           m_buttonEsiti, m_buttonImpianti, m_buttonRapportoCisterne})
        b->setEnabled(on);
}

// A new code starts with the first three ids at zero and without a session key; the fourth id
// keeps its value. The code also selects the edition shown by the window.
void THttpTestForm::codMacEditChange() {
    for (int i = 0; i < 3; ++i) m_dalRecordEdit[i]->setText(QStringLiteral("00000000"));
    const QString code = m_codMacEdit->text();
    m_maskEditCodVireo->setText(code);
    m_session->clearSessionKey();
    bool isNumber = false;
    int number = code.trimmed().toInt(&isNumber);
    if (!isNumber) number = 0;
    // Both ranges include their ends, and this one is tested first: 5500 gives TESK even with the
    // FLUVEX argument, 1500 gives FLUVEXA, and 300 or a text that is no number (taken as 0) only
    // hides m_bevel7.
    if (number >= 5000 && number <= 6000) {
        m_image1->hide();
        m_image2->show();
        setWindowTitle(QStringLiteral("Tesk On Line"));
        m_edition = QStringLiteral("TESK");
        m_bevel7->hide();
    } else if (upperArgument() == QLatin1String("FLUVEX") || (number >= 1000 && number <= 2000)) {
        m_image1->hide();
        m_bevel1->hide();
        m_image3->show();
        for (QPushButton* b : {m_buttonSblocco, m_buttonWebServer, m_buttonGiacenze, m_buttonRapportoCisterne,
                               m_getButton})
            b->hide();
        setWindowTitle(QStringLiteral("Fluvexa On Line"));
        m_edition = QStringLiteral("FLUVEXA");
    } else {
        m_bevel7->hide();
    }
    m_maskEditCodVireo->setText(code);
}

// Runs on the text as it stands, so the proxy fields are enabled only while it equals the service
// code; any other text disables them and brings the document memo back.
void THttpTestForm::editPasswordChange() {
    const bool unlocked = m_editPassword->text() == m_codes.serviceAccessCode;
    m_documentMemo->setVisible(!unlocked);
    for (QLineEdit* e : {m_proxyHostEdit, m_proxyPortEdit, m_proxyUsernameEdit, m_proxyPasswordEdit})
        e->setEnabled(unlocked);
}

void THttpTestForm::bitBtn1Click() { m_editPassword->clear(); }

// The URL field is filled from the session's base after the choice, so the next download, which
// reads the field, uses the chosen host.
void THttpTestForm::comboBoxHostChange(int index) {
    m_session->chooseHost(m_comboBoxHost->itemText(index));
    m_urlEdit->setText(m_session->base());
}

// A second click closes the list. The names are fetched again at each opening, so files added
// meanwhile appear.
void THttpTestForm::speedButtonLinguaClick() {
    if (m_listBoxLingua->isVisible()) {
        m_listBoxLingua->hide();
        return;
    }
    m_listBoxLingua->clear();
    m_listBoxLingua->addItems(m_service->languageFiles());
    m_listBoxLingua->show();
    m_listBoxLingua->raise();
}

// The message table is loaded in formCreate, so the program is asked to end and the new language
// comes with the next start.
void THttpTestForm::listBoxLinguaClick(const QString& fileName) {
    m_listBoxLingua->hide();
    // Only a name of the list: the copy never reads outside the working folder.
    if (!m_service->copyLanguageFile(fileName)) {
        m_services.dialogs.showMessage(m_messages.text(kError));
        return;
    }
    m_services.dialogs.showMessage(m_messages.text(kLanguageChanged));
    m_services.end.request();
}

// Prints the document with a dashed line and the date after its last line. If that fails, it is
// tried once more without those two lines, and m_documentMemoStampa is set to the text of the
// attempt being made.
void THttpTestForm::speedButtonStampanteClick() {
    const QString text = m_documentMemo->toPlainText();
    const QStringList lines = text.split(QLatin1Char('\n'));
    // A single line is not printed: the split gives one element for any text without a line break.
    if (text.isEmpty() || lines.size() <= 1) return;
    const QStringList heading = {
        QString(55, QLatin1Char('-')),
        m_messages.text(kPrintedOn) + QLocale::system().toString(m_services.clock.now(), QLocale::ShortFormat)};
    m_documentMemoStampa->setPlainText(text + QLatin1Char('\n') + heading.join(QLatin1Char('\n')));
    const platform::Status first = m_print(lines + heading, QStringLiteral("VirOnLine"));
    // A cancelled print is the user's own answer, so it is neither repeated nor reported.
    if (first.ok() || first.fault() == platform::Fault::Cancelled) return;
    m_documentMemoStampa->setPlainText(text);
    if (!m_print(lines, QStringLiteral("VirOnLine")).ok()) m_services.dialogs.showMessage(m_messages.text(kCannotPrint));
}

void THttpTestForm::speedButton1Click() {
    m_documentMemo->selectAll();
    platform::copyToClipboard(m_documentMemo->toPlainText());
    m_services.beeper.beep();
    m_services.dialogs.showMessage(m_messages.text(kCopied));
}

void THttpTestForm::clearOutput() {
    m_displayMemo->clear();
    m_documentMemo->clear();
}

}  // namespace companion
