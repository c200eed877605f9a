/*
 * Maps serial line errors to fixed display texts, one at a time or as an ordered list without
 * repeats.
 */
#include "link/LineErrors.h"

namespace comlink {

QString lineErrorText(LineError e) {
    switch (e) {
    case LineError::Break: return QStringLiteral("Break detected");
    case LineError::DeviceNotSelected: return QStringLiteral("Device not selected");
    case LineError::Frame: return QStringLiteral("Frame error");
    case LineError::IO: return QStringLiteral("IO error");
    case LineError::Mode: return QStringLiteral("Mode error");
    case LineError::OutOfPaper: return QStringLiteral("Out of paper");
    case LineError::Overrun: return QStringLiteral("Overrun error");
    case LineError::DeviceTimeOut: return QStringLiteral("Device timeout");
    case LineError::RxOverflow: return QStringLiteral("Receiver overflow");
    case LineError::Parity: return QStringLiteral("Parity error");
    case LineError::TxFull: return QStringLiteral("Transmitter full");
    }
    // Reached only by a value outside the enumerators, which gives a null string.
    return {};
}

QStringList lineErrorTexts(const QList<LineError>& errors) {
    QStringList texts;
    // Walking the enumerators by value gives declaration order and drops duplicates: Parity,
    // Break, Parity yields "Break detected", "Parity error". Break must stay first and TxFull
    // last, with no gaps in between.
    for (int e = static_cast<int>(LineError::Break); e <= static_cast<int>(LineError::TxFull); ++e)
        if (errors.contains(static_cast<LineError>(e))) texts.append(lineErrorText(static_cast<LineError>(e)));
    return texts;
}

}  // namespace comlink
