#pragma once

#include "cards/CardImage.h"

#include <QtCore/QString>

#include <array>
#include <optional>

namespace cards {

// What the store rules of the card editor's fields depend on besides the edited image.
struct FieldRules {
    QString edition;     // EditionName
    QString readerKind;  // DeskReaderKind: where a data card keeps its hundredths
};

// How a field's text went into the edited card.
enum class Stored {
    Yes,             // the bytes took the value
    NotHere,         // this field stores nothing in this edition (or is no store field)
    DoesNotFit,      // a value the card's byte cannot hold: nothing stored, the field is put back
    PeriodTooLong,   // a preselection period above 25000 on a vehicle card: the message, nothing stored
};

// The message shown for a preselection period above 25000 on a vehicle card.
inline const char* kPeriodTooLong = "PREPeriod INPUT ERROR! MAX:25000";

// The change handlers of the card editor's number fields (vehicle and driver fields, the preselection of three
// editions, the data-card pulse factors, the programming card's pump settings), by control name. `text` is what the field shows, mask blanks included:
// the fields cut by character position depend on them. A text that is not a number counts 0.
Stored storeEditedField(CardImage& edit, const QString& control, const QString& text, const FieldRules& rules);

// Writing back what a showing of the card put in its fields. Only the fields the card's kind has store back (the
// header on every kind, the vehicle fields on a vehicle card, the driver's on a driver card): the same bytes on
// another kind belong to its own layout, such as a data card's records. Of those only a base-100 number can come
// back different, normalised (bytes 2 and 150 of a card number as 3 and 50); every other field stores the bytes
// it shows, and a value its field shows cut keeps its bytes. Without an edit's side effects and messages.
void writeBackShownFields(CardImage& edit, const FieldRules& rules);

// Whether a control is one of those fields.
bool isStoreField(const QString& control);
// The bytes of the edited card a store field's value goes into (its side effects on other bytes aside), nothing
// for a control that is no store field.
std::optional<ByteSpan> storedBytes(const QString& control, const FieldRules& rules);

// The rest of the vehicle and driver handlers. Each changes the edited card only; the editor is shown again after
// the list and kind handlers.
namespace handlers {

// The vehicle function list after the user changed a tick: km and hours exclude each other (the
// one ticked last wins), item 3 sets or clears the decreasing limit with the keypad preselection.
void vehicleFunctionsChanged(CardImage& edit, std::array<bool, 7> ticks);
// The driver list: "Richiedi carta automezzo" and "Richiedi numero automezzo" are a pair of which exactly one holds.
void driverFunctionsChanged(CardImage& edit, std::array<bool, 3> ticks);
// The kind list's choice (0 vehicle, 1 driver, 2 programming, 3 data, 4 calibration table): kinds 2 to 4 take card
// number 1 and number 1, and every kind but the vehicle clears "driver card required".
void kindChosen(CardImage& edit, int index);
void stateChosen(CardImage& edit, int index);
void downloadMessageChosen(CardImage& edit, int index);
// "BackUp" while the kind list shows "Scarico Dati": message 1 when ticked, 0 when not. The message item to show.
int backupClicked(CardImage& edit, bool ticked);
void blockByKmClicked(CardImage& edit, bool ticked);
// A click into the litre-limit field sets the keypad preselection bit alone.
void limitFieldClicked(CardImage& edit);
void keypadPreselectionClicked(CardImage& edit, bool ticked);
// The pumps allowed to a driver after a tick of item `clicked` changed (0-98 pumps 1-99, 99 "ON"); returns the
// ticks the list then shows.
std::array<bool, 100> driverPumpsChanged(CardImage& edit, std::array<bool, 100> ticks, int clicked);
void zuPassClicked(CardImage& edit, bool ticked);

}  // namespace handlers

// The QR pass: the card marked and checked as a plain card, then its header as the cloud's address with 66
// hexadecimal digits (bytes 32 to 64), in double quotes.
void prepareQrPass(CardImage& edit);
QString qrPassText(const CardImage& edit, const QString& cloudHost);

}  // namespace cards
