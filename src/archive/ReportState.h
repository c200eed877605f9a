#pragma once

#include "archive/ReportLines.h"

#include <QtCore/QString>

namespace archive {

// Which report the report window holds.
enum class ReportKind : int { None = 0, LastData = 1, Archive = 2, EventLog = 3, Download = 4, Tanks = 5 };

// The litres-correction wizard's switch for the report engines.
struct LitresCorrectionState {
    bool wizard = false;  // the next report runs in correction mode
    // The litres reported (R) and the true litres (T), exact at one scale: corrected litres = litres / divisor,
    // the divisor being R / T, so litres x T / R (1 / 1 when off).
    qint64 reported = 1, real = 1;
    QString percentText;  // "-1.25 %": kept until the wizard's next run
    double divisor() const { return double(reported) / double(real); }
    void reset() {
        wizard = false;
        reported = real = 1;
    }
};

// What the report window shares with the report engines, the record editor and the wizard.
struct ReportState {
    ReportLines lines;
    ReportKind kind = ReportKind::None;
    LitresCorrectionState litresCorrection;
    bool passAveragesMode = false;  // a listed line opens the pass record instead of the refuelling
    // `TankReportStartStock`: the tank's stock at the start of the last tank report ("0" until one ran).
    QString tankReportStartStock = QStringLiteral("0");
};

// The settings the report window reads (section "Data" and the user level), lent by the program.
struct ReportSettings {
    QString localTmpFiles;          // `LocalTmpFiles`: folder of report.csv and report.doc
    bool restrictedUser = false;    // `UserLevel` is "USER"
    bool userKm = false;            // `UserKm` "SI": a restricted user may open a listed record
    bool userModifica = false;      // `UserModifica` "SI": a restricted user may correct records
    bool wizard = true;             // `Wizard` not "NO"
    bool registroSpagna = false;    // `registroSpagna` "SI": the event-log view shows category 00 only
    QString simServiceHomePage;     // opened by the renewal button; empty: the button does nothing
    QString printToPdf;             // when set, printing writes this PDF file instead of asking for a printer
};

}  // namespace archive
