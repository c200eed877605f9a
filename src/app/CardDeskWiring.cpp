/*
 * Connects the card desk's objects to the main window. The transfer, reader search, desk flow and
 * data-card download know no widgets: each gets a bundle of callbacks, built here, that look up
 * controls by object name and reach the application context when called. Button clicks run the
 * other way, from the window into these objects. They share the context's card desk, readers and
 * reader kind, so a change made through one is seen by the others. TableDesk offers the same desk
 * and transfer to the tank-table code.
 */
#include "app/CardDeskWiring.h"

#include "app/AppContext.h"
#include "app/NamedControl.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "archive/TFormReport.h"
#include "link/ControllerProtocol.h"
#include "online/OnlineClient.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace app {

namespace {

// The desk's buttons that could start a second transfer while one waits.
constexpr const char* kDeskButtons[] = {"ButtonLeggiCarta", "ButtonScriviCarta", "ButtonScriviContinua",
                                        "ButtonCarica",     "ButtonSalva",       "BitBtnVirdeskEsci"};

// The four readers of the desk, which the transfers, the search and the desk's opening share.
cards::DeskReaders deskReaders(AppContext& ctx) {
    // The list is positional, so the order of the readers must match the fields of DeskReaders.
    return {ctx.rfReader(), ctx.rfLinkReader(), ctx.memoryCardReader(), ctx.serialDeskReader()};
}

// A missing box counts as not ticked.
bool ticked(QObject& window, const char* name) {
    auto* box = window.findChild<QAbstractButton*>(QLatin1String(name));
    return box && box->isChecked();
}

}  // namespace

// The window is the QObject parent and deletes this object with itself. Edition, user level and
// reader kind are handed over as functions, not values, because they can change after
// construction; each call reads the current state. The callback builders run while members are
// still being constructed, so they may only create closures and must not call into the transfer,
// search or flow. Members are constructed in the header's order of declaration, not in the order
// written here.
CardDeskWiring::CardDeskWiring(AppContext& ctx, TFormComPort& window)
    : QObject(&window), m_ctx(ctx), m_window(window),
      m_transfer(ctx.cardDesk(), deskReaders(ctx), editor(),
                 {ctx.services(), ctx.messages(), [this] { return m_ctx.state().editionName; },
                  [this] { return m_ctx.state().deskReaderKind; },
                  [this](const QString& url) { return m_ctx.online().httpGetSigned(url); },
                  [this] { return m_ctx.hosts().cloud; }, [this] { return m_ctx.online().lastFailure(); }}),
      m_search(deskReaders(ctx), ctx.smartCardKit(), m_transfer, ctx.serialPort(), ctx.services(), ctx.messages(),
               searchWindow()),
      m_flow(ctx.cardDesk(), m_transfer, m_search, deskReaders(ctx), ctx.smartCardKit(), ctx.uidList(),
             flowWindow(),
             {ctx.services(), ctx.messages(), [this] { return m_ctx.state().editionName; },
              [this] { return m_ctx.state().userLevel; }, [this] { return m_ctx.state().deskReaderKind; },
              [this](const QString& kind) { m_ctx.state().deskReaderKind = kind; }}),
      m_dataCard(ctx.cardDesk(), m_transfer, ctx.tankStock(), ctx.pumps(), dataCardWindow(),
                 {ctx.services(), ctx.messages(), [this] { return m_ctx.state().editionName; },
                  [this] { return m_ctx.state().deskReaderKind; }, [this] { return m_ctx.state().machineCode; },
                  [this](const QString& code) { m_ctx.state().machineCode = code; }}) {
    // The flow is constructed without knowledge of the data-card download, so its download hooks
    // are filled here, once both objects exist. They must be set before a click can reach the
    // flow.
    m_flow.downloads.controllerFormat = [this] { m_dataCard.downloadCardData(); };
    m_flow.downloads.series900 = [this] { m_dataCard.downloadSeries900Card(); };
    m_flow.downloads.nothingToDownload = [this] { m_dataCard.forgetCardSeenCleared(); };
    if (auto* b = window.findChild<QAbstractButton*>(QStringLiteral("SpeedButtonScaricoDaCarta")))
        connect(b, &QAbstractButton::clicked, this, [this] { speedButtonScaricoDaCartaClick(); });
    if (auto* b = window.findChild<QAbstractButton*>(QStringLiteral("BitBtnScaricoDati")))
        connect(b, &QAbstractButton::clicked, this, [this] { m_dataCard.bitBtnScaricoDatiClick(); });
    // Each of these clicks goes straight to one method of the flow. A name that the window lacks
    // is skipped, so a misspelt name shows up just as a button that does nothing.
    const std::pair<const char*, void (cards::CardDeskFlow::*)()> buttons[] = {
        {"SpeedButtonVirdesk", &cards::CardDeskFlow::speedButtonVirdeskClick},
        {"ButtonLeggiCarta", &cards::CardDeskFlow::buttonLeggiCartaClick},
        {"ButtonScriviCarta", &cards::CardDeskFlow::buttonScriviCartaClick},
        {"ButtonScriviContinua", &cards::CardDeskFlow::buttonScriviContinuaClick},
        {"BitBtnVirdeskEsci", &cards::CardDeskFlow::bitBtnVirdeskEsciClick},
        {"SpeedButtonUID", &cards::CardDeskFlow::speedButtonUidClick},
    };
    // The handler is copied into the closure because the table is local: a reference into it would
    // dangle once the constructor returns.
    for (const auto& [name, handler] : buttons)
        if (auto* b = window.findChild<QAbstractButton*>(QLatin1String(name)))
            connect(b, &QAbstractButton::clicked, this, [this, handler = handler] { (m_flow.*handler)(); });
    if (auto* b = window.findChild<QAbstractButton*>(QStringLiteral("ButtonCarica")))
        connect(b, &QAbstractButton::clicked, this, [this] { m_transfer.loadTemplateClick(); });
    if (auto* b = window.findChild<QAbstractButton*>(QStringLiteral("ButtonSalva")))
        connect(b, &QAbstractButton::clicked, this, [this] { m_transfer.saveTemplateClick(); });
    // A line edit has no clicked signal, so the click is caught with an event filter.
    if (auto* code = window.findChild<QWidget*>(QStringLiteral("MaskEditCodiceMacchinaWrite")))
        code->installEventFilter(this);
}

// Reacts to the release of any mouse button over the customer code field. The event is then passed
// on, so the field still handles the click itself.
bool CardDeskWiring::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        watched->objectName() == QLatin1String("MaskEditCodiceMacchinaWrite"))
        m_transfer.setUpCustomerCode();
    return QObject::eventFilter(watched, event);
}

// Shows the reading panel and locks the desk's buttons during a transfer, then gives each button
// back the state it had. If ButtonSalva was disabled before the transfer, it is disabled
// afterwards too. Calls are not counted: after two calls with true, the first false releases the
// buttons. A false with nothing held just hides the panel.
void CardDeskWiring::setTransferRunning(bool on) {
    if (auto* panel = m_window.findChild<QWidget*>(QStringLiteral("PanelLetturaCarta"))) panel->setVisible(on);
    if (on) {
        // Without this return a second call would record the buttons as disabled, and the release
        // would then leave them so.
        if (!m_heldButtons.isEmpty()) return;  // already held by the transfer that runs
        for (const char* name : kDeskButtons)
            if (auto* b = m_window.findChild<QWidget*>(QLatin1String(name))) {
                // The state must be recorded before the button is disabled on the next line.
                m_heldButtons.append({b, b->isEnabled()});
                b->setEnabled(false);
            }
        return;
    }
    // Clearing the list after the release is what lets the next transfer hold the buttons again.
    for (const auto& [button, enabled] : m_heldButtons) button->setEnabled(enabled);
    m_heldButtons.clear();
}

void CardDeskWiring::showMessagePanel(const QString& text) {
    if (auto* panel = m_window.findChild<QLabel*>(QStringLiteral("PanelMessaggi"))) {
        panel->setText(text);
        // Draws at once instead of waiting for the event loop, so the text appears even when the
        // caller goes on working on this thread.
        panel->repaint();
    }
}

void CardDeskWiring::enable(const char* name, bool on) {
    if (auto* w = m_window.findChild<QWidget*>(QLatin1String(name))) w->setEnabled(on);
}

// A missing control, or one that is no QLineEdit, gives an empty text, which callers cannot tell
// from an empty field.
QString CardDeskWiring::fieldText(const char* name) const {
    auto* edit = m_window.findChild<QLineEdit*>(QLatin1String(name));
    return edit ? edit->text() : QString();
}

// Opens the desk with true, where TableDesk::open passes false. Nothing happens while the editor
// panel is open.
void CardDeskWiring::speedButtonScaricoDaCartaClick() {
    auto* editor = m_window.findChild<QWidget*>(QStringLiteral("PanelVirdesk"));
    // Asks whether the panel would show if the window did, so the answer does not depend on the
    // window itself being on screen.
    if (editor && editor->isVisibleTo(&m_window)) return;
    // Qt does not support exceptions that leave a slot, so whatever is thrown ends here, without a
    // message.
    try {
        m_flow.openCardDesk(true);
    } catch (...) {
    }
}

cards::DataCardDownload::Window CardDeskWiring::dataCardWindow() {
    cards::DataCardDownload::Window w;
    // These are the same report lines that the reader search clears and fills, so either one
    // replaces the other's text.
    w.clearMemo = [this] { m_ctx.reportState().lines.clear(); };
    w.memoLine = [this](const QString& line) { m_ctx.reportState().lines.appendText(line); };
    w.fieldText = [this](const char* name) { return fieldText(name); };
    w.hideEditor = [this] {
        if (auto* p = m_window.findChild<QWidget*>(QStringLiteral("PanelVirdesk"))) p->hide();
    };
    w.beep = [this] { m_ctx.services().beeper.beep(); };
    return w;
}

// The flow's view of the window. The closures hold this object and look up the control at each
// call, so they must not be used after it is gone.
cards::CardDeskFlow::Window CardDeskWiring::flowWindow() {
    cards::CardDeskFlow::Window w;
    w.messagePanel = [this](const QString& text) { showMessagePanel(text); };
    w.enableDeskButton = [this](bool on) { enable("SpeedButtonVirdesk", on); };
    w.enableReadButton = [this](bool on) { enable("ButtonLeggiCarta", on); };
    w.enableWriteButton = [this](bool on) { enable("ButtonScriviCarta", on); };
    // Switches the caption and three neighbouring buttons. Whether ButtonScriviCarta can be
    // pressed is set separately, through enableWriteButton.
    w.showWriteEnabled = [this](bool on) {
        // The state itself is the desk's flag; the caption only shows it.
        if (auto* b = m_window.findChild<QAbstractButton*>(QStringLiteral("ButtonScriviCarta")))
            b->setText(m_ctx.messages().text(on ? 47 : 50));
        const bool admin = m_ctx.state().userLevel == QLatin1String("ADMIN");
        enable("ButtonCarica", on);
        // Loading needs just the write state; continuous writing and saving also need the ADMIN
        // level. With writing on and another level, ButtonCarica is enabled and the other two are
        // not.
        enable("ButtonScriviContinua", on && admin);
        enable("ButtonSalva", on && admin);
    };
    w.showEditor = [this](bool on) {
        if (auto* p = m_window.findChild<QWidget*>(QStringLiteral("PanelVirdesk"))) p->setVisible(on);
    };
    w.setEditorClock = [this] {
        // The clock is read once for both fields. Two readings around midnight could pair the old
        // date with the new time.
        const QDateTime now = m_ctx.services().clock.now();
        if (auto* d = m_window.findChild<QDateTimeEdit*>(QStringLiteral("DateTimePickerDataVireo"))) d->setDate(now.date());
        if (auto* t = m_window.findChild<QDateTimeEdit*>(QStringLiteral("DateTimePickerOraVireo"))) t->setTime(now.time());
    };
    w.focusReadButton = [this] {
        if (auto* b = m_window.findChild<QWidget*>(QStringLiteral("ButtonLeggiCarta"))) b->setFocus();
    };
    // The filler is a member of this object, looked up at each call, so it may be set after
    // construction. Without one the editor stays as it is and the result is still true.
    w.fillCardEditor = [this] {
        if (fillCardEditor) fillCardEditor();
        return true;
    };
    w.closeLink = [this] { m_ctx.protocol().closeLink(); };
    w.setSerialDeviceName = [this](const QString& name) { m_ctx.serialPort().setDeviceName(name); };
    w.readerStatus = [this](const QString& name) { m_window.setStatusPanelText(4, name); };
    w.vehicleNumberText = [this] { return fieldText("MaskEditNumeroAutomezzoWrite"); };
    w.limitWriteText = [this] { return fieldText("MaskEditLimitaWrite"); };
    w.limitReadText = [this] { return fieldText("MaskEditLimitaRead"); };
    w.showSeriesNumbers = [this](int card, int holder) {
        // Pads to four digits with leading zeros: 7 becomes "0007", while 12345 keeps its five
        // digits. The holder number goes into both the vehicle and the driver field.
        const QString holderText = QStringLiteral("%1").arg(holder, 4, 10, QLatin1Char('0'));
        const std::pair<const char*, QString> fields[] = {
            {"MaskEditNumeroCartaWrite", QStringLiteral("%1").arg(card, 4, 10, QLatin1Char('0'))},
            {"MaskEditNumeroAutomezzoWrite", holderText},
            {"MaskEditNumeroAutistaWrite", holderText},
        };
        for (const auto& [name, value] : fields)
            if (auto* edit = m_window.findChild<QLineEdit*>(QLatin1String(name))) edit->setText(value);
    };
    // LabelUID is a line edit despite its name, which is why fieldText finds it.
    w.uidText = [this] { return fieldText("LabelUID"); };
    w.beep = [this] { m_ctx.services().beeper.beep(); };
    return w;
}

// The transfer's view of the card editor. Questions about a missing control are answered with
// false, and orders to one are ignored.
cards::DeskEditor CardDeskWiring::editor() {
    cards::DeskEditor e;
    e.transferRunning = [this](bool on) { setTransferRunning(on); };
    e.showUid = [this](const QString& uid) {
        if (auto* label = m_window.findChild<QLineEdit*>(QStringLiteral("LabelUID"))) label->setText(uid);
    };
    e.customerCodeWritable = [this] {
        auto* code = m_window.findChild<QLineEdit*>(QStringLiteral("MaskEditCodiceMacchinaWrite"));
        return code && !code->isReadOnly();
    };
    e.zuPassTicked = [this] { return ticked(m_window, "CheckBoxZuPass"); };
    // Both boxes must be ticked; one alone counts as no.
    e.idAndCheckTicked = [this] { return ticked(m_window, "CheckBoxIdValido") && ticked(m_window, "CheckBoxCK"); };
    e.qrButtonVisible = [this] {
        auto* qr = m_window.findChild<QWidget*>(QStringLiteral("ButtonQRcode"));
        // Tests whether the button itself was hidden, not whether it is on screen, so a closed
        // panel around it does not change the answer.
        return qr && !qr->isHidden();
    };
    e.fillCardEditor = [this] {
        if (fillCardEditor) fillCardEditor();
    };
    e.setCustomerCodeText = [this](const QString& text) {
        if (auto* code = m_window.findChild<QLineEdit*>(QStringLiteral("MaskEditCodiceMacchinaWrite")))
            code->setText(text);
    };
    e.focusWriteButton = [this] {
        if (auto* b = m_window.findChild<QWidget*>(QStringLiteral("ButtonScriviCarta"))) b->setFocus();
    };
    return e;
}

// The reader search's view of the window. It writes the reader kind into the same state that the
// transfer and the flow read, so its result takes effect at their next question.
cards::DeskReaderSearch::Window CardDeskWiring::searchWindow() {
    cards::DeskReaderSearch::Window w;
    w.modemCallActive = [this] { return m_ctx.protocol().modemCallActive(); };
    w.closeLink = [this] { m_ctx.protocol().closeLink(); };
    w.clearReport = [this] { m_ctx.reportState().lines.clear(); };
    w.reportLine = [this](const QString& line) { m_ctx.reportState().lines.appendText(line); };
    w.hideReport = [this] {
        // The report window may not exist yet, hence the test.
        if (m_ctx.windows().formReport) m_ctx.windows().formReport->hide();
    };
    w.messagePanel = [this](const QString& text) { showMessagePanel(text); };
    w.readerStatus = [this](const QString& name) { m_window.setStatusPanelText(4, name); };
    // Offers the ports in the order of the combo box; without the box the list is empty.
    w.portNames = [this] {
        QStringList names;
        if (auto* box = m_window.findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceName")))
            for (int i = 0; i < box->count(); ++i) names.append(box->itemText(i));
        return names;
    };
    w.selectPort = [this](const QString& name) {
        // In a combo box that is not editable, a name missing from its list leaves the selection
        // unchanged.
        if (auto* box = m_window.findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceName"))) box->setCurrentText(name);
    };
    w.enableDeskButton = [this] {
        if (auto* b = m_window.findChild<QWidget*>(QStringLiteral("SpeedButtonVirdesk"))) b->setEnabled(true);
    };
    w.readerKind = [this] { return m_ctx.state().deskReaderKind; };
    w.setReaderKind = [this](const QString& kind) { m_ctx.state().deskReaderKind = kind; };
    return w;
}

// Both image functions return references to the desk's own bytes, so what the caller writes there
// is what the desk's transfer and editor work with.
tanks::TableCardDesk::Image& CardDeskWiring::TableDesk::readImage() { return m_wiring.m_ctx.cardDesk().readImage.bytes; }
tanks::TableCardDesk::Image& CardDeskWiring::TableDesk::editImage() { return m_wiring.m_ctx.cardDesk().editImage.bytes; }

void CardDeskWiring::TableDesk::open() {
    m_wiring.m_flow.openCardDesk(false);
    // The panel is hidden after the opening, not before, so that it ends up closed even if the
    // flow has shown it.
    if (auto* p = m_wiring.m_window.findChild<QWidget*>(QStringLiteral("PanelVirdesk"))) p->hide();
}

// Reading, writing and loading go directly to the transfer that the desk's buttons use, past the
// flow's click handlers.
bool CardDeskWiring::TableDesk::read() { return m_wiring.m_transfer.readCard(); }
bool CardDeskWiring::TableDesk::write() { return m_wiring.m_transfer.writeCard(); }
bool CardDeskWiring::TableDesk::loadTemplate() { return m_wiring.m_transfer.loadDeskTemplate(); }

}  // namespace app
