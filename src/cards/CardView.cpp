/*
 * Looks up controls by name in a finished view, folding a control that was never entered and one
 * whose member was left empty into the same fallback.
 */
#include "cards/CardView.h"

namespace cards {

// Unlike operator[], a miss adds no entry; the pointer aims into the map, so don't keep it across
// changes.
const ControlView* CardView::find(const QString& name) const {
    const auto it = m_controls.constFind(name);
    return it == m_controls.cend() ? nullptr : &*it;
}

QString CardView::text(const char* name) const {
    const ControlView* c = find(QLatin1String(name));
    return c && c->text ? *c->text : QString();
}

bool CardView::checked(const char* name) const {
    const ControlView* c = find(QLatin1String(name));
    return c && c->checked && *c->checked;
}

std::optional<bool> CardView::visible(const char* name) const {
    const ControlView* c = find(QLatin1String(name));
    return c ? c->visible : std::nullopt;
}

std::optional<bool> CardView::enabled(const char* name) const {
    const ControlView* c = find(QLatin1String(name));
    return c ? c->enabled : std::nullopt;
}

// -2 stays distinct from -1, which is a real setting that selects nothing.
int CardView::index(const char* name) const {
    const ControlView* c = find(QLatin1String(name));
    return c && c->index ? *c->index : -2;
}

bool CardView::ticked(const char* name, int item) const {
    const ControlView* c = find(QLatin1String(name));
    return c && c->ticks.value(item, false);
}

}  // namespace cards
