// The main window's start-up sequence, its show handler's start-up part and its destroy handler.

#include "app/ConcurrentUseWiring.h"
#include "platform/AppendFile.h"
#include "app/OnlineDownloadWiring.h"
#include "app/UserLevelWiring.h"
#include "app/TFormComPort.h"
#include "app/CardDeskWiring.h"
#include "app/CloudPanelWiring.h"
#include "app/MainWindowControls.h"

#include "app/AppContext.h"
#include "app/SettingsUnits.h"
#include "app/windows/Windows.h"
#include "cards/CardDeskFlow.h"
#include "cards/TagReader.h"
#include "cards/UidList.h"
#include "messages/MessageFile.h"
#include "messages/NationalSettings.h"
#include "messages/NationalSettingsControls.h"
#include "platform/SerialPort.h"
#include "platform/TextFile.h"
#include "shell/CustomerCode.h"
#include "shell/Edition.h"
#include "shell/LeftChanges.h"
#include "shell/Notices.h"
#include "shell/StartupFiles.h"
#include "tanks/TankStock.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>

#include <stdexcept>

namespace {

template <class W>
W& control(const QObject& form, const char* name) {
    auto* w = form.findChild<W*>(QLatin1String(name));
    if (!w) throw std::logic_error(std::string("missing control ") + name);
    return *w;
}

bool opens(const platform::WorkFolder& folder, const char* name) {
    return platform::isReadableFile(folder.find(QString::fromLatin1(name)));
}

// A start-up file that could not be read or written: logged and told, since the run goes on with defaults or without
// it. A missing file is no failure (the loads create or do without theirs).
void tellFailure(const shell::Services& s, const QString& what, const platform::Status& st) {
    if (st.ok() || st.fault() == platform::Fault::FileMissing) return;
    // A reason that begins with the file's own path names it already: the short name before it would say it twice.
    const QString& detail = st.error().detail;
    const QString named = detail.section(QStringLiteral(": "), 0, 0);
    const bool namesIt = named.contains(QLatin1Char('/')) && QFileInfo(named).fileName().compare(what, Qt::CaseInsensitive) == 0;
    const QString text = namesIt ? detail : what + QStringLiteral(": ") + detail;
    s.log.logEvent(shell::EventLog::Errors, text);
    shell::tell(s, text);
}

}  // namespace

std::vector<TFormComPort::StartupStep> TFormComPort::startupSteps() {
    auto step = [this](const char* name, void (TFormComPort::*f)(), void (TFormComPort::*recover)() = nullptr) {
        StartupStep s{QString::fromLatin1(name), [this, f] { (this->*f)(); }, {}};
        if (recover) s.recover = [this, recover] { (this->*recover)(); };
        return s;
    };
    auto temporaryFolderFailed = [this] {
        m_ctx.services().dialogs.showMessage(QString::fromLatin1(shell::kTemporaryFolderErrorText));
        m_ctx.settings().localTmpFiles = QStringLiteral("./");
    };
    auto nothing = [] {};
    // A change an earlier run left (a page of the online download rewrites the settings file with the id it reached)
    // ends before anything reads a file it may have touched: read first, the settings would keep in memory what the
    // undo takes back on disk.
    std::vector<StartupStep> steps{
        StartupStep{QStringLiteral("EndLeftChanges"), [this] { shell::endLeftChanges(m_ctx.services()); }, {}},
        step("CheckSharedFilesAtStart", &TFormComPort::checkSharedFilesAtStart),
        step("LoadSettings", &TFormComPort::loadSettings),
        step("TakeReceiverRoleAtStart", &TFormComPort::takeReceiverRoleAtStart),
        step("PrepareUidList", &TFormComPort::prepareUidList),
        StartupStep{QStringLiteral("CheckTemporaryFolder"), [this] { checkTemporaryFolder(); }, temporaryFolderFailed},
        StartupStep{QStringLiteral("LoadExcludedPumps"), [this] { loadExcludedPumps(); }, nothing},
        step("MigrateOldFiles", &TFormComPort::migrateOldFiles),
        step("ApplyMainWindowTexts", &TFormComPort::loadMessagesAndTexts),
        step("LoadTankTables", &TFormComPort::loadTankTables),
        step("ReadMachineCodeFiles", &TFormComPort::readMachineCodeFiles),
        step("QrProgramTest", &TFormComPort::qrProgramTest),
        step("ChooseEdition", &TFormComPort::chooseEdition),
        step("ApplyEditionLayout", &TFormComPort::applyEditionLayout),
        step("ApplyDebugArgument", &TFormComPort::applyDebugArgument),
        step("ShowStartCounters", &TFormComPort::showStartCounters),
        step("ReadStoredLinkFiles", &TFormComPort::readStoredLinkFiles, &TFormComPort::linkFilesNotConfigured),
        step("LoadNameLists", &TFormComPort::loadNameLists),
        step("DecideUserLevel", &TFormComPort::decideUserLevel),
        step("SortRegistryLists", &TFormComPort::sortRegistryLists),
    };
    return steps;
}

void TFormComPort::runStartup(const std::vector<StartupStep>& steps) {
    for (const StartupStep& s : steps) {
        if (!s.recover) {
            s.run();  // a failure here ends the start-up; the entry shows it
            continue;
        }
        try {
            s.run();
        } catch (...) {
            s.recover();
        }
    }
}

// Step 1 belongs to the concurrent-use control: it reads volserver.usr, warns about another user in
// winvirfree.usr, rewrites that file with this station and starts TimerCheckEvent.
void TFormComPort::checkSharedFilesAtStart() { m_concurrentUse->checkSharedFilesAtStart(); }

void TFormComPort::loadSettings() {
    auto& settings = m_ctx.settings();
    const auto& s = m_ctx.services();
    settingsFilePath = settings.path();
    // A missing file gives every default and the save at exit creates it; one that could not be read gives every
    // default too, but is left as it is, so the notice says it is not rewritten.
    const platform::Status read = settings.load(s.folder);
    tellFailure(s, QStringLiteral("winvirfree.ini"), read.ok() ? read : platform::Status(platform::refusedRewrite(read.error())));
    m_ctx.loadHandSetSections();
    m_ctx.state().virPassButton = settings.virPassButton;
    // The edition the settings name, until the edition step settles it: the captions are chosen by it.
    m_ctx.state().editionName = settings.hd;
    copySettingsToControls();
    m_settingsLoaded = true;
    shell::checkProgramVersion(settings, s.folder, s.dialogs, s.end);
}

// Step 3 belongs to the concurrent-use control: with the receiver role enabled and no holder recorded, this
// computer takes the role.
void TFormComPort::takeReceiverRoleAtStart() { m_concurrentUse->takeReceiverRoleAtStart(); }

void TFormComPort::prepareUidList() {
    // The UID table itself is the card layer's; here the three UID controls follow the setting.
    const bool on = m_ctx.settings().uidList == QLatin1String("SI");
    for (const char* name : {"LabelUIDscritta", "LabelUID", "SpeedButtonUID"}) control<QWidget>(*this, name).setVisible(on);
    if (!on) return;
    // A missing list is an empty one; a list that cannot be read is kept from being rewritten, logged and told.
    if (const auto loaded = m_ctx.uidList().loadOrWarn(); !loaded.ok() && loaded.fault() != platform::Fault::FileMissing)
        m_ctx.services().log.logEvent(shell::EventLog::Errors,
                                      QLatin1String(cards::UidList::kFileName) + QStringLiteral(": ") + loaded.error().detail);
}

void TFormComPort::checkTemporaryFolder() {
    shell::checkTemporaryFolder(m_ctx.settings(), m_ctx.services().dialogs, m_ctx.services().log);
}

void TFormComPort::loadExcludedPumps() {
    tellFailure(m_ctx.services(), QString::fromLatin1(shell::ExcludedPumps::kFileName), m_ctx.excludedPumps().load());
}

void TFormComPort::migrateOldFiles() {
    const auto& s = m_ctx.services();
    tellFailure(s, QStringLiteral("storicocisterne.txt"), shell::migrateTankRegister(s.folder, s.clock, s.log));
    tellFailure(s, QStringLiteral("automezzi.txt"), shell::migrateVehicleRegistry(s.folder));
    tellFailure(s, QStringLiteral("autisti.txt"), shell::migrateDriverRegistry(s.folder));
}

void TFormComPort::loadMessagesAndTexts() {
    if (!m_units) m_units = std::make_unique<app::SettingsUnits>(m_ctx.settings());
    m_ctx.messages().clear();
    messages::buildMessageTable(m_ctx.messages(), m_ctx.services(), m_units->units());
    // A failing caption row ends this part silently; the rest keep their design texts.
    applyMainWindowTexts();

    const auto& s = m_ctx.services();
    m_nationalSettings =
        std::make_unique<messages::NationalSettings>(s.folder, s.dialogs, s.end, m_ctx.messages(), *m_units);
    delete m_nationalControls;
    m_nationalControls = new messages::NationalSettingsControls(
        *m_nationalSettings, control<QAbstractButton>(*this, "SpeedButtonLingua"),
        control<QListWidget>(*this, "ListBoxLingua"), control<QListWidget>(*this, "ListBoxUnit"),
        control<QListWidget>(*this, "ListBoxLitri100"), this);
}

void TFormComPort::loadTankTables() {
    // Each table reads line by line: a bad line gives its entry the default, a missing table is created.
    const auto& s = m_ctx.services();
    tellFailure(s, QStringLiteral("sondeliv.txt"), m_ctx.probeLevels().load());
    const auto stock = m_ctx.tankStock().load();
    if (const auto& readable = m_ctx.tankStock().readable(); !readable.ok()) {
        s.log.logEvent(shell::EventLog::Errors, QStringLiteral("giacenze.txt: ") + readable.error().detail);
        shell::tell(s, tanks::TankStock::unreadableMessage(readable.error()));
    } else {
        tellFailure(s, QStringLiteral("giacenze.txt"), stock);
    }
    // A stock change that an earlier run could not write (its records already gone from their source).
    // When it cannot be applied the stock shown is wrong until a later start: the user is told, not only the log.
    if (const auto applied = m_ctx.tankStock().applyPending(); !applied.ok()) {
        const QString file = QLatin1String(tanks::TankStock::kPendingFileName);
        s.log.logEvent(shell::EventLog::Errors, file + QStringLiteral(": ") + applied.error().detail);
        shell::tell(s, QStringLiteral("ATTENZIONE!!! Variazioni giacenze sospese in %1 non applicate:\n%2")
                           .arg(file, applied.error().detail));
    }
    // Lines that give no stock: their tanks' stock is not known and their lines stay as they are.
    if (const QString unknown = m_ctx.tankStock().unknownMessage(); !unknown.isEmpty()) {
        s.log.logEvent(shell::EventLog::Errors, QString(unknown).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        shell::tell(s, unknown);
    }
    tellFailure(s, QStringLiteral("pompe.txt, prodotti.txt"), m_ctx.pumps().load());
}

void TFormComPort::applyDebugArgument() {
    QString& argument = m_ctx.services().programArgument;
    if (argument.toUpper().startsWith(QLatin1Char('*'))) argument = QStringLiteral("DEBUG");
}

void TFormComPort::showStartCounters() {
    addReceivedChars(0);
    addChecksumErrors(0);
}

void TFormComPort::loadNameLists() {
    auto& state = m_ctx.state();
    shell::NameLists lists;
    lists.vehicles = state.vehicleList;
    lists.jobs = state.jobList;
    lists.drivers = state.driverList;
    lists.restrictedUsers = state.restrictedUserList;
    const platform::Status st = lists.load(m_ctx.services().folder);
    state.vehicleList = lists.vehicles;
    state.jobList = lists.jobs;
    state.driverList = lists.drivers;
    state.restrictedUserList = lists.restrictedUsers;
    auto& pumps = control<QComboBox>(*this, "ComboBoxListaPompe");
    mainWindowControls::setComboTexts(pumps, lists.pumpItems);
    if (lists.pumpListShown) pumps.show();
    auto& jobs = control<QComboBox>(*this, "ComboBoxCommessa");
    mainWindowControls::setComboTexts(jobs, lists.jobItems);
    // The lists keep what was loaded; the rest of the start-up does not run.
    if (!st.ok()) throw std::runtime_error(st.error().detail.toStdString());
}

// Step 18 belongs to the user levels: USER when the Windows user stands in us.lmt, else ADMIN.
void TFormComPort::decideUserLevel() { m_userLevel->decideUserLevel(); }

void TFormComPort::sortRegistryLists() {
    shell::sortByText(m_ctx.state().vehicleList);
    shell::sortByText(m_ctx.state().driverList);
}

void TFormComPort::copySettingsToControls() {
    const auto& settings = m_ctx.settings();
    control<QAbstractButton>(*this, "CheckBoxProxy").setChecked(settings.proxyAuto);
    control<QLineEdit>(*this, "ProxyHostEdit").setText(settings.proxyHost);
    control<QLineEdit>(*this, "ProxyPortEdit").setText(settings.proxyPort);
    control<QLineEdit>(*this, "ProxyPasswordEdit").setText(settings.proxyPw);
    control<QLineEdit>(*this, "ProxyUsernameEdit").setText(settings.proxyUser);
    control<QLineEdit>(*this, "DalRecordEdit").setText(settings.ultimoId);
    control<QLineEdit>(*this, "MaskEditCodVireo").setText(settings.codCliente);
    control<QLineEdit>(*this, "EditFluvexCM").setText(settings.fluvexCM);
    control<QWidget>(*this, "CheckBoxZuPass").setEnabled(settings.zuPassReader == QLatin1String("SI"));
    auto& from = control<QLineEdit>(*this, "MaskEditDalMezzo");
    auto& to = control<QLineEdit>(*this, "MaskEditAlMezzo");
    if (const auto range = settings.vehicleRange()) {
        from.setText(range->first);
        to.setText(range->second);
        from.setEnabled(false);
        to.setEnabled(false);
    } else {
        from.clear();
        to.clear();
    }
}

void TFormComPort::copyControlsToSettings() {
    auto& settings = m_ctx.settings();
    settings.proxyAuto = control<QAbstractButton>(*this, "CheckBoxProxy").isChecked();
    settings.proxyHost = control<QLineEdit>(*this, "ProxyHostEdit").text();
    settings.proxyPort = control<QLineEdit>(*this, "ProxyPortEdit").text();
    settings.proxyPw = control<QLineEdit>(*this, "ProxyPasswordEdit").text();
    settings.proxyUser = control<QLineEdit>(*this, "ProxyUsernameEdit").text();
    settings.ultimoId = control<QLineEdit>(*this, "DalRecordEdit").text();
    settings.codCliente = control<QLineEdit>(*this, "MaskEditCodVireo").text();
    settings.hd = m_ctx.state().editionName;
}

void TFormComPort::saveSettings() {
    copyControlsToSettings();
    m_ctx.settings().saveOrWarn(m_ctx.services());
    tellSettingsConflicts();
}

platform::Status TFormComPort::writeSettings() {
    copyControlsToSettings();
    const platform::Status saved = m_ctx.settings().save();
    tellSettingsConflicts();
    return saved;
}

void TFormComPort::tellSettingsConflicts() {
    // A key another station changed too since this run read it: which one kept whose value is logged and told.
    const QStringList conflicts = m_ctx.settings().takeSaveConflicts();
    const auto& s = m_ctx.services();
    for (const QString& c : conflicts) s.log.logEvent(shell::EventLog::Errors, c);
    if (!conflicts.isEmpty()) shell::tell(s, conflicts.join(QLatin1Char('\n')));
}

void TFormComPort::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shownOnce) return;
    m_shownOnce = true;
    formShow();
}

void TFormComPort::formShow() {
    auto& s = m_ctx.services();
    auto& state = m_ctx.state();
    // One argument selects at most one mode; the words match in any case.
    const QString mode = s.programArgument.toUpper();

    // The reports and exports write decimals with the user's separator.
    state.localeDecimalSeparator = platform::localeDecimalSeparator(s.system);
    const app::AppContext::TankWindowSteps tankWindows = m_ctx.tankWindowSteps();
    tankWindows.showRegisterButton();
    // Single-pump installations: the history filter stays on the one pump.
    if (const QString pump = m_ctx.settings().soloPompa; !pump.isEmpty()) {
        control<QLineEdit>(*this, "MaskEditStoricoPompa").setText(pump);
        for (const char* name : {"MaskEditStoricoPompa", "MaskEditStoricoPompaA", "ComboBoxListaPompe"})
            control<QWidget>(*this, name).setEnabled(false);
    }
    // The tag reader takes the whole run: nothing after it runs, and the program ends when it stops.
    if (mode == QLatin1String("TAGREADER")) {
        tagReaderMode();
        return;
    }
    // The cloud-box editions work with the customer code of the account, except where the online code stands.
    const QString& edition = state.editionName;
    if (edition == shell::edition::kZuboxKdx ||
        ((edition == shell::edition::kZubox || edition == shell::edition::kTarnTq55 ||
          edition == shell::edition::kFluvexa) &&
         m_ctx.settings().fluvexCM == QLatin1String(shell::kNoMachineCode)))
        state.machineCode = control<QLineEdit>(*this, "MaskEditCodVireo").text();

    s.log.logEvent(shell::EventLog::General, QStringLiteral("Start program:") + windowTitle());
    // A run that nobody attends and whose start-up asked for the end (the first start of a new version, a message
    // file that could not be written) ends without its job: the next run does it, with the start-up done.
    if (s.end.requested() && shell::unattendedRun(s)) {
        s.log.logEvent(shell::EventLog::Errors,
                       mode + QStringLiteral(": non eseguito, il programma termina dopo l'avvio."));
        return;
    }
    if (opens(s.folder, "vireo.sec")) {
        setEnabled(false);
        if (TAboutBox* about = m_ctx.windows().aboutBox) {
            about->show();
            about->activateWindow();
            about->setFocus();
        }
    }
    // The unattended all-sites download: the connections window shows its list and the cycle ends the program.
    if (mode == QLatin1String("TELEFONA")) {
        if (TFormConnessioni* connections = m_ctx.windows().formConnessioni) {
            connections->show();
            connections->downloadAllSites(false);
        }
    }
    // The unattended online download: its end boxes stay silent, and the program ends once this handler is done.
    if (mode == QLatin1String("SCARICO")) {
        m_onlineDownload->download().run();
        s.end.request();
    }
    // The card desk alone: the card on the desk reader read into the card editor, nothing downloaded.
    if (mode == QLatin1String("VIRDESKTOP")) cardDesk().flow().openCardDesk(false);
    if (mode == QLatin1String("DEBUG")) {
        setWindowTitle(QString::fromLatin1(kDebugCaption));
        // The window's background goes black; the texts drawn on it go light, so a technician still reads the
        // counters and every caption (fields, buttons and panels with a background of their own keep theirs).
        QPalette black = palette();
        black.setColor(QPalette::Window, Qt::black);
        black.setColor(QPalette::WindowText, Qt::white);
        black.setColor(QPalette::Link, QColor(0x8a, 0xb4, 0xf8));
        setPalette(black);
        setAutoFillBackground(true);
    }
    // A download left its marker: the direct buttons stay covered until the user uncovers them.
    for (const char* marker : {"rifoonline.txt", "nopc.txt"})
        if (opens(s.folder, marker)) control<QWidget>(*this, "PanelNoPc").show();

    // The cloud start-up; with an active account SONDE fetches the probe levels and ends, NOFORM only ends.
    if (edition == shell::edition::kZubox || edition == shell::edition::kZuboxKdx) {
        if (m_cloudPanel->runStartQueries()) {
            if (mode == QLatin1String("SONDE")) {
                tankWindows.refreshCloudBoxLevels();
                s.end.request();
            } else if (mode == QLatin1String("NOFORM")) {
                s.end.request();
            }
        }
    }
    // The one-shot register entry, as the last step of the modes: the register window on top of every other.
    tankWindows.oneShotRegister(mode);
    // What unattended runs could not tell, now that a user is at the window.
    shell::showLeftNotices(s);
}

void TFormComPort::tagReaderMode() {
    auto& s = m_ctx.services();
    auto& state = m_ctx.state();
    s.dialogs.showMessage(QStringLiteral(
        "Premere Ok per attivare il Tag Reader, i tag avvicinati verranno scritti nel file TAG.TXT,\n\r"
        "Per terminare il programma chiudere nel task manager WinVirFree.exe"));
    // Without virdesk.ser the reader kind of the start-up stands and no reader is opened.
    cardDesk().flow().openReaderOfFile();
    cards::TagReader reader({s, m_ctx.rfReader(), m_ctx.rfLinkReader(), m_ctx.cardDesk().readImage,
                             [&state] { return state.deskReaderKind; }});
    if (reader.canRead())
        reader.run();
    else
        s.dialogs.showMessage(QStringLiteral("Tag Reader: nessun lettore di TAG pronto (") + state.deskReaderKind +
                              QStringLiteral("). Il programma termina."));
    s.end.request();
}

// This computer gives up the receiver role when the run ends (a settings save never does).
void TFormComPort::giveUpReceiverRoleAtEnd() { m_ctx.concurrentUse().giveUpReceiverRole(); }

void TFormComPort::formDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    const auto& s = m_ctx.services();
    try {
        // Settings that were never read are not written over the file: a start-up that failed before its
        // settings step would otherwise replace the user's settings with the defaults.
        if (m_settingsLoaded) saveSettings();
        giveUpReceiverRoleAtEnd();
        QFile::remove(s.folder.find(QStringLiteral("hardware.txt")));
        s.log.logEvent(shell::EventLog::General, QStringLiteral("End program:") + windowTitle());
        // The logout lines; while another computer holds the receiver role its file stays as it is.
        if (!m_ctx.concurrentUse().writeLogoutLines().ok()) throw std::runtime_error("logout lines");
        hide();
        m_comPort->close();
    } catch (...) {
        s.dialogs.showMessage(QStringLiteral("Try - Catch Form Destroy"));
    }
}
