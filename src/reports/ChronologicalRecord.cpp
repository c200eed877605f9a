#include "reports/ChronologicalRecord.h"

#include "reports/CsvField.h"
#include "reports/ReportFields.h"

namespace reports {

using fields::cols;

void writeChronologicalRecord(ReportRun& run, const QString& listing, qint64 offset) {
    const ReportLookups& lookups = run.env.lookups;
    const auto vehicle = lookups.vehicleLine(fields::lenient(cols(listing, 22, 25)));
    const auto driver = lookups.driverLine(fields::lenient(cols(listing, 31, 34)));
    const QString blanks(40, QLatin1Char(' '));
    const QString vehicleName = vehicle ? registry::name(*vehicle) : blanks;
    const QString driverName = driver ? registry::name(*driver) : blanks;
    const QString group = vehicle ? registry::group(*vehicle) : QString();

    // Counter type: blank km, "*" hours, "!" tenths of hours, a digit the millions of a km counter ("0" none).
    // Anything else, or a registry line too short to say, counts as a plain km counter.
    const QChar type = vehicle ? registry::counterType(*vehicle) : QChar();
    const bool tenths = type == QLatin1Char('!');
    QChar millions;
    if (type >= QLatin1Char('1') && type <= QLatin1Char('9')) {
        const int digit = type.digitValue() - (listing.at(40) == QLatin1Char('9') ? 1 : 0);
        millions = QLatin1Char(char('0' + digit));
    }

    QString line = listing;
    if (!millions.isNull()) line[39] = millions;
    line.prepend(QLatin1String("  "));
    if (vehicle) line += QLatin1Char(' ') + vehicleName.trimmed();
    run.addLine(line, offset);

    const QString& sep = run.env.decimalSeparator;
    QString reading = cols(listing, 41, 46).toString();
    if (!millions.isNull())
        reading.prepend(millions);
    else if (tenths)
        reading.insert(5, sep);
    QString row;
    const auto field = [&row](QStringView text) {
        row += text;
        row += QLatin1Char(';');
    };
    field(cols(listing, 1, 10));
    field(cols(listing, 12, 16));
    field(cols(listing, 22, 25));
    field(cols(listing, 31, 34));
    field(reading);
    field(cols(listing, 52, 55).toString() + sep + cols(listing, 57, 58).toString());
    field(cols(listing, 65, 66));
    row += csvField(vehicleName) + QLatin1Char(';') + csvField(driverName);
    run.reportOnlineCsv.writeLine(row);
    run.reportCsv.writeLine(row + QLatin1Char(';') + csvField(group));
}

}  // namespace reports
