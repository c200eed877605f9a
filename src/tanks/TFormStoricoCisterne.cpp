#include "tanks/TFormStoricoCisterne.h"

#include "archive/CsvField.h"
#include "archive/ReportNumbers.h"
#include "messages/CaptionTranslator.h"
#include "platform/TextFile.h"
#include "tanks/DecimalText.h"
#include "tanks/HandOverImport.h"
#include "tanks/ProbeHistory.h"
#include "tanks/RegisterPeriod.h"
#include "platform/GridColumns.h"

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

namespace {

constexpr int kColumns = 6;
constexpr int kApporto = 612, kVerifica = 613, kWriteFailed = 137, kConfirmDelete = 295, kBadNumber = 641;
constexpr int kEditName = 548, kNamePrompt = 611, kFirstTankName = 1081, kCsvFailed = 722, kCsvHeader = 725;
constexpr int kLanguageCode = 655;
constexpr int kNoLinesInArchive = 194, kRefuellings = 195, kNoEarlierCheck = 629, kStartingCheck = 675,
              kStartingPrompt = 676, kCheckEntered = 677, kOfferCheck = 678, kNoProbe = 684, kProbeUnavailable = 685,
              kNoTable = 718;
constexpr int kLeave = -1;

template <class W>
W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* button(QWidget* parent, const char* name) { return make<QPushButton>(parent, name); }

int numberOr(const QString& text, int fallback) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : fallback;
}

}  // namespace

TFormStoricoCisterne::TFormStoricoCisterne(TankRegisterContext ctx, QWidget* parent)
    : QDialog(parent), m_ctx(std::move(ctx)), m_names(m_ctx.services.folder) {
    setObjectName(QStringLiteral("FormStoricoCisterne"));
    setWindowTitle(QStringLiteral("Storico Cisterne"));
    buildControls();
    using messages::CaptionProperty;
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
    findChild<QLabel*>(QStringLiteral("LabelLitri"))->setText(m_ctx.settings.unit);

    // Creation: the headers, tank 01, the period from the first day of last month to today.
    QStringList headers;
    for (int n = 614; n <= 619; ++n) headers.append(m_ctx.messages.text(n));
    m_grid->setHorizontalHeaderLabels(headers);
    m_tankField->setText(QStringLiteral("01"));
    const QDate today = m_ctx.services.clock.now().date();
    setPeriod(period::preset(period::FromLastMonth, today)->from, today);
    pumpsOfTank(QStringLiteral("01"));
    m_rowIndex.assign(1, -1);
}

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
    top->addWidget(m_pumps);
    m_excel = make<QToolButton>(this, "SpeedButtonExcel");
    m_excel->setText(QStringLiteral("CSV"));
    top->addWidget(m_excel);
    layout->addLayout(top);

    auto* periodRow = new QHBoxLayout;
    m_periodList = make<QComboBox>(this, "ComboBoxPeriodo");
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
    m_reportCover = make<QFrame>(this, "PanelNascondiReport");
    m_reportCover->hide();
    middle->addWidget(m_reportCover, 0, 1);
    layout->addLayout(middle);

    connect(m_tanks, &QComboBox::activated, this, [this] { ComboBoxListaCisterneChange(); });
    connect(m_addName, &QToolButton::clicked, this, &TFormStoricoCisterne::SpeedButtonAggiungiCisternaClick);
    connect(m_removeName, &QToolButton::clicked, this, &TFormStoricoCisterne::SpeedButtonEliminaCisternaClick);
    connect(m_renameName, &QToolButton::clicked, this, &TFormStoricoCisterne::SpeedButtonModificaListaCisterneClick);
    connect(m_excel, &QToolButton::clicked, this, &TFormStoricoCisterne::SpeedButtonExcelClick);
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
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this] {
        if (!m_quiet && m_grid->hasFocus()) LocateSelectedMovement();
    });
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

TFormStoricoCisterne::~TFormStoricoCisterne() {
    // The dialog's base hides the window after this form's own parts are gone, and the focus that leaves the
    // quantity field then would tidy the field on a half-destroyed form: the fields stop calling it first.
    for (QObject* child : findChildren<QObject*>()) disconnect(child, nullptr, this, nullptr);
}

bool TFormStoricoCisterne::oneShot() const {
    return m_ctx.services.programArgument.toUpper() == QLatin1String(kOneShotArgument);
}

int TFormStoricoCisterne::shownTank() const { return numberOr(m_tankField->text(), 1); }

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
    m_quiet = true;
    m_panelNascondi->setVisible(browse);
    m_entryArea->setVisible(!browse);
    m_reportArea->setVisible(browse);
    m_reportCover->setVisible(!browse);
    m_quiet = was;
}

TankMovementInput TFormStoricoCisterne::entry() const {
    return {m_tankField->text(), m_date->date(), m_time->time(), m_quantity->text(), m_note->text()};
}

void TFormStoricoCisterne::setPeriod(QDate from, QDate to) {
    const bool was = m_quiet;
    m_quiet = true;
    m_from->setDate(from);
    m_to->setDate(to);
    m_quiet = was;
}

void TFormStoricoCisterne::selectPeriodEntry(int entry) {
    const bool was = m_quiet;
    m_quiet = true;
    m_periodList->setCurrentIndex(entry);
    m_quiet = was;
}

void TFormStoricoCisterne::pumpsOfTank(const QString& key) {
    const int tank = numberOr(key, 0);
    QString text;
    for (int pump = 1; pump <= 99; ++pump)
        if (m_ctx.pumps.tank(pump) == tank) text += QLatin1Char(' ') + QString::number(pump) + QLatin1Char(' ');
    m_pumps->setText(text);
}

void TFormStoricoCisterne::LoadTankMovements() {
    TankRegister& reg = m_ctx.reg;
    reg.snapshot();
    // A register file that cannot be read leaves the list as it was; the grid shows what the list holds.
    reg.load();
    const QString separator = m_ctx.decimalSeparator();
    const auto rows = reg.query(shownTank(), m_from->date(), m_to->date());
    const bool was = m_quiet;
    m_quiet = true;
    m_grid->clearContents();
    m_grid->setRowCount(std::max<qsizetype>(1, rows.size()));
    m_rowIndex.assign(m_grid->rowCount(), -1);
    for (int r = 0; r < rows.size(); ++r) {
        const QString& l = rows[r].line;
        const QString cost = QString::number(movement::cost(l) * 0.0001, 'g', 15).replace(QLatin1Char('.'), separator);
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
        m_rowIndex[r] = rows[r].index;
    }
    m_grid->setCurrentCell(m_grid->rowCount() - 1, 0);
    m_quiet = was;
    if (isVisible() && m_grid->isEnabled()) m_grid->setFocus();
}

int TFormStoricoCisterne::LocateSelectedMovement() {
    m_ctx.referenceLevelCheckIndex = -1;
    const int row = m_grid->currentRow();
    if (row < 0 || row >= static_cast<int>(m_rowIndex.size())) return -1;
    const int index = m_rowIndex[row];
    if (index < 0 || index >= m_ctx.reg.lines().size()) return -1;
    const QString& l = m_ctx.reg.lines()[index];
    m_date->setDate(QDate(l.mid(3, 4).toInt(), l.mid(7, 2).toInt(), l.mid(9, 2).toInt()));
    m_time->setTime(QTime(l.mid(12, 2).toInt(), l.mid(15, 2).toInt()));
    auto cell = [this, row](int c) { return m_grid->item(row, c) ? m_grid->item(row, c)->text() : QString(); };
    m_cost->setText(cell(5));
    const auto q = parseHundredths(cell(4));
    m_quantity->setText(q ? formatHundredths(*q, m_ctx.decimalSeparator()) : QStringLiteral("00000.00"));
    m_note->setText(cell(1));
    setButtons(kLeave, 0, 0, 0, kLeave);
    m_ctx.referenceLevelCheckIndex = index;
    return index;
}

void TFormStoricoCisterne::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFormStoricoCisterne::FormShow() {
    const auto& s = m_ctx.services;
    m_ctx.setMainEnabled(false);
    const bool mayChange =
        !(m_ctx.userLevel() == QLatin1String("USER") && m_ctx.settings.userModifica == QLatin1String("NO"));
    for (QPushButton* b : {m_new, m_change, m_delete}) b->setVisible(mayChange);
    m_savedPeriod = m_ctx.mainPeriod();
    selectPeriodEntry(0);
    setBrowse(true);

    // Single-pump mode: the window stays on the tank of that pump.
    const QString singlePump = m_ctx.settings.soloPompa.trimmed();
    if (!singlePump.isEmpty()) {
        m_tankField->setText(QString::asprintf("%02d", m_ctx.pumps.tank(numberOr(singlePump, 1))));
        m_pumps->setText(singlePump);
    }
    m_tanks->setEnabled(singlePump.isEmpty());
    m_pumps->setEnabled(singlePump.isEmpty());

    if (m_ctx.messages.text(kLanguageCode) == QLatin1String("IT") &&
        m_ctx.settings.infoStoricoCisterne == QLatin1String("SI") && m_ctx.showRegisterNotice)
        m_ctx.showRegisterNotice();

    if (auto st = m_names.load(m_ctx.messages.text(kFirstTankName)); !st.ok())
        s.log.logEvent(shell::EventLog::Errors, QLatin1String(TankNames::kFileName) + QStringLiteral(": ") + st.error().detail);
    showNames();
    {
        const bool was = m_quiet;
        m_quiet = true;
        m_tanks->setCurrentIndex(singlePump.isEmpty() ? (m_tanks->count() > 0 ? 0 : -1) : m_names.indexOf(m_tankField->text()));
        m_quiet = was;
    }

    const QDateTime now = s.clock.now();
    m_date->setDate(now.date());
    m_time->setTime(QTime(now.time().hour(), now.time().minute()));
    LoadTankMovements();
    handover::importFiles(m_ctx.reg, m_ctx.pumps, s);
    LoadTankMovements();
    LocateSelectedMovement();
    setButtons(1, 0, 0, 0, 0);
    if (oneShot()) BitBtnNuovaStoricoClick();
    if (singlePump.isEmpty()) ComboBoxListaCisterneChange();
}

void TFormStoricoCisterne::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TFormStoricoCisterne::FormHide() {
    m_ctx.selectedTankNumber = 0;
    HistoryPeriod p = m_savedPeriod;
    p.fromTime = QTime(p.fromTime.hour(), p.fromTime.minute());
    p.toTime = QTime(p.toTime.hour(), p.toTime.minute());
    if (p.from.isValid()) m_ctx.setMainPeriod(p);
    m_ctx.setMainEnabled(true);
}

void TFormStoricoCisterne::closeAndSave() {
    m_grid->setEnabled(true);
    m_ctx.reg.save();
    hide();
    m_ctx.setMainEnabled(true);
}

void TFormStoricoCisterne::closeEvent(QCloseEvent* event) {
    event->ignore();
    closeAndSave();
    if (oneShot()) m_ctx.services.end.request();
}

void TFormStoricoCisterne::BitBtnEsciClick() { closeAndSave(); }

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
    m_time->setTime(QTime(now.time().hour(), now.time().minute()));
    setButtons(0, 0, 1, 0, 0);
    setBrowse(false);
    m_exit->setEnabled(false);
    m_grid->setEnabled(false);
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
    if (m_change->isEnabled()) setButtons(0, 0, 0, kLeave, 0);
    if (m_new->isEnabled()) setButtons(0, 1, 1, 0, 0);
}

void TFormStoricoCisterne::quantityLeft() {
    const auto q = parseHundredths(m_quantity->text());
    m_quantity->setText(q ? formatHundredths(*q, m_ctx.decimalSeparator()) : QString());
}

void TFormStoricoCisterne::noteEdited(const QString& text) {
    if (!text.contains(QLatin1Char(','))) return;
    const int at = m_note->cursorPosition();
    m_note->setText(QString(text).replace(QLatin1Char(','), QLatin1Char('-')));
    m_note->setCursorPosition(at);
}

void TFormStoricoCisterne::enterMovement(bool isDelivery) {
    m_grid->setEnabled(true);
    const auto added = m_ctx.reg.add(entry(), isDelivery, oneShot());
    if (!added.ok()) return;
    const QDate day = m_date->date();
    if (day < m_from->date()) {
        setPeriod(day, m_to->date());
        selectPeriodEntry(period::ByHand);
    } else if (day > m_to->date()) {
        setPeriod(m_from->date(), day);
        selectPeriodEntry(period::ByHand);
    }
    LoadTankMovements();
    LocateSelectedMovement();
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
    m_grid->setEnabled(false);
}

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
    LoadTankMovements();
    LocateSelectedMovement();
    setButtons(1, 0, 0, 1, 1);
}

void TFormStoricoCisterne::ComboBoxPeriodoChange() {
    if (const auto p = period::preset(m_periodList->currentIndex(), m_ctx.services.clock.now().date()))
        setPeriod(p->from, p->to);
    LoadTankMovements();
}

void TFormStoricoCisterne::startDateChanged() {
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
        m_tanks->setCurrentIndex(-1);
        m_pumps->clear();
        LoadTankMovements();
        m_grid->scrollToTop();
    }
    setButtons(1, 0, 0, 0, 0);
}

void TFormStoricoCisterne::SpeedButtonAggiungiCisternaClick() {
    const QString number = m_names.proposedNumber();
    if (number.isEmpty()) return;
    const auto answer = m_ctx.services.dialogs.inputQuery(
        m_ctx.messages.text(kEditName), m_ctx.messages.text(kNamePrompt) + number + QLatin1Char(':'), QString());
    if (!answer || answer->isEmpty()) return;
    if (auto st = m_names.set(number, *answer); !st.ok())
        m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kWriteFailed) + QLatin1Char(' ') + st.error().detail);
    showNames();
}

void TFormStoricoCisterne::SpeedButtonModificaListaCisterneClick() {
    const QString key = TankNames::twoDigitKey(m_tankField->text());
    if (key.isEmpty()) return;
    const int found = m_names.indexOf(key);
    if (found < 0) return;
    m_tanks->setCurrentIndex(found);
    const QString current = m_names.entries()[found].mid(3, 100);
    const QString answer = m_ctx.services.dialogs.inputBox(
        m_ctx.messages.text(kEditName), m_ctx.messages.text(kNamePrompt) + key + QLatin1Char(':'), current);
    if (answer.isEmpty()) {
        m_names.hide(key);
        showNames();
        return;
    }
    if (auto st = m_names.set(key, answer); !st.ok())
        m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kWriteFailed) + QLatin1Char(' ') + st.error().detail);
    showNames();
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
    if (!removed.ok())
        m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kWriteFailed) + QLatin1Char(' ') + removed.error().detail);
    else if (!removed.value())
        return;
    showNames();
    const bool was = m_quiet;
    m_quiet = true;
    m_tanks->setCurrentIndex(m_tanks->count() > 0 ? 0 : -1);
    m_quiet = was;
}

void TFormStoricoCisterne::SpeedButtonExcelClick() {
    const QString separator = m_ctx.decimalSeparator();
    QStringList lines;
    if (m_ctx.settings.intestazioneXLS == QLatin1String("SI")) lines.append(m_ctx.messages.text(kCsvHeader).trimmed());
    const QString tank = m_tanks->currentText();
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        auto cell = [this, r](int c) { return m_grid->item(r, c) ? m_grid->item(r, c)->text() : QString(); };
        if (cell(0).trimmed().isEmpty()) continue;
        const QString q = cell(4);
        const QString fields[] = {cell(2).left(10), cell(2).mid(11, 5), archive::csvField(cell(1)), cell(3),
                                  q.left(6) + separator + q.mid(7, 2), tank.left(2), archive::csvField(tank.mid(3, 50))};
        QString line;
        for (const QString& f : fields) line += f + QLatin1Char(';');
        lines.append(line);
    }
    const QString path = m_ctx.settings.localTmpFiles + QStringLiteral("report.csv");
    if (!platform::text::rewriteLines(path, lines).ok()) {
        m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kCsvFailed));
        return;
    }
    m_ctx.services.urls.open(path);
}

bool TFormStoricoCisterne::eventFilter(QObject* watched, QEvent* event) {
    // Typing in the tank list does nothing: a tank is chosen with the mouse.
    if (watched == m_tanks && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) return true;
    if (watched == m_from && event->type() == QEvent::FocusIn) selectPeriodEntry(period::ByHand);
    if (watched == m_quantity && event->type() == QEvent::KeyPress) m_delivery->setEnabled(true);
    // The right button on the report button: the next history report asks for its initial stock.
    if (watched == m_report && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
        m_ctx.askInitialStock = true;
    return QDialog::eventFilter(watched, event);
}

void TFormStoricoCisterne::BitBtnLivDaSondaClick() {
    const int tank = shownTank();
    const auto& s = m_ctx.services;
    const auto level = probe::levelAt(s.folder, m_ctx.pumps, probe::timeKey(m_date->date(), m_time->time()), tank,
                                      s.clock.now().date());
    if (level.opened) m_ctx.selectedTankNumber = tank;
    const QString separator = m_ctx.decimalSeparator();
    // A missing history is told apart from a probe without table at 0.01 cm, which also gives -1.
    if (!level.opened || level.value == probe::kNoProbe) {
        s.dialogs.showMessage(m_ctx.messages.text(kNoProbe));
    } else if (level.value > 0) {
        m_quantity->setText(archive::numbers::fixed2(level.value, 15, separator));
        m_quantity->setFocus();
    } else if (level.value < 0) {
        s.dialogs.showMessage(m_ctx.messages.text(kNoTable) + archive::numbers::fixed2(-level.value * 0.01, 15, separator));
    } else {
        s.dialogs.showMessage(m_ctx.messages.text(kProbeUnavailable));
    }
}

void TFormStoricoCisterne::BitBtnGiacenzeFineGiornataClick() { BuildTankReportSections(QStringLiteral("LIVELLIMEZZANOTTE")); }

void TFormStoricoCisterne::BitBtnRilevazioneCarichiClick() { BuildTankReportSections(QStringLiteral("CARICHI")); }

void TFormStoricoCisterne::BuildTankReportSections(const QString& mode) {
    const auto& s = m_ctx.services;
    probe::SectionsRequest r;
    r.mode = mode;
    r.tank = numberOr(m_tankField->text(), 0);
    r.from = m_from->date();
    r.to = m_to->date();
    r.tankListText = m_tanks->currentText();
    r.mainCaption = m_ctx.mainCaption ? m_ctx.mainCaption() : QString();
    r.separator = m_ctx.decimalSeparator();
    r.today = s.clock.now().date();
    const probe::Sections out = probe::buildSections(s.folder, m_ctx.pumps, m_ctx.messages, r);
    if (!out.opened) {
        if (out.reportMode)
            s.dialogs.messageBox(m_ctx.messages.text(kNoLinesInArchive), m_ctx.messages.text(kRefuellings),
                                 platform::Dialogs::OkOnly, platform::Dialogs::NoIcon);
        return;
    }
    m_ctx.selectedTankNumber = r.tank;
    archive::ReportLines& lines = m_ctx.report.lines;
    if (out.reportMode) {
        lines.clear();
        if (m_ctx.setReportWizardEnabled) m_ctx.setReportWizardEnabled(false);
    } else {
        m_ctx.reg.addNotes(out.notes);
    }
    for (const QString& l : out.lines) lines.addReportLine(l, -1);
    lines.flush();
}

void TFormStoricoCisterne::BitBtnReportCisterneClick() {
    if (m_ctx.editionName && m_ctx.editionName() == QLatin1String("TARN TQ55")) return;
    // Without a tank there is nothing to report on (and no level check to offer for it).
    if (m_tankField->text().trimmed().isEmpty()) return;
    LoadTankMovements();
    if (m_ctx.showCloudReportButton) m_ctx.showCloudReportButton();
    const bool notes = m_probeNotes->isChecked();
    if (notes) BuildTankReportSections(QStringLiteral("CARICANOTE"));

    // The reference: the tank's last level check dated before the period.
    const int tank = numberOr(m_tankField->text(), 1);
    const QStringList lines = m_ctx.reg.lines();
    const int reference = m_ctx.reg.lastLevelCheckBefore(tank, m_from->date());
    if (reference < 0) {
        offerStartingLevelCheck(tank);
        return;
    }

    m_ctx.referenceLevelCheckIndex = reference;
    const QString& check = lines[reference];
    const QDate checkDate(numberOr(check.mid(3, 4), 0), numberOr(check.mid(7, 2), 0), numberOr(check.mid(9, 2), 0));
    const QTime checkTime(numberOr(check.mid(12, 2), 0), numberOr(check.mid(15, 2), 0));
    {
        const bool was = m_quiet;
        m_quiet = true;
        m_date->setDate(checkDate);
        m_time->setTime(checkTime);
        const QString q = localizeDecimalSeparator(check.mid(20, 9), QStringLiteral("."));
        m_quantity->setText(archive::numbers::general(q.trimmed().toDouble(), m_ctx.decimalSeparator()));
        m_quiet = was;
    }
    const QString single = m_ctx.settings.soloPompa;
    if (m_ctx.prepareMainHistory) m_ctx.prepareMainHistory(single.isEmpty() ? QStringLiteral("  ") : single, !single.isEmpty());
    m_ctx.report.kind = archive::ReportKind::Tanks;
    m_ctx.selectedTankNumber = numberOr(m_tankField->text(), 0);
    m_ctx.setMainPeriod({checkDate, checkTime, m_to->date(), QTime(23, 59)});
    if (m_ctx.setReportWizardEnabled) m_ctx.setReportWizardEnabled(true);

    TankReportRequest request;
    request.tank = m_ctx.selectedTankNumber;
    request.referenceIndex = reference;
    request.registerLines = lines;
    request.reportFrom = m_from->date();
    request.reportTo = m_to->date();
    request.tankListText = m_tanks->currentText();
    request.totalsOnly = findChild<QCheckBox*>(QStringLiteral("CheckBoxSoloTotali"))->isChecked();
    request.hidePlates = findChild<QCheckBox*>(QStringLiteral("CheckBoxNascondiTarghe"))->isChecked();
    request.hideNames = findChild<QCheckBox*>(QStringLiteral("CheckBoxNascondiNomi"))->isChecked();
    if (m_ctx.runTankHistoryReport) m_ctx.runTankHistoryReport(request);

    // The register as stored again: the probe notes of the report go.
    m_ctx.reg.snapshot();
    if (!m_ctx.reg.reloadAsStored()) m_ctx.reg.restore();
    if (notes) BuildTankReportSections(QStringLiteral("CARICANOTE"));
    setButtons(1, 0, 0, 0, 0);
}

void TFormStoricoCisterne::offerStartingLevelCheck(int tank) {
    const auto& s = m_ctx.services;
    const QString separator = m_ctx.decimalSeparator();
    const QDate dayBefore = m_from->date().addDays(-1);
    const QString dateText = dayBefore.toString(QStringLiteral("dd/MM/yyyy"));
    const auto level = probe::levelAt(s.folder, m_ctx.pumps, dayBefore.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("2359"),
                                      tank, s.clock.now().date());
    if (level.opened) m_ctx.selectedTankNumber = tank;
    const QString proposal = level.opened && level.value > 0 ? archive::numbers::general(level.value, separator) : QString();
    if (s.dialogs.messageBox(m_ctx.messages.text(kOfferCheck) + dateText + QLatin1Char('?'), QString(),
                             platform::Dialogs::OkCancel, platform::Dialogs::Question) != platform::Dialogs::Ok) {
        s.dialogs.showMessage(m_ctx.messages.text(kNoEarlierCheck));
        return;
    }
    const auto typed = s.dialogs.inputQuery(m_ctx.messages.text(kStartingCheck), m_ctx.messages.text(kStartingPrompt) + dateText,
                                            proposal);
    if (!typed) return;
    const QString text = localizeDecimalSeparator(*typed, separator);
    // A text that is no number is refused rather than recorded as an empty tank.
    const auto hundredths = parseHundredths(text);
    if (!hundredths || *hundredths < 0 || *hundredths > 99'999'900) {
        s.dialogs.showMessage(m_ctx.messages.text(kBadNumber));
        return;
    }
    {
        const bool was = m_quiet;
        m_quiet = true;
        m_date->setDate(dayBefore);
        m_time->setTime(QTime(23, 59));
        m_quantity->setText(text);
        m_note->setText(m_ctx.messages.text(kStartingCheck));
        m_quiet = was;
    }
    if (!m_ctx.reg.add(entry(), false).ok()) return;
    LoadTankMovements();
    s.dialogs.showMessage(m_ctx.messages.text(kCheckEntered));
}
