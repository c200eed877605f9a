#include "platform/WindowKeys.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QAbstractItemDelegate>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

namespace platform {

namespace {

// A button that takes Enter itself when it has the focus: a push button, not a check box or a radio button.
QAbstractButton* pressableButton(QObject* o) {
    if (qobject_cast<QPushButton*>(o) || qobject_cast<QToolButton*>(o)) return static_cast<QAbstractButton*>(o);
    return nullptr;
}

// A control that takes Enter for itself before any button: a text of several lines being written.
bool takesEnter(QObject* o) {
    if (auto* memo = qobject_cast<QPlainTextEdit*>(o)) return !memo->isReadOnly();
    if (auto* memo = qobject_cast<QTextEdit*>(o)) return !memo->isReadOnly();
    return false;
}

// Keeps the cell being typed in a grid of the window: its editor's text goes into the cell, as the user sees it.
void keepTypedCell(QWidget& window) {
    // The editor of a cell is a child of its view's viewport, the focus inside it.
    QWidget* editor = window.focusWidget();
    while (editor && editor != &window) {
        QWidget* parent = editor->parentWidget();
        auto* view = parent ? qobject_cast<QAbstractItemView*>(parent->parentWidget()) : nullptr;
        if (view && parent == view->viewport()) {
            // Only the editor of the current cell, the one being typed in. (No grid of the programs keeps a widget
            // of its own in a cell.)
            if (view->indexWidget(view->currentIndex()) != editor) return;
            // The view's own slots, as its delegate reaches them when the editor is left.
            QMetaObject::invokeMethod(view, "commitData", Qt::DirectConnection, Q_ARG(QWidget*, editor));
            QMetaObject::invokeMethod(view, "closeEditor", Qt::DirectConnection, Q_ARG(QWidget*, editor),
                                      Q_ARG(QAbstractItemDelegate::EndEditHint, QAbstractItemDelegate::NoHint));
            return;
        }
        editor = parent;
    }
}

// The buttons one window gives the two keys; found as the window's child.
class WindowKeys final : public QObject {
    Q_OBJECT
public:
    explicit WindowKeys(QWidget& window) : QObject(&window) {}

    static WindowKeys* find(const QWidget& window) {
        return window.findChild<WindowKeys*>(QString(), Qt::FindDirectChildrenOnly);
    }
    static WindowKeys& of(QWidget& window) {
        if (WindowKeys* k = find(window)) return *k;
        return *new WindowKeys(window);
    }

    QPointer<QAbstractButton> enter, escape;
    bool escapeCloses = true;
};

// Sees every key and close of the program's windows before the control that has the focus, as the original
// platform's dialog keys did: a window's default and cancel buttons take Enter and Esc first (except where a
// button, or a text of several lines, has the focus), and what no control took ends at the window, which then
// does only what its design says (never a dialog's own reject or first-button press).
class KeyRouter final : public QObject {
    Q_OBJECT
public:
    static void ensure() {
        static QPointer<KeyRouter> router;
        if (!router) {
            router = new KeyRouter(QCoreApplication::instance());
            QCoreApplication::instance()->installEventFilter(router);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::Close) return false;
        if (!watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        QWidget* window = widget->window();
        WindowKeys* keys = WindowKeys::find(*window);
        if (!keys) return false;
        // Before the window's own close step: it reads the grid as the user sees it.
        if (type == QEvent::Close) {
            if (widget == window) keepTypedCell(*window);
            return false;
        }
        auto* key = static_cast<QKeyEvent*>(event);
        if ((key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
        const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
        if (!enter && key->key() != Qt::Key_Escape) return false;

        if (enter) {
            if (QAbstractButton* focused = pressableButton(widget)) return press(*window, focused);
            if (keys->enter && !takesEnter(widget)) return press(*window, keys->enter);
        } else if (keys->escape) {
            return press(*window, keys->escape);
        }
        if (widget != window) return false;  // the control may take the key itself; what it leaves comes here
        if (!enter && keys->escapeCloses) window->close();
        return true;
    }

private:
    using QObject::QObject;

    static bool press(QWidget& window, QAbstractButton* button) {
        if (button->isEnabled() && button->isVisibleTo(&window)) {
            keepTypedCell(window);
            button->click();
        }
        return true;
    }
};

}  // namespace

void keysAsDesigned(QWidget& window, const WindowKeyButtons& buttons) {
    KeyRouter::ensure();
    WindowKeys& keys = WindowKeys::of(window);
    keys.enter = buttons.enter;
    keys.escape = buttons.escape;
    keys.escapeCloses = buttons.escapeCloses;
    // The default button shows itself as one.
    if (auto* b = qobject_cast<QPushButton*>(buttons.enter)) b->setDefault(true);
}

}  // namespace platform

#include "WindowKeys.moc"
