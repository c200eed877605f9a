#pragma once

#include "tanks/LevelTable.h"

#include <QtCore/QString>

namespace tanks {

// The table as an SMS text in the form of a gauge frame: the last centimetre n of the rising run that starts at
// 1 cm and its litres, then the litres at every tenth centimetre below n, downward, and at 1 cm:
// "VOLBUSHS <ZUS0S:n,Ln,L(10k),...,L10,L1>".
QString tableSmsText(const GaugeTable& table);

}  // namespace tanks
