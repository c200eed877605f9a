#pragma once

#include "online/OnlineRecordLine.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>

namespace online {

// VIREO_QR.CSV: the pass records of the online downloads, one ";"-separated line each instead of an extended
// archive line: "dd/mm/20yy;hh:mm;driver;vehicle;km;pump;litres;flags;pass text".
inline const QString kVireoQrCsvFile = QStringLiteral("VIREO_QR.CSV");

// The line of a pass record, without its end.
QByteArray vireoQrCsvLine(const OnlineRefuel& refuel);

}  // namespace online
