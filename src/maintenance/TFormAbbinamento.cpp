/*
 * Adds, changes, deletes or registers as done one maintenance deadline, and shifts a vehicle's
 * deadlines when its counter is replaced. openFor puts the operation into the window title,
 * FormShow loads the files and the list's current row, and layOutFor enables the fields that
 * mode() calls for. OK runs the mode between beginChange and endChange, so that counter, deadlines
 * and history are stored together or taken back. writeDeadlines sets m_deadlines, the file as last
 * read, and m_currentDeadline, the row's own line, against the file as it is now. Maintenance
 * types are saved apart, as soon as one is added or removed.
 */
#include "maintenance/TFormAbbinamento.h"

#include "archive/ArchiveFiles.h"
#include "archive/LastKmFile.h"
#include "archive/RegistryFile.h"
#include "archive/RegistryLine.h"
#include "maintenance/DigitFields.h"
#include "maintenance/MaintenanceDeadline.h"
#include "maintenance/MaintenanceFiles.h"
#include "messages/CaptionTranslator.h"
#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "shell/StartupFiles.h"

#include <QtCore/QFileInfo>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QApplication>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFileDialog>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

using maintenance::MaintenanceDeadline;
using platform::Dialogs;
using Mode = TFormAbbinamento::Mode;

namespace {

// Numbers of program messages, fetched with m_ctx.messages.text().
constexpr int kAllVehicles = 347;
// The texts of these five are the window titles that mode() recognises, so the caption given to
// openFor must be one of them.
constexpr int kRegister = 274, kModify = 275, kCounterChange = 276, kNew = 277, kDelete = 278;
constexpr int kConfirm = 279, kConfirmCaption = 280, kNoType = 281, kInsertedAskMore = 282, kInsertCaption = 283;
constexpr int kAskDelete = 284, kDeleteCaption = 285, kDeleted = 286;
// Both date pickers are held to this range. registerDone checks a computed date against it first,
// because a QDateEdit does not take a date outside its range.
const QDate kFirstDate(2000, 1, 1), kLastDate(2099, 1, 1);

// Reads a field or code as a decimal number. Blanks around it and leading zeros do not matter
// ("000120" gives 120); an empty text or one with any other character gives 0, which the callers
// treat as no vehicle or no distance.
qint64 number(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

bool sameText(const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) == 0; }

// The date as one number, year first: 7 March 2024 gives 2024 * 10000 + 3 * 100 + 7 = 20240307.
// Month and day keep their two places without any padding code.
QString historyDate(const QDate& d) { return QString::number(d.year() * 10000 + d.month() * 100 + d.day()); }

}  // namespace

TFormAbbinamento::TFormAbbinamento(maintenance::MaintenanceContext ctx, maintenance::MaintenanceRows& list,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint), m_ctx(std::move(ctx)),
      m_list(list) {
    setObjectName(QStringLiteral("FormAbbinamento"));
    // Has to come before everything below: the key setup, the captions and the two lists work on
    // the controls made here.
    buildControls();
    // OK is no default button: Enter in the fields moves the focus to it or is dropped, as each field says.
    platform::keysAsDesigned(*this);
    using messages::CaptionProperty;
    // Each name is an object name set in buildControls. A control renamed there has to be renamed
    // here as well, or its caption stays as it was built.
    static constexpr messages::CaptionAssignment captions[] = {
        {"Label1", CaptionProperty::Caption, 1003},
        {"Label2", CaptionProperty::Caption, 1004},
        {"LabelKm", CaptionProperty::Caption, 1005},
        {"Label11", CaptionProperty::Caption, 1006},
        {"LabelUltimaManutenzione", CaptionProperty::Caption, 1007},
        {"LabelFissa", CaptionProperty::Caption, 1008},
        {"LabelTipoManutenzione", CaptionProperty::Caption, 1009},
        {"Label3", CaptionProperty::Caption, 1010},
        {"Label4", CaptionProperty::Caption, 1011},
        {"Label5", CaptionProperty::Caption, 1012},
        {"BitBtnAnnulla", CaptionProperty::Caption, 1015},
        {"Label6", CaptionProperty::Caption, 1016},
        {"Label7", CaptionProperty::Caption, 1017},
        {"Label8", CaptionProperty::Caption, 1018},
        {"Label9", CaptionProperty::Caption, 1019},
        {"Label10", CaptionProperty::Caption, 1020},
    };
    messages::translateCaptions(*this, m_ctx.messages, captions);
    // These entries stand only until the first FormShow, which clears both lists and fills them
    // from the files.
    m_vehicle->addItem(m_ctx.messages.text(kAllVehicles));
    m_type->addItem(m_ctx.messages.text(kAllVehicles));
    // Opens as large as its translated captions and a whole registry line need.
    resize(sizeHint().expandedTo(QSize(640, 420)));
    // Coming back from another window of the program refills the editor; its own boxes closing do not count.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        // Refills only when the focus moves straight from another window of this program into this
        // one. Coming back from another program gives no old widget, and so leaves the fields as
        // the user left them.
        if (!isVisible() || !now || now->window() != this || !old || old->window() == this) return;
        const QWidget* from = old->window();
        if (qobject_cast<const QMessageBox*>(from) || qobject_cast<const QInputDialog*>(from) ||
            qobject_cast<const QFileDialog*>(from) || m_filledSinceLeaving)
            return;
        // Reached only if no fill has run since the window was last left: openFor and showEvent
        // fill it too, and a second fill would throw away what was typed in between.
        FormShow();
    });
}

TFormAbbinamento::~TFormAbbinamento() = default;

// Builds the whole window once. The object names matter beyond this method, since the constructor
// assigns the translated captions by them.
void TFormAbbinamento::buildControls() {
    auto* layout = new QVBoxLayout(this);
    const auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    const auto panel = [&](const char* name) {
        auto* p = new QWidget(this);
        p->setObjectName(QLatin1String(name));
        return p;
    };
    const auto datePicker = [&](QWidget* parent, const char* name) {
        auto* d = new QDateEdit(parent);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("dddd d MMMM yyyy"));
        d->setDateRange(kFirstDate, kLastDate);
        return d;
    };

    // Made before the layout that shows it, because the three key handlers below take it as their
    // target.
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    m_ok->setObjectName(QStringLiteral("BitBtnEsci"));
    auto* cancel = new QPushButton(QStringLiteral("Annulla"), this);
    cancel->setObjectName(QStringLiteral("BitBtnAnnulla"));
    using Keys = maintenance::DigitFieldKeys;
    // One handler of each kind serves several fields: Enter goes on to OK from the counter, is
    // discarded in the deadline and reading fields, and keeps its default course in the two
    // interval fields.
    auto* focusOk = new Keys(m_ok, Keys::Enter::FocusOk, this);
    auto* discardEnter = new Keys(m_ok, Keys::Enter::Discard, this);
    auto* plain = new Keys(m_ok, Keys::Enter::Default, this);

    auto* top = new QGridLayout;
    top->addWidget(label("Label1", "Automezzo"), 0, 0);
    m_vehicle = new QComboBox(this);
    m_vehicle->setObjectName(QStringLiteral("ComboBoxAuto"));
    // The width follows the length set below and not the entries, so refilling the list from
    // another registry does not resize the window.
    m_vehicle->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_vehicle->setMinimumContentsLength(archive::RegistryLine::kLength);
    // The activated signal comes from a choice by the user only. The setCurrentIndex calls in
    // FormShow do not raise it, so they cannot clear m_unmatchedVehicle through
    // ComboBoxAutoChange.
    connect(m_vehicle, &QComboBox::activated, this, [this] { ComboBoxAutoChange(); });
    top->addWidget(m_vehicle, 0, 1);
    top->addWidget(label("LabelKm", "Chilometraggio attuale"), 1, 0);
    m_counter = maintenance::makeDigitField(this, "MaskEditKmUltimo", 6, focusOk);
    top->addWidget(m_counter, 1, 1);
    top->addWidget(label("Label2", "Manutenzione"), 2, 0);
    m_type = new QComboBox(this);
    m_type->setObjectName(QStringLiteral("ComboBoxManutenzioni"));
    m_type->setEditable(true);
    // The combo box must not add typed text by itself: addTypeFromText does that, in sorted place,
    // without duplicates and with the file written.
    m_type->setInsertPolicy(QComboBox::NoInsert);
    // In an editable combo box the keys and the focus go to its line edit, so eventFilter has to
    // watch that and not the box.
    m_type->lineEdit()->installEventFilter(this);
    // Unlike activated, this signal also follows changes made by code, so every setEditText that
    // alters the text brings up the panel that fits the new type.
    connect(m_type, &QComboBox::editTextChanged, this, [this] { ComboBoxManutenzioniChange(); });
    top->addWidget(m_type, 2, 1);
    top->addWidget(label("Label11", "Anteporre il simbolo * per le manutenzioni a scadenza in giorni"), 3, 1);
    layout->addLayout(top);

    m_kmPanel = panel("PanelScadenzaKm");
    auto* km = new QGridLayout(m_kmPanel);
    km->addWidget(label("LabelUltimaManutenzione", "Prossima scadenza al  Km (o ore)"), 0, 0);
    m_nextDeadline = maintenance::makeDigitField(m_kmPanel, "MaskEditProssimaScadenza", 6, discardEnter);
    km->addWidget(m_nextDeadline, 0, 1);
    km->addWidget(label("LabelFissa", "Manutenzione da effettuare ogni"), 1, 0);
    m_everyKm = maintenance::makeDigitField(m_kmPanel, "MaskEditOgniKm", 6, plain);
    km->addWidget(m_everyKm, 1, 1);
    km->addWidget(label("LabelTipoManutenzione", "Km (o ore)"), 1, 2);
    layout->addWidget(m_kmPanel);

    m_dayPanel = panel("PanelScadenzaGiornaliera");
    auto* days = new QGridLayout(m_dayPanel);
    days->addWidget(label("Label3", "Data prossima scadenza"), 0, 0);
    m_nextDate = datePicker(m_dayPanel, "DateTimePickerProssimaScadenza");
    days->addWidget(m_nextDate, 0, 1);
    days->addWidget(label("Label4", "Manutenzione da effettuare ogni"), 1, 0);
    // Three digits, because builtDeadline puts "000" in front of them to fill the six places of
    // the interval.
    m_everyDays = maintenance::makeDigitField(m_dayPanel, "MaskEditOgniGiorni", 3, plain);
    days->addWidget(m_everyDays, 1, 1);
    days->addWidget(label("Label5", "giorni"), 1, 2);
    layout->addWidget(m_dayPanel);

    m_counterPanel = panel("PanelCambioContaKm");
    auto* change = new QGridLayout(m_counterPanel);
    change->addWidget(label("Label9", "Ultimi Km segnati dal vecchio conta Km:"), 0, 0);
    m_oldCounter = maintenance::makeDigitField(m_counterPanel, "MaskEditVecchioContaKm", 6, discardEnter);
    change->addWidget(m_oldCounter, 0, 1);
    change->addWidget(label("Label8", "Km percorsi con il conta Km guasto :"), 1, 0);
    m_brokenRun = maintenance::makeDigitField(m_counterPanel, "MaskEditPercorsiConContaKmRotto", 6, discardEnter);
    change->addWidget(m_brokenRun, 1, 1);
    change->addWidget(label("Label10", "Km iniziali  del nuovo conta Km (0 nuovo):"), 2, 0);
    m_newCounter = maintenance::makeDigitField(m_counterPanel, "MaskEditNuovoContaKm", 6, discardEnter);
    change->addWidget(m_newCounter, 2, 1);
    layout->addWidget(m_counterPanel);

    m_registerPanel = panel("PanelRegistraManutenzione");
    auto* done = new QGridLayout(m_registerPanel);
    done->addWidget(label("Label6", "Manutenzione eseguita in data:"), 0, 0);
    m_doneDate = datePicker(m_registerPanel, "DateTimePickerManutenzione");
    done->addWidget(m_doneDate, 0, 1);
    done->addWidget(label("Label7", "Km o ore al momento della manutenzione:"), 1, 0);
    m_doneCounter = maintenance::makeDigitField(m_registerPanel, "MaskEditRegistra", 6, discardEnter);
    done->addWidget(m_doneCounter, 1, 1);
    layout->addWidget(m_registerPanel);

    layout->addStretch(1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    // The km panel is left showing: it is the one for a type without the asterisk, an empty type
    // included. layOutFor and showPanelFor decide from the first fill on.
    m_dayPanel->hide();
    m_counterPanel->hide();
    m_registerPanel->hide();
    connect(m_ok, &QPushButton::clicked, this, &TFormAbbinamento::BitBtnEsciClick);
    connect(cancel, &QPushButton::clicked, this, &TFormAbbinamento::BitBtnAnnullaClick);
}

// The window title is the only place where the current operation is kept. It is compared with the
// message texts on each call, and a title that matches none gives Mode::None, for which layOutFor
// enables no field and OK stores nothing.
Mode TFormAbbinamento::mode() const {
    const QString caption = windowTitle();
    const std::pair<int, Mode> modes[] = {{kRegister, Mode::Register}, {kModify, Mode::Modify},
                                          {kCounterChange, Mode::CounterChange}, {kNew, Mode::New},
                                          {kDelete, Mode::Delete}};
    for (const auto& [message, m] : modes)
        if (caption == m_ctx.messages.text(message)) return m;
    return Mode::None;
}

// FormShow does not touch this date, so the day set here, or one the user picks later, stays from
// one fill to the next.
void TFormAbbinamento::FormCreate() { m_doneDate->setDate(m_ctx.services.clock.now().date()); }

void TFormAbbinamento::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Leaving the window allows the next return to refill it. FormShow sets the flag again, so
    // that each absence leads to one refill at most through the focus handler.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) m_filledSinceLeaving = false;
}

void TFormAbbinamento::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored, and must not overwrite what the user has typed.
    if (!event->spontaneous()) FormShow();
}

// The code every line and counter is stored under. A code that the registry does not know goes
// before the selected entry, or the change would land on an unrelated vehicle; with no vehicle at
// all the result is empty and storeCounter does nothing.
QString TFormAbbinamento::vehicleCode() const {
    return m_unmatchedVehicle.isEmpty() ? m_vehicle->currentText().left(4) : m_unmatchedVehicle;
}

// A leading asterisk marks a type that falls due after days instead of kilometres or hours;
// exactly one of the two panels shows.
void TFormAbbinamento::showPanelFor(const QString& type) {
    const bool days = type.startsWith(u'*');
    m_dayPanel->setVisible(days);
    m_kmPanel->setVisible(!days);
}

// The title has to be set first, since FormShow reads the operation from it through mode(). A
// hidden window gets its fill from showEvent when show() is called, so only a visible one is
// filled directly.
void TFormAbbinamento::openFor(const QString& caption) {
    setWindowTitle(caption);
    // An editor already open is filled again for the new operation and row.
    if (isVisible())
        FormShow();
    else
        show();
    raise();
    activateWindow();
}

void TFormAbbinamento::FormShow() {
    // Message boxes shown during the fill can let focus events through, and those could ask for
    // another fill. The guard drops such a nested call, which would otherwise clear lists that the
    // outer one is still using.
    if (m_filling) return;
    m_filling = true;
    m_filledSinceLeaving = true;
    const auto& s = m_ctx.services;
    // A missing counter or deadline file reads as empty: the list window creates both.
    const archive::LastKmFile counters(s.folder, s.log);
    auto loadedCounters = counters.readEntries();
    m_counters = loadedCounters.ok() ? loadedCounters.value() : QStringList();
    auto loadedDeadlines = QFileInfo::exists(s.folder.find(maintenance::files::kDeadlines))
                               ? platform::text::readLines(s.folder.find(maintenance::files::kDeadlines), maintenance::files::kDeadlinesLargestFile)
                               : platform::Result<QStringList>(QStringList());
    // After a failed read the list is empty while m_deadlinesRead holds the error. BitBtnEsciClick
    // looks at that error before any change, so the empty list is not taken for an empty file.
    m_deadlines = loadedDeadlines.ok() ? loadedDeadlines.value() : QStringList();
    // Deadlines read in part are never written back (the change would drop those past the error): the change is
    // refused until the window reads the file whole.
    m_deadlinesRead = loadedDeadlines.ok() ? platform::success() : platform::Status(loadedDeadlines.error());
    if (!loadedDeadlines.ok()) s.dialogs.showMessage(platform::unreadMessage(loadedDeadlines.error()));
    shell::sortByText(m_deadlines);

    const archive::RegistryFile registry(s.folder, archive::RegistryKind::Vehicles);
    const auto vehicles = registry.readList();
    m_vehicle->clear();
    if (vehicles.ok())
        for (const QString& line : vehicles.value())
            if (!line.trimmed().isEmpty()) m_vehicle->addItem(line);
    // The first vehicle is a fallback only; the search further down replaces it with the vehicle
    // of the current row.
    m_vehicle->setCurrentIndex(m_vehicle->count() > 0 ? 0 : -1);
    m_unmatchedVehicle.clear();

    const QString typesPath = s.folder.find(maintenance::files::kTypes);
    auto types = QFileInfo::exists(typesPath) ? platform::text::readLines(typesPath, maintenance::files::kTypesLargestFile)
                                              : platform::Result<QStringList>(platform::failure(platform::Fault::FileMissing));
    m_type->clear();
    // Kept as read, because writeTypes compares it with the entries shown to find which names this
    // window added or removed. It has to be set before the call below.
    m_typesRead = types.ok() ? types.value() : QStringList();
    if (types.ok()) {
        QStringList items = types.value();
        shell::sortByText(items);
        m_type->addItems(items);
    } else if (types.fault() == platform::Fault::FileMissing) {
        // Only a missing file is created, and with no names, as the list box has just been
        // cleared. A file that exists but could not be read is left alone.
        writeTypes();
    }

    const int row = m_list.currentRow();
    const QString c0 = m_list.cell(maintenance::MaintenanceRows::ColVehicle, row);
    const QString c1 = m_list.cell(maintenance::MaintenanceRows::ColDeadline, row);
    const QString c2 = m_list.cell(maintenance::MaintenanceRows::ColInterval, row);
    const QString c3 = m_list.cell(maintenance::MaintenanceRows::ColType, row);
    const bool days = c3.startsWith(u'*');
    showPanelFor(c3);
    // The first type may change the edit text and with it the panel. Setting the row's own type
    // further down puts both right again.
    m_type->setCurrentIndex(m_type->count() > 0 ? 0 : -1);
    m_counter->setText(maintenance::getVehicleCounter(m_counters, vehicleCode()));

    // The list shows a due date with the day first, while a stored line has the year first so that
    // lines sort by date: "10/03/25" becomes "25" + "03" + "10" = "250310". A counter deadline is
    // taken as it stands.
    const QString deadline = days ? c1.mid(6, 2) + c1.mid(3, 2) + c1.mid(0, 2) : c1;
    // Rebuilds the stored line from the row's cells. Modify, Register and Delete name the line to
    // replace or remove by this text, so it has to match the file's line in everything but letter
    // case.
    m_currentDeadline = c0 + u',' + deadline + u',' + c2 + u',' + c3;
    const bool known = std::any_of(m_deadlines.begin(), m_deadlines.end(),
                                   [&](const QString& l) { return sameText(l, m_currentDeadline); });
    // The row shown has no line of its own in the file. With one row or none in the list nothing
    // is said, and the editor opens in either case.
    if (m_list.rowCount() > 1 && !known) s.dialogs.showMessage(QStringLiteral("Errore nel file degli abbinamenti"));

    // Codes are compared as numbers, so "0012" also finds an entry beginning with "12 ". A code of
    // 0, or one that is no number, skips the search and leaves the first vehicle selected.
    const qint64 code = number(m_currentDeadline.left(4));
    int match = -1;
    for (int i = 0; code > 0 && i < m_vehicle->count(); ++i)
        if (number(m_vehicle->itemText(i).left(4)) == code) {
            match = i;
            break;
        }
    if (match >= 0) {
        m_vehicle->setCurrentIndex(match);
    } else if (code > 0) {
        // A deadline of a vehicle that auto.txt does not know stays with its own vehicle.
        m_unmatchedVehicle = m_currentDeadline.left(4);
    }
    // Read only now that the vehicle is settled, since vehicleCode() may have changed in the lines
    // above.
    m_counter->setText(maintenance::getVehicleCounter(m_counters, vehicleCode()));

    m_type->setEditText(c3);
    m_nextDeadline->setText(c1);
    // Offers the last known counter as the reading at the time of the maintenance; the user may
    // change it before registering.
    m_doneCounter->setText(m_counter->displayText());
    m_everyKm->setText(c2);
    if (days) {
        m_nextDate->setDate(MaintenanceDeadline::dueDate(m_currentDeadline));
        // A line holds the code in places 0-3, the date in 5-10 and the interval in 12-17. In
        // "0012,250310,000180,*X" the three characters from place 15 are "180", the interval in
        // days.
        m_everyDays->setText(m_currentDeadline.mid(15, 3));
    }
    // Comes last because Mode::New empties fields that the lines above have just filled from the
    // current row.
    layOutFor(mode());
    m_filling = false;
}

// Shows and enables what the operation may change. Register and Delete leave the type, vehicle,
// deadline and interval as the row gave them, which keeps their contents in step with
// m_currentDeadline.
void TFormAbbinamento::layOutFor(Mode m) {
    const auto enable = [](std::initializer_list<QWidget*> ws, bool on) {
        for (QWidget* w : ws) w->setEnabled(on);
    };
    m_counterPanel->setVisible(m == Mode::CounterChange);
    m_registerPanel->setVisible(m == Mode::Register);
    m_vehicle->setEnabled(m == Mode::New);
    enable({m_type, m_counter}, m == Mode::Modify || m == Mode::New);
    enable({m_nextDeadline, m_everyKm}, m == Mode::Modify || m == Mode::CounterChange || m == Mode::New);
    if (m != Mode::CounterChange) enable({m_nextDate, m_everyDays}, m == Mode::Modify || m == Mode::New);
    // A new deadline starts without a type, which also brings up the km panel, and with zero
    // distances, so that nothing of the current row is copied into it by mistake.
    if (m == Mode::New) {
        m_type->setEditText(QString());
        m_nextDeadline->setText(QStringLiteral("000000"));
        m_everyKm->setText(QStringLiteral("000000"));
        m_unmatchedVehicle.clear();
    }
}

// Makes the line to be stored from the fields. With vehicle "0012", deadline "125000", interval
// "010000" and type "Olio" it is "0012,125000,010000,Olio"; a day type has its date second and an
// interval of 180 days as "000180", where FormShow looks for it.
QString TFormAbbinamento::builtDeadline() const {
    const QString type = m_type->currentText();
    QString fields;
    if (type.startsWith(u'*'))
        fields = MaintenanceDeadline::dateText(m_nextDate->date()) + QStringLiteral(",000") + m_everyDays->displayText();
    else
        fields = m_nextDeadline->displayText() + u',' + m_everyKm->displayText();
    return vehicleCode() + u',' + fields + u',' + type.trimmed();
}

// Logs an error and shows it to the user. It undoes nothing: whoever calls it still has to take
// the change back where something was stored.
void TFormAbbinamento::fail(const QString& detail) {
    m_ctx.services.log.logEvent(shell::EventLog::Errors, detail);
    m_ctx.services.dialogs.messageBox(detail, QString(), Dialogs::OkOnly, Dialogs::Critical);
}

// Each change is an old line with its replacement; an empty old line adds one, an empty
// replacement removes one. When this returns false the whole change, the stored counter included,
// has already been taken back, so callers simply stop.
bool TFormAbbinamento::writeDeadlines(const QList<platform::LineChange>& changes) {
    // Inside the change, which holds the writer lock: the deadlines are read again now and only this window's
    // changes go onto them, all of them or none. A deadline is no more than its line: one that another station
    // changed or removed since the window read it refuses the whole change, and its line stays as the other wrote it
    // (unless the other station did what this change does: removed it too, or wrote the line this change writes; a
    // removal counts as made there only while the file holds no line the window did not read).
    const auto& folder = m_ctx.services.folder;
    const QString path = folder.find(maintenance::files::kDeadlines);
    QStringList conflicts;
    auto saved = platform::editLinesUnderLock(
        folder.root(), path,
        [&](QStringList& lines) -> platform::Result<bool> {
            auto merged = platform::applyLineChanges(m_deadlines, lines, changes, Qt::CaseInsensitive);
            conflicts = merged.conflicts;
            // Conflicts, or nothing to do, leave the file as it is. The conflicts are carried out
            // through the captured list, because the edit itself still counts as successful and
            // the user has to be told below.
            if (!conflicts.isEmpty() || !merged.changed) return false;
            lines = merged.lines;
            shell::sortByText(lines);
            return true;
        },
        maintenance::files::kDeadlinesLargestFile);
    if (!saved.ok()) {
        // Nothing of the change stays: the counter stored before goes back, and the list as the file holds it.
        takeChangeBack();
        if (auto lines = platform::text::readLines(path, maintenance::files::kDeadlinesLargestFile); lines.ok()) m_deadlines = lines.value();
        fail(maintenance::files::kDeadlines + QStringLiteral(": ") + saved.error().detail);
        return false;
    }
    // From here on the window compares with the file as it now is, other stations' lines included.
    // Without this the next change would see those lines as changed since the last read.
    m_deadlines = saved.value();
    shell::sortByText(m_deadlines);
    if (conflicts.isEmpty()) return true;
    // The counter was stored before the deadlines were tried, so it must go back too. The list is
    // loaded after that and shows the lines of the other station.
    takeChangeBack();
    reloadList(QStringLiteral("0"));
    m_ctx.services.dialogs.showMessage(platform::keptElsewhereMessage(maintenance::files::kDeadlines, conflicts));
    hide();  // what the editor showed is no longer what the file holds
    return false;
}

// Saves the type names straight away and outside the change journal, so a name added or removed
// stays even if the user then cancels the editor. A conflict with another station is reported but
// still gives true; only a failed edit gives false.
bool TFormAbbinamento::writeTypes() {
    QStringList items;
    for (int i = 0; i < m_type->count(); ++i) items.append(m_type->itemText(i));
    const auto& folder = m_ctx.services.folder;
    const QString path = folder.find(maintenance::files::kTypes);
    // A type is its name, letter case aside: the names this window added or removed go onto the list as it is now.
    const auto nameKey = [](const QString& line) { return line.trimmed().isEmpty() ? QString() : line.toUpper(); };
    QStringList conflicts;
    auto saved = platform::editLinesUnderLock(
        folder.root(), path,
        [&](QStringList& lines) -> platform::Result<bool> {
            // Three lists meet here: the names as read, the names as shown, and the file as it is
            // now. If this window read A and B and removed B while another station added C, the
            // file ends with A and C.
            auto merged = platform::mergeKeyedLines(m_typesRead, items, lines, nameKey);
            conflicts = merged.conflicts;
            // With no change an existing file is not rewritten, but a missing one is still
            // created, which is what FormShow relies on at the first start.
            if (!merged.changed && QFileInfo::exists(path)) return false;
            lines = merged.lines;
            shell::sortByText(lines);
            return true;
        },
        maintenance::files::kTypesLargestFile);
    if (!saved.ok()) {
        fail(maintenance::files::kTypes + QStringLiteral(": ") + saved.error().detail);
        return false;
    }
    // The saved names are the starting point of the next comparison; otherwise the names just
    // added would count as new once more.
    m_typesRead = saved.value();
    // The list shows the names as saved, the text being typed kept.
    const QString typed = m_type->currentText();
    QStringList shown = saved.value();
    shell::sortByText(shown);
    // Clearing also empties the edit text, hence the copy taken before and put back after the
    // refill.
    m_type->clear();
    m_type->addItems(shown);
    m_type->setEditText(typed);
    if (!conflicts.isEmpty())
        m_ctx.services.dialogs.showMessage(platform::keptElsewhereMessage(maintenance::files::kTypes, conflicts));
    return true;
}

// Stores the counter shown for the vehicle. It is the first write of every operation, so a failure
// here leaves nothing else to undo. True also means that there was nothing to store.
bool TFormAbbinamento::storeCounter() {
    const QString code = vehicleCode();
    // Without a usable vehicle code there is no counter to keep, and the operation goes on.
    if (number(code) <= 0) return true;
    const archive::LastKmFile file(m_ctx.services.folder, m_ctx.services.log);
    // Compared with the file as it is now: a counter that a download wrote meanwhile is not reverted.
    auto now = file.readEntries();
    const QString stored = now.ok() ? maintenance::getVehicleCounter(now.value(), code) : QString();
    // The file already holds this counter. If the file could not be read, the write is tried all
    // the same, so that its error reaches the user.
    if (now.ok() && stored == m_counter->displayText()) return true;
    if (auto st = file.setCounter(code, m_counter->displayText()); !st.ok()) {
        fail(QStringLiteral("ultimadig.txt: ") + st.error().detail);
        return false;
    }
    return true;
}

// Unlike writeDeadlines, a failure here does not take the change back: the deadlines are already
// written by then, and the caller has to undo them and restore its list in memory.
bool TFormAbbinamento::appendHistory(const QString& line) {
    const QString path = m_ctx.services.folder.find(maintenance::files::kHistory);
    // In the change, its length noted before it writes: a start after a kill cuts back only what it wrote.
    const auto st = m_change && m_change->active() ? m_change->append(path, platform::text::toDisk(line + QLatin1Char('\n')))
                                                   : platform::text::appendLine(path, line);
    if (!st.ok()) {
        fail(maintenance::files::kHistory + QStringLiteral(": ") + st.error().detail);
        return false;
    }
    return true;
}

// Must succeed before anything is stored. On failure it leaves no journal behind, so
// BitBtnEsciClick can return without closing one.
bool TFormAbbinamento::beginChange() {
    // The files a maintenance change writes: the counter, the deadlines and the history. Each is noted before
    // it is written, so that a failure here or a kill anywhere takes all of them back.
    const auto& folder = m_ctx.services.folder;
    m_change = std::make_unique<platform::ChangeJournal>(folder.root(), QStringLiteral("Manutenzione ") + vehicleCode());
    auto st = m_change->begin();
    // Each step runs only while the ones before it succeeded, and the first error is the one
    // reported. The history is noted by its length only, as it is only ever added to.
    if (st.ok()) st = m_change->keeping(folder.find(archive::files::kLastKm));
    if (st.ok()) st = m_change->keeping(folder.find(maintenance::files::kDeadlines));
    if (st.ok()) {
        const auto history = m_change->appending(folder.find(maintenance::files::kHistory));
        if (!history.ok()) st = history.error();
    }
    if (!st.ok()) {
        m_change->undo();
        m_change.reset();
        fail(st.error().detail);
        return false;
    }
    return true;
}

// Makes the stored change final. Without an open journal it does nothing, so newDeadline and
// deleteDeadline can close theirs early, and a failed operation can drop its own, before
// BitBtnEsciClick calls this again.
void TFormAbbinamento::endChange() {
    if (!m_change) return;
    if (auto st = m_change->finish(); !st.ok()) fail(st.error().detail);
    m_change.reset();
}

// Puts the noted files back as they were at beginChange. It does not touch m_deadlines, which the
// caller has to restore. A second call finds no journal and does nothing.
void TFormAbbinamento::takeChangeBack() {
    if (!m_change) return;
    if (auto st = m_change->undo(); !st.ok()) fail(st.error().detail);
    m_change.reset();
}

void TFormAbbinamento::reloadList(const QString& filter) { m_list.LoadMaintenanceList(filter, m_list.hideNotExpired()); }

// Questions and checks come first and the journal is opened last, so each early return leaves the
// files untouched and the editor open for another try.
void TFormAbbinamento::BitBtnEsciClick() {
    const Mode m = mode();
    auto& dialogs = m_ctx.services.dialogs;
    // Deleting is left out here because deleteDeadline asks a question of its own.
    if (m != Mode::Delete &&
        dialogs.messageBox(m_ctx.messages.text(kConfirm), m_ctx.messages.text(kConfirmCaption), Dialogs::OkCancel,
                           Dialogs::Question) != Dialogs::Ok)
        return;
    if (m_type->currentText().trimmed().isEmpty()) {
        m_ctx.services.beeper.beep();
        dialogs.showMessage(m_ctx.messages.text(kNoType));
        return;
    }
    if (!m_deadlinesRead.ok()) {
        fail(platform::unreadMessage(m_deadlinesRead.error()));
        return;
    }
    if (!beginChange()) return;
    switch (m) {
    case Mode::CounterChange:
        if (storeCounter() && counterChange()) hide();
        break;
    case Mode::Modify:
        if (!storeCounter()) break;
        if (!writeDeadlines({{m_currentDeadline, builtDeadline()}})) break;  // the counter and the list in memory go back with it
        reloadList(QStringLiteral("0"));
        hide();
        break;
    case Mode::Register:
        if (registerDone()) hide();
        break;
    case Mode::New:
        newDeadline();
        break;
    case Mode::Delete:
        deleteDeadline();
        break;
    case Mode::None:
        break;
    }
    endChange();  // what a mode stored stays; a mode that failed took its change back itself
}

// Moves the vehicle's counter deadlines onto the scale of its new counter, then writes one history
// line. False means that all of it was taken back, and the editor stays open.
bool TFormAbbinamento::counterChange() {
    const QString vehicle = m_currentDeadline.left(4);
    // The kilometres left must stay the same. Old counter 120000, 500 km driven with it broken and
    // a new counter at 0 give 0 - 120000 - 500 = -120500, so a deadline at 130000 moves to 9500.
    const qint64 shift = number(m_newCounter->displayText()) - number(m_oldCounter->displayText()) -
                         number(m_brokenRun->displayText());
    // Every shifted line is computed first and all replace their old lines together; a deadline that cannot be
    // read ends the walk and keeps its line.
    QList<std::pair<QString, QString>> shifted;
    // Runs from the current row to the first row of another vehicle. Rows above the current one
    // are not visited, so that row must be the vehicle's first, and its rows must stand together,
    // for all its deadlines to move.
    for (int row = m_list.currentRow(); row < m_list.rowCount(); ++row) {
        m_list.setCurrentRow(row);
        const QString c0 = m_list.cell(maintenance::MaintenanceRows::ColVehicle, row);
        if (c0 != vehicle) break;
        const QString c3 = m_list.cell(maintenance::MaintenanceRows::ColType, row);
        // A day type falls due by date, so a new counter does not move it.
        if (c3.startsWith(u'*')) continue;
        const QString c1 = m_list.cell(maintenance::MaintenanceRows::ColDeadline, row);
        const QString c2 = m_list.cell(maintenance::MaintenanceRows::ColInterval, row);
        if (!maintenance::isDigits(c1)) break;
        qint64 n = c1.toLongLong() + shift;
        if (n < 0) n = -n;
        // Keeps the result within six digits: 990000 with a shift of 40000 is 1030000 and is
        // stored as 30000.
        const QString text = MaintenanceDeadline::counterText(n % 1000000);
        m_nextDeadline->setText(text);
        shifted.append({c0 + u',' + c1 + u',' + c2 + u',' + c3, c0 + u',' + text + u',' + c2 + u',' + c3});
    }
    // writeDeadlines replaces m_deadlines with the new contents. If the history then fails,
    // takeChangeBack restores only the files, and this copy restores the list in memory.
    const QStringList deadlinesBefore = m_deadlines;
    QList<platform::LineChange> changes;
    for (const auto& [old, replacement] : shifted) changes.append({old, replacement});
    if (!writeDeadlines(changes)) return false;
    if (!appendHistory(QStringLiteral("%1,%2,%3,CAMBIO CONTAKM")
                           .arg(vehicleCode(), historyDate(m_ctx.services.clock.now().date()), m_oldCounter->displayText()))) {
        takeChangeBack();
        m_deadlines = deadlinesBefore;
        return false;
    }
    reloadList(QStringLiteral("0"));
    return true;
}

// Registers a maintenance as done: the deadline moves on by one interval, and the history gets the
// day and the counter at which the work was done.
bool TFormAbbinamento::registerDone() {
    const bool days = m_type->currentText().startsWith(u'*');
    QDate next;
    if (days) {
        // Counted from the day the work was done and not from the old due date: 7 March 2024 with
        // 180 days gives 3 September 2024. The range is checked before storeCounter, so a refusal
        // has written nothing.
        next = m_doneDate->date().addDays(number(m_everyDays->displayText()));
        if (next < kFirstDate || next > kLastDate) {
            m_ctx.services.dialogs.showMessage(
                QStringLiteral("La data della prossima scadenza (%1) e' fuori dall'intervallo 01/01/2000 - 01/01/2099.")
                    .arg(next.toString(QStringLiteral("dd/MM/yyyy"))));
            return false;
        }
    }
    if (!storeCounter()) return false;
    if (days) {
        m_nextDate->setDate(next);
        // The km field carries the new date as text here, hidden from the user, so that the line
        // below is built the same way for both kinds of deadline.
        m_nextDeadline->setText(MaintenanceDeadline::dateText(m_nextDate->date()));
    } else {
        // The next deadline is the reading at the maintenance plus the interval, and past 999999
        // it starts over as the counter does: 995000 + 10000 = 1005000 is stored as 5000.
        qint64 t = number(m_everyKm->displayText()) + number(m_doneCounter->displayText());
        while (t > 999999) t -= 1000000;
        m_nextDeadline->setText(MaintenanceDeadline::counterText(t));
    }
    const QStringList deadlinesBefore = m_deadlines;
    // The interval comes from m_everyKm for a day type as well: FormShow put the row's interval
    // there, and the field is disabled while registering.
    const QString moved = vehicleCode() + u',' + m_nextDeadline->displayText() + u',' + m_everyKm->displayText() + u',' +
                          m_type->currentText().trimmed();
    // The deadline moves only with its history line: both, with the counter, or none of them.
    if (!writeDeadlines({{m_currentDeadline, moved}})) return false;
    if (!appendHistory(QStringLiteral("%1,%2,%3,%4")
                           .arg(vehicleCode(), historyDate(m_doneDate->date()), m_doneCounter->displayText(),
                                m_type->currentText()))) {
        takeChangeBack();
        m_deadlines = deadlinesBefore;
        return false;
    }
    reloadList(vehicleCode());
    return true;
}

// Adds the deadline, then offers to enter another. The editor stays open after a yes, and the next
// OK opens a journal of its own.
void TFormAbbinamento::newDeadline() {
    if (!storeCounter()) return;
    const QString line = builtDeadline();
    if (!writeDeadlines({{QString(), line}})) return;
    endChange();  // stored before the question
    // The line just added becomes the current one, as the reload below makes its vehicle's first
    // row current in the list.
    m_currentDeadline = line;
    reloadList(line.left(4));
    if (m_ctx.services.dialogs.messageBox(m_ctx.messages.text(kInsertedAskMore), m_ctx.messages.text(kInsertCaption),
                                          Dialogs::YesNo, Dialogs::Question) != Dialogs::Yes) {
        hide();
        return;
    }
    // Vehicle and distances stay for the next deadline. The type is emptied, and BitBtnEsciClick
    // refuses an empty type, so pressing OK again cannot store the same line twice.
    m_type->setEditText(QString());
    m_type->setFocus();
}

// A refused question returns with the journal still open but nothing written; BitBtnEsciClick then
// closes it.
void TFormAbbinamento::deleteDeadline() {
    if (m_ctx.services.dialogs.messageBox(m_ctx.messages.text(kAskDelete), m_ctx.messages.text(kDeleteCaption),
                                          Dialogs::OkCancel, Dialogs::Question) != Dialogs::Ok)
        return;
    if (!storeCounter()) return;
    if (!writeDeadlines({{m_currentDeadline, QString()}})) return;
    endChange();  // stored before the notice
    reloadList(m_currentDeadline.left(4));
    m_ctx.services.beeper.beep();
    m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kDeleted));
    hide();
}

// No journal stays open between two clicks, so there is nothing to undo. What was typed goes away
// with the fill at the next show.
void TFormAbbinamento::BitBtnAnnullaClick() { hide(); }

// A vehicle picked by the user replaces the unknown code of the row. Its counter comes from the
// list read at the last fill; storeCounter compares it with the file again before writing.
void TFormAbbinamento::ComboBoxAutoChange() {
    m_unmatchedVehicle.clear();
    m_counter->setText(maintenance::getVehicleCounter(m_counters, vehicleCode()));
}

void TFormAbbinamento::ComboBoxManutenzioniChange() { showPanelFor(m_type->currentText()); }

// Adds the typed text to the list and the file if it is new. A blank text, or a name already there
// in any letter case, gives false, and the callers then leave the focus where it is.
bool TFormAbbinamento::addTypeFromText() {
    const QString text = m_type->currentText();
    if (text.trimmed().isEmpty()) return false;
    for (int i = 0; i < m_type->count(); ++i)
        if (sameText(m_type->itemText(i), text)) return false;
    // Finds the sorted place, which works because the entries are kept in order without regard to
    // case: "Gomme" among "Filtro", "Olio" and "Revisione" goes in at 1.
    int at = 0;
    while (at < m_type->count() && QString::compare(m_type->itemText(at), text, Qt::CaseInsensitive) < 0) ++at;
    m_type->insertItem(at, text);
    m_type->setEditText(text);
    writeTypes();
    return true;
}

void TFormAbbinamento::ComboBoxManutenzioniEnter() {
    // Moving the focus makes the field lose it and so runs ComboBoxManutenzioniExit, which finds
    // the name already listed and stops there.
    if (addTypeFromText()) m_ok->setFocus();
}

void TFormAbbinamento::ComboBoxManutenzioniDelete() {
    const int i = m_type->currentIndex();
    if (i < 0) return;
    const QString text = m_type->currentText();
    m_type->removeItem(i);
    // Removing the current entry changes the edit text, so the text from before is put back.
    m_type->setEditText(text);
    writeTypes();
    m_ok->setFocus();
}

// Leaving the field counts as entering the name, so a new type is not lost when the user tabs or
// clicks on without pressing Enter.
void TFormAbbinamento::ComboBoxManutenzioniExit() {
    if (!addTypeFromText()) return;
    showPanelFor(m_type->currentText());
    m_ok->setFocus();
}

bool TFormAbbinamento::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_type->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                ComboBoxManutenzioniEnter();
                // Enter ends here and does not reach the line edit, as it has already been acted
                // on.
                return true;
            }
            if (key == Qt::Key_Delete) ComboBoxManutenzioniDelete();
        } else if (event->type() == QEvent::FocusOut) {
            const auto reason = static_cast<QFocusEvent*>(event)->reason();
            // Switching windows or opening the drop-down list also takes the focus away, but the
            // user has not finished with the field then. Without this test a half-typed name would
            // be saved as a type.
            if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) ComboBoxManutenzioniExit();
        }
    }
    return QWidget::eventFilter(watched, event);
}
