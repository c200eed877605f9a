/*
 * Builds the tank window's rows from two fixed-width lists that the online service sends. load()
 * fetches the tank list first and stops when it is empty; otherwise it fetches the board list,
 * makes a row from each tank line that passes its checks, and then lets the board lines fill in
 * the position column. The edition name, stored at the start of load(), selects the second host
 * and the contents of several columns, so the helpers need it set before they run. Cell positions
 * found online go into the context's cache, which is asked before any new lookup.
 */
#include "tanks/OnlineTankList.h"

#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "shell/Notices.h"
#include "tanks/FixedField.h"
#include "tanks/TankGrid.h"

namespace tanks {
namespace {

// Positions count from 1, as the row layouts give them.
QString at(const QString& row, int from, int count) { return row.mid(from - 1, count); }

// A pump field that is not all digits counts as pump 1, so its line is kept or dropped by whether
// pump 1 is excluded.
int pumpOr1(const QString& text) { return allDigits(text) ? text.toInt() : 1; }

std::optional<int> decimal(const QString& text) {
    if (!allDigits(text)) return std::nullopt;
    return text.toInt();
}

// Exactly four characters in either case, so the value stays within 0 to 65535: "1A2b" gives 6699.
std::optional<int> hexadecimal(const QString& text) {
    if (text.size() != 4) return std::nullopt;
    for (QChar c : text)
        if (!c.isDigit() && !(c.toUpper() >= QLatin1Char('A') && c.toUpper() <= QLatin1Char('F'))) return std::nullopt;
    return text.toInt(nullptr, 16);
}

}  // namespace

// Cuts after a line feed or after `limit` bytes, whichever comes first: with a limit of 4,
// "ab\ncdefg" gives "ab\n", "cdef" and "g". No byte is dropped, so an overlong line goes on in the
// next piece. The limit must be above 0, or the loop would not advance.
QList<QByteArray> OnlineTankList::boundedLines(const QByteArray& bytes, int limit) {
    QList<QByteArray> out;
    qsizetype from = 0;
    while (from < bytes.size()) {
        qsizetype end = from;
        while (end < bytes.size() && end - from < limit) {
            if (bytes[end++] == '\n') break;
        }
        out.append(bytes.mid(from, end - from));
        from = end;
    }
    return out;
}

QString OnlineTankList::joinedReply(const QString& pathAndQuery) const {
    const OnlineTankHosts hosts = m_ctx.onlineHosts();
    const bool tesk = m_edition == QLatin1String("Tesk") || m_edition == QLatin1String("FLUVEXA");
    // A page whose request failed adds nothing: the failure's answer ("0") glued before the other host's first row
    // would spoil that row, and two failed pages would pass for a list of no tanks.
    const auto page = [this](const QString& url) {
        const QString reply = m_ctx.onlineGet(url, kListTimeoutMs);
        // The failure is asked for only after the request has run; a context with no
        // requestFailure set has its reply taken as it is.
        return m_ctx.requestFailure && !m_ctx.requestFailure().isEmpty() ? QString() : reply;
    };
    const QString first = page(hosts.main + pathAndQuery);
    return first + page((tesk ? hosts.tesk : hosts.third) + pathAndQuery);
}

platform::Status OnlineTankList::keepCopy(const char* name, const QByteArray& bytes) const {
    platform::AtomicFile out(m_ctx.services.folder.find(QLatin1String(name)));
    out.write(bytes);
    return out.commit();
}

OnlineTankList::Outcome OnlineTankList::load() {
    Outcome r;
    m_edition = m_ctx.editionName();
    const QString code = m_ctx.machineCode();
    const QString tanks = joinedReply(QStringLiteral("/vol/listaCisterneZulevel.asp?device=CLI&codiceMacchina=") + code +
                                      QStringLiteral("&nPompa=00&zulevel=1"));
    // Leaving before the copies are written also keeps the scratch files of the last load as they
    // were.
    if (tanks.isEmpty()) return r;
    // The scratch files keep the replies as they came; the rows are read from those same bytes, so a copy that
    // could not be written never brings back the rows of an earlier load.
    const QByteArray tankBytes = platform::cp1252::encode(tanks);
    // Both copies report here before anything is told, and a copy that fails does not stop the
    // load.
    shell::FileFailures copies;
    copies.note(m_ctx.services, keepCopy(kTankFile, tankBytes));
    const QByteArray boardBytes = platform::cp1252::encode(
        joinedReply(QStringLiteral("/vol/listaSchedeVOL.asp?device=CLI&codiceMacchina=") + code));
    copies.note(m_ctx.services, keepCopy(kBoardFile, boardBytes));
    copies.tellFirst(m_ctx.services);

    r.loaded = true;
    const bool tarn = m_edition == QLatin1String("TARN TQ55");
    // Header 1 stays unset for TARN TQ55, matching tankRow(), which leaves that column empty.
    for (int c = 0; c < grid::kColumns; ++c)
        if (!(tarn && c == 1)) r.headers[static_cast<size_t>(c)] = m_ctx.messages.text(grid::kHeaderMessages[c]);
    for (const QByteArray& piece : boundedLines(tankBytes, kLineLimit)) {
        // A cp1252 byte is one character, so checking the byte length here puts every column where
        // the fixed positions expect it. kLineLimit is larger than both row lengths, so a proper
        // row is not cut.
        if (piece.size() != kTankRowLength || !piece.endsWith('\n')) continue;
        const QString line = platform::cp1252::decode(piece);
        if (m_ctx.discardedPumps.isExcluded(pumpOr1(at(line, 8, 2)))) continue;
        bool probeReading = false;
        r.rows.append(tankRow(line, probeReading));
        if (tarn && probeReading) {
            r.probeReadingHidesStock = true;
            // One tank with a reading blanks the stock header for the whole grid. The empty string
            // overwrites the header, where an unset optional would leave it.
            r.headers[4] = QString();
        }
    }
    // Boards come after all the tanks because placeBoard() only fills rows that already exist.
    for (const QByteArray& piece : boundedLines(boardBytes, kLineLimit)) {
        if (piece.size() != kBoardRowLength || !piece.endsWith('\n')) continue;
        placeBoard(platform::cp1252::decode(piece), r.rows);
    }
    return r;
}

// Column 0 is the key placeBoard() matches on, positions 3-6 and 8-9 joined as in "0012-03";
// column 5 is left for it to fill.
QStringList OnlineTankList::tankRow(const QString& line, bool& probeReading) const {
    const bool tarn = m_edition == QLatin1String("TARN TQ55");
    const bool ownStock = m_edition == QLatin1String("Vireo") || m_edition == QLatin1String("Tesk");
    QStringList row(grid::kColumns);
    row[0] = at(line, 3, 4) + QLatin1Char('-') + at(line, 8, 2);
    if (!tarn) row[1] = at(line, 16, 30);
    if (ownStock) {
        row[4] = at(line, 46, 6);
    } else if (const QString pump = at(line, 8, 2); allDigits(pump)) {
        // The local stock of the pump's tank in whole litres; here only a held value above 50,000,000 stands
        // for a negative stock.
        qint64 held = m_ctx.stock.held(m_ctx.pumps.tank(pump.toInt()));
        // By the limit above the offset is 100,000,000, so a held 99,999,500 becomes -500 and is
        // shown as -5 litres.
        if (held > TankStock::kOffset / 2) held -= TankStock::kOffset;
        row[4] = QString::number(held / 100);
    }
    const QString litres = at(line, 86, 5);
    // Zero litres with zero centimetres means no level here, and positions 70-74 may hold a
    // quantity instead. "1234," becomes "01234"; without the comma the five characters are taken
    // as they stand. "0000" leaves column 3 empty.
    if (litres == QLatin1String("00000") && at(line, 75, 3) == QLatin1String("000")) {
        const QString second = at(line, 70, 4);
        if (second != QLatin1String("0000"))
            row[3] = at(line, 74, 1) == QLatin1String(",") ? QLatin1Char('0') + second : at(line, 70, 5);
    } else if (ownStock || tarn) {
        // Litres 01234, "1205" from position 75 and "183" from position 80 give "01234 (cm:120.5
        // T:18.3)".
        row[3] = litres + QStringLiteral(" (cm:") + at(line, 75, 3) + QLatin1Char('.') + at(line, 78, 1) +
                 QStringLiteral(" T:") + at(line, 80, 2) + QLatin1Char('.') + at(line, 82, 1) + QLatin1Char(')');
    } else {
        row[3] = litres;
    }
    // Judged by the finished text, so a quantity taken from positions 70-74 counts as a probe
    // reading too.
    probeReading = !row[3].isEmpty();
    if (tarn && probeReading) row[4].clear();
    row[2] = at(line, 53, 16);
    return row;
}

void OnlineTankList::placeBoard(const QString& line, QList<QStringList>& rows) {
    if (m_ctx.discardedPumps.isExcluded(pumpOr1(at(line, 14, 2)))) return;
    const QString key = at(line, 9, 4) + QLatin1Char('-') + at(line, 14, 2);
    QStringList* row = nullptr;
    for (QStringList& r : rows)
        if (r[0] == key) {
            row = &r;
            break;
        }
    // A board without a row ends here, before its cell could cost a request to the service.
    if (!row) return;
    const QString cellId = at(line, 118, 20).trimmed();
    if (cellId.isEmpty()) {
        const QString lat = at(line, 139, 10).trimmed();
        const QString lon = at(line, 150, 10).trimmed();
        (*row)[5] = lat.isEmpty() && lon.isEmpty() ? QString() : lat + QLatin1Char(',') + lon;
        return;
    }
    // A failed lookup leaves the cell as it was, whereas a board with neither cell id nor
    // coordinates empties it.
    if (const auto position = lookUpCell(cellId)) (*row)[5] = *position;
}

std::optional<QString> OnlineTankList::lookUpCell(const QString& cellId) {
    if (auto cached = m_ctx.cellPositions.find(cellId)) return cached;
    // The characters between the parts are not checked. "222-01-1A2B-00FF" asks for mcc 222, mnc
    // 1, lac 6699 and cellid 255; a part that does not convert ends the lookup without a request.
    const auto mcc = decimal(cellId.mid(0, 3));
    const auto mnc = decimal(cellId.mid(4, 2));
    const auto lac = hexadecimal(cellId.mid(7, 4));
    const auto cell = hexadecimal(cellId.mid(12, 4));
    if (!mcc || !mnc || !lac || !cell) return std::nullopt;
    const QString reply = m_ctx.onlineGet(
        m_ctx.onlineHosts().main + QStringLiteral("/vol/mapscellid.asp?mcc=%1&mnc=%2&lac=%3&cellid=%4&radio=GSM&format=json")
                                       .arg(*mcc)
                                       .arg(*mnc)
                                       .arg(*lac)
                                       .arg(*cell),
        kLookupTimeoutMs);
    const QString latMarker = QStringLiteral("lat\":");
    const qsizetype latAt = reply.indexOf(latMarker);
    // Nothing is cached for a reply without a latitude, so a later load asks for the cell again.
    if (latAt < 0) return std::nullopt;
    // The latitude runs up to the reply's first comma; the longitude is looked for in the 20 characters after
    // its marker and ends at the first comma among them.
    const qsizetype latFrom = latAt + latMarker.size();
    const qsizetype comma = reply.indexOf(QLatin1Char(','));
    // The comparison matters because mid() takes a negative length as "to the end"; a comma ahead
    // of the latitude gives an empty text instead.
    const QString lat = comma >= latFrom ? reply.mid(latFrom, comma - latFrom) : QString();
    QString lon;
    const QString lonMarker = QStringLiteral("lon\":");
    if (const qsizetype lonAt = reply.indexOf(lonMarker); lonAt >= 0) {
        const QString window = reply.mid(lonAt + lonMarker.size(), 20);
        if (const qsizetype end = window.indexOf(QLatin1Char(',')); end >= 0) lon = window.left(end);
    }
    m_ctx.cellPositions.add(cellId, lat, lon);
    return (lat + QLatin1Char(',') + lon).trimmed();
}

}  // namespace tanks
