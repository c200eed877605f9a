#include "reports/HistoryReport.h"

#include "archive/ArchiveFiles.h"
#include "archive/RecordReader.h"
#include "platform/AppendFile.h"
#include "platform/NumberText.h"
#include "platform/TextFile.h"
#include "reports/CollectionPass.h"
#include "reports/ExportDeletion.h"
#include "reports/KeptArchive.h"
#include "reports/ReportHeading.h"

#include <QtCore/QFile>

namespace reports {

namespace {

constexpr const char* kReportCsv = "report.csv";
constexpr const char* kReportOnlineCsv = "reportOnline.csv";
constexpr const char* kCorrectedArchive = "newsav.txt";

// Report lines past the 10,000th are dropped while an export runs; the switch never outlives the report.
class ExportingLines {
public:
    ExportingLines(archive::ReportLines& lines, bool on) : m_lines(lines) { m_lines.setExporting(on); }
    ~ExportingLines() { m_lines.setExporting(false); }

private:
    archive::ReportLines& m_lines;
};

}  // namespace

HistoryReport::HistoryReport(ReportEnvironment& env, std::vector<std::unique_ptr<ReportPass>> passes)
    : m_env(env), m_passes(std::move(passes)) {}

ReportOutcome HistoryReport::run(const ReportRequest& request) {
    ReportRun run(m_env, request);
    ExportingLines exporting(m_env.report.lines, run.exporting());
    ReportOutcome outcome;
    outcome.groupIndex = request.groupIndex;
    outcome.pumps = request.pumps;
    if (!setUp(run)) return outcome;  // the files opened so far close with `run`
    if (const auto read = runSubReports(run); !read.ok()) {
        stop(run, read.error());
        return outcome;
    }
    outcome.ran = true;
    complete(run, outcome);
    return outcome;
}

void HistoryReport::stop(ReportRun& run, const platform::Error& why) {
    // Half a report must not pass for a whole one: reportOnline.csv, newsav.txt and the export file go (the
    // export file was never put in place), report.csv keeps its rows; nothing of the archive is changed.
    run.reportCsv.commit();
    for (ReportOutputFile* file : {&run.reportOnlineCsv, &run.correctedArchive}) {
        if (!file->isOpen()) continue;
        file->discard();
        QFile::remove(file->path());
    }
    run.exportFile.discard();
    m_env.report.lines.flush();
    if (m_env.status) m_env.status(QString());
    m_env.services.log.logEvent(shell::EventLog::Errors, why.detail);
    m_env.services.dialogs.messageBox(why.detail, run.message(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
}

bool HistoryReport::setUp(ReportRun& run) {
    auto& dialogs = m_env.services.dialogs;
    const QString tmp = m_env.settings.localTmpFiles;
    if (!run.reportCsv.open(tmp + QLatin1String(kReportCsv)).ok()) {
        dialogs.showMessage(run.message(722));
        return false;
    }
    if (m_env.settings.intestazioneXLS == QLatin1String("SI")) run.reportCsv.write(run.message(run.request.chronological ? 726 : 727));
    // Without it the report goes on; the failure is told with the others at the end.
    if (const auto online = run.reportOnlineCsv.open(m_env.services.folder.find(QLatin1String(kReportOnlineCsv))); !online.ok())
        m_env.services.log.logEvent(shell::EventLog::Errors, online.error().detail);
    m_env.report.lines.resetLineCount();

    if (!QFile::exists(run.archivePath)) {
        dialogs.messageBox(archiveName(run.request.archive) + run.message(96), run.message(3), platform::Dialogs::OkOnly,
                           platform::Dialogs::Critical);
        return false;
    }
    const auto failed = [&](const platform::Error& e) {
        dialogs.messageBox(e.detail, run.message(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return false;
    };
    if (run.request.archive == ReportArchive::LastBatch) {
        // The last download's records: a file past what a download writes is refused unread, told once.
        QFile batch(run.archivePath);
        if (const auto opened = platform::openForReading(batch); !opened.ok()) return failed(opened.error());
        if (batch.size() > archive::files::kLastBatchLargestFile)
            return failed(platform::tooLarge(batch, batch.size(), archive::files::kLastBatchLargestFile));
    }
    if (run.correcting()) {
        // The wizard copies newsav.txt over the archive: a file that could not be written must not stay behind.
        const QString path = tmp + QLatin1String(kCorrectedArchive);
        if (const auto opened = run.correctedArchive.open(path); !opened.ok()) {
            QFile::remove(path);
            return failed(opened.error());
        }
    }
    if (run.exporting()) {
        QFile::remove(m_env.services.folder.find(kKeptArchiveName));  // a stale copy must never replace the archive
        if (isArchiveFile(m_env.services.folder, run.request.exportFile)) {
            dialogs.messageBox(QStringLiteral("Il file scelto e' un archivio del programma: scegliere un altro file."),
                               run.message(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
            return false;
        }
        if (const auto opened = run.exportFile.open(run.request.exportFile, true); !opened.ok()) return failed(opened.error());
    }

    run.pumpSeen.fill(false);
    run.pumpSeen[1] = true;  // the pump cycle always starts with pump 1
    if (m_env.status) m_env.status(run.message(196));
    m_env.report.lines.clear();
    run.addLine(m_env.settings.intestaReport);
    run.addLine(QString());
    run.addLine(QLatin1Char(' ') + run.request.windowCaption);

    ReportRequest& r = run.request;
    if (r.groupCycle && r.groupIndex >= 0 && r.groupIndex < r.groupItems.size() &&
        r.groupItems[r.groupIndex] == run.message(639) && r.groupItems.size() > 2)
        r.groupIndex = 2;
    return true;
}

platform::Status HistoryReport::runSubReports(ReportRun& run) {
    ReportRequest& r = run.request;
    // With both cycles on, every group gets its own pump cycle from pump 1. Both cycles only move forward
    // (pumps up to 99, groups up to the last item), so the loop always ends.
    for (;;) {
        run.cyclePump = 1;
        for (;;) {
            if (auto read = runSubReport(run); !read.ok()) return read;
            if (!run.cyclesPumps()) break;
            int next = run.cyclePump + 1;
            while (next < SubReportState::kPumps && !run.pumpSeen[size_t(next)]) ++next;
            if (next >= SubReportState::kPumps) {
                run.cyclePump = SubReportState::kPumps;
                break;
            }
            run.cyclePump = next;
        }
        if (!r.groupCycle) return platform::success();
        if (r.groupIndex + 1 < r.groupItems.size()) {
            ++r.groupIndex;
            continue;
        }
        r.groupIndex = 1;
        return platform::success();
    }
}

platform::Status HistoryReport::runSubReport(ReportRun& run) {
    SubReportState sub;
    writeSubReportHeading(run);
    if (auto read = CollectionPass::run(run, sub); !read.ok()) return read;
    for (const auto& pass : m_passes) pass->runSubReport(run, sub);
    return platform::success();
}

void HistoryReport::complete(ReportRun& run, ReportOutcome& outcome) {
    const ReportRequest& r = run.request;
    // The nearest double to the exact total: its general form is the total's decimal text (991.54, 1000).
    const double total = double(run.grandTotal) / 100;
    outcome.grandTotal = total;
    outcome.lastReportTotals = {total, total, 0.0, 0.0, 0.0, 0.0};
    run.addLine(QStringLiteral("          ") + QString::fromLatin1(platform::number::fixedHundredths(run.grandTotal, 10)) +
                QStringLiteral("      Tot."));
    m_env.report.lines.flush();  // the whole report is in the window before any question is asked

    const QString soloPompa = m_env.settings.soloPompa;
    outcome.pumps = r.pumps;
    if (run.cyclesPumps()) {
        outcome.pumps.setFrom(QStringLiteral("  "));
        outcome.pumpFieldsAfter = PumpFieldsAfter::Cleared;
    } else if (!soloPompa.isEmpty()) {
        outcome.pumps.setFrom(soloPompa);
        outcome.pumpFieldsAfter = PumpFieldsAfter::LockedToPump;
    }
    outcome.groupIndex = r.groupIndex;
    outcome.periodTextCleared = run.periodTextCleared;

    if (run.correcting()) writeCorrectedArchive(run);
    QStringList failures = run.commitOutputs(outcome);
    qint64 keptBytes = 0;
    platform::AppendedFileMark archiveRead;
    if (run.exporting()) {
        outcome.keptArchivePath = m_env.services.folder.find(kKeptArchiveName);
        const auto split = splitArchive(run, outcome.keptArchivePath, keptBytes, archiveRead);
        if (!split.ok()) failures << split.error().detail;
        outcome.exportReady = split.ok();
    }
    if (!failures.isEmpty()) {
        for (const QString& f : failures) m_env.services.log.logEvent(0, f);
        m_env.services.dialogs.messageBox(failures.join(QLatin1Char('\n')), run.message(3), platform::Dialogs::OkOnly,
                                          platform::Dialogs::Critical);
    }
    if (m_env.status) m_env.status(QString());
    if (outcome.exportReady) outcome.archiveReplaced = confirmExportDeletion(run, archiveRead, outcome.keptArchivePath, keptBytes);
    for (const auto& pass : m_passes) pass->complete(run);
    if (m_env.status) m_env.status(QString());
}

}  // namespace reports
