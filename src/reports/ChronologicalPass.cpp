#include "reports/ChronologicalPass.h"

#include "platform/Codec.h"
#include "reports/ChronologicalRecordWriter.h"
#include "reports/DailyTotals.h"
#include "reports/ReportFields.h"

#include <QtCore/QFile>

#include <array>
#include <cstring>

namespace reports {

namespace {

using fields::cols;
using fields::lenient;

constexpr int kListing = ChronologicalRecordWriter::kListing;  // display columns 1-66: everything but the job
using Listing = std::array<char, kListing>;

QString text(QByteArrayView bytes) { return platform::cp1252::decode(bytes); }

// 655.35 and 1310.70 litres are the controller's 16-bit maximum and twice it, not measured deliveries: such
// records are never taken for copies of each other and never warned about.
bool exemptLitres(QByteArrayView litres) {
    return litres.size() == 7 &&
           (std::memcmp(litres.data(), "0655.35", 7) == 0 || std::memcmp(litres.data(), "1310.70", 7) == 0);
}

// Archive lines read back by their offset: the text a damaged-record box shows, and the litres as stored when the
// report shows them corrected.
class ArchiveLines {
public:
    explicit ArchiveLines(const QString& path) : m_file(path) {}
    QString at(qint64 offset) {
        if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly)) return QString();
        if (!m_file.seek(offset)) return QString();
        QByteArray line = m_file.readLine(100);
        while (line.endsWith('\n') || line.endsWith('\r')) line.chop(1);
        return platform::cp1252::decode(line);
    }

private:
    QFile m_file;
};

// The walk reads each record's display line as the list holds it, in bytes; text is made of them only for the
// rare boxes that show a record.
class Walk {
public:
    Walk(ReportRun& run, SubReportState& sub)
        : m_run(run), m_sub(sub), m_daily(run), m_archive(run.archivePath), m_writer(run) {}

    void entry(qsizetype i);
    void finish() {
        if (m_run.request.loadUnload) m_daily.close(m_recordOffset);
    }

private:
    bool duplicate(QByteArrayView listing, qint64 offset);

    ReportRun& m_run;
    SubReportState& m_sub;
    DailyTotals m_daily;
    ArchiveLines m_archive;
    ChronologicalRecordWriter m_writer;
    qint64 m_recordOffset = -1;  // the last record taken; -1 before the first
    Listing m_previous{};        // its listing
    QString m_date;              // the load and unload mode's day, kept from record to record
    std::array<char, 10> m_dayBytes{};  // the same as the listing has it
};

// The listing text decides: records equal in date, time, vehicle, driver, reading, litres and pump are one
// refuelling listed twice, whatever their jobs. While the litres correction is on the listing shows corrected
// litres, which two different stored values can share, so the stored litres must agree as well.
bool Walk::duplicate(QByteArrayView listing, qint64 offset) {
    if (m_recordOffset < 0 || std::memcmp(listing.data(), m_previous.data(), kListing) != 0 ||
        exemptLitres(cols(listing, 52, 58)))
        return false;
    if (!m_run.correcting()) return true;
    const QString previous = m_archive.at(m_recordOffset), current = m_archive.at(offset);
    return !current.isEmpty() && cols(current, 21, 27) == cols(previous, 21, 27);
}

void Walk::entry(qsizetype i) {
    const ReportRequest& r = m_run.request;
    const qint64 offset = m_sub.chronological.offset(i);
    const DisplayLine display = m_sub.chronological.displayLine(i);
    const QByteArrayView listing(display.data(), kListing);

    if (duplicate(listing, offset)) {
        m_run.markRecordDeleted(offset);
        return;  // the previous line stays, so a third copy goes too
    }
    // The reading is the one field of a selected record that nothing has checked yet. A damaged one leaves the
    // record out of the report, as any damaged line: shown to the user, deleted on OK.
    const auto reading = fields::strict(cols(listing, 41, 46));
    if (!reading) {
        const QString stored = m_archive.at(offset);
        m_run.damagedLine(offset, stored.isEmpty() ? text(listing) : stored);
        return;
    }

    const bool exempt = exemptLitres(cols(listing, 52, 58));
    const int pump = lenient(cols(listing, 65, 66));
    // The key: date, time, vehicle, driver, reading and pump (columns 1-51 and 65-66).
    const bool sameKey = m_recordOffset >= 0 && std::memcmp(m_previous.data(), listing.data(), 51) == 0 &&
                         std::memcmp(m_previous.data() + 64, listing.data() + 64, 2) == 0;
    if (sameKey && !exempt && m_run.env.settings.doppiWarning == QLatin1String("SI") && !m_run.exporting() &&
        pump < 90)
        m_run.env.services.dialogs.showMessage(m_run.message(647) + text(listing) + QLatin1Char('\n') +
                                               text(QByteArrayView(m_previous.data(), kListing)));

    // The day is text only when it changes.
    if (r.loadUnload && (m_date.isNull() || std::memcmp(m_dayBytes.data(), listing.data(), m_dayBytes.size()) != 0)) {
        std::memcpy(m_dayBytes.data(), listing.data(), m_dayBytes.size());
        platform::cp1252::decodeInto(listing.first(qsizetype(m_dayBytes.size())), m_date);
        m_daily.enter(m_date, m_recordOffset);
    }
    const double litres = (lenient(cols(listing, 52, 55)) * 100 + lenient(cols(listing, 57, 58))) * 0.01;
    if (r.loadUnload) m_daily.add(litres);
    const int vehicle = lenient(cols(listing, 22, 25));
    // The collection pass lets through only pumps 0-99 and vehicles 0-9,999.
    if (pump >= 0 && pump < SubReportState::kPumps) m_sub.pumpLitres[size_t(pump)] += litres;
    if (vehicle >= 0 && vehicle < SubReportState::kVehicles) {
        m_sub.vehicleLitres[size_t(vehicle)] += litres;
        m_sub.vehicleLastKm[size_t(vehicle)] = *reading;
    }
    std::memcpy(m_previous.data(), listing.data(), kListing);
    m_recordOffset = offset;

    if (!r.totalsOnly && !r.loadUnload) m_writer.write(listing, vehicle, offset);
}

}  // namespace

void ChronologicalPass::runSubReport(ReportRun& run, SubReportState& sub) {
    if (!run.request.chronological) return;
    Walk walk(run, sub);
    for (qsizetype i = 0; i < sub.chronological.size(); ++i) walk.entry(i);
    walk.finish();
}

}  // namespace reports
