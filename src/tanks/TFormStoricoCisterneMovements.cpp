// The tank register window's grid of movements and their entry, change and deletion.
#include "tanks/TFormStoricoCisterne.h"

#include "tanks/DecimalText.h"
#include "tanks/RegisterPeriod.h"
#include "tanks/TFormStoricoCisterneParts.h"
#include "tanks/TankMovementLine.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTimeEdit>

using namespace tanks;
using namespace registerWindow;

void TFormStoricoCisterne::LoadTankMovements() {
    TankRegister& reg = m_ctx.reg;
    reg.snapshot();
    // A register file that cannot be read leaves the list as it was, told; the grid shows what the list holds.
    if (!reg.load()) reg.tellLoadFailure();
    const QString separator = m_ctx.decimalSeparator();
    const auto rows = reg.query(shownTank(), m_from->date(), m_to->date());
    const bool was = m_quiet;
    // MaskEditGiacenzeChange returns while m_quiet is set, so filling the grid does not count as
    // editing. The earlier value is kept and put back, because a caller may already be quiet and
    // must still be so afterwards.
    m_quiet = true;
    m_grid->clearContents();
    // An empty result still gets one blank row, so that row 0 exists to be made current. Its entry
    // in m_rowIndex stays -1, which LocateSelectedMovement and the change and delete handlers take
    // as "no movement here".
    m_grid->setRowCount(std::max<qsizetype>(1, rows.size()));
    m_rowIndex.assign(m_grid->rowCount(), -1);
    for (int r = 0; r < rows.size(); ++r) {
        const QString& l = rows[r].line;
        // The cost is held in ten-thousandths: 15000 becomes 1.5 and, with a comma as separator,
        // shows as "1,5". Fifteen significant digits keep the rounding tail of the multiplication
        // out of the text.
        const QString cost = QString::number(movement::cost(l) * 0.0001, 'g', 15).replace(QLatin1Char('.'), separator);
        // The order here fixes the column numbers: LocateSelectedMovement reads the note back from
        // column 1, the quantity from 4 and the cost from 5. The date is turned round from its
        // stored order: 20240305 with hour 14 and minute 07 shows as "05/03/2024 14:07".
        const QString cells[kColumns] = {
            l.left(2),
            movement::note(l),
            l.mid(9, 2) + QLatin1Char('/') + l.mid(7, 2) + QLatin1Char('/') + l.mid(3, 4) + QLatin1Char(' ') + l.mid(12, 2) +
                QLatin1Char(':') + l.mid(15, 2),
            m_ctx.messages.text(movement::kind(l) == QLatin1Char('A') ? kApporto : kVerifica),
            l.mid(20, 9),
            cost,
        };
        for (int c = 0; c < kColumns; ++c) m_grid->setItem(r, c, new QTableWidgetItem(cells[c]));
        // Grid rows are only part of the register, so each one remembers the position of its line
        // in reg.lines(). These positions hold until the list changes; whoever changes it must
        // load the grid again before using them.
        m_rowIndex[r] = rows[r].index;
    }
    // The last row becomes current, and enterMovement relies on a current row being there when it
    // calls LocateSelectedMovement straight after loading.
    m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
    m_quiet = was;
    if (isVisible() && m_grid->isEnabled()) m_grid->setFocus();
}

// Copies the current row into the entry fields and returns the position of its line in the
// register, or -1 for the blank row, no row or a position out of range. Date and time come from
// the register line itself, while cost, quantity and note come from the grid's cells.
int TFormStoricoCisterne::LocateSelectedMovement() {
    // Cleared before the checks, so that an early return leaves no reference to a movement
    // selected before.
    m_ctx.referenceLevelCheckIndex = -1;
    const int row = m_grid->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rowIndex.size())) return -1;
    const int index = m_rowIndex[row];
    if (index < 0 || index >= m_ctx.reg.lines().size()) return -1;
    const QString& l = m_ctx.reg.lines()[index];
    m_date->setDate(QDate(l.mid(3, 4).toInt(), l.mid(7, 2).toInt(), l.mid(9, 2).toInt()));
    m_time->setTime(QTime(l.mid(12, 2).toInt(), l.mid(15, 2).toInt()));
    // A cell that was never filled has no item, and Qt then returns a null pointer; it is read as
    // empty text.
    auto cell = [this, row](int c) { return m_grid->item(row, c) ? m_grid->item(row, c)->text() : QString(); };
    m_cost->setText(cell(5));
    // The cell holds the nine characters as stored. Going through hundredths rewrites them with
    // the separator in use; a text that does not parse shows as 00000.00.
    const auto q = parseHundredths(cell(4));
    m_quantity->setText(q ? formatHundredths(*q, m_ctx.decimalSeparator()) : QStringLiteral("00000.00"));
    m_note->setText(cell(1));
    setButtons(kLeave, 0, 0, 0, kLeave);
    m_ctx.referenceLevelCheckIndex = index;
    return index;
}

// A click on the blank row stops here and leaves buttons and browse state as they were. Otherwise
// the button states set below replace those LocateSelectedMovement has just set.
void TFormStoricoCisterne::StringGridStoricoCisterneClick() {
    if (LocateSelectedMovement() < 0) return;
    setButtons(1, 0, 0, 1, 1);
    setBrowse(true);
}

void TFormStoricoCisterne::BitBtnNuovaStoricoClick() {
    const QDateTime now = m_ctx.services.clock.now();
    m_quantity->setText(QStringLiteral("0"));
    m_note->clear();
    m_date->setDate(now.date());
    // Seconds are dropped: a movement is shown and read back by hour and minute.
    m_time->setTime(QTime(now.time().hour(), now.time().minute()));
    setButtons(0, 0, 1, 0, 0);
    setBrowse(false);
    m_exit->setEnabled(false);
    // The grid stays locked until enterMovement or BitBtnAbbandinaModificheClick unlocks it, so no
    // click on a row can overwrite the fields being typed.
    m_grid->setEnabled(false);
    // In one-shot use the window serves a single delivery: the other ways on are hidden, and both
    // storing the delivery and abandoning it ask the program to end.
    if (oneShot()) {
        for (QWidget* w : {static_cast<QWidget*>(m_level), static_cast<QWidget*>(m_change),
                           static_cast<QWidget*>(m_delete), static_cast<QWidget*>(m_exit), static_cast<QWidget*>(m_probe)})
            w->hide();
    }
    m_quantity->setFocus();
}

void TFormStoricoCisterne::quantityEdited() { m_delivery->setEnabled(true); }

void TFormStoricoCisterne::MaskEditGiacenzeChange() {
    if (m_quiet) return;
    // These two tests are not alternatives: the second looks at the buttons as the first call left
    // them, so their order matters.
    if (m_change->isEnabled()) setButtons(0, 0, 0, kLeave, 0);
    if (m_new->isEnabled()) setButtons(0, 1, 1, 0, 0);
}

// Brings the typed quantity to the standard form once the field is left: 12.5 is read as 1250
// hundredths and written out again. A text that does not parse empties the field.
void TFormStoricoCisterne::quantityLeft() {
    const auto q = parseHundredths(m_quantity->text());
    m_quantity->setText(q ? formatHundredths(*q, m_ctx.decimalSeparator()) : QString());
}

void TFormStoricoCisterne::noteEdited(const QString& text) {
    if (!text.contains(QLatin1Char(','))) return;
    // setText puts the cursor at the end, so its place is noted and restored. One character
    // replaces one character, so the position still fits. Should the new text bring another call,
    // it ends at the first test, as no comma is left.
    const int at = m_note->cursorPosition();
    m_note->setText(QString(text).replace(QLatin1Char(','), QLatin1Char('-')));
    m_note->setCursorPosition(at);
}

// Common path of deliveries and level checks. The grid is unlocked first, since LoadTankMovements
// gives the focus only to an enabled grid. If the register refuses the entry, the fields keep what
// was typed.
void TFormStoricoCisterne::enterMovement(bool isDelivery) {
    m_grid->setEnabled(true);
    const auto added = m_ctx.reg.add(entry(), isDelivery, oneShot());
    if (!added.ok()) return;
    const QDate day = m_date->date();
    // The period is stretched to take in the new movement, which the reloaded grid would otherwise
    // not list. With 1 to 31 March shown, a movement of 28 February moves the start to that day
    // and leaves the end alone.
    if (day < m_from->date()) {
        setPeriod(day, m_to->date());
        selectPeriodEntry(period::ByHand);
    } else if (day > m_to->date()) {
        setPeriod(m_from->date(), day);
        selectPeriodEntry(period::ByHand);
    }
    LoadTankMovements();
    LocateSelectedMovement();
    // Runs last: LocateSelectedMovement has just filled quantity and note from the current row,
    // and they are to end up empty.
    afterEntered();
}

void TFormStoricoCisterne::afterEntered() {
    const bool was = m_quiet;
    m_quiet = true;
    m_quantity->clear();
    m_note->clear();
    m_quiet = was;
    setButtons(1, 0, 0, 1, 1);
    setBrowse(true);
    m_exit->setEnabled(true);
}

void TFormStoricoCisterne::BitBtnApportoInCisternaStoricoClick() {
    if (oneShot() && m_note->text().trimmed().isEmpty()) {
        m_ctx.services.dialogs.showMessage(QString::fromLatin1(kDasRequiredText));
        return;
    }
    // enterMovement returns nothing, so success is read from the number of lines: 10 before and 11
    // after means stored. A refused entry leaves the count alone and the window open for another
    // try.
    const int before = static_cast<int>(m_ctx.reg.lines().size());
    enterMovement(true);
    if (oneShot() && m_ctx.reg.lines().size() > before) {
        m_ctx.services.dialogs.showMessage(QString::fromLatin1(kDeliveryStoredText));
        m_ctx.services.end.request();
    }
}

void TFormStoricoCisterne::BitBtnCorreggiGiacenzaStoricoClick() { enterMovement(false); }

void TFormStoricoCisterne::BitBtnModificaOperazioneClick() {
    setButtons(0, 0, 0, 0, 0);
    m_delivery->hide();
    m_level->hide();
    m_saveChange->show();
    setBrowse(false);
    // The row must not change during the edit, because BitBtnModificaOperazione2Click replaces the
    // movement of whichever row is current when it runs.
    m_grid->setEnabled(false);
}

// Also the last step of a successful change, where it puts back the buttons and the browsing
// state.
void TFormStoricoCisterne::BitBtnAbbandinaModificheClick() {
    if (oneShot()) {
        m_ctx.services.end.request();
        return;
    }
    setButtons(1, 0, 0, 1, 1);
    m_delivery->show();
    m_level->show();
    m_saveChange->hide();
    setBrowse(true);
    m_grid->setEnabled(true);
    m_exit->setEnabled(true);
}

void TFormStoricoCisterne::BitBtnModificaOperazione2Click() {
    const int row = m_grid->currentRow();
    const int index = row >= 0 && row < static_cast<int>(m_rowIndex.size()) ? m_rowIndex[row] : -1;
    if (index < 0 || index >= m_ctx.reg.lines().size()) {
        m_ctx.services.dialogs.showMessage(QString::fromLatin1(kNoRowText));
        return;
    }
    // The kind is taken from the stored line: a change can alter the entered values but cannot
    // turn a delivery into a level check.
    const bool isDelivery = movement::kind(m_ctx.reg.lines()[index]) == QLatin1Char('A');
    // The changed line is built first: a quantity that does not fit leaves the movement as it was.
    const auto line = movement::build(entry(), isDelivery);
    if (!line.ok()) {
        m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kBadNumber));
        return;
    }
    m_ctx.reg.replace(index, line.value());
    m_grid->setEnabled(true);
    LoadTankMovements();
    // Loading makes the last row current, so the changed row is selected again by number. If the
    // new date took the movement out of the period and the list is now shorter than that, the last
    // row stays current.
    if (row < m_grid->rowCount()) m_grid->setCurrentCell(row, 0);
    LocateSelectedMovement();
    BitBtnAbbandinaModificheClick();
}

void TFormStoricoCisterne::BitBtnEliminaStoricoClick() {
    m_grid->setEnabled(true);
    const int row = m_grid->currentRow();
    const int index = row >= 0 && row < static_cast<int>(m_rowIndex.size()) ? m_rowIndex[row] : -1;
    if (index < 0 || index >= m_ctx.reg.lines().size()) {
        m_ctx.services.dialogs.showMessage(QString::fromLatin1(kNoRowText));
        return;
    }
    const QString ask = m_ctx.messages.text(kConfirmDelete);
    if (m_ctx.services.dialogs.messageBox(ask, ask, platform::Dialogs::OkCancel, platform::Dialogs::Question) !=
        platform::Dialogs::Ok)
        return;
    m_ctx.reg.remove(index);
    // m_rowIndex still holds the positions from before the removal; loading rebuilds it before
    // LocateSelectedMovement uses it.
    LoadTankMovements();
    LocateSelectedMovement();
    setButtons(1, 0, 0, 1, 1);
}
