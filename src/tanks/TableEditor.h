#pragma once

#include "messages/MessageTable.h"
#include "shell/Services.h"
#include "tanks/LevelTable.h"
#include "tanks/TableCardDesk.h"
#include "tanks/TableGrid.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

#include <functional>
#include <variant>

namespace tanks {

// The table editor's operations on its grid and working table, apart from the window that holds them.
namespace tableEditor {

// Column 1 of rows 1 to 499 becomes "00000"; the header stays. The working table is not touched.
void clear(TableGrid& grid);

// When the grid loses the focus: rows 1 to 499 into the working table, completed, and back into the grid as
// six digits.
void takeGrid(TableGrid& grid, GaugeTable& table);

// The lines a save writes, "CCC,litres" as the cells stand, from row 1 to the table's last row (the last one
// holding litres; rows of 0 or no number before it, and rows that repeat the row before, are part of the table).
// Nothing when no row holds litres.
QByteArray savedText(const TableGrid& grid);
// "Salva su file": the target from the save box (".zus" added to a name without one), 596 or 597; a grid without
// a table is refused with "Nessuna tabella trovata." before the box, and no file is touched.
void saveToFile(const shell::Services& services, const messages::MessageTable& messages, const TableGrid& grid);

// "Carica da TAG RFID": outside the table-card mode the desk is opened first and the user asked to bring the
// card; a card of kind 10 fills rows 1 to 479, any other leaves the grid.
void readTableCard(const shell::Services& services, const messages::MessageTable& messages, TableCardDesk& desk,
                   TableGrid& grid, bool tableCardMode);
// "Salva su TAG RFID": in the table-card mode onto the card the terminal opened with; otherwise the desk is
// opened, the card read (a programming card is never written) and the desk template laid under the table.
void writeTableCard(const shell::Services& services, const messages::MessageTable& messages, TableCardDesk& desk,
                    const TableGrid& grid, bool tableCardMode);

// The strings that upload the grid to the gauge: ":CCC,LLLLL" for the end row E down to row 0 (0 litres).
// E is the first row of the run at the bottom of the grid that holds row 499's value, or, when row 499 holds
// 0 or no number, the last row holding a value other than 0. Every row from E to 1 is checked before anything
// is sent: one that is not a number or does not fit five digits gives the text of message 583 with the row
// and the value of the row above it. A grid without litres gives message 566: it holds no table to send.
std::variant<QList<QByteArray>, QString> uploadRows(const TableGrid& grid, const messages::MessageTable& messages);

// What the upload needs of the gauge on the serial line.
struct GaugeUploadLine {
    // One gauge command in its frame; the gauge's reply as it came ("" when none).
    std::function<QByteArray(const QByteArray& command)> sendCommand;
    // A string written to the line as it stands, and logged as sent; false when the line failed.
    std::function<bool(const QByteArray& bytes)> write;
    // The gauge's answer after the rows: up to ">" or the gauge's silence.
    std::function<QByteArray()> collectAnswer;
    // Restarts the gauge and waits for it.
    std::function<void()> reboot;
    // A progress text in the message banner, painted at once.
    std::function<void(const QString& text)> progress;
};
// Sends the grid's table to the gauge: "U", then the rows from the end row down to 0 with nothing between them,
// then the gauge's "UOK". Ends with "Tabella trasferita!" after a reboot, or with the reason and message 599.
// A bad row stops everything before "U" (message 583), so a gauge never holds half a table from a bad cell, and
// so does a grid without a table (message 566).
bool uploadGaugeTable(const TableGrid& grid, const messages::MessageTable& messages, platform::Dialogs& dialogs,
                      const GaugeUploadLine& line);

}  // namespace tableEditor
}  // namespace tanks
