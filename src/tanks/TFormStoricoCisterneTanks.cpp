// The tank register window's period, tank names and CSV export.
#include "tanks/TFormStoricoCisterne.h"

#include "platform/SharedFileEdit.h"
#include "tanks/RegisterCsv.h"
#include "tanks/RegisterPeriod.h"
#include "tanks/TFormStoricoCisterneParts.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>
#include <optional>

using namespace tanks;
using namespace registerWindow;

// An entry of the list that has no preset range leaves both dates as they are; the movements are
// loaded again in either case.
void TFormStoricoCisterne::ComboBoxPeriodoChange() {
    if (const auto p = period::preset(m_periodList->currentIndex(), m_ctx.services.clock.now().date()))
        setPeriod(p->from, p->to);
    LoadTankMovements();
}

void TFormStoricoCisterne::startDateChanged() {
    // The period rule gets the new start and today's date and returns both ends, so the end shown
    // may move as well. The choice then goes to ByHand, as the dates no longer come from a preset.
    const auto p = period::startChanged(m_from->date(), m_ctx.services.clock.now().date());
    setPeriod(p.from, p.to);
    LoadTankMovements();
    selectPeriodEntry(period::ByHand);
}

void TFormStoricoCisterne::endDateChanged() {
    const auto p = period::endChanged({m_from->date(), m_to->date()}, m_ctx.services.clock.now().date());
    setPeriod(p.from, p.to);
    selectPeriodEntry(period::ByHand);
    LoadTankMovements();
}

// Refills the list from m_names and leaves nothing selected. A caller that wants an entry selected
// has to do so afterwards.
void TFormStoricoCisterne::showNames() {
    const bool was = m_quiet;
    m_quiet = true;
    m_tanks->clear();
    m_tanks->addItems(m_names.entries());
    m_tanks->setCurrentIndex(-1);
    m_quiet = was;
}

void TFormStoricoCisterne::ComboBoxListaCisterneChange() {
    const QString text = m_tanks->currentText();
    if (text.left(2) == m_tankField->text()) return;
    // The field is set before any index is changed: if selecting the entry found below brings
    // another call, its first two characters equal the field and the test above ends it.
    m_tankField->setText(text.left(2));
    const QString key = TankNames::twoDigitKey(m_tankField->text());
    if (key.isEmpty()) {
        m_tanks->setCurrentIndex(-1);
        return;
    }
    const int found = m_names.indexOf(key);
    if (found >= 0) {
        m_tanks->setCurrentIndex(found);
        pumpsOfTank(key);
        LoadTankMovements();
    } else {
        // A number without a name is still a valid tank to look at: its movements are loaded, only
        // the pump list is emptied.
        m_tanks->setCurrentIndex(-1);
        m_pumps->clear();
        LoadTankMovements();
        m_grid->scrollToTop();
    }
    setButtons(1, 0, 0, 0, 0);
}

// Tells the outcome of a save, at most one message each time: a failed write, else names kept in
// another place, else a number other than the one asked for. If 04 was asked for and 05 was given,
// the user learns of 05. A save that went as asked stays silent.
void TFormStoricoCisterne::tellSaved(const platform::Result<TankNames::Saved>& saved, const QString& number) {
    auto& dialogs = m_ctx.services.dialogs;
    if (!saved.ok()) {
        dialogs.showMessage(m_ctx.messages.text(kWriteFailed) + QLatin1Char(' ') + saved.error().detail);
        return;
    }
    if (!saved.value().keptElsewhere.isEmpty())
        dialogs.showMessage(platform::keptElsewhereMessage(QLatin1String(TankNames::kFileName), saved.value().keptElsewhere));
    else if (saved.value().number != TankNames::twoDigitKey(number))
        dialogs.showMessage(QStringLiteral("Il numero %1 e' stato dato nel frattempo da un'altra postazione: la cisterna e' "
                                           "memorizzata con il numero %2.")
                                .arg(TankNames::twoDigitKey(number), saved.value().number));
}

void TFormStoricoCisterne::SpeedButtonAggiungiCisternaClick() {
    const QString number = m_names.proposedNumber();
    // With no number to propose, nothing can be added.
    if (number.isEmpty()) return;
    const auto answer = m_ctx.services.dialogs.inputQuery(
        m_ctx.messages.text(kEditName), m_ctx.messages.text(kNamePrompt) + number + QLatin1Char(':'), QString());
    if (!answer || answer->isEmpty()) return;
    tellSaved(m_names.set(number, *answer), number);
    // The list is rebuilt even after a failed save, so that it shows what m_names holds.
    showNames();
}

void TFormStoricoCisterne::SpeedButtonModificaListaCisterneClick() {
    const QString key = TankNames::twoDigitKey(m_tankField->text());
    if (key.isEmpty()) return;
    const int found = m_names.indexOf(key);
    if (found < 0) return;
    m_tanks->setCurrentIndex(found);
    // An entry is the two-digit number, one separating character and the name, so the name starts
    // at position 3: "03 Nord" gives "Nord".
    const QString current = m_names.entries()[found].mid(3, 100);
    const auto answer = m_ctx.services.dialogs.inputQuery(
        m_ctx.messages.text(kEditName), m_ctx.messages.text(kNamePrompt) + key + QLatin1Char(':'), current);
    // Cancel, or OK on the name as shown (cut to 100 characters), changes no name: a longer one stays whole.
    if (!answer || *answer == current) return;
    // Emptying the name hides the entry through hide(), a different call from the remove() used
    // for deletion.
    if (answer->isEmpty()) {
        m_names.hide(key);
        showNames();
        return;
    }
    tellSaved(m_names.set(key, *answer), key);
    showNames();
    // showNames has cleared the selection, so the entry is looked up again, as its place may
    // differ after the change.
    m_tanks->setCurrentIndex(m_names.indexOf(key));
}

void TFormStoricoCisterne::SpeedButtonEliminaCisternaClick() {
    const QString ask = m_ctx.messages.text(kConfirmDelete);
    if (m_ctx.services.dialogs.messageBox(ask, ask, platform::Dialogs::OkCancel, platform::Dialogs::Question) !=
        platform::Dialogs::Ok)
        return;
    const QString key = TankNames::twoDigitKey(m_tankField->text());
    if (key.isEmpty()) return;
    const auto removed = m_names.remove(key);
    // A successful result without a number means that nothing was removed, so there is nothing to
    // tell or refresh.
    if (removed.ok() && removed.value().number.isEmpty()) return;
    tellSaved(removed, key);
    showNames();
    const bool was = m_quiet;
    m_quiet = true;
    // An empty list has no entry 0, so -1 is used there.
    m_tanks->setCurrentIndex(m_tanks->count() > 0 ? 0 : -1);
    m_quiet = was;
}

// Exports the grid's cells as they are shown, so the period, the separator and the cost format
// follow the screen. The blank row of an empty list is exported too, as empty cells.
void TFormStoricoCisterne::SpeedButtonExcelClick() {
    const QString separator = m_ctx.decimalSeparator();
    // No heading at all is distinct from an empty one: the value is set only when the setting is
    // "SI".
    std::optional<QString> heading;
    if (m_ctx.settings.intestazioneXLS == QLatin1String("SI")) heading = m_ctx.messages.text(kCsvHeader).trimmed();
    const QString tank = m_tanks->currentText();
    QList<QStringList> rows;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        auto cell = [this, r](int c) { return m_grid->item(r, c) ? m_grid->item(r, c)->text() : QString(); };
        QStringList cells;
        for (int c = 0; c < kColumns; ++c) cells.append(cell(c));
        rows.append(cells);
    }
    // The folder and the file name are joined as they are, so the setting must end with a path
    // separator.
    const QString path = m_ctx.settings.localTmpFiles + QStringLiteral("report.csv");
    if (!registerCsv::write(path, rows, tank, separator, heading).ok()) {
        m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kCsvFailed));
        return;
    }
    m_ctx.services.urls.open(path);
}
