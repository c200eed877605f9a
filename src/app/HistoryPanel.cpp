/*
 * Drives the history panel of the main window: it turns the filter fields into report requests,
 * runs the reports and puts their outcome back into the fields. Controls are looked up by object
 * name and wired to handlers, and several fields follow each other through textChanged and
 * toggled, so setting one in code can set off a handler too. The ordinary report buttons go
 * through startReport, which sets the mode boxes and the shared report state, and then runReport,
 * which reads the panel with request, runs inside withEnvironment and hands the result to
 * applyOutcome. The last outcome and the last tank request are kept, because the litres correction
 * wizard rebuilds reports from them.
 */
#include "app/HistoryPanel.h"

#include "app/AboutBoxRules.h"
#include "app/AppContext.h"
#include "app/MainWindowControls.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "archive/EventLogView.h"
#include "external/ExternalImportRun.h"
#include "external/TFormAspetta.h"
#include "external/TFormConvertiEsterni.h"
#include "external/TFormEsterni.h"
#include "archive/GroupList.h"
#include "archive/RecordImport.h"
#include "archive/RegistryChoice.h"
#include "archive/RegistryFile.h"
#include "archive/TFormAnagrafica.h"
#include "archive/TFormReport.h"
#include "platform/AtomicFile.h"
#include "platform/System.h"
#include "platform/TextFile.h"
#include "reports/CloudStockPage.h"
#include "reports/HistoryReport.h"
#include "reports/LitresCorrectionWizard.h"
#include "reports/ReportLookups.h"
#include "shell/StartupFiles.h"
#include "tanks/TankRegister.h"

#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QToolButton>

using reports::panel::NumberedList;
using reports::panel::ReportButton;

namespace app {

namespace {
// Numbers of texts in the message catalogue, read through message().
constexpr int kLogMissing = 39, kLogCaption = 40, kVehiclesCaption = 89, kDriversCaption = 90, kNone = 104;
constexpr int kJobRange = 130, kEditCaption = 548, kPumpPrompt = 549, kJobPrompt = 550, kCycleGroups = 639;

QStringList itemsOf(const QComboBox* box) { return mainWindowControls::comboTexts(*box); }

// Refills the list with the box's signals blocked and leaves nothing selected. Callers that want
// to keep the user's choice must save the text first and restore it afterwards, as the drop-down
// and group handlers do.
void setItems(QComboBox* box, const QStringList& items) {
    const QSignalBlocker quiet(box);
    mainWindowControls::setComboTexts(*box, items);
    box->setCurrentIndex(-1);
}

// True for the two arrows and for a key that yields a printable character, letters included.
// Backspace, for one, carries a control character as its text, so it gives false and the event
// filter drops it.
bool overwriteOnlyKey(const QKeyEvent* e) {
    return e->key() == Qt::Key_Left || e->key() == Qt::Key_Right || (!e->text().isEmpty() && e->text().front().isPrint());
}
}  // namespace

// Both the object name and the widget type must match, or findChild gives null and the assert
// stops a debug build. Controls that an installation may lack are looked up with a plain findChild
// and a null check instead.
template <class W>
W* HistoryPanel::control(const char* name) const {
    auto* w = m_window.findChild<W*>(QLatin1String(name));
    Q_ASSERT(w);
    return w;
}

// The window must already have its controls when this runs, since they are searched for here. The
// window is also the QObject parent, so it deletes this object with itself.
HistoryPanel::HistoryPanel(AppContext& ctx, TFormComPort& window) : QObject(&window), m_ctx(ctx), m_window(window) {
    m_panel = control<QWidget>("PanelStorico");
    m_periodo = control<QComboBox>("ComboBoxPeriodo");
    m_from = control<QDateEdit>("DateTimePickerStoricoDal");
    m_to = control<QDateEdit>("DateTimePickerStoricoAl");
    m_fromTime = control<QTimeEdit>("DateTimePickerStoricoOraDal");
    m_toTime = control<QTimeEdit>("DateTimePickerStoricoOraAl");
    m_dalMezzo = control<QLineEdit>("MaskEditDalMezzo");
    m_alMezzo = control<QLineEdit>("MaskEditAlMezzo");
    m_filtraAutista = control<QLineEdit>("MaskEditFiltraAutista");
    m_automezzo = control<QComboBox>("ComboBoxScegliAutomezzo");
    m_autista = control<QComboBox>("ComboBoxScegliAutista");
    m_gruppo = control<QComboBox>("ComboBoxGruppo");
    m_gruppoAutisti = control<QComboBox>("ComboBoxGruppoAutisti");
    m_commessa = control<QLineEdit>("MaskEditStoricoCommessa");
    m_commesse = control<QComboBox>("ComboBoxCommessa");
    m_pompa = control<QLineEdit>("MaskEditStoricoPompa");
    m_pompaA = control<QLineEdit>("MaskEditStoricoPompaA");
    m_pompe = control<QComboBox>("ComboBoxListaPompe");
    m_prodotto = control<QComboBox>("ComboBoxFiltraProdotto");
    m_medie = control<QCheckBox>("CheckBoxMedie");
    m_cronologici = control<QCheckBox>("CheckBoxCronologici");
    m_caricoescarico = control<QCheckBox>("CheckBoxCaricoescarico");
    m_pompaCarico = control<QLineEdit>("MaskEditPompacaricoescarico");
    m_totIniziale = control<QLineEdit>("MaskEditTotIniziale");
    m_labelData = control<QLabel>("LabelData");
    // Ticked before the signals are connected, so no handler runs for this first state.
    m_cronologici->setChecked(true);
    connectControls();
}

QString HistoryPanel::message(int n) const { return m_ctx.messages().text(n); }

void HistoryPanel::connectControls() {
    // Searches for QAbstractButton, so push buttons and tool buttons are both found, and skips a
    // name that the window does not have.
    const auto click = [this](const char* name, void (HistoryPanel::*handler)()) {
        if (auto* b = m_window.findChild<QAbstractButton*>(QLatin1String(name)))
            connect(b, &QAbstractButton::clicked, this, handler);
    };
    click("SpeedButtonStorico", &HistoryPanel::SpeedButtonStoricoClick);
    click("BitBtnStoricoAnnulla", &HistoryPanel::BitBtnStoricoAnnullaClick);
    click("BitBtnCronol", &HistoryPanel::BitBtnCronolClick);
    click("BitBtnMedie", &HistoryPanel::BitBtnMedieClick);
    click("BitBtnCaricoescarico", &HistoryPanel::BitBtnCaricoescaricoClick);
    click("BitBtnCaricoescaricook", &HistoryPanel::BitBtnCaricoescaricookClick);
    click("BitBtnCaricoescaricoAnnulla", &HistoryPanel::BitBtnCaricoescaricoAnnullaClick);
    click("SpeedButtonUltimiDati", &HistoryPanel::SpeedButtonUltimiDatiClick);
    click("SpeedButtonEsportaDati", &HistoryPanel::SpeedButtonEsportaDatiClick);
    click("SpeedButtonImportaDati", &HistoryPanel::SpeedButtonImportaDatiClick);
    click("BitBtnMedieVirPass", &HistoryPanel::BitBtnMedieVirPassClick);
    click("SpeedButtonLogFile", &HistoryPanel::SpeedButtonEventiClick);
    click("SpeedButtonAutomezzi", &HistoryPanel::SpeedButtonAutomezziClick);
    click("SpeedButtonAutisti", &HistoryPanel::SpeedButtonAutistiClick);
    click("SpeedButtonManutenzioni", &HistoryPanel::SpeedButtonManutenzioniClick);
    click("ButtonRifornimentiEsterni", &HistoryPanel::ButtonRifornimentiEsterniClick);
    click("ButtonImportaRifEsterni", &HistoryPanel::ButtonImportaRifEsterniClick);
    click("SpeedButtonTelegram", &HistoryPanel::SpeedButtonTelegramClick);
    click("SpeedButtonVeveInfo", &HistoryPanel::SpeedButtonVeveInfoClick);
    click("SpeedButtonKDXinfo", &HistoryPanel::SpeedButtonVeveInfoClick);
    click("SpeedButtonModificaListaCommesse", &HistoryPanel::SpeedButtonModificaListaCommesseClick);
    click("SpeedButtonModificaListaPompe", &HistoryPanel::SpeedButtonModificaListaPompeClick);

    // activated comes from a choice by the user, not from setCurrentIndex. That is why
    // DateTimePickerStoricoChange can move this box to the custom entry without a preset
    // overwriting the dates.
    connect(m_periodo, &QComboBox::activated, this, &HistoryPanel::ComboBoxPeriodoChange);
    for (QDateEdit* d : {m_from, m_to}) {
        // dateChanged is also emitted when code sets a date; m_settingDates tells the dates
        // written by setPeriod from those of the user.
        connect(d, &QDateEdit::dateChanged, this, [this] {
            if (!m_settingDates) DateTimePickerStoricoChange();
        });
        d->installEventFilter(this);
    }
    connect(m_dalMezzo, &QLineEdit::textChanged, this, &HistoryPanel::MaskEditDalMezzoChange);
    connect(m_automezzo, &QComboBox::activated, this, &HistoryPanel::ComboBoxScegliAutomezzoChange);
    // Typing in the box passes -1, which empties the number fields: typed text is a search, not
    // yet a chosen vehicle. textEdited is silent for setEditText, so refilling the list does not
    // clear them. The box must be editable, or it has no line edit to connect to.
    connect(m_automezzo->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBoxScegliAutomezzoChange(-1); });
    connect(m_autista, &QComboBox::activated, this, &HistoryPanel::ComboBoxScegliAutistaChange);
    connect(m_autista->lineEdit(), &QLineEdit::textEdited, this, [this] { ComboBoxScegliAutistaChange(-1); });
    connect(m_commessa, &QLineEdit::textChanged, this, &HistoryPanel::MaskEditStoricoCommessaChange);
    connect(m_commesse, &QComboBox::activated, this, &HistoryPanel::ComboBoxCommessaChange);
    connect(m_pompa, &QLineEdit::textChanged, this, &HistoryPanel::MaskEditStoricoPompaChange);
    connect(m_pompe, &QComboBox::activated, this, &HistoryPanel::ComboBoxListaPompeChange);
    connect(m_pompaCarico, &QLineEdit::textChanged, this, &HistoryPanel::MaskEditPompacaricoescaricoChange);
    connect(m_totIniziale, &QLineEdit::textChanged, this, &HistoryPanel::MaskEditPompacaricoescaricoChange);
    // The mode boxes keep averages and chronological opposite, also when code ticks them.
    connect(m_medie, &QCheckBox::toggled, this, [this](bool on) { m_cronologici->setChecked(!on); });
    // No endless loop arises, because setChecked with the value already held emits nothing.
    // Ticking averages unticks chronological, whose handler asks for averages to be ticked, which
    // it already is, and the chain stops. The load and unload box merely sets averages again from
    // chronological.
    for (QCheckBox* c : {m_cronologici, m_caricoescarico})
        connect(c, &QCheckBox::toggled, this, [this] { m_medie->setChecked(!m_cronologici->isChecked()); });

    // These need mouse, key or focus events for which the widgets have no suitable signal;
    // eventFilter tells them apart by their pointer.
    for (QObject* o : {static_cast<QObject*>(m_dalMezzo), static_cast<QObject*>(m_alMezzo),
                       static_cast<QObject*>(m_filtraAutista), static_cast<QObject*>(m_automezzo),
                       static_cast<QObject*>(m_autista), static_cast<QObject*>(m_gruppo),
                       static_cast<QObject*>(m_gruppoAutisti), static_cast<QObject*>(m_commessa),
                       static_cast<QObject*>(m_commesse), static_cast<QObject*>(m_pompa),
                       static_cast<QObject*>(m_pompe), static_cast<QObject*>(m_pompaCarico),
                       static_cast<QObject*>(m_totIniziale)})
        o->installEventFilter(this);
    if (auto* image = m_window.findChild<QWidget*>(QStringLiteral("ImageFluvexa"))) image->installEventFilter(this);
    if (auto* import = m_window.findChild<QWidget*>(QStringLiteral("ButtonImportaRifEsterni"))) import->installEventFilter(this);
}

// Most branches run a handler and then fall through to the base class, so the widget still gets
// its event: a press on a list refills it and the box then opens. Returning true swallows the
// event, which is done for the double click and for the refused keys.
bool HistoryPanel::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress) {
        if (watched == m_dalMezzo) MaskEditDalMezzoClick();
        else if (watched == m_alMezzo) MaskEditAlMezzoClick();
        else if (watched == m_commessa) MaskEditStoricoCommessaClick();
        else if (watched == m_pompa || watched == m_pompaCarico || watched == m_totIniziale) MaskEditStoricoPompaClick();
        // The lists are reloaded before they drop down.
        else if (watched == m_automezzo) ComboBoxScegliAutomezzoDropDown();
        else if (watched == m_autista) ComboBoxScegliAutistaDropDown();
        else if (watched == m_commesse) ComboBoxCommessaDropDown();
        else if (watched == m_pompe) ComboBoxListaPompeDropDown();
        else if (watched->objectName() == QLatin1String("ImageFluvexa")) ImageFluvexaClick();
        else if (watched->objectName() == QLatin1String("ButtonImportaRifEsterni"))
            ButtonImportaRifEsterniMouseDown(static_cast<QMouseEvent*>(event)->button());
    } else if (type == QEvent::MouseButtonDblClick && (watched == m_dalMezzo || watched == m_alMezzo)) {
        // The first press of the double click has already come through the branch above and may
        // have filled the field. The double click itself just moves the focus to the panel's
        // cancel button, without pressing it.
        if (auto* esci = m_window.findChild<QWidget*>(QStringLiteral("BitBtnStoricoAnnulla"))) esci->setFocus();
        return true;
    } else if (type == QEvent::KeyPress && (watched == m_dalMezzo || watched == m_alMezzo || watched == m_filtraAutista)) {
        // Typed digits overwrite the mask's places; every other key is dropped.
        return !overwriteOnlyKey(static_cast<QKeyEvent*>(event));
    } else if (type == QEvent::FocusIn) {
        // A popup that closes gives the focus back with this reason. Without the check, closing a
        // context menu on a date field would count as entering it and switch the period to custom
        // dates.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
        if (watched == m_from || watched == m_to) DateTimePickerStoricoChange();
        else if (watched == m_gruppo) ComboBoxGruppoEnter();
        else if (watched == m_gruppoAutisti) ComboBoxGruppoAutistiEnter();
    } else if (type == QEvent::FocusOut) {
        // Dropping down a group list takes the focus from the box for a moment. Treating that as
        // leaving would settle the group before the user has chosen one.
        if (static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason) return false;
        if (watched == m_gruppo) ComboBoxGruppoExit();
        else if (watched == m_gruppoAutisti) ComboBoxGruppoAutistiExit();
        else if (watched == m_commessa) MaskEditStoricoCommessaExit();
    }
    // The base class returns false, so the event goes on to the widget.
    return QObject::eventFilter(watched, event);
}

// Opening and closing the panel.

void HistoryPanel::SpeedButtonStoricoClick() {
    // The main buttons and the history panel take each other's place; BitBtnStoricoAnnullaClick
    // undoes this.
    control<QWidget>("PanelBottoniPrincipali")->hide();
    m_prodotto->setCurrentIndex(0);
    m_periodo->setCurrentIndex(0);
    const QDate today = m_ctx.services().clock.now().date();
    // These dates come first so that ComboBoxPeriodoChange below hands them to periodPreset as the
    // current period, and not the dates left from the last time the panel was open.
    setPeriod(reports::panel::periodPreset(reports::panel::FromLastMonth, today, {}));
    control<QWidget>("SpeedButtonStorico")->setEnabled(false);
    // Called by hand because setCurrentIndex does not emit activated.
    ComboBoxPeriodoChange();
    m_panel->show();
    control<QWidget>("BitBtnMedie")->setFocus();
}

void HistoryPanel::BitBtnStoricoAnnullaClick() {
    m_panel->hide();
    control<QWidget>("PanelBottoniPrincipali")->show();
    // The report state is shared with other windows through the context, so closing the panel also
    // takes back the kind of report it had set.
    m_ctx.reportState().kind = archive::ReportKind::None;
    control<QWidget>("SpeedButtonStorico")->setEnabled(true);
}

// Period.

void HistoryPanel::setPeriod(const reports::panel::Period& p) {
    // Setting either date emits dateChanged at once, inside setDate. Without the flag the handler
    // would switch the period box to custom dates just after the user picked a preset.
    m_settingDates = true;
    m_from->setDate(p.from);
    m_to->setDate(p.to);
    m_settingDates = false;
    // Dates and text belong to the same period and are stored together; the text is later handed
    // to the register program.
    m_periodText = p.text;
}

// The present dates and text go in as the current period, so a choice without dates of its own has
// something to keep.
void HistoryPanel::ComboBoxPeriodoChange() {
    const reports::panel::Period current{m_from->date(), m_to->date(), m_periodText};
    setPeriod(reports::panel::periodPreset(m_periodo->currentIndex(), m_ctx.services().clock.now().date(), current));
}

void HistoryPanel::DateTimePickerStoricoChange() {
    // Only the box shows the custom choice: the period text keeps its value until a preset is picked again.
    m_periodo->setCurrentIndex(reports::panel::CustomDates);
}

// Vehicles and drivers.

void HistoryPanel::MaskEditDalMezzoClick() {
    // A field already filled is left alone. On an empty one the click starts the range at 0000 to
    // 0000, and the user types over the digits.
    if (!m_dalMezzo->text().trimmed().isEmpty()) return;
    m_dalMezzo->setText(QStringLiteral("0000"));
    m_alMezzo->setText(QStringLiteral("0000"));
}

// Unlike the first field, a click here replaces whatever the field held. With 0012 typed as the
// first vehicle the second follows to 0012, and a click on it then opens the range to 0012 up to
// 9999.
void HistoryPanel::MaskEditAlMezzoClick() { m_alMezzo->setText(QStringLiteral("9999")); }

// Runs at each change of the first number, so a single vehicle needs typing once. It also
// overwrites an upper limit set earlier: the first number has to be entered before the second.
void HistoryPanel::MaskEditDalMezzoChange() { m_alMezzo->setText(m_dalMezzo->text()); }

// Rebuilds a vehicle or driver list from its registry file just before it opens. The typed text is
// saved first because setItems clears the selection, and it is also passed to registryChoiceItems
// along with the old items. The reading is limited to kLargestFile, and a problem with the file is
// reported after the list has been filled.
void HistoryPanel::choiceDropDown(QComboBox* box, const QString& registryFile) {
    const QString typed = box->currentText();
    auto registry = platform::text::readLines(m_ctx.services().folder.find(registryFile), archive::RegistryFile::kLargestFile);
    setItems(box, reports::panel::registryChoiceItems(registry, itemsOf(box), typed));
    box->setEditText(typed);
    if (const QString unread = archive::registryUnreadText(registry); !unread.isEmpty())
        m_ctx.services().dialogs.showMessage(unread);
}

void HistoryPanel::ComboBoxScegliAutomezzoDropDown() { choiceDropDown(m_automezzo, QStringLiteral("auto.txt")); }
void HistoryPanel::ComboBoxScegliAutistaDropDown() { choiceDropDown(m_autista, QStringLiteral("auti.txt")); }

void HistoryPanel::ComboBoxScegliAutomezzoChange(int index) {
    m_dalMezzo->setText(index >= 0 ? reports::panel::chosenNumber(m_automezzo->itemText(index)) : QString());
    // Needed although the first field's handler copies the number as well: that handler stays
    // silent when the text does not change. Choosing vehicle 0012 again while the range stands at
    // 0012 to 9999 brings the upper end back to 0012 through this line.
    m_alMezzo->setText(m_dalMezzo->text());
}

void HistoryPanel::ComboBoxScegliAutistaChange(int index) {
    // The driver filter only: the vehicle range stays as it is.
    m_filtraAutista->setText(index >= 0 ? reports::panel::chosenNumber(m_autista->itemText(index)) : QString());
}

// Groups.

void HistoryPanel::groupEnter(QComboBox* box, const QString& fileName, const QString& cycleText) {
    // The group file is read again each time the box gets the focus, so groups edited meanwhile
    // appear. The shown group is found again by its text, since its position may have moved; if it
    // is gone, findText gives -1 and nothing is selected.
    const archive::GroupList list(m_ctx.services().folder, fileName);
    const QString shown = box->currentText();
    setItems(box, reports::panel::groupItemsOnEnter(list.readNames(), itemsOf(box), cycleText, message(kNone)));
    box->setCurrentIndex(box->findText(shown));
}

// Settles what the box holds when the user leaves it: groupOnLeave turns text and index into a
// valid selection, or none.
void HistoryPanel::groupExit(QComboBox* box, const QString& cycleText, bool vehicles) {
    const auto choice = reports::panel::groupOnLeave(box->currentText(), box->currentIndex(), cycleText, message(kNone));
    box->setCurrentIndex(choice.index);
    // Running through all the groups exists for vehicles only. The driver box must not write this
    // flag, or leaving it would cancel the choice made in the vehicle box.
    if (vehicles) m_cycleAllGroups = choice.cycle;
}

void HistoryPanel::ComboBoxGruppoEnter() { groupEnter(m_gruppo, QStringLiteral("gruppi.txt"), message(kCycleGroups)); }
void HistoryPanel::ComboBoxGruppoExit() { groupExit(m_gruppo, message(kCycleGroups), true); }
// Drivers have no entry for running through all groups, hence the empty cycle text here and in the
// matching exit.
void HistoryPanel::ComboBoxGruppoAutistiEnter() { groupEnter(m_gruppoAutisti, QStringLiteral("gruppiautisti.txt"), {}); }
void HistoryPanel::ComboBoxGruppoAutistiExit() { groupExit(m_gruppoAutisti, {}, false); }

// Jobs and pumps.

void HistoryPanel::numberedChange(QLineEdit* field, QComboBox* list, const NumberedList& kind) {
    // Keeps a list in step with its number field, for jobs and pumps alike. The number is padded
    // before the search so that a short entry can match the form used in the list; a number that
    // is not listed leaves the list without selection or text.
    const QString number = kind.padded(field->text());
    const int index = kind.match(itemsOf(list), number);
    list->setCurrentIndex(index);
    if (index < 0) list->setEditText(QString());
}

void HistoryPanel::numberedDropDown(QComboBox* list, const NumberedList& kind) {
    auto lines = kind.read(m_ctx.services().folder);
    // A list that cannot be read leaves the box with the items it had, without a message.
    if (!lines.ok()) return;
    QStringList items = lines.value();
    // The file's order is not relied on: the items are sorted for display and the shown one is
    // then found again by text.
    shell::sortByText(items);
    const QString shown = list->currentText();
    setItems(list, items);
    list->setCurrentIndex(list->findText(shown));
}

// Asks for the description of the number in the field and stores the changed list. The new list is
// worked out from the items now in the box, not from a new reading of the file, so the box's
// contents are what gets saved.
void HistoryPanel::numberedEdit(QLineEdit* field, QComboBox* list, const NumberedList& kind, int prompt) {
    const QString number = kind.padded(field->text());
    if (number.isEmpty()) return;
    const int selected = list->currentIndex();
    // With no entry selected the input box starts empty, which is the case of a number not
    // described yet.
    const QString offered = selected >= 0 ? kind.description(list->itemText(selected)) : QString();
    const QString answer = m_ctx.services().dialogs.inputBox(message(kEditCaption),
                                                            message(prompt) + number + QLatin1Char(':'), offered);
    QString shown;
    const QStringList items = kind.edited(itemsOf(list), selected, number, answer, &shown);
    setItems(list, items);
    // The selection is restored by the text that edited() hands back, because the entry's position
    // or wording may have changed.
    list->setCurrentIndex(list->findText(shown));
    if (list->currentIndex() < 0) list->setEditText(QString());
    // The box is updated before saving. If saving fails, the user gets a message and the error is
    // logged, while the box goes on showing the edited list.
    if (const auto saved = kind.save(m_ctx.services().folder, items); !saved.ok()) {
        m_ctx.services().log.logEvent(shell::EventLog::Errors, saved.error().detail);
        m_ctx.services().dialogs.messageBox(saved.error().detail, message(3), platform::Dialogs::OkOnly,
                                            platform::Dialogs::Critical);
    }
}

// The click discards the old job and starts at 0; through textChanged this also moves the
// selection in the job list.
void HistoryPanel::MaskEditStoricoCommessaClick() { m_commessa->setText(QStringLiteral("0")); }

void HistoryPanel::MaskEditStoricoCommessaExit() {
    m_ctx.services().beeper.beep();
    // Text that is not a number converts to 0 and passes. A number above kMaxJob is reported and
    // the field goes back to 000.
    if (m_commessa->text().trimmed().toInt() > reports::panel::kMaxJob) {
        m_ctx.services().dialogs.showMessage(message(kJobRange));
        m_commessa->setText(QStringLiteral("000"));
    }
}

void HistoryPanel::MaskEditStoricoCommessaChange() { numberedChange(m_commessa, m_commesse, NumberedList::jobs()); }

void HistoryPanel::ComboBoxCommessaChange(int index) {
    // The list items begin with the job number in three places, so an item starting with 012 puts
    // 012 in the field. The field's own handler then looks the number up and selects the item
    // again. Three blanks stand for no job.
    m_commessa->setText(index >= 0 ? m_commesse->itemText(index).left(3) : QStringLiteral("   "));
}

void HistoryPanel::ComboBoxCommessaDropDown() { numberedDropDown(m_commesse, NumberedList::jobs()); }

void HistoryPanel::SpeedButtonModificaListaCommesseClick() {
    numberedEdit(m_commessa, m_commesse, NumberedList::jobs(), kJobPrompt);
}

// When the soloPompa setting names a pump, the panel is tied to it: a click puts that pump back
// instead of clearing the field to 0.
void HistoryPanel::MaskEditStoricoPompaClick() {
    const QString soloPompa = m_ctx.settings().soloPompa;
    m_pompa->setText(soloPompa.isEmpty() ? QStringLiteral("0") : soloPompa);
}

void HistoryPanel::MaskEditStoricoPompaChange() {
    // The last pump follows the first, as with the vehicles. To get a range, the second field has
    // to be changed after the first one.
    m_pompaA->setText(m_pompa->text());
    numberedChange(m_pompa, m_pompe, NumberedList::pumps());
}

void HistoryPanel::ComboBoxListaPompeChange(int index) {
    const QString soloPompa = m_ctx.settings().soloPompa;
    if (!soloPompa.isEmpty()) {
        m_pompa->setText(soloPompa);
        // Assumes that the list holds the pumps in order from number 1: a setting of 3 selects
        // index 2. A setting that is not a number converts to 0 and gives -1, no selection.
        m_pompe->setCurrentIndex(soloPompa.toInt() - 1);
        return;
    }
    m_pompa->setText(index >= 0 ? m_pompe->itemText(index).left(2) : QStringLiteral("  "));
}

void HistoryPanel::ComboBoxListaPompeDropDown() { numberedDropDown(m_pompe, NumberedList::pumps()); }

void HistoryPanel::SpeedButtonModificaListaPompeClick() {
    numberedEdit(m_pompa, m_pompe, NumberedList::pumps(), kPumpPrompt);
}

// Reports.

reports::ReportRequest HistoryPanel::request(reports::ReportArchive archive) const {
    // Takes a snapshot of the panel, so the mode boxes and the export box must be set before this
    // is called. It changes nothing itself.
    reports::ReportRequest r;
    r.archive = archive;
    r.chronological = m_cronologici->isChecked();
    r.averages = m_medie->isChecked();
    r.loadUnload = m_caricoescarico->isChecked();
    r.totalsOnly = control<QCheckBox>("CheckBoxSoloTotali")->isChecked();
    r.everyPump = control<QCheckBox>("CheckBoxTutteLePompe")->isChecked();
    r.xFilter = control<QCheckBox>("CheckBoxXfiltro")->isChecked();
    // The text of this check box doubles as the name of the export file;
    // SpeedButtonEsportaDatiClick puts it there. Unticked, the request has no export file.
    if (const auto* salva = control<QCheckBox>("CheckBoxSalvarif"); salva->isChecked()) r.exportFile = salva->text();
    // displayText keeps the blanks of an input mask where text() would drop them, so digits stay
    // in their places for the code that reads them.
    r.vehicleFrom = m_dalMezzo->displayText();
    r.vehicleTo = m_alMezzo->displayText();
    r.driver = m_filtraAutista->displayText();
    r.job = m_commessa->displayText();
    r.productIndex = m_prodotto->currentIndex();
    r.productText = m_prodotto->currentText();
    r.fromDate = m_from->date();
    r.toDate = m_to->date();
    r.fromTime = m_fromTime->time();
    r.toTime = m_toTime->time();
    r.pumps.from = m_pompa->displayText();
    r.pumps.to = m_pompaA->displayText();
    r.startTotaliser = m_totIniziale->displayText();
    r.groupItems = itemsOf(m_gruppo);
    r.groupIndex = m_gruppo->currentIndex();
    r.groupCycle = m_cycleAllGroups;
    r.driverGroupSelected = m_gruppoAutisti->currentIndex() >= 0;
    r.driverGroup = m_gruppoAutisti->currentText();
    // isHidden asks whether the list itself was hidden, as the cloud box layout does. isVisible
    // would also be false merely because the panel around it is closed.
    r.jobNamesShown = !m_commesse->isHidden();
    r.windowCaption = m_window.windowTitle();
    return r;
}

// Builds the surroundings a report needs, runs the given function with them and stores the result
// in m_lastOutcome. The environment and the name lookups live on this stack frame, so a report
// must not keep them after it returns. Calls may nest: the wizard runs inside one and rebuilds
// reports through others.
template <class Run>
reports::ReportOutcome HistoryPanel::withEnvironment(Run run) {
    const AppState& state = m_ctx.state();
    const reports::NameListLookups lookups(state.vehicleList, state.driverList, state.jobList, itemsOf(m_pompe));
    reports::ReportEnvironment env{m_ctx.services(), m_ctx.messages(), m_ctx.settings(), m_ctx.pumps(),
                                   lookups,          m_ctx.reportState()};
    env.decimalSeparator = state.localeDecimalSeparator;
    // The system's separator and the user's decimal symbol come from the same regional setting here.
    env.systemDecimalSeparator = state.localeDecimalSeparator;
    env.editionName = state.editionName;
    // Progress texts of the report appear in panel 2 of the window's status bar.
    env.status = [this](const QString& text) { m_window.setStatusPanelText(2, text); };
    env.reportTitleLine = state.reportTitleLine;
    m_lastOutcome = run(env);
    return m_lastOutcome;
}

reports::ReportOutcome HistoryPanel::runReport(reports::ReportArchive archive) {
    // The panel is read inside the call, just before the report runs, so the request has the mode
    // boxes as startReport left them.
    withEnvironment([&](reports::ReportEnvironment& env) { return reports::HistoryReport(env).run(request(archive)); });
    applyOutcome(m_lastOutcome);
    return m_lastOutcome;
}

// The caller supplies the tank and its own report dates; the period, the pumps and the export mark
// are overwritten with what the panel shows now. The request comes by value, so a rebuild may pass
// in the stored one while it is being replaced. Unlike runReport, this does not write the outcome
// back to the panel.
reports::ReportOutcome HistoryPanel::runTankReport(reports::TankHistoryRequest tank) {
    const reports::ReportRequest panel = request(reports::ReportArchive::Cumulative);
    tank.fromDate = panel.fromDate;
    tank.fromTime = panel.fromTime;
    tank.toDate = panel.toDate;
    tank.toTime = panel.toTime;
    tank.pumps = panel.pumps;
    tank.exportMarked = !panel.exportFile.isEmpty();
    tank.windowCaption = panel.windowCaption;
    // The question about the initial stock is asked once: the flag is taken from the shared state
    // here and cleared there after the run, so a later rebuild finds it false.
    tank.askStartStock = m_ctx.state().askInitialStock;
    m_lastTankRequest = tank;
    m_lastTankRequest->askStartStock = false;  // a rebuild by the wizard asks nothing
    withEnvironment([&](reports::ReportEnvironment& env) { return reports::TankHistoryReport(env).run(tank); });
    m_ctx.state().askInitialStock = false;
    return m_lastOutcome;
}

// Brings the panel into line with what the report really used, since a run may change the group or
// the pumps.
void HistoryPanel::applyOutcome(const reports::ReportOutcome& outcome) {
    m_gruppo->setCurrentIndex(outcome.groupIndex);
    {
        // With its signals on, setting the first pump would run MaskEditStoricoPompaChange, which
        // copies it to the last pump and moves the list selection.
        const QSignalBlocker quiet(m_pompa);
        m_pompa->setText(outcome.pumps.from);
    }
    m_pompaA->setText(outcome.pumps.to);
    // Cleared lets the user type a pump but not pick one from the list; LockedToPump blocks both.
    switch (outcome.pumpFieldsAfter) {
    case reports::PumpFieldsAfter::AsLeft: break;
    case reports::PumpFieldsAfter::Cleared:
        m_pompa->setEnabled(true);
        m_pompe->setEnabled(false);
        break;
    case reports::PumpFieldsAfter::LockedToPump:
        m_pompa->setEnabled(false);
        m_pompe->setEnabled(false);
        break;
    }
    // Without a period text the statistics button refuses to start the register program, until a
    // preset sets a new text.
    if (outcome.periodTextCleared) m_periodText.clear();
}

// The common path of the report buttons: reportMode says what a button stands for, and the mode
// boxes, the shared report kind and the wizard button are set before the run reads them.
void HistoryPanel::startReport(ReportButton button) {
    const auto mode = reports::panel::reportMode(button);
    if (mode.setsModes) {
        m_medie->setChecked(mode.averages);
        // The order counts, because each of the two boxes flips the other. The chronological value
        // is set last and therefore decides: if both were given as false, unticking averages would
        // tick chronological, and unticking that here would tick averages again.
        m_cronologici->setChecked(mode.chronological);
        m_caricoescarico->setChecked(mode.loadUnload);
    }
    m_ctx.reportState().kind = mode.kind;
    // The report window may not exist; the report is run all the same.
    if (TFormReport* report = m_ctx.windows().formReport) report->setWizardEnabled(mode.wizardEnabled);
    runReport(mode.archive);
}

void HistoryPanel::BitBtnCronolClick() { startReport(ReportButton::Chronological); }
void HistoryPanel::BitBtnMedieClick() { startReport(ReportButton::Averages); }
void HistoryPanel::SpeedButtonUltimiDatiClick() { startReport(ReportButton::LastData); }

void HistoryPanel::SpeedButtonImportaDatiClick() { archive::RecordImport(m_ctx.services(), m_ctx.messages()).run(); }

// "Cancella dati da storico": the chronological report over vireo.sav copies the selected records to the chosen
// file and, on the user's Yes, removes them from the archive.
void HistoryPanel::SpeedButtonEsportaDatiClick() {
    QString file = m_ctx.services().dialogs.saveFileName(
        QString(), m_ctx.services().folder.root(),
        QStringLiteral("Rifornimenti Salvati (*.vir);;Rifornimenti Salvati (*.txt)"));
    // An empty name means that the user closed the dialog without choosing, so nothing is exported
    // or removed.
    if (file.isEmpty()) return;
    // A name without an ending gets .vir, so copia becomes copia.vir, while copia.txt stays as
    // typed.
    if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".vir");
    auto* salva = control<QCheckBox>("CheckBoxSalvarif");
    // The box is how the file name reaches the report: request() reads both its tick and its text
    // during startReport.
    salva->setChecked(true);
    salva->setText(file);
    startReport(ReportButton::Export);
    salva->setChecked(false);  // the next report is an ordinary one, whatever happened
}

// Hands the wizard the last report and the means to repeat it. The hooks run while this function
// is still active and call back into the panel, so the wizard needs no knowledge of the controls
// or windows.
void HistoryPanel::runLitresCorrectionWizard() {
    // A copy, because each rebuild overwrites m_lastOutcome while the wizard is still working from
    // the report it started with.
    const reports::ReportOutcome last = m_lastOutcome;
    reports::LitresCorrectionWizard::Hooks hooks;
    hooks.filtersSet = [this] { return reports::correctionFiltersSet(request(reports::ReportArchive::Cumulative)); };
    hooks.rebuildHistory = [this] { return runReport(reports::ReportArchive::Cumulative); };
    hooks.rebuildTank = [this] {
        // Without an earlier tank report there is nothing to repeat, and the wizard gets an empty
        // outcome.
        return m_lastTankRequest ? runTankReport(*m_lastTankRequest) : reports::ReportOutcome{};
    };
    hooks.recordLevelCheck = [this](const QString& stock) {
        if (!m_lastTankRequest) return false;
        // The level check is entered at 23:59 on the last day of the tank report, so it comes
        // after the movements of that day up to then.
        const tanks::TankMovementInput check{QString::number(m_lastTankRequest->tank), m_lastTankRequest->reportTo,
                                             QTime(23, 59), stock,
                                             QStringLiteral("Wizard  - ") + m_ctx.messages().text(613)};
        const bool stored = m_ctx.tankRegister().add(check, false).ok();
        // Listeners are told only of a check that was really stored.
        if (stored && tankRegisterChanged) tankRegisterChanged();
        return stored;
    };
    hooks.enableWizard = [this](bool on) {
        if (TFormReport* report = m_ctx.windows().formReport) report->setWizardEnabled(on);
    };
    withEnvironment([&](reports::ReportEnvironment& env) {
        reports::LitresCorrectionWizard(env).run(last, hooks);
        // Rebuilds made by the hooks have already replaced m_lastOutcome. Returning it makes the
        // outer withEnvironment store the newest outcome again, where returning the copy would
        // bring back the old one.
        return m_lastOutcome;
    });
}

// Writes a page about the last tank report to the temporary folder and opens it. It needs the two
// files reportOnline.csv and the register's shown file; without an earlier tank report the dates
// keep their defaults.
void HistoryPanel::showCloudStockReport() {
    const auto& services = m_ctx.services();
    reports::CloudStockPageInput in;
    in.cloudHost = m_ctx.hosts().cloud;
    in.machineCode = m_ctx.state().machineCode;
    in.startStock = m_ctx.reportState().tankReportStartStock;
    if (m_lastTankRequest) {
        // Packs a date into one number by decimal places: 9 March 2024 gives 20240000 + 300 + 9 =
        // 20240309.
        const auto day = [](const QDate& d) { return d.year() * 10000 + d.month() * 100 + d.day(); };
        in.dataini = day(m_lastTankRequest->reportFrom);
        in.datafin = day(m_lastTankRequest->reportTo);
    }
    const auto& messages = m_ctx.messages();
    in.language = messages.text(655);
    in.heading = messages.text(696);
    in.notice = messages.text(694);
    in.sending = messages.text(695);
    const auto online = platform::text::readAll(services.folder.find(QStringLiteral("reportOnline.csv")), reports::kReportOnlineLargestFile);
    const auto movements = platform::text::readAll(services.folder.find(QLatin1String(tanks::TankRegister::kShownFileName)),
                                                   tanks::TankRegister::kLargestFile);
    // The folder and the name are joined as they are, so the setting has to end with a separator.
    const QString page = m_ctx.settings().localTmpFiles + QStringLiteral("storicocisterne.html");
    bool written = online.ok() && movements.ok();
    if (written) {
        // As the files stand: their lines end in CR LF.
        in.onlineCsv = QString(online.value()).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        in.movements = QString(movements.value()).replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        platform::AtomicFile out(page);
        out.write(reports::cloudStockPage(in).toUtf8());
        // commit decides whether the page counts as written. A file that could not be read and a
        // page that could not be saved end in the same message below, and the page is opened only
        // after a successful commit.
        written = out.commit().ok();
    }
    if (!written) {
        services.dialogs.showMessage(QStringLiteral("ERROR"));
        return;
    }
    services.urls.open(page);
}

// The statistics button: the edition's register, the tank register window or the pass-device averages.
void HistoryPanel::BitBtnMedieVirPassClick() {
    const AppState& state = m_ctx.state();
    const auto& settings = m_ctx.settings();
    auto& dialogs = m_ctx.services().dialogs;
    if (state.editionName == QLatin1String("TARN TQ55") && settings.registroSpagna == QLatin1String("SI")) {
        // The period text is an argument of the program started below. It is empty after a report
        // has cleared it, and then the user is told so and nothing runs.
        if (m_periodText.isEmpty()) {
            dialogs.showMessage(m_ctx.messages().text(737));
            return;
        }
        // The register report runs first, so that it is finished when the program starts.
        if (tankRegisterReport) tankRegisterReport();
        const QString program = m_ctx.services().folder.find(QStringLiteral("fiscalog.exe"));
        // A missing file and a start that returns -1 are treated alike: both are logged and shown.
        // The call waits for the program to end, and its other exit codes count as started.
        const bool started = QFileInfo(program).isFile() &&
                             platform::runProgramAndWait(program, {QStringLiteral("ATTIVO"), m_periodText},
                                                         m_ctx.services().folder.root()) != -1;
        if (!started) {
            const QString why = program + QStringLiteral(": il programma non si avvia.");
            m_ctx.services().log.logEvent(0, why);
            dialogs.messageBox(why, m_ctx.messages().text(3), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        }
        return;
    }
    // Without the pass-device setting the button serves the tank register window, if a handler for
    // it has been set.
    if (settings.virPassButton != QLatin1String("SI")) {
        if (showTankRegister) showTankRegister();
        return;
    }
    // Sets by hand what startReport would set, because this report is run by its own class and not
    // through runReport.
    m_medie->setChecked(true);
    m_cronologici->setChecked(false);
    m_caricoescarico->setChecked(false);
    m_ctx.reportState().kind = archive::ReportKind::Archive;
    m_ctx.reportState().passAveragesMode = true;
    control<QCheckBox>("CheckBoxSalvarif")->setChecked(false);  // this report exports nothing
    if (TFormReport* report = m_ctx.windows().formReport) report->setWizardEnabled(false);
    // Taken after the boxes above have been set, since request() reads them: averages on, no
    // export.
    const reports::ReportRequest r = request(reports::ReportArchive::Extended);
    withEnvironment([&](reports::ReportEnvironment& env) { return reports::VirPassReport(env, m_ctx.hosts().virPass).run(r); });
    applyOutcome(m_lastOutcome);
}

void HistoryPanel::BitBtnCaricoescaricoClick() {
    m_labelData->setText(reports::panel::dailyTotaliserDay(m_from->date()).toString(QStringLiteral("dd/MM/yyyy")));
    const QString pump = m_pompa->text().trimmed();
    // An empty pump field is offered as pump 01. When this changes the text and soloPompa is
    // empty, the change handler copies 01 to the main pump field, and from there it reaches the
    // last pump and the list.
    m_pompaCarico->setText(pump.isEmpty() ? QStringLiteral("01") : m_pompa->text());
    control<QWidget>("PanelCaricoescarico")->show();
}

void HistoryPanel::MaskEditPompacaricoescaricoChange() {
    // With a fixed pump the main field must not follow what is typed here. The start totaliser
    // field shares this handler, so editing it simply copies the pump again.
    if (m_ctx.settings().soloPompa.isEmpty()) m_pompa->setText(m_pompaCarico->text());
}

void HistoryPanel::BitBtnCaricoescaricookClick() {
    const QString soloPompa = m_ctx.settings().soloPompa;
    // Set once more before the run, because the change handler stays silent when the text is
    // unchanged, for example when the small panel already held 01 while the main field was still
    // blank.
    m_pompa->setText(soloPompa.isEmpty() ? m_pompaCarico->text() : soloPompa);
    startReport(ReportButton::DailyTotals);
}

// Closes the small panel only; a pump number already copied to the main field stays there.
void HistoryPanel::BitBtnCaricoescaricoAnnullaClick() { control<QWidget>("PanelCaricoescarico")->hide(); }

// The event log and the other windows.

void HistoryPanel::SpeedButtonEventiClick() {
    auto& report = m_ctx.reportState();
    report.kind = archive::ReportKind::EventLog;
    TFormReport* window = m_ctx.windows().formReport;
    if (window) window->setWizardEnabled(false);
    // If the log cannot be read, the user gets a message and the lines already in the report state
    // are left as they are.
    const auto lines = archive::EventLogView(m_ctx.services().folder).lines(0);
    if (!lines.ok()) {
        m_ctx.services().dialogs.messageBox(message(kLogMissing), message(kLogCaption), platform::Dialogs::OkOnly,
                                            platform::Dialogs::Information);
        return;
    }
    report.lines.setLines(lines.value());
    // In installations with the register setting the window opens on filter 1 of the log instead
    // of the whole log. The lines must be in the report state before the filter is applied.
    if (window && m_ctx.settings().registroSpagna == QLatin1String("SI")) window->filterEventLog(1);
}

// The vehicle and driver buttons share one editor window, told apart by the caption. The button
// stays disabled until showUnder returns, so it cannot be pressed again in the meantime.
void HistoryPanel::openRegistry(QToolButton* button, int caption) {
    TFormAnagrafica* editor = m_ctx.windows().formAnagrafica;
    if (!editor) return;
    button->setEnabled(false);
    editor->showUnder(message(caption));
    button->setEnabled(true);
}

void HistoryPanel::SpeedButtonAutomezziClick() { openRegistry(control<QToolButton>("SpeedButtonAutomezzi"), kVehiclesCaption); }
void HistoryPanel::SpeedButtonAutistiClick() { openRegistry(control<QToolButton>("SpeedButtonAutisti"), kDriversCaption); }

void HistoryPanel::ButtonRifornimentiEsterniClick() {
    if (TFormEsterni* w = m_ctx.windows().formEsterni) {
        // show alone does not bring forward a window that is already open behind others, hence
        // raise and activateWindow.
        w->show();
        w->raise();
        w->activateWindow();
    }
}

void HistoryPanel::ButtonImportaRifEsterniClick() {
    const auto& w = m_ctx.windows();
    // The import works with all three windows; if one is absent the click does nothing.
    if (!w.formConvertiEsterni || !w.formAspetta || !w.formReport) return;
    // Disabled until the run ends, the preview's wait included, so a second run cannot start inside it.
    QPointer<QAbstractButton> button = control<QAbstractButton>("ButtonImportaRifEsterni");
    button->setEnabled(false);
    const external::ImportRunContext run{m_ctx.services(),
                                         m_ctx.messages(),
                                         m_ctx.settings().path(),
                                         *w.formConvertiEsterni,
                                         *w.formAspetta,
                                         *w.formReport,
                                         m_window,
                                         m_ctx.state().mobileTankList,
                                         [&w] {
                                             // Looked up when the import calls this, not when the
                                             // context is built, so the registry window is
                                             // refreshed only if it exists then.
                                             if (w.formAnagrafica) w.formAnagrafica->FormShow();
                                         },
                                         [this] { SpeedButtonUltimiDatiClick(); }};
    external::importExternalRefuellings(run);
    // The run can process events, and the button may be destroyed along with its window meanwhile;
    // the QPointer is then null and nothing is touched.
    if (button) button->setEnabled(true);
}

void HistoryPanel::ButtonImportaRifEsterniMouseDown(Qt::MouseButton button) {
    // A right press opens the conversion editor, provided the editorTracciati setting is SI. A
    // left press ends here, and the button's ordinary click starts the import.
    if (button != Qt::RightButton || m_ctx.settings().editorTracciati != QLatin1String("SI")) return;
    if (TFormConvertiEsterni* editor = m_ctx.windows().formConvertiEsterni) {
        editor->show();
        editor->raise();
    }
}

void HistoryPanel::SpeedButtonManutenzioniClick() {
    // The maintenance window belongs to whoever sets this callback; until it is set the button
    // does nothing.
    if (showMaintenance) showMaintenance();
}

void HistoryPanel::SpeedButtonTelegramClick() {
    if (QWidget* about = static_cast<QWidget*>(m_ctx.windows().aboutPyrvox)) about->show();
}

void HistoryPanel::SpeedButtonVeveInfoClick() {
    // Serves both SpeedButtonVeveInfo and SpeedButtonKDXinfo.
    if (QWidget* about = static_cast<QWidget*>(m_ctx.windows().aboutBox)) about->show();
}

// Reached from the event filter, as the image has no click signal connected here; a press with any
// mouse button opens the manual.
void HistoryPanel::ImageFluvexaClick() { m_ctx.services().urls.open(editionManualAddress(m_ctx.hosts())); }

}  // namespace app
