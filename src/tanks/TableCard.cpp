#include "tanks/TableCard.h"

#include <algorithm>

namespace tanks::tableCard {
namespace {

constexpr int kTableSaved = 596, kCardNotWritten = 554, kNoTable = 566;
constexpr int kRowByte = 271;  // row r lies in image byte 271 + r
constexpr int kMaxRise = 255;

// In 2-litre steps byte 751 holds the mode, so the card has a row less.
constexpr int lastCardRow(bool twoLitreSteps) { return twoLitreSteps ? 479 : 480; }

struct Walk {
    enum Step { Fits, TooSteep, Falls, TooLong } step = Fits;
    int row = 0;
    int litres = 0;  // the row's litres, halved in 2-litre steps
};

Walk fillRises(const TableGrid& grid, TableCardDesk::Image& image, bool twoLitreSteps) {
    const int lastOnCard = lastCardRow(twoLitreSteps);
    const int lastRow = grid.lastTableRow();
    int previous = 0;
    for (int r = 1; r <= std::max(lastRow, lastOnCard); ++r) {
        int rise = 0;
        if (r <= lastRow) {
            const int litres = grid.litres(r);
            const int value = twoLitreSteps ? litres / 2 : litres;
            rise = value - previous;
            if (rise < 0) return {Walk::Falls, r, litres};
            // The card has no byte for a rise past its last row: the table would lose its top.
            if (r > lastOnCard && rise > 0) return {Walk::TooLong, r, litres};
            if (rise > kMaxRise) return {Walk::TooSteep, r, value};
            previous = value;
        }
        if (r <= lastOnCard) image[static_cast<std::size_t>(kRowByte + r)] = static_cast<std::uint8_t>(rise);
    }
    return {};
}

QString naming(const TableGrid& grid, const Walk& w) {
    return grid.text(w.row, 0) + QLatin1Char(',') + QString::number(w.litres);
}

}  // namespace

Encoding encode(const TableGrid& grid, TableCardDesk::Image& image) {
    Encoding out;
    if (grid.lastTableRow() == 0) {
        out.empty = true;
        return out;
    }
    TableCardDesk::Image img = image;
    img[kKindByte] = kTableKind;
    img[kModeByteA] = img[kModeByteB] = 0;
    Walk w = fillRises(grid, img, false);
    if (w.step == Walk::TooSteep) {
        out.messages.append(QStringLiteral("TANK TOO BIG, WORK ONLY WITH ZuLevel CPU > 2.2.14!: ") + naming(grid, w));
        img[kModeByteA] = img[kModeByteB] = 2;
        w = fillRises(grid, img, true);
        if (w.step == Walk::TooSteep) out.messages.append(QStringLiteral("TANK TOO BIG!:") + naming(grid, w));
    }
    if (w.step == Walk::Falls) out.messages.append(QStringLiteral("Table error: ") + naming(grid, w));
    if (w.step == Walk::TooLong)
        out.messages.append(QStringLiteral("Tabella troppo lunga per il TAG: ") + naming(grid, w));
    out.writable = w.step == Walk::Fits;
    if (out.writable) image = img;
    return out;
}

bool writeCardTable(const TableGrid& grid, TableCardDesk& desk, platform::Dialogs& dialogs,
                    const messages::MessageTable& messages) {
    const Encoding e = encode(grid, desk.editImage());
    if (e.empty) dialogs.showMessage(messages.text(kNoTable));
    for (const QString& m : e.messages) dialogs.showMessage(m);
    if (!e.writable) return false;
    const bool written = desk.write();
    dialogs.showMessage(messages.text(written ? kTableSaved : kCardNotWritten));
    return written;
}

void showCardTable(const TableCardDesk::Image& image, TableGrid& grid) {
    const bool twoLitreSteps = image[kModeByteA] == 2 && image[kModeByteB] == 2;
    // The rows the writer fills, row 480 included in single litres.
    const int lastRow = lastCardRow(twoLitreSteps);
    const int factor = twoLitreSteps ? 2 : 1;
    int sum = 0;
    for (int r = 1; r <= lastRow; ++r) {
        sum += image[static_cast<std::size_t>(kRowByte + r)] * factor;
        grid.setLitres(r, sum);
    }
    // Rows past the card's are no part of its table: a longer table the grid held before must not outlive the read.
    grid.clearLitres(lastRow + 1);
}

}  // namespace tanks::tableCard
