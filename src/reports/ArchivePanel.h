#pragma once

#include "archive/RegistryChoice.h"

#include "archive/ReportState.h"
#include "platform/Result.h"
#include "platform/WorkFolder.h"
#include "reports/ReportRequest.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QStringList>

// The rules of the history panel of the main window, without widgets: the period presets, the choice lists of
// vehicles, drivers and groups, the job and pump lists with their files, and the report modes of its buttons.
// The main window reads its controls, asks these rules and shows the answer.
namespace reports::panel {

// The period of the date boxes and `ReportPeriodText`.
struct Period {
    QDate from, to;
    QString text;
};

// Items of `ComboBoxPeriodo`.
enum PeriodPreset {
    FromLastMonth = 0,
    FromThisMonth = 1,
    Yesterday = 2,
    LastMonth = 3,
    LastQuarter = 4,
    LastYear = 5,
    CustomDates = 6,
    BlankItem = 7,
};

// The period a preset gives on `today`; `current` is what the date boxes and the text hold now (kept where the
// preset leaves them alone).
Period periodPreset(int preset, const QDate& today, const Period& current);
// The text of custom dates: From as yyyyMMdd, then To's month and day (twelve digits).
QString customPeriodText(const QDate& from, const QDate& to);

// The vehicle and driver choice boxes (shared with the manual entry of external refuellings).
using archive::chosenNumber;
using archive::registryChoiceItems;

// Group boxes. On entering: the empty item, `cycleText` (vehicle groups only; empty for drivers), then the
// group names sorted; when the list cannot be read the box keeps `current` and gets `noneText` once more.
QStringList groupItemsOnEnter(const platform::Result<QStringList>& names, const QStringList& current,
                              const QString& cycleText, const QString& noneText);
struct GroupChoice {
    int index = -1;      // the selection the box keeps (-1: none, all groups)
    bool cycle = false;  // `CycleAllGroups`
};
// On leaving: `text` is the selected text, `index` the selected index. `cycleText` empty for the driver box.
GroupChoice groupOnLeave(const QString& text, int index, const QString& cycleText, const QString& noneText);

// Job and pump lists: items "NNN,description" (jobs, three digits) or "NN,description" (pumps, two digits).
struct NumberedList {
    QString fileName;  // commesse.txt or listapompe.txt
    int width;         // digits of the number

    static NumberedList jobs() { return {QStringLiteral("commesse.txt"), 3}; }
    static NumberedList pumps() { return {QStringLiteral("listapompe.txt"), 2}; }

    // The typed number padded with leading zeros to the width; empty when nothing is typed.
    QString padded(const QString& typed) const;
    // The item whose leading number is `padded` (first in list order), or -1. Only the number before the first
    // comma counts, never digits found elsewhere in a description.
    int match(const QStringList& items, const QString& padded) const;
    // The description an item offers to the editor (after the number and the comma, at most 100 characters).
    QString description(const QString& item) const;
    // The items after the editor's answer: empty removes the selected item, otherwise it replaces it or is
    // added; sorted. `selectedText` tells what the box shows afterwards.
    QStringList edited(QStringList items, int selected, const QString& padded, const QString& answer,
                       QString* selectedText) const;

    // The file's lines; an error when it cannot be read (missing).
    platform::Result<QStringList> read(const platform::WorkFolder& folder) const;
    // The items, replacing the file.
    platform::Status save(const platform::WorkFolder& folder, const QStringList& items) const;
};

// The highest job number the archive code can carry.
inline constexpr int kMaxJob = 127;

// The report buttons of the panel and what each sets before `BuildReport`.
// Export: the chronological list of "Cancella dati da storico", which the wizard must not correct.
enum class ReportButton { LastData, Chronological, Averages, DailyTotals, Export };
struct ReportMode {
    bool setsModes = true;  // "Ultimi Dati Acquisiti" keeps the mode last chosen
    bool averages = false, chronological = true, loadUnload = false;
    archive::ReportKind kind = archive::ReportKind::Archive;
    bool wizardEnabled = true;
    ReportArchive archive = ReportArchive::Cumulative;
};
ReportMode reportMode(ReportButton button);

// The day-before date shown after "Totalizzatore alle 23.59 del".
inline QDate dailyTotaliserDay(const QDate& from) { return from.addDays(-1); }

}  // namespace reports::panel
