/*
 * Reads the service's fixed-column tank rows, joins them with the local names list, and sends
 * stock changes. The merge works on lists alone and hands back the names list with its additions.
 * A stock change goes to the service first, and only an accepted one is appended to the local
 * hand-over file, so the register never holds a movement that the service refused.
 */
#include "companion/RemoteTanks.h"

#include "online/OnlineUrl.h"
#include "tanks/HandOverImport.h"


namespace companion {

namespace tanklist {

namespace {
// Columns count from 1 and both ends are included: 8 to 9 becomes mid(7, 2). A row that is too
// short gives a shorter or empty text.
QString cols(const QString& row, int first, int last) { return row.mid(first - 1, last - first + 1); }
constexpr int kNameMax = 34;
}  // namespace

QString pump(const QString& row) { return cols(row, 8, 9); }
QString id(const QString& row) { return cols(row, 11, 14); }
QString idAndSeparator(const QString& row) { return cols(row, 11, 15); }
QString stock(const QString& row) { return cols(row, 17, 21); }
QString updated(const QString& row) { return cols(row, 23, 38); }
QString probeValue(const QString& row) { return cols(row, 40, 43); }
QString probeStock(const QString& row) { return cols(row, 45, 50); }
// Leaves out column 45, the first of the six that probeStock takes.
QString probeStockShown(const QString& row) { return cols(row, 46, 50); }

// A names line is a four-character id, a separator and the name, hence the cut at index 5:
// "0012,Diesel" gives "Diesel". The first matching line wins. The empty id is ruled out because
// every line starts with an empty text.
std::optional<QString> nameOf(const QStringList& namesFile, const QString& id) {
    for (const QString& line : namesFile)
        if (!id.isEmpty() && line.startsWith(id)) return line.mid(5, kNameMax);
    return std::nullopt;
}

Listing merge(const QStringList& rows, const QStringList& namesFile, const shell::ExcludedPumps& excluded,
              const messages::MessageTable& m) {
    Listing out;
    out.namesFile = namesFile;
    for (const QString& row : rows) {
        bool ok = false;
        int pumpNumber = pump(row).trimmed().toInt(&ok);
        if (!ok) pumpNumber = 1;
        if (excluded.isExcluded(pumpNumber)) continue;
        QString name;
        // The search runs on the growing copy, so a second row with the same id finds the name
        // just added and no duplicate line arises.
        if (const auto known = nameOf(out.namesFile, id(row))) {
            name = *known;
        } else {
            name = m.text(27) + pump(row);
            out.namesFile << id(row) + QLatin1Char(',') + name;
        }
        // Rows and names grow together, so one index serves both; an excluded pump is in neither.
        out.rows << row;
        out.names << name;
        out.memo << QString(48, QLatin1Char('*')) << name << QString()
                 << QStringLiteral("  ") + m.text(28) + updated(row) << QStringLiteral("  ") + m.text(29) + stock(row)
                 << QStringLiteral("  ") + m.text(30) + probeStock(row)
                 << QStringLiteral("  ") + m.text(31) + pump(row);
    }
    return out;
}

}  // namespace tanklist

StockChange::Outcome StockChange::send(const QString& code, const QString& pump, const QString& command,
                                       const QString& litres, int timeoutMs) {
    Outcome out;
    // A quantity is whole litres; nothing is asked of the service without one.
    bool isNumber = false;
    const qint64 quantity = litres.toLongLong(&isNumber);
    if (!isNumber || quantity < 0) {
        out.memo = m_messages.text(23);
        return out;
    }
    const QString target = code + pump;
    const QTime now = m_services.clock.now().time();
    // Hour and minute as one number, 14:05 being 1405. A second change for the same code and pump
    // within that clock minute is stopped, whatever its command or litres.
    const int minute = now.hour() * 100 + now.minute();
    if (target == m_lastTarget && minute == m_lastMinute) {
        m_services.dialogs.showMessage(m_messages.text(85));
        return out;
    }
    // Remembered before the request goes out, so a failed attempt also holds back a repeat until
    // the minute changes.
    m_lastTarget = target;
    m_lastMinute = minute;

    // Tells that the request was made, not that it succeeded; `ok` is set only on acceptance.
    out.sent = true;
    const QString reply = m_session.httpGetSigned(
        m_session.base() + QStringLiteral("aggiornaGiacenza.asp?codicePompa=") +
            QString::fromLatin1(online::queryValue(target)) + QStringLiteral("&cmd=") + command +
            QStringLiteral("&litri=") + litres,
        timeoutMs);
    if (reply.isEmpty()) {
        m_services.beeper.beep();
        m_services.dialogs.showMessage(m_session.withFailureReason(m_messages.text(67)));
        return out;
    }
    if (reply.contains(QLatin1String("*VR*1"))) {
        out.ok = true;
        out.calculatedStock = reply.mid(15, 5);
        const QString movement = m_messages.text(21) + pump + QLatin1Char(':') + command + m_messages.text(22) + litres;
        m_services.log.logEvent(shell::EventLog::TankStock, movement);
        // The quantity is handed over in hundredths, 250 litres as 25000, and every command other
        // than APPORTO passes false.
        const auto line = tanks::handover::formatLine(m_services.clock.now(), pump.toInt(),
                                                      command == QLatin1String("APPORTO"), quantity * 100);
        // A line that can't be formatted yields its error as the status, so both kinds of failure
        // share the report below.
        const platform::Status appended =
            line.ok() ? tanks::handover::append(m_services.folder, line.value()) : platform::Status(line.error());
        if (!appended.ok()) {
            // The service has applied the change already: the register must learn of it by hand.
            const QString why = QStringLiteral("%1: %2 (%3)").arg(QLatin1String(tanks::handover::kDecimalFile),
                                                                  appended.error().detail, movement);
            m_services.log.logEvent(shell::EventLog::Errors, why);
            m_services.dialogs.showMessage(why);
        }
        out.memo = m_messages.text(19);
        return out;
    }
    out.memo = m_messages.text(23);
    // A plain refusal has its own message; any other reply is shown with its text.
    if (reply.contains(QLatin1String("*VR*0"))) m_services.dialogs.showMessage(m_messages.text(24));
    else m_services.dialogs.showMessage(m_messages.text(23) + reply);
    return out;
}

}  // namespace companion
