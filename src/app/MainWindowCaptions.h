#pragma once

#include "app/CaptionTable.h"

#include <QtCore/QString>

#include <vector>

namespace app {

// The message that captions the averages button: "Medie VirPass" when the settings turn the pass-device
// averages on ("SI", exactly), "Register" in the TARN TQ55 edition, else "Storico Cisterne".
int medieVirPassMessage(const QString& virPassButton, const QString& editionName);

// The averages button's row of the caption step, for the edition in force.
CaptionRow averagesCaptionRow(const QString& virPassButton, const QString& editionName);

// The 267 text assignments of the main window, in the order they are applied, with the averages button's choice
// made from the settings value `VirPassButton` and the edition as the settings name it.
std::vector<CaptionRow> mainWindowCaptionRows(const QString& virPassButton, const QString& editionName);

}  // namespace app
