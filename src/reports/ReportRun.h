#pragma once

#include "archive/ArchiveFiles.h"
#include "archive/ReportState.h"
#include "messages/MessageTable.h"
#include "reports/RecordList.h"
#include "reports/ReportLookups.h"
#include "reports/ReportOutputFile.h"
#include "reports/ReportRequest.h"
#include "shell/ProgramSettings.h"
#include "shell/Services.h"
#include "tanks/PumpAssignment.h"

#include <QtCore/QString>

#include <array>
#include <functional>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace reports {

// What a history report borrows from the program.
struct ReportEnvironment {
    const shell::Services& services;             // working folder, dialogs, event log
    const messages::MessageTable& messages;
    const shell::ProgramSettings& settings;
    const tanks::PumpAssignment& pumps;          // product of each pump
    const ReportLookups& lookups;
    archive::ReportState& report;                // the report window's lines and the litres-correction state
    QString decimalSeparator = QStringLiteral(".");  // `LocaleDecimalSeparator`
    QString editionName = QStringLiteral("Vireo");
    // Shows a text in the main window's status panel (`PanelMessaggi`); may be empty.
    std::function<void(const QString&)> status = {};
    // The separator of numbers written in fixed notation and of numbers read (the system's regional setting).
    QString systemDecimalSeparator = QStringLiteral(".");
    // `ReportTitleLine`: the program's version title and notice line, heading the statistics reports.
    QString reportTitleLine = {};
};

// `SubReportState`: what one sub-report's passes share, emptied at every sub-report top.
struct SubReportState {
    static constexpr int kVehicles = 10000;  // vehicle numbers 0..9,999
    static constexpr int kPumps = 100;       // pump numbers 0..99
    static constexpr int kNoBaseline = 19000101;

    RecordList chronological{RecordList::Layout::Chronological};  // `ChronologicalList`
    RecordList averages{RecordList::Layout::Averages};            // `AveragesList`
    std::vector<int> vehicleLastKm = std::vector<int>(kVehicles, 0);                     // `VehicleLastKm`
    std::vector<int> vehicleBaselineDate = std::vector<int>(kVehicles, kNoBaseline);     // `VehicleBaselineDate`
    // Litres in hundredths, as the records hold them: a sum of binary fractions drifts from the exact total as
    // records are added (22 x 45.07 is 991.540000000001 there).
    std::vector<qint64> vehicleLitres = std::vector<qint64>(kVehicles, 0);               // `VehicleLitresTotals`
    std::array<qint64, kPumps> pumpLitres{};                                             // `PumpLitresTotals`
};

// The report-wide state of one `BuildReport` call: the request as the sub-reports move it (pump fields, group
// selection), the period, the open files and the values that last from one sub-report to the next.
class ReportRun {
public:
    ReportRun(ReportEnvironment& env, const ReportRequest& request);
    ~ReportRun();
    ReportRun(const ReportRun&) = delete;
    ReportRun& operator=(const ReportRun&) = delete;

    ReportEnvironment& env;
    ReportRequest request;      // working copy: the loop moves its pump fields and group selection
    QString archivePath;        // the archive file as found in the working folder

    // Period bounds: yyyymmdd and hh*100+mm.
    int fromDate = 0, fromTime = 0, toDate = 0, toTime = 0;
    // Filter numbers read from the request's fields (0 when empty or not a number).
    int vehicleFrom = 0, vehicleTo = 0, driver = 0, job = 0;

    int cyclePump = 1;                                   // `CyclePump`
    std::array<bool, SubReportState::kPumps> pumpSeen{};  // `PumpSeen`
    int highestVehicle = 0;
    int highestPump = 0;
    qint64 grandTotal = 0;  // hundredths of a litre

    // Outputs. report.csv is always open while the sub-reports run; the others only when they apply.
    ReportOutputFile reportCsv;        // `ReportCsv`
    ReportOutputFile reportOnlineCsv;  // `ReportOnlineCsv`
    ReportOutputFile correctedArchive; // `CorrectedArchiveFile` newsav.txt, litres correction only
    ReportOutputFile exportFile;       // `ExportFile`, export mode only
    int correctionsRefused = 0;
    platform::AppendedFileMark correctedFrom;  // litres correction: the archive as newsav.txt was made from it
    QString correctionFailure;                 // litres correction: why newsav.txt cannot stand for the archive
    bool periodTextCleared = false;

    bool exporting() const { return !request.exportFile.isEmpty(); }
    bool cumulative() const { return request.archive == ReportArchive::Cumulative; }
    bool correcting() const { return env.report.litresCorrection.wizard; }
    // "Ripeti per ogni n. pompa" runs one sub-report per pump, except in single-pump mode: there every sub-report
    // would select the same locked pump, and the report would count its refuellings once per pump of the archive.
    bool cyclesPumps() const { return request.everyPump && env.settings.soloPompa.isEmpty(); }

    QString message(int n) const { return env.messages.text(n); }
    // A report line; `offset` -1 for lines with no record behind them.
    void addLine(const QString& text, qint64 offset = -1);
    // The same from valid UTF-8.
    void addLineUtf8(QByteArrayView text, qint64 offset);
    // Marks an archive line deleted (a damaged line on the user's OK, a duplicate). The line is also left out
    // of the rebuilt archive in export mode, even when the mark could not be written; a selected record leaves it
    // into the export file all the same, as it was read (`exportedAsRead`).
    void markRecordDeleted(qint64 offset);
    // A change of the archive in place (a deletion mark, a repaired century) that failed: logged, and the first of
    // the run told with the file and the system's reason, so the user does not take the archive for changed.
    void archiveNotChanged(const platform::Status& failed);
    // A damaged archive line: the box that shows it and, on the user's OK, marks it deleted. Either way the
    // line stays out of the report. A line the user keeps stays in the archive as it stands: a pass may have
    // marked it for export or correction before a later pass found it damaged, and those marks are withdrawn.
    void damagedLine(qint64 offset, const QString& line);
    // Export mode: a selected record goes to the export file once, however many sub-reports select it, and is
    // left out of the rebuilt archive. Both files are written at the report's end (`splitArchive`), when the
    // duplicates the report removes are known. A damaged line the user kept is never exported.
    void exportRecord(qint64 offset) {
        if (!keptDamaged(offset)) m_exported.insert(offset);
    }
    // Litres correction: a record that a sub-report found inside its period and pump range is corrected, once
    // however many sub-reports find it; newsav.txt is written at the report's end (`writeCorrectedArchive`). A
    // damaged line the user kept is never corrected.
    void correctRecord(qint64 offset) {
        if (!keptDamaged(offset)) m_corrected.insert(offset);
    }
    // Whether the user kept the damaged line at `offset` (Cancel on its box).
    bool keptDamaged(qint64 offset) const { return !m_kept.empty() && m_kept.count(offset) != 0; }
    // Litres correction: every sub-report's read of the archive must find the file the first one read, or the
    // records marked for correction are not the ones newsav.txt would be made from.
    void archiveReadAgain(const platform::AppendedFileMark& mark);
    // The archive as the sub-report's collection pass opens it: a record of that read is marked deleted only while
    // the archive is still that file.
    void archiveOpened(const platform::AppendedFileMark& mark) { m_opened = mark; }

    // Commits report.csv, reportOnline.csv and, in litres-correction mode, newsav.txt, and tells the outcome
    // whether newsav.txt is whole with every correction in it. The failures, one text each.
    QStringList commitOutputs(ReportOutcome& outcome);

    // Export mode: whether the line at `offset`, which the report deleted, is a selected record (an exact copy of
    // the one before it, say) that leaves the archive and so belongs in the export file; `line` then loses the
    // deletion mark the report gave it and is the line as the report read it.
    bool exportedAsRead(qint64 offset, QString& line) const;

    const std::unordered_set<qint64>& deletedOffsets() const { return m_deleted; }
    const std::unordered_set<qint64>& exportedOffsets() const { return m_exported; }
    const std::unordered_set<qint64>& correctedOffsets() const { return m_corrected; }
    const platform::AppendedFileMark& firstRead() const { return m_firstRead; }

private:
    archive::ArchivePrimitives m_primitives;
    std::unordered_set<qint64> m_deleted;
    std::unordered_set<qint64> m_exported;
    std::unordered_set<qint64> m_corrected;
    std::unordered_set<qint64> m_kept;  // damaged lines the user kept
    std::unordered_map<qint64, char> m_markedOver;  // an exported record's first byte, before its deletion mark
    bool m_archiveFailureTold = false;
    platform::AppendedFileMark m_firstRead;
    platform::AppendedFileMark m_opened;
};

// A step of every sub-report after its collection pass: the chronological pass, the averages pass, the
// sub-report's closing. `complete` runs once at the report's end, after its files are closed and, in export mode,
// the export file and vireo.tmp are written and the user has answered whether the archive is to be replaced.
class ReportPass {
public:
    virtual ~ReportPass() = default;
    virtual void runSubReport(ReportRun& run, SubReportState& sub) = 0;
    virtual void complete(ReportRun&) {}
};

}  // namespace reports
