#pragma once

// What Enter and Esc do in a window, and what every way out of it goes through.
class QAbstractButton;
class QWidget;

namespace platform {

// The buttons a window's design gives the two keys, and what Esc does where it gives none.
struct WindowKeyButtons {
    // The default button: Enter presses it wherever the focus is, before the control that has it, unless a button
    // has the focus (that button takes Enter itself) or a text of several lines is being written. Without one,
    // Enter goes to the control that has the focus, and a button there takes it; what no control takes does nothing.
    QAbstractButton* enter = nullptr;
    // The cancel button: Esc presses it wherever the focus is.
    QAbstractButton* escape = nullptr;
    // Without a cancel button Esc goes to the control that has the focus (a cell being typed drops what was typed);
    // what no control takes closes the window as its close icon does (`close()`, so its close step runs), or, for
    // a main window or one without a close icon, does nothing.
    bool escapeCloses = true;
};

// Enter and Esc in the window press exactly the buttons given (a disabled or hidden one is not pressed, and the
// key does nothing else); neither ever hides the window past its close step (a dialog's own reject on Esc, or its
// first button pressed by Enter, never runs). A grid cell being typed is kept before a button is pressed by a key,
// and before the window's close step runs, whatever closes it: what is typed in a cell is in the grid, as the user
// sees it. Called again on the same window, the later buttons stand. A window never given its keys keeps Qt's own
// (a message box, a file box).
void keysAsDesigned(QWidget& window, const WindowKeyButtons& buttons = {});

}  // namespace platform
