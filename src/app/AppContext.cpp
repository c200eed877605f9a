#include "app/AppContext.h"

#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "archive/TFormReport.h"
#include "online/OnlineClient.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QWidget>

#include <exception>

namespace app {

namespace {

QString messageOf(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return QString::fromLocal8Bit(ex.what());
    } catch (...) {
        return QStringLiteral("Unknown exception");
    }
}

// No RF reader library on this platform until the desk-reader layer provides one: the search finds nothing.
class NoRfDeskLibrary final : public shell::RfDeskReaderProbe {
public:
    bool openRfDeskLibrary() override { return false; }
};

}  // namespace

// A window whose constructor takes the context and which has no creation handler of its own.
template <class W>
AppContext::WindowSpec AppContext::window(const char* instance, W* Windows::*slot) {
    return {QString::fromLatin1(instance),
            [slot](AppContext& ctx) -> QWidget* {
                auto* w = new W(ctx);
                ctx.m_windows.*slot = w;
                return w;
            },
            {}};
}

AppContext::AppContext(const shell::Services& services)
    : m_services(services),
      m_settings(shell::ProgramSettings::pathFor(services.folder, QStringLiteral("winvirfree")),
                 QStringLiteral("http://") + m_hosts.cloudBox + QStringLiteral("/servlet/")),
      m_online(std::make_unique<online::OnlineClient>(m_services, [this] { return onlineConfig(); }, m_hosts)),
      m_tankStock(services.folder, services.log),
      m_pumps(services.folder),
      m_probeLevels(services.folder),
      m_excludedPumps(services.folder),
      m_rfDeskReader(std::make_unique<NoRfDeskLibrary>()) {}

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

AppContext::~AppContext() {
    destroyWindows();
}

void AppContext::destroyWindows() {
    while (m_created.size() > 1) m_created.pop_back();
    // The main window's destroy handler: the end of the run, with the main window last.
    if (m_windows.formComPort) m_windows.formComPort->formDestroy();
    m_created.clear();
    m_windows = {};
}

QList<QWidget*> AppContext::createdWindows() const {
    QList<QWidget*> list;
    for (const auto& w : m_created) list.append(w.get());
    return list;
}

std::vector<AppContext::WindowSpec> AppContext::programWindows() {
    using W = Windows;
    auto main = window("FormComPort", &W::formComPort);
    main.create = [](QWidget& w) { static_cast<TFormComPort&>(w).formCreate(); };
    auto about = window("AboutBox", &W::aboutBox);
    about.create = [](QWidget& w) { static_cast<TAboutBox&>(w).formCreate(); };
    return {
        main,
        window("FormVirdeskHelp", &W::formVirdeskHelp),
        window("FormAnagrafica", &W::formAnagrafica),
        window("FormEditRifo", &W::formEditRifo),
        window("FormConnessioni", &W::formConnessioni),
        about,
        window("FormEditLista", &W::formEditLista),
        window("FormInternet", &W::formInternet),
        WindowSpec{QStringLiteral("FormReport"),
                   [](AppContext& ctx) -> QWidget* {
                       auto* w = new TFormReport(ctx.m_services, ctx.m_messages, ctx.m_reportState, ctx.m_reportSettings);
                       w->setObjectName(QStringLiteral("FormReport"));
                       ctx.m_windows.formReport = w;
                       return w;
                   },
                   {}},
        window("FormTerminal", &W::formTerminal),
        window("FormManutenzioni", &W::formManutenzioni),
        window("FormAbbinamento", &W::formAbbinamento),
        window("FormCisterne", &W::formCisterne),
        window("FormEsterni", &W::formEsterni),
        window("FormEditInfoVirpass", &W::formEditInfoVirpass),
        window("AboutBoxInternetConnect", &W::aboutBoxInternetConnect),
        window("FormStoricoCisterne", &W::formStoricoCisterne),
        window("FormConvertiEsterni", &W::formConvertiEsterni),
        window("FormAspetta", &W::formAspetta),
        window("FormInfo", &W::formInfo),
        window("FormVireoCSV", &W::formVireoCSV),
        window("FormGrigliaCisterne", &W::formGrigliaCisterne),
        window("FormSMS", &W::formSMS),
        window("AboutPyrvox", &W::aboutPyrvox),
    };
}

void AppContext::showError(const QString& message) {
    const QString title = QGuiApplication::applicationDisplayName();
    m_services.dialogs.messageBox(message, title, platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

bool AppContext::createWindows(const std::vector<WindowSpec>& specs) {
    for (const WindowSpec& spec : specs) {
        QWidget* w = nullptr;
        try {
            w = spec.construct(*this);
        } catch (...) {
            const QString message = messageOf(std::current_exception());
            m_services.dialogs.showMessage(QStringLiteral("Errore nell'esecuzione del programma:"));
            showError(message);
            return false;
        }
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

int AppContext::run(const std::vector<WindowSpec>& specs) {
    QGuiApplication::setApplicationDisplayName(QString::fromLatin1(kApplicationTitle));
    if (!createWindows(specs)) return 0;
    if (!m_created.empty()) m_created.front()->show();
    m_services.end.exec();
    return 0;
}

}  // namespace app
