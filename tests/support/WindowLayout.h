#pragma once

// What a user sees of a window on the smallest common laptop screen: the window shown, laid out for real, and
// every named control and every control a user works (named or not) inside the screen, whole, uncovered, as large
// as it needs for its text and its least size, and reached by Tab wherever a click gives it the focus.
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QSize>
#include <QtCore/QStringList>

class QPlainTextEdit;
class QWidget;

namespace support {

// The screen of the tests and of the screenshots.
inline constexpr QSize kScreen{1366, 768};
// What a window may take of it: the title bar and a desktop panel take the rest.
inline constexpr QSize kWorkArea{1366, 700};

// Makes the offscreen platform's one screen 1366x768; call before the application object exists.
void useLaptopScreen();

// Shows the window and lets every pending layout and resize run.
void showLaidOut(QWidget& window);

// Named controls that lie over others by design: the first covers the second (a name or a name prefix ending
// in "*"), and anything inside either.
using Covers = QList<QPair<QString, QString>>;

// Faults of the window as shown now, each a line naming the control; empty when a user sees it all.
QStringList layoutFaults(QWidget& window, const Covers& covers = {});

// The faults of the window at the size it opens with and at its smallest size; the window is left shown at its
// opening size.
QStringList layoutFaultsAtBothSizes(QWidget& window, const Covers& covers = {});

// The lines of a shown memo that the user cannot read at a glance: cut at its edge or broken over two lines.
QStringList memoLineFaults(const QPlainTextEdit& memo);

}  // namespace support
