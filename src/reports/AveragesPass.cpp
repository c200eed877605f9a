#define QT_USE_QSTRINGBUILDER
#include "reports/AveragesPass.h"

#include "platform/Codec.h"
#include "reports/AveragesPassState.h"
#include "reports/CsvField.h"
#include "reports/RepeatedRefuellings.h"
#include "reports/ReportFields.h"
#include "reports/VehicleSummary.h"

#include <array>
#include <optional>

namespace reports {

namespace {

using fields::lenient;

constexpr int kMillion = 1000000;

// The columns of an averages entry (0-based positions): vehicle, sortable date, the time-to-litres stretch that
// the line text copies, time, driver, reading, litres, pump, job.
constexpr int kVehicle = 0, kYear = 9, kMonth = 14, kDay = 17, kTextFrom = 19, kTime = 20, kDriver = 26, kReading = 36,
              kLitres = 47, kPump = 60, kJob = 63;

int number(QStringView text) { return lenient(text.trimmed()); }

// Blank fields, shared rather than built for every refuelling.
const QString& blanks(int n) {
    static const QString four(4, QLatin1Char(' ')), six(6, QLatin1Char(' ')), ten(10, QLatin1Char(' ')),
        seventeen(17, QLatin1Char(' '));
    switch (n) {
    case 4: return four;
    case 6: return six;
    case 10: return ten;
    default: return seventeen;
    }
}

class AveragesWalk {
public:
    AveragesWalk(ReportRun& run, SubReportState& sub) : m_run(run), m_sub(sub), m_s(), m_stored(run) {}

    void entry(qsizetype index);
    void finish();

private:
    void openVehicleBlock();
    // The 17 characters of distance and consumption; sets the CSV texts of both.
    QString distanceAndAverage();
    // The reading's million as the line shows it, '0' for none.
    QChar millionsFor(QChar firstDigit) const;
    void writeLines(const QString& entry, QString lineText, const QString& block, qint64 offset);

    ReportRun& m_run;
    SubReportState& m_sub;
    AveragesPassState m_s;
    StoredRecords m_stored;        // what a copy is judged by
    qint64 m_previousOffset = -1;  // the record of the entry taken last
    QString m_csvDistance, m_csvAverage;
    // The entry's text, its window line and its report.csv row, each built in the same room every time.
    QString m_entry, m_line, m_row;
    // Pump names come from a walk over the pump list: looked up once per pump, not once per refuelling.
    std::array<std::optional<QString>, SubReportState::kPumps> m_pumpNames;
};

void AveragesWalk::entry(qsizetype index) {
    platform::cp1252::decodeInto(m_sub.averages.text(index), m_entry);
    const QString& e = m_entry;
    const QStringView ev(e);
    const qint64 offset = m_sub.averages.offset(index);
    // The date as dd/mm/yyyy, then the entry's text from the time on.
    const QString lineText = ev.mid(kDay, 2) % QLatin1Char('/') % ev.mid(kMonth, 2) % QLatin1Char('/') % ev.mid(kYear, 4) %
                             ev.mid(kTextFrom, 36);
    const QString sameTimeKey = QStringView(lineText).left(10 + 28) % ev.mid(kPump, 2);
    const QStringView vehicle = ev.mid(kVehicle, 4).trimmed();
    const QStringView pump = ev.mid(kPump, 2);
    const QStringView litres = QStringView(lineText).mid(38, 7);

    // A copy is the same refuelling of the same vehicle at the same pump: the line text alone leaves both out,
    // and a neighbouring vehicle's or pump's refuelling must never be deleted.
    if (lineText == m_s.previousLineText && vehicle == m_s.previousVehicle && pump == m_s.previousPump &&
        m_stored.copy(litres, offset, m_previousOffset)) {
        m_run.markRecordDeleted(offset);
        return;
    }
    if (sameTimeKey == m_s.previousSameTimeKey && !m_stored.meterLimit(litres, offset))
        warnSameMinute(m_run, number(pump), lineText, m_s.previousLineText);
    m_previousOffset = offset;
    m_s.previousLineText = lineText;
    m_s.previousSameTimeKey = sameTimeKey;
    m_s.previousPump = pump.toString();

    m_s.newVehicle = vehicle != m_s.previousVehicle;
    if (m_s.newVehicle) {
        if (m_s.previousVehicle != QLatin1String("    ")) writeVehicleSummary(m_run, m_s, SummaryEnd::NextVehicle);
        m_s.previousVehicle = vehicle.toString();
        openVehicleBlock();
    }

    const int pumpNumber = number(pump);
    m_s.entryLitres = qint64(number(QStringView(e).mid(kLitres, 4))) * 100 + number(QStringView(e).mid(kLitres + 5, 2));
    m_s.vehicleLitres += m_s.entryLitres;
    if (pumpNumber >= 0 && pumpNumber < SubReportState::kPumps) m_sub.pumpLitres[size_t(pumpNumber)] += m_s.entryLitres;
    m_s.reading = number(QStringView(e).mid(kReading, 6));

    if (m_s.newVehicle && m_run.env.settings.fullPeriod) {
        // The period is measured from the vehicle's last refuelling before it.
        const int v = number(vehicle);
        if (v >= 0 && v < SubReportState::kVehicles && m_sub.vehicleLastKm[size_t(v)] != 0) {
            m_s.previousReading = m_s.startReading = m_sub.vehicleLastKm[size_t(v)];
            m_s.firstLitres = 0;
            m_s.newVehicle = false;
        }
    }
    QString block;
    if (m_s.newVehicle) {
        block = blanks(17);
        m_s.startReading = m_s.reading;
        m_s.firstLitres = m_s.entryLitres;
        m_csvDistance = blanks(4);
        m_csvAverage = blanks(6);
    } else {
        block = distanceAndAverage();
    }
    m_s.previousReading = m_s.reading;

    if (!m_run.request.totalsOnly) writeLines(e, lineText, block, offset);
}

void AveragesWalk::openVehicleBlock() {
    const ReportLookups& lookups = m_run.env.lookups;
    m_s.countsKm = true;
    m_s.tenthsOfHours = false;
    m_s.millionsDigit = QLatin1Char('0');
    m_s.millionsOffset = 0;
    QString header = m_run.message(217);
    if (const auto line = lookups.vehicleLine(number(m_s.previousVehicle))) {
        // Only report.csv takes the name and the group: a ";" in them would shift its columns.
        const QString name = csvField(registry::name(*line)), group = csvField(registry::group(*line));
        m_s.vehicleNameAndGroup = name + QLatin1Char(';') + group;
        m_s.summaryNumber = line->left(4);
        m_s.summaryName = name;
        m_s.summaryGroup = group;
        if (registry::hasXMark(*line)) header += QLatin1String("(X)");
        header += QStringView(*line).left(96).trimmed();
        const QChar type = registry::counterType(*line);
        if (type == QLatin1Char('*')) {
            m_s.countsKm = false;
        } else if (type == QLatin1Char('!')) {
            m_s.countsKm = false;
            m_s.tenthsOfHours = true;
        } else if (type >= QLatin1Char('1') && type <= QLatin1Char('9')) {
            m_s.millionsDigit = type;
            m_s.millionsOffset = (type.unicode() - u'0') * kMillion;
        }  // a blank, "0" or anything else: km without millions
    } else {
        m_s.vehicleNameAndGroup = QString(40, QLatin1Char(' ')) + QLatin1Char(';') + QString(50, QLatin1Char(' '));
        m_s.summaryNumber = m_s.previousVehicle;
        m_s.summaryName.clear();
        m_s.summaryGroup.clear();
        header += m_s.previousVehicle;
    }
    m_run.addLine(header);
    if (!m_run.request.totalsOnly) {
        const int heading = !m_s.countsKm ? (m_s.tenthsOfHours ? 697 : 219) : (m_run.env.settings.litri100km ? 383 : 218);
        m_run.addLine(m_run.message(heading));
    }
}

QString AveragesWalk::distanceAndAverage() {
    AveragesPassState& s = m_s;
    if (s.reading == s.previousReading) {
        s.sameReading = true;
        s.litresAtReading += s.entryLitres;
    } else {
        s.sameReading = false;
        s.litresAtReading = s.entryLitres;
        s.distance = s.reading - s.previousReading;
    }
    m_csvDistance = blanks(4);
    m_csvAverage = blanks(6);
    if (s.distance < 1 || s.distance >= 10000) return blanks(17);

    const QString d4 = QString::number(s.distance).rightJustified(4, QLatin1Char('0'));
    QString block = s.sameReading ? QStringLiteral("   ^^^^") : QStringLiteral("   ") + d4;
    if (!s.sameReading) m_csvDistance = d4;
    if (!(s.litresAtReading > 0)) {
        s.averageShown = false;
        return block % blanks(10);
    }
    s.lineAverage = s.consumption(s.distance, s.litresAtReading);
    const shell::ProgramSettings& settings = m_run.env.settings;
    // The limit is judged on the exact consumption: 7 km on 0.14 l is 50 as much as 1 km on 0.02 l is.
    if (platform::number::compare(s.lineAverage, 0) < 0 || platform::number::compare(s.lineAverage, settings.consumoMax) >= 0) {
        s.averageShown = false;
        return block % blanks(10);
    }
    if (!s.sameReading) {
        s.exactDistance += s.distance;
        s.exactLitres += s.entryLitres;
    } else if (s.averageShown) {
        s.exactLitres += s.entryLitres;  // the distance came with the earlier delivery at this reading
    } else {
        s.exactDistance += s.distance;
        s.exactLitres += s.litresAtReading;
    }
    // Cut to hundredths, not rounded, from the exact value.
    const qint64 hundredths =
        platform::number::truncatedQuotient(s.shown(s.lineAverage, settings.litri100km), 2).value_or(100000);
    if (hundredths < 100000) {
        const QString n = QString::number(qint64(hundredths) + 100000);
        block += QStringLiteral("   ") + n.mid(1, 3) + QLatin1Char('.') + n.mid(4, 2);
        m_csvAverage = n.mid(1, 3) + m_run.env.decimalSeparator + n.mid(4, 2);
    } else {
        // 1000 or more does not fit the three integer digits: marked, never shown with a digit cut off.
        block += QStringLiteral("   ###.##");
    }
    block += s.entryLitres != s.litresAtReading ? QLatin1Char('*') : QLatin1Char(' ');
    s.averageShown = true;
    return block;
}

QChar AveragesWalk::millionsFor(QChar firstDigit) const {
    if (m_s.millionsDigit == QLatin1Char('0')) return QLatin1Char('0');
    // A reading of 900000 or more still belongs to the million before.
    if (firstDigit != QLatin1Char('9')) return m_s.millionsDigit;
    return QChar(m_s.millionsDigit.unicode() - 1);
}

void AveragesWalk::writeLines(const QString& e, QString lineText, const QString& block, qint64 offset) {
    const ReportLookups& lookups = m_run.env.lookups;
    const QStringView ev(e);
    const QStringView pumpText = ev.mid(kPump, 2).trimmed();
    const QStringView jobCode = ev.mid(kJob, 3).trimmed();
    const int pumpNumber = number(pumpText);

    lineText += block % QLatin1Char(' ') % pumpText % QLatin1Char(' ');
    if (m_s.millionsDigit != QLatin1Char('0')) lineText[26] = millionsFor(lineText[27]);
    const QString jobName = lookups.jobName(number(jobCode));
    QString pumpName;
    if (pumpNumber >= 0 && pumpNumber < SubReportState::kPumps) {
        auto& cached = m_pumpNames[size_t(pumpNumber)];
        if (!cached) cached = lookups.pumpName(pumpNumber);
        pumpName = *cached;
    } else {
        pumpName = lookups.pumpName(pumpNumber);
    }
    const auto driver = lookups.driverLine(number(QStringView(lineText).mid(17, 4)));
    static const QString noDriverPart(21, QLatin1Char(' '));
    const QString driverPart = driver ? registry::name(*driver).left(20).leftJustified(20, QLatin1Char(' ')) + QLatin1Char(' ')
                                      : noDriverPart;
    QString& line = m_line;
    line.resize(0);
    line += QLatin1String("  ") % lineText % driverPart;
    if (m_run.request.jobNamesShown)
        line += jobName % QLatin1Char(' ') % pumpName;
    else
        line += jobCode;
    m_run.addLine(line, offset);

    const QString& sep = m_run.env.decimalSeparator;
    const QStringView reading = ev.mid(kReading, 6);
    static const QString noDriverName(40, QLatin1Char(' '));
    const QString driverName = driver ? csvField(registry::name(*driver)) : noDriverName;
    const QChar semi = QLatin1Char(';');
    QString& row = m_row;
    row.resize(0);
    row += ev.mid(kVehicle, 4) % semi % m_s.vehicleNameAndGroup % semi % QStringView(lineText).left(10) % semi %
           ev.mid(kTime, 5) % semi % ev.mid(kDriver, 4) % semi;
    if (m_s.tenthsOfHours)
        row += reading.left(5) % sep % reading.mid(5, 1);
    else
        row += millionsFor(reading.isEmpty() ? QChar() : reading[0]) % reading;
    row += semi % ev.mid(kLitres, 4) % sep % ev.mid(kLitres + 5, 2) % semi % m_csvDistance % semi % m_csvAverage % semi %
           ev.mid(kPump, 2) % semi % driverName % semi % jobCode % semi % csvField(jobName) % semi % csvField(pumpName) %
           semi % QLatin1Char('\n');
    m_run.reportCsv.write(row);
}

void AveragesWalk::finish() {
    // A pass that met no refuelling has no vehicle to close; a block of refuellings without a vehicle ("0000")
    // gets no closing summary.
    if (m_s.previousVehicle == QLatin1String("    ") || m_s.previousVehicle == QLatin1String("0000")) return;
    writeVehicleSummary(m_run, m_s, SummaryEnd::LastVehicle);
}

}  // namespace

void AveragesPass::runSubReport(ReportRun& run, SubReportState& sub) {
    if (!run.request.averages) return;
    run.addLine(QString());
    run.addLine(run.message(212));
    run.addLine(QString());
    AveragesWalk walk(run, sub);
    for (qsizetype i = 0; i < sub.averages.size(); ++i) walk.entry(i);
    walk.finish();
}

}  // namespace reports
