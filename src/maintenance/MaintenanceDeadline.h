#pragma once

#include <QtCore/QDate>
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace maintenance {

// One line of scadenze.txt: "VVVV,DDDDDD,IIIIII,type". A type beginning with "*" makes a day deadline
// (deadline yymmdd, interval "000" + days); any other a counter deadline (km or hours, six digits each).
struct MaintenanceDeadline {
    static constexpr int kVehicleAt = 0, kDeadlineAt = 5, kIntervalAt = 12, kTypeAt = 19;

    static bool isDayDeadline(const QString& line) { return line.mid(kTypeAt, 1) == QLatin1String("*"); }
    static QString vehicle(const QString& line) { return line.mid(kVehicleAt, 4).trimmed(); }
    static QString deadline(const QString& line) { return line.mid(kDeadlineAt, 6); }
    static QString interval(const QString& line) { return line.mid(kIntervalAt, 6); }
    static QString type(const QString& line) { return line.mid(kTypeAt); }

    // The due date of a day deadline; invalid when the digits form no date.
    static QDate dueDate(const QString& line);
    // The deadline as the list shows it: the counter without blanks, or the date as dd/mm/yy.
    static QString shownDeadline(const QString& line);

    // The stored forms of the writers: six-digit counters, yymmdd dates, "000" + three-digit day intervals.
    static QString counterText(qint64 value);
    static QString dateText(const QDate& date);
    static QString dayIntervalText(int days);
    static QString format(int vehicle, const QString& deadline, const QString& interval, const QString& type);
};

// Marks of a checked deadline.
inline const QString kMarkExpired = QStringLiteral("X");
inline const QString kMarkInconsistent = QStringLiteral("?");

struct DeadlineCheck {
    bool shown = true;
    QString mark;          // "", "X" or "?"
    bool expired = false;  // counts towards the expired deadlines (also when hidden or marked "?")
};

struct DeadlineCheckOptions {
    qint64 counterAdvance = 0;
    int dayAdvance = 0;
    bool hideNotExpired = false;
    bool hideInconsistent = false;
};

// Marks one deadline against the vehicle's counter (allowing for one wrap past 999999) or the date. A record
// whose fields are not digits, or whose date does not exist, cannot be judged: it is inconsistent ("?").
DeadlineCheck checkMaintenanceDeadline(const QString& record, const QString& counterText, const QDateTime& now,
                                       const DeadlineCheckOptions& options);

// The counter of `vehicle` (four characters, compared exactly) in the lines of ultimadig.txt: up to seven
// characters after its comma, "000000" when the vehicle has no line.
QString getVehicleCounter(const QStringList& counters, const QString& vehicle);

// Digits only, at least one.
bool isDigits(const QString& text);

}  // namespace maintenance
