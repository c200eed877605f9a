#pragma once

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace comlink {

// Serial line errors, in the order their boxes are shown; each has its fixed English text.
enum class LineError { Break, DeviceNotSelected, Frame, IO, Mode, OutOfPaper, Overrun, DeviceTimeOut, RxOverflow,
                       Parity, TxFull };

QString lineErrorText(LineError e);
// One text per error present, in the fixed order whatever the order of `errors`.
QStringList lineErrorTexts(const QList<LineError>& errors);

}  // namespace comlink
