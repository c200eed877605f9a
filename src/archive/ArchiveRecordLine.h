#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

#include <cstring>

namespace archive {

// One refuelling as the archive files hold it: 46 characters of comma-separated, zero-padded fields
// ("0012,0345,123456,03,0045.50,14,05,20240131,000") and a line end (CR LF on disk).
struct ArchiveRecordLine {
    static constexpr int kLength = 46;   // without the line end
    static constexpr int kReadLength = 47;  // as read: with its line end reduced to one '\n'

    int driver = 0;       // 0000 = no driver
    int vehicle = 0;
    int km = 0;           // odometer or engine hours
    int pump = 0;
    double litres = 0.0;  // written with two decimals
    int hour = 0;
    int minute = 0;
    int year = 0;         // four digits (the controllers' writers put "20" before their two)
    int month = 0;
    int day = 0;
    int code = 0;         // the controller's flag byte; 128 + n holds job n

    int job() const { return code >= 128 ? code - 128 : 0; }
    // The litres as the line writes them, in hundredths: what the tank stock moves by, so that the stock and the
    // archive agree to the hundredth.
    qint64 centilitres() const;
    // Whether the litres fit their field (9999.99 at most): a record that does not would widen its line past
    // what every reader takes.
    bool litresFit() const { return centilitres() <= 999999; }
    // Whether every field fits its width, so that the line is the 46 characters every reader takes.
    bool fits() const;
    // Whether its date is a day that exists: a day its month has (29 February in a leap year only). A record dated
    // 31/02 is no refuelling anyone can place or total.
    bool dateExists() const;
    // The same, and an hour of 0-23 and a minute of 0-59.
    bool dateTimeExists() const;
    void setJob(int n) { code = n > 0 ? n + 128 : 0; }
    int dateNumber() const { return year * 10000 + month * 100 + day; }

    // The 46 characters, without the line end. Values beyond their width widen the line, as the
    // controllers' own writers did; readers then skip it.
    QString format() const;
    // The same 46 characters as bytes, for the writers.
    QByteArray bytes() const;
    // The same bytes appended to `out`: the writers build every record's lines in place.
    void appendTo(QByteArray& out) const;

    // A line as read, without its line end, after normalise(). Checks every digit and comma; field ranges are not checked (the archive holds what the controllers sent).
    static platform::Result<ArchiveRecordLine> parse(QStringView line);

    // The read-time repairs every reader applies first: four dashes as driver read as "0000", and a
    // year written "190y" reads as "200y".
    static QString normalise(QString line);
    // The same repairs on a line's bytes, in place, for a 46-character line (a wider one is skipped by every reader).
    static bool needsRepairAsRead(QByteArrayView line) {
        return line.size() == kLength &&
               ((line[0] == '-' && line[1] == '-' && line[2] == line[3]) || hasOldCentury(line));
    }
    static void repairAsRead(QByteArray& line) {
        if (!needsRepairAsRead(line)) return;
        if (line[0] == '-' && line[1] == '-' && line[2] == line[3]) line.replace(0, 4, "0000");
        if (hasOldCentury(line)) line.replace(34, 2, "20");
    }
    // Only the dash rule (the record import writes the line with it applied, but leaves the year).
    static QString applyDashRule(QString line);
    static bool isDeleted(QStringView line) { return line.startsWith(QLatin1Char('*')); }
    static bool isDeleted(QByteArrayView line) { return !line.isEmpty() && line.front() == '*'; }
    static bool hasOldCentury(QStringView line) { return line.mid(34, 3) == QLatin1String("190"); }
    static bool hasOldCentury(QByteArrayView line) {
        return line.size() >= 37 && std::memcmp(line.data() + 34, "190", 3) == 0;
    }
    // Whether applyDashRule() changes the line: a reader that keeps the line as read needs no copy otherwise.
    static bool dashRuleApplies(QStringView line) {
        return line.size() >= 4 && line[0] == QLatin1Char('-') && line[1] == QLatin1Char('-') && line[2] == line[3];
    }
};

}  // namespace archive
