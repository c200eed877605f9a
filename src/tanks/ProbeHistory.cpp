/*
 * Reads a probe history file and derives from it a tank's level at a given moment, or the lines
 * and notes of a report. readLine() accepts a line in either of two forms and converts it;
 * levelAt() and buildSections() each walk the file once through forEachLine(), keep the lines
 * whose pump is assigned to the tank, and compare each with values carried over from earlier ones.
 * Both therefore depend on the lines standing in time order. Failures to read travel in the
 * result, where a missing file is told apart from one that could not be read.
 */
#include "tanks/ProbeHistory.h"

#include "archive/ReportNumbers.h"
#include "platform/TextFile.h"
#include "tanks/DecimalText.h"
#include "tanks/FixedField.h"

#include <cmath>

namespace tanks::probe {
namespace {

// Dates are compared as numbers of the form 20240315. This one lies just below 20010101, so every
// day from then on passes.
constexpr int kFirstRealDate = 20010000;
constexpr int kDeliveryThreshold = 1000;
constexpr double kMostLitres = 1e9;  // past what any counter holds: no quantity, nor a number the notes can write
const QString kBar = QStringLiteral("-------------------------------------          ");
const QString kEndOfDay = QStringLiteral(" 23:59          ");
constexpr int kUntil = 199, kTankNumber = 621, kPumps = 622;
constexpr int kHistoryFrom = 686, kEndOfDayTitle = 687, kEndOfDayColumns = 688, kDeliveriesTitle = 689;
constexpr int kNoProbeMessage = 690, kNoteText = 692, kDeliveriesColumns = 693;

std::optional<int> number(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

constexpr int kExportFields = 28;

// The texts of a history line that the readers take, wherever the line holds them.
struct LineTexts {
    // Both readers fill these by position and all of them are QString, so a changed order would
    // still compile and mix up the fields.
    QString pump, date, time;  // "dd/mm/yyyy", "hh:mm"
    QString litres, levelField, reading;
    QString flag;
    QString serviceDate, serviceTime;
};

// A refuelling line as the export writes it: "01" and its fields, separated by ";". A field wider than usual
// (a counter of 10,000 l or more, a signed probe value of 10.00 or more) moves the rest, so they are taken by
// their order, not by their columns.
std::optional<LineTexts> exportFields(const QString& piece) {
    if (!piece.startsWith(QLatin1String("01;"))) return std::nullopt;
    const QList<QStringView> f = QStringView(piece).split(QLatin1Char(';'));
    // The leading "01" is field 0, so the indexes below run up to 27 and the count must be checked
    // before any is used.
    if (f.size() != kExportFields) return std::nullopt;
    const auto at = [&f](int n) { return f[n].toString(); };
    return LineTexts{at(2), at(4), at(5), at(12), at(17), at(18), at(24), at(25), at(26)};
}

// Any other line by the columns of the 180-character form.
std::optional<LineTexts> columnFields(const QString& piece) {
    if (piece.size() < kLineLength || piece.trimmed().isEmpty()) return std::nullopt;
    // An "01" line of another length has had its columns moved by a wide field, so reading it by
    // position would give wrong values. Other lines may be longer than the form.
    if (piece.startsWith(QLatin1String("01")) && piece.size() != kLineLength) return std::nullopt;
    return LineTexts{piece.mid(11, 2),  piece.mid(17, 10), piece.mid(28, 5),  piece.mid(71, 8),  piece.mid(107, 4),
                     piece.mid(112, 5), piece.mid(152, 1), piece.mid(154, 10), piece.mid(165, 5)};
}

// The moment of "dd/mm/yyyy" and "hh:mm".
bool takeMoment(const QString& dateText, const QString& timeText, int& date, int& time) {
    // "15/03/2024" and "07:05" give 20240315 and 705. Only lengths and digits are checked, not the
    // separators or the calendar, and the outputs are untouched on failure.
    if (dateText.size() != 10 || timeText.size() != 5) return false;
    const QString d = dateText.mid(6, 4) + dateText.mid(3, 2) + dateText.left(2);
    const QString t = timeText.left(2) + timeText.mid(3, 2);
    if (!allDigits(d) || !allDigits(t)) return false;
    date = d.toInt();
    time = t.left(2).toInt() * 100 + t.mid(2).toInt();
    return true;
}

// Reads the history file's lines in order, until `each` says enough; fails when the file cannot be opened or a
// read error comes before then.
template <class Each>
platform::Status forEachLine(const platform::WorkFolder& folder, Each each) {
    platform::TextReader reader;
    if (auto st = reader.open(folder.find(QLatin1String(kFileName)), kLargestFile); !st.ok()) return st;
    for (;;) {
        const QString piece = reader.readLineLimited(kPieceLimit);
        if (piece.isEmpty()) break;
        if (!each(piece)) return platform::success();
    }
    // An empty piece ends the loop at the end of the file and after a read error alike; the
    // reader's status tells the two apart.
    return reader.status();
}

// Whether the history was read: a missing file is a history not there; a read error, or a file there that is
// refused (a link, not a regular file, one past its bound), is told.
template <class Out>
void readOutcome(Out& out, const platform::Status& st) {
    out.opened = st.ok();
    if (!st.ok() && st.fault() != platform::Fault::FileMissing) out.unread = st;
}

}  // namespace

// The same form as takeMoment() gives, 15 March 2024 being 20240315, so the two can be compared
// directly. An invalid date gives 0.
int dayNumber(QDate d) { return d.year() * 10000 + d.month() * 100 + d.day(); }

// Tries the export form first and the columns second. A line is refused when its pump, moment,
// reading or litres do not convert, while an unreadable level field only becomes 0.
std::optional<HistoryLine> readLine(const QString& piece, MonthRepair repair, int today) {
    auto texts = exportFields(piece);
    if (!texts) texts = columnFields(piece);
    if (!texts) return std::nullopt;
    LineTexts& l = *texts;
    // Replaces a leading 2 of the month by 0 before the date is converted, so the number and the
    // shown text agree. TwentiesAsZero does so for any such month, 23 becoming 03; the other
    // repair changes only 21 to 01. The size check keeps at(3) within the text.
    if (l.date.size() == 10 &&
        (repair == MonthRepair::TwentiesAsZero ? l.date.at(3) == QLatin1Char('2') : l.date.mid(3, 2) == QLatin1String("21")))
        l.date[3] = QLatin1Char('0');
    HistoryLine h;
    // A pump with a sign or outside 00-99 names no tank.
    if (l.pump.size() != 2 || !allDigits(l.pump)) return std::nullopt;
    h.pump = l.pump.toInt();
    if (!takeMoment(l.date, l.time, h.date, h.time)) return std::nullopt;
    if (h.date < kFirstRealDate || h.date > today) {
        // A controller clock that was not set: the service's own date and time stand in.
        l.date = l.serviceDate;
        l.time = l.serviceTime;
        if (!takeMoment(l.date, l.time, h.date, h.time)) return std::nullopt;
    }
    const auto reading = number(l.reading);
    if (!reading) return std::nullopt;
    h.reading = *reading;
    h.levelField = number(l.levelField).value_or(0);
    bool ok = false;
    h.litres = toDotDecimal(l.litres).trimmed().toDouble(&ok);
    // Written as a negated comparison so that NaN, for which every ordering is false, is refused
    // along with infinity and oversized values.
    if (!ok || !(std::fabs(h.litres) < kMostLitres)) return std::nullopt;
    h.flag = l.flag.isEmpty() ? QChar() : l.flag.at(0);
    h.timeText = l.date + QLatin1Char(' ') + l.time;
    return h;
}

QString timeKey(QDate date, QTime time) {
    // The time is not padded, so 07:05 ends the key in "705" and five past midnight in "5";
    // levelAt() reads whatever follows the eight date digits as one number.
    return date.toString(QStringLiteral("yyyyMMdd")) + QString::number(time.hour() * 100 + time.minute());
}

// Gives the tank's level as it stood before the first line later than `key`. With a reading of
// 5000 less 200 litres at 07:00 and another line at 09:00, a key of 08:00 gives 4800: the 09:00
// line moves that value into previousValue and ends the walk.
Level levelAt(const platform::WorkFolder& folder, const PumpAssignment& pumps, const QString& key, int tank, QDate today) {
    const int dk = number(key.left(8)).value_or(0);
    const int tk = number(key.mid(8, 4)).value_or(0);
    double value = 0, previousValue = 0;
    int field = 0, previousField = 0;
    bool hasProbe = false, after = false;
    Level out;
    const platform::Status read = forEachLine(folder, [&](const QString& piece) {
        const auto h = readLine(piece, MonthRepair::TwentiesAsZero, dayNumber(today));
        if (!h || pumps.tank(h->pump) != tank) return true;
        previousValue = value;
        previousField = field;
        field = h->levelField;
        // With a table the level is what remains after the line's litres, not below 0. Without one
        // the reading is a height, from which litres cannot be taken.
        value = field == kNoTable ? h->reading : std::max(0.0, h->reading - h->litres);
        if (h->reading != 0) hasProbe = true;
        after = h->date > dk || (h->date == dk && h->time > tk);
        return !after;
    });
    readOutcome(out, read);
    if (!out.opened) return out;
    // kNoProbe means that no line read for the tank had a reading other than 0. When no line is
    // later than the key the value is 0, and a negative value marks a height without a table.
    if (!hasProbe) out.value = kNoProbe;
    else if (!after) out.value = 0;
    else out.value = previousField == kNoTable ? -previousValue : previousValue;
    return out;
}

Sections buildSections(const platform::WorkFolder& folder, const PumpAssignment& pumps,
                       const messages::MessageTable& messages, const SectionsRequest& r) {
    enum class Mode { EndOfDay, Deliveries, Notes, Other };
    const Mode mode = r.mode == QLatin1String("LIVELLIMEZZANOTTE") ? Mode::EndOfDay
                      : r.mode == QLatin1String("CARICHI")         ? Mode::Deliveries
                      : r.mode == QLatin1String("CARICANOTE")      ? Mode::Notes
                                                                   : Mode::Other;
    const auto msg = [&messages](int n) { return messages.text(n); };
    const QString& sep = r.separator;
    const auto amount = [&sep](double x) { return archive::numbers::general(x + 1e6, sep).mid(1); };
    // Adding 1,000,000 and dropping the first character pads to six digits: 1234.7 becomes
    // 1001234, then "001234". This holds from 0 to below 1,000,000; the other formats that add 1e6
    // use the same step.
    const auto whole = [](double x) { return QString::number(qint64(std::trunc(x + 1e6))).mid(1); };
    const auto centimetres = [&sep](double x) { return archive::numbers::fixed2(x * 0.01, 7, sep); };
    const auto level = [&sep](double x) { return archive::numbers::fixed2(x + 1e6, 9, sep).mid(1); };

    Sections out;
    // Only CARICANOTE fills the notes. An unknown mode still gets the common heading, followed at
    // most by the no-probe message.
    out.reportMode = mode != Mode::Notes;
    QStringList& lines = out.lines;
    if (out.reportMode) {
        QString pumpList = QLatin1Char('(') + msg(kPumps);
        for (int p = 1; p <= 99; ++p)
            if (pumps.tank(p) == r.tank) pumpList += QString::number(p) + QLatin1Char(' ');
        pumpList += QLatin1Char(')');
        lines << QString() << r.mainCaption << QString()
              << msg(kHistoryFrom) + r.from.toString(QStringLiteral("dd/MM/yyyy")) + msg(kUntil) + QLatin1Char(' ') +
                     r.to.toString(QStringLiteral("dd/MM/yyyy"))
              << QStringLiteral("  ") + msg(kTankNumber) + QLatin1Char(' ') + QString::number(r.tank) + QLatin1Char(' ') +
                     r.tankListText.mid(3, 50) + QLatin1Char(' ') + pumpList;
        if (mode == Mode::EndOfDay) lines << QString() << msg(kEndOfDayTitle) << QString() << msg(kEndOfDayColumns) << QString();
        if (mode == Mode::Deliveries)
            lines << QString() << msg(kDeliveriesTitle) << QString() << msg(kDeliveriesColumns) << QString();
    }

    const int first = dayNumber(r.from), last = dayNumber(r.to), today = dayNumber(r.today);
    bool found = false, good = false;
    double g = 0;
    QString previousText, currentText, pending;
    int pendingDay = 0;
    const platform::Status read = forEachLine(folder, [&](const QString& piece) {
        const auto h = readLine(piece, MonthRepair::TwentyOneAsOne, today);
        if (!h || pumps.tank(h->pump) != r.tank) return true;
        if (h->date < first || h->date > last || (h->date == last && h->time > 2359)) return true;
        const bool noTable = h->levelField == kNoTable;
        // A positive reading without a table is carried as a negative number, so it fails the v >
        // 0 test and the end-of-day branch does not hold it as litres.
        double v = noTable ? -double(h->reading) : std::max(0.0, h->reading - h->litres);
        if (v != 0) found = true;
        // Lines before the tank's first value other than 0 in the period are passed over.
        if (!found) return true;
        previousText = currentText;
        currentText = h->timeText;
        const double q = h->litres;
        const bool kept = h->flag == QLatin1Char('0');
        if (mode == Mode::EndOfDay) {
            // v + q is the level before this line's litres went out, g the last good level. With g
            // 2000, a reading of 5000 and 100 litres, v is 4900 and the rise 3000, which is over
            // the threshold and so written as a delivery.
            if (good && v + q - g > kDeliveryThreshold) lines << kBar + amount(v + q - g);
            good = v > 0 && kept;
            // g changes only on a good line. After a flagged or zero line it still holds the last
            // good level, which is then shown for the day, and the next line is not tested for a
            // delivery.
            if (good) g = v;
            const QString y = noTable           ? QStringLiteral("cm:") + archive::numbers::fixed2(-v * 0.01, 9, sep)
                              : good            ? level(v)
                              : g > 0           ? level(g)
                                                : QStringLiteral("Livello non disponibile");
            if (pendingDay == 0) pendingDay = h->date;
            // `pending` is replaced by each line of a day and written once the day changes, so a
            // day shows only its last state, under the time 23:59.
            if (pendingDay != h->date) lines << QStringLiteral("  ") + pending;
            pendingDay = h->date;
            pending = h->timeText.left(10) + kEndOfDay + y;
        } else if (mode == Mode::Deliveries || mode == Mode::Notes) {
            if (noTable) {
                // The height was carried negative; made positive, it can pass v > 0 below and
                // become the next g.
                v = std::fabs(std::trunc(v));
                g = std::fabs(std::trunc(g));
            }
            if (good && v + q - g > kDeliveryThreshold) {
                if (mode == Mode::Deliveries) {
                    // The delivery fell somewhere between the tank's last two lines, so their
                    // moments frame it. Without a table the two heights are shown instead of
                    // litres.
                    lines << QStringLiteral("  ") << QStringLiteral("  ") + previousText
                          << kBar + (noTable ? centimetres(g) + QStringLiteral("cm. <-> ") + centimetres(v) + QStringLiteral("cm")
                                             : amount(v + q - g))
                          << QStringLiteral("  ") + currentText;
                } else {
                    const QString quantity = noTable ? centimetres(g) + QStringLiteral("cm.") : whole(v + q - g);
                    const QString after = noTable ? centimetres(v) + QStringLiteral("cm") : whole(v + q);
                    // For tank 2 with the figures 2000, 4900 and 100 at 07:05 on 15 March 2024,
                    // the note begins "02,20240315,07,05,N,003000.00,00000," and ends with the
                    // level "005000".
                    out.notes << QString::asprintf("%02d,%08d,%02d,%02d,N,", r.tank, h->date, h->time / 100, h->time % 100) +
                                     quantity + QStringLiteral(".00,00000,") + msg(kNoteText) + QLatin1Char(' ') + after;
                }
            }
            good = v > 0 && kept;
            if (good) g = v;
        }
        return true;
    });
    readOutcome(out, read);
    // After a failed read the heading and any lines gathered so far go back, without the no-probe
    // message, which would claim more than was read.
    if (!out.opened) return out;
    // No later line has closed the last pending day, so it is written here, and only when it is
    // the final day of the period.
    if (mode == Mode::EndOfDay && pendingDay != 0 && pendingDay == last) lines << QStringLiteral("  ") + pending;
    if (!found) lines << msg(kNoProbeMessage);
    return out;
}

}  // namespace tanks::probe
