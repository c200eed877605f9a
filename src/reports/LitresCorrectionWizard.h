#pragma once

#include "reports/ReportRequest.h"
#include "reports/ReportRun.h"

#include <QtCore/QString>

#include <functional>
#include <optional>

namespace reports {

// Litres as the wizard works with them: a double (typed, or a report's total) as the decimal it stands for, in
// millionths of a litre, rounded once at the sixth decimal; nothing for no number or past the range.
std::optional<qint64> litresMillionths(double litres);

// The divisor and the percent text of a correction from R litres reported to T litres true (both in millionths):
// R / T, kept exact, and the change relative to the smaller of the two, rounded once from its exact value ("-1.00
// %", "+1.50 %", 1000.75 to 1000 "-0.08 %"). Nothing unless both are above 0.
struct LitresDivisor {
    qint64 reported = 1, real = 1;
    QString percentText;
};
std::optional<LitresDivisor> litresDivisor(qint64 reported, qint64 real);

// Whether the report's selection is narrower than what the correction changes (every record of the period and pump
// range): a vehicle, driver, group, job or product filter, or a pump or group cycle, whose sub-reports each show a
// part of the records while the correction takes each record of all of them once.
bool correctionFiltersSet(const ReportRequest& r);

// The litres-correction wizard of the report window (`SpeedButtonBacchettaClick`). From the last report's
// `LastReportTotals` it takes the history path (marker 0: litres reported and true litres typed) or the tank path
// (marker 2: the stock really found), turns the answer into a divisor, has the report rebuilt in correction mode
// (newsav.txt) and, on the user's OK, puts newsav.txt in place of vireo.sav with a copy in BKwizart first. The
// tank path may instead record the stock found as a level check. Any other marker does nothing. A rebuild that
// stopped asks nothing more and leaves the correction mode off.
class LitresCorrectionWizard {
public:
    struct Hooks {
        // History path: `correctionFiltersSet` on the report's request.
        std::function<bool()> filtersSet;
        // The report rebuilt as it stands (the state's flag is on by then).
        std::function<ReportOutcome()> rebuildHistory;
        std::function<ReportOutcome()> rebuildTank;
        // Tank path: records the level check (the stock typed) at 23:59 of the tank report's end; true when stored.
        std::function<bool(const QString& stock)> recordLevelCheck;
        // The report window's wizard button.
        std::function<void(bool)> enableWizard;
    };

    explicit LitresCorrectionWizard(ReportEnvironment& env) : m_env(env) {}
    void run(const ReportOutcome& last, const Hooks& hooks);

private:
    void historyPath(const ReportOutcome& last, const Hooks& hooks);
    void tankPath(const ReportOutcome& last, const Hooks& hooks);
    void start(const LitresDivisor& d, bool wizardButton, const Hooks& hooks);
    // A rebuilt report that stopped (an archive that could not be read): nothing is asked, the mode ends.
    void stopped();
    bool askReplace();
    // Puts newsav.txt in place of vireo.sav; true when done.
    bool replaceArchive(const ReportOutcome& rebuilt);
    std::optional<double> askNumber(const QString& caption, const QString& prompt, const QString& proposal, bool& cancelled);
    void refuse();
    QString message(int n) const { return m_env.messages.text(n); }

    ReportEnvironment& m_env;
};

}  // namespace reports
