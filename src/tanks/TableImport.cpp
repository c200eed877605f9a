/*
 * Turns a two-column text into a table file and loads it into the working table and the grid.
 * Lines are converted one by one into memory, and the target is replaced only after the source has
 * been read to its end, so the earlier failures leave it untouched. The terminal's import stops at
 * the first bad line; other callers may drop bad lines and go on.
 */
#include "tanks/TableImport.h"

#include "platform/AtomicFile.h"
#include "platform/TextFile.h"
#include "shell/RefusedLines.h"

namespace tanks {

namespace {
constexpr int kBadLine = 569, kTableNotSaved = 597;
constexpr int kLineLimit = 98;
}  // namespace

// Tank 3 gives "tabella03.txt"; a number of three digits keeps them all.
QString tableFiles::calibrationFileName(int tank) { return QString::asprintf("tabella%02d.txt", tank); }

// The line "12";"345.6" gives 12,345: the quotes are dropped, the semicolon becomes the comma and
// the point ends the line. What follows the point is not examined. A blank line gives an empty
// result, which is good and not a bad line; a space, a sign or a letter makes the line bad.
std::optional<QByteArray> tableImport::convertLine(QStringView line) {
    QByteArray out;
    bool separated = false;
    for (QChar ch : line) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            out.append(static_cast<char>(c));
        } else if (c == u'"') {
            continue;
        } else if (c == 0 || c == u'.' || c == u'\n' || c == u'\r') {
            break;
        } else if ((c == u';' || c == u',' || c == u'\t') && !separated) {
            separated = true;
            out.append(',');
        } else {
            return std::nullopt;
        }
    }
    return out;
}

tableImport::Outcome tableImport::convertFile(const QString& source, const QString& target, OnBadLine onBad) {
    platform::TextReader reader;
    if (const auto opened = reader.open(source, kLargestSource); !opened.ok()) {
        if (opened.fault() == platform::Fault::FileMissing) return {Outcome::SourceMissing, {}, 0, {}, {}};
        return {Outcome::ReadFailed, {}, 0, platform::unreadMessage(opened.error()), {}};
    }
    Outcome out;
    QByteArray converted;
    for (;;) {
        QString line = reader.readLineLimited(kLineLimit);
        // A blank line still carries its line end, so an empty string means that reading is over,
        // at the end or by a failure; the status after the loop tells which.
        if (line.isEmpty()) break;
        if (const auto good = convertLine(line)) {
            converted += *good + "\r\n";
            // Checked after each line, so the conversion stops as soon as the bound is passed.
            if (converted.size() > LevelTable::kLargestFile)
                return {Outcome::ReadFailed, out.badLines, out.moreBadLines,
                        QStringLiteral("%1: file troppo grande (la tabella convertita passa %2 byte), non letto")
                            .arg(source)
                            .arg(LevelTable::kLargestFile),
                        {}};
            continue;
        }
        if (line.endsWith(QLatin1Char('\n'))) line.chop(1);
        // Bad lines past the shown limit are only counted, which bounds the list however bad the
        // source is.
        if (out.badLines.size() < shell::RefusedLines::kShown)
            out.badLines.append(line);
        else
            ++out.moreBadLines;
        if (onBad == OnBadLine::Stop) {
            out.kind = Outcome::Stopped;
            return out;
        }
    }
    // Must come before the target is written: otherwise a source cut short by a read error would
    // replace a whole table with a part of one.
    if (!reader.status().ok())
        return {Outcome::ReadFailed, out.badLines, out.moreBadLines, platform::unreadMessage(reader.status().error()), {}};
    platform::AtomicFile file(target);
    file.write(converted);
    if (const auto written = file.commit(); !written.ok()) {
        // The bad lines gathered so far stay in the outcome, so the caller can still tell them.
        out.kind = Outcome::TargetFailed;
        out.notWritten = written.error().detail;
    }
    return out;
}

LevelTable::LoadResult tableImport::loadTabFile(const platform::WorkFolder& folder, GaugeTable& table) {
    LevelTable::LoadResult r = table.load(folder.find(QLatin1String(tableFiles::kTerminalFile)));
    // Only the outcome changes; any message from the load is passed on as it came.
    if (r.outcome == LevelTable::Load::NoFile) r.outcome = LevelTable::Load::Loaded;
    return r;
}

bool tableImport::importTableFile(const shell::Services& services, const messages::MessageTable& messages,
                                  GaugeTable& table, TableGrid& grid) {
    const QString source = services.dialogs.openFileName(QString(), services.folder.root(),
                                                         QStringLiteral("All file (*.*);;Text File (*.txt)"));
    if (source.isEmpty()) return false;
    const Outcome converted =
        convertFile(source, services.folder.find(QLatin1String(tableFiles::kTerminalFile)), OnBadLine::Stop);
    // With Stop there is at most one bad line here.
    for (const QString& bad : converted.badLines) services.dialogs.showMessage(messages.text(kBadLine) + bad);
    if (converted.kind == Outcome::TargetFailed)
        services.dialogs.showMessage(messages.text(kTableNotSaved) + QLatin1Char('\n') + converted.notWritten);
    if (converted.kind == Outcome::ReadFailed) services.dialogs.showMessage(converted.unread);
    if (converted.kind != Outcome::Done) return false;
    // tab.txt has already been replaced at this point; if the table is then refused, the new file
    // stays and the grid keeps its old rows.
    const LevelTable::LoadResult loaded = loadTabFile(services.folder, table);
    if (!loaded.message.isEmpty()) services.dialogs.showMessage(loaded.message);
    if (loaded.outcome != LevelTable::Load::Loaded) return false;
    // The end marker is shown as 0, since the grid would otherwise take it for litres and count
    // its row as part of the table.
    for (int r = 1; r <= TableGrid::kLastRow; ++r)
        grid.setLitres(r, table.at(r) == table.endMarker() ? 0 : table.at(r));
    return true;
}

}  // namespace tanks
