#include "reports/KeptArchive.h"

#include "archive/ArchiveRecordLine.h"
#include "archive/RecordReader.h"
#include "reports/CollectionPass.h"

#include <utility>

namespace reports {

namespace {

// One read of the archive as it now stands, from its first line: `each` gets every line (without its line end)
// and its offset, except blank lines, lines marked deleted and lines the report deleted (also when the mark
// could not be written); with `exportedDeleted`, the selected records the report deleted come too, as read. A line
// longer than the reader keeps is a damaged line the user kept: it goes to `longLines` whole, copied from the
// file. `archive` receives where the read started and how far it went. A read error is the read's failure (the
// path and the system's reason), never its end.
template <class Each>
platform::Status forEachLiveLine(const ReportRun& run, platform::AppendedFileMark& archive, ReportOutputFile& longLines,
                                 Each each, bool exportedDeleted = false) {
    archive = platform::AppendedFileMark::take(run.archivePath);
    archive::RecordReader reader;
    if (auto opened = reader.open(run.archivePath); !opened.ok()) return opened;
    archive::RecordReader::Line line;
    while (reader.next(line)) {
        if ((archive::ArchiveRecordLine::isDeleted(line.text) || run.deletedOffsets().count(line.offset)) &&
            !(exportedDeleted && run.exportedAsRead(line.offset, line.text)))
            continue;
        if (line.cut()) {
            if (auto carried = carryLine(reader, line.offset, line.length, longLines); !carried.ok()) return carried;
            continue;
        }
        bool blank = true;
        for (const QChar c : std::as_const(line.text)) blank = blank && c.unicode() <= u' ';
        if (!blank) each(line.text, line.offset);
    }
    if (!reader.status().ok()) return reader.status();  // a read error is not the archive's end
    archive.size = reader.position();
    return platform::success();
}

}  // namespace

platform::Status splitArchive(ReportRun& run, const QString& keptPath, qint64& keptBytes,
                              platform::AppendedFileMark& archive) {
    keptBytes = 0;
    ReportOutputFile kept;
    if (auto opened = kept.open(keptPath, true); !opened.ok()) return opened;
    const auto read = forEachLiveLine(run, archive, kept, [&](QString& line, qint64 offset) {
        // A damaged line the user kept goes over as it stands; a record takes the dash rule.
        if (line.size() == archive::ArchiveRecordLine::kLength && !run.keptDamaged(offset))
            line = archive::ArchiveRecordLine::applyDashRule(line);
        (run.exportedOffsets().count(offset) ? run.exportFile : kept).writeLine(line);
    }, true);
    if (!read.ok()) {
        kept.discard();
        run.exportFile.discard();
        return read;
    }
    keptBytes = kept.written();
    if (auto done = run.exportFile.commit(); !done.ok()) return done;
    return kept.commit();
}

platform::Status carryLine(const archive::RecordReader& reader, qint64 offset, qint64 length, ReportOutputFile& out) {
    const auto copied = reader.copyLine(offset, length, [&out](QByteArrayView bytes) { out.writeBytes(bytes); });
    if (copied.ok()) out.writeBytes("\r\n");
    return copied;
}

void writeCorrectedArchive(ReportRun& run) {
    if (!run.correctedArchive.isOpen()) return;
    platform::AppendedFileMark archive;
    const archive::LitresCorrectionState& correction = run.env.report.litresCorrection;
    const auto read = forEachLiveLine(run, archive, run.correctedArchive, [&](QString& line, qint64 offset) {
        // A damaged line the user kept goes over unchanged; a record gets the repairs every read applies.
        if (line.size() == archive::ArchiveRecordLine::kLength && !run.keptDamaged(offset)) {
            line = archive::ArchiveRecordLine::normalise(std::move(line));
            if (line[38] == u'2' && line[39] == u'1') line[38] = QLatin1Char('0');
            if (run.correctedOffsets().count(offset)) {
                const auto field = correctedLitresField(QStringView(line).mid(20, 4).toInt(),
                                                        QStringView(line).mid(25, 2).toInt(), correction);
                if (field)
                    line.replace(20, 7, *field);
                else
                    ++run.correctionsRefused;  // kept as it is, and reported
            }
        }
        run.correctedArchive.writeLine(line);
    });
    const platform::AppendedFileMark& first = run.firstRead();
    if (!read.ok())
        run.correctionFailure = read.error().detail;
    else if (first.path.isEmpty() || !archive.found || archive.device != first.device || archive.inode != first.inode ||
             archive.size < first.size)
        run.correctionFailure = archiveName(run.request.archive) + QStringLiteral(" e' stato ridotto o sostituito durante il report");
    run.correctedFrom = archive;
}

}  // namespace reports
