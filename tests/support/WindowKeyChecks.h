#pragma once

// What a user's keys and the window system do to a window: which buttons Enter and Esc press, and whether the
// window goes away past its close step.
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>

class QWidget;

namespace support {

// The buttons a window's design gives Enter and Esc (object names; empty: none), and what Esc does without one.
struct KeyDesign {
    const char* window;
    const char* enter = "";
    const char* escape = "";
    bool escapeCloses = true;  // false: a main window, or one without a close icon
    bool closeIcon = true;     // false: a window without a frame
};

// Shows the window (`show`, or `showLaidOut` when empty) and tries, from an edit, a list, a grid and each button
// that can take the focus: Enter presses exactly the focused button, else the default button, else none; Esc
// presses exactly the cancel button, else none. Then Esc at the window itself closes it (or not) as designed, and
// the window system's close request (the close icon, Alt+F4) reaches its close step. Whenever the window is gone
// after a key, its close step ran. The window's buttons are cut from what they do (their clicks are counted only),
// so the window is of no further use. Returns the faults, a line each.
QStringList keyFaults(QWidget& window, const KeyDesign& design, const std::function<void(QWidget&)>& show = {});

}  // namespace support
