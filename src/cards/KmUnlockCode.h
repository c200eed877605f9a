#pragma once

#include <QtCore/QString>

#include <optional>

namespace cards {

// The kilometre unlock code that the office gives a driver whose kilometre reading the controller refused: the
// code "CS:" the controller shows, divided by the customer code (whole-number division), times the system's
// unlock multiplier. None when there is nothing to give: a typed code that is no number above 0, a customer code
// that is no number above 0, or a result of 0.
std::optional<qint64> kmUnlockCode(const QString& typedCode, const QString& customerCode, qint64 multiplier);

// The multiplier as the settings hold it (key MoltiplicatoreSbloccoKm, set by hand); none when it is not a whole
// number above 0, and then no code is computed.
std::optional<qint64> kmUnlockMultiplier(const QString& stored);

}  // namespace cards
