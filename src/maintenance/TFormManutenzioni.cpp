/*
 * Shows the maintenance deadlines in a grid, lets the user narrow them by vehicle, expiry and
 * advance, and turns the grid or the history file into a text report. LoadMaintenanceList is the
 * centre: nearly every filter, field or vehicle change ends there, and it reads the counters and
 * the deadline file again before it rebuilds the grid. The current grid row and the vehicle box
 * are kept in step, so a load can move the box; handlers that need the chosen vehicle read it
 * before they load. The counters and the vehicle box must be filled before the list, because the
 * list looks vehicles up in both. Editing a deadline is handed to another window through a
 * callback that receives a caption.
 */
#include "maintenance/TFormManutenzioni.h"

#include "archive/LastKmFile.h"
#include "archive/RegistryFile.h"
#include "maintenance/DigitFields.h"
#include "maintenance/MaintenanceDeadline.h"
#include "maintenance/MaintenanceFiles.h"
#include "maintenance/MaintenanceImport.h"
#include "messages/CaptionTranslator.h"
#include "platform/GridColumns.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"
#include "shell/Notices.h"
#include "shell/StartupFiles.h"

#include <QtCore/QFileInfo>
#include <QtCore/QStringListModel>
#include <QtGui/QFocusEvent>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

using maintenance::MaintenanceDeadline;

namespace {

constexpr int kRejectedLine = 342, kAllVehicles = 347, kNoVehicles = 348, kExpiredAtStart = 636;
constexpr int kHeader[] = {343, 344, 345, 346};
constexpr int kHistoryTitle = 349, kHistoryHeading = 350, kReportTitle = 351, kOnlyVehicle = 352,
              kOnlyExpired = 353, kHidingWrong = 354, kCounterAdvance = 355, kDayAdvance = 356, kCounterNow = 357,
              kRowHeading = 358, kWrongCounter = 359, kExpired = 360, kAtCounter = 361, kOnDate = 362;
// Texts that name the editor's operation. The editor works out its mode from the caption it is
// given, so these numbers have to stay the same as the ones it compares with.
constexpr int kRegister = 274, kModify = 275, kCounterChange = 276, kNew = 277, kDelete = 278;

// Compares codes and counters by value, so "0012" and "12" are equal. Text that is empty or not a
// whole number gives 0, which the callers treat as "no vehicle" or "no advance".
qint64 readNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

}  // namespace

TFormManutenzioni::TFormManutenzioni(maintenance::MaintenanceContext ctx, QWidget* parent)
    : QWidget(parent, platform::closeIconOnly(Qt::Window)), m_ctx(std::move(ctx)) {
    setObjectName(QStringLiteral("FormManutenzioni"));
    // The caption table below refers to controls by the object names set in buildControls, so the
    // controls have to exist first. A control renamed there needs its row here changed too.
    buildControls();
    using messages::CaptionProperty;
    static constexpr messages::CaptionAssignment captions[] = {
        {"", CaptionProperty::Caption, 1292},
        {"BitBtnNuova", CaptionProperty::Caption, 1293},
        {"BitBtnModifica", CaptionProperty::Caption, 1294},
        {"BitBtnElimina", CaptionProperty::Caption, 1295},
        {"Label1", CaptionProperty::Caption, 1296},
        {"LabelKm", CaptionProperty::Caption, 1297},
        {"Label2", CaptionProperty::Caption, 1298},
        {"Label3", CaptionProperty::Caption, 1299},
        {"ComboBoxAuto", CaptionProperty::Item, 1300, 0},
        {"BitBtnCambioContaKm", CaptionProperty::Caption, 1301},
        {"CheckBoxScadute", CaptionProperty::Caption, 1302},
        {"BitBtnReport", CaptionProperty::Caption, 1303},
        {"BitBtnStoricoManutenzioni", CaptionProperty::Caption, 1304},
        {"BitBtnRegistraManutenzione", CaptionProperty::Caption, 1305},
        {"BitBtnEsci", CaptionProperty::Caption, 1306},
        {"CheckBoxSelezione", CaptionProperty::Caption, 1307},
        {"CheckBoxErrati", CaptionProperty::Caption, 1308},
        {"BitBtnImportaManutenzioni", CaptionProperty::Hint, 1309},
    };
    messages::translateCaptions(*this, m_ctx.messages, captions);
}

void TFormManutenzioni::buildControls() {
    auto* layout = new QHBoxLayout(this);

    // The grid starts with one row and LoadMaintenanceList never leaves it with fewer;
    // setCurrentRow depends on that.
    m_grid = new QTableWidget(1, kColumns, this);
    m_grid->setObjectName(QStringLiteral("StringGridManutenzioni"));
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    const int widths[kColumns] = {68, 90, 87, 250, 38};
    for (int c = 0; c < kColumns; ++c) m_grid->setColumnWidth(c, widths[c]);
    platform::keepColumnsWideEnough(*m_grid, {QStringLiteral("0000"), QStringLiteral("00/00/00"),
                                              QStringLiteral("000000")});
    m_grid->installEventFilter(this);
    // A mouse press on a row moves the vehicle box to that row's vehicle. The arrow keys do not
    // raise this signal and are handled in eventFilter.
    connect(m_grid, &QTableWidget::cellPressed, this, [this] { SyncVehicleComboWithGridRow(); });
    layout->addWidget(m_grid, 1);

    auto* side = new QVBoxLayout;
    layout->addLayout(side);
    const auto label = [&](const char* name, const char* text) {
        auto* l = new QLabel(QString::fromLatin1(text), this);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    const auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        return b;
    };
    const auto check = [&](const char* name, const char* text) {
        auto* c = new QCheckBox(QString::fromLatin1(text), this);
        c->setObjectName(QLatin1String(name));
        // The signal also comes when code changes the box, so every setChecked that really alters
        // the state reloads the list at once.
        connect(c, &QCheckBox::toggled, this, [this] { RefreshMaintenanceList(); });
        return c;
    };
    // Created ahead of the other controls, although it is laid out last, because the digit fields'
    // key handler takes it as its target.
    m_esci = button("BitBtnEsci", "Esci");
    auto* keys = new maintenance::DigitFieldKeys(m_esci, maintenance::DigitFieldKeys::Enter::FocusOk, this);
    const auto digits = [&](const char* name, int n) {
        auto* e = maintenance::makeDigitField(this, name, n, keys);
        e->installEventFilter(this);  // leaving the field
        return e;
    };

    side->addWidget(label("Label1", "Numero automezzo e descrizione"));
    m_vehicle = new QComboBox(this);
    m_vehicle->setObjectName(QStringLiteral("ComboBoxAuto"));
    // A row of texts only (the registry lines are kept beside it): a registry of many lines costs the box a text
    // each, not an item object each.
    m_vehicleTexts = new QStringListModel(m_vehicle);
    m_vehicle->setModel(m_vehicleTexts);
    m_vehicle->addItem(QStringLiteral("<tutti>"));
    m_vehicle->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_vehicle->setMinimumContentsLength(32);
    // This signal comes from a choice by the user and not from setCurrentIndex. With
    // currentIndexChanged instead, the synchronisation at the end of each load would start another
    // load.
    connect(m_vehicle, &QComboBox::activated, this, [this] { ComboBoxAutoChange(); });
    side->addWidget(m_vehicle);

    auto* counterRow = new QHBoxLayout;
    m_counterLabel = label("LabelKm", "Km o ore attuali:");
    m_counter = digits("MaskEditKmUltimo", 6);
    counterRow->addWidget(m_counterLabel);
    counterRow->addWidget(m_counter);
    side->addLayout(counterRow);
    // The window begins with all vehicles chosen, and then there is no single counter to show.
    m_counterLabel->hide();
    m_counter->hide();

    m_expiredOnly = check("CheckBoxScadute", "Nascondi manutenzioni non scadute");
    m_hideWrong = check("CheckBoxErrati", "Nascondi manutenzioni con km errati  [?]");
    m_selection = check("CheckBoxSelezione", "Solo manutenzioni del mezzo selezionato");
    side->addWidget(m_expiredOnly);
    side->addWidget(m_hideWrong);
    side->addWidget(m_selection);

    auto* advances = new QGridLayout;
    m_advance = digits("MaskEditAnticipo", 5);
    m_advanceDays = digits("MaskEditAnticipoGiorni", 3);
    advances->addWidget(label("Label2", "Anticipa le manutenzioni di km:"), 0, 0);
    advances->addWidget(m_advance, 0, 1);
    advances->addWidget(label("Label3", "Anticipa le manutenzioni di giorni:"), 1, 0);
    advances->addWidget(m_advanceDays, 1, 1);
    side->addLayout(advances);

    auto* edits = new QGridLayout;
    auto* nuova = button("BitBtnNuova", "Nuova");
    auto* modifica = button("BitBtnModifica", "Modifica");
    auto* elimina = button("BitBtnElimina", "Elimina");
    edits->addWidget(nuova, 0, 0);
    edits->addWidget(modifica, 0, 1);
    edits->addWidget(elimina, 0, 2);
    side->addLayout(edits);
    auto* registra = button("BitBtnRegistraManutenzione", "Registra la manutenzione");
    auto* cambio = button("BitBtnCambioContaKm", "Cambio conta km o contaore");
    auto* report = button("BitBtnReport", "Rapporto delle manutenzioni");
    auto* storico = button("BitBtnStoricoManutenzioni", "Storico manutenzioni effettuate");
    side->addWidget(registra);
    side->addWidget(cambio);
    side->addStretch(1);
    side->addWidget(report);
    side->addWidget(storico);
    auto* bottom = new QHBoxLayout;
    auto* importa = button("BitBtnImportaManutenzioni", "...");
    importa->setToolTip(QStringLiteral("Importa manutenzioni da vecchi archivi"));
    bottom->addWidget(importa);
    bottom->addStretch(1);
    bottom->addWidget(m_esci);
    side->addLayout(bottom);

    connect(nuova, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnNuovaClick);
    connect(modifica, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnModificaClick);
    connect(elimina, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnEliminaClick);
    connect(registra, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnRegistraManutenzioneClick);
    connect(cambio, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnCambioContaKmClick);
    connect(m_esci, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnEsciClick);
    connect(importa, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnImportaManutenzioniClick);
    // The import button is the window's cancel button: Esc presses it.
    platform::keysAsDesigned(*this, {.escape = importa});
    connect(report, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnReportClick);
    connect(storico, &QPushButton::clicked, this, &TFormManutenzioni::BitBtnStoricoManutenzioniClick);
    // A fixed size that holds the options and the grid with all its columns.
    platform::keepFixedSize(*this, sizeHint().expandedTo(QSize(1000, 560)));
    platform::centreWhenShown(*this);
}

QString TFormManutenzioni::allVehicles() const { return m_ctx.messages.text(kAllVehicles); }

// A position without an item reads as empty text, as in the blank row that stands for an empty
// list.
QString TFormManutenzioni::cell(int column, int row) const {
    const QTableWidgetItem* item = m_grid->item(row, column);
    return item ? item->text() : QString();
}

int TFormManutenzioni::rowCount() const { return m_grid->rowCount(); }
// The grid reports -1 when no cell is current; callers get row 0 instead.
int TFormManutenzioni::currentRow() const { return std::max(0, m_grid->currentRow()); }
void TFormManutenzioni::setCurrentRow(int row) {
    // Stepping past either end stays on the first or last row. The clamp needs at least one row,
    // since its upper bound would otherwise lie below the lower one.
    m_grid->setCurrentCell(std::clamp(row, 0, m_grid->rowCount() - 1), 0);
}
bool TFormManutenzioni::hideNotExpired() const { return m_expiredOnly->isChecked(); }
// The registry line of the combo's chosen entry: the vehicles keep their whole line beside the box, the
// all-vehicles entry has only its text.
QString TFormManutenzioni::chosenVehicleEntry() const {
    // Box entry 0 is "all vehicles", so entry i belongs to m_vehicleLines[i - 1]: entry 3 gives
    // the line at position 2.
    const int index = m_vehicle->currentIndex();
    return index >= 1 && index <= m_vehicleLines.size() ? m_vehicleLines[index - 1] : m_vehicle->itemText(index);
}

// When the file cannot be read, the counters already in memory stay in use. With
// createWhenUnreadable a missing file is written from them; any other fault leaves the file alone,
// so one that exists but cannot be read at the moment is not overwritten.
void TFormManutenzioni::reloadCounters(bool createWhenUnreadable) {
    const archive::LastKmFile file(m_ctx.services.folder, m_ctx.services.log);
    auto entries = file.readEntries();
    if (entries.ok()) {
        m_counters = entries.value();
    } else if (createWhenUnreadable && entries.fault() == platform::Fault::FileMissing) {
        shell::tellFileFailure(m_ctx.services, file.writeEntries(m_counters));
    }
}

// Fills the box and the registry lines kept beside it. If the registry is missing or unreadable,
// both are emptied down to the all-vehicles entry, and the user is told when warnWhenUnreadable is
// set.
void TFormManutenzioni::fillVehicles(bool warnWhenUnreadable) {
    const archive::RegistryFile registry(m_ctx.services.folder, archive::RegistryKind::Vehicles);
    QStringList lines;
    const auto list = QFileInfo::exists(registry.path()) ? registry.readList()
                                                         : platform::Result<QStringList>(platform::failure(platform::Fault::FileMissing));
    if (list.ok()) {
        for (const QString& line : list.value())
            if (!line.trimmed().isEmpty()) lines.append(line);
    } else if (warnWhenUnreadable) {
        m_ctx.services.beeper.beep();
        m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kNoVehicles));
    }
    // Each vehicle as its code and name (the line's first 45 characters); the code stays the first four.
    QStringList texts{allVehicles()};
    texts.reserve(lines.size() + 1);
    for (const QString& line : lines) texts.append(line.left(45).trimmed());
    // Lines and texts are replaced together and in the same order; the offset of one between them
    // is what chosenVehicleEntry counts on.
    m_vehicleLines = std::move(lines);
    m_vehicleTexts->setStringList(texts);
    m_vehicle->setCurrentIndex(0);
}

void TFormManutenzioni::showCounter(const QString& counter) {
    m_counter->setText(counter);
    // Remembers the text as the field displays it, not as it was passed in, because
    // MaskEditKmUltimoExit compares it with displayText to tell whether the user changed anything.
    m_shownCounter = m_counter->displayText();
}

// Rebuilds the grid and returns how many of the examined deadlines have expired. The filter is a
// four-character vehicle code, or "0" for none. It selects the row to make current, and leaves out
// other vehicles when the selection box is ticked as well.
int TFormManutenzioni::LoadMaintenanceList(const QString& filter, bool hideNotExpiredOption) {
    // Taken before the grid is rebuilt, since shrinking the table can move the current row.
    const int remembered = m_grid->currentRow();
    // Deadlines are judged against the counters as they are on file now, because the editor or the
    // counter field may have changed them since the last load.
    reloadCounters(false);
    maintenance::DeadlineCheckOptions options;
    // Field text such as "00500" becomes 500, and an advance that is not a number counts as 0.
    options.counterAdvance = readNumber(m_advance->displayText());
    options.dayAdvance = int(readNumber(m_advanceDays->displayText()));
    options.hideNotExpired = hideNotExpiredOption;
    options.hideInconsistent = m_hideWrong->isChecked();

    const auto& s = m_ctx.services;
    // Lines the reader rejects are reported through two callbacks: the first shows one rejected
    // line in a message, the second gives the number of further ones in a single message.
    const auto read = maintenance::readMaintenanceDeadlines(
        s.folder, s.log, s.clock, [&](const QString& line) { s.dialogs.showMessage(m_ctx.messages.text(kRejectedLine) + line); },
        [&](qsizetype more) {
            s.dialogs.showMessage(QStringLiteral("%1: altre %2 righe con un codice mezzo non valido, tolte dal file")
                                      .arg(maintenance::files::kDeadlines)
                                      .arg(more));
        });
    // A deadline file that cannot be read shows no deadline rather than some of them.
    if (!read.ok()) s.dialogs.showMessage(platform::unreadMessage(read.error()));
    const QStringList records = read.ok() ? read.value() : QStringList();

    QStringList header;
    for (int n : kHeader) header.append(m_ctx.messages.text(n));
    header.append(QStringLiteral("X"));
    m_grid->setHorizontalHeaderLabels(header);

    // With the box ticked but no vehicle given, the list still holds every vehicle.
    const bool oneVehicle = m_selection->isChecked() && filter != QLatin1String("0");
    // Read once, so that all rows are judged against the same moment even if midnight passes
    // during the loop.
    const QDateTime now = s.clock.now();
    QList<QStringList> rows;
    int expired = 0;
    for (const QString& record : records) {
        if (oneVehicle && MaintenanceDeadline::vehicle(record) != filter) continue;
        const QString vehicle = MaintenanceDeadline::vehicle(record);
        const auto check = maintenance::checkMaintenanceDeadline(
            record, maintenance::getVehicleCounter(m_counters, record.left(4)), now, options);
        // Counted before the test for shown, so the returned number does not depend on which rows
        // the options hide.
        if (check.expired) ++expired;
        if (!check.shown) continue;
        // The order of these texts is the order of the grid's columns, which cell() and the report
        // read by column name.
        rows.append({vehicle, MaintenanceDeadline::shownDeadline(record),
                     MaintenanceDeadline::interval(record).trimmed(), MaintenanceDeadline::type(record).trimmed(),
                     check.mark});
    }

    // Needed when the new list is empty: one row is kept, and without this it would still carry
    // the old first deadline.
    m_grid->clearContents();
    m_grid->setRowCount(std::max<qsizetype>(1, rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < kColumns; ++c) m_grid->setItem(r, c, new QTableWidgetItem(rows[r][c]));

    int current = 0;
    if (filter == QLatin1String("0")) {
        // A remembered row past the end of a shorter list becomes the last row.
        current = std::clamp(remembered, 0, m_grid->rowCount() - 1);
    } else {
        // Makes the vehicle's first row current, comparing by value so that leading zeros do not
        // matter. If the vehicle has no row, row 0 stays the current one.
        const qint64 wanted = readNumber(filter);
        for (int r = 0; r < rows.size(); ++r) {
            if (readNumber(rows[r][ColVehicle]) == wanted) {
                current = r;
                break;
            }
        }
    }
    m_grid->setCurrentCell(current, 0);
    // Setting the current cell from code raises no cellPressed, so the box and the counter field
    // have to be brought in step here.
    SyncVehicleComboWithGridRow();
    return expired;
}

// Chooses the box entry for the current row's vehicle and shows its counter. The search starts at
// 1 to pass over the all-vehicles entry, and a blank row gives 0, which skips the search. A
// vehicle absent from the registry ends in the same state as no vehicle.
void TFormManutenzioni::SyncVehicleComboWithGridRow() {
    const qint64 n = readNumber(cell(ColVehicle, currentRow()));
    for (int i = 1; n > 0 && i < m_vehicle->count(); ++i) {
        if (readNumber(m_vehicle->itemText(i).left(4)) != n) continue;
        m_vehicle->setCurrentIndex(i);
        m_counter->show();
        m_counterLabel->show();
        showCounter(maintenance::getVehicleCounter(m_counters, m_vehicle->itemText(i).left(4)));
        return;
    }
    // No vehicle: the counter field goes too, so that leaving it can never write a line for "all vehicles".
    m_vehicle->setCurrentIndex(0);
    m_counter->hide();
    m_counterLabel->hide();
}

// Reloads for the vehicle now in the box. The entry is copied first because the load can move the
// box to another one.
void TFormManutenzioni::RefreshMaintenanceList() {
    const QString entry = chosenVehicleEntry();
    if (m_vehicle->currentIndex() <= 0 || entry == allVehicles()) {
        showCounter(QStringLiteral("000000"));
        LoadMaintenanceList(QStringLiteral("0"), hideNotExpired());
        return;
    }
    showCounter(maintenance::getVehicleCounter(m_counters, entry.left(4)));
    LoadMaintenanceList(entry.left(4), hideNotExpired());
}

void TFormManutenzioni::ComboBoxAutoChange() {
    const bool all = m_vehicle->currentIndex() <= 0;
    // Set before the refresh, because the load decides the field's visibility again from the row
    // it ends on.
    m_counter->setVisible(!all);
    m_counterLabel->setVisible(!all);
    RefreshMaintenanceList();
}

// Serves both advance fields, kilometres and days, since the load reads the two of them anyway.
void TFormManutenzioni::MaskEditAnticipoExit() { RefreshMaintenanceList(); }

// Stores a counter typed by the user when focus leaves the field. Nothing is written without a
// chosen vehicle or when the text is still the one last shown, so merely passing through the field
// does not touch the file.
void TFormManutenzioni::MaskEditKmUltimoExit() {
    if (m_vehicle->currentIndex() <= 0) return;
    const QString counter = m_counter->displayText();
    if (counter == m_shownCounter) return;
    const QString vehicle = chosenVehicleEntry().left(4);
    const archive::LastKmFile file(m_ctx.services.folder, m_ctx.services.log);
    shell::tellFileFailure(m_ctx.services, file.setCounter(vehicle, counter));
    m_shownCounter = counter;
    // The load reads the counter file again, so the marks in the grid and the field itself follow
    // what the file now holds.
    LoadMaintenanceList(vehicle, hideNotExpired());
}

void TFormManutenzioni::openEditor(int captionMessage) {
    // Without a callback the edit buttons do nothing.
    if (m_ctx.openEditor) m_ctx.openEditor(m_ctx.messages.text(captionMessage));
}

void TFormManutenzioni::BitBtnNuovaClick() { openEditor(kNew); }
void TFormManutenzioni::BitBtnModificaClick() { openEditor(kModify); }
void TFormManutenzioni::BitBtnEliminaClick() { openEditor(kDelete); }
void TFormManutenzioni::BitBtnRegistraManutenzioneClick() { openEditor(kRegister); }

void TFormManutenzioni::BitBtnCambioContaKmClick() {
    // A counter change needs a vehicle: with "all vehicles" chosen there is nothing to change.
    if (m_vehicle->currentIndex() <= 0) return;
    // Kept before the boxes are cleared: each one that was ticked reloads the list, and that can
    // move the vehicle box.
    const QString vehicle = m_vehicle->currentText().left(4);
    // The filters are lifted so that they cannot hide the vehicle's rows; the load below then
    // makes its first row current for the editor, which works on the list's current row.
    m_expiredOnly->setChecked(false);
    m_hideWrong->setChecked(false);
    m_selection->setChecked(false);
    LoadMaintenanceList(vehicle, false);
    openEditor(kCounterChange);
}

// The window is hidden and not destroyed; its next show fills it again from the files.
void TFormManutenzioni::BitBtnEsciClick() { hide(); }

// Runs before the window is shown. The counter file is created here if it is missing.
void TFormManutenzioni::FormCreate() {
    reloadCounters(true);
    // The vehicle box is filled when the window shows (`FormShow`): a registry read at every start for a hidden box
    // would cost the start its whole file again.
    if (m_ctx.editionName && m_ctx.editionName() == QLatin1String("Vireo")) {
        // At this point the vehicle box holds only its first entry, so the load leaves it on "all
        // vehicles". The list is read here for the sake of the count, which is announced when
        // above 0.
        const int count = LoadMaintenanceList(QStringLiteral("0"), false);
        if (count > 0) m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kExpiredAtStart) + QString::number(count));
    }
}

void TFormManutenzioni::FormShow() {
    reloadCounters(true);
    // Has to come before the load, whose last step looks for the current row's vehicle among the
    // box entries.
    fillVehicles(true);
    LoadMaintenanceList(QStringLiteral("0"), false);
}

void TFormManutenzioni::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous event comes from the window system, as when a minimised window is restored.
    // Skipping it keeps the user's row and vehicle instead of starting over.
    if (!event->spontaneous()) FormShow();
}

// Handles the arrow keys in the grid and the moment a digit field is left.
bool TFormManutenzioni::eventFilter(QObject* watched, QEvent* event) {
    const bool digitField = watched == m_counter || watched == m_advance || watched == m_advanceDays;
    if (watched == m_grid && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Tab and Back-Tab go on to the grid's own handling. Other key presses end here, so a key
        // such as Page Down cannot move the row without the vehicle box following.
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab) return false;
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            setCurrentRow(currentRow() + (key == Qt::Key_Up ? -1 : 1));
            SyncVehicleComboWithGridRow();
        }
        return true;
    }
    if (digitField && event->type() == QEvent::FocusOut) {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Switching to another window or opening a popup, such as the field's context menu, does
        // not count as leaving the field. Focus moving elsewhere in the window does.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
            if (watched == m_counter)
                MaskEditKmUltimoExit();
            else
                MaskEditAnticipoExit();
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Replaces the shared report text first and then brings up the report window, if there is one.
// Without a window the lines are still stored.
void TFormManutenzioni::showReport(const QStringList& lines) {
    auto& text = m_ctx.report.lines;
    text.clear();
    text.appendLines(lines);
    if (archive::ReportView* window = m_ctx.reportWindow ? m_ctx.reportWindow() : nullptr) {
        window->showReport();
        window->selectLine(0);
    }
}

// Builds the report from the grid's cells and not from the file, so it holds the rows the user
// sees. To find each vehicle's registry line it walks the rows and lets the box follow, which is
// why the state is saved first and put back at the end.
void TFormManutenzioni::BitBtnReportClick() {
    const auto& m = m_ctx.messages;
    const int remembered = currentRow();
    const int chosen = m_vehicle->currentIndex();
    // Asks whether the field itself is hidden, regardless of whether the window is on screen at
    // the moment.
    const bool counterShown = m_counter->isVisibleTo(this);
    const QString counterText = m_counter->text();
    // The walk overwrites both the field and the remembered text. Restoring them as a pair means a
    // value typed but not yet stored is still seen as changed.
    const QString shownCounter = m_shownCounter;

    QStringList lines{m_ctx.reportTitleLine ? m_ctx.reportTitleLine() : QString(), QString(), m.text(kReportTitle)};
    if (m_selection->isChecked()) lines.append(m.text(kOnlyVehicle) + chosenVehicleEntry());
    lines.append(QString());
    if (m_expiredOnly->isChecked()) lines.append(m.text(kOnlyExpired));
    if (m_hideWrong->isChecked()) lines.append(m.text(kHidingWrong));
    // An advance of zero is left out of the heading; the field displays it as five zeros, the one
    // for days as three.
    if (m_advance->displayText() != QLatin1String("00000")) lines.append(m.text(kCounterAdvance) + m_advance->displayText());
    if (m_advanceDays->displayText() != QLatin1String("000"))
        lines.append(m.text(kDayAdvance) + m_advanceDays->displayText());

    QString previous;
    for (int row = 0; row < rowCount(); ++row) {
        const QString vehicle = cell(ColVehicle, row);
        if (vehicle.isEmpty()) continue;  // the blank row of an empty list
        // A heading starts wherever the vehicle differs from the row above, so rows of one vehicle
        // that are not next to each other get a heading each time.
        if (row == 0 || vehicle != previous) {
            setCurrentRow(row);
            SyncVehicleComboWithGridRow();
            // A code the registry does not know leaves the box on its first entry; the heading
            // then shows the bare code.
            const QString label = m_vehicle->currentIndex() > 0 ? chosenVehicleEntry() : vehicle;
            lines.append(QString());
            lines.append(QStringLiteral("-----") + label + m.text(kCounterNow) +
                         maintenance::getVehicleCounter(m_counters, vehicle));
            lines.append(QStringLiteral("     ") + m.text(kRowHeading));
        }
        previous = vehicle;
        const QString mark = cell(ColMark, row);
        // The mark column decides the prefix, and a row with neither mark gets 19 blanks in its
        // place.
        QString line = mark == maintenance::kMarkInconsistent ? QStringLiteral("     [?] ") + m.text(kWrongCounter)
                       : mark == maintenance::kMarkExpired    ? QStringLiteral("     [X]  ") + m.text(kExpired)
                                                              : QString(19, u' ');
        const QString type = cell(ColType, row);
        // A type that begins with an asterisk is due on a date; any other is due at a counter
        // value.
        line += m.text(type.startsWith(u'*') ? kOnDate : kAtCounter) + cell(ColDeadline, row) + QStringLiteral(" | ") +
                cell(ColInterval, row) + QStringLiteral(" | ") + type;
        lines.append(line);
    }

    // The list is left as the user had it: row, vehicle choice and counter field.
    setCurrentRow(remembered);
    m_vehicle->setCurrentIndex(chosen);
    m_counter->setVisible(counterShown);
    m_counterLabel->setVisible(counterShown);
    m_counter->setText(counterText);
    m_shownCounter = shownCounter;
    showReport(lines);
}

void TFormManutenzioni::BitBtnStoricoManutenzioniClick() {
    const auto& m = m_ctx.messages;
    const QString path = m_ctx.services.folder.find(maintenance::files::kHistory);
    QStringList history;
    // A missing history is not an error: the report then consists of its title lines.
    if (QFileInfo::exists(path)) {
        auto read = platform::text::readLines(path, maintenance::files::kHistoryLargestFile);
        // Part of the history is not shown as the whole of it.
        if (!read.ok()) {
            m_ctx.services.dialogs.showMessage(platform::unreadMessage(read.error()));
            return;
        }
        history = read.value();
    }
    // Each line begins with the vehicle code followed by the date as year, month and day, so
    // sorting as text groups the vehicles and puts each one's entries in date order.
    shell::sortByText(history);

    QStringList lines{QString(), m_ctx.reportTitleLine ? m_ctx.reportTitleLine() : QString(), QString(),
                      m.text(kHistoryTitle)};
    QString previous;
    for (qsizetype i = 0; i < history.size(); ++i) {
        const QString& h = history[i];
        const QString vehicle = h.left(4);
        if (i == 0 || vehicle != previous) {
            QString heading = vehicle;
            // The loop has no early end: if two registry lines share a code, both names are added
            // to the heading. The names come from the stored lines, so the grid and the box are
            // not moved here.
            for (const QString& entry : m_vehicleLines)
                if (readNumber(entry.left(45).trimmed().left(4)) == readNumber(vehicle)) heading += entry.mid(4, 40);
            lines.append(QString());
            lines.append(QStringLiteral("-----") + heading);
            lines.append(m.text(kHistoryHeading));
        }
        previous = vehicle;
        // Fixed positions turn the stored date round: "0012 20240315 045000 Olio" becomes
        // "15/03/2024 045000 Olio".
        lines.append(QStringLiteral("     ") + h.mid(11, 2) + u'/' + h.mid(9, 2) + u'/' + h.mid(5, 4) + u' ' + h.mid(14, 6) +
                     u' ' + h.mid(21, 30));
    }
    showReport(lines);
}

// Imports an old archive over the types file or the deadlines file. Any failure, thrown or
// returned, ends up in one text that is logged and shown after the archive has been closed.
void TFormManutenzioni::BitBtnImportaManutenzioniClick() {
    const auto& s = m_ctx.services;
    const auto choice = s.dialogs.openFile(
        QString(), s.folder.root(),
        QStringLiteral("Archivio Manutenzioni (manutenz.dbf);;Archivio Abbinamenti (automanu.dbf)"));
    if (choice.path.isEmpty()) return;
    // The file filter chosen in the dialog decides what is imported, not the file's name: the
    // second filter means deadlines, anything else means types.
    const bool deadlines = choice.filterIndex == 2;
    const QString target = s.folder.find(deadlines ? maintenance::files::kDeadlines : maintenance::files::kTypes);
    QString failure;
    try {
        m_xbaseDbf.setFilename(choice.path);
        m_xbaseDbf.setActive(true);
        // Opening may leave the archive inactive without throwing, so that case is turned into the
        // same kind of failure.
        if (!m_xbaseDbf.Active()) throw maintenance::XBaseStreamError(QStringLiteral("File non trovato"));
        // All records are converted in memory before the target is touched, so an archive that
        // fails halfway leaves the present file as it is.
        const auto imported = deadlines ? maintenance::importMaintenanceDeadlines(m_xbaseDbf, s.log)
                                        : maintenance::importMaintenanceTypes(m_xbaseDbf);
        const QStringList& lines = imported.lines;
        // The file it replaces is kept first, so an import never loses what was there.
        if (auto st = maintenance::replaceByImport(s.folder, target, lines, s.clock,
                                                   deadlines ? maintenance::files::kDeadlinesLargestFile
                                                             : maintenance::files::kTypesLargestFile);
            !st.ok())
            throw maintenance::XBaseStreamError(st.error().detail);
        QString report = QStringLiteral("Importate %1 righe da %2 in %3")
                             .arg(lines.size())
                             .arg(choice.path, QFileInfo(target).fileName());
        if (imported.deleted > 0)
            report += QStringLiteral(", %1 record cancellati non importati").arg(imported.deleted);
        s.log.logEvent(shell::EventLog::DataChanges, report);
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    // The archive is closed after success and failure alike. A failure to close is ignored, so it
    // can neither hide the first error nor turn a finished import into a failed one.
    try {
        m_xbaseDbf.setActive(false);
    } catch (const std::exception&) {
    }
    if (!failure.isEmpty()) {
        s.log.logEvent(shell::EventLog::Errors, QStringLiteral("Importazione di %1 non riuscita: %2").arg(choice.path, failure));
        s.dialogs.messageBox(QStringLiteral("Importazione non riuscita, nessun file modificato.\n%1\n%2").arg(choice.path, failure),
                             QString(), platform::Dialogs::OkOnly, platform::Dialogs::Warning);
        return;
    }
    // Only deadlines are listed in this window; imported types change nothing in the grid, so they
    // need no reload.
    if (deadlines) LoadMaintenanceList(QStringLiteral("0"), hideNotExpired());
}
