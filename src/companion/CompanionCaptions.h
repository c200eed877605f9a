#pragma once

#include "messages/CaptionTranslator.h"
#include "messages/MessageTable.h"

#include <QtCore/QStringList>

#include <vector>

class QWidget;

namespace companion {

// The control texts 1005..1055 of the main window, each taken from its caption line's key
// ("Forms.THttpTestForm.Panel1.GetButton.Caption": control GetButton, its caption). Two go elsewhere than their
// key says: 1043 to LabelTredici and 1052 to the button BitBtnRapportoCarichi.
const std::vector<messages::CaptionAssignment>& captionAssignments();

// Sets the texts in number order; a number past the end of the table stops there, and the controls from it on
// keep their design texts. Returns the names that matched no control.
QStringList applyCaptions(QWidget& form, const messages::MessageTable& table);

}  // namespace companion
