/*
 * Keeps the opener buttons in step with the panels' visibility. The constructor puts this object
 * as event filter on the named panels it finds, and a show or hide of one of them makes update()
 * go through the whole table again. m_disabled carries from call to call the buttons turned off
 * here, which are turned on again when no panel is left open.
 */
#include "app/OnePanelAtATime.h"

#include <QtCore/QEvent>
#include <QtWidgets/QWidget>

namespace app {

OnePanelAtATime::OnePanelAtATime(QWidget& window, std::vector<Panel> panels)
    : QObject(&window), m_window(window), m_panels(std::move(panels)) {
    for (const Panel& p : m_panels) {
        if (!p.name) continue;
        if (auto* w = window.findChild<QWidget*>(QLatin1String(p.name))) {
            w->installEventFilter(this);
            m_watched.append(w);
        }
    }
}

bool OnePanelAtATime::eventFilter(QObject* watched, QEvent* event) {
    if ((event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent) &&
        m_watched.contains(static_cast<QWidget*>(watched)))
        update();
    return false;
}

void OnePanelAtATime::update() {
    const Panel* shown = nullptr;
    for (const Panel& p : m_panels) {
        if (!p.name) continue;
        if (auto* w = m_window.findChild<QWidget*>(QLatin1String(p.name)); w && !w->isHidden()) shown = &p;
    }
    if (!shown) {
        for (const QPointer<QWidget>& b : std::as_const(m_disabled))
            if (b) b->setEnabled(true);
        m_disabled.clear();
        return;
    }
    for (const Panel& p : m_panels) {
        if (&p == shown) continue;
        for (const char* name : p.openers) {
            auto* b = m_window.findChild<QWidget*>(QLatin1String(name));
            // A button already disabled is not recorded, so one that other code turned off stays
            // off when the panels close.
            if (!b || !b->isEnabled()) continue;
            b->setEnabled(false);
            m_disabled.append(b);
        }
    }
}

}  // namespace app
