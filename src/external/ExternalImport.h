#pragma once

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <optional>

namespace external {

// The import batch file of a chosen foreign file: its extension replaced by ".vir" in its own folder, ".vir"
// appended when it has none; a dot in a folder name never moves it elsewhere.
QString importBatchPath(const QString& chosenPath);

// A converted line split into its six fields with the import's rules (a blank between adjacent ";", the plate
// padded to 7 and kept as it is otherwise, km cut to its last 6 of up to 11 characters and zero-padded, litres
// with their hundredths).
struct ConvertedLine {
    QString date, time, pump, plate, km;
    QString litres;      // "LLLL.dd"
    qint64 hundredths = 0;
};
enum class ConvertedLineFault { None, NotSixFields, BadPump, ZeroLitres, PlateTooLong };
struct ConvertedLineResult {
    ConvertedLineFault fault = ConvertedLineFault::None;
    QString shownLine;   // the line as messages show it
    ConvertedLine line;
};
ConvertedLineResult parseConvertedLine(const QString& text);

// The archive line of an imported refuelling (driver "0000", code "000").
QString importedRecordLine(const ConvertedLine& line, const QString& vehicle);
// The auto.txt line of a vehicle made for an unregistered plate (105 characters for plates up to 14).
QString externalVehicleLine(int number, const QString& plate);

}  // namespace external
