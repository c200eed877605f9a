/*
 * Connects two main-window buttons to the download service and to an external companion program. A
 * download click copies the installation code from its field into the settings, runs the download
 * and the CSV export if that code is usable, and then starts the companion if companionArguments()
 * yields arguments. Both click handlers hand over to runCompanion(), which waits for the program's
 * end; m_companionRunning is set for that time and turns away clicks and direct calls that arrive
 * meanwhile.
 */
#include "app/OnlineDownloadWiring.h"

#include "app/AppContext.h"
#include "app/CompanionLaunch.h"
#include "app/TFormComPort.h"
#include "online/OnlineCsvExport.h"
#include "platform/Clock.h"
#include "platform/System.h"
#include "shell/CustomerCode.h"

#include <QtCore/QPointer>

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>

namespace app {

OnlineDownloadWiring::OnlineDownloadWiring(AppContext& ctx, TFormComPort& window)
    : QObject(&window), m_ctx(ctx), m_window(window) {
    auto* button = window.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonOrsaPumpsDownload"));
    auto* panel = window.findChild<QWidget*>(QStringLiteral("PanelBottoniPrincipali"));
    Q_ASSERT(button && panel);
    // The user level goes in as a function, not as a value, so a level changed after construction
    // is the one the download sees.
    m_download = std::make_unique<online::OnlineDownload>(online::OnlineDownload::Context{
        ctx.services(), ctx.online(), ctx.messages(), ctx.settings(), ctx.excludedPumps(), ctx.tankStock(),
        ctx.pumps(), ctx.probeLevels(), [this] { return m_ctx.state().userLevel; },
        [this] { return m_window.writeSettings(); }, [button](bool on) { button->setEnabled(on); },
        [panel] { panel->show(); }});
    connect(button, &QAbstractButton::clicked, this, &OnlineDownloadWiring::speedButtonOrsaPumpsDownloadClick);
    auto* companion = window.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonVireoOnLine"));
    Q_ASSERT(companion);
    connect(companion, &QAbstractButton::clicked, this, &OnlineDownloadWiring::speedButtonVireoOnLineClick);
}

OnlineDownloadWiring::~OnlineDownloadWiring() = default;

void OnlineDownloadWiring::speedButtonOrsaPumpsDownloadClick() {
    // This is public and can be called without the button, so a disabled button alone would not
    // keep a second run out.
    if (m_download->isRunning() || m_companionRunning) return;
    // The code as the user left it in its field, which the settings take when they are saved.
    if (auto* code = m_window.findChild<QLineEdit*>(QStringLiteral("EditFluvexCM")))
        m_ctx.settings().fluvexCM = code->text();
    // Only a valid installation code downloads and exports; without one the button stays as it is, so the
    // companion can still be started from it.
    bool ok = false;
    const QString& code = m_ctx.settings().fluvexCM;
    // The order matters: toInt() sets ok before the last term reads it. " 0042 " passes as 42,
    // while "12a" and "000" both give 0 and are refused.
    if (code != QLatin1String(shell::kNoMachineCode) && code.trimmed().toInt(&ok) != 0 && ok) {
        m_download->run();
        exportOnlineCsv();
    }

    auto* button = m_window.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonOrsaPumpsDownload"));
    const auto arguments = companionArguments(CompanionButton::OnlineDownload, m_ctx.state().userLevel,
                                              m_ctx.settings().userVireoOnLine, button->text());
    // The caption says the companion stood there at start; gone since, it is not started and nothing is said.
    if (arguments) runCompanion(companionProgramPath(m_ctx.services().folder), *arguments);
}

void OnlineDownloadWiring::exportOnlineCsv() {
    online::OnlineCsvExport(m_ctx.services())
        .run(online::OnlineCsvExport::mainProgram(m_ctx.messages().text(729), m_ctx.services().dialogs));
}

void OnlineDownloadWiring::speedButtonVireoOnLineClick() {
    if (m_companionRunning) return;
    const QString program = companionProgramPath(m_ctx.services().folder);
    if (program.isEmpty()) {
        m_ctx.services().beeper.beep();
        m_ctx.services().dialogs.showMessage(m_ctx.messages().text(119));
        return;
    }
    runCompanion(program, *companionArguments(CompanionButton::VireoOnLine, m_ctx.state().userLevel,
                                              m_ctx.settings().userVireoOnLine));
}

void OnlineDownloadWiring::runCompanion(const QString& program, const QStringList& arguments) {
    const auto& services = m_ctx.services();
    if (program.isEmpty()) {
        services.log.logEvent(shell::EventLog::Errors, QLatin1String(kCompanionProgram) + QStringLiteral(": non trovato"));
        return;
    }
    m_companionRunning = true;
    QList<QPointer<QWidget>> held;
    // Only windows enabled at this moment are recorded, so one that was disabled before the wait
    // stays disabled after it.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isEnabled()) {
            w->setEnabled(false);
            held << w;
        }
    auto* timer = m_window.findChild<platform::Timer*>(QStringLiteral("TimerCheckEvent"));
    // Remembered so that a timer already stopped before the wait is not started by its end.
    const bool ticking = timer && timer->isActive();
    if (ticking) timer->stop();

    const int exitCode = platform::runProgramAndWait(program, arguments, services.folder.root());

    if (ticking) timer->start();
    // The event loop turns during the wait, so a window may be gone by now; its QPointer is then
    // null.
    for (const auto& w : held)
        if (w) w->setEnabled(true);
    m_companionRunning = false;
    // Only -1 is logged; other exit codes of the companion are ignored.
    if (exitCode == -1)
        services.log.logEvent(shell::EventLog::Errors, program + QStringLiteral(": il programma non si avvia."));
}

}  // namespace app
