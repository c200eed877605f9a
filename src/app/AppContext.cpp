/*
 * Builds and owns what the windows share (settings, program state, online client, controller link,
 * card readers, tank tables) and lends it to them through context structures made of objects and
 * callbacks. The callbacks look up windows and settings when they are called, so a context can be
 * handed out before the windows it reaches exist. Windows come from an ordered list of specs: each
 * constructs one window, files its pointer in m_windows and may name a creation handler. run
 * creates them, starts the receiver, shows the first and waits for the end; destroyWindows takes
 * them down in reverse order, the first one last.
 */
#include "app/AppContext.h"

#include "app/CardDeskWiring.h"
#include "app/HistoryPanel.h"
#include "app/PassDevicePanel.h"
#include "app/ReceiverWiring.h"
#include "link/ConnectionList.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "archive/RegistryContext.h"
#include "archive/TFormAnagrafica.h"
#include "archive/TFormEditLista.h"
#include "archive/TFormReport.h"
#include "cards/LoadedRfDeskLibrary.h"
#include "cards/PcscSmartCardKit.h"
#include "link/ControllerDownload.h"
#include "link/ControllerProtocol.h"
#include "link/SearchModem.h"
#include "link/SetupLink.h"
#include "external/TFormAspetta.h"
#include "external/TFormConvertiEsterni.h"
#include "external/TFormEsterni.h"
#include "maintenance/TFormAbbinamento.h"
#include "maintenance/TFormManutenzioni.h"
#include "online/CloudCommand.h"
#include "online/OnlineUrl.h"
#include "online/OnlineClient.h"
#include "platform/IniFile.h"
#include "shell/Notices.h"
#include "platform/TextFile.h"
#include "reports/TFormEditInfoVirpass.h"
#include "reports/TFormEditRifo.h"
#include "tanks/ProbeHistory.h"
#include "tanks/TFormCisterne.h"
#include "tanks/TFormTerminal.h"
#include "link/OperatorCommands.h"
#include "app/CommandPanels.h"
#include "tanks/TFormInfo.h"
#include "tanks/TFormStoricoCisterne.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QWidget>

#include <exception>
#include <stdexcept>

namespace app {

namespace {

// Rethrowing is how the type behind an exception_ptr is found out. The pointer must not be null,
// so this is called from inside a catch block, where current_exception has something to give. The
// text of a std::exception is read in the local 8-bit encoding; whatever else was thrown gets the
// fixed sentence.
QString messageOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromLocal8Bit(ex.what());
    } catch (...) {
        return QStringLiteral("Eccezione sconosciuta");
    }
}

}  // namespace

// A window whose constructor takes the context and which has no creation handler of its own.
template <class W>
AppContext::WindowSpec AppContext::window(const char* instance, W* Windows::*slot) {
    // The slot is a pointer to a member of Windows, so one template can store each window in its
    // own typed field while the caller sees a plain QWidget. The empty last member tells
    // createWindows that no creation handler follows; programWindows fills it in for the main
    // window and the about box.
    return {QString::fromLatin1(instance),
            [slot](AppContext& ctx) -> QWidget* {
                auto* w = new W(ctx);
                ctx.m_windows.*slot = w;
                return w;
            },
            {}};
}

// Members are initialised in the order the class declares them, whatever the order of this list.
// m_hosts must therefore be declared before m_settings, which builds its default address from it,
// and m_online before m_cloud, which dereferences it here.
AppContext::AppContext(const shell::Services& services)
    : m_services(services),
      m_settings(shell::ProgramSettings::pathFor(services.folder, QStringLiteral("winvirfree")),
                 QStringLiteral("http://") + m_hosts.cloudBox + QStringLiteral("/servlet/")),
      m_online(std::make_unique<online::OnlineClient>(m_services, [this] { return onlineConfig(); }, m_hosts)),
      m_cloud(std::make_unique<online::CloudCommand>(
          m_services, m_messages, *m_online,
          [this] {
              // The account is put together anew at each request, so a host or key changed in the
              // settings counts from the next command on. Until the main window exists its title
              // is given as an empty string.
              return online::CloudAccount{m_settings.hostZubox, m_settings.autKey,
                                          m_windows.formComPort ? m_windows.formComPort->windowTitle() : QString()};
          },
          [this] { m_settings.autKey.clear(); })),
      m_tankStock(services.folder, services.log),
      m_pumps(services.folder),
      m_probeLevels(services.folder),
      m_tankRegister(m_services, m_messages),
      m_cellPositions(services.folder),
      m_concurrentUse(m_services,
                      {m_state.knownReceiverOwner, m_state.usrFilePath, m_state.machineCode, m_settings},
                      [this](int n) { return m_messages.text(n); }),
      m_serialPort(services.ports),
      m_uidList(services.folder, m_services.dialogs),
      m_excludedPumps(services.folder) {
    buildControllerLink();
    online::OnlineClient::Rules rules;
    // The one rule of a run nobody attends, the box guard's.
    rules.unattended = [this] { return shell::unattendedRun(m_services); };
    m_online->setRules(std::move(rules));
    // Both radio card readers work on the same card desk and turn the same setting into a sector
    // key with the same function. The key is asked for through a callback, so one changed in the
    // settings reaches the readers without making them again.
    m_rfLinkReader = std::make_unique<cards::RfLinkDeskReader>(
        m_cardDesk, cards::RfLinkDeskReader::Env{m_services.clock, m_services.dialogs, m_messages,
                                                 m_services.programArgument, m_services.beeper,
                                                 [this] { return cards::RfLinkDeskReader::sectorKeyFrom(m_settings.chiaveSettoreRF); }});
    // The library name, the edition name and the reader kind are also questions asked later, not
    // values fixed here: what is set after this constructor has run still reaches the reader.
    m_rfReader = std::make_unique<cards::RfDeskReader>(
        m_cardDesk, std::make_unique<cards::LoadedRfDeskLibrary>([this] { return m_settings.libreriaLettoreRF; }),
        cards::RfDeskReader::Env{m_services.folder, m_services.clock, m_services.dialogs, m_services.log,
                                 [this] { return m_state.editionName; }, [this] { return m_state.deskReaderKind; },
                                 [this] { return cards::RfLinkDeskReader::sectorKeyFrom(m_settings.chiaveSettoreRF); }});
    // The kit is made before the memory card reader because the reader is given the object behind
    // this pointer. Replacing the kit later would mean making the reader again as well.
    m_smartCardKit = std::make_unique<cards::PcscSmartCardKit>(
        cards::PcscSmartCardKit::Env{m_services.clock, [this] { return m_settings.comandiCartaMemoria; }});
    m_memoryCardReader = std::make_unique<cards::MemoryCardReader>(
        m_cardDesk, *m_smartCardKit,
        cards::MemoryCardReader::Env{m_services.dialogs, m_messages, m_services.beeper,
                                     [this] { return m_settings.pinCartaMemoria; }});
    // This reader works on the same serial port object as the controller link, the set-up link,
    // the modem search and the terminal window. A change in how one of them opens or releases the
    // port concerns the others too.
    m_serialDeskReader = std::make_unique<cards::SerialDeskReader>(m_serialPort, m_services.clock);
    // ReceiverWiring is given this whole object, so it is made after the controller link and the
    // card readers are in place.
    m_receiver = std::make_unique<ReceiverWiring>(*this);
    // The receiver's links go to the site list's "TCP:" rows, in the list's order.
    m_receiver->setModuleAddresses([this] {
        QStringList numbers;
        const auto rows = comlink::ConnectionList(m_services.folder).load();
        // The list is read from disk each time the addresses are asked for, so an edited site list
        // counts without a restart. A list that cannot be read gives no addresses, and nothing is
        // reported from here.
        if (!rows.ok()) return numbers;
        // Sites of the two network kinds pass and the others are left out without disturbing the
        // order: a list of Tcp, another kind and LanModule gives the keys of the first and the
        // third, in that order.
        for (const comlink::Site& site : rows.value())
            if (site.kind() == comlink::SiteKind::Tcp || site.kind() == comlink::SiteKind::LanModule)
                numbers.append(site.key());
        return numbers;
    });
}

// The controller link and the download over it. The link starts from the link files of the working folder;
// the values that come from the settings are taken afresh when a download starts.
void AppContext::buildControllerLink() {
    // The protocol comes first because the download, the set-up link and the modem search are each
    // given the object behind m_protocol. It must not be replaced while they exist.
    m_protocol = std::make_unique<comlink::ControllerProtocol>(m_services, m_messages, m_serialPort,
                                                               comlink::loadLinkFiles(m_services.folder, m_services.log));
    m_download = std::make_unique<comlink::ControllerDownload>(m_services, m_messages, *m_protocol, m_reportState,
                                                               m_tankStock, m_pumps);
    // Protocol and download are given the same test, so they cannot disagree on whether an
    // all-sites cycle is running.
    m_protocol->setAllSitesCycleCheck([this] { return inAllSitesCycle(); });
    m_download->setAllSitesCycleCheck([this] { return inAllSitesCycle(); });
    m_download->setUidNumber([this](std::uint32_t uid) { return m_uidList.findOrAddUidNumber(uid); });
    // The callback delivers its values by two routes: the link's timeouts, receiver switch and
    // edition name are written straight into the protocol's settings, while the download's own
    // options are returned. A new setting has to go by the route of the object that uses it.
    m_download->setOptions([this] {
        comlink::LinkSettings& link = m_protocol->settings();
        link.lanRxTimeoutMs = m_settings.lanRXtimeoutMilli;
        link.lanCharTimeoutMs = m_settings.lanCharTimeoutMilli;
        link.receiverEnabled = m_settings.volServer;
        link.editionName = m_state.editionName;
        comlink::ControllerDownload::Options o;
        // The comparison is exact and regards case: "SI" turns the UID list on, while "si", "NO"
        // or an empty setting leaves it off.
        o.uidList = m_settings.uidList == QLatin1String("SI");
        o.calibrationX10 = m_settings.autotaraturaX10;
        o.decimalSeparator = m_state.localeDecimalSeparator;
        return o;
    });
    // The report lines object is the context of these connections, so Qt drops them when either it
    // or the sender goes. Report lines and trace lines stay two separate signals because they
    // enter the report by different methods, addReportLine and appendText.
    QObject::connect(m_protocol.get(), &comlink::ControllerProtocol::reportLine, &m_reportState.lines,
                     [this](const QString& line) { m_reportState.lines.addReportLine(line, -1); });
    QObject::connect(m_protocol.get(), &comlink::ControllerProtocol::traceLine, &m_reportState.lines,
                     [this](const QString& line) { m_reportState.lines.appendText(line); });
    m_setupLink = std::make_unique<comlink::SetupLink>(m_services, m_messages, m_serialPort, *m_protocol);
    m_searchModem = std::make_unique<comlink::SearchModem>(m_services, m_messages, m_serialPort, *m_protocol);
    // The download asks for the wizard itself when the controller's port will not open or does not answer.
    QObject::connect(m_download.get(), &comlink::ControllerDownload::setupLinkRequested, m_setupLink.get(),
                     [this] { m_setupLink->run(); });
    const auto addLine = [this](const QString& line) { m_reportState.lines.addReportLine(line, -1); };
    QObject::connect(m_setupLink.get(), &comlink::SetupLink::reportLine, &m_reportState.lines, addLine);
    QObject::connect(m_searchModem.get(), &comlink::SearchModem::reportLine, &m_reportState.lines, addLine);
    QObject::connect(m_searchModem.get(), &comlink::SearchModem::reportCleared, &m_reportState.lines,
                     [this] { m_reportState.lines.clear(); });
    // The report lines serve only as the context here; the slot writes the program state.
    // onlineConfig and the window contexts read the machine code from there, so the number read
    // from the controller is used from their next question on.
    QObject::connect(m_download.get(), &comlink::ControllerDownload::machineCodeRead, &m_reportState.lines,
                     [this](int code) { m_state.machineCode = QString::number(code); });
}

// The all-sites cycle runs while the report window's caption is message 92.
bool AppContext::inAllSitesCycle() const {
    // The comparison is made on the caption's text, so code that marks the start of a cycle must
    // take the caption from message 92 as well. Without a report window the answer is false.
    return m_windows.formReport && m_windows.formReport->windowTitle() == m_messages.text(92);
}

// Takes from the ini file what is set by hand: port settings, hosts and online secrets. When the
// file does not load, the method returns before touching anything, and the values set up by the
// constructor stay in force.
void AppContext::loadHandSetSections() {
    platform::IniFile ini(m_settings.path());
    if (!ini.load().ok()) return;
    m_services.ports.load(ini);
    // The hosts are replaced first because the three values below are derived from them. Callbacks
    // that read m_hosts at each call need no refresh, but a further value that is stored once and
    // built from a host must be renewed here too.
    m_hosts = online::OnlineHosts::fromIni(ini);
    m_settings.setHostZuboxDefault(QStringLiteral("http://") + m_hosts.cloudBox + QStringLiteral("/servlet/"));
    m_online->setHosts(m_hosts, online::OnlineSecrets::fromIni(ini));
    m_reportSettings.simServiceHomePage = m_hosts.simServiceSite;
}

// Gives a fresh copy at each call, put together from two places: the machine code from the program
// state and the proxy from the settings. The online client gets this method as a callback, so it
// need not be told when either changes.
online::OnlineConfig AppContext::onlineConfig() const {
    online::OnlineConfig c;
    c.machineCode = m_state.machineCode;
    c.proxyAuto = m_settings.proxyAuto;
    c.proxyHost = m_settings.proxyHost;
    c.proxyPort = m_settings.proxyPort;
    c.proxyUser = m_settings.proxyUser;
    c.proxyPassword = m_settings.proxyPw;
    return c;
}

// What the registry editor and the list editor borrow: the shared registry lists, the report window, and the
// online client's signed POST for the registry synchronisation.
archive::RegistryContext AppContext::registryContext() {
    // The values are matched to the fields by position, here and in the other context methods. A
    // field added to a context type needs its value at the same place in this list, and two
    // neighbours of the same callback type can be swapped without the compiler objecting.
    return archive::RegistryContext{
        m_services,
        m_messages,
        m_settings,
        m_reportState,
        [this] { return m_windows.formReport; },
        m_state.vehicleList,
        m_state.driverList,
        [this] {
            // Filled anew at each call, so the editors see a user level or machine code that
            // changed after their window was created.
            archive::RegistryProgram p;
            p.userLevel = m_state.userLevel;
            p.editionName = m_state.editionName;
            p.machineCode = m_state.machineCode;
            p.reportTitleLine = m_state.reportTitleLine;
            return p;
        },
        [this](const QString& url, const QString& postData) { return m_online->httpPostSigned(url, postData); },
        [this] { return m_hosts.onlineService; },
        [this] { return m_online->lastFailure(); },
    };
}

// What the maintenance windows borrow.
maintenance::MaintenanceContext AppContext::maintenanceContext() {
    return maintenance::MaintenanceContext{
        m_services,
        m_messages,
        [this] { return m_state.editionName; },
        [this](const QString& caption) {
            // The maintenance window gets this callback before FormAbbinamento is created, so the
            // pointer can only be looked up at the moment of the call. As long as it is null the
            // request does nothing.
            if (m_windows.formAbbinamento) m_windows.formAbbinamento->openFor(caption);
        },
        m_reportState,
        [this] { return m_windows.formReport; },
        [this] { return m_state.reportTitleLine; },
    };
}

// What the record editor borrows: the report it opens lines of, and the history panel that rebuilds it.
reports::RecordEditorContext AppContext::recordEditorContext() {
    return reports::RecordEditorContext{
        m_services,
        m_messages,
        m_settings,
        m_reportState,
        [this] { return m_state.userLevel; },
        [this] { return m_state.localeDecimalSeparator; },
        [this] {
            // The choice is kept nowhere but in the main window's button, which is found by its
            // object name. A missing window or button counts as not checked, so renaming the
            // control in the form would turn this answer to false without any error.
            const auto* medie = m_windows.formComPort
                                    ? m_windows.formComPort->findChild<QAbstractButton*>(QStringLiteral("CheckBoxMedie"))
                                    : nullptr;
            return medie && medie->isChecked();
        },
        [this] {
            // The archive is fixed here: the record editor asks for a rebuild, and the history
            // panel runs its report over the cumulative archive.
            if (m_windows.formComPort) m_windows.formComPort->historyPanel().runReport(reports::ReportArchive::Cumulative);
        },
        [this] { return m_windows.formReport; },
        [this] { return m_windows.formEditInfoVirpass; },
    };
}

// What the tank register window and its notice borrow: the register, the pump table, the shared tank globals,
// and the main window's history period and enabled state.
tanks::TankRegisterContext AppContext::tankRegisterContext() {
    // Finds a control of the main window by name at each call. Null stands for a missing window as
    // well as for a missing or renamed control, and qobject_cast passes null through, so the
    // callbacks below simply skip what they cannot find. The lambda holds only this, so each of
    // them can keep its own copy.
    const auto mainControl = [this](const char* name) -> QWidget* {
        return m_windows.formComPort ? m_windows.formComPort->findChild<QWidget*>(QLatin1String(name)) : nullptr;
    };
    return tanks::TankRegisterContext{
        m_services,
        m_messages,
        m_settings,
        m_tankRegister,
        m_pumps,
        m_state.selectedTankNumber,
        m_state.referenceLevelCheckIndex,
        [this] { return m_state.userLevel; },
        [this] { return m_state.localeDecimalSeparator; },
        [mainControl] {
            // Each control fills its own field. One that is missing, or is not of the expected
            // class, leaves that field as HistoryPeriod initialises it, so the period may be
            // filled only in part.
            tanks::HistoryPeriod p;
            if (auto* d = qobject_cast<QDateEdit*>(mainControl("DateTimePickerStoricoDal"))) p.from = d->date();
            if (auto* t = qobject_cast<QTimeEdit*>(mainControl("DateTimePickerStoricoOraDal"))) p.fromTime = t->time();
            if (auto* d = qobject_cast<QDateEdit*>(mainControl("DateTimePickerStoricoAl"))) p.to = d->date();
            if (auto* t = qobject_cast<QTimeEdit*>(mainControl("DateTimePickerStoricoOraAl"))) p.toTime = t->time();
            return p;
        },
        [mainControl](const tanks::HistoryPeriod& p) {
            // The four controls change one after the other, and each emits its own change signal.
            // A slot connected to one of them can therefore see the new start together with the
            // old end. Qt also keeps each value inside the range set on the control.
            if (auto* d = qobject_cast<QDateEdit*>(mainControl("DateTimePickerStoricoDal"))) d->setDate(p.from);
            if (auto* t = qobject_cast<QTimeEdit*>(mainControl("DateTimePickerStoricoOraDal"))) t->setTime(p.fromTime);
            if (auto* d = qobject_cast<QDateEdit*>(mainControl("DateTimePickerStoricoAl"))) d->setDate(p.to);
            if (auto* t = qobject_cast<QTimeEdit*>(mainControl("DateTimePickerStoricoOraAl"))) t->setTime(p.toTime);
        },
        [this](bool on) {
            if (m_windows.formComPort) m_windows.formComPort->setEnabled(on);
        },
        [this] { return QStringLiteral("https://") + m_hosts.makerWeb + QStringLiteral("/documenti/storicocisterne.pdf"); },
        [this] {
            // The register window is created before FormInfo although it is given this callback,
            // so the notice window is looked up when the notice is due.
            if (m_windows.formInfo) m_windows.formInfo->showRegisterNotice();
        },
        m_reportState,
        m_state.askInitialStock,
        [this] { return m_state.editionName; },
        [this] { return m_windows.formComPort ? m_windows.formComPort->windowTitle() : QString(); },
        [this](bool on) {
            if (m_windows.formReport) m_windows.formReport->setWizardEnabled(on);
        },
        [this] {
            if (m_windows.formReport) m_windows.formReport->showCloudReportButton();
        },
        [mainControl](const QString& pumpField, bool lockPumpList) {
            // Prepares the history page for a tank report: averages and the load and unload box
            // off, the chronological box on, the pump field filled in. setChecked emits toggled
            // only for a box whose state really changes, so slots may run for some of the three
            // and not for others.
            if (auto* b = qobject_cast<QCheckBox*>(mainControl("CheckBoxMedie"))) b->setChecked(false);
            if (auto* b = qobject_cast<QCheckBox*>(mainControl("CheckBoxCronologici"))) b->setChecked(true);
            if (auto* b = qobject_cast<QCheckBox*>(mainControl("CheckBoxCaricoescarico"))) b->setChecked(false);
            if (auto* e = qobject_cast<QLineEdit*>(mainControl("MaskEditStoricoPompa"))) e->setText(pumpField);
            // The pump list is only ever disabled here. With lockPumpList false it stays as it is,
            // so a list locked by an earlier call is not released by a later one.
            if (lockPumpList)
                if (QWidget* list = mainControl("ComboBoxListaPompe")) list->setEnabled(false);
        },
        [this](const tanks::TankReportRequest& t) {
            // The panel that runs the report belongs to the main window, so without that window
            // the request is dropped. The two request types are separate: a field added to
            // TankReportRequest has an effect only once it is copied below.
            if (!m_windows.formComPort) return;
            reports::TankHistoryRequest r;
            r.reportFrom = t.reportFrom;
            r.reportTo = t.reportTo;
            r.tank = t.tank;
            r.referenceIndex = t.referenceIndex;
            r.registerLines = t.registerLines;
            r.tankListText = t.tankListText;
            r.totalsOnly = t.totalsOnly;
            r.hidePlates = t.hidePlates;
            r.hideNames = t.hideNames;
            // Gives the level of a tank for a moment named by the key, with today's date from the
            // clock as a further input. The report receives it as a callback because the history
            // files and the pump table are reached from here.
            r.probeLevelAt = [this](const QString& key, int tank) -> std::optional<double> {
                const auto level = tanks::probe::levelAt(m_services.folder, m_pumps, key, tank, m_services.clock.now().date());
                // A history cut by a read error gives no level (a level from part of it could be an old one): told.
                if (!level.unread.ok()) {
                    m_services.log.logEvent(shell::EventLog::Errors, level.unread.error().detail);
                    m_services.dialogs.showMessage(platform::unreadMessage(level.unread.error()));
                }
                if (!level.opened) return std::nullopt;
                // The tank becomes the selected one only after its history has opened. The
                // register windows are given the same number in their context, so a report that
                // asks for tank 3 and finds its history leaves 3 selected, while a tank without
                // history leaves the earlier selection alone.
                m_state.selectedTankNumber = tank;
                return level.value;
            };
            m_windows.formComPort->historyPanel().runTankReport(r);
        },
    };
}

// What the tank window borrows: the tank tables and the register, the cloud box commands, and the windows and
// lists of higher layers that it shows or fills.
tanks::TankWindowContext AppContext::tankWindowContext() {
    return tanks::TankWindowContext{
        m_services,
        m_messages,
        m_settings,
        m_tankStock,
        m_pumps,
        m_tankRegister,
        m_excludedPumps,
        m_cellPositions,
        [this] { return m_state.editionName; },
        [this] { return m_state.userLevel; },
        [this] { return m_state.machineCode; },
        [this] { return m_state.localeDecimalSeparator; },
        [this](const QString& code, const QStringList& params) { return m_cloud->send(code, params); },
        [this] {
            // isHidden looks at the panel's own state. isVisible would also be false whenever the
            // main window itself is not shown, and the answer would then depend on that window and
            // not on the panel. A missing panel counts as hidden.
            const QWidget* panel =
                m_windows.formComPort ? m_windows.formComPort->findChild<QWidget*>(QStringLiteral("PanelNoPc")) : nullptr;
            return panel && !panel->isHidden();
        },
        [this] {
            if (auto* reg = m_windows.formStoricoCisterne) {
                // show does nothing for a window that is already open, so raise is needed to bring
                // it out from behind the others.
                reg->show();
                reg->raise();
            }
        },
        [this] {
            // The terminal opens as the table editor unless it already runs as the gauge tool.
            if (auto* terminal = m_windows.formTerminal) {
                // The caption tells the terminal's two uses apart: text 1464 is left standing, and
                // any other caption becomes text 1463. Code that sets these captions must take
                // them from the same two messages.
                if (terminal->windowTitle() != m_messages.text(1464)) terminal->setWindowTitle(m_messages.text(1463));
                terminal->show();
            }
        },
        [this](const QString& url, int timeoutMs) { return m_online->httpGetSigned(url, timeoutMs); },
        [this] { return tanks::OnlineTankHosts{m_hosts.onlineService, m_hosts.teskService, m_hosts.onlineServiceModel3}; },
        [this](const QString& position) {
            return QStringLiteral("https://") + m_hosts.onlineService + QStringLiteral("/vol/maps.asp?q=") +
                   QString::fromLatin1(online::queryValue(position));
        },
        [this] { return m_online->lastFailure(); },
    };
}

// What the device terminal borrows: the serial port, the settings, and the controller link's release, command
// exchange and modem state.
tanks::TerminalContext AppContext::terminalContext() {
    return tanks::TerminalContext{
        m_services,
        m_messages,
        m_settings,
        m_serialPort,
        [this] { return m_state.editionName; },
        [this] { m_protocol->closeLink(); },
        [this](const QByteArray& command) {
            TFormComPort* main = m_windows.formComPort;
            if (!main) return false;
            // The link has to be opened through the main window's operator commands before the
            // protocol sends. The outcome is kept in a local so that close runs whether or not the
            // command was answered. A failed open returns at once, without close.
            comlink::OperatorCommands& commands = main->commandPanels().commands();
            if (!commands.open(true).ok()) return false;
            const bool answered = m_protocol->sendCommand(command).ok();
            commands.close();
            return answered;
        },
        [this] { return m_protocol->modemCallActive(); },
        [this]() -> tanks::TableCardDesk* {
            // The desk belongs to the main window, so the pointer is good only as long as that
            // window lives. Null means that there is no main window yet.
            return m_windows.formComPort ? &m_windows.formComPort->cardDesk().tableCardDesk() : nullptr;
        },
        [this](const QString& text) {
            // The text is stored before the window is shown, so it is already in place when the
            // window appears. It is kept in the program state even when there is no SMS window to
            // show.
            m_state.smsTableText = text;
            if (QWidget* sms = m_windows.formSMS) sms->show();
        },
    };
}

void AppContext::showTerminalForTableCard() {
    if (auto* terminal = m_windows.formTerminal) {
        // The caption is set here without looking at the old one, unlike in the tank window's
        // callback: a terminal that carried text 1464 becomes the table editor as well.
        terminal->setWindowTitle(m_messages.text(1463));
        terminal->show();
    }
}

AppContext::TankWindowSteps AppContext::tankWindowSteps() {
    // The steps can be handed out and called before the tank windows exist, since the main window
    // and its creation handler come first in the list. Each step looks its window up when called
    // and does nothing while the pointer is null.
    TankWindowSteps steps;
    steps.showRegisterButton = [this] {
        if (TFormCisterne* tanksWindow = m_windows.formCisterne) {
            auto* button = tanksWindow->findChild<QWidget*>(QStringLiteral("BitBtnStoricoCisterne"));
            // Here a missing button is an error, not something to skip as in the other lookups.
            // When the step runs inside a creation handler and the exception gets that far,
            // createWindows shows it and the rest of that handler is left out.
            if (!button) throw std::logic_error("missing control BitBtnStoricoCisterne");
            button->setVisible(true);
        }
    };
    steps.refreshCloudBoxLevels = [this] {
        if (TFormCisterne* tanksWindow = m_windows.formCisterne) tanksWindow->RefreshCloudBoxLevels();
    };
    steps.oneShotRegister = [this](const QString& mode) {
        // Only the exact one-shot argument opens the register; any other mode is ignored.
        if (mode == QLatin1String(TFormStoricoCisterne::kOneShotArgument)) {
            if (TFormStoricoCisterne* reg = m_windows.formStoricoCisterne) {
                // Changing a window flag makes Qt hide the window, so the flag is set first and
                // show follows. With the order reversed the register would vanish again.
                reg->setWindowFlag(Qt::WindowStaysOnTopHint, true);
                reg->show();
                reg->raise();
                reg->activateWindow();
            }
        }
    };
    return steps;
}

AppContext::~AppContext() {
    // Called explicitly because the windows hold callbacks and references into this object. They
    // have to go while the protocol, the settings and the other members still exist.
    destroyWindows();
}

// Takes the windows down from the back, since a later one may hold a reference to an earlier one,
// as FormEditLista does to FormAnagrafica. Of three windows the third goes, then the second, and
// the first stays until its destroy handler has run.
void AppContext::destroyWindows() {
    while (m_created.size() > 1) m_created.pop_back();
    // The main window's destroy handler: the end of the run, with the main window last.
    if (m_windows.formComPort) m_windows.formComPort->formDestroy();
    m_created.clear();
    // With the pointers emptied, callbacks that outlive the windows find null and do nothing, and
    // a second call of this method, such as the destructor's, has nothing left to do.
    m_windows = {};
}

// The pointers are in creation order and still belong to m_created, so they must not be deleted or
// kept past destroyWindows.
QList<QWidget*> AppContext::createdWindows() const {
    QList<QWidget*> list;
    for (const auto& w : m_created) list.append(w.get());
    return list;
}

// The order of this list is the order of creation, and it matters. The main window stands first
// because later windows connect to it and run shows the first one. FormAnagrafica must precede
// FormEditLista, and FormManutenzioni FormAbbinamento, or construction throws. FormEditRifo must
// precede FormReport, or their signals stay unconnected without any message.
std::vector<AppContext::WindowSpec> AppContext::programWindows() {
    using W = Windows;
    auto main = window("FormComPort", &W::formComPort);
    // The cast holds because createWindows passes each handler the very widget its own spec
    // constructed. By then the pointer is already in m_windows, so the handler can reach its
    // window through the context.
    main.create = [](QWidget& w) { static_cast<TFormComPort&>(w).formCreate(); };
    auto about = window("AboutBox", &W::aboutBox);
    about.create = [](QWidget& w) { static_cast<TAboutBox&>(w).formCreate(); };
    return {
        main,
        window("FormVirdeskHelp", &W::formVirdeskHelp),
        WindowSpec{QStringLiteral("FormAnagrafica"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormAnagrafica(ctx.registryContext());
                       ctx.m_windows.formAnagrafica = w;
                       return w;
                   },
                   {}},
        WindowSpec{QStringLiteral("FormEditRifo"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormEditRifo(ctx.recordEditorContext());
                       ctx.m_windows.formEditRifo = w;
                       return w;
                   },
                   {}},
        window("FormConnessioni", &W::formConnessioni),
        about,
        WindowSpec{QStringLiteral("FormEditLista"),
                   [](AppContext& ctx) -> QWidget* {
                       // The list editor is given a reference to the registry editor, so a null
                       // pointer cannot be passed on. The exception reaches createWindows, which
                       // reports it and stops the start: a wrong order in the list shows at once.
                       if (!ctx.m_windows.formAnagrafica) throw std::logic_error("FormEditLista needs FormAnagrafica");
                       auto* w = new TFormEditLista(ctx.registryContext(), *ctx.m_windows.formAnagrafica);
                       ctx.m_windows.formEditLista = w;
                       return w;
                   },
                   {}},
        window("FormInternet", &W::formInternet),
        WindowSpec{QStringLiteral("FormReport"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormReport(ctx.m_services, ctx.m_messages, ctx.m_reportState, ctx.m_reportSettings);
                       w->setObjectName(QStringLiteral("FormReport"));
                       ctx.m_windows.formReport = w;
                       // The report window knows neither the history panel nor the record editor.
                       // It emits requests, and they are tied to their receivers here, where both
                       // ends exist. Qt undoes each connection when one of its ends is destroyed.
                       if (TFormComPort* main = ctx.m_windows.formComPort) {
                           app::HistoryPanel* panel = &main->historyPanel();
                           QObject::connect(w, &TFormReport::wizardRequested, panel,
                                            &app::HistoryPanel::runLitresCorrectionWizard);
                           QObject::connect(w, &TFormReport::cloudReportRequested, panel,
                                            &app::HistoryPanel::showCloudStockReport);
                       }
                       if (TFormEditRifo* editor = ctx.m_windows.formEditRifo) {
                           QObject::connect(w, &TFormReport::recordRequested, editor,
                                            &TFormEditRifo::editSelectedReportRecord);
                           QObject::connect(w, &TFormReport::recordEditorHideRequested, editor, &QWidget::hide);
                       }
                       return w;
                   },
                   {}},
        WindowSpec{QStringLiteral("FormTerminal"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormTerminal(ctx.terminalContext());
                       ctx.m_windows.formTerminal = w;
                       return w;
                   },
                   [](QWidget& w) { static_cast<TFormTerminal&>(w).FormCreate(); }},
        WindowSpec{QStringLiteral("FormManutenzioni"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormManutenzioni(ctx.maintenanceContext());
                       ctx.m_windows.formManutenzioni = w;
                       if (TFormComPort* main = ctx.m_windows.formComPort)
                           main->historyPanel().showMaintenance = [w] {
                               // Unlike a signal connection, this callback is not cleared when the
                               // maintenance window goes. The panel belongs to the main window,
                               // which lives longer, so nothing may call it once the windows are
                               // being taken down.
                               w->show();
                               w->raise();
                               w->activateWindow();
                           };
                       return w;
                   },
                   [](QWidget& w) { static_cast<TFormManutenzioni&>(w).FormCreate(); }},
        WindowSpec{QStringLiteral("FormAbbinamento"),
                   [](AppContext& ctx) -> QWidget* {
                       if (!ctx.m_windows.formManutenzioni)
                           throw std::logic_error("FormAbbinamento needs FormManutenzioni");
                       auto* w = new TFormAbbinamento(ctx.maintenanceContext(), *ctx.m_windows.formManutenzioni);
                       ctx.m_windows.formAbbinamento = w;
                       return w;
                   },
                   [](QWidget& w) { static_cast<TFormAbbinamento&>(w).FormCreate(); }},
        WindowSpec{QStringLiteral("FormCisterne"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormCisterne(ctx.tankWindowContext());
                       ctx.m_windows.formCisterne = w;
                       // The main window's tank button only shows the window.
                       if (TFormComPort* main = ctx.m_windows.formComPort)
                           if (auto* b = main->findChild<QAbstractButton*>(QStringLiteral("SpeedButtonCisterne")))
                               QObject::connect(b, &QAbstractButton::clicked, w, [w] {
                                   // The tank window is the context of this connection, so the
                                   // button stops reaching it as soon as it is destroyed, which
                                   // happens before the main window goes.
                                   w->show();
                                   w->raise();
                               });
                       return w;
                   },
                   {}},
        WindowSpec{QStringLiteral("FormEsterni"),
                   [](AppContext& ctx) -> QWidget* {
                       // The lambda may be kept by the window although it captures ctx by
                       // reference: ctx is the AppContext that owns the window and so outlives it.
                       // The number is read from the settings at each call.
                       auto* w = new TFormEsterni(external::ExternalContext{
                           ctx.m_services, ctx.m_messages, [&ctx] { return ctx.m_settings.esterniDalNum; }});
                       ctx.m_windows.formEsterni = w;
                       return w;
                   },
                   [](QWidget& w) { static_cast<TFormEsterni&>(w).FormCreate(); }},
        WindowSpec{QStringLiteral("FormEditInfoVirpass"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormEditInfoVirpass;
                       ctx.m_windows.formEditInfoVirpass = w;
                       // This window takes no context; its one outside need is set as a callback
                       // after construction. The host is read at each use, so one loaded later by
                       // loadHandSetSections is the one that counts.
                       w->openMap = [&ctx](const QString& text) {
                           ctx.m_services.urls.open(mapPageAddress(ctx.m_hosts.onlineService, text));
                       };
                       return w;
                   },
                   {}},
        window("AboutBoxInternetConnect", &W::aboutBoxInternetConnect),
        WindowSpec{QStringLiteral("FormStoricoCisterne"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormStoricoCisterne(ctx.tankRegisterContext());
                       ctx.m_windows.formStoricoCisterne = w;
                       // The main window's statistics button reaches the register and its report.
                       if (TFormComPort* main = ctx.m_windows.formComPort) {
                           HistoryPanel& panel = main->historyPanel();
                           panel.showTankRegister = [w] {
                               w->show();
                               w->raise();
                           };
                           // The history panel starts the register window's own button handler, so
                           // the tank report follows the same path from either window.
                           panel.tankRegisterReport = [w] { w->BitBtnReportCisterneClick(); };
                           panel.tankRegisterChanged = [w] { w->LoadTankMovements(); };
                       }
                       return w;
                   },
                   {}},
        WindowSpec{QStringLiteral("FormConvertiEsterni"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormConvertiEsterni(external::ExternalContext{
                           ctx.m_services, ctx.m_messages, [&ctx] { return ctx.m_settings.esterniDalNum; }});
                       ctx.m_windows.formConvertiEsterni = w;
                       return w;
                   },
                   [](QWidget& w) { static_cast<TFormConvertiEsterni&>(w).FormCreate(); }},
        WindowSpec{QStringLiteral("FormAspetta"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormAspetta;
                       ctx.m_windows.formAspetta = w;
                       return w;
                   },
                   {}},
        WindowSpec{QStringLiteral("FormInfo"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormInfo(ctx.tankRegisterContext());
                       ctx.m_windows.formInfo = w;
                       return w;
                   },
                   {}},
        window("FormVireoCSV", &W::formVireoCSV),
        window("FormGrigliaCisterne", &W::formGrigliaCisterne),
        window("FormSMS", &W::formSMS),
        window("AboutPyrvox", &W::aboutPyrvox),
    };
}

void AppContext::showError(const QString& message) {
    // The title is the display name that run sets before it creates the first window. When
    // createWindows is called without run and no display name was set, Qt gives the application's
    // name instead.
    const QString title = QGuiApplication::applicationDisplayName();
    m_services.dialogs.messageBox(message, title, platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

// The two stages fail differently. A window that cannot be constructed ends the creation with two
// messages and false, and the windows made before it stay in m_created until destroyWindows. A
// failing creation handler is reported, its window is kept, and the next spec follows.
bool AppContext::createWindows(const std::vector<WindowSpec>& specs) {
    for (const WindowSpec& spec : specs) {
        QWidget* w = nullptr;
        try {
            // The spec stores the pointer in m_windows itself, after the constructor has returned.
            // A constructor that throws therefore leaves its field null, and the callbacks treat
            // that window as absent.
            w = spec.construct(*this);
        } catch (...) {
            const QString message = messageOf(std::current_exception());
            m_services.dialogs.showMessage(QStringLiteral("Errore nell'esecuzione del programma:"));
            showError(message);
            return false;
        }
        // Ownership is taken before the creation handler runs, so a window whose handler throws is
        // still destroyed in its turn.
        m_created.emplace_back(w);
        if (!spec.create) continue;
        // A failing creation handler skips only the rest of that handler.
        try {
            spec.create(*w);
        } catch (...) {
            showError(messageOf(std::current_exception()));
        }
    }
    return true;
}

// The result is 0 both after a normal end and when a window could not be constructed, so the
// caller cannot tell the two apart by it.
int AppContext::run(const std::vector<WindowSpec>& specs) {
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
    if (!createWindows(specs)) return 0;
    // The connections window's start: the receiver runs from here when this PC holds the role.
    m_receiver->startWithWindow();
    // Only the first window is shown here; the others wait for a button, a callback or their own
    // handlers. With an empty list there is nothing to show, and the wait for the end still
    // begins.
    if (!m_created.empty()) m_created.front()->show();
    // Does not return until the program is asked to end. The windows are still alive afterwards
    // and go in destroyWindows, at the latest from the destructor.
    m_services.end.exec();
    return 0;
}

}  // namespace app
