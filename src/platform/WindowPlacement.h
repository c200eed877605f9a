#pragma once

// Where a window opens and how its border lets the user change it.
#include <QtCore/QSize>
#include <QtCore/Qt>

class QWidget;

namespace platform {

// Every time the window is shown, its frame, title bar included, is put at the centre of the free area of its
// screen (the screen less the desktop's panels); a window larger than that area keeps its title bar on the screen.
// A window shown maximised gets its normal place there too, so that the user's first restore brings it to the
// centre. Where the window system tells the frame only once the window is on the screen, the window is placed
// again then.
void centreWhenShown(QWidget& window);

// A title bar with the close icon only (no minimise, no maximise), taken literally by every window system.
// `kind` is Qt::Window, Qt::Dialog or Qt::Tool; `extra` adds hints such as Qt::WindowStaysOnTopHint.
Qt::WindowFlags closeIconOnly(Qt::WindowType kind, Qt::WindowFlags extra = {});

// A fixed border: every time the window is shown it takes the designed size, grown to the least its controls need
// then, and keeps it; the user can neither resize nor maximise it.
void keepFixedSize(QWidget& window, QSize designed);

}  // namespace platform
