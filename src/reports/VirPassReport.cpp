#define QT_USE_QSTRINGBUILDER
#include "reports/VirPassReport.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"
#include "reports/CollectionPass.h"
#include "reports/PassRecordView.h"
#include "reports/ReportFields.h"
#include "reports/ReportHeading.h"
#include "reports/LargeMemory.h"
#include "reports/SortedTextList.h"
#include "platform/Codec.h"

#include <QtCore/QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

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

// A value's whole part and its hundredths, both cut toward zero and both carrying the sign; the guard keeps a
// binary fraction (12.29 x 100 = 1228.99...) from losing a hundredth.
std::pair<int, int> parts(double v) {
    const double whole = std::trunc(v);
    const double hundredths = std::trunc(v * 100.0 + (v < 0 ? -1e-6 : 1e-6)) - whole * 100.0;
    return {int(whole), int(hundredths)};
}

// The row of one refuelling and the vehicle's running totals.
struct Row {
    QString dateTime;
    int pump = 0, driver = 0;
    double dispensed = 0, topUp = 0, external = 0, total = 0;
    double km = 0, kmPerLitre = 0, litresPer100 = 0, progKmPerLitre = 0, progLitresPer100 = 0;
    double hours = 0, litresPerHour = 0, progLitresPerHour = 0;
    double motion = 0, litresPerMotion = 0, progLitresPerMotion = 0;
    double kmUphill = 0, shareUphill = 0;
    // Readings of the device.
    double distance = 0, engineHours = 0, stoppedHours = 0, uphillKm = 0, acceleration = 0;
    // Vehicle totals.
    double vehicleLitres = 0, vehicleKm = 0, vehicleHours = 0, vehicleMotion = 0;
};

// The row's text as printf gives it for a format of "%0<w>d", "%<w>s" and "%c" alone (numbers zero-padded after
// their sign and never cut, the text right-aligned), without printf's general machinery, which cost more than the
// rest of the row. Cut to the room of `out`, as snprintf does; the length kept.
int formatRow(char (&out)[kRowText], const char* format, const char* text, const int* numbers, size_t count, char mark) {
    char buffer[2 * kRowText];
    char* o = buffer;
    char* const end = buffer + sizeof buffer - 16;  // room for one more number
    size_t next = 0;
    for (const char* f = format; *f != 0 && o < end; ++f) {
        if (*f != '%') {
            *o++ = *f;
            continue;
        }
        int width = 0;
        for (++f; *f >= '0' && *f <= '9'; ++f) width = width * 10 + (*f - '0');
        if (*f == 'c') {
            *o++ = mark;
        } else if (*f == 's') {
            const size_t room = size_t(end - o) > size_t(width) ? size_t(end - o) - size_t(width) : 0;
            const size_t size = std::min(std::strlen(text), room);
            for (int pad = width - int(size); pad > 0; --pad) *o++ = ' ';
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
            for (int pad = width - n - (v < 0 ? 1 : 0); pad > 0; --pad) *o++ = '0';
            while (n > 0) *o++ = digits[--n];
        }
    }
    const int length = std::min(int(o - buffer), kRowText - 1);
    std::memcpy(out, buffer, size_t(length));
    out[length] = 0;
    return length;
}

double bounded(double v, double below1000) { return v < 0 || v >= below1000 ? 0.0 : v; }

constexpr int kHead = 67;                       // an entry's sort fields, up to the blank after the job
constexpr int kTailFrom = 47;                   // the rest of an entry: the line from its column 48 on
constexpr int kTail = kLineLength - kTailFrom;

// The selected lines of a pass in the averages order: by each entry's text (its head, the line from column 48
// on, "," and the line's position), letter case ignored. Only the head and the position are held; the rest of
// the line is read back from the file when it is needed (two heads alike, the walk reaching the entry), so a
// million lines do not hold the whole file in memory.
class PassEntries {
public:
    // The file the lines are read back from.
    bool open(const QString& path) {
        m_file.close();
        m_file.setFileName(path);
        return m_file.open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    void add(QStringView head, qint64 offset) {
        m_encoded.resize(0);
        platform::cp1252::encodeAppend(head.left(kHead), m_encoded);
        Entry e;
        std::memset(e.head.data(), ' ', kHead);
        std::memcpy(e.head.data(), m_encoded.constData(), size_t(std::min<qsizetype>(m_encoded.size(), kHead)));
        e.offset = offset;
        m_entries.push_back(e);
    }
    void sort() {
        // Every entry ends in its own position, so no two are alike and any sort gives the one order.
        std::sort(m_entries.begin(), m_entries.end(), [this](const Entry& a, const Entry& b) {
            if (const int c = SortedTextList::compare(head(a), head(b)); c != 0) return c < 0;
            return compareRest(a, b) < 0;
        });
    }
    qsizetype size() const { return qsizetype(m_entries.size()); }
    // The walk has passed the entries before `i` for good: their memory goes, while the window's text grows.
    void forgetBefore(qsizetype i) { m_entries.dropBefore(size_t(i)); }
    // Entry i's text; empty when its line is no longer in the file as it was selected.
    QString key(qsizetype i) const {
        const Entry& e = m_entries[size_t(i)];
        char line[kLineLength];
        if (!read(e.offset, 0, kLineLength, line) || !sameFields(e, line)) return QString();
        QString text;
        text.reserve(kHead + kTail + 21);
        text += platform::cp1252::decode(QByteArrayView(e.head.data(), kHead));
        text += platform::cp1252::decode(QByteArrayView(line + kTailFrom, kTail));
        text += QLatin1Char(',');
        text += QString::number(e.offset);
        return text;
    }
    void clear() {
        m_entries.clear();
        m_file.close();
    }

private:
    struct Entry {
        std::array<char, kHead> head;
        qint64 offset;
    };
    static std::string_view head(const Entry& e) { return {e.head.data(), size_t(kHead)}; }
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
        static constexpr struct { int head, line, size; } kFields[] = {
            {0, 5, 4}, {9, 34, 4}, {14, 38, 2}, {17, 40, 2}, {20, 28, 2}, {23, 31, 2}, {36, 10, 6}, {47, 20, 7}, {60, 17, 2}};
        for (const auto& f : kFields)
            if (std::memcmp(e.head.data() + f.head, line + f.line, size_t(f.size)) != 0) return false;
        return true;
    }

    mutable QFile m_file;
    LargeArray<Entry> m_entries;
    QByteArray m_encoded;
};

class VirPassRun {
public:
    VirPassRun(ReportEnvironment& env, const ReportRequest& request, const QString& host);
    ReportOutcome go();

private:
    enum class Step { Next, Stop };
    bool pass();
    Step select(const archive::RecordReader::Line& line);
    bool averages();
    // Entry i of the list (`e`) and the one after it (empty at the end).
    bool entryRow(qsizetype i, const QString& e, const QString& next);
    void openBlock(QStringView vehicle);
    void closeBlock();
    // The row's text (ASCII) into `out`; its length.
    int rowText(const Row& r, char (&out)[kRowText]) const;
    // Ends the report with a box: a line with a field that is not a number, or (`badField` false) the reason.
    void stop(const QString& line, bool badField = true);
    QString message(int n) const { return m_env.messages.text(n); }

    ReportEnvironment& m_env;
    ReportRun m_run;
    const QString& m_host;
    const RecordFilter m_filter;
    ReportOutputFile m_xls;
    int m_pumpFilter = 0;
    QString m_pumpText;
    PassEntries m_entries;
    QString m_head;  // the entry being added
    bool m_passData = false;

    // The averages pass.
    QString m_openVehicle;      // trimmed; empty: no vehicle block open
    QString m_lastIdentity;
    QString m_lastIdentityVehicle;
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
        m_env.services.log.logEvent(0, opened.error().detail);  // the report runs without it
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
        m_pumpText = r.everyPump && soloPompa.isEmpty() ? QString::number(m_run.cyclePump + 100).mid(1, 2) : soloPompa;
        m_pumpFilter = lenient(QStringView(m_pumpText).trimmed());
        if (!pass()) {
            whole = false;
            break;
        }
        if (!r.everyPump) break;
        int next = m_run.cyclePump + 1;
        while (next < SubReportState::kPumps && !m_run.pumpSeen[size_t(next)]) ++next;
        if (next >= SubReportState::kPumps) break;
        m_run.cyclePump = next;
    }
    outcome.pumps = r.pumps;
    outcome.pumps.setFrom(r.everyPump && soloPompa.isEmpty() ? QStringLiteral("  ") : soloPompa);
    if (const auto done = m_xls.commit(); !done.ok()) m_env.services.log.logEvent(0, done.error().detail);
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
    archive::RecordReader::Line line;
    while (reader.next(line))
        if (select(line) == Step::Stop) return false;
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

VirPassRun::Step VirPassRun::select(const archive::RecordReader::Line& in) {
    const QString line = archive::ArchiveRecordLine::applyDashRule(in.text);
    if (isBlank(line) || archive::ArchiveRecordLine::isDeleted(line)) return Step::Next;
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

    const QString jobText = job ? QString::number(job + 1000).right(3) : QStringLiteral("000");
    m_head.resize(0);  // keeps its room from line to line
    m_head += line.mid(5, 4) % QLatin1String("     ") % line.mid(34, 4) % u'/' % line.mid(38, 2) % u'/' %
              line.mid(40, 2) % u' ' % line.mid(28, 2) % u':' % line.mid(31, 2) % u' ' % line.mid(0, 4) %
              QLatin1String("      ") % line.mid(10, 6) % QLatin1String("     ") % line.mid(20, 7) %
              QLatin1String("      ") % line.mid(17, 2) % u' ' % jobText % u' ';
    m_entries.add(m_head, in.offset);

    // The row goes out piece by piece: the same bytes as the joined text, without building it.
    const ReportLookups& lookups = m_env.lookups;
    static const QString blanks(40, QLatin1Char(' '));
    const auto v = lookups.vehicleLine(*vehicle);
    const auto d = lookups.driverLine(lenient(cols(line, 1, 4)));
    // A name padded to 40 characters (a longer one whole), the blanks written after it.
    const auto writeName = [this](const std::optional<QString>& registryLine) {
        const QString name = registryLine ? registry::name(*registryLine) : QString();
        m_xls.write(name);
        if (name.size() < 40) m_xls.write(QStringView(blanks).first(40 - name.size()));
    };
    m_xls.write(line);
    m_xls.write(u",");
    writeName(v);
    m_xls.write(u",");
    writeName(d);
    m_xls.writeLine(u"");
    return Step::Next;
}

bool VirPassRun::averages() {
    m_openVehicle.clear();
    m_lastIdentity.clear();
    m_lastIdentityVehicle.clear();
    QString next = m_entries.size() > 0 ? m_entries.key(0) : QString();
    for (qsizetype i = 0; i < m_entries.size(); ++i) {
        // Rows only ever look ahead (the next entry, the rest of a vehicle's block).
        if (i % 65536 == 0) m_entries.forgetBefore(i);
        const QString e = std::move(next);
        next = i + 1 < m_entries.size() ? m_entries.key(i + 1) : QString();
        if (e.isEmpty()) {
            // The line is no longer where the pass read it: the rows would be made of another file's lines.
            stop(QStringLiteral("%1 e' cambiato durante il report.").arg(archiveName(ReportArchive::Extended)), false);
            return false;
        }
        if (!entryRow(i, e, next)) return false;
    }
    if (!m_openVehicle.isEmpty()) closeBlock();
    return true;
}

// Entry positions (1-based): 1-4 vehicle, 10-19 yyyy/mm/dd, 21-25 time, 27-30 driver, 37-42 km, 48-54 litres,
// 61-62 pump, 64-66 job, 68 on the line's columns 48-243 (column c at c + 20), then "," and the record position.
bool VirPassRun::entryRow(qsizetype i, const QString& e, const QString& next) {
    const QStringView vehicle = cols(e, 1, 4);
    const QStringView identity = cols(e, 10, 55);  // date, time, driver, km and litres
    const qint64 offset = QStringView(e).mid(e.lastIndexOf(QLatin1Char(',')) + 1).toLongLong();
    const bool nextSameVehicle = !next.isEmpty() && cols(next, 1, 4) == vehicle;
    if (nextSameVehicle && cols(next, 10, 55) == identity) {
        m_run.markRecordDeleted(offset);
        return true;
    }
    const bool sameReadingFollows =
        nextSameVehicle && cols(next, 68, 70) != u"000" && cols(next, 105, 114) == cols(e, 105, 114);
    // A copy of the entry just handled, of the same vehicle only: another vehicle's refuelling is never deleted.
    if (identity == m_lastIdentity && vehicle == m_lastIdentityVehicle) {
        m_run.markRecordDeleted(offset);
        return true;
    }
    m_lastIdentity = identity.toString();
    m_lastIdentityVehicle = vehicle.toString();

    if (m_openVehicle.isEmpty() || vehicle.trimmed() != m_openVehicle) {
        if (!m_openVehicle.isEmpty()) closeBlock();
        m_row = Row{};  // the readings too: a vehicle never measures from another one's device
        m_previous = Row{};
        m_firstRow = true;
        m_openVehicle.clear();
        bool passData = false;
        for (qsizetype j = i; j < m_entries.size() && !passData; ++j) {
            const QString other = j == i ? e : m_entries.key(j);
            if (cols(other, 1, 4) != vehicle) break;
            passData = cols(other, 68, 70) != u"000";
        }
        if (!passData) return true;  // a vehicle without pass data has no block
        m_openVehicle = vehicle.trimmed().toString();
        openBlock(vehicle);
    }

    const auto layoutField = strict(cols(e, 68, 70));
    if (!layoutField) {
        stop(e);
        return false;
    }
    const int layout = *layoutField & 0xff;
    if (layout != 0) {
        bool numbers = true;
        for (const auto& [first, last] : {std::pair{72, 74}, {76, 78}, {80, 83}, {85, 88}, {90, 92}, {149, 153}})
            numbers = numbers && strict(cols(e, first, last));
        for (int at : {199, 210, 221, 232, 243, 254}) numbers = numbers && strict(cols(e, at, at + 9));
        if (!numbers) {
            stop(e);
            return false;
        }
    }
    m_row.dateTime = cols(e, 18, 19) % u'/' % cols(e, 15, 16) % u'/' % cols(e, 10, 13) % u' ' % cols(e, 21, 25);
    m_row.pump = lenient(cols(e, 61, 62));
    m_row.driver = lenient(cols(e, 27, 30));
    m_row.dispensed = (lenient(cols(e, 48, 51)) * 100 + lenient(cols(e, 53, 54))) / 100.0;
    if (m_row.pump >= 90) {
        m_row.external += m_row.dispensed;
        return true;
    }
    if (layout != 0) {
        m_row.distance = std::floor(pass::parseCardCode(cols(e, 94, 103)) / 1000.0);
        m_row.engineHours = pass::parseCardCode(cols(e, 105, 114)) / 3600.0;
        m_row.stoppedHours = pass::parseCardCode(cols(e, 116, 125)) / 3600.0;
        m_row.uphillKm = pass::parseCardCode(cols(e, 127, 136)) * 0.001;
        m_row.acceleration = lenient(cols(e, 149, 153)) * 0.01;
    }
    // A top-up (no new reading) makes no row of its own: its litres count once, in the next row's top-up.
    if (layout == 0 || sameReadingFollows || (!m_firstRow && m_row.engineHours == m_previous.engineHours)) {
        m_row.topUp += m_row.dispensed;
        return true;
    }

    Row& r = m_row;
    const Row& p = m_previous;
    if (!m_firstRow) {
        r.total = r.dispensed + r.topUp + r.external;
        r.vehicleLitres += r.total;
        r.km = r.distance - p.distance;
        if (r.km < 0 || r.km >= 100000) r.km = 0;
        r.hours = r.engineHours - p.engineHours;
        if (r.hours < 0 || r.hours > 999) r.hours = 0;
        r.kmPerLitre = r.total > 0 ? r.km / r.total : 0;
        if (r.kmPerLitre > 999.99) r.kmPerLitre = 0;
        r.litresPer100 = bounded(r.km > 0 && r.km < 100000 ? r.total / (r.km * 0.01) : 0, 1000);
        r.vehicleKm += r.km;
        r.progKmPerLitre = r.vehicleLitres > 0 ? r.vehicleKm / r.vehicleLitres : 0;
        r.progLitresPer100 = bounded(r.vehicleKm > 0 ? r.vehicleLitres / (r.vehicleKm * 0.01) : 0, 1000);
        const bool worked = r.hours > 0 && r.hours < 1000;
        r.litresPerHour = bounded(worked ? r.total / r.hours : 0, 1000);
        r.vehicleHours += r.hours;
        r.progLitresPerHour = bounded(worked ? r.vehicleLitres / r.vehicleHours : 0, 1000);
        r.motion = bounded(r.hours - (r.stoppedHours - p.stoppedHours), 1000);
        r.litresPerMotion = bounded(r.motion > 0 ? r.total / r.motion : 0, 1000);
        r.vehicleMotion += r.motion;
        r.progLitresPerMotion = bounded(r.motion > 0 ? r.vehicleLitres / r.vehicleMotion : 0, 1000);
        r.kmUphill = r.uphillKm - p.uphillKm;
        r.shareUphill = r.km > 0 ? r.kmUphill * 100 / r.km : 0;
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
    const auto [dispW, dispH] = parts(r.dispensed);
    const auto [topW, topH] = parts(r.topUp);
    const auto [extW, extH] = parts(r.external);
    const auto [totW, totH] = parts(r.total);
    const int kmWhole = int(std::trunc(r.km));
    const int kmThousandths = int(std::trunc(r.km * 1000)) - 1000 * kmWhole;
    const auto [kmlW, kmlH] = parts(r.kmPerLitre);
    const auto [l100W, l100H] = parts(r.litresPer100);
    const auto [pkmlW, pkmlH] = parts(r.progKmPerLitre);
    const auto [pl100W, pl100H] = parts(r.progLitresPer100);
    const auto [hW, hH] = parts(r.hours);
    const auto [lphW, lphH] = parts(r.litresPerHour);
    const auto [plphW, plphH] = parts(r.progLitresPerHour);
    const auto [mW, mH] = parts(r.motion);
    const auto [lpmW, lpmH] = parts(r.litresPerMotion);
    const auto [plpmW, plpmH] = parts(r.progLitresPerMotion);
    const auto [upW, upH] = parts(r.shareUphill);
    const auto [accW, accH] = parts(r.acceleration);
    const QByteArray dateTime = r.dateTime.toLocal8Bit();
    const int numbers[] = {r.pump, r.driver, dispW, dispH, topW, topH, extW, extH, totW, totH, kmWhole, kmThousandths,
                           kmlW, kmlH, l100W, l100H, pkmlW, pkmlH, pl100W, pl100H, hW, hH, lphW, lphH, plphW, plphH,
                           mW, mH, lpmW, lpmH, plpmW, plpmH, upW, upH, accW, accH};
    return formatRow(out,
                     "  %16s %02d %04d|%04d.%02d %04d.%02d %04d.%02d|%04d.%02d|%05d.%01d|%02d.%02d %03d.%02d|%02d.%02d "
                     "%03d.%02d|%03d.%02d|%03d.%02d|%03d.%02d|%03d.%02d|%03d.%02d|%03d.%02d|%02d.%02d%c %02d.%02d|",
                     dateTime.constData(), numbers, std::size(numbers), '%');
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
    const double values[] = {last.vehicleLitres,  last.vehicleKm,         last.progKmPerLitre, last.progLitresPer100,
                             last.vehicleHours,   last.progLitresPerHour, last.vehicleMotion,  last.progLitresPerMotion};
    for (int k = 0; k < 8; ++k) m_run.addLine(message(527 + k) + QString::asprintf("%05.02f", values[k]));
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
