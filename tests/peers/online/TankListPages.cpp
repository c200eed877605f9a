/*
 * Builds fixed-column text rows and serves replies chosen by the host a call was aimed at, or by
 * cell numbers for the lookup. The handlers read the tables when a call arrives, so a reply set
 * after install() still takes effect. They hold this object, and two of them the service, so both
 * must outlive the calls.
 */
#include "TankListPages.h"

namespace peers {
namespace {

// Writes `text` at position `from` (counted from 1) of `row`, cut or padded with blanks to `width`.
void put(QByteArray& row, int from, int width, const QByteArray& text) {
    // From 3 with width 4 overwrites bytes 2 to 5. Replacing like with like in length keeps the
    // later columns in place.
    row.replace(from - 1, width, text.left(width).leftJustified(width, ' '));
}

}  // namespace

QByteArray TankListPages::tankRow(const Tank& t) {
    // Columns no put() reaches, such as 7, 10 and 15, stay semicolons and act as separators.
    QByteArray row(90, ';');
    put(row, 1, 2, "TK");
    put(row, 3, 4, t.code);
    put(row, 8, 2, t.pump);
    put(row, 11, 4, "0007");
    put(row, 16, 30, t.description);
    put(row, 46, 6, t.stock);
    put(row, 53, 16, t.updated);
    put(row, 70, 5, t.second);
    put(row, 75, 3, t.level);
    put(row, 78, 1, t.levelTenth);
    put(row, 80, 2, t.temperature);
    put(row, 82, 1, t.temperatureTenth);
    put(row, 83, 3, "   ");
    put(row, 86, 5, t.litres);
    return row + '\n';
}

QByteArray TankListPages::boardRow(const Board& b) {
    QByteArray row(163, ' ');
    put(row, 1, 8, "00000042");
    put(row, 9, 4, b.code);
    put(row, 13, 1, ";");
    put(row, 14, 2, b.pump);
    put(row, 17, 30, "Scheda VOL");
    put(row, 118, 20, b.cell);
    put(row, 139, 10, b.latitude);
    put(row, 150, 10, b.longitude);
    return row + '\n';
}

void TankListPages::setCellPosition(const QString& mcc, const QString& mnc, const QString& lac, const QString& cell,
                                    const QByteArray& latitude, const QByteArray& longitude) {
    // The key is plain text, so "01" and "1" name different cells. The coordinates go in unquoted
    // and must be valid JSON numbers.
    m_cells.insert(mcc + '/' + mnc + '/' + lac + '/' + cell,
                   "{\"lat\":" + latitude + ",\"lon\":" + longitude + ",\"range\":1000,\"samples\":12}");
}

void TankListPages::install(FakeOnlineService& service) {
    using Call = FakeOnlineService::Call;
    service.setPage(kTankPath, [this, &service](const Call& c) {
        const auto ending = m_tankEndings.value(c.host, {FakeOnlineService::Ending::Whole, 0});
        return service.answerEnding(m_tanks.value(c.host), ending.first, ending.second);
    });
    service.setPage(kBoardPath, [this](const Call& c) { return m_boards.value(c.host); });
    service.setPage(kLookupPath, [this, &service](const Call& c) -> QByteArray {
        // Counted before the table is searched, so an unknown cell counts too.
        ++m_lookups;
        const QString key = c.query(QStringLiteral("mcc")) + '/' + c.query(QStringLiteral("mnc")) + '/' +
                            c.query(QStringLiteral("lac")) + '/' + c.query(QStringLiteral("cellid"));
        return service.answerEnding(m_cells.value(key, "{\"error\":\"cell not found\"}"), m_lookupEnding, m_lookupKept);
    });
}

}  // namespace peers
