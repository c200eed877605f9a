#include "platform/WindowPlacement.h"

#include <QtGui/QScreen>
#include <QtGui/QWindow>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

namespace platform {

namespace {

// The frame around the window's client area, as far as the window system has told it.
QMargins frameOf(const QWidget& w) {
    const QRect inner = w.geometry();
    const QRect outer = w.frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

bool framed(const QWidget& w) {
    return !(w.windowFlags() & Qt::FramelessWindowHint) && w.windowType() != Qt::Popup &&
           w.windowType() != Qt::ToolTip && w.windowType() != Qt::SplashScreen;
}

// Watches one window's showings and its return from maximised.
class WindowPlacement final : public QObject {
    Q_OBJECT
public:
    explicit WindowPlacement(QWidget& window) : QObject(&window), m_window(window) {
        window.installEventFilter(this);
    }

    static WindowPlacement& of(QWidget& window) {
        if (auto* p = window.findChild<WindowPlacement*>(QString(), Qt::FindDirectChildrenOnly)) return *p;
        return *new WindowPlacement(window);
    }

    void centre() { m_centred = true; }
    void fix(QSize designed) { m_designed = designed; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_window && event->type() == QEvent::Show && !event->spontaneous()) shown();
        else if (watched == &m_window && event->type() == QEvent::WindowStateChange) stateChanged();
        else if (watched == m_window.windowHandle() && event->type() == QEvent::Expose && m_recheck &&
                 m_window.windowHandle()->isExposed())
            onScreen();
        return false;
    }

private:
    void shown() {
        if (m_designed.isValid()) {
            m_window.setFixedSize(m_designed.expandedTo(m_window.minimumSizeHint()));
        }
        if (!m_centred) return;
        QMargins frame = frameOf(m_window);
        m_recheck = frame.isNull() && framed(m_window);
        if (m_recheck) {
            // Not yet told by the window system: the frame of another window on the screen is the best guess,
            // checked again once this one is on the screen.
            frame = guessedFrame();
            if (QWindow* handle = m_window.windowHandle()) handle->installEventFilter(this);
        }
        place(frame);
    }

    void stateChanged() {
        if (!m_restoreToCentre || m_window.windowState() != Qt::WindowNoState) return;
        // Opened maximised and restored for the first time: to the centre, at the size it was opened with.
        m_restoreToCentre = false;
        m_window.setGeometry(m_normal);
    }

    void onScreen() {
        m_recheck = false;
        if (QWindow* handle = m_window.windowHandle()) handle->removeEventFilter(this);
        if (m_window.windowState() != Qt::WindowNoState) return;
        const QMargins frame = frameOf(m_window);
        const QRect wanted = centredClient(frame);
        if ((wanted.topLeft() - m_window.geometry().topLeft()).manhattanLength() > 1) m_window.setGeometry(wanted);
    }

    QMargins guessedFrame() const {
        for (const QWidget* other : QApplication::topLevelWidgets()) {
            if (other == &m_window || !other->isVisible() || !framed(*other)) continue;
            const QMargins frame = frameOf(*other);
            if (!frame.isNull()) return frame;
        }
        return {};
    }

    // Where the client area goes so that the frame around it stands at the centre of the screen's free area.
    QRect centredClient(const QMargins& frame) const {
        const QScreen* screen = m_window.screen();
        // Shown maximised again, the window is still as large as the screen: its normal size is the one it had last.
        const QRect normal = m_window.normalGeometry();
        const bool asShown = m_window.windowState() == Qt::WindowNoState || !normal.isValid();
        const QSize size = asShown ? m_window.size() : normal.size();
        if (!screen) return {m_window.geometry().topLeft(), size};
        const QRect room = screen->availableGeometry();
        QRect outer(QPoint(), size.grownBy(frame));
        outer.moveCenter(room.center());
        // Larger than the room: the title bar stays on the screen.
        outer.moveTopLeft(QPoint(qMax(room.left(), outer.left()), qMax(room.top(), outer.top())));
        return {outer.topLeft() + QPoint(frame.left(), frame.top()), size};
    }

    void place(const QMargins& frame) {
        m_normal = centredClient(frame);
        // A geometry given now would take the maximised state away: the place waits for the restore.
        m_restoreToCentre = m_window.windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen);
        if (m_restoreToCentre) {
            m_recheck = false;
            return;
        }
        m_window.setGeometry(m_normal);
    }

    QWidget& m_window;
    bool m_centred = false;
    QSize m_designed;
    bool m_recheck = false;
    bool m_restoreToCentre = false;
    QRect m_normal;
};

}  // namespace

void centreWhenShown(QWidget& window) {
    WindowPlacement::of(window).centre();
}

Qt::WindowFlags closeIconOnly(Qt::WindowType kind, Qt::WindowFlags extra) {
    return kind | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
           Qt::WindowCloseButtonHint | extra;
}

void keepFixedSize(QWidget& window, QSize designed) {
    window.setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    WindowPlacement::of(window).fix(designed);
    window.setFixedSize(designed.expandedTo(window.minimumSizeHint()));
}

}  // namespace platform

#include "WindowPlacement.moc"
