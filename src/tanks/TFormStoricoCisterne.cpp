/*
 * Builds the tank register window and runs its life from showing to closing. The constructor
 * creates the controls, translates them by object name and sets a starting tank and period; each
 * real show then runs FormShow, which locks the main window, loads the names and movements and
 * sets the buttons. The hidden tank field holds the key of the shown tank, and m_quiet keeps
 * change handlers still while the window sets its own controls. Closing saves the register and
 * only hides the window; FormHide then gives the main window back its period and its input.
 */
#include "tanks/TFormStoricoCisterne.h"

#include "messages/CaptionTranslator.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "tanks/HandOverImport.h"
#include "tanks/RegisterPeriod.h"
#include "platform/GridColumns.h"
#include "tanks/TFormStoricoCisterneParts.h"

#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using namespace tanks;
using namespace registerWindow;

TFormStoricoCisterne::TFormStoricoCisterne(TankRegisterContext ctx, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(ctx)), m_names(m_ctx.services.folder) {
    setObjectName(QStringLiteral("FormStoricoCisterne"));
    setWindowTitle(QStringLiteral("Storico Cisterne"));
    buildControls();
    // No default or cancel button: Enter in the quantity presses nothing; Esc closes as the close box does.
    platform::keysAsDesigned(*this);
    using messages::CaptionProperty;
    // Each row pairs an object name with a message number, and for list entries with the entry's
    // position. The names must equal those given in buildControls, and the list entries must exist
    // already, so the table is applied after the controls are built.
    static constexpr messages::CaptionAssignment captions[] = {
        {"", CaptionProperty::Caption, 1426},
        {"LabelPompe", CaptionProperty::Caption, 622},
        {"ComboBoxPeriodo", CaptionProperty::Item, 1124, 0},
        {"ComboBoxPeriodo", CaptionProperty::Item, 1125, 1},
        {"ComboBoxPeriodo", CaptionProperty::Item, 1457, 2},
        {"ComboBoxPeriodo", CaptionProperty::Item, 1127, 3},
        {"ComboBoxPeriodo", CaptionProperty::Item, 1466, 4},
        {"LabelDal", CaptionProperty::Caption, 1109},
        {"LabelAl", CaptionProperty::Caption, 1110},
        {"LabelStoricoCisterneDataora", CaptionProperty::Caption, 1438},
        {"LabelStoricoCisterneLitri", CaptionProperty::Caption, 1439},
        {"LabelStoricoCisterneNote", CaptionProperty::Caption, 1440},
        {"BitBtnLivDaSonda", CaptionProperty::Caption, 1455},
        {"BitBtnApportoInCisternaStorico", CaptionProperty::Caption, 1419},
        {"BitBtnCorreggiGiacenzaStorico", CaptionProperty::Caption, 1420},
        {"BitBtnModificaOperazione2", CaptionProperty::Caption, 298},
        {"BitBtnAbbandinaModifiche", CaptionProperty::Caption, 1458},
        {"BitBtnNuovaStorico", CaptionProperty::Caption, 1449},
        {"BitBtnModificaOperazione", CaptionProperty::Caption, 1450},
        {"BitBtnEliminaStorico", CaptionProperty::Caption, 1422},
        {"BitBtnEsci", CaptionProperty::Caption, 1423},
        {"BitBtnReportCisterne", CaptionProperty::Caption, 1451},
        {"StaticText1", CaptionProperty::Caption, 1452},
        {"BitBtnGiacenzeFineGiornata", CaptionProperty::Caption, 1453},
        {"BitBtnRilevazioneCarichi", CaptionProperty::Caption, 1454},
        {"CheckBoxSoloTotali", CaptionProperty::Caption, 1459},
        {"CheckBoxNascondiNomi", CaptionProperty::Caption, 1460},
        {"CheckBoxNascondiTarghe", CaptionProperty::Caption, 1461},
        {"CheckBoxVisualizzaCarichi", CaptionProperty::Caption, 1456},
    };
    messages::translateCaptions(*this, m_ctx.messages, captions);
    // The unit comes from the settings, not from the messages. No member keeps this label, so it
    // is found by the name that buildControls gives it.
    findChild<QLabel*>(QStringLiteral("LabelLitri"))->setText(m_ctx.settings.unit);

    // Creation: the headers, tank 01, the period from the first day of last month to today.
    QStringList headers;
    // Six texts, 614 to 619, go to columns 0 to 5; the last of these columns is hidden.
    for (int n = 614; n <= 619; ++n) headers.append(m_ctx.messages.text(n));
    m_grid->setHorizontalHeaderLabels(headers);
    m_tankField->setText(QStringLiteral("01"));
    const QDate today = m_ctx.services.clock.now().date();
    // With today at 15 March the period runs from 1 February to 15 March. setPeriod keeps the date
    // handlers from running while the window is still being set up.
    setPeriod(period::preset(period::FromLastMonth, today)->from, today);
    pumpsOfTank(QStringLiteral("01"));
    // One entry for the single row the grid starts with; -1 says that no movement of the register
    // stands behind it.
    m_rowIndex.assign(1, -1);
}

// Creates the controls first and connects them at the end, so the values set on the way, such as
// the first entry of the period list, run no handler. Controls used by other methods are kept in
// members; the rest belong to their parent widgets and can be reached only by object name.
void TFormStoricoCisterne::buildControls() {
    resize(760, 620);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    m_tanks = make<QComboBox>(this, "ComboBoxListaCisterne");
    m_tanks->setMaxVisibleItems(30);
    m_tanks->setMinimumWidth(220);
    m_tanks->installEventFilter(this);
    top->addWidget(m_tanks);
    m_addName = make<QToolButton>(this, "SpeedButtonAggiungiCisterna");
    m_addName->setText(QStringLiteral("+"));
    m_removeName = make<QToolButton>(this, "SpeedButtonEliminaCisterna");
    m_removeName->setText(QStringLiteral("-"));
    m_renameName = make<QToolButton>(this, "SpeedButtonModificaListaCisterne");
    m_renameName->setText(QStringLiteral("..."));
    top->addWidget(m_addName);
    top->addWidget(m_removeName);
    top->addWidget(m_renameName);
    top->addWidget(make<QLabel>(this, "LabelPompe"));
    m_pumps = make<QLineEdit>(this, "EditNumPompe");
    m_pumps->setReadOnly(true);
    // Wide enough for three two-digit pumps spaced as pumpsOfTank writes them, plus 16 pixels for
    // the frame and margins.
    m_pumps->setMinimumWidth(m_pumps->fontMetrics().horizontalAdvance(QStringLiteral(" 10  11  12 ")) + 16);
    top->addWidget(m_pumps);
    m_excel = make<QToolButton>(this, "SpeedButtonExcel");
    m_excel->setText(QStringLiteral("CSV"));
    top->addWidget(m_excel);
    layout->addLayout(top);

    auto* periodRow = new QHBoxLayout;
    m_periodList = make<QComboBox>(this, "ComboBoxPeriodo");
    // The order matters: the caption table translates these entries by position, 0 to 4, and
    // selectPeriodEntry chooses them by position too.
    m_periodList->addItems({QStringLiteral("Dall'inizio del mese scorso"), QStringLiteral("Dall'inizio del mese corrente"),
                            QStringLiteral("La settimana scorsa"), QStringLiteral("Il mese scorso"),
                            QStringLiteral("Impostazione date")});
    periodRow->addWidget(m_periodList);
    periodRow->addWidget(make<QLabel>(this, "LabelDal"));
    m_from = make<QDateEdit>(this, "ComboDatePickerReportDa");
    periodRow->addWidget(m_from);
    periodRow->addWidget(make<QLabel>(this, "LabelAl"));
    m_to = make<QDateEdit>(this, "ComboDatePickerReportA");
    periodRow->addWidget(m_to);
    for (QDateEdit* d : {m_from, m_to}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    // Only the start date is watched for focus: entering it moves the period list to the entry for
    // dates set by hand.
    m_from->installEventFilter(this);
    layout->addLayout(periodRow);

    m_grid = make<QTableWidget>(this, "StringGridStoricoCisterne");
    m_grid->setColumnCount(kColumns);
    m_grid->setRowCount(1);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[] = {27, 350, 108, 97, 64};
    for (int c = 0; c < 5; ++c) m_grid->setColumnWidth(c, widths[c]);
    // Dates and quantities on one line each, whole.
    m_grid->setWordWrap(false);
    platform::keepColumnsWideEnough(*m_grid, {QStringLiteral("00"), QString(), QStringLiteral("00/00/0000 00:00"),
                                              QString(), QStringLiteral("-000000,00")});
    m_grid->setColumnHidden(5, true);  // the unit cost travels with the row but is not shown
    layout->addWidget(m_grid, 1);

    // Never shown to the user: this field carries the two-digit key of the shown tank, which
    // shownTank and entry read. Code that switches tanks has to set it as well as the list.
    m_tankField = make<QLineEdit>(this, "MaskEditStoricoCisterneCisterna");
    m_tankField->setInputMask(QStringLiteral("99"));
    m_tankField->hide();
    m_cost = make<QLineEdit>(this, "acEditCx");
    m_cost->hide();

    // The entry area and, over it in browse mode, the panel of the four main buttons.
    auto* middle = new QGridLayout;
    m_entryArea = new QWidget(this);
    auto* entry = new QGridLayout(m_entryArea);
    entry->addWidget(make<QLabel>(m_entryArea, "LabelStoricoCisterneDataora"), 0, 0, 1, 2);
    m_date = make<QDateEdit>(m_entryArea, "DateTimePickerStoricoData");
    m_date->setDisplayFormat(QStringLiteral("dddd d MMMM yyyy"));
    m_date->setCalendarPopup(true);
    m_time = make<QTimeEdit>(m_entryArea, "DateTimePickerStoricoOra");
    m_time->setDisplayFormat(QStringLiteral("HH:mm"));
    entry->addWidget(m_date, 1, 0);
    entry->addWidget(m_time, 1, 1);
    entry->addWidget(make<QLabel>(m_entryArea, "LabelStoricoCisterneLitri"), 2, 0);
    entry->addWidget(make<QLabel>(m_entryArea, "LabelLitri"), 2, 1);
    m_quantity = make<QLineEdit>(m_entryArea, "MaskEditGiacenze");
    m_quantity->installEventFilter(this);
    entry->addWidget(m_quantity, 3, 0);
    m_probe = button(m_entryArea, "BitBtnLivDaSonda");
    entry->addWidget(m_probe, 3, 1);
    entry->addWidget(make<QLabel>(m_entryArea, "LabelStoricoCisterneNote"), 4, 0);
    m_note = make<QLineEdit>(m_entryArea, "EditNote");
    entry->addWidget(m_note, 5, 0, 1, 2);
    m_delivery = button(m_entryArea, "BitBtnApportoInCisternaStorico");
    m_level = button(m_entryArea, "BitBtnCorreggiGiacenzaStorico");
    m_saveChange = button(m_entryArea, "BitBtnModificaOperazione2");
    // Hidden from the start, unlike the other entry buttons, because it belongs to changing an
    // existing movement and not to entering a new one.
    m_saveChange->hide();
    m_abandon = button(m_entryArea, "BitBtnAbbandinaModifiche");
    entry->addWidget(m_delivery, 6, 0);
    entry->addWidget(m_level, 6, 1);
    entry->addWidget(m_saveChange, 7, 0);
    entry->addWidget(m_abandon, 7, 1);
    middle->addWidget(m_entryArea, 0, 0);

    m_panelNascondi = make<QFrame>(this, "PanelNascondi");
    auto* panel = new QVBoxLayout(m_panelNascondi);
    m_new = button(m_panelNascondi, "BitBtnNuovaStorico");
    m_change = button(m_panelNascondi, "BitBtnModificaOperazione");
    m_delete = button(m_panelNascondi, "BitBtnEliminaStorico");
    m_exit = button(m_panelNascondi, "BitBtnEsci");
    for (QPushButton* b : {m_new, m_change, m_delete, m_exit}) panel->addWidget(b);
    middle->addWidget(m_panelNascondi, 0, 0);

    m_reportArea = make<QFrame>(this, "PanelBottoniPrincipali");
    auto* report = new QVBoxLayout(m_reportArea);
    m_report = button(m_reportArea, "BitBtnReportCisterne");
    m_report->installEventFilter(this);
    report->addWidget(m_report);
    report->addWidget(make<QLabel>(m_reportArea, "StaticText1"));
    auto* endOfDay = button(m_reportArea, "BitBtnGiacenzeFineGiornata");
    auto* deliveries = button(m_reportArea, "BitBtnRilevazioneCarichi");
    report->addWidget(endOfDay);
    report->addWidget(deliveries);
    for (const char* name : {"CheckBoxSoloTotali", "CheckBoxNascondiNomi", "CheckBoxNascondiTarghe"})
        report->addWidget(make<QCheckBox>(m_reportArea, name));
    m_probeNotes = make<QCheckBox>(m_reportArea, "CheckBoxVisualizzaCarichi");
    report->addWidget(m_probeNotes);
    connect(m_report, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnReportCisterneClick);
    connect(endOfDay, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnGiacenzeFineGiornataClick);
    connect(deliveries, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnRilevazioneCarichiClick);
    connect(m_probe, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnLivDaSondaClick);
    middle->addWidget(m_reportArea, 0, 1);
    // Shares its grid cell with the report area, so setBrowse must show one and hide the other.
    m_reportCover = make<QFrame>(this, "PanelNascondiReport");
    m_reportCover->hide();
    middle->addWidget(m_reportCover, 0, 1);
    layout->addLayout(middle);

    // The activated signal comes only from a choice by the user. When code sets the index, as
    // FormShow does, ComboBoxListaCisterneChange has to be called by hand.
    connect(m_tanks, &QComboBox::activated, this, [this] { ComboBoxListaCisterneChange(); });
    connect(m_addName, &QToolButton::clicked, this, &TFormStoricoCisterne::SpeedButtonAggiungiCisternaClick);
    connect(m_removeName, &QToolButton::clicked, this, &TFormStoricoCisterne::SpeedButtonEliminaCisternaClick);
    connect(m_renameName, &QToolButton::clicked, this, &TFormStoricoCisterne::SpeedButtonModificaListaCisterneClick);
    connect(m_excel, &QToolButton::clicked, this, &TFormStoricoCisterne::SpeedButtonExcelClick);
    // This signal, like dateChanged below, also fires when code sets the value, so the handlers
    // are skipped while m_quiet is set.
    connect(m_periodList, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_quiet) ComboBoxPeriodoChange();
    });
    connect(m_from, &QDateEdit::dateChanged, this, [this] {
        if (!m_quiet) startDateChanged();
    });
    connect(m_to, &QDateEdit::dateChanged, this, [this] {
        if (!m_quiet) endDateChanged();
    });
    connect(m_grid, &QTableWidget::cellClicked, this, [this] { StringGridStoricoCisterneClick(); });
    // Follows the selection when it moves by keyboard. The focus test keeps a refill of the grid,
    // done while another control has the focus, from loading a movement into the entry fields.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_quiet && m_grid->hasFocus()) LocateSelectedMovement();
    });
    // textEdited reports only the user's typing, whereas the textChanged and timeChanged
    // connections below also react to values set by code. That is why FormShow sets the buttons
    // after it has filled the fields.
    connect(m_quantity, &QLineEdit::textEdited, this, &TFormStoricoCisterne::quantityEdited);
    connect(m_quantity, &QLineEdit::editingFinished, this, &TFormStoricoCisterne::quantityLeft);
    const auto changed = [this] { MaskEditGiacenzeChange(); };
    connect(m_quantity, &QLineEdit::textChanged, this, changed);
    connect(m_note, &QLineEdit::textChanged, this, changed);
    connect(m_time, &QTimeEdit::timeChanged, this, changed);
    connect(m_note, &QLineEdit::textEdited, this, &TFormStoricoCisterne::noteEdited);
    connect(m_new, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnNuovaStoricoClick);
    connect(m_change, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnModificaOperazioneClick);
    connect(m_delete, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnEliminaStoricoClick);
    connect(m_exit, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnEsciClick);
    connect(m_delivery, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnApportoInCisternaStoricoClick);
    connect(m_level, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnCorreggiGiacenzaStoricoClick);
    connect(m_saveChange, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnModificaOperazione2Click);
    connect(m_abandon, &QPushButton::clicked, this, &TFormStoricoCisterne::BitBtnAbbandinaModificheClick);
}

// The search goes through nested widgets too, so it reaches the fields inside the entry area. Only
// connections that end at this form are cut, and the lambdas are among them because they were
// connected with the form as their context.
TFormStoricoCisterne::~TFormStoricoCisterne() {
    // The dialog's base hides the window after this form's own parts are gone, and the focus that leaves the
    // quantity field then would tidy the field on a half-destroyed form: the fields stop calling it first.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

// The program argument is compared in upper case, so "storcist" counts as well. In this mode
// FormShow goes straight to a new entry and the close box asks the program to end.
bool TFormStoricoCisterne::oneShot() const {
    return m_ctx.services.programArgument.toUpper() == QLatin1String(kOneShotArgument);
}

int TFormStoricoCisterne::shownTank() const { return numberOr(m_tankField->text(), 1); }

// Each argument has three meanings: kLeave keeps the button as it is, 0 disables it and any other
// value enables it. So 1, 0, 0, 0, 0 leaves only the new-movement button usable. Visibility is not
// touched; FormShow decides that from the user's rights.
void TFormStoricoCisterne::setButtons(int newOn, int deliveryOn, int levelOn, int changeOn, int deleteOn) {
    const auto set = [](QPushButton* b, int on) {
        if (on != kLeave) b->setEnabled(on != 0);
    };
    set(m_new, newOn);
    set(m_delivery, deliveryOn);
    set(m_level, levelOn);
    set(m_change, changeOn);
    set(m_delete, deleteOn);
}

// Browse mode shows the panel of the main buttons over the entry area and the report area; entry and edit
// modes show the entry area and cover the reports.
void TFormStoricoCisterne::setBrowse(bool browse) {
    // Hiding the entry area takes the focus from its field, which then tidies its text: no change of the user's,
    // so the buttons the caller set stay as they are.
    const bool was = m_quiet;
    // The former value is put back at the end rather than false, so a caller that was already
    // quiet stays quiet after this call.
    m_quiet = true;
    m_panelNascondi->setVisible(browse);
    m_entryArea->setVisible(!browse);
    m_reportArea->setVisible(browse);
    m_reportCover->setVisible(!browse);
    m_quiet = was;
}

// Hands over the fields as they stand: tank and quantity go as text, neither checked nor converted
// here.
TankMovementInput TFormStoricoCisterne::entry() const {
    return {m_tankField->text(), m_date->date(), m_time->time(), m_quantity->text(), m_note->text()};
}

// Sets both dates under one quiet flag, so no handler runs between the two and sees the new start
// with the old end.
void TFormStoricoCisterne::setPeriod(QDate from, QDate to) {
    const bool was = m_quiet;
    m_quiet = true;
    m_from->setDate(from);
    m_to->setDate(to);
    m_quiet = was;
}

// Changes only the entry shown in the list. Without the flag ComboBoxPeriodoChange would run,
// although the caller wants just the entry marked.
void TFormStoricoCisterne::selectPeriodEntry(int entry) {
    const bool was = m_quiet;
    m_quiet = true;
    m_periodList->setCurrentIndex(entry);
    m_quiet = was;
}

// Looks through pump numbers 1 to 99 and writes each match with a blank on both sides: pumps 1 and
// 3 give " 1  3 ". A key that is not a number is read as tank 0, and no match leaves the field
// empty.
void TFormStoricoCisterne::pumpsOfTank(const QString& key) {
    const int tank = numberOr(key, 0);
    QString text;
    for (int pump = 1; pump <= 99; ++pump)
        if (m_ctx.pumps.tank(pump) == tank) text += QLatin1Char(' ') + QString::number(pump) + QLatin1Char(' ');
    m_pumps->setText(text);
}

// Spontaneous events come from the window system, for instance when a minimised window is
// restored. They must not run FormShow, which would reset the entry fields, import again and save
// the main period anew.
void TFormStoricoCisterne::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

// Prepares the window for each show. The tank is settled before the movements are loaded, because
// loading depends on it, and the buttons are set after the fields so that the change handlers
// cannot alter them afterwards.
void TFormStoricoCisterne::FormShow() {
    const auto& s = m_ctx.services;
    m_ctx.setMainEnabled(false);
    // Rights are withheld only if both hold: the level is "USER" and the setting says "NO". The
    // buttons are then hidden, not disabled, so later setButtons calls cannot bring them back.
    const bool mayChange =
        !(m_ctx.userLevel() == QLatin1String("USER") && m_ctx.settings.userModifica == QLatin1String("NO"));
    for (QPushButton* b : {m_new, m_change, m_delete}) b->setVisible(mayChange);
    // Kept so that FormHide can hand the main window its own period back.
    m_savedPeriod = m_ctx.mainPeriod();
    selectPeriodEntry(0);
    setBrowse(true);

    // Single-pump mode: the window stays on the tank of that pump.
    const QString singlePump = m_ctx.settings.soloPompa.trimmed();
    if (!singlePump.isEmpty()) {
        // If pump 3 draws from tank 7, the key becomes "07". A setting that is not a number is
        // read as pump 1.
        m_tankField->setText(QString::asprintf("%02d", m_ctx.pumps.tank(numberOr(singlePump, 1))));
        m_pumps->setText(singlePump);
    }
    m_tanks->setEnabled(singlePump.isEmpty());
    m_pumps->setEnabled(singlePump.isEmpty());

    if (m_ctx.messages.text(kLanguageCode) == QLatin1String("IT") &&
        m_ctx.settings.infoStoricoCisterne == QLatin1String("SI") && m_ctx.showRegisterNotice)
        m_ctx.showRegisterNotice();

    // A failed load is logged and the window opens all the same; the readable check after it is
    // what tells the user.
    if (auto st = m_names.load(m_ctx.messages.text(kFirstTankName)); !st.ok())
        s.log.logEvent(shell::EventLog::Errors, QLatin1String(TankNames::kFileName) + QStringLiteral(": ") + st.error().detail);
    if (!m_names.readable().ok()) s.dialogs.showMessage(platform::unreadMessage(m_names.readable().error()));
    showNames();
    {
        const bool was = m_quiet;
        m_quiet = true;
        // In single-pump mode the entry of that pump's tank is chosen, otherwise the first one, or
        // none (-1) when the list is empty.
        m_tanks->setCurrentIndex(singlePump.isEmpty() ? (m_tanks->count() > 0 ? 0 : -1) : m_names.indexOf(m_tankField->text()));
        m_quiet = was;
    }

    const QDateTime now = s.clock.now();
    m_date->setDate(now.date());
    // Seconds are dropped because the field shows only hours and minutes: 10:42:37 becomes
    // 10:42:00.
    m_time->setTime(QTime(now.time().hour(), now.time().minute()));
    LoadTankMovements();
    // The import works on the register, not on the grid, so the movements are loaded a second time
    // to show what it brought in.
    handover::importFiles(m_ctx.reg, m_ctx.pumps, s);
    LoadTankMovements();
    LocateSelectedMovement();
    setButtons(1, 0, 0, 0, 0);
    // Must follow setButtons, which would otherwise undo the button states of the new entry.
    if (oneShot()) BitBtnNuovaStoricoClick();
    // Setting the list's index above did not run this handler, so it is called here to apply the
    // chosen tank. In single-pump mode the tank was already fixed from the settings.
    if (singlePump.isEmpty()) ComboBoxListaCisterneChange();
}

// Minimising is a spontaneous hide: the window is still in use then, so the main window stays
// locked and its period is not yet restored.
void TFormStoricoCisterne::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

// Undoes what FormShow did to the main window. The saved times lose their seconds, so 23:59:59
// goes back as 23:59:00. An invalid start date means there is no period to restore, and the main
// one is left alone; the main window is enabled in either case.
void TFormStoricoCisterne::FormHide() {
    m_ctx.selectedTankNumber = 0;
    HistoryPeriod p = m_savedPeriod;
    p.fromTime = QTime(p.fromTime.hour(), p.fromTime.minute());
    p.toTime = QTime(p.toTime.hour(), p.toTime.minute());
    if (p.from.isValid()) m_ctx.setMainPeriod(p);
    m_ctx.setMainEnabled(true);
}

// Saves the register before hiding. hide() normally leads to FormHide, which enables the main
// window too; the last call also covers a window that was already hidden, for which Qt sends no
// hide event. The grid is enabled first so that the next show does not start with it locked.
void TFormStoricoCisterne::closeAndSave() {
    m_grid->setEnabled(true);
    m_ctx.reg.save();
    hide();
    m_ctx.setMainEnabled(true);
}

// The event is ignored so that Qt does not close the dialog itself; closeAndSave hides it, and the
// same object can be shown again.
void TFormStoricoCisterne::closeEvent(QCloseEvent* event) {
    event->ignore();
    closeAndSave();
    if (oneShot()) m_ctx.services.end.request();
}

void TFormStoricoCisterne::BitBtnEsciClick() { closeAndSave(); }

// Only the key events of the tank list are swallowed. The other cases act first and then let the
// event through, so the date field still gets its focus, the quantity field its key and the report
// button its press.
bool TFormStoricoCisterne::eventFilter(QObject* watched, QEvent* event) {
    // Typing in the tank list does nothing: a tank is chosen with the mouse.
    if (watched == m_tanks && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) return true;
    if (watched == m_from && event->type() == QEvent::FocusIn) selectPeriodEntry(period::ByHand);
    // Runs before the field handles the key, so whatever key is pressed there, even one that
    // changes no text, enables the delivery button.
    if (watched == m_quantity && event->type() == QEvent::KeyPress) m_delivery->setEnabled(true);
    // The right button on the report button: the next history report asks for its initial stock.
    if (watched == m_report && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        m_ctx.askInitialStock = true;
    return QDialog::eventFilter(watched, event);
}
