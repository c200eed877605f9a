#include "reports/ChronologicalRecordWriter.h"

#include "platform/Codec.h"
#include "reports/ReportFields.h"

#include <QtCore/QStringEncoder>

#include <cstring>

namespace reports {

using fields::cols;

namespace {

constexpr int kNumbers = 10000;  // vehicle and driver numbers 0..9,999

// The name columns of a number with no registry line, shared by all of them.
const QByteArray& blankName() {
    static const QByteArray blanks(40, ' ');
    return blanks;
}

// A text field of the report CSV files, which have no quoting: a ";" inside a name or a group would shift every
// later column, so it becomes ",". The field keeps its width. A line end inside one ends the row's line there, as
// every text the report files take.
QByteArray csvField(QStringView text) {
    QString field = text.toString();
    field.replace(QLatin1Char(';'), QLatin1Char(','));
    field.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return platform::cp1252::encode(field);
}

bool isAscii(QByteArrayView bytes) {
    // Eight bytes at a time: a display line is nearly always plain ASCII.
    quint64 high = 0;
    qsizetype i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        quint64 word;
        std::memcpy(&word, bytes.data() + i, 8);
        high |= word;
    }
    for (; i < bytes.size(); ++i) high |= static_cast<unsigned char>(bytes[i]);
    return (high & 0x8080808080808080ULL) == 0;
}

// A Windows-1252 byte as UTF-8.
char* putUtf8(char* out, unsigned char byte) {
    if (byte < 0x80) {
        *out++ = char(byte);
        return out;
    }
    const char16_t c = platform::cp1252::decodeByte(byte).unicode();
    if (c < 0x800) {
        *out++ = char(0xc0 | (c >> 6));
    } else {
        *out++ = char(0xe0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3f));
    }
    *out++ = char(0x80 | (c & 0x3f));
    return out;
}

char* put(char* out, QByteArrayView bytes) {
    if (bytes.isEmpty()) return out;  // an empty view may carry no address at all, which memcpy must not get
    std::memcpy(out, bytes.data(), size_t(bytes.size()));
    return out + bytes.size();
}

// Columns `first` to `last` (1-based) of the listing: fixed sizes, copied in place.
template <int First, int Last>
char* copy(char* out, const char* listing) {
    std::memcpy(out, listing + First - 1, Last - First + 1);
    return out + (Last - First + 1);
}

}  // namespace

ChronologicalRecordWriter::ChronologicalRecordWriter(ReportRun& run)
    : m_run(run), m_separator(platform::cp1252::encode(run.env.decimalSeparator)), m_vehicleAt(kNumbers, -1),
      m_driverAt(kNumbers, -1) {}

ChronologicalRecordWriter::Vehicle ChronologicalRecordWriter::lookUpVehicle(int number) const {
    Vehicle v;
    const auto line = m_run.env.lookups.vehicleLine(number);
    if (!line) {
        v.csvName = blankName();
        return v;
    }
    // Registry columns: name 6-45, group 47-96.
    v.found = true;
    v.counterType = registry::counterType(*line);
    QStringEncoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);  // as the window holds it
    v.shownName = utf8.encode(cols(*line, 6, 45).trimmed());
    v.csvName = csvField(cols(*line, 6, 45));
    v.csvGroup = csvField(cols(*line, 47, 96));
    return v;
}

QByteArray ChronologicalRecordWriter::lookUpDriver(int number) const {
    const auto line = m_run.env.lookups.driverLine(number);
    return line ? csvField(cols(*line, 6, 45)) : blankName();
}

const ChronologicalRecordWriter::Vehicle& ChronologicalRecordWriter::vehicle(int number) {
    if (number < 0 || number >= kNumbers) return m_otherVehicle = lookUpVehicle(number);
    qint32& at = m_vehicleAt[size_t(number)];
    if (at < 0) {
        at = qint32(m_vehicles.size());
        m_vehicles.push_back(lookUpVehicle(number));
    }
    return m_vehicles[size_t(at)];
}

const QByteArray& ChronologicalRecordWriter::driverName(int number) {
    if (number < 0 || number >= kNumbers) return m_otherDriver = lookUpDriver(number);
    qint32& at = m_driverAt[size_t(number)];
    if (at < 0) {
        at = qint32(m_drivers.size());
        m_drivers.push_back(lookUpDriver(number));
    }
    return m_drivers[size_t(at)];
}

void ChronologicalRecordWriter::write(QByteArrayView listing, int vehicleNumber, qint64 offset) {
    Q_ASSERT(listing.size() == kListing);
    const char* const l = listing.data();
    const Vehicle& v = vehicle(vehicleNumber);
    const QByteArray& driver = driverName(fields::lenient(cols(listing, 31, 34)));

    // Counter type: blank km, "*" hours, "!" tenths of hours, a digit the millions of a km counter ("0" none).
    // Anything else, or a registry line too short to say, counts as a plain km counter.
    const bool tenths = v.counterType == QLatin1Char('!');
    char millions = 0;
    if (v.counterType >= QLatin1Char('1') && v.counterType <= QLatin1Char('9'))
        millions = char('0' + v.counterType.digitValue() - (l[40] == '9' ? 1 : 0));

    // The report line, as UTF-8: two blanks, the listing (the millions digit in the blank before the reading),
    // the vehicle's name when it is registered. A Windows-1252 byte takes at most three UTF-8 bytes.
    const qsizetype most = 2 + kListing * 3 + 1 + v.shownName.size();
    if (m_line.size() < most) m_line.resize(most);
    char* const line = m_line.data();
    char* p = line;
    *p++ = ' ';
    *p++ = ' ';
    if (isAscii(listing)) {
        p = copy<1, kListing>(p, l);
        if (millions) line[2 + 39] = millions;
    } else {
        for (int i = 0; i < kListing; ++i) {
            if (millions && i == 39)
                *p++ = millions;
            else
                p = putUtf8(p, static_cast<unsigned char>(l[i]));
        }
    }
    if (v.found) {
        *p++ = ' ';
        p = put(p, v.shownName);
    }
    m_run.addLineUtf8(QByteArrayView(line, p - line), offset);

    // The rows, as Windows-1252: the listing's bytes are the text of its fields as they are.
    const qsizetype rowMost = 80 + 3 * m_separator.size() + v.csvName.size() + driver.size() + v.csvGroup.size();
    if (m_row.size() < rowMost) m_row.resize(rowMost);
    char* const row = m_row.data();
    p = row;
    p = copy<1, 10>(p, l);  // date
    *p++ = ';';
    p = copy<12, 16>(p, l);  // time
    *p++ = ';';
    p = copy<22, 25>(p, l);  // vehicle
    *p++ = ';';
    p = copy<31, 34>(p, l);  // driver
    *p++ = ';';
    if (millions) {
        *p++ = millions;
        p = copy<41, 46>(p, l);
    } else if (tenths) {
        p = copy<41, 45>(p, l);
        p = put(p, m_separator);
        p = copy<46, 46>(p, l);
    } else {
        p = copy<41, 46>(p, l);
    }
    *p++ = ';';
    p = copy<52, 55>(p, l);  // litres
    p = put(p, m_separator);
    p = copy<57, 58>(p, l);
    *p++ = ';';
    p = copy<65, 66>(p, l);  // pump
    *p++ = ';';
    p = put(p, v.csvName);
    *p++ = ';';
    p = put(p, driver);
    char* const end = p;
    *p++ = '\r';
    *p++ = '\n';
    m_run.reportOnlineCsv.writeBytes(QByteArrayView(row, p - row));
    p = end;
    *p++ = ';';
    p = put(p, v.csvGroup);
    *p++ = '\r';
    *p++ = '\n';
    m_run.reportCsv.writeBytes(QByteArrayView(row, p - row));
}

}  // namespace reports
