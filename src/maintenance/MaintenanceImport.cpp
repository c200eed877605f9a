#include "maintenance/MaintenanceImport.h"

#include "shell/StartupFiles.h"

#include <functional>

namespace maintenance {

QString fixedDigits(qint64 x, int k) {
    qint64 power = 1;
    for (int i = 0; i < k; ++i) power *= 10;
    return QString::number(x + power).mid(1).left(k);
}

namespace {

// A whole decimal number, blanks around it allowed; anything else counts as 0.
qint64 wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

void eachRecord(TXBase& table, const std::function<void()>& take) {
    table.First();
    for (;;) {
        take();
        if (table.Eof()) break;
        const int before = table.Recno();
        table.Next();
        if (table.Recno() == before) break;  // a refused move must not loop for ever
    }
}

}  // namespace

QStringList importMaintenanceTypes(TXBase& table) {
    QStringList names;
    eachRecord(table, [&] { names.append(table.GetFieldByName(QStringLiteral("DESCRIZ"))); });
    shell::sortByText(names);
    return names;
}

QStringList importMaintenanceDeadlines(TXBase& table, const shell::EventLog& log) {
    QStringList lines;
    eachRecord(table, [&] {
        const qint64 vehicle = wholeNumber(table.GetFieldByName(QStringLiteral("TESNUM")));
        const qint64 last = wholeNumber(table.GetFieldByName(QStringLiteral("ULTKM")));
        const qint64 every = wholeNumber(table.GetFieldByName(QStringLiteral("SCAKM")));
        const QString type = table.GetFieldByName(QStringLiteral("DESCRIZ"));
        if (vehicle <= 0 || last + every <= 0) return;
        if (vehicle > 9999) {
            log.logEvent(shell::EventLog::DataChanges,
                         QStringLiteral("Importazione manutenzioni: record %1 escluso, automezzo %2 oltre 9999")
                             .arg(table.Recno())
                             .arg(vehicle));
            return;
        }
        const QString interval = every >= 100000 ? fixedDigits(every, 6) : fixedDigits(every, 5);
        lines.append(fixedDigits(vehicle, 4) + u',' + fixedDigits(last + every, 6) + u',' + interval + u',' + type);
    });
    shell::sortByText(lines);
    return lines;
}

}  // namespace maintenance
