#include "reports/ChronologicalRecord.h"

#include "reports/ReportFields.h"

namespace reports {

using fields::cols;

namespace {

// A text field of the report CSV files, which have no quoting: a ";" inside a name or a group would shift every
// later column, so it becomes ",". The field keeps its width.
void appendCsvField(QString& row, QStringView text) {
    const qsizetype from = row.size();
    row += text;
    if (!text.contains(QLatin1Char(';'))) return;
    QChar* d = row.data();
    for (qsizetype i = from; i < row.size(); ++i)
        if (d[i] == QLatin1Char(';')) d[i] = QLatin1Char(',');
}

}  // namespace

void writeChronologicalRecord(ReportRun& run, const QString& listing, qint64 offset) {
    const ReportLookups& lookups = run.env.lookups;
    const auto vehicle = lookups.vehicleLine(fields::lenient(cols(listing, 22, 25)));
    const auto driver = lookups.driverLine(fields::lenient(cols(listing, 31, 34)));
    static const QString blanks(40, QLatin1Char(' '));
    // Registry columns: name 6-45, group 47-96.
    const QStringView vehicleName = vehicle ? cols(*vehicle, 6, 45) : QStringView(blanks);
    const QStringView driverName = driver ? cols(*driver, 6, 45) : QStringView(blanks);
    const QStringView group = vehicle ? cols(*vehicle, 47, 96) : QStringView();

    // Counter type: blank km, "*" hours, "!" tenths of hours, a digit the millions of a km counter ("0" none).
    // Anything else, or a registry line too short to say, counts as a plain km counter.
    const QChar type = vehicle ? registry::counterType(*vehicle) : QChar();
    const bool tenths = type == QLatin1Char('!');
    QChar millions;
    if (type >= QLatin1Char('1') && type <= QLatin1Char('9')) {
        const int digit = type.digitValue() - (listing.at(40) == QLatin1Char('9') ? 1 : 0);
        millions = QLatin1Char(char('0' + digit));
    }

    // One line and one row a record: both are built in buffers that keep their room from record to record.
    QString& line = run.scratchLine;
    line.resize(0);
    line += QLatin1String("  ");
    line += listing;
    if (!millions.isNull()) line.data()[2 + 39] = millions;
    if (vehicle) {
        line += QLatin1Char(' ');
        line += vehicleName.trimmed();
    }
    run.addLine(line, offset);

    const QString& sep = run.env.decimalSeparator;
    const QStringView reading = cols(listing, 41, 46);
    QString& row = run.scratchRow;
    row.resize(0);
    const auto field = [&row](QStringView text) {
        row += text;
        row += QLatin1Char(';');
    };
    field(cols(listing, 1, 10));
    field(cols(listing, 12, 16));
    field(cols(listing, 22, 25));
    field(cols(listing, 31, 34));
    if (!millions.isNull()) {
        row += millions;
        field(reading);
    } else if (tenths) {
        row += reading.left(5);
        row += sep;
        field(reading.mid(5));
    } else {
        field(reading);
    }
    row += cols(listing, 52, 55);
    row += sep;
    field(cols(listing, 57, 58));
    field(cols(listing, 65, 66));
    appendCsvField(row, vehicleName);
    row += QLatin1Char(';');
    appendCsvField(row, driverName);
    run.reportOnlineCsv.writeLine(row);
    row += QLatin1Char(';');
    appendCsvField(row, group);
    run.reportCsv.writeLine(row);
}

}  // namespace reports
