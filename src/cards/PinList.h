#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QString>

#include <optional>

// PIN.CSV, the card PINs of an installation: one line "%05d;%05d\n" (card number, PIN) for each card 1 to 65535.
namespace cards::pins {

constexpr const char* kFileName = "PIN.CSV";
constexpr int kCards = 65535;

// The customer code as a number; a text that is not one counts 0 (no PIN list).
int machineCodeNumber(const QString& machineCode);

// The PIN of a card under a customer code. The rule that the controllers apply is not known to this program, so
// there is none: a wrong PIN list is worse than none. This is the one place the rule belongs.
std::optional<int> cardPin(int machineCode, int cardNumber);

// Writes PIN.CSV (a new file renamed over the old one, keeping its mode and group) when the rule gives every PIN; Fault::Refused,
// and nothing written, when it does not.
platform::Status writePinList(const platform::WorkFolder& folder, int machineCode);

}  // namespace cards::pins
