/*
 * Turns refuellings typed in by hand into archive lines and writes a confirmed list of them into
 * the archive. The small helpers bring number and pump fields into shape, and pendingLine joins
 * the normalised texts into one line. writeManualBatch then opens a journal, writes the list to
 * its file, reads it back, parses every line, and only after that opens the four archive files and
 * appends. That order keeps a bad line from touching the archive, and the journal covers what
 * happens after the files are open.
 */
#include "external/ManualEntry.h"

#include "archive/ArchiveFiles.h"
#include "archive/ArchiveRecordLine.h"
#include "archive/ArchiveWriter.h"
#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"

#include <QtCore/QFileInfo>

#include <vector>

namespace external {

// " 07 " gives 7. Empty text, letters and numbers too large for an int all give 0, so a caller
// cannot tell them from a typed 0.
int fieldNumber(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

// With width 3, 7 becomes 1007 and then "007". The value must lie between 0 and 10^width - 1: 1234
// would become 2234 and lose its first digit. The width may be 9 at most, as the power is an int;
// the sum is made in 64 bits.
QString zeroPadded(int value, int width) {
    int power = 1;
    for (int i = 0; i < width; ++i) power *= 10;
    return QString::number(qint64(value) + power).mid(1);
}

// With the usual limit of 90, "85" is refused and the field shows "99". Text that is no number
// counts as pump 0 and is refused in the same way.
PumpCheck checkPump(const QString& pumpText, const QString& esterniDalNum) {
    bool ok = false;
    int lowest = esterniDalNum.trimmed().toInt(&ok);
    if (!ok) lowest = 90;
    int pump = fieldNumber(pumpText);
    PumpCheck c;
    if (pump < lowest) {
        c.refused = true;
        pump = 99;
    }
    // Matters when the limit is set below 10: pump 7 then shows as "07".
    c.field = pump > 9 ? QString::number(pump) : QStringLiteral("0") + QString::number(pump);
    return c;
}

// 5 March 2024 at 08:07 ends the line with ",08,07,20240305,032"; a year below 100, such as 24, is
// taken as 2024. The other texts go in as they are, so they must already have their full width:
// writeManualBatch refuses a line of any other length than the archive's.
QString pendingLine(const ManualRefuelling& r) {
    const int year = r.date.year() < 100 ? 2000 + r.date.year() : r.date.year();
    return QStringLiteral("%1,%2,%3,%4,%5.%6,%7,%8,%9%10%11,032")
        .arg(r.driver, r.vehicle, r.km, r.pump, r.litres, r.hundredths)
        .arg(r.time.hour(), 2, 10, QLatin1Char('0'))
        .arg(r.time.minute(), 2, 10, QLatin1Char('0'))
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(r.date.month(), 2, 10, QLatin1Char('0'))
        .arg(r.date.day(), 2, 10, QLatin1Char('0'));
}

namespace {

// The name the message gives a failing archive file, from the path the writer reports.
QString failedFile(const QString& detail) {
    // Takes the path before the first ": " and drops its folder. The known archive names are
    // matched without regard to case and given in lower case; another name is returned as found.
    const QString name = QFileInfo(detail.section(QStringLiteral(": "), 0, 0)).fileName();
    for (const QString& known : {archive::files::kCumulative, archive::files::kManualEntries, archive::files::kLastBatch,
                                 archive::files::kExtended})
        if (QString::compare(name, known, Qt::CaseInsensitive) == 0) return known.toLower();
    return name;
}

}  // namespace

ManualBatchResult writeManualBatch(const platform::WorkFolder& folder, const QStringList& pending) {
    ManualBatchResult r;
    const QString pendingPath = folder.find(kPendingFile);
    auto fail = [&](ManualBatchResult::Outcome o, const QString& file, const QString& detail) {
        r.outcome = o;
        r.file = file;
        r.detail = detail;
        return r;
    };
    using W = archive::ArchiveWriter;
    // The batch is in all four files or in none, also after a kill: a start takes back what the journal holds.
    platform::ChangeJournal journal(folder.root(), QStringLiteral("Inserimento rifornimenti esterni"));
    if (auto st = journal.begin(); !st.ok())
        return fail(ManualBatchResult::OpenFailed, failedFile(st.error().detail), st.error().detail);
    // The file of the lines waiting is every station's one name: written and read back under the writer lock, so
    // another station's batch cannot take its place in between.
    if (auto st = platform::text::rewriteLines(pendingPath, pending); !st.ok())
        return fail(ManualBatchResult::OpenFailed, kPendingFile, st.error().detail);
    auto lines = platform::text::readLines(pendingPath, kPendingLargestFile);
    if (!lines.ok()) return fail(ManualBatchResult::OpenFailed, kPendingFile, lines.error().detail);

    // All lines are parsed before the writer exists, so one bad line in the middle refuses the
    // whole list while the archive files are still closed.
    std::vector<archive::ArchiveRecordLine> records;
    for (const QString& line : lines.value()) {
        // The length is checked first; a line that is too short or too long becomes a BadLine
        // failure without being parsed. The line itself is then the detail for the log.
        auto record = line.size() == archive::ArchiveRecordLine::kLength ? archive::ArchiveRecordLine::parse(line)
                                                                          : platform::Result<archive::ArchiveRecordLine>(
                                                                                platform::failure(platform::Fault::BadLine));
        if (!record.ok()) return fail(ManualBatchResult::BadLine, kPendingFile, line);
        records.push_back(record.value());
    }

    W writer(folder);
    // Must precede open(), which already empties vireo.ult.
    writer.setJournal(&journal);
    if (auto st = writer.open(W::Cumulative | W::ManualEntries | W::LastBatch | W::Extended); !st.ok())
        return fail(ManualBatchResult::OpenFailed, failedFile(st.error().detail), st.error().detail);
    for (const auto& record : records) {
        // A failed append just ends the loop; the outcome is decided by close() below. The count
        // covers records for which both appends succeeded.
        if (auto st = writer.appendRecord(record); !st.ok()) break;
        if (auto st = writer.appendExtended(record, archive::ExtendedFields{}); !st.ok()) break;
        ++r.count;
    }
    if (auto st = writer.close(); !st.ok()) return fail(ManualBatchResult::WriteFailed, failedFile(st.error().detail), st.error().detail);
    journal.finish();  // the batch is in place: only the kept copy of the previous vireo.ult goes
    return r;
}

}  // namespace external
