#pragma once

// What a user's hands put into a window's fields: text pasted through the clipboard as Ctrl+V does it, and the
// fields of a window that would keep a pasted line end.
#include <QtCore/QString>
#include <QtCore/QStringList>

class QWidget;

namespace support {

// Puts `text` on the clipboard and presses Ctrl+V in the field (given the focus first), as a user pastes.
void paste(QWidget* field, const QString& text);

// Every shown, editable single-line field of the window (grid cells being edited and combo boxes included) given a
// pasted text with line ends: the ones whose text keeps a line end, each a line naming the field. Each field gets
// its text back afterwards.
QStringList pastedLineEndFaults(QWidget& window);

// The named digit fields of the window (as many digit places as their masks give, with the mask's separators)
// given a sign and letters by keys and by a paste with a line end: the ones whose text takes any of them, or that
// are missing, each a line naming the field. A field the window keeps
// disabled for now is tried as it is once enabled; each field gets its text and state back afterwards.
QStringList digitFieldFaults(QWidget& window, const QStringList& names);

}  // namespace support
