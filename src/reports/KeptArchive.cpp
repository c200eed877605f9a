#include "reports/KeptArchive.h"

#include "archive/ArchiveRecordLine.h"
#include "platform/TextFile.h"

namespace reports {

platform::Status splitArchive(ReportRun& run, const QString& keptPath, qint64& keptBytes,
                              platform::AppendedFileMark& archive) {
    keptBytes = 0;
    archive = platform::AppendedFileMark::take(run.archivePath);
    platform::TextReader reader;
    if (auto opened = reader.open(run.archivePath); !opened.ok()) return opened;
    ReportOutputFile kept;
    if (auto opened = kept.open(keptPath, true); !opened.ok()) return opened;
    QString line;
    while (!reader.atEnd()) {
        const qint64 offset = reader.pos();
        if (!reader.readLine(line)) break;
        if (archive::ArchiveRecordLine::isDeleted(line) || run.deletedOffsets().count(offset)) continue;
        bool blank = true;
        for (const QChar c : line) blank = blank && c.unicode() <= u' ';
        if (blank) continue;
        if (line.size() == archive::ArchiveRecordLine::kLength) line = archive::ArchiveRecordLine::applyDashRule(line);
        (run.exportedOffsets().count(offset) ? run.exportFile : kept).writeLine(line);
    }
    if (!reader.atEnd()) {
        kept.discard();
        run.exportFile.discard();
        return platform::failure(platform::Fault::ReadFailed, run.archivePath + QStringLiteral(": read failed"));
    }
    keptBytes = kept.written();
    archive.size = reader.pos();
    if (auto done = run.exportFile.commit(); !done.ok()) return done;
    return kept.commit();
}

}  // namespace reports
