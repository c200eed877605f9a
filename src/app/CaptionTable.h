#pragma once

#include <QtCore/QString>

#include <span>

class QObject;
class QWidget;

namespace messages {
class MessageTable;
}

namespace app {

// One text assignment of a window: the control named `control` (empty: the window itself) receives the text of
// message `number` in `property`.
struct CaptionRow {
    enum Property {
        Caption,   // caption of a button, label, check box, static text; the title of the window itself
        Hint,      // tooltip; the part after a "|" is kept as the long hint (status tip)
        Item,      // item `index` of a combo box or list, replaced in place
        EditText,  // the edit text of an editable combo box
        Memo,      // the whole text of a memo, one line per line break
    };
    int number;
    const char* control;
    Property property;
    int index = 0;
    // The window's design text for this row, as the built-in message file words it ($UNIT$ and the other unit
    // placeholders, "\n" for a line break); nullptr where the design shows no text here.
    const char* designText = nullptr;
};

// How far a caption step got: rows in order, `applied` of them done; `failedRow` is the row that stopped the
// step (-1 when every row was applied) and `why` says what was wrong with it.
struct CaptionResult {
    int applied = 0;
    int failedRow = -1;
    QString why;
    bool complete() const { return failedRow < 0; }
};

// Assigns the rows in order from the message table. A row whose number lies beyond the table, whose control
// does not exist or does not take that property, or whose item position does not exist, stops the step there:
// the rows after it keep the texts they had.
CaptionResult applyCaptions(QWidget& window, std::span<const CaptionRow> rows, const messages::MessageTable& table);

// Gives the controls their design texts (see CaptionRow::designText), the unit placeholders filled with the
// default unit words. Rows without a design text are left alone.
void applyDesignTexts(QWidget& window, std::span<const CaptionRow> rows);

// The design text of a row as the window shows it: unit placeholders replaced by the default units and each
// "\n" turned into a blank and a line break, as the message table stores it.
QString designTextOf(const CaptionRow& row);

// The text of one property as the control shows it now (for checks and for the screenshot tool).
QString shownText(QWidget& window, const CaptionRow& row);

}  // namespace app
