#pragma once

#include <QtCore/QString>

namespace platform {

// What a typed or pasted field text becomes before the field takes it: every field's text ends up in one line of a
// file (a registry, a list, a note, a settings value), so it holds no line end. A copied spreadsheet cell or a
// line copied from a text ends in one: the line ends at either end of the text go; a line end inside it (two
// lines pasted at once) becomes one blank, so the words stay and stay apart. `cursor`, when given, is moved with
// the characters before it.
QString oneLine(QString text, int* cursor = nullptr);

// Puts the rule above on every single-line edit field of the program, its grid cells, combo boxes and questions
// included, whichever way text comes in (keys, paste, middle click, drop), before the field's own mask or rule
// weighs it. Called once, after the application object is made and before any window is.
void keepFieldsOnOneLine();

}  // namespace platform
