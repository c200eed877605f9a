#include "app/OnlineDownloadWiring.h"

#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "online/OnlineCsvExport.h"

#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

namespace app {

OnlineDownloadWiring::OnlineDownloadWiring(AppContext& ctx, TFormComPort& window)
    : QObject(&window), m_ctx(ctx), m_window(window) {
    auto* button = window.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonOrsaPumpsDownload"));
    auto* panel = window.findChild<QWidget*>(QStringLiteral("PanelBottoniPrincipali"));
    Q_ASSERT(button && panel);
    m_download = std::make_unique<online::OnlineDownload>(online::OnlineDownload::Context{
        ctx.services(), ctx.online(), ctx.messages(), ctx.settings(), ctx.excludedPumps(), ctx.tankStock(),
        ctx.pumps(), ctx.probeLevels(), [this] { return m_ctx.state().userLevel; },
        [this] { m_window.saveSettings(); }, [button](bool on) { button->setEnabled(on); },
        [panel] { panel->show(); }});
    connect(button, &QAbstractButton::clicked, this, &OnlineDownloadWiring::speedButtonOrsaPumpsDownloadClick);
}

OnlineDownloadWiring::~OnlineDownloadWiring() = default;

void OnlineDownloadWiring::speedButtonOrsaPumpsDownloadClick() {
    if (m_download->isRunning()) return;
    // The code as the user left it in its field, which the settings take when they are saved.
    if (auto* code = m_window.findChild<QLineEdit*>(QStringLiteral("EditFluvexCM")))
        m_ctx.settings().fluvexCM = code->text();
    // Without an installation code the download only turns its button off, and there is nothing to export.
    bool ok = false;
    const bool hasCode = m_ctx.settings().fluvexCM.trimmed().toInt(&ok) != 0 && ok;
    m_download->run();
    if (!hasCode) return;
    online::OnlineCsvExport(m_ctx.services())
        .run(online::OnlineCsvExport::mainProgram(m_ctx.messages().text(729), m_ctx.services().dialogs));
}

}  // namespace app
