#pragma once

#include "platform/Result.h"
#include "platform/WorkFolder.h"

#include <QtCore/QFile>

#include <QtCore/QSet>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <optional>

namespace external {

// The import batch file of a chosen foreign file: its extension replaced by ".vir" in its own folder, ".vir"
// appended when it has none; a dot in a folder name never moves it elsewhere.
QString importBatchPath(const QString& chosenPath);
// The name a run's batch takes: `importBatchPath`, or where anything stands there already (the file an
// export-and-delete moved records into, the chosen file itself, an earlier run's batch) the first free
// "<name>_<n>.vir" from n = 2, since the import never replaces a file it did not write. Nothing when none is free.
std::optional<QString> freeImportBatchPath(const QString& chosenPath);

// The converted file of a chosen foreign file: the chosen name with "_" after it.
QString convertedFilePath(const QString& chosenPath);
// Makes the converted file, open in `file`: at `convertedFilePath`, or where anything stands there already (the user's
// own file, an earlier run's conversion) at the first free "<chosen>_<n>" from n = 2, made by this open, since the
// import never replaces a file it did not write. The failure names the file and the reason (none free up to 999).
platform::Status createConvertedFile(const QString& chosenPath, QFile& file);

// A converted line split into its six fields with the import's rules (a blank between adjacent ";", the plate
// padded to 7 and kept as it is otherwise, km cut to its last 6 of up to 11 characters and zero-padded, litres
// with their hundredths).
struct ConvertedLine {
    QString date, time, pump, plate, km;
    QString litres;      // "LLLL.dd"
    qint64 hundredths = 0;
};
// ZeroLitres is no refuelling, skipped without a word; LitresNotANumber (a sign, a letter, a blank among the digits)
// is a damaged line, told as every other one.
enum class ConvertedLineFault { None, NotSixFields, BadPump, ZeroLitres, PlateTooLong, LitresPastRange, LitresNotANumber };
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

inline const QString kImportLitresFile = QStringLiteral("IMPORTLIT.TMP");
constexpr int kFirstExternalVehicle = 9000;
// The most an external file holds, the one the user chooses to convert and the batch made from it: a line a
// refuelling of some 50 to 100 bytes, 16 MiB some 200,000 of them.
constexpr qint64 kExternalLargestFile = 16 << 20;

// The vehicles of auto.txt as the import looks plates up: each line whose fifth character is "," gives its
// number and the first 20 characters of its name, in the file's order.
class VehicleLookup {
public:
    explicit VehicleLookup(const QStringList& registryLines);
    // The number of the first vehicle whose name begins with `plate` (letter case included).
    std::optional<QString> find(const QString& plate) const;
    // A number for a new vehicle: from 9000 up, skipping those the registry or this run already use, so the
    // registry never gets a number twice. Nothing when 9999 is passed.
    std::optional<int> takeNewNumber();

private:
    struct Entry {
        QString number, name;
    };
    QList<Entry> m_entries;
    QSet<int> m_used;
    int m_next = kFirstExternalVehicle;
};

// Turns the converted file `convertedPath` into the import batch (the chosen file's free ".vir"), VIREO.ULT and IMPORTLIT.TMP, and
// adds a vehicle to auto.txt for every plate that the registry lacks. Every file is opened before any line is
// read, VIREO.ULT (emptied) last; the batch and IMPORTLIT.TMP replace their old files when the run ends, also
// after an Abort.
struct BatchQuestions {
    std::function<void(const QString& shownLine)> badLine;      // refused, the run goes on
    std::function<bool(const QString& pumpField)> skipBadPump;  // a wrong pump after the first: false aborts
};
struct BatchResult {
    enum Outcome { Made, Aborted, Failed } outcome = Made;
    int records = 0;
    int missing = 0;  // plates that were not in the registry
    QString batch;    // the batch file the run wrote (see `freeImportBatchPath`)
    QString file;     // the file that failed, as a message names it
    QString detail;   // for the log
};
BatchResult makeImportBatch(const platform::WorkFolder& folder, const QString& chosenPath, const QString& convertedPath,
                            const BatchQuestions& q);

// Appends the batch's records to VIREO.SAV, handing a refuelling of a vehicle that carries a mobile tank to the
// tank register as a delivery into that tank (tostoricocistdec.txt). Lines of the wrong length go to `badLine`
// and are left out. Both files open before anything is written.
struct AppendResult {
    bool ok = true;
    int appended = 0;
    QString file;
    QString detail;
};
AppendResult appendBatchToArchive(const platform::WorkFolder& folder, const QString& batchPath,
                                  const QStringList& mobileTankList,
                                  const std::function<void(const QString& line)>& badLine);

}  // namespace external
