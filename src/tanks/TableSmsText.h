#pragma once

#include "tanks/LevelTable.h"

#include <QtCore/QString>

namespace tanks {

// The table as an SMS text in the form of a gauge frame: the table's top n (its last centimetre, before the end
// marker, that holds more litres than the one below; 1 when none does) and its litres, then the litres at every
// tenth centimetre below n, downward, and at 1 cm:
// "VOLBUSHS <ZUS0S:n,Ln,L(10k),...,L10,L1>".
QString tableSmsText(const GaugeTable& table);

}  // namespace tanks
