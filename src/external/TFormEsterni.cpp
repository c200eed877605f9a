/*
 * Collects refuellings typed by hand into a pending list and writes the whole list out when OK is
 * pressed. Each showing clears that list and reloads the vehicle and driver lists from auto.txt
 * and auti.txt. A number field and its combo box follow each other through signals, while the
 * event filter catches the moment a field is left, to pad it and decide whether insertion is
 * allowed. Insertion turns the fields into one line of m_pending, cancellation takes back the
 * newest line, and OK hands the list to external::writeManualBatch. The window hides only when the
 * list is empty or was written.
 */
#include "external/TFormEsterni.h"

#include "archive/RegistryChoice.h"
#include "archive/RegistryFile.h"
#include "archive/RegistryLine.h"
#include "external/ManualEntry.h"
#include "messages/CaptionTranslator.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"

#include <QtCore/QSignalBlocker>
#include <QtGui/QFocusEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

using external::fieldNumber;
using external::zeroPadded;

namespace {

// Message numbers used by BitBtnEsciClick: kInserted and kInsertedTail go before and after the
// number of refuellings written, kCannotOpen goes before a file name, and kBadPendingFile is shown
// alone.
constexpr int kCannotOpen = 270, kBadPendingFile = 271, kInserted = 272, kInsertedTail = 273;

// Copies the row texts out of the box, because choiceDropDown clears the box before filling it
// again and still needs the old rows to work out the new ones.
QStringList itemsOf(const QComboBox* box) {
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    return items;
}

}  // namespace

TFormEsterni::TFormEsterni(external::ExternalContext ctx, QWidget* parent)
    : QWidget(parent, platform::closeIconOnly(Qt::Window)), m_ctx(std::move(ctx)) {
    setObjectName(QStringLiteral("FormEsterni"));
    buildControls();
    using messages::CaptionProperty;
    // The names must match the object names given in buildControls, which therefore has to run
    // before the translation. Label6, the comma between litres and decimals, has no entry and
    // keeps its text.
    static constexpr messages::CaptionAssignment captions[] = {
        {"", CaptionProperty::Caption, 1279},
        {"Label1", CaptionProperty::Caption, 1280},
        {"Label2", CaptionProperty::Caption, 1281},
        {"Label3", CaptionProperty::Caption, 1282},
        {"Label4", CaptionProperty::Caption, 1283},
        {"Label7", CaptionProperty::Caption, 1284},
        {"Label5", CaptionProperty::Caption, 1285},
        {"BitBtnInserisci", CaptionProperty::Caption, 1286},
        {"BitBtnCancella", CaptionProperty::Caption, 1287},
        {"BitBtnEsci", CaptionProperty::Caption, 1288},
    };
    messages::translateCaptions(*this, m_ctx.messages, captions);
}

void TFormEsterni::buildControls() {
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    layout->addLayout(grid);
    const auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    // Makes a masked field of n digits: n = 4 gives the mask "9999" and a maximum width of 88
    // pixels. An emptied position shows as a blank, so the handlers read displayText(), which
    // keeps every position. QLineEdit holds back editingFinished while a required digit is
    // missing, whereas the event filter sees the focus leave in any case.
    const auto digits = [&](const char* name, int n, const char* initial) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(name));
        e->setInputMask(QString(n, u'9'));
        e->setText(QString::fromLatin1(initial));
        e->setMaximumWidth(16 * n + 24);
        e->installEventFilter(this);
        return e;
    };
    // The box can be typed in, but NoInsert keeps Enter from adding the typed text to the list as
    // a new row.
    const auto choice = [&](const char* name) {
        auto* c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(true);
        c->setInsertPolicy(QComboBox::NoInsert);
        c->setMaxVisibleItems(15);
        // Room for a whole registry line.
        c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        c->setMinimumContentsLength(archive::RegistryLine::kLength);
        c->installEventFilter(this);
        return c;
    };
    const auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    grid->addWidget(label("Label5", "Automezzo"), 0, 0);
    m_mezzo = digits("MaskEditMezzo", 4, "0000");
    grid->addWidget(m_mezzo, 0, 1);
    m_automezzo = choice("ComboBoxScegliAutomezzo");
    grid->addWidget(m_automezzo, 0, 2, 1, 4);
    grid->addWidget(label("Label2", "Autista"), 1, 0);
    m_autista = digits("MaskEditAutista", 4, "0000");
    grid->addWidget(m_autista, 1, 1);
    m_autisti = choice("ComboBoxScegliAutista");
    grid->addWidget(m_autisti, 1, 2, 1, 4);
    grid->addWidget(label("Label1", "Data e Ora"), 2, 0);
    m_data = new QDateEdit(this);
    m_data->setObjectName(QStringLiteral("DateTimePickerData"));
    m_data->setDisplayFormat(QStringLiteral("dddd d MMMM yyyy"));
    grid->addWidget(m_data, 2, 1, 1, 2);
    m_ora = new QTimeEdit(this);
    m_ora->setObjectName(QStringLiteral("DateTimePickerOra"));
    m_ora->setDisplayFormat(QStringLiteral("HH:mm"));
    grid->addWidget(m_ora, 2, 3);
    grid->addWidget(label("Label3", "Km"), 3, 0);
    m_km = digits("MaskEditKm", 6, "000000");
    grid->addWidget(m_km, 3, 1);
    grid->addWidget(label("Label4", "Litri"), 4, 0);
    auto* quantity = new QHBoxLayout;
    m_lit = digits("MaskEditLit", 4, "0000");
    m_decim = digits("MaskEditDecim", 2, "00");
    quantity->addWidget(m_lit);
    quantity->addWidget(label("Label6", ","));
    quantity->addWidget(m_decim);
    quantity->addStretch(1);
    grid->addLayout(quantity, 4, 1, 1, 2);
    // Stays hidden and outside the grid: its text, translated by the constructor, opens the
    // message of MaskEditPompaExit.
    m_label7 = label("Label7", "Num. Pompa:");
    m_label7->hide();
    m_pompa = digits("MaskEditPompa", 2, "99");
    grid->addWidget(m_pompa, 5, 1);

    auto* buttons = new QHBoxLayout;
    m_inserisci = button("BitBtnInserisci", "INSERISCI");
    m_cancella = button("BitBtnCancella", "CANCELLA");
    m_esci = button("BitBtnEsci", "OK");
    m_inserisci->setEnabled(false);
    m_cancella->setEnabled(false);
    // "OK" is the window's default button: Enter presses it from any field; "INSERISCI" or "CANCELLA", when it has
    // the focus, takes Enter itself.
    platform::keysAsDesigned(*this, {.enter = m_esci});
    buttons->addWidget(m_inserisci);
    buttons->addWidget(m_cancella);
    buttons->addStretch(1);
    buttons->addWidget(m_esci);
    layout->addLayout(buttons);

    m_rifo = new QPlainTextEdit(this);
    m_rifo->setObjectName(QStringLiteral("RichEditRifo"));
    m_rifo->setReadOnly(true);
    QFont mono(QStringLiteral("Courier New"));
    mono.setStyleHint(QFont::Monospace);
    m_rifo->setFont(mono);
    layout->addWidget(m_rifo, 1);

    // expandedTo takes the larger value in each direction: a hint of 800 x 400 gives a window of
    // 800 x 520.
    platform::keepFixedSize(*this, layout->sizeHint().expandedTo(QSize(760, 520)));
    platform::centreWhenShown(*this);

    // activated comes only from the user's choice, so the setCurrentIndex in numberChanged does
    // not lead back here.
    connect(m_automezzo, &QComboBox::activated, this, [this](int i) { comboChosen(m_automezzo, m_mezzo, i); });
    connect(m_autisti, &QComboBox::activated, this, [this](int i) { comboChosen(m_autisti, m_autista, i); });
    // Text typed into the box belongs to no chosen row, so index -1 blanks the number beside it.
    // textEdited stays silent when the program sets the text.
    connect(m_automezzo->lineEdit(), &QLineEdit::textEdited, this, [this] { comboChosen(m_automezzo, m_mezzo, -1); });
    connect(m_autisti->lineEdit(), &QLineEdit::textEdited, this, [this] { comboChosen(m_autisti, m_autista, -1); });
    // textChanged also fires for setText, which is how a number written by comboChosen or padded
    // by MaskEditMezzoExit reaches the box.
    connect(m_mezzo, &QLineEdit::textChanged, this, [this] { numberChanged(m_mezzo, m_automezzo); });
    connect(m_autista, &QLineEdit::textChanged, this, [this] { numberChanged(m_autista, m_autisti); });
    // The offer is provisional: MaskEditMezzoExit decides again, decimals included, when the field
    // is left.
    connect(m_lit, &QLineEdit::textEdited, this, [this] {
        // MaskEditLitChange: typing litres with a vehicle set offers the insertion.
        if (m_mezzo->displayText() != QLatin1String("0000")) m_inserisci->setEnabled(true);
    });
    connect(m_inserisci, &QPushButton::clicked, this, &TFormEsterni::BitBtnInserisciClick);
    connect(m_cancella, &QPushButton::clicked, this, &TFormEsterni::BitBtnCancellaClick);
    connect(m_esci, &QPushButton::clicked, this, &TFormEsterni::BitBtnEsciClick);
}

// Sets date and time from the clock service. Showing the window does not call this, so the last
// date and time entered remain from one showing to the next.
void TFormEsterni::FormCreate() {
    const QDateTime now = m_ctx.services.clock.now();
    m_data->setDate(now.date());
    m_ora->setTime(now.time());
}

// A spontaneous event comes from the window system, for example when a minimised window is
// restored. Running FormShow then would throw away the refuellings still pending.
void TFormEsterni::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    FormShow();
}

void TFormEsterni::FormShow() {
    // Every showing starts with an empty list, whatever the registries give: a second OK must never archive the
    // same refuellings twice.
    m_pending.clear();
    showPending();
    m_cancella->setEnabled(false);
    const auto& folder = m_ctx.services.folder;
    // A registry there that cannot be read is told: the lists stay as they were rather than show part of it.
    const auto told = [this](const platform::Result<QStringList>& registry) {
        const QString unread = archive::registryUnreadText(registry);
        if (!unread.isEmpty()) m_ctx.services.dialogs.showMessage(unread);
        return registry.ok();
    };
    // The vehicles come first, and a failure here returns before the drivers are read, so both
    // lists stay. If only auti.txt fails, the new vehicles stand beside the old drivers.
    auto vehicles = platform::text::readLines(folder.find(QStringLiteral("auto.txt")), archive::RegistryFile::kLargestFile);
    if (!told(vehicles)) return;
    {
        const QSignalBlocker quiet(m_automezzo);
        m_automezzo->clear();
        m_automezzo->addItems(vehicles.value());
    }
    auto drivers = platform::text::readLines(folder.find(QStringLiteral("auti.txt")), archive::RegistryFile::kLargestFile);
    if (!told(drivers)) return;
    const QSignalBlocker quiet(m_autisti);
    m_autisti->clear();
    m_autisti->addItems(drivers.value());
}

// Reads the registry again at each mouse press on the box, so the list follows changes made to the
// file while the window is open. The typed text is saved first because clear() wipes it, and any
// message waits until the box is filled again.
void TFormEsterni::choiceDropDown(QComboBox* box, const QString& registryFile) {
    const QString typed = box->currentText();
    auto registry = platform::text::readLines(m_ctx.services.folder.find(registryFile), archive::RegistryFile::kLargestFile);
    const QStringList items = archive::registryChoiceItems(registry, itemsOf(box), typed);
    const QSignalBlocker quiet(box);
    box->clear();
    box->addItems(items);
    // Filling an empty box can select its first row and show that row's text. Deselecting empties
    // the edit line, so the typed text has to be put back after this.
    box->setCurrentIndex(-1);
    box->setEditText(typed);
    if (const QString unread = archive::registryUnreadText(registry); !unread.isEmpty())
        m_ctx.services.dialogs.showMessage(unread);
}

void TFormEsterni::ComboBoxScegliAutomezzoDropDown() { choiceDropDown(m_automezzo, QStringLiteral("auto.txt")); }
void TFormEsterni::ComboBoxScegliAutistaDropDown() { choiceDropDown(m_autisti, QStringLiteral("auti.txt")); }

// Carries a choice from the box to its number field: a row gives its number, index -1 gives four
// blanks. If the text changes, textChanged runs numberChanged, which selects the row for that
// number. Choosing the row whose number is already in the field fires nothing, so the cursor is
// moved to the start here as well.
void TFormEsterni::comboChosen(QComboBox* box, QLineEdit* field, int index) {
    field->setText(index >= 0 ? archive::chosenNumber(box->itemText(index)) : QStringLiteral("    "));
    if (index >= 0) box->lineEdit()->setCursorPosition(0);
}

// Selects the first row whose leading four characters give the same number as the field; a later
// row with that number is not reached this way. Both sides go through fieldNumber, so they are
// compared as numbers, not as text. Without a match no row is selected and the box's text empties.
void TFormEsterni::numberChanged(QLineEdit* field, QComboBox* box) {
    const int number = fieldNumber(field->displayText());
    const QSignalBlocker quiet(box);
    for (int i = 0; i < box->count(); ++i) {
        if (fieldNumber(box->itemText(i).left(4)) == number) {
            box->setCurrentIndex(i);
            box->lineEdit()->setCursorPosition(0);  // the number and the name, not the line's blank tail
            return;
        }
    }
    box->setCurrentIndex(-1);
}

// Runs when any digit field but the pump is left, and pads all six, so 12 in a field of width 4
// becomes "0012". Padding must come first, because the tests below compare with literal zeros.
// Insertion needs a vehicle other than "0000" and some quantity: "0000" litres with "50" decimals
// is enough. The pump is only padded here; its range is checked in MaskEditPompaExit.
void TFormEsterni::MaskEditMezzoExit() {
    const struct {
        QLineEdit* field;
        int width;
    } fields[] = {{m_mezzo, 4}, {m_autista, 4}, {m_lit, 4}, {m_km, 6}, {m_decim, 2}, {m_pompa, 2}};
    for (const auto& f : fields) f.field->setText(zeroPadded(fieldNumber(f.field->displayText()), f.width));
    const bool quantity = !(m_lit->displayText() == QLatin1String("0000") && m_decim->displayText() == QLatin1String("00"));
    m_inserisci->setEnabled(m_mezzo->displayText() != QLatin1String("0000") && quantity);
}

void TFormEsterni::MaskEditPompaExit() {
    // The lower limit comes from the context when it supplies one, otherwise it is 90. With the
    // untranslated label a refusal then reads "Num. Pompa: Error: 90-99".
    const QString lowest = m_ctx.esterniDalNum ? m_ctx.esterniDalNum() : QStringLiteral("90");
    const auto check = external::checkPump(m_pompa->displayText(), lowest);
    if (check.refused)
        m_ctx.services.dialogs.showMessage(m_label7->text() + QStringLiteral(" Error: ") + lowest + QStringLiteral("-99"));
    // Done whether or not the number was refused: checkPump decides what the field holds
    // afterwards.
    m_pompa->setText(check.field);
}

void TFormEsterni::BitBtnInserisciClick() {
    external::ManualRefuelling r{m_autista->displayText(), m_mezzo->displayText(), m_km->displayText(),
                                 m_pompa->displayText(),   m_lit->displayText(),   m_decim->displayText(),
                                 m_data->date(),           m_ora->time()};
    // The newest line goes to the front, so it shows at the top and is the one BitBtnCancellaClick
    // removes.
    m_pending.prepend(external::pendingLine(r));
    showPending();
    m_cancella->setEnabled(true);
    // Only the quantity is reset. Vehicle, driver, kilometres, pump, date and time stay for the
    // next entry, and with the button disabled a second click cannot insert the same refuelling
    // again.
    m_lit->setText(QStringLiteral("0000"));
    m_decim->setText(QStringLiteral("00"));
    m_inserisci->setEnabled(false);
}

void TFormEsterni::BitBtnCancellaClick() {
    // removeFirst requires a list that is not empty.
    if (!m_pending.isEmpty()) m_pending.removeFirst();
    showPending();
    if (m_pending.isEmpty()) m_cancella->setEnabled(false);
}

// Writes the pending lines as one batch. Only the Written outcome clears the list and hides the
// window; after any other outcome both stay, so OK can be pressed again.
void TFormEsterni::BitBtnEsciClick() {
    if (m_pending.isEmpty()) {
        hide();
        return;
    }
    const auto result = external::writeManualBatch(m_ctx.services.folder, m_pending);
    const auto& m = m_ctx.messages;
    switch (result.outcome) {
    case external::ManualBatchResult::Written:
        m_ctx.services.dialogs.showMessage(m.text(kInserted) + QString::number(result.count) + m.text(kInsertedTail));
        m_pending.clear();
        showPending();
        m_cancella->setEnabled(false);
        hide();
        return;
    case external::ManualBatchResult::OpenFailed:
        m_ctx.services.log.logEvent(shell::EventLog::Errors, result.detail);
        // The log gets the full detail, the user only the part after its last ": ", so "a: b: c"
        // shows "c". The pending file's name is followed by a full stop, any other name is set off
        // by a space.
        m_ctx.services.dialogs.showMessage(m.text(kCannotOpen) +
                                           (result.file == external::kPendingFile ? result.file + QStringLiteral(".\n")
                                                                                  : u' ' + result.file + u'\n') +
                                           result.detail.section(QStringLiteral(": "), -1));
        return;
    case external::ManualBatchResult::BadLine:
        m_ctx.services.log.logEvent(shell::EventLog::Errors, QStringLiteral("rifest.tmp: ") + result.detail);
        m_ctx.services.dialogs.showMessage(m.text(kBadPendingFile));
        return;
    case external::ManualBatchResult::WriteFailed:
        m_ctx.services.log.logEvent(shell::EventLog::Errors, result.detail);
        // No line of the batch is in any file (the batch stays here for another try): which file and why.
        m_ctx.services.dialogs.showMessage(QStringLiteral("Errore nella scrittura del file ") + result.file + QStringLiteral(": ") +
                                           result.detail.section(QStringLiteral(": "), -1) + u'\n');
        return;
    }
}

// Rebuilds the whole text from m_pending, one refuelling per line, so it has to be called after
// each change to the list.
void TFormEsterni::showPending() { m_rifo->setPlainText(m_pending.join(u'\n')); }

// Sees the events of the digit fields and the two boxes before the widgets do, then passes them on
// through the base class, so their normal handling still takes place.
bool TFormEsterni::eventFilter(QObject* watched, QEvent* event) {
    auto* field = qobject_cast<QLineEdit*>(watched);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // The list is refreshed before the box handles the press and opens its popup, which
        // therefore shows the new rows.
        if (watched == m_automezzo) ComboBoxScegliAutomezzoDropDown();
        else if (watched == m_autisti) ComboBoxScegliAutistaDropDown();
        break;
    case QEvent::MouseButtonRelease:
        // A click selects the field's whole text.
        if (field) field->selectAll();
        break;
    case QEvent::FocusOut: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a popup, such as the field's context menu, does
        // not count as leaving the field; padding then would change a number still being typed.
        // For the combo boxes field is null, so their loss of focus is passed over too.
        if (!field || reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason) break;
        if (field == m_pompa)
            MaskEditPompaExit();
        else
            MaskEditMezzoExit();
        break;
    }
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}
