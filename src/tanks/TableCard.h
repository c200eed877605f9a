#pragma once

#include "messages/MessageTable.h"
#include "platform/Dialogs.h"
#include "tanks/TableCardDesk.h"
#include "tanks/TableGrid.h"

#include <QtCore/QStringList>

#include <cstdint>

namespace tanks {

// A calibration table on a card of kind 10: the rise in litres from each centimetre to the next, one byte a
// centimetre from image byte 272 (row r at 271 + r). When bytes 751 and 752 both hold 2 the bytes count
// 2 litres each (rows 1 to 479); otherwise they count single litres (rows 1 to 480, row 480 in byte 751).
namespace tableCard {

inline constexpr int kKindByte = 36;
inline constexpr std::uint8_t kTableKind = 10;
inline constexpr std::uint8_t kProgrammingKind = 9;
inline constexpr int kModeByteA = 751;
inline constexpr int kModeByteB = 752;

struct Encoding {
    bool writable = false;
    bool empty = false;    // no row holds litres: there is no table to write
    QStringList messages;  // for the user, in order
};
// Puts the grid's table into `image` (kind, rises and mode bytes; nothing else changes). The table ends at its last
// row holding litres (the card's rows after it rise by 0); rows of 0 litres before that are part of it. A rise over
// 255 litres switches to 2-litre steps with a message; a half-rise over 255, litres that fall, or a rise past the
// card's last row refuse the table with a message naming the row, and then the image is left as it was.
Encoding encode(const TableGrid& grid, TableCardDesk::Image& image);

// Writes the grid's table onto the card through the edit image: "Tabella salvata" only after a good write; a grid
// without a table is refused with "Nessuna tabella trovata.".
bool writeCardTable(const TableGrid& grid, TableCardDesk& desk, platform::Dialogs& dialogs,
                    const messages::MessageTable& messages);

// The grid from the card as read: the running sum of the rises in the rows the writer fills (1 to 480 in single
// litres, 1 to 479 in 2-litre steps); the rows after them are cleared, so the grid holds the card's table alone.
void showCardTable(const TableCardDesk::Image& image, TableGrid& grid);

}  // namespace tableCard
}  // namespace tanks
