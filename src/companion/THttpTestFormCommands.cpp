// The companion window's remote commands, web access, tank stock and service reports.
#include "companion/THttpTestForm.h"

#include "companion/ServiceReports.h"
#include "messages/ConversionError.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>

namespace companion {

// The station is addressed by the machine code with the pump's digits appended directly, so code
// "1234" and pump "07" give "12347" only if the pump field lacks its zero; maskEditPompaChange
// keeps that field in two-digit form. The action buttons are back on when this returns, whatever
// the outcome.
int THttpTestForm::inviaComandoModem(const QString& command) {
    clearOutput();
    setActionButtonsEnabled(false);
    const auto outcome = m_commands->send(m_codMacEdit->text() + m_maskEditPompa->text(), command, timeOutMs(),
                                          commandMode(m_services.programArgument) == QLatin1String("COMANDO"),
                                          unattendedRun());
    setActionButtonsEnabled(true);
    m_documentMemo->setPlainText(outcome.memo);
    return outcome.result;
}

// The field is rewritten just when its normalised form differs, because setText changes the text
// again and an unconditional write could keep re-entering this handler.
void THttpTestForm::maskEditPompaChange() {
    const QString pump = RemoteCommands::twoDigitPump(m_maskEditPompa->text());
    if (pump != m_maskEditPompa->text()) m_maskEditPompa->setText(pump);
}

// The action buttons stay off after this returns. They come back when the panel closes, through
// bitBtnAnnullaClick or sendPanelCommand.
void THttpTestForm::buttonDisabilitaClick() {
    setActionButtonsEnabled(false);
    m_panelInserimento->show();
    m_panelInserimento->raise();
}

void THttpTestForm::bitBtnAnnullaClick() {
    m_panelInserimento->hide();
    setActionButtonsEnabled(true);
}

void THttpTestForm::buttonSbloccoClick() {
    m_panelSblocco->show();
    m_panelSblocco->raise();
    setActionButtonsEnabled(false);
}

void THttpTestForm::bitBtnAnnullaSbloccoClick() {
    m_panelSblocco->hide();
    setActionButtonsEnabled(true);
}

void THttpTestForm::sendCardCommand(const QString& letters) {
    const auto card = RemoteCommands::cardNumber(m_maskEditNumero->text());
    if (!card) {
        // Nothing is sent; the panel stays open until "Annulla".
        m_services.dialogs.messageBox(messages::notWholeNumberText(m_maskEditNumero->text()),
                                      QLatin1String(kTitle), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return;
    }
    // The command is the letters of the chosen action followed directly by the checked card
    // number.
    sendPanelCommand(m_panelInserimento, letters + *card);
}

// The panel closes whatever result the command had; the operator reads the outcome in the output
// area, which inviaComandoModem has filled.
void THttpTestForm::sendPanelCommand(QWidget* panel, const QString& command) {
    inviaComandoModem(command);
    panel->hide();
    setActionButtonsEnabled(true);
}

void THttpTestForm::buttonWebServerClick() {
    m_buttonWebServer->setEnabled(false);
    m_web->webServer(m_codMacEdit->text(), m_maskEditCodVireo->text(), timeOutMs());
    m_buttonWebServer->setEnabled(true);
}

void THttpTestForm::image1DblClick() { m_web->openLogin(m_maskEditCodVireo->text()); }

// Fetches the tank rows, merges them with the names file and refills the lists the tank panel
// works on. Returns true just when rows arrived and the lists were replaced; on a failed or empty
// reply the earlier lists stay as they were. buttonGiacenzeClick opens its panel on that result.
bool THttpTestForm::listaCisterne() {
    clearOutput();
    setActionButtonsEnabled(false);
    m_documentMemo->setPlainText(m_messages.text(25) + m_codMacEdit->text() + QLatin1Char('\n') + m_messages.text(3));
    const auto reply = m_service->fetchTankRows(m_codMacEdit->text(), m_maskEditPompa->text());
    if (!reply) {
        m_services.beeper.beep();
        m_services.dialogs.showMessage(m_session->withFailureReason(m_messages.text(67)));
        setActionButtonsEnabled(true);
        return false;
    }
    setActionButtonsEnabled(true);
    const QStringList& rows = *reply;
    m_documentMemo->setPlainText(rows.join(QLatin1Char('\n')));
    if (rows.isEmpty()) {
        m_services.dialogs.showMessage(m_messages.text(26));
        return false;
    }
    m_service->keepTankRows(rows);
    // When the names cannot be read, the merge goes on with the names already in memory.
    if (const auto names = m_service->readTankNames()) m_namesFile = *names;
    m_documentMemo->clear();
    const tanklist::Listing listing = tanklist::merge(rows, m_namesFile, m_excluded, m_messages);
    m_tankRows = listing.rows;
    // Rows and names are parallel: the same index means the same tank in both. The second copy is
    // the baseline against which chiudiMaskCisterna finds the names that were changed.
    m_tankNames = m_tankNamesListed = listing.names;
    m_namesFile = listing.namesFile;
    {
        // Clearing and filling a combo box moves its current index, so its signals are held back
        // until all three lists agree again.
        const QSignalBlocker a(m_comboBoxNomiCisterne);
        m_comboBoxListaCisterne->clear();
        m_comboBoxListaCisterne->addItems(m_tankRows);
        m_comboBoxNomiCisterne->clear();
        m_comboBoxNomiCisterne->addItems(m_tankNames);
        m_comboBoxFileCisterne->clear();
        m_comboBoxFileCisterne->addItems(m_namesFile);
    }
    m_documentMemo->setPlainText(listing.memo.join(QLatin1Char('\n')));
    if (!m_tankNames.isEmpty()) {
        const QSignalBlocker a(m_comboBoxNomiCisterne);
        m_comboBoxNomiCisterne->setCurrentIndex(0);
        m_comboBoxListaCisterne->setCurrentIndex(0);
    }
    // Called directly because the selection above was made with signals blocked. It may also
    // update the selected tank's line in m_namesFile, so it comes before the names are written.
    aggiornaMaskCisterna();
    m_service->writeTankNames(m_namesFile);
    return true;
}

// Serves two cases: a tank picked from the list, whose details are shown, and a name being typed,
// which is stored for the tank already shown.
void THttpTestForm::aggiornaMaskCisterna() {
    const int index = m_comboBoxNomiCisterne->currentIndex();
    const QString text = m_comboBoxNomiCisterne->currentText();
    // Typing changes the text but not the index, so a mismatch with the item means editing. With
    // item 2 "Nord" selected, typing "Nord A" skips this block and sets m_tankNames[2] to "Nord
    // A".
    if (index >= 0 && index < m_tankRows.size() && text == m_comboBoxNomiCisterne->itemText(index)) {
        const QString& row = m_tankRows[index];
        m_comboBoxListaCisterne->setCurrentIndex(index);
        m_maskEditCist1Read->setText(tanklist::stock(row));
        m_labelDataAgg->setText(tanklist::updated(row));
        m_maskEditGiacDaSonda1->setText(tanklist::probeStockShown(row));
        m_labelNumPompa->setText(tanklist::pump(row));
        m_labelID->setText(tanklist::id(row));
        m_labelSonda->setText(tanklist::probeValue(row));
        // Carries the name held for this tank into its line of the in-memory names file. A tank
        // without a line gets none here.
        for (QString& line : m_namesFile)
            if (line.startsWith(tanklist::id(row))) {
                line = tanklist::idAndSeparator(row) + m_tankNames[index];
                break;
            }
        return;
    }
    // The operator is typing a new name for the tank shown.
    const int row = m_comboBoxListaCisterne->currentIndex();
    // The row list still points at the last tank picked; -1 means that there is no tank to rename.
    if (row >= 0 && row < m_tankNames.size()) m_tankNames[row] = text;
}

// The disabled edit button is the sign that editing was switched on. Without it, or if the
// parallel lists differ in length, the panel closes and no name is saved.
void THttpTestForm::chiudiMaskCisterna() {
    if (!m_bitBtnEditCisterne->isEnabled() && m_tankRows.size() == m_tankNames.size() &&
        m_tankNamesListed.size() == m_tankNames.size()) {
        // Only the names typed here are saved: the names of tanks this list did not show (another pump's, a
        // discarded one's) stay in the file.
        QList<CompanionService::TankRename> renames;
        // If the list gave "Nord", "Sud" and the names are now "Nord", "Sud 2", just index 1 is
        // collected, with its ID and its complete new line.
        for (int i = 0; i < m_tankRows.size(); ++i)
            if (m_tankNames[i] != m_tankNamesListed[i])
                renames.append({tanklist::id(m_tankRows[i]), tanklist::idAndSeparator(m_tankRows[i]) + m_tankNames[i]});
        if (!renames.isEmpty())
            if (const auto saved = m_service->renameTanks(renames)) {
                // The baseline moves forward after a successful save alone, so saved names no
                // longer count as changed and failed ones still do.
                m_namesFile = *saved;
                m_tankNamesListed = m_tankNames;
            }
    }
    setActionButtonsEnabled(true);
    m_panelGiacenze->hide();
}

void THttpTestForm::buttonGiacenzeClick() {
    if (!listaCisterne()) return;
    m_dateTimePickerA->setDate(m_services.clock.now().date());
    m_maskEditCist1Write->setText(QStringLiteral("0"));
    m_panelGiacenze->show();
    m_panelGiacenze->raise();
    // An enabled button means that editing is off, so each opening starts without renaming.
    m_bitBtnEditCisterne->setEnabled(true);
    // Must follow listaCisterne, which turns the action buttons back on before it returns.
    setActionButtonsEnabled(false);
}

void THttpTestForm::buttonRapportoCisterneClick() { listaCisterne(); }

// The pump comes from the tank shown in the panel, not from the window's header. The displayed
// stock is replaced when the outcome carries a calculated value, independently of the result
// returned.
bool THttpTestForm::aggiornaGiacenza(const QString& command, const QString& litres) {
    clearOutput();
    setActionButtonsEnabled(false);
    const auto outcome =
        m_stock->send(m_maskEditCodVireo->text(), m_labelNumPompa->text(), command, litres, timeOutMs());
    setActionButtonsEnabled(true);
    if (outcome.calculatedStock) m_maskEditCist1Read->setText(*outcome.calculatedStock);
    m_documentMemo->setPlainText(outcome.memo);
    return outcome.ok;
}

void THttpTestForm::bitBtnEditCisterneClick() { m_bitBtnEditCisterne->setEnabled(false); }

// The shared path of the three reports: show the title and waiting text, fetch the rows, then let
// the callback turn them into lines. The callback runs before this returns and is skipped when the
// fetch fails; an empty reply still reaches it.
void THttpTestForm::runReport(const QStringList& title, const QString& url, const char* fileName,
                              const std::function<QStringList(const QStringList&)>& build) {
    clearOutput();
    setActionButtonsEnabled(false);
    m_documentMemo->setPlainText((title + QStringList{m_messages.text(3)}).join(QLatin1Char('\n')));
    const auto rows = m_service->fetchReport(url, timeOutMs(), fileName);
    if (!rows) {
        m_services.beeper.beep();
        m_services.dialogs.showMessage(m_session->withFailureReason(m_messages.text(67)));
        setActionButtonsEnabled(true);
        return;
    }
    setActionButtonsEnabled(true);
    m_documentMemo->clear();
    m_documentMemo->setPlainText(build(*rows).join(QLatin1Char('\n')));
}

void THttpTestForm::buttonEsitiClick() {
    runReport({m_messages.text(32) + m_codMacEdit->text()},
              m_service->commandListUrl(m_codMacEdit->text() + m_maskEditPompa->text()),
              reports::kCommandFile, [this](const QStringList& rows) { return reports::commandReport(rows, m_messages); });
}

// Asks by machine code alone, without the pump that buttonEsitiClick appends.
void THttpTestForm::buttonImpiantiClick() {
    runReport({m_messages.text(44) + m_codMacEdit->text()},
              m_service->installationListUrl(m_codMacEdit->text()),
              reports::kInstallationFile, [this](const QStringList& rows) {
                  return reports::installationReport(rows, m_maskEditCodVireo->text(), m_startTotals, m_messages);
              });
}

// A typed text that differs from the selected item is not used as the name; message 27 followed by
// the pump number stands in for it.
QString THttpTestForm::chosenTankName() const {
    const int index = m_comboBoxNomiCisterne->currentIndex();
    if (index >= 0 && m_comboBoxNomiCisterne->currentText() == m_comboBoxNomiCisterne->itemText(index))
        return m_comboBoxNomiCisterne->itemText(index);
    return m_messages.text(27) + m_labelNumPompa->text();
}

void THttpTestForm::bitBtnRapportoCarichiClick() {
    m_panelGiacenze->hide();
    // The period is read once and used for both the request and the report, so the two cover the
    // same dates.
    const reports::StockChangePeriod period{m_dateTimePickerDa->date(), m_dateTimePickerA->date(), m_shortDateFormat};
    const QString tank = chosenTankName();
    runReport({m_messages.text(49), m_messages.text(46) + m_codMacEdit->text()},
              m_service->stockChangeUrl(m_codMacEdit->text(), m_labelNumPompa->text(), period.from, period.to),
              reports::kStockChangeFile, [this, period, tank](const QStringList& rows) {
                  return reports::stockChangeReport(rows, tank, period, m_services.clock.now(), m_messages);
              });
}

}  // namespace companion
