#include "reports/CollectionPass.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"
#include "platform/Codec.h"
#include "reports/ReportFields.h"
#include "reports/ReportNumbers.h"


#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace reports {

namespace {

using fields::isBlank;
using fields::lenient;
using fields::numberAt;

constexpr qsizetype kLength = archive::ArchiveRecordLine::kLength;

// A whole record line the pass works on, as UTF-16 (`QStringView`) or as its bytes (`QByteArrayView`, only for a
// line of ASCII characters): the line as read until a repair changes it, from then on a copy of its own.
template <class View>
class WorkingLine {
    using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(fields::units(View()))>>;

public:
    explicit WorkingLine(View line) : m_units(fields::units(line)) {}
    WorkingLine(const WorkingLine&) = delete;
    WorkingLine& operator=(const WorkingLine&) = delete;
    View text() const { return View(m_units, kLength); }
    const Unit* units() const { return m_units; }
    // Puts the ASCII characters of `chars` at `at`.
    void put(qsizetype at, QStringView chars) {
        if (m_units != m_copy.data()) {
            std::copy_n(m_units, kLength, m_copy.data());
            m_units = m_copy.data();
        }
        for (qsizetype i = 0; i < chars.size(); ++i) m_copy[size_t(at + i)] = Unit(chars[i].unicode());
    }

private:
    // The line as read, or the copy once changed. The copy is left unset until then: filling it for every
    // record would cost more than the rest of a plain record's reading.
    const Unit* m_units;
    std::array<Unit, kLength> m_copy;
};

QString toText(QStringView line) { return line.toString(); }
QString toText(QByteArrayView asciiLine) { return QString::fromLatin1(asciiLine); }

// What a pass leaves for the end of the reading: its boxes, repairs on disk and marks. They follow the reading, so
// that a read error stops the report before anything is asked or written from a file read in part; a second
// part's, read on a thread of its own, follow the first part's in file order, on the thread that shows boxes.
struct Deferred {
    struct Line {
        qint64 offset;
        QString damaged;  // the damaged line as read; null for a century repaired
    };
    std::vector<Line> lines;
    std::vector<qint64> corrected, exported;
};

// The pass over the archive or a part of it: its boxes, repairs and marks go to `later`; the baseline readings
// before the period go to `sub`.
class LinePass {
public:
    LinePass(ReportRun& run, SubReportState& sub, Deferred& later)
        : m_run(run), m_sub(sub), m_r(run.request),
          m_pumpFrom(lenient(QStringView(run.request.pumps.from).trimmed())),
          m_pumpTo(lenient(QStringView(run.request.pumps.to).trimmed())), m_filter(run), m_later(later) {}

    void handle(const archive::RecordReader::RawLine& line);
    // After the last line: what the pass found for the whole report (pumps seen, the highest numbers).
    void finish() const;

private:
    template <class View>
    void handleLine(qint64 offset, View raw);
    template <class View>
    void badLine(qint64 offset, View workingCopy) {
        m_later.lines.push_back({offset, toText(workingCopy)});
    }
    // Everything from the pump field on; false when a field makes the line a bad line. `corrected` tells
    // whether the record is one the litres correction changes.
    template <class View>
    bool handleRecord(qint64 offset, WorkingLine<View>& line, bool& corrected);
    bool product(int pump) const { return m_filter.product(pump); }

    ReportRun& m_run;
    SubReportState& m_sub;
    const ReportRequest& m_r;
    const int m_pumpFrom;
    const int m_pumpTo;
    const RecordFilter m_filter;
    Deferred& m_later;
    QString m_decoded;  // a line that is not a record of ASCII characters
    // Kept here and handed to the run at the end: two passes side by side never write the same memory.
    std::array<bool, SubReportState::kPumps> m_pumpSeen{};
    int m_highestVehicle = 0, m_highestPump = 0;
    bool m_periodTextCleared = false;
};

void LinePass::finish() const {
    for (int pump = 0; pump < SubReportState::kPumps; ++pump)
        if (m_pumpSeen[size_t(pump)]) m_run.pumpSeen[size_t(pump)] = true;
    m_run.highestVehicle = std::max(m_run.highestVehicle, m_highestVehicle);
    m_run.highestPump = std::max(m_run.highestPump, m_highestPump);
    if (m_periodTextCleared) m_run.periodTextCleared = true;
}

// A part's boxes, repairs and marks, once the whole archive was read; the parts in file order.
void runDeferred(ReportRun& run, const Deferred& later) {
    for (const Deferred::Line& line : later.lines) {
        if (!line.damaged.isNull()) {
            run.damagedLine(line.offset, line.damaged);
            continue;
        }
        run.archiveNotChanged(archive::ArchivePrimitives(run.env.services.folder).fixRecordCentury(line.offset));
    }
    for (const qint64 offset : later.corrected) run.correctRecord(offset);
    for (const qint64 offset : later.exported) run.exportRecord(offset);
}

void LinePass::handle(const archive::RecordReader::RawLine& line) {
    using archive::ArchiveRecordLine;
    // A record of ASCII characters is read from its bytes, which are its characters unit by unit. Any other line
    // is decoded; so is a line that starts with a dash, which the dash rule may change.
    if (line.bytes.size() == kLength && line.bytes[0] != '-') {
        // Eight bytes at a time, the last eight overlapping.
        const auto word = [&line](qsizetype at) {
            quint64 w;
            std::memcpy(&w, line.bytes.data() + at, sizeof w);
            return w;
        };
        const quint64 high = word(0) | word(8) | word(16) | word(24) | word(32) | word(kLength - 8);
        if ((high & 0x8080808080808080) == 0) {
            handleLine(line.offset, line.bytes);
            return;
        }
    }
    platform::cp1252::decodeInto(line.bytes, m_decoded);
    if (line.cut()) {
        // Longer than any record: a damaged line, never a blank one, however it begins.
        if (!ArchiveRecordLine::isDeleted(m_decoded)) badLine(line.offset, QStringView(m_decoded));
        return;
    }
    QString dashed;  // only for a line the dash rule changes
    if (ArchiveRecordLine::dashRuleApplies(m_decoded)) dashed = ArchiveRecordLine::applyDashRule(m_decoded);
    handleLine(line.offset, dashed.isNull() ? QStringView(m_decoded) : QStringView(dashed));
}

template <class View>
void LinePass::handleLine(qint64 offset, View raw) {
    if (isBlank(raw) || archive::ArchiveRecordLine::isDeleted(raw)) return;
    // A complete record is a record also as the file's last line without its line end; only a cut one is damaged.
    if (raw.size() != kLength) {
        badLine(offset, raw);
        return;
    }
    WorkingLine<View> work(raw);
    bool corrected = false;
    if (!handleRecord(offset, work, corrected))
        badLine(offset, work.text());  // a damaged line is never corrected: its litres are in no total
    else if (corrected)
        m_later.corrected.push_back(offset);
}

template <class View>
bool LinePass::handleRecord(qint64 offset, WorkingLine<View>& line, bool& corrected) {
    if (archive::ArchiveRecordLine::hasOldCentury(line.text())) {
        line.put(34, u"20");
        // Only the cumulative archive is repaired on disk; a line of another file is repaired as read.
        if (m_run.cumulative()) m_later.lines.push_back({offset, QString()});
    }
    if (line.units()[38] == '2' && line.units()[39] == '1') line.put(38, u"0");
    View work = line.text();

    // Whether the key's fields are digits alone, as read: a record of bytes then gives them to its lists.
    bool plain = true;
    int pump, code;
    const bool pumpRead = numberAt<18, 19>(work, pump, plain);
    const bool codeRead = numberAt<44, 46>(work, code);
    // A pump field that reads as a negative number is damaged: never an index.
    if (!pumpRead || pump < 0 || pump >= SubReportState::kPumps || !codeRead) return false;
    const int job = (code & 128) ? (code & 127) : 0;
    m_pumpSeen[size_t(pump)] = true;
    // Nothing below changes the vehicle's columns.
    int vehicle;
    const bool vehicleRead = numberAt<6, 9>(work, vehicle, plain);

    int date = -1, hour = -1, minute = -1;  // read here in the cumulative archive only
    if (m_run.cumulative()) {
        const bool dateRead = numberAt<35, 42>(work, date, plain);
        const bool hourRead = numberAt<29, 30>(work, hour, plain);
        if (!dateRead || !hourRead) return false;
        numberAt<32, 33>(work, minute, plain);  // 0 when not a number
        const int time = hour * 100 + minute;
        bool outside = false, before = false;
        if (date < m_run.fromDate) outside = before = true;
        if (m_run.toDate < date) outside = true, before = false;
        if (date == m_run.fromDate && time < m_run.fromTime) outside = before = true;
        if (date == m_run.toDate && m_run.toTime < time) outside = true, before = false;
        if (m_pumpFrom != 0 && (pump < m_pumpFrom || m_pumpTo < pump)) outside = true;
        if (vehicle < 0) return false;  // read or not (then 0)
        if (!product(pump)) before = false;
        if (m_run.env.settings.fullPeriod && before) {
            const int baseline = m_sub.vehicleBaselineDate[size_t(vehicle)];
            before = baseline == SubReportState::kNoBaseline || (baseline < date && date < m_run.fromDate);
        }
        if (outside) {
            if (before) {
                int km;
                if (!numberAt<11, 16>(work, km)) return false;
                m_sub.vehicleLastKm[size_t(vehicle)] = km;
                m_sub.vehicleBaselineDate[size_t(vehicle)] = date;
            }
            return true;
        }
    }

    int whole, hundredths;
    const bool litresRead = numberAt<21, 24>(work, whole, plain) & numberAt<26, 27>(work, hundredths, plain);
    if (m_run.correcting()) {
        // The report shows the corrected litres; newsav.txt is written once at the report's end, from the
        // records every sub-report marks here (a field that would not fit is counted there).
        if (!litresRead) return false;
        if (const auto field = correctedLitresField(whole, hundredths, m_run.env.report.litresCorrection)) {
            line.put(20, *field);
            work = line.text();
        }
        corrected = true;
    }

    int driver;
    const bool driverRead = numberAt<1, 4>(work, driver, plain);
    if (!vehicleRead || !driverRead || vehicle < 0) return false;
    if (!m_filter.passes(pump, vehicle, driver, job)) return true;
    // A corrected litres field is digits, as the stored one it replaced had to be.
    if (!litresRead) return false;

    // The job as three digits, "000" for none.
    static constexpr auto kJobs = [] {
        std::array<std::array<char, 3>, 128> jobs{};
        for (int j = 0; j < 128; ++j) jobs[size_t(j)] = {char('0' + j / 100), char('0' + j / 10 % 10), char('0' + j % 10)};
        return jobs;
    }();
    using Unit = std::remove_cv_t<std::remove_pointer_t<decltype(line.units())>>;
    using Char = std::conditional_t<std::is_same_v<Unit, char16_t>, char16_t, char>;
    const auto& jobDigits = kJobs[size_t(job)];  // 0-127
    const Char jobText[] = {Char(jobDigits[0]), Char(jobDigits[1]), Char(jobDigits[2])};
    const View jobView(jobText, 3);
    // A record of bytes whose key is digits alone gives its lists the fields read; the reading, and outside the
    // cumulative archive the date and time, are read for them. A corrected record is read again from its text.
    // (Not an optional: that clears the fields for every record.)
    KeyFields key;
    bool keyRead = false;
    if constexpr (std::is_same_v<View, QByteArrayView>) {
        const auto* u = line.units();
        if (plain && !corrected && u[24] == '.') {
            if (!m_run.cumulative()) {
                date = fields::plainDigits<8>(u + 34);
                hour = fields::plainDigits<2>(u + 28);
                minute = fields::plainDigits<2>(u + 31);
            }
            const int reading = fields::plainDigits<6>(u + 10);
            keyRead = (date | hour | minute | reading) >= 0;
            if (keyRead) key = KeyFields{driver, vehicle, reading, pump, whole, hundredths, hour, minute, date, job};
        }
    }
    const auto add = [&](RecordList& list) {
        if constexpr (std::is_same_v<View, QByteArrayView>)
            if (keyRead) return list.add(work, jobView, key, offset);
        list.add(work, jobView, offset);
    };
    if (m_r.chronological) {
        if (m_run.exporting()) m_later.exported.push_back(offset);
        add(m_sub.chronological);
    }
    if (m_r.averages) {
        m_periodTextCleared = true;
        add(m_sub.averages);
    }
    m_highestVehicle = std::max(m_highestVehicle, vehicle);
    m_highestPump = std::max(m_highestPump, pump);
    return true;
}

}  // namespace

RecordFilter::RecordFilter(const ReportRun& run)
    : m_run(run), m_r(run.request), m_spagna(run.env.settings.registroSpagna == QLatin1String("SI")),
      m_group(run.request.groupIndex >= 0 && run.request.groupIndex < run.request.groupItems.size()
                  ? std::optional<QString>(run.request.groupItems[run.request.groupIndex].trimmed())
                  : std::nullopt),
      m_driverGroup(run.request.driverGroupSelected ? std::optional<QString>(run.request.driverGroup.trimmed())
                                                    : std::nullopt),
      m_vehicleTests(m_group || m_spagna == m_r.xFilter) {
    for (int pump = 0; pump < kPumps; ++pump) m_productOfPump[size_t(pump)] = productOf(pump);
}

bool RecordFilter::productOf(int pump) const {
    return m_r.productIndex <= 0 || m_run.env.pumps.product(pump) + 1 == m_r.productIndex;
}

template <class Test>
bool RecordFilter::remembered(std::array<Verdict, kNumbers>& verdicts, int number, Test test) {
    if (number < 0 || number >= kNumbers) return test(number);
    Verdict& v = verdicts[size_t(number)];
    if (v == Unknown) v = test(number) ? Passes : Fails;
    return v == Passes;
}

bool RecordFilter::vehiclePasses(int vehicle) const {
    const ReportLookups& lookups = m_run.env.lookups;
    const auto line = lookups.vehicleLine(vehicle);
    if (m_group && (!line || registry::group(*line).trimmed() != *m_group)) return false;
    // Without the register: marked vehicles are left out unless the box is ticked; with it, ticking the box
    // keeps only the marked ones. A vehicle the registry does not know always passes.
    if (m_spagna == m_r.xFilter && line && registry::hasXMark(*line) != m_spagna) return false;
    return true;
}

bool RecordFilter::driverPasses(int driver) const {
    const auto line = m_run.env.lookups.driverLine(driver);
    return line && registry::group(*line).trimmed() == *m_driverGroup;
}

bool RecordFilter::passes(int pump, int vehicle, int driver, int job) const {
    if (!product(pump)) return false;
    if (m_run.vehicleFrom + m_run.vehicleTo > 0 && (vehicle < m_run.vehicleFrom || vehicle > m_run.vehicleTo)) return false;
    if (m_run.driver > 0 && driver != m_run.driver) return false;
    if (m_vehicleTests && !remembered(m_vehicleVerdict, vehicle, [this](int v) { return vehiclePasses(v); })) return false;
    if (m_driverGroup && !remembered(m_driverVerdict, driver, [this](int d) { return driverPasses(d); })) return false;
    if (m_run.job > 0 && job != m_run.job) return false;
    return true;
}

std::optional<QString> correctedLitresField(int whole, int hundredths, const archive::LitresCorrectionState& c) {
    // litres / (R / T) = hundredths x T / (100 R): rounded once from that exact value.
    const auto corrected =
        platform::number::roundedQuotient(platform::number::Wide(whole * 100 + hundredths) * c.real, c.reported, 0);
    constexpr qint64 kTenThousandLitres = 1000000;
    if (!corrected || *corrected < 0 || *corrected >= kTenThousandLitres) return std::nullopt;
    return QString::fromLatin1(platform::number::fixedHundredths(*corrected, 7));
}

namespace {

// The most entries a list takes room for before it is filled: a million records, an archive of 47 MB. A file's
// length says nothing of its records (a sparse file planted at any length costs no disk), so past that a list grows
// as records come, its pages moved, not copied.
constexpr qsizetype kMostReserved = qsizetype(1) << 20;

void reserveLists(const ReportRun& run, SubReportState& sub, qint64 bytes) {
    // A record is a whole line of kLength characters and its line end (the file's last may lack one): the lists
    // can take no more entries than that, and take their room at once, up to the cap.
    const qsizetype most = qsizetype(qMin<qint64>(bytes / (kLength + 1) + 1, kMostReserved));
    if (run.request.chronological) sub.chronological.reserve(most);
    if (run.request.averages) sub.averages.reserve(most);
}

// No record's date reads as this (eight characters at most).
constexpr int kNotRead = std::numeric_limits<int>::min();

void readAll(archive::RecordReader& reader, LinePass& pass) {
    archive::RecordReader::RawLine line;
    while (reader.next(line)) pass.handle(line);
}

// The second half's reading, apart in memory from the first's: both threads write their reader, pass and list
// at every line, and the two sharing a cache line would slow both.
struct alignas(64) SecondHalf {
    explicit SecondHalf(ReportRun& run) : pass(run, part, later) {
        std::fill(part.vehicleBaselineDate.begin(), part.vehicleBaselineDate.end(), kNotRead);
    }
    archive::RecordReader reader;
    SubReportState part;
    Deferred later;
    LinePass pass;
    std::exception_ptr failed;
};

// The archive's second half on a thread of its own while this one reads the first: the two fill one list's room,
// and the second's boxes, repairs and marks follow the first's. Nothing of the run's is written by the second
// thread. Only for a pass whose every line is judged apart from the lines before it: with the full-period
// setting a reading before the period depends on the ones before it in the file, so that pass reads in one.
// Nothing (nothing read) when the archive is too small for a second thread to pay, or cannot be split; a read
// error of either half otherwise.
std::optional<platform::Status> readInTwo(ReportRun& run, SubReportState& sub, qint64 size) {
    if (size < CollectionPass::kSplitFrom || run.env.settings.fullPeriod || std::thread::hardware_concurrency() < 2)
        return std::nullopt;
    // The second half starts at the first whole line after the middle.
    const auto second = std::make_unique<SecondHalf>(run);
    archive::RecordReader::RawLine cut;
    if (!second->reader.open(run.archivePath, size / 2).ok() || !second->reader.next(cut) || !cut.ended) return std::nullopt;
    const qint64 middle = second->reader.position();
    archive::RecordReader first;
    if (!first.open(run.archivePath, 0, middle).ok() || !first.sameFileAs(second->reader)) return std::nullopt;

    // The first half holds at most a record per whole line of its bytes.
    SubReportState& part = second->part;
    const qsizetype firstRoom = middle / (kLength + 1) + 1;
    if (run.request.chronological) sub.chronological.lend(part.chronological, firstRoom);
    if (run.request.averages) sub.averages.lend(part.averages, firstRoom);
    Deferred firstLater;
    LinePass firstPass(run, sub, firstLater);
    {
        std::jthread thread([&second = *second] {
            try {
                readAll(second.reader, second.pass);
                second.part.chronological.sort();
                second.part.averages.sort();
            } catch (...) {
                second.failed = std::current_exception();
            }
        });
        readAll(first, firstPass);
        sub.chronological.sort();
        sub.averages.sort();
    }
    if (second->failed) std::rethrow_exception(second->failed);
    if (!first.status().ok()) return first.status();
    if (!second->reader.status().ok()) return second->reader.status();
    sub.chronological.mergeBorrowed(part.chronological);
    sub.averages.mergeBorrowed(part.averages);
    // A vehicle's reading before the period is its last in the file.
    for (int vehicle = 0; vehicle < SubReportState::kVehicles; ++vehicle) {
        if (part.vehicleBaselineDate[size_t(vehicle)] == kNotRead) continue;
        sub.vehicleLastKm[size_t(vehicle)] = part.vehicleLastKm[size_t(vehicle)];
        sub.vehicleBaselineDate[size_t(vehicle)] = part.vehicleBaselineDate[size_t(vehicle)];
    }
    firstPass.finish();
    second->pass.finish();
    runDeferred(run, firstLater);
    runDeferred(run, second->later);
    return platform::success();
}

}  // namespace

platform::Status CollectionPass::run(ReportRun& run, SubReportState& sub) {
    if (run.correcting()) run.archiveReadAgain(platform::AppendedFileMark::take(run.archivePath));
    run.archiveOpened(platform::AppendedFileMark::take(run.archivePath));
    archive::RecordReader reader;
    if (auto opened = reader.open(run.archivePath); !opened.ok()) return opened;
    const qint64 size = reader.size();
    reserveLists(run, sub, size);
    if (const auto read = readInTwo(run, sub, size)) return *read;  // the lists in order too
    Deferred later;
    LinePass pass(run, sub, later);
    readAll(reader, pass);
    if (!reader.status().ok()) return reader.status();
    pass.finish();
    sub.chronological.sort();
    sub.averages.sort();
    runDeferred(run, later);
    return platform::success();
}

}  // namespace reports
