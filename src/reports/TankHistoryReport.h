#pragma once

#include "reports/ReportRequest.h"
#include "reports/ReportRun.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>

#include <functional>
#include <optional>

namespace reports {

// The probe's litres in the tank at a time ("yyyymmddhhmm"): 0 when no later reading exists, minus the level in
// cm x 100 for a probe without calibration table, 999999 when the tank has no probe reading; nothing when the
// probe history cannot be opened.
using ProbeLevelAt = std::function<std::optional<double>(const QString& timeKey, int tank)>;

// Everything the tank register and the history panel hand to the tank-history report.
struct TankHistoryRequest {
    // History panel: the period of the refuellings taken (from the reference level check to the report's end
    // at 23:59), the pump fields and the export mark `CheckBoxSalvarif` (no same-minute box, report lines past
    // the 10,000th dropped).
    QDate fromDate, toDate;
    QTime fromTime, toTime;
    PumpFields pumps;
    bool exportMarked = false;
    QString windowCaption;  // the main window's caption, the title's second line

    // Tank register window.
    QDate reportFrom, reportTo;      // ComboDatePickerReportDa / ComboDatePickerReportA
    int tank = 0;                    // `SelectedTankNumber`
    int referenceIndex = -1;         // `ReferenceLevelCheckIndex`, an index of `registerLines`
    QStringList registerLines;       // the register's movement lines, sorted as the register keeps them
    QString tankListText;            // ComboBoxListaCisterne: "NN,name"
    bool totalsOnly = false;         // CheckBoxSoloTotali
    bool hidePlates = false;         // CheckBoxNascondiTarghe
    bool hideNames = false;          // CheckBoxNascondiNomi

    ProbeLevelAt probeLevelAt;       // may be empty: the probe is then not read
    // `AskInitialStockFlag`: the computed stock at the report's start is offered in an input box (message 650)
    // and the value typed replaces it.
    bool askStartStock = false;
};

// `BuildTankHistoryReport` over vireo.sav: the tank's refuellings merged with its register lines into a running
// stock, listed in the report window from the report's start date, with report.csv, reportOnline.csv and, while
// the litres-correction state is on, newsav.txt. The outcome's `lastReportTotals` carry marker 2 for a finished
// report and -1 for a run that stopped, so the wizard never works on half a report; the start stock goes to
// `archive::ReportState::tankReportStartStock`.
class TankHistoryReport {
public:
    explicit TankHistoryReport(ReportEnvironment& env) : m_env(env) {}
    ReportOutcome run(const TankHistoryRequest& request);

private:
    ReportEnvironment& m_env;
};

}  // namespace reports
