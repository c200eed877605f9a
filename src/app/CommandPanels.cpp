/*
 * Turns clicks on named widgets of the main window into controller commands sent through one
 * OperatorCommands object. A main button goes through openCommand, which opens the link; the
 * panel's action button then checks its fields, passes holdLink, sends its command and ends in
 * closePanel. A field without a usable number leaves by refuse instead, which drops the link but
 * keeps the panel up, so holdLink has to open it again. m_linkHeld carries that state between
 * clicks and must change with each open and close of m_commands. The clock button does it all in
 * one handler, and the unlock code dialog does not touch the link.
 */
#include "app/CommandPanels.h"

#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "archive/GroupList.h"
#include "archive/TFormReport.h"
#include "cards/KmUnlockCode.h"
#include "link/SetupLink.h"

#include <QtCore/QEvent>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

namespace app {

using comlink::OperatorCommands;

namespace {
constexpr int kNone = 104;  // "<nessuno>"
// Kept to plain ASCII because it is converted with fromLatin1, which would garble an accented
// letter stored as UTF-8.
const char* const kUnlockNotConfigured =
    "Il codice sblocco chilometri non e' configurato: manca la chiave MoltiplicatoreSbloccoKm di winvirfree.ini.";
}

// The window is the QObject parent, so it deletes this object. Its widgets must already exist
// here, since each one is looked up by name. connectControls comes last because it uses m_gruppo,
// which the lookups set.
CommandPanels::CommandPanels(AppContext& ctx, TFormComPort& window)
    : QObject(&window), m_ctx(ctx), m_window(window), m_commands(ctx.services(), ctx.messages(), ctx.protocol()) {
    m_data = control<QAbstractButton>("SpeedButtonData");
    m_disabilitazione = control<QAbstractButton>("SpeedButtonDisabilitazione");
    m_giacenza = control<QAbstractButton>("SpeedButtonGiacenza");
    m_sblocco = control<QAbstractButton>("SpeedButtonSblocco");
    m_limita = control<QAbstractButton>("SpeedButtonLimita");
    m_inserimento = control<QWidget>("PanelInserimento");
    m_giacenze = control<QWidget>("PanelGiacenze");
    m_sbloccoPanel = control<QWidget>("PanelSblocco");
    m_limitaPanel = control<QWidget>("PanelLimita");
    m_numero = control<QLineEdit>("MaskEditNumero");
    m_gruppo = control<QComboBox>("ComboBoxDisabilitaGruppo");
    m_cist1Read = control<QLineEdit>("MaskEditCist1Read");
    m_cist2Read = control<QLineEdit>("MaskEditCist2Read");
    m_cist1Write = control<QLineEdit>("MaskEditCist1Write");
    m_cist2Write = control<QLineEdit>("MaskEditCist2Write");
    m_memo2 = control<QPlainTextEdit>("Memo2");
    m_sbloccoField = control<QLineEdit>("MaskEditSblocco");
    m_limitaCarta = control<QLineEdit>("MaskEditLimitaCarta");
    m_limitaLitri = control<QLineEdit>("MaskEditLimitaLitri");
    connectControls();
}

// Searches all descendants of the window. Both the object name and the class W must match,
// otherwise nothing is found; the assertion then gives the name in a debug build. Renaming a
// widget in the form therefore means changing its string here too.
template <class W>
W* CommandPanels::control(const char* name) const {
    auto* w = m_window.findChild<W*>(QLatin1String(name));
    Q_ASSERT_X(w, "CommandPanels", name);
    return w;
}

QString CommandPanels::message(int n) const { return m_ctx.messages().text(n); }

void CommandPanels::connectControls() {
    // The handlers take no argument, so Qt drops the checked flag that clicked carries.
    const auto on = [this](const char* name, void (CommandPanels::*handler)()) {
        connect(control<QAbstractButton>(name), &QAbstractButton::clicked, this, handler);
    };
    on("SpeedButtonData", &CommandPanels::ButtonDataClick);
    on("SpeedButtonDisabilitazione", &CommandPanels::SpeedButtonDisabilitazioneClick);
    on("BitBtnDisabilita", &CommandPanels::BitBtnDisabilitaClick);
    on("BitBtnRiabilita", &CommandPanels::BitBtnRiabilitaClick);
    on("BitBtnAnnulla", &CommandPanels::BitBtnAnnullaClick);
    on("BitBtnDisabilitaAutista", &CommandPanels::BitBtnDisabilitaAutistaClick);
    on("BitBtnRiabilitaAutista", &CommandPanels::BitBtnRiabilitaAutistaClick);
    on("SpeedButtonGiacenza", &CommandPanels::SpeedButtonGiacenzaClick);
    on("BitBtnApporto", &CommandPanels::BitBtnApportoClick);
    on("BitBtnStorno", &CommandPanels::BitBtnStornoClick);
    on("BitBtnGiacenzaAnnulla", &CommandPanels::BitBtnGiacenzaAnnullaClick);
    on("SpeedButtonSblocco", &CommandPanels::SpeedButtonSbloccoClick);
    on("BitBtnSblocco", &CommandPanels::BitBtnSbloccoClick);
    on("BitBtnAnnullaSblocco", &CommandPanels::BitBtnAnnullaSbloccoClick);
    on("BitBtnSbloccaTutte", &CommandPanels::BitBtnSbloccaTutteClick);
    on("BitBtnBloccaTutte", &CommandPanels::BitBtnBloccaTutteClick);
    on("BitBtnSbloccaProssimo", &CommandPanels::BitBtnSbloccaProssimoClick);
    on("BitBtnBloccoStandard", &CommandPanels::BitBtnBloccoStandardClick);
    on("BitBtnCodiceSblocco", &CommandPanels::BitBtnCodiceSbloccoClick);
    on("SpeedButtonSbloccoKmErrati", &CommandPanels::BitBtnCodiceSbloccoClick);
    on("SpeedButtonLimita", &CommandPanels::SpeedButtonLimitaClick);
    on("BitBtnLimita", &CommandPanels::BitBtnLimitaClick);
    on("BitBtnLimitaAnnulla", &CommandPanels::BitBtnLimitaAnnullaClick);
    // The group box has no signal for gaining or losing focus, so eventFilter watches its events
    // instead.
    m_gruppo->installEventFilter(this);
    connect(&m_commands, &OperatorCommands::setupLinkRequested, this, [this] { m_ctx.setupLink().run(); });
    connect(&m_commands, &OperatorCommands::messagePanel, this, [this](const QString& text) {
        auto* panel = control<QLabel>("PanelMessaggi");
        panel->setText(text);
        // setText only schedules a paint for the event loop, so a text sent while a handler is
        // still running could show late; repaint draws it at once.
        panel->repaint();
    });
}

// Only listens: the base class result is returned, so the combo box still gets its own focus
// events.
bool CommandPanels::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_gruppo) {
        if (event->type() == QEvent::FocusIn) {
            // Opening the drop-down list also takes the focus from the box. That is not leaving
            // it, so the popup reason is excluded; otherwise the exit handler could change the
            // selection while the list is open.
            ComboBoxDisabilitaGruppoEnter();
        } else if (event->type() == QEvent::FocusOut &&
                   static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
            ComboBoxDisabilitaGruppoExit();
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- common steps -----------------------------------------------------------------------------------------------

bool CommandPanels::openCommand(QAbstractButton* mainButton, bool okOnlyBox) {
    // Disabled before the link is opened, so that a second click cannot start the same command
    // again meanwhile.
    mainButton->setEnabled(false);
    if (!m_commands.open(okOnlyBox).ok()) {
        mainButton->setEnabled(true);
        return false;
    }
    // From here on the caller owes the release, through closePanel, refuse or its own close.
    m_linkHeld = true;
    const bool serial = m_ctx.serialPort().isOpen();
    // The report window's text takes the serial reader's lines while the port is open. It is never disabled
    // here: over TCP that would leave the report's lines unselectable (and their records unopenable) for good.
    if (serial && mainButton != m_giacenza && m_ctx.windows().formReport)
        if (auto* memo = m_ctx.windows().formReport->findChild<QWidget*>(QStringLiteral("Memo"))) memo->setEnabled(true);
    if (!serial)
        if (auto* device = m_window.findChild<QWidget*>(QStringLiteral("ComboBoxDeviceName"))) device->setEnabled(true);
    return true;
}

bool CommandPanels::holdLink(QWidget* panel, QAbstractButton* mainButton, bool okOnlyBox) {
    // The usual case: the link is still held from the main button's click. The open below is
    // reached only after refuse has released it.
    if (m_linkHeld) return true;
    if (m_commands.open(okOnlyBox).ok()) {
        m_linkHeld = true;
        return true;
    }
    // The open failed, so there is no link to close; only the panel and its button are put back.
    panel->hide();
    mainButton->setEnabled(true);
    return false;
}

// Cancelling after a refused field also ends here, with the link already released, so close() on
// m_commands is then called a second time.
void CommandPanels::closePanel(QWidget* panel, QAbstractButton* mainButton) {
    panel->hide();
    mainButton->setEnabled(true);
    m_commands.close();
    m_linkHeld = false;
}

// Neither hides the panel nor enables its main button: the panel stays in use, and its next action
// or cancel button finishes the job.
void CommandPanels::refuse(QLineEdit* field, const char* labelName) {
    // The link is not held while the user corrects the field; the next action opens it again.
    m_commands.close();
    m_linkHeld = false;
    // The field's caption names what is wrong. A caption "Litri:" with the input "12x" gives
    // "Litri: 12x"; without the chop it would read "Litri:: 12x".
    QString what = control<QLabel>(labelName)->text().trimmed();
    if (what.endsWith(u':')) what.chop(1);
    m_ctx.services().dialogs.messageBox(what + QStringLiteral(": ") + field->text(), message(3),
                                       platform::Dialogs::OkOnly, platform::Dialogs::Warning);
    field->setFocus();
}

// ---- clock ------------------------------------------------------------------------------------------------------

void CommandPanels::ButtonDataClick() {
    if (!openCommand(m_data, false)) return;
    // The time is read after the link is open, so that a slow opening does not make it stale.
    m_commands.setClock(m_ctx.services().clock.now());
    // There is no panel to close, so the link and the button are released here, whatever setClock
    // returned.
    m_commands.close();
    m_linkHeld = false;
    m_data->setEnabled(true);
}

// ---- card enabling ----------------------------------------------------------------------------------------------

void CommandPanels::SpeedButtonDisabilitazioneClick() {
    if (!openCommand(m_disabilitazione, false)) return;
    m_inserimento->show();
    m_numero->setText(QStringLiteral("0000"));
    m_numero->setFocus();
}

// Reads the group names again at each focus, so that groups changed since the last visit show up.
// Blank names are dropped and the rest sorted without regard to case.
void CommandPanels::ComboBoxDisabilitaGruppoEnter() {
    const archive::GroupList groups = archive::GroupList::vehicleGroups(m_ctx.services().folder);
    const auto names = groups.readNames();
    QStringList items;
    if (names.ok()) {
        for (const QString& name : names.value())
            if (!name.trimmed().isEmpty()) items << name;
        items.sort(Qt::CaseInsensitive);
    } else {
        // Unreadable names leave a single placeholder entry, which the exit handler deselects
        // again.
        items << message(kNone);
    }
    // clear() loses the selection, so its text is kept and looked up in the new list.
    const QString shown = m_gruppo->currentIndex() >= 0 ? m_gruppo->currentText() : QString();
    m_gruppo->clear();
    m_gruppo->addItems(items);
    // findText returns -1 for a group that is no longer listed, which leaves nothing selected.
    m_gruppo->setCurrentIndex(shown.isEmpty() ? -1 : m_gruppo->findText(shown));
}

// The placeholder must not stay selected: disableCards takes any selected entry for a group and
// would then ignore the typed number.
void CommandPanels::ComboBoxDisabilitaGruppoExit() {
    if (m_gruppo->currentIndex() >= 0 && m_gruppo->currentText() == message(kNone)) m_gruppo->setCurrentIndex(-1);
}

// Disables one card or a whole vehicle group. A selected group wins over the number field, which
// is then not even checked; without a group the number must be usable, or the field is refused
// before the link is needed.
void CommandPanels::disableCards(OperatorCommands::Card card) {
    const bool vehicles = card == OperatorCommands::Card::Vehicle;
    auto* button = control<QAbstractButton>(vehicles ? "BitBtnDisabilita" : "BitBtnDisabilitaAutista");
    const bool group = m_gruppo->currentIndex() >= 0;
    const auto number = comlink::tagNumber(m_numero->text());
    if (!group && !number) {
        refuse(m_numero, "Label4");
        return;
    }
    if (!holdLink(m_inserimento, m_disabilitazione, false)) return;
    button->setEnabled(false);
    // Without a group the number is known to be set, since the check above has already returned
    // otherwise.
    if (!group) {
        m_commands.disable(card, *number, m_numero->text());
    } else if (!vehicles) {
        // The group list holds vehicle groups: no driver number comes from it, so nothing is sent.
        m_ctx.services().dialogs.messageBox(message(6), message(7), platform::Dialogs::OkOnly,
                                           platform::Dialogs::Warning);
    } else {
        // Each tag of the group in turn, until one fails. A vehicle without a tag (0000) has no card to disable and
        // is passed over: stopping there would leave every later vehicle of the group enabled without a word.
        for (const QString& tag : comlink::groupTags(m_ctx.state().vehicleList, m_gruppo->currentText())) {
            if (tag.trimmed() == QLatin1String("0000")) continue;
            // Each tag passes through the number field, so the operator sees the card in hand and
            // the tag is parsed like a typed one.
            m_numero->setText(tag);
            const auto n = comlink::tagNumber(m_numero->text());
            // With the tags 0012, 0000, 0015 and 0020, a failure at 0015 leaves 0012 disabled,
            // 0000 passed over and 0020 untried. Cards already disabled are not enabled again.
            if (!n || !m_commands.disable(card, *n, m_numero->text())) break;
        }
    }
    button->setEnabled(true);
    // The group is deselected so that the next use goes by the number unless a group is chosen
    // anew.
    m_gruppo->setCurrentIndex(-1);
    closePanel(m_inserimento, m_disabilitazione);
}

void CommandPanels::BitBtnDisabilitaClick() { disableCards(OperatorCommands::Card::Vehicle); }
void CommandPanels::BitBtnDisabilitaAutistaClick() { disableCards(OperatorCommands::Card::Driver); }

// Works on the typed number alone: unlike disableCards, it does not look at the group box. The
// panel closes whether or not the command succeeded.
void CommandPanels::reenableCard(OperatorCommands::Card card, QAbstractButton* button) {
    const auto number = comlink::tagNumber(m_numero->text());
    if (!number) {
        refuse(m_numero, "Label4");
        return;
    }
    if (!holdLink(m_inserimento, m_disabilitazione, false)) return;
    button->setEnabled(false);
    m_commands.reenable(card, *number, m_numero->text());
    button->setEnabled(true);
    closePanel(m_inserimento, m_disabilitazione);
}

void CommandPanels::BitBtnRiabilitaClick() {
    reenableCard(OperatorCommands::Card::Vehicle, control<QAbstractButton>("BitBtnRiabilita"));
}

void CommandPanels::BitBtnRiabilitaAutistaClick() {
    reenableCard(OperatorCommands::Card::Driver, control<QAbstractButton>("BitBtnRiabilitaAutista"));
}

// Sends nothing; it only gives back the link and the main button.
void CommandPanels::BitBtnAnnullaClick() { closePanel(m_inserimento, m_disabilitazione); }

// ---- tank stock -------------------------------------------------------------------------------------------------

void CommandPanels::SpeedButtonGiacenzaClick() {
    if (!openCommand(m_giacenza, true)) return;
    const auto stocks = m_commands.readStocks();
    if (!stocks) {
        // No panel without the stocks: the link is released at once rather than held for nothing.
        m_commands.close();
        m_linkHeld = false;
        m_giacenza->setEnabled(true);
        return;
    }
    // Kept as the starting point that changeStocks hands to the delivery or correction command.
    m_stocks = *stocks;
    m_cist1Read->setText(QString::number(m_stocks.tank1));
    m_cist2Read->setText(QString::number(m_stocks.tank2));
    m_cist1Write->setText(QStringLiteral("0"));
    m_cist2Write->setText(QStringLiteral("0"));
    // The probe readings are extra: a probe that gives none does not keep the panel from opening.
    if (const auto probe1 = m_commands.readProbe(1)) {
        m_memo2->clear();
        for (const QString& line : *probe1) m_memo2->appendPlainText(line);
    }
    if (const auto probe2 = m_commands.readProbe(2))
        for (const QString& line : *probe2) m_memo2->appendPlainText(line);
    m_giacenze->show();
    control<QLabel>("PanelMessaggi")->clear();
    m_cist1Write->setFocus();
}

// Sends both tanks in one command, as litres to add (delivery) or as the new stocks (correction).
// Both fields are checked first, so a bad second field stops the first from being sent.
void CommandPanels::changeStocks(QAbstractButton* button, bool delivery) {
    const auto write1 = comlink::litresNumber(m_cist1Write->text());
    if (!write1) return refuse(m_cist1Write, "Label2");
    const auto write2 = comlink::litresNumber(m_cist2Write->text());
    if (!write2) return refuse(m_cist2Write, "Label3");
    // The box flag is true as in SpeedButtonGiacenzaClick, so that a link opened again behaves
    // like the first one.
    if (!holdLink(m_giacenze, m_giacenza, true)) return;
    button->setEnabled(false);
    const comlink::TankStocks written{*write1, *write2};
    const auto done = delivery ? m_commands.delivery(m_stocks, written) : m_commands.correction(m_stocks, written);
    if (done.done()) {
        // With stocks of 1000 and 500 and the fields 200 and 0, a delivery leaves 1200 and 500,
        // while a correction leaves 200 and 0. A zero therefore means no change only in a
        // delivery.
        m_stocks = delivery ? comlink::TankStocks{m_stocks.tank1 + *write1, m_stocks.tank2 + *write2} : written;
        m_cist1Read->setText(QString::number(m_stocks.tank1));
        m_cist2Read->setText(QString::number(m_stocks.tank2));
        m_cist1Write->setText(QStringLiteral("0"));
        m_cist2Write->setText(QStringLiteral("0"));
    }
    button->setEnabled(true);
    closePanel(m_giacenze, m_giacenza);
}

void CommandPanels::BitBtnApportoClick() { changeStocks(control<QAbstractButton>("BitBtnApporto"), true); }
void CommandPanels::BitBtnStornoClick() { changeStocks(control<QAbstractButton>("BitBtnStorno"), false); }

void CommandPanels::BitBtnGiacenzaAnnullaClick() { closePanel(m_giacenze, m_giacenza); }

// ---- km unlock and km block ------------------------------------------------------------------------------------

void CommandPanels::SpeedButtonSbloccoClick() {
    if (!openCommand(m_sblocco, false)) return;
    m_sbloccoField->setText(QStringLiteral("0000"));
    m_sbloccoPanel->show();
    m_sbloccoField->setFocus();
}

void CommandPanels::BitBtnSbloccoClick() {
    // The field has its own parser here, not the tagNumber used by the other card fields.
    const auto tag = comlink::kmUnlockTag(m_sbloccoField->text());
    if (!tag) return refuse(m_sbloccoField, "Label5");
    if (!holdLink(m_sbloccoPanel, m_sblocco, false)) return;
    auto* button = control<QAbstractButton>("BitBtnSblocco");
    button->setEnabled(false);
    m_commands.kmUnlock(*tag);
    button->setEnabled(true);
    closePanel(m_sbloccoPanel, m_sblocco);
}

// Shared by the four block and unblock buttons. They read no field, so nothing can be refused. The
// button's name finds the widget to disable, and its caption goes along with the command.
void CommandPanels::kmBlock(OperatorCommands::KmBlock mode, const char* buttonName) {
    if (!holdLink(m_sbloccoPanel, m_sblocco, false)) return;
    auto* button = control<QAbstractButton>(buttonName);
    button->setEnabled(false);
    m_commands.kmBlock(mode, button->text());
    button->setEnabled(true);
    closePanel(m_sbloccoPanel, m_sblocco);
}

void CommandPanels::BitBtnSbloccaTutteClick() { kmBlock(OperatorCommands::KmBlock::UnblockAll, "BitBtnSbloccaTutte"); }
void CommandPanels::BitBtnBloccaTutteClick() { kmBlock(OperatorCommands::KmBlock::BlockAll, "BitBtnBloccaTutte"); }
void CommandPanels::BitBtnSbloccaProssimoClick() {
    kmBlock(OperatorCommands::KmBlock::UnblockNext, "BitBtnSbloccaProssimo");
}
// Computes an unlock code from the typed digits, the machine code and the configured multiplier.
// It needs no controller, so it neither opens nor releases the link, and a km panel that is open
// stays as it was.
void CommandPanels::BitBtnCodiceSbloccoClick() {
    auto& dialogs = m_ctx.services().dialogs;
    const auto multiplier = cards::kmUnlockMultiplier(m_ctx.settings().moltiplicatoreSbloccoKm);
    // Without a usable multiplier no code can be computed, so the user is told before being asked
    // for anything.
    if (!multiplier) {
        dialogs.messageBox(QString::fromLatin1(kUnlockNotConfigured), m_ctx.messages().text(544), platform::Dialogs::OkOnly,
                           platform::Dialogs::Information);
        return;
    }
    const auto typed = dialogs.inputQuery(m_ctx.messages().text(544), m_ctx.messages().text(545) + m_ctx.state().editionName,
                                          QStringLiteral("000000"));
    // Nothing comes back when the input is cancelled, and an input that yields no code also ends
    // the handler without a message.
    if (!typed) return;
    const auto code = cards::kmUnlockCode(*typed, m_ctx.state().machineCode, *multiplier);
    if (!code) return;
    dialogs.showMessage(m_ctx.messages().text(546) + QString::number(*code));
    // The log line holds the message text only, not the code that was shown.
    m_ctx.services().log.logEvent(shell::EventLog::General, m_ctx.messages().text(546));
}

void CommandPanels::BitBtnBloccoStandardClick() { kmBlock(OperatorCommands::KmBlock::Standard, "BitBtnBloccoStandard"); }

void CommandPanels::BitBtnAnnullaSbloccoClick() { closePanel(m_sbloccoPanel, m_sblocco); }

// ---- litre limit ------------------------------------------------------------------------------------------------

void CommandPanels::SpeedButtonLimitaClick() {
    if (!openCommand(m_limita, false)) return;
    m_limitaCarta->setText(QStringLiteral("0000"));
    m_limitaLitri->setText(QStringLiteral("0000"));
    m_limitaPanel->show();
    m_limitaCarta->setFocus();
}

void CommandPanels::BitBtnLimitaClick() {
    // Card first, then litres: the first unusable field gets the message and the focus. The parsed
    // numbers serve only as a check, since setLimit receives the two texts as typed.
    if (!comlink::tagNumber(m_limitaCarta->text())) return refuse(m_limitaCarta, "Label7");
    if (!comlink::litresNumber(m_limitaLitri->text())) return refuse(m_limitaLitri, "Label8");
    if (!holdLink(m_limitaPanel, m_limita, false)) return;
    auto* button = control<QAbstractButton>("BitBtnLimita");
    button->setEnabled(false);
    m_commands.setLimit(m_limitaCarta->text(), m_limitaLitri->text());
    button->setEnabled(true);
    closePanel(m_limitaPanel, m_limita);
}

// Leaves the limit as it is; the texts typed are overwritten at the next opening.
void CommandPanels::BitBtnLimitaAnnullaClick() { closePanel(m_limitaPanel, m_limita); }

}  // namespace app
