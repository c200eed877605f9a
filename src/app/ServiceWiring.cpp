/*
 * Lets clicks on a few main-window controls, and the window's close, reach the online service or
 * open a URL. The constructor finds the controls by object name, so the window must have built
 * them first. Button clicks arrive by signal, the picture panel's double click through an event
 * filter. The close and the connection test share one ServiceContact, while the SIM report makes
 * its own SimReport for each run and leaves its lines in the shared report state.
 */
#include "app/ServiceWiring.h"

#include "app/AppContext.h"
#include "app/CloudPanelWiring.h"
#include "app/NamedControl.h"
#include "app/TFormComPort.h"
#include "archive/TFormReport.h"
#include "platform/System.h"

#include <QtCore/QEvent>
#include <QtCore/QSysInfo>
#include <QtWidgets/QAbstractButton>

namespace app {

namespace {
const QString kTq55 = QStringLiteral("TARN TQ55");
}  // namespace

ServiceWiring::ServiceWiring(AppContext& ctx, TFormComPort& window)
    : QObject(&window),
      m_ctx(ctx),
      m_window(window),
      m_orsa(namedChild<QWidget>(window, "ImagePanelOrsa")),
      m_contact(ctx.services(), ctx.online()) {
    connect(namedChild<QAbstractButton>(window, "BitBtnCkInternet"), &QAbstractButton::clicked, this,
            &ServiceWiring::bitBtnCkInternetClick);
    connect(namedChild<QAbstractButton>(window, "SpeedButtonAiuto"), &QAbstractButton::clicked, this,
            &ServiceWiring::speedButtonAiutoClick);
    connect(namedChild<QAbstractButton>(window, "SpeedButtonZuSim"), &QAbstractButton::clicked, this,
            &ServiceWiring::speedButtonZuSimClick);
    m_orsa->installEventFilter(this);
}

bool ServiceWiring::eventFilter(QObject* watched, QEvent* event) {
    // The double click alone is taken, and returning true keeps it from the panel; other events go
    // on to it as usual.
    if (watched == m_orsa && event->type() == QEvent::MouseButtonDblClick) {
        imagePanelOrsaDblClick();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void ServiceWiring::formClose() {
    // Hidden first, so no window stands on the screen while the requests below wait.
    m_window.hide();
    // The code the service takes, and keeps for the rest of the run.
    auto& state = m_ctx.state();
    // Written back before the call, so the check and later readers of the state use the same code.
    state.machineCode = online::ServiceContact::serviceCode(state.machineCode);
    m_contact.closeTimeCheck(state.machineCode, state.programVersionTitle);
}

void ServiceWiring::bitBtnCkInternetClick() {
    m_contact.showServiceNotice();
    // A URL without "/vol": the login goes to the online service host.
    if (!m_ctx.online().onlineLogin(m_ctx.hosts().onlineService)) {
        m_ctx.services().dialogs.showMessage(m_ctx.online().withFailureReason(m_ctx.messages().text(467)));
        return;
    }
    const QString edition = m_ctx.state().editionName;
    // Names match whole and case-sensitively: "FLUVEXA" takes cloudDownloadFuelMon, while
    // "Fluvexa" or an empty name falls to cloudDownload.
    if (edition == QLatin1String("ZUBOX") || edition == kTq55 || edition == QLatin1String("FLUVEXA"))
        m_window.cloudPanel().cloudDownloadFuelMon();
    else
        m_window.cloudPanel().cloudDownload();
    m_ctx.services().dialogs.showMessage(QStringLiteral("Test Ok"));
}

void ServiceWiring::speedButtonAiutoClick() {
    const auto& hosts = m_ctx.hosts();
    // With code 123 the mail carries "TQ55 cod. 123" for the TQ55 edition and "cod. 123" for the
    // others.
    const QString code = m_ctx.state().machineCode;
    const bool tq55 = m_ctx.state().editionName == kTq55;
    const QString body = m_window.windowTitle() + QStringLiteral(" - OS Version:") + QSysInfo::productVersion();
    m_ctx.services().urls.open(online::ServiceContact::helpMailUrl(
        tq55 ? QStringLiteral("TQ55 - Help Center") : QStringLiteral("Help Center"),
        tq55 ? hosts.firmHelpAddress : hosts.helpAddress,
        (tq55 ? QStringLiteral("TQ55 cod. ") : QStringLiteral("cod. ")) + code, body));
}

void ServiceWiring::imagePanelOrsaDblClick() {
    // The scheme is added here, so firmSite must come without one.
    m_ctx.services().urls.open(QStringLiteral("http://") + m_ctx.hosts().firmSite);
}

void ServiceWiring::speedButtonZuSimClick() {
    // May be null: the lines go to the shared report state, so the report runs without the window
    // and only the wizard and button steps are skipped.
    TFormReport* window = m_ctx.windows().formReport;
    auto& report = m_ctx.reportState();
    if (window) window->setWizardEnabled(false);
    report.lines.clear();
    const auto result = online::SimReport(m_ctx.services(), m_ctx.online(), m_ctx.messages())
                            .run(m_ctx.state().machineCode, m_ctx.state().localeDecimalSeparator);
    report.lines.setLines(result.lines);
    if (result.needsRenewal) {
        if (window) window->showSimRenewalButton();
        m_ctx.services().dialogs.showMessage(m_ctx.messages().text(752));
    }
}

}  // namespace app
