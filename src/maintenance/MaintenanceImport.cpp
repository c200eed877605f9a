#include "maintenance/MaintenanceImport.h"

#include "platform/NumberText.h"
#include "shell/StartupFiles.h"

#include <functional>

namespace maintenance {

QString fixedDigits(qint64 x, int k) {
    qint64 power = 1;
    for (int i = 0; i < k; ++i) power *= 10;
    // Unsigned for a non-negative x, so that the sum holds for any x the table gives (k is at most 6).
    const QString sum = x >= 0 ? QString::number(quint64(x) + quint64(power)) : QString::number(x + power);
    return sum.mid(1).left(k);
}

namespace {

constexpr qint64 kMaxCounter = 999999;  // a six-digit counter

// A whole decimal number, blanks around it allowed; anything else counts as 0. A number past 64 bits stays past
// every range the import judges, never 0 in its place.
qint64 wholeNumber(const QString& text) { return platform::number::wholeAtLimit(text).value_or(0); }

// Every record not marked deleted, each taken once; the deleted ones counted.
void eachRecord(TXBase& table, ImportedLines& out, const std::function<void()>& take) {
    table.First();
    for (;;) {
        if (table.Deleted())
            ++out.deleted;
        else
            take();
        if (table.Eof()) break;
        const int before = table.Recno();
        table.Next();
        if (table.Recno() == before) break;  // a refused move must not loop for ever
    }
}

}  // namespace

ImportedLines importMaintenanceTypes(TXBase& table) {
    ImportedLines out;
    eachRecord(table, out, [&] { out.lines.append(table.GetFieldByName(QStringLiteral("DESCRIZ"))); });
    shell::sortByText(out.lines);
    return out;
}

ImportedLines importMaintenanceDeadlines(TXBase& table, const shell::EventLog& log) {
    ImportedLines out;
    eachRecord(table, out, [&] {
        const QString vehicleText = table.GetFieldByName(QStringLiteral("TESNUM")).trimmed();
        const QString lastText = table.GetFieldByName(QStringLiteral("ULTKM")).trimmed();
        const QString everyText = table.GetFieldByName(QStringLiteral("SCAKM")).trimmed();
        const qint64 vehicle = wholeNumber(vehicleText);
        const qint64 last = wholeNumber(lastText);
        const qint64 every = wholeNumber(everyText);
        const QString type = table.GetFieldByName(QStringLiteral("DESCRIZ"));
        // The counters are checked before they are added: the table may hold any number of digits. A deadline
        // past 999999 keeps its last six digits, as a six-digit counter turns over.
        const auto fits = [](qint64 counter) { return counter >= -kMaxCounter && counter <= kMaxCounter; };
        const bool countersFit = fits(last) && fits(every);
        if (vehicle <= 0 || (countersFit && last + every <= 0)) return;
        if (vehicle > 9999) {
            log.logEvent(shell::EventLog::DataChanges,
                         QStringLiteral("Importazione manutenzioni: record %1 escluso, automezzo %2 oltre 9999")
                             .arg(table.Recno())
                             .arg(vehicleText));
            return;
        }
        if (!countersFit) {
            log.logEvent(shell::EventLog::DataChanges,
                         QStringLiteral("Importazione manutenzioni: record %1 escluso, contatori %2 + %3 fuori misura")
                             .arg(table.Recno())
                             .arg(lastText, everyText));
            return;
        }
        const QString interval = every >= 100000 ? fixedDigits(every, 6) : fixedDigits(every, 5);
        out.lines.append(fixedDigits(vehicle, 4) + u',' + fixedDigits(last + every, 6) + u',' + interval + u',' + type);
    });
    shell::sortByText(out.lines);
    return out;
}

}  // namespace maintenance
