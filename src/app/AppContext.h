#pragma once

#include "app/AppState.h"
#include "archive/ReportState.h"
#include "cards/CardImage.h"
#include "cards/MemoryCardReader.h"
#include "cards/RfDeskReader.h"
#include "cards/RfLinkDeskReader.h"
#include "cards/SerialDeskReader.h"
#include "cards/SmartCardKit.h"
#include "cards/UidList.h"
#include "messages/MessageTable.h"
#include "online/OnlineConfig.h"
#include "online/OnlineHosts.h"
#include "shell/ConcurrentUse.h"
#include "platform/SerialPort.h"
#include "shell/ExcludedPumps.h"
#include "shell/ProgramSettings.h"
#include "shell/RfidReaderSearch.h"
#include "shell/Services.h"
#include "tanks/CellPositionCache.h"
#include "tanks/PumpAssignment.h"
#include "tanks/PumpProbeLevel.h"
#include "tanks/TankRegister.h"
#include "tanks/TankStock.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TFormComPort;
class TFormVirdeskHelp;
class TFormAnagrafica;
class TFormEditRifo;
class TFormConnessioni;
class TAboutBox;
class TFormEditLista;
class TFormInternet;
class TFormReport;
class TFormTerminal;
class TFormManutenzioni;
class TFormAbbinamento;
class TFormCisterne;
class TFormEsterni;
class TFormEditInfoVirpass;
class TAboutBoxInternetConnect;
class TFormStoricoCisterne;
class TFormConvertiEsterni;
class TFormAspetta;
class TFormInfo;
class TFormVireoCSV;
class TFormGrigliaCisterne;
class TFormSMS;
class TAboutPyrvox;

namespace app {
class ReceiverWiring;
}

namespace online {
class OnlineClient;
class CloudCommand;
}
namespace comlink {
class ControllerProtocol;
class ControllerDownload;
class SearchModem;
class SetupLink;
}

namespace archive {
struct RegistryContext;
}

namespace reports {
struct RecordEditorContext;
}

namespace tanks {
struct TankRegisterContext;
struct TankWindowContext;
struct TerminalContext;
}

namespace maintenance {
struct MaintenanceContext;
}

namespace app {

// The composition root of winvirfree: it holds the services, the message table, the program-wide state and
// the shared lists, creates the 24 windows in their order and lends itself to each of them. Nothing of this is
// reached through a global or through the main window.
class AppContext {
public:
    static constexpr const char* kApplicationTitle = "WinVirFree";

    // The program's windows, each set the moment its constructor returns (the main window's before its creation
    // handler runs); null until then.
    struct Windows {
        TFormComPort* formComPort = nullptr;
        TFormVirdeskHelp* formVirdeskHelp = nullptr;
        TFormAnagrafica* formAnagrafica = nullptr;
        TFormEditRifo* formEditRifo = nullptr;
        TFormConnessioni* formConnessioni = nullptr;
        TAboutBox* aboutBox = nullptr;
        TFormEditLista* formEditLista = nullptr;
        TFormInternet* formInternet = nullptr;
        TFormReport* formReport = nullptr;
        TFormTerminal* formTerminal = nullptr;
        TFormManutenzioni* formManutenzioni = nullptr;
        TFormAbbinamento* formAbbinamento = nullptr;
        TFormCisterne* formCisterne = nullptr;
        TFormEsterni* formEsterni = nullptr;
        TFormEditInfoVirpass* formEditInfoVirpass = nullptr;
        TAboutBoxInternetConnect* aboutBoxInternetConnect = nullptr;
        TFormStoricoCisterne* formStoricoCisterne = nullptr;
        TFormConvertiEsterni* formConvertiEsterni = nullptr;
        TFormAspetta* formAspetta = nullptr;
        TFormInfo* formInfo = nullptr;
        TFormVireoCSV* formVireoCSV = nullptr;
        TFormGrigliaCisterne* formGrigliaCisterne = nullptr;
        TFormSMS* formSMS = nullptr;
        TAboutPyrvox* aboutPyrvox = nullptr;
    };

    // One window of the program: its constructor (which also records the window in `Windows`) and its creation
    // handler, run right after the constructor; either may throw.
    struct WindowSpec {
        QString instance;
        std::function<QWidget*(AppContext&)> construct;
        std::function<void(QWidget&)> create;
    };

    explicit AppContext(const shell::Services& services);
    ~AppContext();
    AppContext(const AppContext&) = delete;
    AppContext& operator=(const AppContext&) = delete;

    shell::Services& services() { return m_services; }
    messages::MessageTable& messages() { return m_messages; }
    const messages::MessageTable& messages() const { return m_messages; }
    AppState& state() { return m_state; }
    const AppState& state() const { return m_state; }
    shell::ProgramSettings& settings() { return m_settings; }
    archive::ReportState& reportState() { return m_reportState; }
    archive::ReportSettings& reportSettings() { return m_reportSettings; }
    const online::OnlineHosts& hosts() const { return m_hosts; }
    // The sections of the settings file that the installation sets by hand, read with the settings at start:
    // the serial port map [Ports], and the hosts and seeds of [Hosts] and [Online] for every later request.
    void loadHandSetSections();
    online::OnlineClient& online() { return *m_online; }
    // The cloud box commands, with the account that the settings and the main window's caption give.
    online::CloudCommand& cloud() { return *m_cloud; }
    tanks::TankStock& tankStock() { return m_tankStock; }
    tanks::PumpAssignment& pumps() { return m_pumps; }
    tanks::PumpProbeLevel& probeLevels() { return m_probeLevels; }
    // The tank register storicomovimenti.txt, held whole in memory for the run.
    tanks::TankRegister& tankRegister() { return m_tankRegister; }
    tanks::CellPositionCache& cellPositions() { return m_cellPositions; }
    // The concurrent-use and receiver files, and the block that another station's receiver role sets.
    shell::ConcurrentUse& concurrentUse() { return m_concurrentUse; }
    // The one serial port of the program, lent in turn to the controller link, the modem and the desk reader.
    platform::SerialPort& serialPort() { return m_serialPort; }
    comlink::ControllerProtocol& protocol() { return *m_protocol; }
    comlink::ControllerDownload& download() { return *m_download; }
    cards::UidList& uidList() { return m_uidList; }
    // The card desk's two images and the template's customer code, and the contactless USB desk reader that
    // moves cards into and out of them.
    cards::CardDesk& cardDesk() { return m_cardDesk; }
    cards::RfLinkDeskReader& rfLinkReader() { return *m_rfLinkReader; }
    comlink::SetupLink& setupLink() { return *m_setupLink; }
    comlink::SearchModem& searchModem() { return *m_searchModem; }
    // The online receiver of the LAN modules, its role switch and its reconnect tick.
    ReceiverWiring& receiver() { return *m_receiver; }
    shell::ExcludedPumps& excludedPumps() { return m_excludedPumps; }
    const Windows& windows() const { return m_windows; }
    // The RF desk reader over its maker's library (the file named by `LibreriaLettoreRF`), the memory-card reader
    // over the smart-card kit (none on this platform) and the serial desk reader on the program's serial port.
    cards::RfDeskReader& rfReader() { return *m_rfReader; }
    cards::SmartCardKit& smartCardKit() { return *m_smartCardKit; }
    cards::MemoryCardReader& memoryCardReader() { return *m_memoryCardReader; }
    cards::SerialDeskReader& serialDeskReader() { return *m_serialDeskReader; }
    // The RF desk reader as the start-up search of the cloud-box editions probes it; a test may put another.
    shell::RfDeskReaderProbe& rfDeskReader() { return m_rfProbe ? *m_rfProbe : *m_rfReader; }
    void setRfDeskReader(std::unique_ptr<shell::RfDeskReaderProbe> probe) { m_rfProbe = std::move(probe); }
    // The card editor's opening of the device terminal for a calibration-table card: the table editor.
    void showTerminalForTableCard();
    // What the main window's show handler asks of the tank windows, which it does not know.
    struct TankWindowSteps {
        // The tank window's register button shown.
        std::function<void()> showRegisterButton;
        // The tank window fetches the cloud-box probe levels.
        std::function<void()> refreshCloudBoxLevels;
        // The start mode of the register window alone: when `mode` is its argument, the register window is shown
        // above every other.
        std::function<void(const QString& mode)> oneShotRegister;
    };
    TankWindowSteps tankWindowSteps();
    // The windows created so far, in their creation order.
    QList<QWidget*> createdWindows() const;

    // The 24 windows of the program in their creation order, the main window first.
    static std::vector<WindowSpec> programWindows();

    // Creates the windows in order. An exception from a creation handler is shown in the error box and creation
    // goes on with the next window; one from a constructor shows the entry's two boxes and stops: false then.
    bool createWindows(const std::vector<WindowSpec>& specs);

    // The program entry after the application object exists: title, windows, main window shown, event loop.
    // Returns 0 in every case, as the program always has.
    int run(const std::vector<WindowSpec>& specs);
    int run() { return run(programWindows()); }

private:
    online::OnlineConfig onlineConfig() const;
    archive::RegistryContext registryContext();
    void buildControllerLink();
    bool inAllSitesCycle() const;
    reports::RecordEditorContext recordEditorContext();
    tanks::TankRegisterContext tankRegisterContext();
    tanks::TankWindowContext tankWindowContext();
    tanks::TerminalContext terminalContext();
    maintenance::MaintenanceContext maintenanceContext();
    template <class W>
    static WindowSpec window(const char* instance, W* Windows::*slot);
    void showError(const QString& message);
    void destroyWindows();

    shell::Services m_services;
    messages::MessageTable m_messages;
    AppState m_state;
    online::OnlineHosts m_hosts;
    shell::ProgramSettings m_settings;
    archive::ReportState m_reportState;
    archive::ReportSettings m_reportSettings;
    std::unique_ptr<online::OnlineClient> m_online;
    std::unique_ptr<online::CloudCommand> m_cloud;
    tanks::TankStock m_tankStock;
    tanks::PumpAssignment m_pumps;
    tanks::PumpProbeLevel m_probeLevels;
    tanks::TankRegister m_tankRegister;
    tanks::CellPositionCache m_cellPositions;
    shell::ConcurrentUse m_concurrentUse;
    platform::SerialPort m_serialPort;
    std::unique_ptr<comlink::ControllerProtocol> m_protocol;
    cards::UidList m_uidList;
    cards::CardDesk m_cardDesk;
    std::unique_ptr<cards::RfLinkDeskReader> m_rfLinkReader;
    std::unique_ptr<comlink::ControllerDownload> m_download;
    std::unique_ptr<comlink::SetupLink> m_setupLink;
    std::unique_ptr<comlink::SearchModem> m_searchModem;
    std::unique_ptr<ReceiverWiring> m_receiver;
    shell::ExcludedPumps m_excludedPumps;
    std::unique_ptr<cards::RfDeskReader> m_rfReader;
    std::unique_ptr<shell::RfDeskReaderProbe> m_rfProbe;
    std::unique_ptr<cards::SmartCardKit> m_smartCardKit;
    std::unique_ptr<cards::MemoryCardReader> m_memoryCardReader;
    std::unique_ptr<cards::SerialDeskReader> m_serialDeskReader;
    Windows m_windows;
    // Owned here and destroyed in reverse order of creation, so the main window goes last.
    std::vector<std::unique_ptr<QWidget>> m_created;
};

}  // namespace app
