#pragma once

#include "cards/CardImage.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <array>
#include <functional>
#include <optional>

namespace messages {
class MessageTable;
}

// The programming card's own fields: what the panel's handlers store into the edited card, the driver codes and
// their printout.
namespace cards::prog {

// The one-shot corrections: the box and the amount field that sets it.
enum class Correction { Totaliser, StockReversal, TankDelivery };

// A correction's box clicked: 512, 518 or 523; the stock reversal and the tank delivery exclude each other.
void correctionClicked(CardImage& edit, Correction which, bool ticked);
// Whether a correction's box shows ticked: the low bit of its byte, as a template or a read card may hold it.
bool correctionTicked(const CardImage& edit, Correction which);
// A key in a correction's amount field, whose display text is then `text`: the amount's digit pairs by character
// position, and the correction's box ticked.
void correctionAmountTyped(CardImage& edit, Correction which, const QString& text);

void nozzleContactClicked(CardImage& edit, bool ticked);    // 263
void selfCalibrationClicked(CardImage& edit, bool ticked);  // 527
// "Aggiorna l'orologio di Vireo": ticked, the controller sets its clock from `when` (taken once, now); unticked,
// the setting is dropped and the bytes of the time stay.
void clockClicked(CardImage& edit, bool ticked, const QDateTime& when);

// The reserved pump settings open on the service access code, or on a factory card whatever is typed.
bool reservedFieldsOpen(const CardImage& edit, const QString& typed, const QString& serviceCode);

// The disabled vehicle cards list ("Tutte", "001" to "099", "Nessuna"), after the tick of item `item` changed to
// `ticked`; `confirm` asks the user for "Tutte" (126, 127) and "Nessuna" (128, 129). The ticks the list then shows.
std::array<bool, 101> disabledCardTicked(CardImage& edit, std::array<bool, 101> ticks, int item,
                                         const std::function<bool(int text, int caption)>& confirm);

// The calibration of the pulses per litre from a delivery: the litres the controller showed and the litres really
// dispensed ("0000.00" texts), with the card factor as read.
struct Calibration {
    bool stored = false;
    QString message;  // shown after the beep: the result, or why nothing was stored
};
Calibration calibrate(const CardImage& read, CardImage& edit, const QString& shownText, const QString& dispensedText,
                      const QString& editionName);

// ---- driver codes ---------------------------------------------------------------------------------------------

// The code of driver n (1-99) as the card holds it: four upper-case hexadecimal digits.
QString driverCode(const CardImage& edit, int driver);
// Leaving the grid: each code trimmed and padded with "0" on the left, a repeated code (not "0000") set to "0000"
// with one message each (107, the code, 108), then all 99 stored. Returns the messages, in order.
QStringList storeDriverCodes(CardImage& edit, QStringList codes, const messages::MessageTable& table);
// Factory codes 00nn, tag codes A0nn.
void factoryCodes(CardImage& edit);
void tagCodes(CardImage& edit);
// Random codes for drivers 1 to `count`, "0000" for the others; digits 0-9, and A-D from customer code 8000 on.
// The codes drawn differ from each other and from "0000". `draw(n)` gives a number from 0 to n - 1.
void randomCodes(CardImage& edit, int count, const std::function<int(int)>& draw);
// A grid key: a character above "D" is dropped (returns nothing); a first character above "A" becomes "0" and the
// caller shows message 117.
std::optional<QChar> codeKey(QChar typed);
bool firstCharacterRefused(const QString& code);

// The printout of the codes, the report window's lines (with codext.txt: the extended form).
QStringList codePrintout(const CardImage& edit, bool extended, const QString& reportTitleLine,
                         const messages::MessageTable& table);

}  // namespace cards::prog
