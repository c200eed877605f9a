/*
 * Moves a calibration table between the grid, the working table, a text file, an RFID card and the
 * gauge's serial line. The functions keep no state of their own: the grid, desk, dialogs and line
 * are lent by the caller, and outcomes are told through numbered messages. Save and upload both
 * ask the grid for its last table row first, and 0 refuses them. The upload builds and checks its
 * whole list of rows before the first command goes out.
 */
#include "tanks/TableEditor.h"

#include "platform/AtomicFile.h"
#include "platform/TextFile.h"
#include "tanks/TableCard.h"

#include <QtCore/QFileInfo>

namespace tanks::tableEditor {
namespace {
constexpr int kCardNotWritten = 556, kProgrammingCard = 555, kBringCardToWrite = 552, kTableAbsent = 607,
              kCardNotRead = 608, kBringCardToRead = 606, kImported = 595, kSaved = 596, kNotSaved = 597,
              kBadRow = 583, kUploaded = 598, kUploadFailed = 599, kNoTable = 566;
}  // namespace

void clear(TableGrid& grid) { grid.clearLitres(); }

// A cell that is not a number enters the table as 0. The second loop runs only after complete(),
// so the grid shows the completed values; the leading zeros do no harm, as the grid reads "000120"
// back as 120.
void takeGrid(TableGrid& grid, GaugeTable& table) {
    for (int r = 1; r <= TableGrid::kLastRow; ++r) table.set(r, grid.litres(r));
    table.complete();
    for (int r = 1; r <= TableGrid::kLastRow; ++r) grid.setText(r, 1, QString::asprintf("%06d", table.at(r)));
}

QByteArray savedText(const TableGrid& grid) {
    QByteArray out;
    // With litres in rows 2 and 3 only, last is 3 and row 1 is still written; with no litres it is
    // 0 and the loop adds nothing.
    const int last = grid.lastTableRow();
    for (int r = 1; r <= last; ++r)
        out += platform::text::toDisk(grid.text(r, 0) + QLatin1Char(',') + grid.text(r, 1) + QLatin1Char('\n'));
    return out;
}

void saveToFile(const shell::Services& services, const messages::MessageTable& messages, const TableGrid& grid) {
    // A grid without litres has no table to save: refused before a file is chosen, so none is replaced by nothing.
    if (grid.lastTableRow() == 0) {
        services.dialogs.showMessage(messages.text(kNoTable));
        return;
    }
    QString path = services.dialogs.saveFileName(QString(), services.folder.root(), QStringLiteral("Text File (*.txt)"));
    // An empty path is a cancelled box: nothing is written or told.
    if (path.isEmpty()) return;
    // "tank1" becomes "tank1.zus", while "tank1.txt" keeps its name.
    if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".zus");
    platform::AtomicFile file(path);
    file.write(savedText(grid));
    // A name that may not be replaced (a link, a folder, a file this account may not write) is told with the file
    // and the reason, as every other failure of the save.
    const auto saved = file.commit();
    services.dialogs.showMessage(saved.ok() ? messages.text(kSaved)
                                            : messages.text(kNotSaved) + QLatin1Char('\n') + saved.error().detail);
}

void readTableCard(const shell::Services& services, const messages::MessageTable& messages, TableCardDesk& desk,
                   TableGrid& grid, bool tableCardMode) {
    platform::Dialogs& dialogs = services.dialogs;
    // In table-card mode the desk is neither opened nor the user prompted; the read follows at
    // once.
    if (!tableCardMode) {
        desk.open();
        dialogs.showMessage(messages.text(kBringCardToRead));
    }
    if (!desk.read()) {
        dialogs.showMessage(messages.text(kCardNotRead));
        return;
    }
    // The kind is checked before the grid is touched, since showCardTable takes the bytes as rises
    // without looking at the kind.
    if (desk.readImage()[tableCard::kKindByte] != tableCard::kTableKind) {
        dialogs.showMessage(messages.text(kTableAbsent));
        return;
    }
    tableCard::showCardTable(desk.readImage(), grid);
    dialogs.showMessage(messages.text(kImported));
}

void writeTableCard(const shell::Services& services, const messages::MessageTable& messages, TableCardDesk& desk,
                    const TableGrid& grid, bool tableCardMode) {
    platform::Dialogs& dialogs = services.dialogs;
    if (!tableCardMode) {
        desk.open();
        dialogs.showMessage(messages.text(kBringCardToWrite));
        // This read serves the kind check below. It also fills the edit image, so the template has
        // to be loaded after it or the card's own bytes would replace it.
        if (!desk.read()) {
            dialogs.showMessage(messages.text(kCardNotWritten));
            return;
        }
        if (desk.readImage()[tableCard::kKindByte] == tableCard::kProgrammingKind) {
            dialogs.showMessage(messages.text(kProgrammingCard));
            return;
        }
        if (!desk.loadTemplate()) {
            dialogs.showMessage(QStringLiteral("Abilitare la scrittura con la tessera programma"));
            return;
        }
    }
    // The encoder changes only the kind, the rises and the mode bytes, so the rest of what is
    // written comes from the edit image: the template loaded above, or in table-card mode whatever
    // the image already holds.
    tableCard::writeCardTable(grid, desk, dialogs, messages);
}

std::variant<QList<QByteArray>, QString> uploadRows(const TableGrid& grid, const messages::MessageTable& messages) {
    // A grid without litres (none read, or all cleared) holds no table: sent, row 0 alone would replace the gauge's.
    if (grid.lastTableRow() == 0) return messages.text(kNoTable);
    const int bottom = grid.litres(TableGrid::kLastRow);
    // Equal rows at the bottom are sent once, by their first row: with 5000 in rows 497 to 499 and
    // 4990 in row 496, end stops at 497. A cell that is not a number equals no value and so ends
    // the run.
    int end = TableGrid::kLastRow;
    if (bottom != 0) {
        while (end > 1 && grid.number(end - 1) == bottom) --end;
    } else {
        // At least 1 here, because a grid without litres was refused at the top.
        end = grid.lastTableRow();
    }
    QList<QByteArray> rows;
    int above = bottom;  // the value of the row sent before
    // Rows go downward, so above holds the value of row r + 1: a bad cell in row 12 under 340 in
    // row 13 gives the message text followed by "12:340".
    for (int r = end; r >= 1; --r) {
        const auto litres = grid.number(r);
        if (!litres || *litres < 0 || *litres > 99999)
            return messages.text(kBadRow) + QString::number(r) + QLatin1Char(':') + QString::number(above);
        // The width in the format is only a minimum, so the range check above is what keeps each
        // string at ten characters, as the slices in uploadGaugeTable expect.
        rows.append(QString::asprintf(":%03d,%05d", r, *litres).toLatin1());
        above = *litres;
    }
    rows.append(":000,00000");
    return rows;
}

bool uploadGaugeTable(const TableGrid& grid, const messages::MessageTable& messages, platform::Dialogs& dialogs,
                      const GaugeUploadLine& line) {
    const auto rows = uploadRows(grid, messages);
    bool done = false;
    // The text alternative means a refused table: the reason is shown here, the closing failure
    // message follows, and the line stays unused.
    if (const auto* bad = std::get_if<QString>(&rows)) {
        dialogs.showMessage(*bad);
    } else if (line.sendCommand(QByteArrayLiteral("U")).mid(5, 2) == "U>") {
        bool sent = true;
        for (const QByteArray& row : std::get<QList<QByteArray>>(rows)) {
            // ":CCC,LLLLL": the banner shows the centimetre and the litres as they go.
            line.progress(QStringLiteral("Upload... cm:") + QString::fromLatin1(row.mid(1, 3)) +
                          QStringLiteral(" litri:") + QString::fromLatin1(row.mid(5)));
            // The first failed write ends the upload; the answer is then not waited for.
            if (!(sent = line.write(row))) break;
        }
        if (sent) {
            const QByteArray answer = line.collectAnswer();
            // The first five characters of the reply are skipped, as in the check of "U>" above; a
            // shorter or empty answer gives no match and counts as failure.
            done = answer.mid(5, 3) == "UOK";
            if (!done) dialogs.showMessage(QString::fromLatin1(answer));
        }
    }
    // The gauge restarts only after it has confirmed the rows; a failed upload leaves it running
    // as it is.
    if (done) line.reboot();
    dialogs.showMessage(messages.text(done ? kUploaded : kUploadFailed));
    return done;
}

}  // namespace tanks::tableEditor
