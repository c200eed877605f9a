#pragma once

#include "reports/ReportRun.h"

#include <array>
#include <optional>

namespace reports {

// The first pass of every sub-report: reads the archive from its first line to its end, skips blank and
// deleted lines, offers damaged lines for deletion, repairs the century and the month, takes the period, pump
// range and baseline readings, marks the records the litres correction changes, applies the record
// filters and puts every selected record into the sub-report's sorted list (exported records also go to the
// export file). Memory grows with the selected records only.
// An archive of kSplitFrom bytes or more is read in two halves side by side, on two threads; the report is the
// same as read in one.
// The boxes, the repairs on disk and the marks come once the whole archive is read: an archive that cannot be
// opened or read to its end gives its error (the path and the system's reason) and nothing is asked or written.
class CollectionPass {
public:
    static constexpr qint64 kSplitFrom = 4 << 20;
    static platform::Status run(ReportRun& run, SubReportState& sub);
};

// The record filters of the history panel after the period and pump tests: product, vehicle range, driver,
// vehicle group, driver group, X mark and job. A vehicle or driver that the registry does not know fails a group
// filter and passes the X-mark filter.
// A report asks for every record: the registry's answer for a vehicle or driver is kept from its first record
// on (the registers do not change while a report runs).
class RecordFilter {
public:
    explicit RecordFilter(const ReportRun& run);
    bool product(int pump) const {
        if (pump >= 0 && pump < kPumps) return m_productOfPump[size_t(pump)];
        return productOf(pump);
    }
    bool passes(int pump, int vehicle, int driver, int job) const;

private:
    static constexpr int kPumps = 100, kNumbers = 10000;
    enum Verdict : signed char { Unknown, Fails, Passes };
    bool productOf(int pump) const;
    // The group and X-mark tests of a vehicle, the group test of a driver.
    bool vehiclePasses(int vehicle) const;
    bool driverPasses(int driver) const;
    // The answer kept in `verdicts` for `number`, asked of `test` the first time.
    template <class Test>
    static bool remembered(std::array<Verdict, kNumbers>& verdicts, int number, Test test);

    const ReportRun& m_run;
    const ReportRequest& m_r;
    const bool m_spagna;
    const std::optional<QString> m_group;
    const std::optional<QString> m_driverGroup;
    const bool m_vehicleTests;  // a group filter or the X-mark test asks the registry about every vehicle
    std::array<bool, kPumps> m_productOfPump{};
    mutable std::array<Verdict, kNumbers> m_vehicleVerdict{};
    mutable std::array<Verdict, kNumbers> m_driverVerdict{};
};

// The litres field corrected as the wizard's state says: "LLLL.dd", rounded once from the exact value, or nothing
// when it does not fit four digits (10,000 litres or more, negative, or no ratio).
std::optional<QString> correctedLitresField(int whole, int hundredths, const archive::LitresCorrectionState& correction);

}  // namespace reports
