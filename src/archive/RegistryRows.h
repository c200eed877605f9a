#pragma once

#include "archive/RegistryLine.h"

#include <QtCore/QList>
#include <QtCore/QString>
#include <QtCore/QStringList>

namespace messages {
class MessageTable;
}

namespace archive {

// One row of the registry editor's grid as the user sees it: number, name, group, tag, counter type, mark.
struct RegistryRow {
    QString number;
    QString name;
    QString group;
    QString tag;
    QString counter;
    QString mark;

    // The grid row of a registry line: every field without the blanks around it; counter type and mark as
    // they stand.
    static RegistryRow fromLine(const RegistryLine& line);
    bool isEmpty() const { return number.isEmpty() && name.isEmpty() && group.isEmpty() && tag.isEmpty() &&
                                  counter.isEmpty() && mark.isEmpty(); }
    friend bool operator==(const RegistryRow&, const RegistryRow&) = default;
};

// What saving the grid writes, and what it changes in the grid.
struct RegistrySavePlan {
    QList<RegistryRow> rows;       // the grid after the save: names and groups cut, numbers zero-padded
    QStringList registryLines;     // auto.txt / auti.txt, sorted
    QStringList rowLines;          // the registry line of each row, in grid order (empty for a row left out)
    QStringList legacyLines;       // automezzi.txt / autisti.txt, grid order
    QStringList duplicates;        // the four-digit number of every extra line of a number in use
    int lastInvalidRow = -1;       // the last row left out (number 0, not a number or above 9999), or -1
};

// Builds the save from the grid rows. A row whose number is not 1..9999 is left out (its tag cell shows
// "0" when the tag is not a number above 0); every other row becomes a registry line and a legacy line.
RegistrySavePlan planRegistrySave(QList<RegistryRow> rows);

// "Nuovo": a single row without a number becomes 0001; otherwise a row numbered after the last one is added.
// Returns the index of the row filled.
int addNewRow(QList<RegistryRow>& rows);

// One accepted line of a CSV import: "number;name[;group]".
struct CsvRegistryEntry {
    int number = 0;
    QString name;
    QString group;
    friend bool operator==(const CsvRegistryEntry&, const CsvRegistryEntry&) = default;
};
// The line as the import reads it: runs of ";" count as one separator, leading ones are skipped; fewer than
// two fields or a first field that is not a number from 1 to 9,999 gives nothing.
std::optional<CsvRegistryEntry> parseCsvRegistryLine(QString line);
// Adds an imported entry to the grid as "Nuovo" does; returns the row's index.
int addImportedRow(QList<RegistryRow>& rows, const CsvRegistryEntry& entry);

// The listing of the grid for the report window, heading included.
QStringList registryListing(const QList<RegistryRow>& rows, RegistryKind kind, const messages::MessageTable& m,
                            const QString& titleLine);

// The counter-type chooser: its items, the code each writes and the item a code opens on.
QStringList counterTypeItems();
QString counterTypeCode(int item);
int counterTypeItem(const QString& code);

}  // namespace archive
