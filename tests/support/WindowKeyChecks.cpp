/*
 * Presses Enter and Esc in a shown window, with the focus in one control of each kind and on each
 * push or tool button, and returns a line of text for every difference from the key design. The
 * buttons are first cut off from their real handlers and only note their clicks, so the keys are
 * tried without running the program's actions. Those handlers are not connected again, so the
 * window is of no use for ordinary work afterwards. After the focus rounds comes Esc sent to the
 * window itself, and last the close request.
 */
#include "WindowKeyChecks.h"

#include "WindowLayout.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QToolButton>

#include <memory>
#include <vector>

namespace support {

namespace {

// Counts the close events that reach the window: each one is its close step running.
class CloseCounter final : public QObject {
public:
    // The window is both the parent and the watched object, which is what lets the filter compare
    // `watched` with parent().
    explicit CloseCounter(QWidget& window) : QObject(&window) { window.installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Close) ++count;
        // False lets the event go on to the window, so its own close step still runs and may
        // refuse; a refused close is counted too.
        return false;
    }
};

QString nameOf(const QWidget* w) {
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

bool usable(const QWidget* w, const QWidget& window) {
    // findChildren also returns the controls of child dialogs, whose window() is another one. A
    // control that takes focus by click only is left out.
    return w->window() == &window && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// First in the order of findChildren, which need not be the tab order; null when no control fits.
template <class W>
W* first(QWidget& window, const std::function<bool(W*)>& also = {}) {
    for (W* w : window.findChildren<W*>())
        if (usable(w, window) && (!also || also(w))) return w;
    return nullptr;
}

}  // namespace

QStringList keyFaults(QWidget& window, const KeyDesign& design, const std::function<void(QWidget&)>& show) {
    QStringList faults;
    const auto fault = [&](const QString& what) { faults << QLatin1String(design.window) + QStringLiteral(": ") + what; };
    const auto showWindow = [&] {
        if (show) show(window);
        else showLaidOut(window);
    };
    showWindow();
    if (!window.isVisible()) {
        fault(QStringLiteral("not shown"));
        return faults;
    }

    // Every button of the window only counts its clicks, for as long as the counter lives (this call).
    QStringList clicked;
    auto* closes = new CloseCounter(window);
    // The counter is also the context of the click connections below. Being declared after
    // `clicked`, it is destroyed first, which cuts the lambdas that hold a reference to that list;
    // otherwise a later click would write to a list that is gone.
    const std::unique_ptr<CloseCounter> counting(closes);
    QAbstractButton* enterButton = nullptr;
    QAbstractButton* escapeButton = nullptr;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        if (b->window() != &window) continue;
        // A null receiver and method remove every connection of the signal, whoever made it.
        QObject::disconnect(b, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::disconnect(b, &QAbstractButton::pressed, nullptr, nullptr);
        QObject::disconnect(b, &QAbstractButton::released, nullptr, nullptr);
        QObject::disconnect(b, &QAbstractButton::toggled, nullptr, nullptr);
        QObject::connect(b, &QAbstractButton::clicked, closes, [&clicked, b] { clicked << nameOf(b); });
        // An empty name means that the design has no such button. The pointer itself must not be
        // null, since its first character is read.
        if (*design.enter && b->objectName() == QLatin1String(design.enter)) enterButton = b;
        if (*design.escape && b->objectName() == QLatin1String(design.escape)) escapeButton = b;
    }
    if (*design.enter && !enterButton) fault(QStringLiteral("no default button %1").arg(QLatin1String(design.enter)));
    if (*design.escape && !escapeButton)
        fault(QStringLiteral("no cancel button %1").arg(QLatin1String(design.escape)));

    // Where the focus may be: an edit, a list, a grid, each button.
    struct Target {
        QString what;
        QWidget* widget;
        bool button;
    };
    std::vector<Target> targets;
    // The editor of a grid or list cell sits in the view's viewport, so its grandparent is the
    // view; such an edit does not count as an edit of the window.
    if (auto* edit = first<QLineEdit>(window, [](QLineEdit* e) { return !qobject_cast<QAbstractItemView*>(e->parentWidget() ? e->parentWidget()->parentWidget() : nullptr); }))
        targets.push_back({QStringLiteral("an edit (%1)").arg(nameOf(edit)), edit, false});
    // Tables are item views too and get their own target below. A combo box stands in for the list
    // only when the window has no usable list.
    if (auto* list = first<QAbstractItemView>(window, [](QAbstractItemView* v) { return !qobject_cast<QTableView*>(v); }))
        targets.push_back({QStringLiteral("a list (%1)").arg(nameOf(list)), list, false});
    else if (auto* combo = first<QComboBox>(window))
        targets.push_back({QStringLiteral("a list (%1)").arg(nameOf(combo)), combo, false});
    if (auto* grid = first<QTableView>(window))
        targets.push_back({QStringLiteral("a grid (%1)").arg(nameOf(grid)), grid, false});
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (usable(b, window) && (qobject_cast<QPushButton*>(b) || qobject_cast<QToolButton*>(b)))
            targets.push_back({QStringLiteral("the button %1").arg(nameOf(b)), b, true});

    const auto pressable = [&](QAbstractButton* b) { return b && b->isVisible() && b->isEnabled(); };
    const auto expectClicks = [&](const QString& what, const QStringList& expected) {
        // The lists must match exactly, so a button pressed twice by one key is a fault as well.
        if (clicked != expected)
            fault(QStringLiteral("%1 pressed [%2], not [%3]").arg(what, clicked.join(u','), expected.join(u',')));
    };
    // A window that went away after a key went through its close step.
    const auto expectClosedProperly = [&](const QString& what, int closesBefore) {
        if (!window.isVisible() && closes->count == closesBefore)
            fault(QStringLiteral("%1 hid the window past its close step").arg(what));
        // Shown again so that the next key has a visible window to go to.
        if (!window.isVisible()) showWindow();
    };

    for (const Target& t : targets) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            if (!t.widget->isVisible() || !t.widget->isEnabled()) continue;  // a key before took it away
            const bool enter = key == Qt::Key_Return;
            const QString what = QStringLiteral("%1 in %2").arg(enter ? QStringLiteral("Enter") : QStringLiteral("Esc"), t.what);
            QStringList expected;
            // Enter on a focused button presses that button and not the default one: with the
            // focus on a button "B" and the default "A", "B" is expected. Esc goes to the cancel
            // button wherever the focus is. A hidden or disabled default or cancel button leaves
            // the expected list empty.
            if (enter && t.button) expected << nameOf(t.widget);
            else if (enter && pressable(enterButton)) expected << nameOf(enterButton);
            else if (!enter && pressable(escapeButton)) expected << nameOf(escapeButton);
            clicked.clear();
            const int before = closes->count;
            t.widget->setFocus(Qt::TabFocusReason);
            QTest::keyClick(t.widget, key);
            expectClicks(what, expected);
            // The cancel button's handlers are cut, so its click closes nothing through them; with
            // such a button, Esc should add no close event.
            if (!enter && escapeButton && closes->count != before) fault(what + QStringLiteral(" closed the window"));
            expectClosedProperly(what, before);
        }
    }

    // Esc that no control takes.
    clicked.clear();
    int before = closes->count;
    QTest::keyClick(&window, Qt::Key_Escape);
    // Esc is expected to close the window only when the design names no cancel button.
    const bool escCloses = design.escapeCloses && !*design.escape;
    // Both sides are truth values, so this catches a close that should not happen as well as one
    // that is missing.
    if ((closes->count != before) != escCloses)
        fault(escCloses ? QStringLiteral("Esc at the window does not close it")
                        : QStringLiteral("Esc at the window closes it"));
    expectClosedProperly(QStringLiteral("Esc at the window"), before);

    // The close icon and Alt+F4 are one request of the window system.
    if (design.closeIcon) {
        before = closes->count;
        // The check before has shown the window again if Esc hid it. Only the arrival of the close
        // event counts, not whether the window then goes away.
        window.windowHandle()->close();
        if (closes->count == before) fault(QStringLiteral("the close icon does not reach the close step"));
    }
    return faults;
}

}  // namespace support
