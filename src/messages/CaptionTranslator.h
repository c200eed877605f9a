#pragma once

#include "messages/MessageTable.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <span>

class QWidget;

namespace messages {

// What a caption line sets on a control.
enum class CaptionProperty {
    Caption,  // button, label, check box, group box text; an editable combo box's edit text; a form's title
    Hint,     // tooltip: the part before "|"; the part after it is kept as the long hint (status tip)
    Item,     // one listed position of a combo box or list box, replaced in place
    Lines,    // a memo's whole text, one line per line break
};

struct CaptionAssignment {
    const char* control;  // objectName of the control; empty for the form itself
    CaptionProperty property;
    int number;           // message number
    int item = 0;         // position, for CaptionProperty::Item
};

// Gives the controls of `form` their texts from the table, in the order given. A control is found by its
// objectName anywhere under the form. Returns the names that matched no control (or an item position that the
// list does not have), so that a form's test can insist on none.
QStringList translateCaptions(QWidget& form, const MessageTable& table,
                              std::span<const CaptionAssignment> assignments);

}  // namespace messages
