#include "reports/KeptArchive.h"

#include "archive/ArchiveRecordLine.h"
#include "platform/TextFile.h"

namespace reports {

platform::Status writeKeptArchive(const ReportRun& run, const QString& keptPath) {
    platform::TextReader reader;
    if (auto opened = reader.open(run.archivePath); !opened.ok()) return opened;
    ReportOutputFile out;
    if (auto opened = out.open(keptPath, true); !opened.ok()) return opened;
    QString line;
    while (!reader.atEnd()) {
        const qint64 offset = reader.pos();
        if (!reader.readLine(line)) break;
        if (archive::ArchiveRecordLine::isDeleted(line) || run.exportedOffsets().count(offset) ||
            run.deletedOffsets().count(offset))
            continue;
        bool blank = true;
        for (const QChar c : line) blank = blank && c.unicode() <= u' ';
        if (blank) continue;
        if (line.size() == archive::ArchiveRecordLine::kLength) line = archive::ArchiveRecordLine::applyDashRule(line);
        out.writeLine(line);
    }
    return out.commit();
}

}  // namespace reports
