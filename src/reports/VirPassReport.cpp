#define QT_USE_QSTRINGBUILDER
#include "reports/VirPassReport.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"
#include "reports/CollectionPass.h"
#include "reports/PassRecordView.h"
#include "reports/ReportFields.h"
#include "reports/ReportHeading.h"
#include "shell/Notices.h"
#include "reports/LargeMemory.h"
#include "reports/SortedTextList.h"
#include "platform/AppendFile.h"
#include "platform/Codec.h"
#include "platform/NumberText.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace reports {

namespace {

using fields::cols;
using fields::isBlank;
using fields::lenient;
using fields::strict;

constexpr int kLineLength = 243;  // an extended archive line without its line end
constexpr const char* kXlsSource = "vireo.toxls";
constexpr int kRowText = 1024;  // room for a row's text even with every number at its widest

using platform::number::Quotient;
using platform::number::Wide;

// A value's whole part and its hundredths, both cut toward zero from the exact quotient and both carrying the
// sign: 1229 / 100 keeps its 29 hundredths.
std::pair<int, int> parts(const Quotient& v) {
    const qint64 hundredths = platform::number::truncatedQuotient(v, 2).value_or(0);
    return {int(hundredths / 100), int(hundredths % 100)};
}

// A litre cell: the whole litres and the hundredths of an exact number of hundredths.
std::pair<int, int> litreParts(qint64 hundredths) { return {int(hundredths / 100), int(hundredths % 100)}; }

constexpr qint64 kSecondsPerHour = 3600;
Quotient hoursOf(qint64 seconds) { return {seconds, kSecondsPerHour}; }

// The row of one refuelling and the vehicle's running totals. Quantities that are added over many rows are kept
// exact, as the records and the device count them: litres in hundredths, km whole, times in seconds, uphill
// distance in metres; the rates are exact quotients of those, judged against their bounds and cut as they are.
struct Row {
    char dateTime[64] = {};  // "dd/mm/yyyy hh:mm" as UTF-8
    int pump = 0, driver = 0;
    qint64 dispensed = 0, topUp = 0, external = 0, total = 0;  // hundredths
    qint64 km = 0;
    Quotient kmPerLitre, litresPer100, progKmPerLitre, progLitresPer100;
    qint64 workedSeconds = 0;
    Quotient litresPerHour, progLitresPerHour;
    qint64 motionSeconds = 0;
    Quotient litresPerMotion, progLitresPerMotion;
    qint64 uphillMetresDriven = 0;
    Quotient shareUphill;
    // Readings of the device.
    qint64 distance = 0, engineSeconds = 0, stoppedSeconds = 0, uphillMetres = 0;
    Quotient acceleration;
    // Vehicle totals.
    qint64 vehicleLitres = 0, vehicleKm = 0, vehicleWorkedSeconds = 0, vehicleMotionSeconds = 0;
};

// A row format taken apart once: each piece is literal text and the conversion after it ("%0<w>d", "%<w>s",
// "%c"; none after the last piece).
struct RowFormat {
    struct Piece {
        const char* literal;
        int literalSize;
        char conversion;  // 0: the format ends after the literal
        int width;
    };
    std::vector<Piece> pieces;
    explicit RowFormat(const char* format) {
        for (const char* f = format;;) {
            Piece p{f, 0, 0, 0};
            while (f[p.literalSize] != 0 && f[p.literalSize] != '%') ++p.literalSize;
            f += p.literalSize;
            if (*f == '%') {
                for (++f; *f >= '0' && *f <= '9'; ++f) p.width = p.width * 10 + (*f - '0');
                p.conversion = *f++;
            }
            pieces.push_back(p);
            if (p.conversion == 0) break;
        }
    }
};

// The row's text as printf gives it for a format of "%0<w>d", "%<w>s" and "%c" alone (numbers zero-padded after
// their sign and never cut, the text right-aligned), without printf's general machinery, which cost more than the
// rest of the row. Cut to the room of `out`, as snprintf does; the length kept.
int formatRow(char (&out)[kRowText], const RowFormat& format, const char* text, const int* numbers, size_t count, char mark) {
    char buffer[2 * kRowText];
    char* o = buffer;
    // Past `end` the row is longer than `out` takes anyway: padding stops there, and the margin holds a number's
    // sign and digits.
    char* const end = buffer + sizeof buffer - 16;
    size_t next = 0;
    for (const RowFormat::Piece& p : format.pieces) {
        const int room = int(end - o);
        const int literal = std::min(p.literalSize, std::max(room, 0));
        std::memcpy(o, p.literal, size_t(literal));
        o += literal;
        if (literal < p.literalSize || p.conversion == 0 || o >= end) break;
        const int width = p.width;
        if (p.conversion == 'c') {
            *o++ = mark;
        } else if (p.conversion == 's') {
            const size_t room = size_t(end - o) > size_t(width) ? size_t(end - o) - size_t(width) : 0;
            const size_t size = std::min(std::strlen(text), room);
            for (int pad = width - int(size); pad > 0 && o < end; --pad) *o++ = ' ';
            std::memcpy(o, text, size);
            o += size;
        } else if (next < count) {
            const int v = numbers[next++];
            char digits[12];
            unsigned u = v < 0 ? 0u - unsigned(v) : unsigned(v);
            int n = 0;
            do {
                digits[n++] = char('0' + u % 10);
                u /= 10;
            } while (u != 0);
            if (v < 0) *o++ = '-';
            for (int pad = width - n - (v < 0 ? 1 : 0); pad > 0 && o < end; --pad) *o++ = '0';
            while (n > 0) *o++ = digits[--n];
        }
    }
    const int length = std::min(int(o - buffer), kRowText - 1);
    std::memcpy(out, buffer, size_t(length));
    out[length] = 0;
    return length;
}

// A rate from 0 to below its bound, 0 otherwise; nothing to divide by is 0 as well.
Quotient bounded(const Quotient& v, Wide below) {
    if (v.denominator == 0 || platform::number::compare(v, 0) < 0 || platform::number::compare(v, below) >= 0) return {};
    return v;
}
// numerator / denominator, or 0 when there is nothing to divide by.
Quotient rateOf(Wide numerator, Wide denominator) { return denominator > 0 ? Quotient{numerator, denominator} : Quotient{}; }

constexpr int kTailFrom = 47;  // the rest of an entry's text: the line from its column 48 on
constexpr int kTail = kLineLength - kTailFrom;

// An entry's sort fields, as the line's bytes, in their order: vehicle, date (yyyy mm dd), time (hh mm), driver
// (as the dash rule left it), km, litres, pump, job. The report's entry text puts fixed blanks and marks between
// them; the fields being of fixed width, those never decide an order, so only the fields are kept.
struct HeadField {
    int at, column, size;  // position in the head, column of the line (0-based), width
};
constexpr HeadField kHeadFields[] = {{0, 5, 4},   {4, 34, 4},  {8, 38, 2},  {10, 40, 2}, {12, 28, 2}, {14, 31, 2},
                                     {16, 0, 4},  {20, 10, 6}, {26, 20, 7}, {33, 17, 2}};
constexpr int kHead = 38;  // the fields above and the job's three digits
constexpr int kVehicle = 0, kYear = 4, kMonth = 8, kDay = 10, kHour = 12, kMinute = 14, kDriver = 16, kKm = 20,
              kLitres = 26, kPump = 33, kJob = 35;
// What makes two entries one refuelling: date, time, driver, km, litres and the pump. Two refuellings alike in
// all else but made at two pumps are two deliveries, never a copy.
constexpr int kIdentity = kYear, kIdentityEnd = kJob;

// The device's values a row needs, read from the line when it is selected.
struct Device {
    qint64 distance = 0, stoppedSeconds = 0, uphillMetres = 0;  // whole km, seconds, metres
    qint32 acceleration = 0;
    char engineTime[10] = {};  // the line's columns 85-94 as they stand (compared, not only read)
    quint8 layout = 0;         // the layout field's value, its low byte
    quint8 flags = 0;
};
enum DeviceFlag : quint8 {
    LayoutNumber = 1,  // the layout field is a number
    PassData = 2,      // the layout field is not "000"
    DeviceNumbers = 4  // the device's fields that must be numbers are
};

// The selected lines of a pass in the averages order: by each entry's text (its head, the line from column 48
// on, "," and the line's position), letter case ignored. An entry holds its sort fields, what a row takes from the
// device fields and the line's position; the rest of the line is read back only where two heads are alike (it
// decides their order), so a million lines do not hold the whole file in memory.
class PassEntries {
public:
    // The file the lines are read back from.
    bool open(const QString& path) {
        m_file.close();
        m_file.setFileName(path);
        return platform::openForReading(m_file, QIODevice::Unbuffered).ok();
    }
    // `bytes`: the line as it stands in the file; `driver`: its first four bytes after the dash rule.
    void add(QByteArrayView bytes, const char* driver, int job, const Device& device, qint64 offset) {
        Entry e;
        fields(bytes.data(), e.head);
        std::memcpy(e.head + kDriver, driver, 4);
        e.head[kJob] = char('0' + job / 100);
        e.head[kJob + 1] = char('0' + job / 10 % 10);
        e.head[kJob + 2] = char('0' + job % 10);
        e.device = device;
        e.offset = offset;
        m_entries.push_back(e);
    }
    // Every entry's line still stands in the file as the pass read it; read in large blocks in the file's order,
    // before the entries leave it.
    bool unchanged() const {
        constexpr qsizetype kBlock = 1 << 20;
        std::unique_ptr<char[]> block(new char[size_t(kBlock)]);
        qint64 from = 0, size = 0;
        for (size_t i = 0; i < m_entries.size(); ++i) {
            const Entry& e = m_entries[i];
            if (e.offset < from || e.offset + kLineLength > from + size) {
                from = e.offset;
                size = m_file.isOpen() ? ::pread(m_file.handle(), block.get(), size_t(kBlock), off_t(from)) : -1;
                if (size < kLineLength) return false;
            }
            if (!sameFields(e, block.get() + (e.offset - from))) return false;
        }
        return true;
    }
    void sort() {
        // Every entry ends in its own position, so no two are alike and any sort gives the one order.
        std::sort(m_entries.begin(), m_entries.end(), [this](const Entry& a, const Entry& b) {
            if (const int c = SortedTextList::compare(std::string_view(a.head, kHead), std::string_view(b.head, kHead)); c != 0)
                return c < 0;
            return compareRest(a, b) < 0;
        });
    }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // The walk has passed the entries before `i` for good: their memory goes, while the window's text grows.
    void forgetBefore(qsizetype i) { m_entries.dropBefore(size_t(i)); }
    const char* head(qsizetype i) const { return m_entries[size_t(i)].head; }
    const Device& device(qsizetype i) const { return m_entries[size_t(i)].device; }
    qint64 offset(qsizetype i) const { return m_entries[size_t(i)].offset; }
    // Entry i's line is still in the file as the pass read it.
    bool unchanged(qsizetype i) const {
        const Entry& e = m_entries[size_t(i)];
        char line[kLineLength];
        return read(e.offset, 0, kLineLength, line) && sameFields(e, line);
    }
    // Entry i's text, as a box shows it: the head with its blanks and marks, the line from column 48 on, "," and
    // the line's position; empty when its line is no longer in the file as it was selected.
    QString text(qsizetype i) const {
        const Entry& e = m_entries[size_t(i)];
        char line[kLineLength];
        if (!read(e.offset, 0, kLineLength, line) || !sameFields(e, line)) return QString();
        const auto field = [&e](int at, int size) { return platform::cp1252::decode(QByteArrayView(e.head + at, size)); };
        return field(kVehicle, 4) % QLatin1String("     ") % field(kYear, 4) % u'/' % field(kMonth, 2) % u'/' %
               field(kDay, 2) % u' ' % field(kHour, 2) % u':' % field(kMinute, 2) % u' ' % field(kDriver, 4) %
               QLatin1String("      ") % field(kKm, 6) % QLatin1String("     ") % field(kLitres, 7) %
               QLatin1String("      ") % field(kPump, 2) % u' ' % field(kJob, 3) % u' ' %
               platform::cp1252::decode(QByteArrayView(line + kTailFrom, kTail)) % u',' % QString::number(e.offset);
    }
    void clear() {
        m_entries.clear();
        m_file.close();
    }

private:
    struct Entry {
        qint64 offset;
        Device device;
        char head[kHead];
    };
    bool read(qint64 offset, int from, int size, char* out) const {
        return m_file.isOpen() && ::pread(m_file.handle(), out, size_t(size), off_t(offset + from)) == ssize_t(size);
    }
    // Two heads alike: the rest of the lines, then the positions as text, decide.
    int compareRest(const Entry& a, const Entry& b) const {
        char x[kTail], y[kTail];
        const std::string_view tx(x, read(a.offset, kTailFrom, kTail, x) ? size_t(kTail) : 0);
        const std::string_view ty(y, read(b.offset, kTailFrom, kTail, y) ? size_t(kTail) : 0);
        if (const int c = SortedTextList::compare(tx, ty); c != 0) return c;
        const QByteArray px = QByteArray::number(a.offset), py = QByteArray::number(b.offset);
        return SortedTextList::compare(std::string_view(px.constData(), size_t(px.size())),
                                       std::string_view(py.constData(), size_t(py.size())));
    }
    // The line read back still has the fields the head took from it (the driver aside: the head has it as
    // the dash rule left it).
    static bool sameFields(const Entry& e, const char* line) {
        char head[kHead];
        fields(line, head);
        return std::memcmp(head, e.head, kDriver) == 0 && std::memcmp(head + kKm, e.head + kKm, kJob - kKm) == 0;
    }
    // The line's sort fields into `head` (the driver as it stands, the job not at all).
    static void fields(const char* line, char* head) {
        for (const HeadField& f : kHeadFields) std::memcpy(head + f.at, line + f.column, size_t(f.size));
    }

    mutable QFile m_file;
    LargeArray<Entry> m_entries;
};

class VirPassRun {
public:
    VirPassRun(ReportEnvironment& env, const ReportRequest& request, const QString& host);
    ReportOutcome go();

private:
    enum class Step { Next, Stop };
    bool pass();
    // `bytes`: the line as it stands in the file, `in` the same decoded.
    Step select(const archive::RecordReader::Line& in, QByteArrayView bytes);
    bool averages();
    // Entry i of the list.
    bool entryRow(qsizetype i);
    // Ends the report where entry i's line cannot be used: changed in the file, or (`bad`) a field not a number.
    void stopAtEntry(qsizetype i, bool bad);
    void openBlock(QStringView vehicle);
    void closeBlock();
    // The row's text (ASCII) into `out`; its length.
    int rowText(const Row& r, char (&out)[kRowText]) const;
    // Ends the report with a box: a line with a field that is not a number, or (`badField` false) the reason.
    void stop(const QString& line, bool badField = true);
    static QString changedMessage();
    QString message(int n) const { return m_env.messages.text(n); }

    ReportEnvironment& m_env;
    ReportRun m_run;
    const QString& m_host;
    const RecordFilter m_filter;
    ReportOutputFile m_xls;
    int m_pumpFilter = 0;
    QString m_pumpText;
    PassEntries m_entries;
    bool m_passData = false;

    // The averages pass.
    QString m_openVehicle;  // trimmed; empty: no vehicle block open
    char m_vehicleBytes[4] = {};  // the last entry's vehicle field, and the same decoded
    QString m_vehicleText;
    char m_last[kIdentityEnd] = {};  // the vehicle and identity (pump included) of the entry handled last
    bool m_lastKnown = false;
    bool m_firstRow = true;
    Row m_row, m_previous;
};

VirPassRun::VirPassRun(ReportEnvironment& env, const ReportRequest& request, const QString& host)
    : m_env(env), m_run(env, [&] {
          ReportRequest r = request;
          r.archive = ReportArchive::Extended;
          r.exportFile.clear();  // this report exports nothing
          return r;
      }()),
      m_host(host), m_filter(m_run) {}

ReportOutcome VirPassRun::go() {
    ReportOutcome outcome;
    outcome.lastReportTotals[4] = -1.0;  // nothing here for the litres-correction wizard
    m_env.report.lines.resetLineCount();
    const QString xlsPath = m_env.services.folder.find(QLatin1String(kXlsSource));
    if (const auto opened = m_xls.open(xlsPath); !opened.ok())
        m_env.services.log.logEvent(0, opened.error().detail);  // the report runs without it; told at its commit
    if (!QFile::exists(m_run.archivePath)) {
        m_env.services.dialogs.messageBox(archiveName(ReportArchive::Extended) + message(96), message(3),
                                          platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return outcome;
    }
    if (m_env.status) m_env.status(message(196));
    m_env.report.lines.clear();
    m_run.addLine(QString());
    m_run.addLine(m_env.reportTitleLine);

    const ReportRequest& r = m_run.request;
    const QString soloPompa = m_env.settings.soloPompa;
    m_run.pumpSeen.fill(false);
    m_run.pumpSeen[1] = true;
    m_run.cyclePump = 1;
    bool whole = true;
    for (;;) {
        m_pumpText = m_run.cyclesPumps() ? QString::number(m_run.cyclePump + 100).mid(1, 2) : soloPompa;
        m_pumpFilter = lenient(QStringView(m_pumpText).trimmed());
        if (!pass()) {
            whole = false;
            break;
        }
        if (!m_run.cyclesPumps()) break;
        int next = m_run.cyclePump + 1;
        while (next < SubReportState::kPumps && !m_run.pumpSeen[size_t(next)]) ++next;
        if (next >= SubReportState::kPumps) break;
        m_run.cyclePump = next;
    }
    outcome.pumps = r.pumps;
    outcome.pumps.setFrom(m_run.cyclesPumps() ? QStringLiteral("  ") : soloPompa);
    shell::tellFileFailure(m_env.services, m_xls.commit());
    m_env.report.lines.flush();
    if (m_env.status) m_env.status(QString());
    outcome.ran = whole;
    return outcome;
}

bool VirPassRun::pass() {
    const ReportRequest& r = m_run.request;
    m_run.addLine(QString());
    QString period = message(198) + headingDate(r.fromDate) + u' ' + headingTime(r.fromTime) + message(199) +
                     headingDate(r.toDate) + u' ' + headingTime(r.toTime);
    if (m_pumpFilter != 0) period += message(200) + m_pumpText;
    m_run.addLine(period);
    writeFilterLines(m_run);

    m_entries.clear();
    m_passData = false;
    archive::RecordReader reader;
    if (const auto opened = reader.open(m_run.archivePath); !opened.ok()) {
        stop(opened.error().detail);
        return false;
    }
    if (r.averages && !m_entries.open(m_run.archivePath)) {
        stop(m_run.archivePath + QStringLiteral(": il file non si apre."), false);
        return false;
    }
    archive::RecordReader::RawLine raw;
    archive::RecordReader::Line line;
    while (reader.next(raw)) {
        line.offset = raw.offset;
        line.ended = raw.ended;
        line.length = raw.length;
        platform::cp1252::decodeInto(raw.bytes, line.text);
        if (select(line, raw.bytes) == Step::Stop) return false;
    }
    if (!reader.status().ok()) {  // a read error is not the archive's end
        stop(reader.status().error().detail, false);
        return false;
    }
    // The rows are made from what the entries hold; a line rewritten while the pass waited on a box would have
    // them point at another line.
    if (r.averages && !m_entries.unchanged()) {
        stop(changedMessage(), false);
        return false;
    }
    m_entries.sort();

    if (r.averages) {
        m_run.addLine(QString());
        m_run.addLine(message(542));
        m_run.addLine(QString());
        if (!averages()) return false;
    }
    m_entries.clear();
    if (m_env.status) m_env.status(QString());
    if (!m_passData) {
        const QString text = QStringLiteral("Nessun Virpass rilevato.\nInformazioni sui dispositivi VirPass sul sito:\n") +
                             m_host + QStringLiteral("\nVuoi visitare il sito?");
        if (m_env.services.dialogs.messageBox(text, QStringLiteral("Info VirPass"), platform::Dialogs::YesNo,
                                              platform::Dialogs::Information) == platform::Dialogs::Yes)
            m_env.services.urls.open(QStringLiteral("https://") + m_host);
    }
    m_run.addLine(QString());
    return true;
}

VirPassRun::Step VirPassRun::select(const archive::RecordReader::Line& in, QByteArrayView bytes) {
    const QString line = archive::ArchiveRecordLine::applyDashRule(in.text);
    // A line longer than the reader keeps is damaged, never blank, whatever its kept part holds.
    if ((!in.cut() && isBlank(line)) || archive::ArchiveRecordLine::isDeleted(line)) return Step::Next;
    // A complete line is a record also as the file's last line without its line end.
    if (line.size() != kLineLength) {
        m_run.damagedLine(in.offset, line);
        return Step::Next;
    }
    if (cols(line, 48, 50) != u"000") m_passData = true;
    const auto pump = strict(cols(line, 18, 19));
    const auto code = strict(cols(line, 44, 46));
    const auto date = strict(cols(line, 35, 42));
    const auto hour = strict(cols(line, 29, 30));
    if (!pump || *pump < 0 || *pump >= SubReportState::kPumps || !code || !date || !hour) {
        stop(line);
        return Step::Stop;
    }
    const int job = (*code & 128) ? (*code & 127) : 0;
    m_run.pumpSeen[size_t(*pump)] = true;
    const int time = *hour * 100 + lenient(cols(line, 32, 33));
    if (*date < m_run.fromDate || *date > m_run.toDate) return Step::Next;
    if (*date == m_run.fromDate && time < m_run.fromTime) return Step::Next;
    if (*date == m_run.toDate && time > m_run.toTime) return Step::Next;
    if (m_pumpFilter != 0 && *pump != m_pumpFilter) return Step::Next;
    const auto vehicle = strict(cols(line, 6, 9));
    const auto driver = strict(cols(line, 1, 4));
    if (!vehicle || *vehicle < 0 || (m_run.driver > 0 && (!driver || *driver < 0))) {
        stop(line);
        return Step::Stop;
    }
    if (!m_filter.passes(*pump, *vehicle, driver.value_or(0), job)) return Step::Next;

    bool numbers = strict(cols(line, 21, 24)) && strict(cols(line, 26, 27));
    for (int at : {179, 190, 201, 212, 223, 234}) numbers = numbers && strict(cols(line, at, at + 9));
    if (!numbers) {
        m_env.services.dialogs.messageBox(message(211) + line, message(3), platform::Dialogs::OkOnly,
                                          platform::Dialogs::Warning);
        return Step::Next;
    }
    if (!m_run.request.averages) return Step::Next;

    Device device;
    if (const auto layout = strict(cols(line, 48, 50))) {
        device.flags |= LayoutNumber;
        device.layout = quint8(*layout & 0xff);
    }
    if (cols(line, 48, 50) != u"000") device.flags |= PassData;
    bool deviceNumbers = true;
    for (const auto& [first, last] : {std::pair{52, 54}, {56, 58}, {60, 63}, {65, 68}, {70, 72}, {129, 133}})
        deviceNumbers = deviceNumbers && strict(cols(line, first, last));
    if (deviceNumbers) device.flags |= DeviceNumbers;
    if (device.layout != 0) {
        // The counters are whole numbers (ParseCardCode's doubles hold them exactly).
        const qint64 metres = qint64(pass::parseCardCode(cols(line, 74, 83)));
        device.distance = metres / 1000 - (metres % 1000 < 0 ? 1 : 0);  // whole km, the metres below dropped
        device.stoppedSeconds = qint64(pass::parseCardCode(cols(line, 96, 105)));
        device.uphillMetres = qint64(pass::parseCardCode(cols(line, 107, 116)));
        device.acceleration = lenient(cols(line, 129, 133));
    }
    std::memcpy(device.engineTime, bytes.data() + 84, sizeof device.engineTime);
    const bool dashed = archive::ArchiveRecordLine::dashRuleApplies(in.text);  // its driver field reads "0000"
    m_entries.add(bytes, dashed ? "0000" : bytes.data(), job, device, in.offset);

    // The row goes out piece by piece: the same bytes as the joined text, without building it. The line goes
    // as its own bytes (every Windows-1252 byte decodes and encodes to itself).
    const ReportLookups& lookups = m_env.lookups;
    static constexpr char blanks[] = "                                        ";
    const auto v = lookups.vehicleLine(*vehicle);
    const auto d = lookups.driverLine(lenient(cols(line, 1, 4)));
    // A name padded to 40 characters (a longer one whole), the blanks written after it.
    const auto writeName = [this](const std::optional<QString>& registryLine) {
        const QString name = registryLine ? registry::name(*registryLine) : QString();
        m_xls.write(name);
        if (name.size() < 40) m_xls.writeBytes(QByteArrayView(blanks, 40 - name.size()));
    };
    if (dashed) {
        m_xls.writeBytes("0000");
        m_xls.writeBytes(bytes.sliced(4));
    } else {
        m_xls.writeBytes(bytes);
    }
    m_xls.writeBytes(",");
    writeName(v);
    m_xls.writeBytes(",");
    writeName(d);
    m_xls.writeBytes("\r\n");
    return Step::Next;
}

bool VirPassRun::averages() {
    std::memset(m_vehicleBytes, 0, sizeof m_vehicleBytes);
    m_vehicleText = QString(4, QChar(0));
    m_openVehicle.clear();
    m_lastKnown = false;
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        // Rows only ever look ahead (the next entry, the rest of a vehicle's block).
        if (i % 65536 == 0) m_entries.forgetBefore(i);
        if (!entryRow(i)) return false;
    }
    if (!m_openVehicle.isEmpty()) closeBlock();
    return true;
}

namespace {

QByteArrayView field(const char* head, int at, int size) { return QByteArrayView(head + at, size); }

// The row's date and time from an entry's head, its Windows-1252 bytes written as UTF-8.
void setDateTime(Row& row, const char* head) {
    char* o = row.dateTime;
    const auto put = [&o](const char* from, int size) {
        for (int k = 0; k < size; ++k) {
            const auto b = static_cast<unsigned char>(from[k]);
            if (b < 0x80) {
                *o++ = char(b);
                continue;
            }
            const char16_t c = platform::cp1252::decodeByte(b).unicode();
            if (c < 0x800) {
                *o++ = char(0xc0 | (c >> 6));
            } else {
                *o++ = char(0xe0 | (c >> 12));
                *o++ = char(0x80 | ((c >> 6) & 0x3f));
            }
            *o++ = char(0x80 | (c & 0x3f));
        }
    };
    put(head + kDay, 2);
    *o++ = '/';
    put(head + kMonth, 2);
    *o++ = '/';
    put(head + kYear, 4);
    *o++ = ' ';
    put(head + kHour, 2);
    *o++ = ':';
    put(head + kMinute, 2);
    *o = 0;
}

// The digits of a card code field held as the line's bytes.
double cardCode(const char (&bytes)[10]) {
    char16_t wide[10];
    for (int k = 0; k < 10; ++k) wide[k] = platform::cp1252::decodeByte(static_cast<unsigned char>(bytes[k])).unicode();
    return pass::parseCardCode(QStringView(wide, 10));
}

}  // namespace

QString VirPassRun::changedMessage() {
    return QStringLiteral("%1 e' cambiato durante il report.").arg(archiveName(ReportArchive::Extended));
}

void VirPassRun::stopAtEntry(qsizetype i, bool bad) {
    // The line is no longer where the pass read it: the rows would be made of another file's lines.
    const QString text = m_entries.text(i);
    if (text.isEmpty() || !bad)
        stop(changedMessage(), false);
    else
        stop(text);
}

bool VirPassRun::entryRow(qsizetype i) {
    const char* const e = m_entries.head(i);
    const Device& device = m_entries.device(i);
    const qint64 offset = m_entries.offset(i);
    const QByteArrayView vehicle = field(e, kVehicle, 4);
    const char* const next = i + 1 < m_entries.size() ? m_entries.head(i + 1) : nullptr;
    const bool nextSameVehicle = next && std::memcmp(next + kVehicle, e + kVehicle, 4) == 0;
    const auto markDeleted = [&] {
        // The mark goes to the line at the entry's position: only while it is still the line the pass read.
        if (!m_entries.unchanged(i)) {
            stopAtEntry(i, false);
            return false;
        }
        m_run.markRecordDeleted(offset);
        return true;
    };
    if (nextSameVehicle && std::memcmp(next + kIdentity, e + kIdentity, kIdentityEnd - kIdentity) == 0) return markDeleted();
    const Device* const nextDevice = next ? &m_entries.device(i + 1) : nullptr;
    const bool sameReadingFollows = nextSameVehicle && (nextDevice->flags & PassData) &&
                                    std::memcmp(nextDevice->engineTime, device.engineTime, sizeof device.engineTime) == 0;
    // A copy of the entry just handled, of the same vehicle only: another vehicle's refuelling is never deleted.
    if (m_lastKnown && std::memcmp(m_last, e, kIdentityEnd) == 0) return markDeleted();
    std::memcpy(m_last, e, kIdentityEnd);
    m_lastKnown = true;

    if (vehicle != QByteArrayView(m_vehicleBytes, 4)) {
        std::memcpy(m_vehicleBytes, vehicle.data(), 4);
        m_vehicleText = platform::cp1252::decode(vehicle);
    }
    const QString& vehicleText = m_vehicleText;
    if (m_openVehicle.isEmpty() || QStringView(vehicleText).trimmed() != m_openVehicle) {
        if (!m_openVehicle.isEmpty()) closeBlock();
        m_row = Row{};  // the readings too: a vehicle never measures from another one's device
        m_previous = Row{};
        m_firstRow = true;
        m_openVehicle.clear();
        bool passData = false;
        for (qsizetype j = i; j < m_entries.size() && !passData; ++j) {
            if (field(m_entries.head(j), kVehicle, 4) != vehicle) break;
            passData = m_entries.device(j).flags & PassData;
        }
        if (!passData) return true;  // a vehicle without pass data has no block
        m_openVehicle = QStringView(vehicleText).trimmed().toString();
        openBlock(vehicleText);
    }

    if (!(device.flags & LayoutNumber)) {
        stopAtEntry(i, true);
        return false;
    }
    const int layout = device.layout;
    if (layout != 0 && !(device.flags & DeviceNumbers)) {
        stopAtEntry(i, true);
        return false;
    }
    setDateTime(m_row, e);
    m_row.pump = lenient(field(e, kPump, 2));
    m_row.driver = lenient(field(e, kDriver, 4));
    m_row.dispensed = qint64(lenient(field(e, kLitres, 4))) * 100 + lenient(field(e, kLitres + 5, 2));
    if (m_row.pump >= 90) {
        m_row.external += m_row.dispensed;
        return true;
    }
    if (layout != 0) {
        m_row.distance = device.distance;
        m_row.engineSeconds = qint64(cardCode(device.engineTime));
        m_row.stoppedSeconds = device.stoppedSeconds;
        m_row.uphillMetres = device.uphillMetres;
        m_row.acceleration = {device.acceleration, 100};
    }
    // A top-up (no new reading) makes no row of its own: its litres count once, in the next row's top-up.
    if (layout == 0 || sameReadingFollows || (!m_firstRow && m_row.engineSeconds == m_previous.engineSeconds)) {
        m_row.topUp += m_row.dispensed;
        return true;
    }

    Row& r = m_row;
    const Row& p = m_previous;
    if (!m_firstRow) {
        // Litres are hundredths: litres per km are hundredths per 100 km, and litres per hour 36 hundredths a
        // second.
        r.total = r.dispensed + r.topUp + r.external;
        r.vehicleLitres += r.total;
        r.km = r.distance - p.distance;
        if (r.km < 0 || r.km >= 100000) r.km = 0;
        r.workedSeconds = r.engineSeconds - p.engineSeconds;
        if (r.workedSeconds < 0 || r.workedSeconds > 999 * kSecondsPerHour) r.workedSeconds = 0;
        r.kmPerLitre = rateOf(Wide(r.km) * 100, r.total);
        // Above 999.99: 100 x km per litre above 99999.
        if (platform::number::compare({r.kmPerLitre.numerator * 100, r.kmPerLitre.denominator}, 99999) > 0) r.kmPerLitre = {};
        r.litresPer100 = bounded(rateOf(r.total, r.km), 1000);
        r.vehicleKm += r.km;
        r.progKmPerLitre = rateOf(Wide(r.vehicleKm) * 100, r.vehicleLitres);
        r.progLitresPer100 = bounded(rateOf(r.vehicleLitres, r.vehicleKm), 1000);
        const bool worked = r.workedSeconds > 0;  // and below 1000 hours, as bounded above
        r.litresPerHour = bounded(worked ? rateOf(Wide(r.total) * 36, r.workedSeconds) : Quotient{}, 1000);
        r.vehicleWorkedSeconds += r.workedSeconds;
        r.progLitresPerHour = bounded(worked ? rateOf(Wide(r.vehicleLitres) * 36, r.vehicleWorkedSeconds) : Quotient{}, 1000);
        r.motionSeconds = r.workedSeconds - (r.stoppedSeconds - p.stoppedSeconds);
        if (r.motionSeconds < 0 || r.motionSeconds >= 1000 * kSecondsPerHour) r.motionSeconds = 0;
        r.litresPerMotion = bounded(rateOf(Wide(r.total) * 36, r.motionSeconds), 1000);
        r.vehicleMotionSeconds += r.motionSeconds;
        r.progLitresPerMotion =
            bounded(r.motionSeconds > 0 ? rateOf(Wide(r.vehicleLitres) * 36, r.vehicleMotionSeconds) : Quotient{}, 1000);
        r.uphillMetresDriven = r.uphillMetres - p.uphillMetres;
        // Per cent of the km: metres / 1000 * 100 / km.
        r.shareUphill = rateOf(r.uphillMetresDriven, Wide(r.km) * 10);
    }
    char text[kRowText];
    const int length = rowText(r, text);
    m_previous = r;
    if (!m_run.request.totalsOnly) {
        if (m_firstRow)
            m_run.addLine(QString::fromUtf8(text, length).left(50) + message(540).mid(50), offset);
        else
            m_run.addLineUtf8(QByteArrayView(text, length), offset);
    }
    m_firstRow = false;
    r.topUp = 0;
    r.external = 0;
    return true;
}

int VirPassRun::rowText(const Row& r, char (&out)[kRowText]) const {
    const auto [dispW, dispH] = litreParts(r.dispensed);
    const auto [topW, topH] = litreParts(r.topUp);
    const auto [extW, extH] = litreParts(r.external);
    const auto [totW, totH] = litreParts(r.total);
    const int kmWhole = int(r.km);
    const int kmThousandths = 0;  // km are whole
    const auto [kmlW, kmlH] = parts(r.kmPerLitre);
    const auto [l100W, l100H] = parts(r.litresPer100);
    const auto [pkmlW, pkmlH] = parts(r.progKmPerLitre);
    const auto [pl100W, pl100H] = parts(r.progLitresPer100);
    const auto [hW, hH] = parts(hoursOf(r.workedSeconds));
    const auto [lphW, lphH] = parts(r.litresPerHour);
    const auto [plphW, plphH] = parts(r.progLitresPerHour);
    const auto [mW, mH] = parts(hoursOf(r.motionSeconds));
    const auto [lpmW, lpmH] = parts(r.litresPerMotion);
    const auto [plpmW, plpmH] = parts(r.progLitresPerMotion);
    const auto [upW, upH] = parts(r.shareUphill);
    const auto [accW, accH] = parts(r.acceleration);
    const int numbers[] = {r.pump, r.driver, dispW, dispH, topW, topH, extW, extH, totW, totH, kmWhole, kmThousandths,
                           kmlW, kmlH, l100W, l100H, pkmlW, pkmlH, pl100W, pl100H, hW, hH, lphW, lphH, plphW, plphH,
                           mW, mH, lpmW, lpmH, plpmW, plpmH, upW, upH, accW, accH};
    static const RowFormat format(
        "  %16s %02d %04d|%04d.%02d %04d.%02d %04d.%02d|%04d.%02d|%05d.%01d|%02d.%02d %03d.%02d|%02d.%02d "
        "%03d.%02d|%03d.%02d|%03d.%02d|%03d.%02d|%03d.%02d|%03d.%02d|%03d.%02d|%02d.%02d%c %02d.%02d|");
    return formatRow(out, format, r.dateTime, numbers, std::size(numbers), '%');
}

void VirPassRun::openBlock(QStringView vehicle) {
    m_run.addLine(QString(149, QLatin1Char('-')));
    const auto line = m_env.lookups.vehicleLine(lenient(vehicle));
    if (line)
        m_run.addLine(message(217) + (registry::hasXMark(*line) ? QStringLiteral("(X)") : QString()) +
                      line->left(96).trimmed());
    else
        m_run.addLine(message(217) + vehicle.trimmed().toString());
    if (!m_run.request.totalsOnly)
        for (int n = 535; n <= 539; ++n) m_run.addLine(message(n));
}

void VirPassRun::closeBlock() {
    const Row& last = m_previous;
    m_run.addLine(message(541));  // no record behind the rule line
    m_run.addLine(QString());
    // "%05.02f", each figure rounded once from the exact quotient of exact sums: litres in hundredths, km whole,
    // times in seconds. A rate the last row left at 0 (nothing to divide by, or past its bound) stays 0.
    const auto fixed = [](Wide numerator, Wide denominator) {
        const auto hundredths = platform::number::roundedQuotient(numerator, denominator, 2);
        return QString::fromLatin1(platform::number::fixedHundredths(hundredths.value_or(0), 5));
    };
    const auto rate = [&fixed](const Quotient& row, Wide numerator, Wide denominator) {
        return row.numerator == 0 ? fixed(0, 1) : fixed(numerator, denominator);
    };
    const QString values[] = {
        fixed(last.vehicleLitres, 100),
        fixed(last.vehicleKm, 1),
        rate(last.progKmPerLitre, Wide(last.vehicleKm) * 100, last.vehicleLitres),
        rate(last.progLitresPer100, last.vehicleLitres, last.vehicleKm),  // hundredths a km: litres a 100 km
        fixed(last.vehicleWorkedSeconds, kSecondsPerHour),
        rate(last.progLitresPerHour, Wide(last.vehicleLitres) * 36, last.vehicleWorkedSeconds),
        fixed(last.vehicleMotionSeconds, kSecondsPerHour),
        rate(last.progLitresPerMotion, Wide(last.vehicleLitres) * 36, last.vehicleMotionSeconds)};
    for (int k = 0; k < 8; ++k) m_run.addLine(message(527 + k) + values[k]);
    m_openVehicle.clear();
}

void VirPassRun::stop(const QString& line, bool badField) {
    m_xls.commit();
    m_env.report.lines.flush();
    if (m_env.status) m_env.status(QString());
    const QString text =
        badField ? QStringLiteral("Campo non numerico nella riga di %1:\n%2").arg(archiveName(ReportArchive::Extended), line) : line;
    m_env.services.log.logEvent(0, text);
    m_env.services.dialogs.messageBox(text, message(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

}  // namespace

ReportOutcome VirPassReport::run(const ReportRequest& request) { return VirPassRun(m_env, request, m_productHost).go(); }

}  // namespace reports
