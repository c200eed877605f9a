#include "reports/ChronologicalPass.h"

#include "platform/AppendFile.h"
#include "platform/Codec.h"
#include "reports/ChronologicalRecordWriter.h"
#include "reports/DailyTotals.h"
#include "reports/RepeatedRefuellings.h"
#include "reports/ReportFields.h"

#include <array>
#include <cstring>

namespace reports {

namespace {

using fields::cols;
using fields::lenient;

constexpr int kListing = ChronologicalRecordWriter::kListing;  // display columns 1-66: everything but the job
using Listing = std::array<char, kListing>;

QString text(QByteArrayView bytes) { return platform::cp1252::decode(bytes); }

// The walk reads each record's display line as the list holds it, in bytes; text is made of them only for the
// rare boxes that show a record.
class Walk {
public:
    Walk(ReportRun& run, SubReportState& sub)
        : m_run(run), m_sub(sub), m_daily(run), m_archive(run), m_writer(run),
          m_warnSameMinute(run.env.settings.doppiWarning == QLatin1String("SI") && !run.exporting()) {}

    void entry(qsizetype i);
    void finish() {
        if (m_run.request.loadUnload) m_daily.close(m_recordOffset);
    }

private:
    // An entry whose key packs, after one that packs too, taken from its digits; text is made only where it is
    // shown or written.
    void digitsEntry(qsizetype i, quint64 high, quint64 low);
    // Any other entry, from its display line.
    void listingEntry(qsizetype i);
    bool duplicate(QByteArrayView listing, qint64 offset);
    void warnSameMinute(const DisplayLine& display);
    void enterDay(const char* day);
    // Entry `i` is taken: its litres (`litres`, in hundredths) count, its reading is the vehicle's last, and it is
    // the previous entry from now on (`digits` whether its key packs, as `high` and `low`).
    void take(qsizetype i, qint64 offset, int litres, int pump, int vehicle, int reading, bool digits, quint64 high,
              quint64 low);
    const Listing& previous();

    ReportRun& m_run;
    SubReportState& m_sub;
    DailyTotals m_daily;
    StoredRecords m_archive;  // the damaged lines' text, and what a copy is judged by
    ChronologicalRecordWriter m_writer;
    const bool m_warnSameMinute;
    qint64 m_recordOffset = -1;  // the last record taken; -1 before the first
    qsizetype m_previousIndex = -1;  // its entry
    bool m_previousDigits = false;   // whether its key packs, as m_previousHigh and m_previousLow
    quint64 m_previousHigh = 0, m_previousLow = 0;
    Listing m_previous{};        // its listing, once the entry's listing was needed
    bool m_previousRead = false;
    QString m_date;              // the load and unload mode's day, kept from record to record
    std::array<char, 10> m_dayBytes{};  // the same as the listing has it
    static constexpr quint64 kNoDay = ~quint64(0);
    quint64 m_dayDigits = kNoDay;  // the same as yyyymmdd, when the last record taken was a packed one
};

const Listing& Walk::previous() {
    if (!m_previousRead) {
        const DisplayLine d = m_sub.chronological.displayLine(m_previousIndex);
        std::memcpy(m_previous.data(), d.data(), kListing);
        m_previousRead = true;
    }
    return m_previous;
}

// The listing text decides: records equal in date, time, vehicle, driver, reading, litres and pump are one
// refuelling listed twice, whatever their jobs.
bool Walk::duplicate(QByteArrayView listing, qint64 offset) {
    return m_recordOffset >= 0 && std::memcmp(listing.data(), previous().data(), kListing) == 0 &&
           m_archive.copy(cols(listing, 52, 58), offset, m_recordOffset);
}

void Walk::warnSameMinute(const DisplayLine& display) {
    m_run.env.services.dialogs.showMessage(m_run.message(647) + text(QByteArrayView(display.data(), kListing)) +
                                           QLatin1Char('\n') + text(QByteArrayView(previous().data(), kListing)));
}

// The day is text only when it changes.
void Walk::enterDay(const char* day) {
    if (!m_date.isNull() && std::memcmp(m_dayBytes.data(), day, m_dayBytes.size()) == 0) return;
    std::memcpy(m_dayBytes.data(), day, m_dayBytes.size());
    platform::cp1252::decodeInto(QByteArrayView(day, qsizetype(m_dayBytes.size())), m_date);
    m_daily.enter(m_date, m_recordOffset);
}

void Walk::take(qsizetype i, qint64 offset, int litres, int pump, int vehicle, int reading, bool digits, quint64 high,
                quint64 low) {
    if (m_run.request.loadUnload) m_daily.add(litres);
    // The collection pass lets through only pumps 0-99 and vehicles 0-9,999.
    if (pump >= 0 && pump < SubReportState::kPumps) m_sub.pumpLitres[size_t(pump)] += litres;
    if (vehicle >= 0 && vehicle < SubReportState::kVehicles) {
        m_sub.vehicleLitres[size_t(vehicle)] += litres;
        m_sub.vehicleLastKm[size_t(vehicle)] = reading;
    }
    m_recordOffset = offset;
    m_previousIndex = i;
    m_previousDigits = digits;
    m_previousHigh = high;
    m_previousLow = low;
    m_previousRead = false;
}

void Walk::entry(qsizetype i) {
    quint64 high, low;
    // While the litres correction is on, a duplicate needs the stored lines: the general way.
    if (m_sub.chronological.digits(i, high, low) && (m_recordOffset < 0 || m_previousDigits) && !m_run.correcting())
        digitsEntry(i, high, low);
    else
        listingEntry(i);
}

// The digits (see RecordList::digits): `high` is the date yyyymmdd, the time, the vehicle and the driver's first
// two digits; `low` the driver's last two, the reading, the litres, the pump and the job.
void Walk::digitsEntry(qsizetype i, quint64 high, quint64 low) {
    const qint64 offset = m_sub.chronological.offset(i);
    // Peeled from the right, each division leaving the fields before: one division a field.
    const quint64 withoutJob = low / 1000;  // the driver's last two, reading, litres, pump
    const int pump = int(withoutJob % 100);
    const quint64 withoutPump = withoutJob / 100;
    const int litres = int(withoutPump % 1000000);
    const quint64 driverAndReading = withoutPump / 1000000;
    const bool exempt = litres == 65535 || litres == 131070;  // 0655.35 and 1310.70
    // The previous entry's fields are taken apart only when the first digits agree, which copies alone do.
    const bool sameKey = m_recordOffset >= 0 && m_previousHigh == high && m_previousLow / 100000000000 == driverAndReading &&
                         m_previousLow / 1000 % 100 == quint64(pump);
    if (sameKey && m_previousLow / 1000 == withoutJob && !exempt) {
        m_run.markRecordDeleted(offset);
        return;  // the previous line stays, so a third copy goes too
    }
    if (sameKey && !exempt && m_warnSameMinute && pump < 90) warnSameMinute(m_sub.chronological.displayLine(i));
    if (m_run.request.loadUnload) {
        const quint64 day = high / 10000000000;  // yyyymmdd
        if (day != m_dayDigits) {
            const DisplayLine display = m_sub.chronological.displayLine(i);
            enterDay(display.data());
        }
        m_dayDigits = day;
    }
    const int vehicle = int(high / 100 % 10000);
    take(i, offset, litres, pump, vehicle, int(driverAndReading % 1000000), true, high, low);
    if (!m_run.request.totalsOnly && !m_run.request.loadUnload) {
        const DisplayLine display = m_sub.chronological.displayLine(i);
        m_writer.write(QByteArrayView(display.data(), kListing), vehicle, offset);
    }
}

void Walk::listingEntry(qsizetype i) {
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
        const QString stored = m_archive.line(offset);
        m_run.damagedLine(offset, stored.isEmpty() ? text(listing) : stored);
        return;
    }

    const int pump = lenient(cols(listing, 65, 66));
    // The key: date, time, vehicle, driver, reading and pump (columns 1-51 and 65-66).
    const bool sameKey = m_recordOffset >= 0 && std::memcmp(previous().data(), listing.data(), 51) == 0 &&
                         std::memcmp(previous().data() + 64, listing.data() + 64, 2) == 0;
    if (sameKey && m_warnSameMinute && pump < 90 && !m_archive.meterLimit(cols(listing, 52, 58), offset))
        warnSameMinute(display);

    if (r.loadUnload) enterDay(listing.data());
    m_dayDigits = kNoDay;
    const int vehicle = lenient(cols(listing, 22, 25));
    quint64 high, low;
    const bool digits = m_sub.chronological.digits(i, high, low);
    take(i, offset, lenient(cols(listing, 52, 55)) * 100 + lenient(cols(listing, 57, 58)), pump, vehicle, *reading, digits,
         high, low);
    std::memcpy(m_previous.data(), listing.data(), kListing);
    m_previousRead = true;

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
