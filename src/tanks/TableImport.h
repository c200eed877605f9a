#pragma once

#include "messages/MessageTable.h"
#include "shell/Services.h"
#include "tanks/LevelTable.h"
#include "tanks/TableGrid.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace tanks {

// The table files of the working folder: the device terminal's tab.txt and each tank's tabellaNN.txt.
namespace tableFiles {
inline constexpr const char* kTerminalFile = "tab.txt";
// "tabella" + the tank number in two digits + ".txt".
QString calibrationFileName(int tank);
}  // namespace tableFiles

// Any two-column text (a spreadsheet's export, a saved table) turned into a table file.
namespace tableImport {

// One line of the source as a table-file line without its end: digits are kept, double quotes dropped, the first
// ";", "," or tab becomes ",", and a point, NUL, CR or LF ends the line (decimals are dropped). Nothing for a
// bad line: any other character, or a second separator.
std::optional<QByteArray> convertLine(QStringView line);

// A source holds a table of at most 5,000 pairs (what LevelTable::kLargestFile takes), a line of at most 98
// characters with its end each: 1 MiB leaves room for a header, blank lines and decimals. A larger source is none
// of a table: refused unread (ReadFailed, with the file, its length and the bound).
inline constexpr qint64 kLargestSource = qint64(1) << 20;

enum class OnBadLine { Stop, Drop };
struct Outcome {
    enum Kind { Done, SourceMissing, Stopped, TargetFailed, ReadFailed } kind = Done;
    QStringList badLines;  // as read, without their line ends: the first few (shell::RefusedLines::kShown)
    qsizetype moreBadLines = 0;  // the bad lines left out after those, only counted
    QString unread;        // ReadFailed: the message that tells the source and the system's reason
    QString notWritten;    // TargetFailed: the target and the system's reason
};
// Converts `source` into `target`, reading at most 98 characters a line. A source that is not there gives
// SourceMissing; one that cannot be opened (a link, not a regular file, past kLargestSource) ReadFailed. With Stop the first bad line ends the
// conversion and the target is left as it was; with Drop bad lines are left out. The target is replaced whole,
// never half written. A source that fails to read before its end (ReadFailed) leaves the target as it was, and so does
// one whose table would pass what a level table may hold (LevelTable::kLargestFile): its reader would refuse it.
Outcome convertFile(const QString& source, const QString& target, OnBadLine onBad);

// The device terminal's import: a source chosen in the file box (starting in the working folder) converted
// into tab.txt, read into the table and shown in grid rows 1 to 499. False when the box is cancelled, the
// source cannot be read, a line is bad (message 569 and the line), tab.txt cannot be written (message 597) or
// the table is refused (its own message).
bool importTableFile(const shell::Services& services, const messages::MessageTable& messages, GaugeTable& table,
                     TableGrid& grid);

// Reads tab.txt into the table: missing counts as loaded, as the terminal has always taken it.
LevelTable::LoadResult loadTabFile(const platform::WorkFolder& folder, GaugeTable& table);

}  // namespace tableImport
}  // namespace tanks
