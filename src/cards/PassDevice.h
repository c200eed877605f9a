#pragma once

#include "cards/CardImage.h"

#include <QtCore/QList>
#include <QtCore/QString>

#include <array>
#include <optional>

// What the user may change of the pass-device values that a driver card carries. Each change goes into both
// images: the card as read shows the pass-device values, so a refresh of the editor keeps what was typed.
namespace cards::pass {

enum class Stored {
    Yes,
    NotANumber,  // a counter whose text holds no whole number: nothing stored, the text stays as typed
    DoesNotFit,  // a value its bytes cannot hold: nothing stored
    NotHere,     // no pass-device field of that name
};

// The whole-number part of a typed value: the trimmed text before its first "," (or, without one, before its
// first "."); nothing when that is not a number.
std::optional<qint64> wholeNumber(const QString& text);

// The change of a pass-device field (counters in kilometres or hours, speeds, log options), by control name.
Stored storeField(CardDesk& desk, const QString& control, const QString& text);

// Whether a change of the field asks for the counters, or the parameters, to be reprogrammed.
bool isCounterField(const QString& control);
bool isSpeedField(const QString& control);

// The reprogramming request of the two boxes: byte 128 of the edited card (2 counters, 3 parameters, 4 both,
// 0 none) and the card state byte 60 (3 "Ins.Virpass" while something is requested, 0 otherwise). The state
// item to show.
int requestReprogramming(CardImage& edit, bool counters, bool parameters);

// Keeping V1 <= V2 <= V3 when the user leaves speed field `left` (0 to 2): the field that takes another's text.
struct SpeedCopy {
    int to;
    int from;
};
QList<SpeedCopy> speedOrder(int left, const std::array<QString, 3>& speeds);

// The log options as the number of the hidden log field: 1, 2, 4 and 8 for the ticked items.
int logOptions(const std::array<bool, 4>& ticks);
std::array<bool, 4> logTicks(int options);

// "Azzera Prec.": the counters at the previous enabling go to zero in both images, which lets the next
// refuelling through.
void clearPreviousEnabling(CardDesk& desk);

// The vehicle card that the pass device carries put over the card's own header in both images.
void showCarriedVehicle(CardDesk& desk);

}  // namespace cards::pass
