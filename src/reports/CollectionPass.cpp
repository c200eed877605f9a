#include "reports/CollectionPass.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"
#include "reports/ReportFields.h"

#include <charconv>
#include <cmath>

namespace reports {

namespace {

using fields::cols;
using fields::isBlank;
using fields::lenient;
using fields::strict;

class LinePass {
public:
    LinePass(ReportRun& run, SubReportState& sub)
        : m_run(run), m_sub(sub), m_r(run.request),
          m_pumpFrom(lenient(QStringView(run.request.pumps.from).trimmed())),
          m_pumpTo(lenient(QStringView(run.request.pumps.to).trimmed())), m_filter(run) {}

    void handle(const archive::RecordReader::Line& line);

private:
    void badLine(qint64 offset, const QString& workingCopy);
    void keepIfNotDeleted(const archive::RecordReader::Line& line);
    // Everything from the pump field on; false when a field makes the line a bad line.
    bool handleRecord(qint64 offset, QString& work);
    bool product(int pump) const { return m_filter.product(pump); }

    ReportRun& m_run;
    SubReportState& m_sub;
    const ReportRequest& m_r;
    const int m_pumpFrom;
    const int m_pumpTo;
    const RecordFilter m_filter;
};

void LinePass::badLine(qint64 offset, const QString& workingCopy) { m_run.damagedLine(offset, workingCopy); }

void LinePass::keepIfNotDeleted(const archive::RecordReader::Line& line) {
    // The corrected archive replaces vireo.sav: a damaged line the user kept (Cancel) stays in it as it stands.
    if (m_run.correcting() && !m_run.deletedOffsets().contains(line.offset)) m_run.correctedArchive.writeLine(line.text);
}

void LinePass::handle(const archive::RecordReader::Line& line) {
    const QString raw = archive::ArchiveRecordLine::applyDashRule(line.text);
    if (isBlank(raw) || archive::ArchiveRecordLine::isDeleted(raw)) return;
    // A complete record is a record also as the file's last line without its line end; only a cut one is damaged.
    if (raw.size() != archive::ArchiveRecordLine::kLength) {
        badLine(line.offset, raw);
        keepIfNotDeleted(line);
        return;
    }
    QString work = raw;
    const qint64 writtenBefore = m_run.correctedArchive.written();
    if (!handleRecord(line.offset, work)) {
        badLine(line.offset, work);
        // A line found damaged after its corrected copy was written is not written twice.
        if (m_run.correctedArchive.written() == writtenBefore) keepIfNotDeleted(line);
    }
}

bool LinePass::handleRecord(qint64 offset, QString& work) {
    if (archive::ArchiveRecordLine::hasOldCentury(work)) {
        work.replace(34, 2, QStringLiteral("20"));
        // Only the cumulative archive is repaired on disk; a line of another file is repaired as read.
        if (m_run.cumulative()) {
            const auto fixed = archive::ArchivePrimitives(m_run.env.services.folder).fixRecordCentury(offset);
            if (!fixed.ok()) m_run.env.services.log.logEvent(0, fixed.error().detail);
        }
    }
    if (cols(work, 39, 40) == QLatin1String("21")) work[38] = QLatin1Char('0');

    const auto pump = strict(cols(work, 18, 19));
    const auto code = strict(cols(work, 44, 46));
    // A pump field that reads as a negative number is damaged: never an index.
    if (!pump || *pump < 0 || *pump >= SubReportState::kPumps || !code) return false;
    const int job = (*code & 128) ? (*code & 127) : 0;
    const QString jobText = (*code & 128) ? QString::number(job + 1000).right(3) : QStringLiteral("000");
    m_run.pumpSeen[size_t(*pump)] = true;

    if (m_run.cumulative()) {
        const auto date = strict(cols(work, 35, 42));
        const auto hour = strict(cols(work, 29, 30));
        if (!date || !hour) return false;
        const int time = *hour * 100 + lenient(cols(work, 32, 33));
        bool outside = false, before = false;
        if (*date < m_run.fromDate) outside = before = true;
        if (m_run.toDate < *date) outside = true, before = false;
        if (*date == m_run.fromDate && time < m_run.fromTime) outside = before = true;
        if (*date == m_run.toDate && m_run.toTime < time) outside = true, before = false;
        if (m_pumpFrom != 0 && (*pump < m_pumpFrom || m_pumpTo < *pump)) outside = true;
        const int vehicle = lenient(cols(work, 6, 9));
        if (vehicle < 0) return false;
        if (!product(*pump)) before = false;
        if (m_run.env.settings.fullPeriod && before) {
            const int baseline = m_sub.vehicleBaselineDate[size_t(vehicle)];
            before = baseline == SubReportState::kNoBaseline || (baseline < *date && *date < m_run.fromDate);
        }
        if (outside) {
            if (before) {
                const auto km = strict(cols(work, 11, 16));
                if (!km) return false;
                m_sub.vehicleLastKm[size_t(vehicle)] = *km;
                m_sub.vehicleBaselineDate[size_t(vehicle)] = *date;
            }
            if (m_run.correcting()) m_run.correctedArchive.writeLine(work);
            return true;
        }
    }

    if (m_run.correcting()) {
        const auto whole = strict(cols(work, 21, 24));
        const auto hundredths = strict(cols(work, 26, 27));
        if (!whole || !hundredths) return false;
        if (const auto field = correctedLitresField(*whole, *hundredths, m_run.env.report.litresCorrection.divisor))
            work = work.left(20) + *field + work.mid(27);
        else
            ++m_run.correctionsRefused;  // kept as it is, and reported at the end
        m_run.correctedArchive.writeLine(work);
    }

    const auto vehicle = strict(cols(work, 6, 9));
    const auto driver = strict(cols(work, 1, 4));
    if (!vehicle || !driver || *vehicle < 0) return false;
    if (!m_filter.passes(*pump, *vehicle, *driver, job)) return true;
    if (!strict(cols(work, 21, 24)) || !strict(cols(work, 26, 27))) return false;

    const DisplayLine display = makeDisplayLine(work, jobText);
    if (m_r.chronological) {
        if (m_run.exporting()) m_run.exportRecord(offset);
        m_sub.chronological.add(display, offset);
    }
    if (m_r.averages) {
        m_run.periodTextCleared = true;
        m_sub.averages.add(display, offset);
    }
    m_run.highestVehicle = std::max(m_run.highestVehicle, *vehicle);
    m_run.highestPump = std::max(m_run.highestPump, *pump);
    return true;
}

}  // namespace

RecordFilter::RecordFilter(const ReportRun& run)
    : m_run(run), m_r(run.request), m_spagna(run.env.settings.registroSpagna == QLatin1String("SI")),
      m_group(run.request.groupIndex >= 0 && run.request.groupIndex < run.request.groupItems.size()
                  ? std::optional<QString>(run.request.groupItems[run.request.groupIndex].trimmed())
                  : std::nullopt),
      m_driverGroup(run.request.driverGroupSelected ? std::optional<QString>(run.request.driverGroup.trimmed())
                                                    : std::nullopt) {}

bool RecordFilter::product(int pump) const {
    return m_r.productIndex <= 0 || m_run.env.pumps.product(pump) + 1 == m_r.productIndex;
}

bool RecordFilter::passes(int pump, int vehicle, int driver, int job) const {
    if (!product(pump)) return false;
    if (m_run.vehicleFrom + m_run.vehicleTo > 0 && (vehicle < m_run.vehicleFrom || vehicle > m_run.vehicleTo)) return false;
    if (m_run.driver > 0 && driver != m_run.driver) return false;
    const ReportLookups& lookups = m_run.env.lookups;
    if (m_group) {
        const auto line = lookups.vehicleLine(vehicle);
        if (!line || registry::group(*line).trimmed() != *m_group) return false;
    }
    if (m_driverGroup) {
        const auto line = lookups.driverLine(driver);
        if (!line || registry::group(*line).trimmed() != *m_driverGroup) return false;
    }
    if (m_spagna == m_r.xFilter) {
        // Without the register: marked vehicles are left out unless the box is ticked; with it, ticking the box
        // keeps only the marked ones. A vehicle the registry does not know always passes.
        if (const auto line = lookups.vehicleLine(vehicle))
            if (registry::hasXMark(*line) != m_spagna) return false;
    }
    if (m_run.job > 0 && job != m_run.job) return false;
    return true;
}

std::optional<QString> correctedLitresField(int whole, int hundredths, double divisor) {
    const double litres = (whole * 100 + hundredths) * 0.01 / divisor;
    if (!std::isfinite(litres) || litres < 0) return std::nullopt;
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, litres + 10000.0, std::chars_format::fixed, 2);
    const std::string_view text(buf, size_t(r.ptr - buf));
    if (text.size() != 8 || text[0] != '1') return std::nullopt;  // 10,000 litres or more
    return QString::fromLatin1(text.substr(1, 4)) + QLatin1Char('.') + QString::fromLatin1(text.substr(6, 2));
}

void CollectionPass::run(ReportRun& run, SubReportState& sub) {
    archive::RecordReader reader;
    if (run.correcting()) run.correctedFrom = platform::AppendedFileMark::take(run.archivePath);
    const auto opened = reader.open(run.archivePath);
    if (!opened.ok()) {
        run.env.services.log.logEvent(0, opened.error().detail);
        return;
    }
    LinePass pass(run, sub);
    archive::RecordReader::Line line;
    while (reader.next(line)) pass.handle(line);
    run.correctedFrom.size = reader.position();
    sub.chronological.sort();
    sub.averages.sort();
}

}  // namespace reports
