/*
 * Checks the decisions behind a report panel as plain functions: dates from a preset, items for
 * the choice boxes, numbered lists, and the mode each report button selects. Inputs go in as
 * values, including today's date and the items already shown, so most cases need neither a clock
 * nor files. Only the list editor test works in a folder, where it saves edited items and reads
 * them back. Lists that cannot be read are passed in as failed results, which must leave the shown
 * items in place.
 */
#include "reports/ArchivePanel.h"

#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using namespace reports::panel;

namespace {

// One row: the preset, the day taken as today, and the dates and period text expected from it.
struct PresetCase {
    const char* name;
    int preset;
    QDate today, from, to;
    const char* text;
};

// Rows sit on calendar edges: a quarter in February falls back into the previous year, and last
// month in March 2024 ends on the 29th. The custom text joins the full start date and the end's
// month and day, so 2023-01-15 to 2024-03-10 gives 20230115 followed by 0310.
const PresetCase kPresets[] = {
    {"quarter in August", LastQuarter, {2024, 8, 15}, {2024, 4, 1}, {2024, 6, 30}, "2024Q2"},
    {"quarter in November", LastQuarter, {2024, 11, 2}, {2024, 7, 1}, {2024, 9, 30}, "2024Q3"},
    {"quarter in February", LastQuarter, {2024, 2, 10}, {2023, 10, 1}, {2023, 12, 31}, "2023Q4"},
    {"quarter in May", LastQuarter, {2024, 5, 31}, {2024, 1, 1}, {2024, 3, 31}, "2024Q1"},
    {"from last month, end of March", FromLastMonth, {2024, 3, 31}, {2024, 2, 1}, {2024, 3, 31}, ""},
    {"from this month", FromThisMonth, {2024, 3, 31}, {2024, 3, 1}, {2024, 3, 31}, ""},
    {"yesterday over new year", Yesterday, {2024, 1, 1}, {2023, 12, 31}, {2023, 12, 31}, ""},
    {"last month, leap February", LastMonth, {2024, 3, 1}, {2024, 2, 1}, {2024, 2, 29}, ""},
    {"last month in January", LastMonth, {2024, 1, 20}, {2023, 12, 1}, {2023, 12, 31}, ""},
    {"last year", LastYear, {2024, 8, 15}, {2023, 1, 1}, {2023, 12, 31}, "2023FY"},
    {"custom dates", CustomDates, {2024, 8, 15}, {2023, 1, 15}, {2024, 3, 10}, "202301150310"},
    {"blank item keeps all", BlankItem, {2024, 8, 15}, {2023, 1, 15}, {2024, 3, 10}, "2024Q2"},
};

}  // namespace

TEST(ArchivePanel, PeriodPresetsOnFixedDates) {
    // The shown period already has a text, so the rows expecting an empty one prove that the
    // preset clears it. The custom and blank rows take their dates from here.
    const Period shown{{2023, 1, 15}, {2024, 3, 10}, QStringLiteral("2024Q2")};
    for (const auto& c : kPresets) {
        SCOPED_TRACE(c.name);
        const Period p = periodPreset(c.preset, c.today, shown);
        EXPECT_EQ(p.from, c.from);
        EXPECT_EQ(p.to, c.to);
        EXPECT_EQ(p.text, QString::fromLatin1(c.text));
    }
}

TEST(ArchivePanel, GroupBoxesCycleAndNone) {
    const QString cycle = QStringLiteral("<Cicla tutti i gruppi>"), none = QStringLiteral("<nessuno>");
    // The groups come back sorted, behind an empty item and the cycle entry.
    const QStringList items = groupItemsOnEnter(QStringList{"SQUADRA B", "CANTIERE", "SQUADRA A"}, {}, cycle, none);
    EXPECT_EQ(items, QStringList({"", cycle, "CANTIERE", "SQUADRA A", "SQUADRA B"}));
    // A list that cannot be read: the items stay and "<nessuno>" comes once more at every entry.
    const platform::Result<QStringList> missing = platform::failure(platform::Fault::FileMissing, "gruppi.txt");
    EXPECT_EQ(groupItemsOnEnter(missing, {"", none}, cycle, none), QStringList({"", none, none}));

    // An index of -1 means that no group is kept, which holds for both the empty item and the
    // "none" entry. The driver box has no cycle entry and passes an empty cycleText; its last row
    // makes sure that an empty choice is not then mistaken for the cycle.
    struct LeaveCase {
        const char* name;
        QString text;
        int index;
        QString cycleText;
        int keptIndex;
        bool cycleOn;
    };
    const LeaveCase leaves[] = {
        {"cycle", cycle, 1, cycle, 1, true},
        {"a group", "CANTIERE", 2, cycle, 2, false},
        {"the empty item", "", 0, cycle, -1, false},
        {"none", none, 1, cycle, -1, false},
        {"driver box, group", "SQUADRA A", 1, {}, 1, false},
        {"driver box, empty item", "", 0, {}, -1, false},
    };
    for (const auto& c : leaves) {
        SCOPED_TRACE(c.name);
        const GroupChoice g = groupOnLeave(c.text, c.index, c.cycleText, none);
        EXPECT_EQ(g.index, c.keptIndex);
        EXPECT_EQ(g.cycle, c.cycleOn);
    }
}

TEST(ArchivePanel, ChoiceItemsAreCutSortedAndFiltered) {
    // Padding to 45 characters puts the group at column 45, outside the part offered as a choice.
    // The offered items also lose the padding.
    const QString rossi = QStringLiteral("0012,MARIO ROSSI").leftJustified(45) + QStringLiteral("SQUADRA A");
    const QString verdi = QStringLiteral("0003,LUCA VERDI").leftJustified(45) + QStringLiteral("SQUADRA B");
    const QStringList registry{rossi, verdi};
    EXPECT_EQ(registryChoiceItems(registry, {}, {}), QStringList({"", "0003,LUCA VERDI", "0012,MARIO ROSSI"}));
    // The filter ignores case, and the empty item stays on top even when nothing matches.
    EXPECT_EQ(registryChoiceItems(registry, {}, "rossi"), QStringList({"", "0012,MARIO ROSSI"}));
    // The group beyond column 45 is not searched.
    EXPECT_EQ(registryChoiceItems(registry, {}, "SQUADRA"), QStringList({""}));
    const platform::Result<QStringList> missing = platform::failure(platform::Fault::FileMissing, "auto.txt");
    // When the registry cannot be read, the old items stay unfiltered and another empty item is
    // put in front.
    EXPECT_EQ(registryChoiceItems(missing, {"", "0012,MARIO ROSSI"}, "x"), QStringList({"", "", "0012,MARIO ROSSI"}));
    EXPECT_EQ(chosenNumber("0012,MARIO ROSSI"), "0012");
}

TEST(ArchivePanel, JobAndPumpItemsMatchByTheirLeadingNumber) {
    const NumberedList pumps = NumberedList::pumps();
    const QStringList items{"01,Serbatoio 12, nord", "05,Benzina", "12,Gasolio"};
    // Pump numbers are trimmed and padded to two digits, job numbers to three, so "7" finds "007".
    // The match needs that padded form, as items are compared by their leading number.
    EXPECT_EQ(pumps.padded(" 5"), "05");
    EXPECT_EQ(pumps.match(items, pumps.padded("12")), 2);  // not the description of item 0
    EXPECT_EQ(pumps.match(items, pumps.padded("5")), 1);
    EXPECT_EQ(pumps.match(items, pumps.padded("7")), -1);
    // Blank input must find nothing, or an empty field would select some pump.
    EXPECT_EQ(pumps.match(items, pumps.padded("  ")), -1);
    const NumberedList jobs = NumberedList::jobs();
    EXPECT_EQ(jobs.match({"007,Cantiere nord"}, jobs.padded("7")), 0);
    EXPECT_EQ(jobs.description("007,Cantiere nord"), "Cantiere nord");
    // Only the first comma separates number and description; later ones belong to the description.
    EXPECT_EQ(pumps.description("03,Gasolio, deposito"), "Gasolio, deposito");
}

TEST(ArchivePanel, ListEditorRewritesTheListFile) {
    support::TestServices t;
    const NumberedList pumps = NumberedList::pumps();
    QString shown;
    // Index -1 adds an item, and the list is sorted again, so 03 lands before 05. A valid index
    // replaces that item instead. The last argument receives the item to show afterwards, which is
    // empty after a removal.
    QStringList items = pumps.edited({"05,Benzina"}, -1, "03", "Gasolio", &shown);
    EXPECT_EQ(items, QStringList({"03,Gasolio", "05,Benzina"}));
    EXPECT_EQ(shown, "03,Gasolio");
    items = pumps.edited(items, 0, "03", "Gasolio deposito", &shown);
    EXPECT_EQ(items, QStringList({"03,Gasolio deposito", "05,Benzina"}));
    ASSERT_TRUE(pumps.save(t.tmp.folder(), items).ok());
    // The file has one item per line, and each line ends in CR LF, the last one too. Reading it
    // back strips those endings.
    EXPECT_EQ(t.tmp.read("listapompe.txt"), QByteArray("03,Gasolio deposito\r\n05,Benzina\r\n"));
    // An empty answer removes the selected item, from the list and from the file.
    items = pumps.edited(items, 0, "03", QString(), &shown);
    EXPECT_TRUE(shown.isEmpty());
    ASSERT_TRUE(pumps.save(t.tmp.folder(), items).ok());
    EXPECT_EQ(t.tmp.read("listapompe.txt"), QByteArray("05,Benzina\r\n"));
    ASSERT_TRUE(pumps.read(t.tmp.folder()).ok());
    EXPECT_EQ(pumps.read(t.tmp.folder()).value(), QStringList({"05,Benzina"}));
}

// The last-data button leaves the mode flags alone, so only its kind and archive are checked. The
// other two set all three flags, and of the buttons tested only Averages enables the wizard.
TEST(ArchivePanel, ReportButtonsSetModesKindAndArchive) {
    using archive::ReportKind;
    const ReportMode last = reportMode(ReportButton::LastData);
    EXPECT_FALSE(last.setsModes);
    EXPECT_EQ(last.kind, ReportKind::LastData);
    EXPECT_EQ(last.archive, reports::ReportArchive::LastBatch);
    EXPECT_FALSE(last.wizardEnabled);
    const ReportMode medie = reportMode(ReportButton::Averages);
    EXPECT_TRUE(medie.averages && !medie.chronological && !medie.loadUnload && medie.wizardEnabled);
    EXPECT_EQ(medie.kind, ReportKind::Archive);
    const ReportMode daily = reportMode(ReportButton::DailyTotals);
    EXPECT_TRUE(!daily.averages && daily.chronological && daily.loadUnload && !daily.wizardEnabled);
    EXPECT_EQ(daily.archive, reports::ReportArchive::Cumulative);
}
