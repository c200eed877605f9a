#pragma once

#include "cards/CardImage.h"
#include "cards/CardView.h"

#include <QtCore/QChar>
#include <QtCore/QString>

#include <optional>

namespace cards {

// What a showing of a card depends on besides the two images.
struct CardShowContext {
    QString edition;                  // EditionName
    bool driverPumpLimits = false;    // settings key AutistiLimitePompe is "SI": driver cards carry allowed pumps
    QString readerKind;               // DeskReaderKind
    bool writeEnabled = false;        // the desk may write cards
    bool zuPassTicked = false;        // CheckBoxZuPass as it stands: it carries over from one showing to the next
    QChar decimalSeparator = QLatin1Char('.');
};

struct CardShow {
    CardView view;
    // A calibration-table card: the device terminal takes message 1463 as its caption and is shown.
    bool showTableTerminal = false;
    // A driver card with pass-device values: the farthest position from the start (empty when there is none),
    // whose address the editor looks up.
    std::optional<QString> farthestPosition;
};

// Brings the card editor in line with the desk's images: every "Read" control from the card as read, every "Write"
// control from the card as edited, the panels by card kind and edition, the identity and check boxes, what may be
// edited. It writes the edited image in two places only: bytes 256 and 257 take the customer code when a
// programming card's fields are shown, and byte 1020 becomes 'A' on a memory-card or serial reader.
CardShow showCard(CardDesk& desk, const CardShowContext& ctx);

// The route text of the pass device's positions (start, farthest, refuelling position), as the map page takes it.
QString routeText(const QString& start, const QString& farthest, const QString& refuelling);

// The text that replaces the farthest position when its address could not be looked up.
inline const char* kFarthestUnknown = "Posizione piu' lontana dalla partenza";

// Applies an address lookup to a view: the address as the farthest position's hint, or the fixed text in its place.
void applyFarthestAddress(CardView& view, const std::optional<QString>& address);

}  // namespace cards
