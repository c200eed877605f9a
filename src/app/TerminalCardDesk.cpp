/*
 * Serves the terminal's table editor from the application context. The image methods hand out
 * references to the bytes held there, so edits through them reach the shared images. The other
 * methods look up the main window on each call; without one, open() does nothing and the transfers
 * report false.
 */
#include "app/TerminalCardDesk.h"

#include "app/AppContext.h"
#include "app/CardDeskWiring.h"
#include "app/TFormComPort.h"

namespace app {

TerminalCardDesk::Image& TerminalCardDesk::readImage() { return m_ctx.cardDesk().readImage.bytes; }

TerminalCardDesk::Image& TerminalCardDesk::editImage() { return m_ctx.cardDesk().editImage.bytes; }

void TerminalCardDesk::open() {
    TFormComPort* main = m_ctx.windows().formComPort;
    if (!main) return;
    main->cardDesk().search().openDeskReader();
    // Looked up by object name; without such a widget the reader stays opened and nothing is
    // hidden.
    if (auto* panel = main->findChild<QWidget*>(QStringLiteral("PanelVirdesk"))) panel->hide();
}

bool TerminalCardDesk::read() {
    TFormComPort* main = m_ctx.windows().formComPort;
    return main && main->cardDesk().transfer().readCard();
}

bool TerminalCardDesk::write() {
    TFormComPort* main = m_ctx.windows().formComPort;
    return main && main->cardDesk().transfer().writeCard();
}

bool TerminalCardDesk::loadTemplate() {
    TFormComPort* main = m_ctx.windows().formComPort;
    return main && main->cardDesk().transfer().loadDeskTemplate();
}

}  // namespace app
