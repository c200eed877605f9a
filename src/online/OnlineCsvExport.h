#pragma once

#include "online/VireoCsvLine.h"
#include "shell/Services.h"

#include <QtCore/QString>

#include <functional>

namespace online {

// The refuelling CSV export: every line that the online downloads stored in rifoonline.dat becomes a line of
// VIREO.CSV (appended, never rewritten), and rifoonline.dat is deleted once VIREO.CSV holds them. While
// converting it watches each pump's meter total, and warns when one fell back towards zero between two lines
// of the same pump that name a driver or a vehicle.
//
// rifoonline.dat stays (and the failure is logged) when VIREO.CSV could not be written whole, so the records
// are converted again by the next run instead of being lost.
struct CsvExportOptions {
    CsvConversionRules rules;
    // The warning's text after "(<resets>) P: <pumps> "; its box is shown through `warn`, none when empty.
    QString warningText;
    std::function<void(const QString& text)> warn;
};

class OnlineCsvExport {
public:
    static inline const QString kInput = QStringLiteral("rifoonline.dat");
    static inline const QString kOutput = QStringLiteral("VIREO.CSV");
    // rifoonline.dat holds the replies of the downloads since the last export, a line of at most 251 bytes a
    // refuelling: 32 MiB is some 130,000 refuellings. A larger file is none the downloads stored: refused unread,
    // told, left as it is.
    static constexpr qint64 kLargestInput = 32 << 20;

    explicit OnlineCsvExport(const shell::Services& services) : m_services(services) {}

    // The main program's export: message 729 in a box, whatever the program argument says.
    static CsvExportOptions mainProgram(const QString& message729, platform::Dialogs& dialogs);

    // One run over rifoonline.dat. Returns the number of lines written to VIREO.CSV.
    int run(const CsvExportOptions& options);

private:
    const shell::Services& m_services;
};

}  // namespace online
