#pragma once

#include "messages/MessageTable.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "tanks/PumpAssignment.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>

#include <optional>

namespace tanks::probe {

// VIREO.CSV as the tanks' probe history: every online refuelling with the probe's reading of its pump's tank.
// Lines are read in pieces of at most 199 characters (a CR LF end counts as one character). A refuelling line
// of the export ("01" and its 28 fields separated by ";") is read field by field, whatever its length: its
// counter and signed probe fields are narrower for smaller values, which moves every field after them. Any
// other piece is read by the columns of the 180-character form: one beginning "01" only at exactly 180
// characters, another at 180 or more.
inline constexpr const char* kFileName = "vireo.csv";
inline constexpr int kPieceLimit = 199;
inline constexpr int kLineLength = 180;
inline constexpr int kNoTable = 9999;     // level field of a probe without calibration table
inline constexpr double kNoProbe = 999999;
// VIREO.CSV only grows, a line of 182 bytes (its CR LF included) a refuelling every export adds: 256 MiB is some
// 1.4 million refuellings, twenty years of 200 a day. A larger file is none the exports wrote: its readers refuse it
// unread and the export adds nothing past it (each tells the file, its length and the bound).
inline constexpr qint64 kLargestFile = qint64(256) << 20;

// Which months a line's month field repairs: the lookup reads 20-29 as 00-09, the report sections only 21 as 01.
enum class MonthRepair { TwentiesAsZero, TwentyOneAsOne };

struct HistoryLine {
    int pump = 0;
    int date = 0;        // yyyymmdd
    int time = 0;        // hh x 100 + mm
    int reading = 0;     // R: litres, or hundredths of a cm without table
    int levelField = 0;  // F
    double litres = 0;   // Q
    QChar flag;
    QString timeText;    // "dd/mm/yyyy hh:mm" as the line holds them
};

// The fields of a history line, after the month repair and, for a date before 2001 or after `today`, the
// service's date and time in place of the controller's; nothing for a piece that is no history line, or when
// pump (two digits), date, time, reading or litres is not a number.
std::optional<HistoryLine> readLine(const QString& piece, MonthRepair repair, int today);

// A day as the number yyyymmdd, as the history and the register compare them.
int dayNumber(QDate d);

// The moment of a lookup: yyyymmdd followed by hh x 100 + mm without leading zeros (09:05 gives "905").
QString timeKey(QDate date, QTime time);

struct Level {
    bool opened = false;  // false: the history file could not be opened or read (the value is then -1)
    double value = -1;
    platform::Status unread = platform::success();  // the read error, when one stopped the reading
};
// `FindProbeLevelAt`: the litres the probe showed in `tank` at the moment `key` (yyyymmdd followed by hh x 100 + mm,
// with or without leading zeros): the value after the last refuelling of the tank's pumps at or before the moment,
// but only when a later line shows the history goes past it (0 otherwise); 999999 when no line of the tank has a
// reading; minus the level in hundredths of a cm for a probe without table.
Level levelAt(const platform::WorkFolder& folder, const PumpAssignment& pumps, const QString& key, int tank, QDate today);

// `BuildTankReportSections`: "LIVELLIMEZZANOTTE" (each day's last level, deliveries between readings), "CARICHI"
// (each delivery the probe saw, framed by the readings around it) and "CARICANOTE" (the deliveries as register
// note lines of kind "N").
struct SectionsRequest {
    QString mode;
    int tank = 0;
    QDate from, to;
    QString tankListText;  // "NN,name"
    QString mainCaption;
    QString separator;     // the locale's decimal separator
    QDate today;
};
struct Sections {
    bool opened = false;      // false: the history file could not be opened or read, nothing else is set
    platform::Status unread = platform::success();  // the read error, when one stopped the reading
    bool reportMode = false;  // the report window is cleared and takes `lines`
    QStringList lines;        // report lines (in the note mode only the "no probe" message)
    QStringList notes;        // register note lines
};
Sections buildSections(const platform::WorkFolder& folder, const PumpAssignment& pumps,
                       const messages::MessageTable& messages, const SectionsRequest& request);

}  // namespace tanks::probe
