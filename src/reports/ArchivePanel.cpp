/*
 * Answers the panel's questions from the arguments alone and keeps no state between calls; only
 * NumberedList's read() and save() touch files. For a numbered list, padded() brings the typed
 * number to the form match() searches for, description() gives the text to edit, and edited()
 * returns the new list for save(). The group functions belong together as well: groupOnLeave()
 * relies on the item positions that groupItemsOnEnter() lays out.
 */
#include "reports/ArchivePanel.h"

#include "platform/TextFile.h"
#include "shell/StartupFiles.h"

namespace reports::panel {

namespace {

QDate firstOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }

}  // namespace

Period periodPreset(int preset, const QDate& today, const Period& current) {
    // Going back by the day of the month lands on the last day of the month before, whatever its
    // length: 15 March 2024 less 15 days is 29 February.
    const QDate lastOfPrevious = today.addDays(-today.day());
    const QDate firstOfPrevious = firstOfMonth(lastOfPrevious);
    switch (preset) {
    case FromLastMonth: return {firstOfPrevious, today, {}};
    case FromThisMonth: return {firstOfMonth(today), today, {}};
    case Yesterday: return {today.addDays(-1), today.addDays(-1), {}};
    case LastMonth: return {firstOfPrevious, lastOfPrevious, {}};
    case LastQuarter: {
        // The calendar quarter before the one `today` lies in.
        const int thisQuarter = (today.month() - 1) / 3 + 1;
        // In the first quarter this wraps into the year before: February 2024 gives quarter 4 of
        // 2023, from 1 October to 31 December, with the text "2023Q4".
        const int quarter = thisQuarter == 1 ? 4 : thisQuarter - 1;
        const int year = thisQuarter == 1 ? today.year() - 1 : today.year();
        const QDate from(year, (quarter - 1) * 3 + 1, 1);
        return {from, from.addMonths(3).addDays(-1), QStringLiteral("%1Q%2").arg(year).arg(quarter)};
    }
    case LastYear: {
        const int year = today.year() - 1;
        return {QDate(year, 1, 1), QDate(year, 12, 31), QStringLiteral("%1FY").arg(year)};
    }
    case CustomDates: return {current.from, current.to, customPeriodText(current.from, current.to)};
    // The blank item and any unknown index change nothing.
    default: return current;
    }
}

// The year of `to` does not appear: 20 December 2023 to 10 January 2024 gives "202312200110".
QString customPeriodText(const QDate& from, const QDate& to) {
    return from.toString(QStringLiteral("yyyyMMdd")) + to.toString(QStringLiteral("MMdd"));
}


QStringList groupItemsOnEnter(const platform::Result<QStringList>& names, const QStringList& current,
                              const QString& cycleText, const QString& noneText) {
    if (!names.ok()) {
        QStringList items = current;
        items << noneText;
        return items;
    }
    QStringList groups = names.value();
    // Only the names are sorted, so the empty item stays at index 0 and the cycle item at index 1.
    shell::sortByText(groups);
    QStringList items{QString()};
    if (!cycleText.isEmpty()) items << cycleText;
    items << groups;
    return items;
}

GroupChoice groupOnLeave(const QString& text, int index, const QString& cycleText, const QString& noneText) {
    // The text is tested before the index, because after a failed read this item can stand at any
    // position.
    if (text == noneText) return {-1, false};
    // The driver box passes an empty cycleText; without the first test its empty item would count
    // as the cycle choice.
    if (!cycleText.isEmpty() && text == cycleText) return {1, true};
    if (index != 0) return {index, false};
    return {-1, false};
}

QString NumberedList::padded(const QString& typed) const {
    const QString t = typed.trimmed();
    if (t.isEmpty()) return {};
    // With width 3, "7" becomes "007"; a longer entry such as "1234" is not cut.
    return t.rightJustified(width, QLatin1Char('0'));
}

int NumberedList::match(const QStringList& items, const QString& number) const {
    if (number.isEmpty()) return -1;
    // The comma makes the whole number count: "12" must not find "123,...".
    const QString key = number + QLatin1Char(',');
    for (int i = 0; i < items.size(); ++i)
        if (items[i].startsWith(key)) return i;
    return -1;
}

QString NumberedList::description(const QString& item) const { return item.mid(width + 1, 100); }

// Works on its own copy of the list. Without a valid selection the answer is appended with no look
// for an equal number, so match() has to be asked first to avoid a duplicate. The box gets the
// item's text, not its index, since sorting may move it.
QStringList NumberedList::edited(QStringList items, int selected, const QString& number, const QString& answer,
                                 QString* selectedText) const {
    const bool hasSelection = selected >= 0 && selected < items.size();
    if (answer.isEmpty()) {
        if (hasSelection) items.removeAt(selected);
        if (selectedText) selectedText->clear();
    } else {
        const QString item = number + QLatin1Char(',') + answer;
        if (hasSelection)
            items[selected] = item;
        else
            items << item;
        if (selectedText) *selectedText = item;
    }
    shell::sortByText(items);
    return items;
}

platform::Result<QStringList> NumberedList::read(const platform::WorkFolder& folder) const {
    return platform::text::readLines(folder.find(fileName), shell::kRegistryLargestFile);
}

platform::Status NumberedList::save(const platform::WorkFolder& folder, const QStringList& items) const {
    return platform::text::rewriteLines(folder.find(fileName), items);
}

// ReportMode's defaults are the chronological report, so each case sets only what differs from it.
ReportMode reportMode(ReportButton button) {
    using archive::ReportKind;
    switch (button) {
    case ReportButton::LastData: {
        ReportMode m;
        m.setsModes = false;
        m.kind = ReportKind::LastData;
        m.wizardEnabled = false;
        m.archive = ReportArchive::LastBatch;
        return m;
    }
    case ReportButton::Chronological: return {};
    case ReportButton::Export: {
        ReportMode m;
        m.wizardEnabled = false;
        return m;
    }
    case ReportButton::Averages: {
        ReportMode m;
        m.averages = true;
        m.chronological = false;
        return m;
    }
    case ReportButton::DailyTotals: {
        ReportMode m;
        m.loadUnload = true;
        m.wizardEnabled = false;
        return m;
    }
    }
    // Reached only by a value outside the enumeration, which gets the chronological defaults.
    return {};
}

}  // namespace reports::panel
