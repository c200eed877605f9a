#include "reports/ReportRun.h"

#include "archive/ArchiveRecordLine.h"
#include "platform/TextFile.h"
#include "reports/ReportFields.h"
#include "shell/Notices.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace reports {

QString archiveName(ReportArchive archive) {
    switch (archive) {
    case ReportArchive::Cumulative: return QStringLiteral("vireo.sav");
    case ReportArchive::LastBatch: return QStringLiteral("vireo.ult");
    case ReportArchive::Extended: break;
    }
    return QStringLiteral("vireo.sap");
}

namespace {
int dateNumber(const QDate& d) { return d.isValid() ? d.year() * 10000 + d.month() * 100 + d.day() : 0; }
int timeNumber(const QTime& t) { return t.isValid() ? t.hour() * 100 + t.minute() : 0; }
int fieldNumber(const QString& text) { return fields::lenient(QStringView(text).trimmed()); }
}  // namespace

ReportRun::ReportRun(ReportEnvironment& e, const ReportRequest& r)
    : env(e), request(r), m_primitives(e.services.folder) {
    archivePath = env.services.folder.find(archiveName(request.archive));
    fromDate = dateNumber(request.fromDate);
    fromTime = timeNumber(request.fromTime);
    toDate = dateNumber(request.toDate);
    toTime = timeNumber(request.toTime);
    vehicleFrom = fieldNumber(request.vehicleFrom);
    vehicleTo = fieldNumber(request.vehicleTo);
    driver = fieldNumber(request.driver);
    job = fieldNumber(request.job);
}

namespace {
// Positions past 2 GiB are not kept: such a line opens no record.
qint32 linePosition(qint64 offset) { return offset >= 0 && offset <= 0x7fffffff ? qint32(offset) : -1; }
}  // namespace

ReportRun::~ReportRun() {
#ifdef __GLIBC__
    // A big report frees its record lists (tens of MB for a million records) at its end; the allocator would keep
    // that room for later, so the process would stay that much larger after the report. Give it back now.
    malloc_trim(0);
#endif
}

void ReportRun::addLine(const QString& text, qint64 offset) {
    env.report.lines.addReportLine(text, linePosition(offset));
}

void ReportRun::addLineUtf8(QByteArrayView text, qint64 offset) {
    env.report.lines.addReportLineUtf8(text, linePosition(offset));
}

void ReportRun::markRecordDeleted(qint64 offset) {
    // The mark takes the place of the line's first byte: kept first for a record the export file must take.
    if (exporting() && m_exported.count(offset) && !m_deleted.count(offset)) {
        const auto line = m_primitives.readRecordLine(offset, archiveName(request.archive));
        if (line.ok() && !line.value().isEmpty()) m_markedOver.emplace(offset, line.value().front());
    }
    m_deleted.insert(offset);
    const auto marked = m_primitives.markRecordDeleted(offset, archiveName(request.archive), {}, &m_opened);
    archiveNotChanged(marked);
}

bool ReportRun::exportedAsRead(qint64 offset, QString& line) const {
    if (!m_deleted.count(offset) || !m_exported.count(offset)) return false;
    if (archive::ArchiveRecordLine::isDeleted(line)) {
        const auto first = m_markedOver.find(offset);
        // A mark the report did not see under (its first byte unread) leaves the line marked: told in the export
        // file rather than lost from both files.
        if (first != m_markedOver.end()) line.replace(0, 1, platform::text::fromDisk(QByteArrayView(&first->second, 1)));
    }
    return true;
}

void ReportRun::archiveNotChanged(const platform::Status& failed) {
    if (failed.ok()) return;
    if (m_archiveFailureTold) {
        env.services.log.logEvent(shell::EventLog::Errors, failed.error().detail);
        return;
    }
    m_archiveFailureTold = true;
    shell::tellFileFailure(env.services, failed);
}

void ReportRun::damagedLine(qint64 offset, const QString& line) {
    const QString text = message(208) + archiveName(request.archive) + message(209) + line + QLatin1Char('\n') + message(210);
    const int answer = env.services.dialogs.messageBox(text, message(211), platform::Dialogs::OkCancel, platform::Dialogs::NoIcon);
    if (answer == platform::Dialogs::Ok) {
        markRecordDeleted(offset);
        return;
    }
    m_kept.insert(offset);
    m_exported.erase(offset);
    m_corrected.erase(offset);
}

void ReportRun::archiveReadAgain(const platform::AppendedFileMark& mark) {
    if (!m_firstRead.path.isEmpty()) {
        if (!mark.found || mark.device != m_firstRead.device || mark.inode != m_firstRead.inode ||
            mark.size < m_firstRead.size)
            correctionFailure = archiveName(request.archive) + QStringLiteral(" e' stato ridotto o sostituito durante il report");
        return;
    }
    m_firstRead = mark;
}

QStringList ReportRun::commitOutputs(ReportOutcome& outcome) {
    QStringList failures;
    const auto close = [&failures](ReportOutputFile& file) {
        if (const auto done = file.commit(); !done.ok()) failures << done.error().detail;
    };
    close(reportCsv);
    close(reportOnlineCsv);
    if (correcting()) {
        close(correctedArchive);
        outcome.correctionsRefused = correctionsRefused;
        outcome.correctedArchiveComplete = !correctedArchive.failed() && correctionsRefused == 0 && correctionFailure.isEmpty();
        outcome.correctedBytes = correctedArchive.written();
        outcome.correctedFrom = correctedFrom;
        if (correctionsRefused > 0)
            failures << QStringLiteral("newsav.txt: %1 litri corretti di 10000 o piu', lasciati invariati").arg(correctionsRefused);
        if (!correctionFailure.isEmpty()) failures << QStringLiteral("newsav.txt: ") + correctionFailure;
    }
    return failures;
}

}  // namespace reports
