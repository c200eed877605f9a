#pragma once

#include "platform/Result.h"

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtCore/QStringView>

// The record editor's rules, without widgets: the fields it takes from a line of the consumption-averages report,
// the distance and consumption it recomputes while the counter is typed, and the archive line it writes back.
namespace reports::editor {

// One row of the editor (previous, current or next refuelling), as its fields show it.
struct Row {
    QString date;        // current row: " dd/mm/yyyy hh:mm" (the field's mask); other rows: " dd/mm/yyyy hh-mm"
    QString driver;      // four digits
    QString counter;     // six digits
    QString litres;      // " LLLL.dd"
    QString distance;    // "  dddd", "     ^  " or blanks
    QString kmPerLitre;  // the report's consumption text, trimmed
    QString perUnit;     // the same at opening; recomputed for the current and next rows
};

// Columns of an averages report line (1-based): 3-12 date, 14-18 time, 20-23 driver, 30-35 counter, 36 the
// "counter changed" mark, 40-47 litres, 50-55 distance, 58-65 consumption, 91-93 job.
Row currentRow(QStringView reportLine);
Row neighbourRow(QStringView reportLine);
// `SelectedRecordKey`: "hh,mm,yyyyMMdd", the layout of columns 29-42 of an archive line.
QString recordKey(QStringView reportLine);
QString jobText(QStringView reportLine);
// Column 36 holds "*": the counter of this refuelling was corrected before.
bool counterMarked(QStringView reportLine);

// What the consumption fields show after a change of the counter or the litres.
struct Consumption {
    QString distance, kmPerLitre, perUnit;
    QString nextDistance, nextKmPerLitre, nextPerUnit;
};
struct RecomputeInput {
    Row previous, current, next;  // previous and next may be empty rows (no such refuelling in the report)
    bool litresPer100 = false;    // the report's consumption column shows litres per 100 km
    QString decimalSeparator = QStringLiteral(".");
};
Consumption recompute(const RecomputeInput& in);

// The editor's fields as they stand at "Salva".
struct EditedFields {
    QString date;     // " dd/mm/yyyy hh:mm"
    QString driver;
    QString counter;
    QString litres;   // " LLLL.dd"
    QString vehicle;  // "0000": keep the line's vehicle
    QString job;
    bool allFields = false;  // "Modifica" was used: every field is written, not only the counter
};

enum class EditError { None, BadDate, BadLength, Blank };
struct EditedLine {
    EditError error = EditError::None;
    QByteArray line;            // the new 46 characters
    bool vehicleChanged = false;
    QString oldVehicle, newVehicle;
};
// The archive line `original` (46 characters) with the edited fields written over it.
EditedLine editLine(const QByteArray& original, const EditedFields& fields);

// Columns 29-42 of an archive line.
inline QByteArray archiveKey(const QByteArray& line) { return line.mid(28, 14); }

}  // namespace reports::editor
