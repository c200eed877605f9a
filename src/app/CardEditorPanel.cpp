/*
 * Links the main window's card controls with the desk's card images, in both directions. For
 * showing, fillCardEditor has cards::showCard turn the desk into a view, puts that view on the
 * controls with their signals blocked, and then resets what later edits are compared with. For
 * editing, connectHandlers routes user signals to handlers that change the edited image; handlers
 * whose change affects other controls show the whole card again. Two memories support this:
 * m_accepted holds the last good text of a field, m_ticks the last known ticks of a check list.
 * Both must be renewed after a showing, or the next edit is judged against the previous card.
 */
#include "app/CardEditorPanel.h"

#include "platform/AppendFile.h"
#include "app/AppContext.h"
#include "app/windows/Windows.h"
#include "platform/System.h"
#include "platform/WorkFolder.h"

#include <QtCore/QEvent>
#include <QtCore/QFile>
#include <QtCore/QSignalBlocker>
#include <QtGui/QPalette>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QWidget>

namespace app {

namespace {

// The background of a field whose option is off: the inactive caption colour of the classic desktop palette.
const QColor kInactiveCaption(0xBF, 0xCD, 0xDB);

// Applies only the parts of the view that are set, so a control keeps its present state for the
// rest. A part that does not suit the widget's class is skipped by the cast. The blocker lasts
// until the function returns and so covers all the changes below.
void applyControl(QWidget& w, const cards::ControlView& c) {
    const QSignalBlocker block(&w);
    if (c.text) {
        if (auto* e = qobject_cast<QLineEdit*>(&w)) e->setText(*c.text);
        else if (auto* l = qobject_cast<QLabel*>(&w)) l->setText(*c.text);
    }
    if (c.readOnly)
        if (auto* e = qobject_cast<QLineEdit*>(&w)) e->setReadOnly(*c.readOnly);
    if (c.checked)
        if (auto* b = qobject_cast<QAbstractButton*>(&w)) b->setChecked(*c.checked);
    // An index past the end of the list clears the selection: with 4 entries, index 3 selects the
    // last one and index 4 becomes -1.
    if (c.index)
        if (auto* combo = qobject_cast<QComboBox*>(&w)) combo->setCurrentIndex(*c.index < combo->count() ? *c.index : -1);
    // The keys are row numbers. Rows without a tick in the view stay as they are, and a key with
    // no item in the list is skipped.
    if (!c.ticks.isEmpty())
        if (auto* list = qobject_cast<QListWidget*>(&w))
            for (auto it = c.ticks.cbegin(); it != c.ticks.cend(); ++it)
                if (QListWidgetItem* item = list->item(it.key()))
                    item->setCheckState(it.value() ? Qt::Checked : Qt::Unchecked);
    // Fills the second column only, up to the shorter of the view's column and the grid; rows
    // beyond that keep their text.
    if (c.column)
        if (auto* grid = qobject_cast<QTableWidget*>(&w))
            for (int row = 0; row < c.column->size() && row < grid->rowCount(); ++row) {
                // A cell that was never set has no item and item() returns null, so one is created
                // first. The table takes ownership of it.
                if (!grid->item(row, 1)) grid->setItem(row, 1, new QTableWidgetItem);
                grid->item(row, 1)->setText(c.column->at(row));
            }
    if (c.hint) {
        w.setProperty("hint", *c.hint);
        w.setToolTip(*c.hint);
        w.setStatusTip(*c.hint);
    }
    // The normal background comes from the style's standard palette, not from the widget, so
    // switching back from the inactive colour needs no memory of the earlier one.
    if (c.highlighted) {
        QPalette palette = w.palette();
        palette.setColor(QPalette::Base, *c.highlighted ? w.style()->standardPalette().color(QPalette::Base)
                                                        : kInactiveCaption);
        w.setPalette(palette);
    }
    if (c.enabled) w.setEnabled(*c.enabled);
    if (c.visible) w.setVisible(*c.visible);
}

}  // namespace

// The keys of the view are object names. A name with no widget on the window is passed over, so a
// view may describe more controls than the window has.
void applyCardView(QWidget& window, const cards::CardView& view) {
    for (auto it = view.controls().cbegin(); it != view.controls().cend(); ++it)
        if (auto* w = window.findChild<QWidget*>(it.key())) applyControl(*w, it.value());
}

QString qrProgramPath(const platform::WorkFolder& folder) { return folder.find(QStringLiteral("QRBADGE.EXE")); }

// The window becomes the Qt parent and deletes the panel with itself. Its controls must already
// exist and bear their names, because connectHandlers looks them up once, here.
CardEditorPanel::CardEditorPanel(AppContext& ctx, QWidget& window)
    : QObject(&window), m_ctx(ctx), m_window(window), m_geocoder(ctx.services(), ctx.online().proxySource()),
      m_origins(ctx.cardDesk(), this) {
    connectHandlers();
}

namespace {

// The fields whose click selects their whole text, so that typing replaces it.
const char* const kSelectOnClick[] = {
    "MaskEditNumeroCartaWrite", "MaskEditNumeroAutomezzoWrite", "MaskEditCodiceWrite",  "MaskEditLitriMaxWrite",
    "MaskEditKmUltimoWrite",    "MaskEditAutonomiaWrite",       "MaskEditMinKmWrite",   "MaskEditConsumoDaWrite",
    "MaskEditConsumoAWrite",    "MaskEditProdottoWrite",        "MaskEditPompaWrite",   "MaskEditSocietaWrite",
    "MaskEditCodiceAutistaWrite", "MaskEditNumeroAutistaWrite", "MaskEditLimitaWrite",  "MaskEditPreselezioneWrite",
    "MaskEditPresPeriodoWrite", "MaskEditImpInt1write",         "MaskEditImpInt2write", "MaskEditImpDec1write",
    "MaskEditImpDec2write",     "MaskEdit800NumPompaWrite",     "MaskEdit800NumImpHWrite", "MaskEdit800NumImpLWrite",
    "MaskEdit800SeconRifWrite", "MaskEdit800FineRifWrite",
};

// The line edits whose typing goes into the edited image. The same list tells writeBackShown which
// texts to remember, so a field added here gets both its store handler and its text to fall back
// on.
const char* const kStoreFields[] = {
    "MaskEditCodiceMacchinaWrite", "MaskEditNumeroCartaWrite", "MaskEditNumeroAutomezzoWrite",
    "MaskEditNumeroAutistaWrite",  "MaskEditCodiceWrite",      "MaskEditCodiceAutistaWrite",
    "MaskEditAutonomiaWrite",      "MaskEditMinKmWrite",       "MaskEditKmUltimoWrite",
    "MaskEditConsumoDaWrite",      "MaskEditConsumoAWrite",    "MaskEditProdottoWrite",
    "MaskEditPompaWrite",          "MaskEditSocietaWrite",     "MaskEditLimitaWrite",
    "MaskEditLitriMaxWrite",       "MaskEditPreselezioneWrite", "MaskEditPresPeriodoWrite",
    "MaskEditImpInt1write",        "MaskEditImpInt2write",     "MaskEditImpDec1write",
    "MaskEditImpDec2write",        "MaskEdit800NumPompaWrite", "MaskEdit800NumImpHWrite",
    "MaskEdit800NumImpLWrite",     "MaskEdit800SeconRifWrite", "MaskEdit800FineRifWrite",
};

// The lists whose ticks are kept in m_ticks. connectHandlers connects the first three; the ticks
// of the fourth are remembered too, ready for a caller of the public tickChange.
const char* const kCheckLists[] = {"CheckListBoxFunzioniWrite", "CheckListBoxFunzioniAutistaWrite",
                                   "CheckListBoxPompeAutista", "CheckListBoxTessereDisabilitate"};

}  // namespace

// Connects the controls found by name and skips those that are absent. Every connection has this
// panel as its context object, so it ends when the panel is destroyed.
void CardEditorPanel::connectHandlers() {
    const auto child = [this](const char* name) { return m_window.findChild<QWidget*>(QLatin1String(name)); };
    // The handlers below capture a reference to the desk's own image, not a copy, so the image has
    // to outlive the panel and stay in place.
    cards::CardImage& edit = m_ctx.cardDesk().editImage;
    for (const char* name : kStoreFields)
        if (auto* field = qobject_cast<QLineEdit*>(child(name))) {
            // textEdited is emitted for the user's typing and not for setText, so putting a
            // refused value back does not store it again.
            connect(field, &QLineEdit::textEdited, this, [this, field] { fieldEdited(field); });
            // The name is copied into the lambda, and fieldRules() is asked at each call, so the
            // bytes are read under the edition and reader kind of that moment.
            m_origins.watch(field, [this, control = QString::fromLatin1(name)] {
                return cards::storedBytes(control, fieldRules());
            });
        }
    for (const char* name : kSelectOnClick)
        if (QWidget* field = child(name)) field->installEventFilter(this);
    // clicked is emitted when the user operates the button, not by setChecked, so ticks set by a
    // showing do not reach these handlers.
    const auto clicked = [&](const char* name, auto handler) {
        if (auto* b = qobject_cast<QAbstractButton*>(child(name))) connect(b, &QAbstractButton::clicked, this, handler);
    };
    clicked("CheckBoxBloccoWrite", [&edit](bool on) { cards::handlers::blockByKmClicked(edit, on); });
    clicked("CheckBoxPresDaTastWrite", [&edit](bool on) { cards::handlers::keypadPreselectionClicked(edit, on); });
    clicked("CheckBoxZuPass", [&edit](bool on) { cards::handlers::zuPassClicked(edit, on); });
    clicked("CheckBox1", [this](bool on) { backupClicked(on); });
    clicked("ButtonQRcode", [this] { buttonQRcodeClick(); });
    // activated reports a choice by the user, even of the entry already selected; setCurrentIndex
    // does not emit it.
    const auto activated = [&](const char* name, auto handler) {
        if (auto* c = qobject_cast<QComboBox*>(child(name))) connect(c, &QComboBox::activated, this, handler);
    };
    activated("ComboBoxTipoCartaWrite", [this](int index) { kindChosen(index); });
    activated("ComboBoxStatoWrite", [&edit](int index) { cards::handlers::stateChosen(edit, index); });
    activated("ComboBoxMessaggiWrite", [this](int index) { messageChosen(index); });
    // Unlike the signals above, itemChanged is also emitted for changes made by the program and
    // for a new item text. Hence the handlers compare ticks, and code that sets ticks blocks the
    // list's signals.
    const auto ticked = [&](const char* name, void (CardEditorPanel::*handler)()) {
        if (auto* l = qobject_cast<QListWidget*>(child(name)))
            connect(l, &QListWidget::itemChanged, this, handler);
    };
    ticked("CheckListBoxFunzioniWrite", &CardEditorPanel::vehicleFunctionsChanged);
    ticked("CheckListBoxFunzioniAutistaWrite", &CardEditorPanel::driverFunctionsChanged);
    ticked("CheckListBoxPompeAutista", &CardEditorPanel::driverPumpsChanged);
    // Takes the first baseline, so that the first itemChanged is compared with the ticks the lists
    // really start with.
    rememberTicks();
}

// Selects on the release of the button, since the press places the cursor and would undo a
// selection made earlier. The event is not consumed, so the field still handles it.
bool CardEditorPanel::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease)
        if (auto* field = qobject_cast<QLineEdit*>(watched)) {
            field->selectAll();
            if (field->objectName() == QLatin1String("MaskEditLimitaWrite"))
                cards::handlers::limitFieldClicked(m_ctx.cardDesk().editImage);
        }
    return QObject::eventFilter(watched, event);
}

cards::FieldRules CardEditorPanel::fieldRules() const {
    return {m_ctx.state().editionName, m_ctx.state().deskReaderKind};
}

// Runs after the field has already taken the key. A refusal therefore has to restore the field's
// text, while an accepted text becomes the one to fall back on.
void CardEditorPanel::fieldEdited(QLineEdit* field) {
    // The mask's display text, blanks included: some fields are cut by character position.
    const QString text = field->displayText();
    // Has to come before the store, while the image still holds the bytes from before this
    // keystroke; afterwards they could no longer be kept as the start of the edit.
    m_origins.changing(field);
    switch (cards::storeEditedField(m_ctx.cardDesk().editImage, field->objectName(), text, fieldRules())) {
    case cards::Stored::Yes:
        m_accepted.insert(field->objectName(), text);
        break;
    case cards::Stored::DoesNotFit: {
        // A key that would take the value past what the card's bytes hold does not go in, like a key the mask
        // refuses: the field and the card keep the value of the keystroke before.
        const QSignalBlocker block(field);
        // Read before setText, which moves the cursor. If 99 was stored and a third 9 is refused,
        // the cursor stands at 3, the text returns to 99 and the cursor goes to 2, where it was
        // before the key.
        const int cursor = field->cursorPosition();
        field->setText(m_accepted.value(field->objectName()));
        field->setCursorPosition(cursor > 0 ? cursor - 1 : 0);
        break;
    }
    case cards::Stored::PeriodTooLong:
        // Refused with its message: the field and the card go back to the period of before the edit, the one
        // the next write puts on the card.
        m_origins.putBack(field);
        // Without this, m_accepted would keep a text from the middle of the refused edit, and a
        // later key that does not fit would bring that text back.
        m_accepted.insert(field->objectName(), field->displayText());
        m_ctx.services().dialogs.showMessage(QString::fromLatin1(cards::kPeriodTooLong));
        break;
    // Nothing was stored, so the field keeps the typed text and m_accepted stays unchanged.
    case cards::Stored::NotHere:
        break;
    }
}

// Must follow applyCardView, because the texts remembered here are read from the controls.
void CardEditorPanel::writeBackShown(const cards::CardView& view) {
    cards::writeBackShownFields(m_ctx.cardDesk().editImage, fieldRules());
    // What a field shows is what a refused edit puts back.
    for (const char* name : kStoreFields) {
        const cards::ControlView* shown = view.find(QLatin1String(name));
        auto* field = m_window.findChild<QLineEdit*>(QLatin1String(name));
        // Takes the control's display text and not the view's, because fieldEdited works with the
        // display text, mask blanks included. A field for which the view has no text keeps its
        // earlier entry.
        if (field && shown && shown->text) m_accepted.insert(field->objectName(), field->displayText());
    }
}

// Makes the present ticks the baseline for changedTicks. Call it after ticks were changed with
// signals blocked, unless setTicks did the change, which records them itself.
void CardEditorPanel::rememberTicks() {
    for (const char* name : kCheckLists)
        if (auto* list = m_window.findChild<QListWidget*>(QLatin1String(name))) {
            QVector<bool> ticks(list->count());
            for (int i = 0; i < list->count(); ++i) ticks[i] = list->item(i)->checkState() == Qt::Checked;
            m_ticks.insert(list, ticks);
        }
}

// The list must not be null. The baseline is left alone here, because tickChange still needs the
// old ticks to find the changed item; the handler renews it afterwards through fillCardEditor or
// setTicks.
std::optional<QVector<bool>> CardEditorPanel::changedTicks(QListWidget* list) {
    QVector<bool> ticks(list->count());
    for (int i = 0; i < list->count(); ++i) ticks[i] = list->item(i)->checkState() == Qt::Checked;
    if (ticks == m_ticks.value(list)) return std::nullopt;  // an item's text changed, not a tick
    return ticks;
}

// Pass one entry per item. The vector is recorded as it is, so one of another length would differ
// from the list at the next comparison and a mere text change would pass for a tick.
void CardEditorPanel::setTicks(QListWidget* list, const QVector<bool>& ticks) {
    const QSignalBlocker block(list);
    for (int i = 0; i < list->count() && i < ticks.size(); ++i)
        list->item(i)->setCheckState(ticks[i] ? Qt::Checked : Qt::Unchecked);
    m_ticks.insert(list, ticks);
}

// tickChange gives nothing for a list of fewer than 7 items, and the image then stays untouched.
// The showing at the end also records the new ticks, so the same change is not reported twice.
void CardEditorPanel::vehicleFunctionsChanged() {
    const auto change = tickChange<7>(m_window.findChild<QListWidget*>(QStringLiteral("CheckListBoxFunzioniWrite")));
    if (!change) return;
    cards::handlers::vehicleFunctionsChanged(m_ctx.cardDesk().editImage, change->second);
    fillCardEditor();
}

void CardEditorPanel::driverFunctionsChanged() {
    const auto change =
        tickChange<3>(m_window.findChild<QListWidget*>(QStringLiteral("CheckListBoxFunzioniAutistaWrite")));
    if (!change) return;
    cards::handlers::driverFunctionsChanged(m_ctx.cardDesk().editImage, change->second);
    fillCardEditor();
}

// Also needs to know which item changed: if all were off and the item at index 4 is ticked,
// change->first is 4. The handler answers with the ticks the list should have, and setTicks shows
// and records them without starting this method again.
void CardEditorPanel::driverPumpsChanged() {
    auto* list = m_window.findChild<QListWidget*>(QStringLiteral("CheckListBoxPompeAutista"));
    const auto change = tickChange<100>(list);
    if (!change) return;
    const auto t = cards::handlers::driverPumpsChanged(m_ctx.cardDesk().editImage, change->second, change->first);
    setTicks(list, QVector<bool>(t.begin(), t.end()));
}

// Hides CheckBox1 first and shows it again for index 3 only. The showing comes last, so it works
// on the image with the new kind already stored, and any visibility the view sets has the final
// word.
void CardEditorPanel::kindChosen(int index) {
    auto* backup = m_window.findChild<QWidget*>(QStringLiteral("CheckBox1"));
    if (backup) backup->hide();
    cards::handlers::kindChosen(m_ctx.cardDesk().editImage, index);
    if (backup && index == 3) backup->show();
    fillCardEditor();
}

// Counterpart of backupClicked: the message at index 1 ticks CheckBox1, another message unticks
// it.
void CardEditorPanel::messageChosen(int index) {
    cards::handlers::downloadMessageChosen(m_ctx.cardDesk().editImage, index);
    // "BackUp" follows the message without its own click running, so the chosen message stays.
    if (auto* backup = m_window.findChild<QAbstractButton*>(QStringLiteral("CheckBox1"))) {
        const QSignalBlocker block(backup);
        backup->setChecked(index == 1);
    }
}

// Counts only while the kind at index 3 is selected; otherwise the image stays as it is. The
// handler returns the index of the message that goes with the tick, which is then selected.
void CardEditorPanel::backupClicked(bool ticked) {
    auto* kind = m_window.findChild<QComboBox*>(QStringLiteral("ComboBoxTipoCartaWrite"));
    if (!kind || kind->currentIndex() != 3) return;
    const int message = cards::handlers::backupClicked(m_ctx.cardDesk().editImage, ticked);
    if (auto* messages = m_window.findChild<QComboBox*>(QStringLiteral("ComboBoxMessaggiWrite"))) {
        const QSignalBlocker block(messages);
        messages->setCurrentIndex(message);
    }
}

// Prepares the edited image before building the text from it, so the order of these two calls
// matters. The preparation acts on the desk's own image and stays there even if the program is not
// run afterwards.
void CardEditorPanel::buttonQRcodeClick() {
    cards::CardImage& edit = m_ctx.cardDesk().editImage;
    cards::prepareQrPass(edit);
    const QString text = cards::qrPassText(edit, m_ctx.hosts().cloud);
    const platform::WorkFolder& folder = m_ctx.services().folder;
    const QString program = qrProgramPath(folder);
    if (!platform::isReadableFile(program)) {
        m_ctx.services().beeper.beep();
        m_ctx.services().dialogs.showMessage(m_ctx.messages().text(119));
        return;
    }
    // At this user level the method ends without a message, after the image has been prepared and
    // the program found.
    if (m_ctx.state().userLevel == QLatin1String("USER")) return;
    platform::runProgramAndWait(program, {text}, folder.root());
}

// Collects the values anew for each showing. When CheckBoxZuPass is absent or the locale gives no
// separator, the defaults of CardShowContext stay.
cards::CardShowContext CardEditorPanel::showContext() const {
    cards::CardShowContext c;
    c.edition = m_ctx.state().editionName;
    c.driverPumpLimits = m_ctx.settings().autistiLimitePompe == QLatin1String("SI");
    c.readerKind = m_ctx.state().deskReaderKind;
    c.writeEnabled = m_ctx.cardDesk().writeEnabled;
    if (auto* zuPass = m_window.findChild<QAbstractButton*>(QStringLiteral("CheckBoxZuPass")))
        c.zuPassTicked = zuPass->isChecked();
    const QString separator = m_ctx.state().localeDecimalSeparator;
    if (!separator.isEmpty()) c.decimalSeparator = separator.at(0);
    return c;
}

// The order of the steps matters: the view is completed before it is applied, and the memories of
// edits are renewed only once the controls show the new card.
bool CardEditorPanel::fillCardEditor() {
    // The read lists carry the texts of their edited twins, which the message table gives.
    for (const char* base : {"CheckListBoxFunzioni", "CheckListBoxFunzioniAutista"}) {
        auto* read = m_window.findChild<QListWidget*>(QLatin1String(base) + QLatin1String("Read"));
        auto* write = m_window.findChild<QListWidget*>(QLatin1String(base) + QLatin1String("Write"));
        if (read && write)
            for (int i = 0; i < read->count() && i < write->count(); ++i) read->item(i)->setText(write->item(i)->text());
    }
    cards::CardShow shown = cards::showCard(m_ctx.cardDesk(), showContext());
    // The address is looked up only when the card yields a position, and is put into the view so
    // that it appears with the other values.
    if (shown.farthestPosition)
        cards::applyFarthestAddress(shown.view, m_geocoder.addressOf(m_ctx.hosts().geocoding, *shown.farthestPosition));
    applyCardView(m_window, shown.view);
    // Edits begun on the previous contents are over; keeping their origins would let a refusal put
    // back a value of the card shown before.
    m_origins.forgetAll();
    writeBackShown(shown.view);
    rememberTicks();
    // The caption selects the terminal's calibration-table view.
    if (shown.showTableTerminal) m_ctx.showTerminalForTableCard();
    return true;
}

}  // namespace app
