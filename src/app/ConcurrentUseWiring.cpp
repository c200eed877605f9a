/*
 * Connects the shared concurrent-use object to the main window's controls. Calls go in from
 * start-up, the timer and the double click; block changes and download requests come back through
 * two callbacks.
 */
#include "app/ConcurrentUseWiring.h"

#include "app/AppContext.h"
#include "app/NamedControl.h"
#include "app/TFormComPort.h"
#include "platform/Clock.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace app {

ConcurrentUseWiring::ConcurrentUseWiring(AppContext& ctx, TFormComPort& window)
    : QObject(&window),
      m_ctx(ctx),
      m_panelNoPc(namedChild<QWidget>(window, "PanelNoPc")),
      m_speedButtonModem(namedChild<QWidget>(window, "SpeedButtonModem")),
      m_timer(namedChild<platform::Timer>(window, "TimerCheckEvent")) {
    m_panelNoPc->installEventFilter(this);
    connect(m_timer, &platform::Timer::timeout, this, &ConcurrentUseWiring::timerCheckEventTimer);
    auto& use = m_ctx.concurrentUse();
    use.onBlockChanged = [this](bool blocked) { showBlock(blocked); };
    use.startOnlineDownload = [this] {
        // Looked up at each call, so onlineDownload may be set after construction.
        if (onlineDownload) onlineDownload();
    };
}

// Both callbacks capture this object, so they are removed before it goes; the context's object
// could otherwise call into a deleted one.
ConcurrentUseWiring::~ConcurrentUseWiring() {
    auto& use = m_ctx.concurrentUse();
    use.onBlockChanged = nullptr;
    use.startOnlineDownload = nullptr;
}

void ConcurrentUseWiring::showBlock(bool blocked) {
    m_panelNoPc->setVisible(blocked);
    m_speedButtonModem->setEnabled(!blocked);
}

void ConcurrentUseWiring::checkSharedFilesAtStart() {
    m_ctx.concurrentUse().checkAtStart();
    m_timer->setInterval(kFirstTickMs);
    m_timer->start();
}

void ConcurrentUseWiring::takeReceiverRoleAtStart() { m_ctx.concurrentUse().takeReceiverRoleAtStart(); }

void ConcurrentUseWiring::timerCheckEventTimer() {
    // Replaces the short first interval; later ticks set the same value again.
    m_timer->setInterval(kTickMs);
    m_ctx.concurrentUse().tick();
}

void ConcurrentUseWiring::panelNoPcDblClick() {
    // Hides only the panel; the modem button waits for showBlock.
    m_panelNoPc->hide();
    m_ctx.concurrentUse().releaseDirectButtons();
}

bool ConcurrentUseWiring::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panelNoPc && event->type() == QEvent::MouseButtonDblClick) {
        panelNoPcDblClick();
        // Handled here, so the double click does not reach the panel itself.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace app
