#pragma once

#include "cards/CardImage.h"

#include <QtCore/QString>

#include <array>
#include <optional>

// What the user may change of the pass-device values that a driver card carries. The counters and parameters go
// into both images (the card as read and as edited); the reprogramming request into the edited card only.
namespace cards::pass {

// The whole-number part of a counter text: the trimmed text before its first "," (or, without one, before its
// first "."); nothing when that is not a number.
std::optional<long long> wholePart(const QString& text);

// A counter field ("MaskEditVpContaMetri" ... "MaskEditVpMinUltimoRif") changed: kilometres x 1000 or hours x 3600
// at its bytes in both images. False, and nothing stored, when the text is no number or the control no counter.
bool storeCounter(CardDesk& desk, const QString& control, const QString& text);
// Whether a counter asks for the counters' reprogramming (the five totals do, the previous enabling does not).
bool counterAsksReprogramming(const QString& control);

// A speed field (V1, V2, V3, VMAX) or the log field: the whole-number part of its text (0 when not a number) into
// its byte in both images. False, and nothing stored, for a value above 255 or a control that is no such field.
bool storeByteField(CardDesk& desk, const QString& control, const QString& text);

// The bytes a counter, speed or log field stores into (the same in both images), nothing for another control.
std::optional<ByteSpan> storedBytes(const QString& control);

// The reprogramming request of the two boxes: byte 128 of the edited card (4 both, 2 counters, 3 parameters, 0
// none) and the card state 60 (3 "Ins.Virpass" when any, else 0 "Ok"). Returns the state item.
int reprogrammingRequest(CardImage& edit, bool counters, bool parameters);

// Leaving speed field `left` (0 V1, 1 V2, 2 V3): the texts of the three after keeping V1 <= V2 <= V3.
std::array<QString, 3> speedOrder(int left, std::array<QString, 3> texts);

// The log options as the number of the log field: 1, 2, 4, 8 for items 0 to 3.
int logValue(const std::array<bool, 4>& ticked);

// "Azzera Prec.": the previous enabling's distance and time to 0 in both images.
void clearPrevious(CardDesk& desk);
// The vehicle header the pass device carries (64-95) over the card's header (32-63), in both images.
void showCarriedVehicle(CardDesk& desk);

}  // namespace cards::pass
