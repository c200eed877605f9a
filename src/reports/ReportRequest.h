#pragma once

#include "platform/AppendedFileReplacement.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QTime>

#include <array>

namespace reports {

// The archive a report reads: the cumulative archive, the last batch, or the extended archive of the pass devices.
enum class ReportArchive { Cumulative, LastBatch, Extended };
// Its name as the report shows it: "vireo.sav", "vireo.ult" or "vireo.sap".
QString archiveName(ReportArchive archive);

// Two-digit pump fields of the history panel (`MaskEditStoricoPompa`, `MaskEditStoricoPompaA`, mask "99;1; ",
// two blanks when empty). Setting the first field to a new text copies it into the second, as the panel's
// change handler does; setting the text it already shows leaves the second alone.
struct PumpFields {
    QString from = QStringLiteral("  ");
    QString to = QStringLiteral("  ");
    void setFrom(const QString& text) {
        if (text != from) setRange(text);
    }
    // Both fields to one pump, whatever they showed.
    void setRange(const QString& text) {
        from = text;
        to = text;
    }
};

// Everything the history panel hands to a report: the caller's archive and mode boxes and the filter
// controls' texts and selections, as shown (masked fields keep their blanks). The archive panel fills it;
// tests build it directly.
struct ReportRequest {
    ReportArchive archive = ReportArchive::Cumulative;

    // Mode boxes.
    bool chronological = true;   // CheckBoxCronologici
    bool averages = false;       // CheckBoxMedie
    bool loadUnload = false;     // CheckBoxCaricoescarico
    bool totalsOnly = false;     // CheckBoxSoloTotali
    bool everyPump = false;      // CheckBoxTutteLePompe "Ripeti per ogni n. pompa"
    bool xFilter = true;         // CheckBoxXfiltro "(X):"
    // CheckBoxSalvarif: export mode when not empty; the export file's path (its caption).
    QString exportFile;

    // Filter fields.
    QString vehicleFrom = QStringLiteral("    ");  // MaskEditDalMezzo
    QString vehicleTo = QStringLiteral("    ");    // MaskEditAlMezzo
    QString driver = QStringLiteral("    ");       // MaskEditFiltraAutista
    QString job = QStringLiteral("   ");           // MaskEditStoricoCommessa
    int productIndex = 0;                          // ComboBoxFiltraProdotto: 0 all, 1..7 product 0..6, -1 none
    QString productText;                           // that item's text
    QDate fromDate, toDate;                        // DateTimePickerStoricoDal / Al
    QTime fromTime, toTime;                        // DateTimePickerStoricoOraDal / OraAl
    PumpFields pumps;
    // MaskEditTotIniziale: the pump's totaliser at 23:59 of the day before the period (daily totals).
    QString startTotaliser = QStringLiteral("00000000");

    // ComboBoxGruppo: its items (the empty item, "<Cicla tutti i gruppi>", then the groups), the selected index
    // (-1 none), and `GroupCycle`.
    QStringList groupItems;
    int groupIndex = -1;
    bool groupCycle = false;
    // ComboBoxGruppoAutisti: the selected item's text, when an item is selected.
    bool driverGroupSelected = false;
    QString driverGroup;

    bool jobNamesShown = true;   // ComboBoxCommessa visible
    QString windowCaption;       // the main window's caption, in the report's third line
};

// How the pump fields are to be left after the report.
enum class PumpFieldsAfter {
    AsLeft,        // as the last sub-report set them
    Cleared,       // repeat per pump: field emptied and enabled, pump list disabled
    LockedToPump,  // single-pump mode: field shows that pump, field and pump list disabled
};

// What a report leaves for its caller besides the report window's lines and the files.
struct ReportOutcome {
    bool ran = false;                 // the sub-reports ran (archive and report.csv were opened)
    double grandTotal = 0.0;
    std::array<double, 6> lastReportTotals{};  // `LastReportTotals`
    int groupIndex = -1;              // ComboBoxGruppo's selection afterwards
    PumpFields pumps;                 // the pump fields afterwards
    PumpFieldsAfter pumpFieldsAfter = PumpFieldsAfter::AsLeft;
    bool periodTextCleared = false;   // an averages report selected a record: `ReportPeriodText` is emptied
    // Litres correction: newsav.txt holds every line it should, none refused and nothing failed.
    bool correctedArchiveComplete = false;
    qint64 correctedBytes = 0;        // newsav.txt's size when it was closed
    platform::AppendedFileMark correctedFrom;  // vireo.sav as the read that made newsav.txt took it
    int correctionsRefused = 0;       // records whose corrected litres would not fit the field (kept unchanged)
    // Export mode: the export file and vireo.tmp were written whole; the archive may be replaced.
    bool exportReady = false;
    QString keptArchivePath;          // vireo.tmp
    bool archiveReplaced = false;     // the user said Yes and vireo.sav now holds only the records not exported
};

}  // namespace reports
