/*
 * Edits one of two registries, vehicles or drivers, in a grid, with the window title deciding
 * which. Showing the window, or retitling it while shown, optionally fetches the server's copy and
 * then reads the file into the grid, keeping the lines read as a base. Edits enable the Save
 * button, whose enabled state is the only record of unsaved changes. Saving backs up, merges the
 * grid's changes against that base into the file, reloads the grid and, with synchronisation on,
 * uploads the result. Closing or switching registry goes through the same unsaved-changes
 * question.
 */
#include "archive/TFormAnagrafica.h"

#include "messages/CaptionTranslator.h"
#include "platform/GridColumns.h"
#include "platform/GridRows.h"
#include "platform/Http.h"
#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"
#include "shell/StartupFiles.h"

#include <QtGui/QCloseEvent>
#include <QtCore/QRegularExpression>
#include <QtGui/QRegularExpressionValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QVBoxLayout>

using archive::RegistryKind;
using archive::RegistryRow;
using platform::Dialogs;

namespace {

// The column count also sizes the width and help tables, which are indexed by column, so a new
// column needs an entry in each.
constexpr int kColumns = 6;
// The column order matches the field order of the row built in gridRows(), which fills it by
// position.
constexpr int kNumber = 0, kName = 1, kGroup = 2, kTag = 3, kCounter = 4, kMark = 5;

// Apart from the import limit, the constants from here to the error caption are numbers of texts
// in the message table, looked up through m_ctx.messages.
constexpr int kNotFound = 96;
// An imported CSV fills a registry of numbers 1..9999, a line of at most 199 characters with its end each (2 MB):
// 4 MiB leaves room for a header and blank lines. A larger file is none of a registry: refused unread.
constexpr qint64 kLargestCsvImport = qint64(4) << 20;
// These two captions are more than display text: the window title is compared with them to tell
// which registry is being edited.
constexpr int kVehiclesCaption = 89, kDriversCaption = 90;
constexpr int kBadLine = 287, kHeadNumber = 288, kHeadDriverName = 289, kHeadVehicleName = 290, kHeadGroup = 291;
// The duplicate warning is put together around the number: first text, number, tail.
constexpr int kDuplicate = 292, kDuplicateTail = 293, kDuplicateCaption = 294;
constexpr int kConfirmBlank = 295, kBlankCaption = 296, kAskSave = 297, kAskSaveCaption = 298;
constexpr int kSaveBeforeListing = 299, kListingCaption = 300;
constexpr int kSaveFirst = 319;
constexpr int kVehicleGroups = 373, kGroupFor = 378, kDriverGroups = 644;
constexpr int kAskDownload = 500, kAskUpload = 501, kAskSyncOn = 502, kAskSyncOff = 503;
// One help text per column, in column order: a click on the name column (1) shows text 505.
constexpr int kHelp[kColumns] = {504, 505, 506, 507, 508, 509};
constexpr int kErrorCaption = 3;

const char* const kOffline = "(Offline)";

// Hands each cell's editor over to the window, which decides what may be typed there.
class CellEditors final : public QStyledItemDelegate {
public:
    using Factory = std::function<QWidget*(QWidget* parent, const QModelIndex& index)>;
    // The parent owns the delegate; the factory is moved in and called again for each editor.
    CellEditors(Factory factory, QObject* parent) : QStyledItemDelegate(parent), m_factory(std::move(factory)) {}
    // A null result from the factory means that no in-place editor opens, which lets the window
    // answer an edit request with a toggle or a floating list instead.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        return m_factory(parent, index);
    }

private:
    Factory m_factory;
};

}  // namespace

// Delegates to the tagged constructor, so the controls exist before their captions are translated.
// The names in the table are the object names given in buildControls(); renaming a control means
// changing both. Controls not in the table keep the text they were built with.
TFormAnagrafica::TFormAnagrafica(archive::RegistryContext ctx, QWidget* parent)
    : TFormAnagrafica(std::move(ctx), ListEditorTag{}, parent) {
    setObjectName(QStringLiteral("FormAnagrafica"));
    static constexpr messages::CaptionAssignment captions[] = {
        {"", messages::CaptionProperty::Caption, 1026},
        {"BitBtnAnnullaModifiche", messages::CaptionProperty::Caption, 1027},
        {"BitBtnSalvaModifiche", messages::CaptionProperty::Caption, 1028},
        {"BitBtnNuovo", messages::CaptionProperty::Caption, 1029},
        {"BitBtnCancella", messages::CaptionProperty::Caption, 1030},
        {"BitBtnElenca", messages::CaptionProperty::Caption, 1031},
    };
    messages::translateCaptions(*this, m_ctx.messages, captions);
}

// Shared construction without the registry's own object name and captions. Qt::Window keeps it a
// separate window even when it has a parent.
TFormAnagrafica::TFormAnagrafica(archive::RegistryContext ctx, ListEditorTag, QWidget* parent)
    : QWidget(parent, platform::closeIconOnly(Qt::Window)), m_ctx(std::move(ctx)),
      m_sync(m_ctx.post, m_ctx.onlineHost) {
    buildControls();
    platform::centreWhenShown(*this);
    // The registry editor names no default or cancel button.
    platform::keysAsDesigned(*this);
}

TFormAnagrafica::~TFormAnagrafica() = default;

void TFormAnagrafica::buildControls() {
    resize(1261, 626);
    QFont bold(QStringLiteral("Arial"));
    bold.setPixelSize(20);
    bold.setBold(true);
    setFont(bold);

    auto* layout = new QVBoxLayout(this);
    m_messaggi = new QLabel(this);
    m_messaggi->setObjectName(QStringLiteral("PanelMessaggi"));
    m_messaggi->setFrameShape(QFrame::Panel);
    layout->addWidget(m_messaggi);

    m_grid = new QTableWidget(1, kColumns, this);
    m_grid->setObjectName(QStringLiteral("StringGridAutoMezzi"));
    QFont mono(QStringLiteral("Lucida Console"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(16);
    m_grid->setFont(mono);
    m_grid->verticalHeader()->hide();
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    // A single click is not an edit trigger; it goes to StringGridAutoMezziClick(), which shows
    // the help and opens the choosers.
    m_grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    const int widths[kColumns] = {110, 427, 478, 57, 57, 52};
    for (int c = 0; c < kColumns; ++c) m_grid->setColumnWidth(c, widths[c]);
    platform::keepColumnsWideEnough(*m_grid);
    // The request is first reported as an edit, which enables saving, and only then is the editor
    // made. Saving is therefore enabled as soon as an editor is asked for, even if nothing is
    // typed. The grid is the delegate's parent because a Qt view does not take ownership of its
    // delegate.
    m_grid->setItemDelegate(new CellEditors(
        [this](QWidget* parent, const QModelIndex& index) {
            StringGridAutoMezziGetEditText(index.row(), index.column());
            return StringGridAutoMezziGetEditMask(parent, index.row(), index.column());
        },
        m_grid));
    layout->addWidget(m_grid, 1);

    m_sincInCorso = new QLabel(QStringLiteral("Attendere prego, sincronizzazione in corso............"), this);
    m_sincInCorso->setObjectName(QStringLiteral("PanelSincInCorso"));
    m_sincInCorso->setFrameShape(QFrame::Panel);
    m_sincInCorso->hide();
    layout->addWidget(m_sincInCorso);

    m_bevel = new QFrame(this);
    m_bevel->setObjectName(QStringLiteral("Bevel1"));
    m_bevel->setFrameShape(QFrame::HLine);
    layout->addWidget(m_bevel);

    auto* bar = m_buttonBar = new QHBoxLayout;
    const auto button = [&](const char* name, const char* text) {
        auto* b = new QPushButton(QString::fromLatin1(text), this);
        b->setObjectName(QLatin1String(name));
        bar->addWidget(b);
        return b;
    };
    m_nuovo = button("BitBtnNuovo", "Nuovo");
    m_cancella = button("BitBtnCancella", "Cancella");
    m_salva = button("BitBtnSalvaModifiche", "Salva");
    // Save starts disabled because hasUnsavedChanges() reads this very state; enabling the button
    // means there is something to save.
    m_salva->setEnabled(false);
    m_elenca = button("BitBtnElenca", "Elenca");
    m_importCsv = button("BitBtnImportCSV", "CSV Import");
    m_serverSinc = new QCheckBox(QStringLiteral("Server Sync"), this);
    m_serverSinc->setObjectName(QStringLiteral("CheckBoxServerSinc"));
    bar->addWidget(m_serverSinc);
    bar->addStretch(1);
    m_esci = button("BitBtnAnnullaModifiche", "Esci");
    layout->addLayout(bar);

    // The counter-type chooser floats over the grid; it is not part of the layout.
    m_tipoKm = new QListWidget(this);
    m_tipoKm->setObjectName(QStringLiteral("ListBoxTipoKm"));
    m_tipoKm->addItems(archive::counterTypeItems());
    m_tipoKm->hide();
    // The filter catches the list losing focus, which counts as accepting the highlighted counter
    // type.
    m_tipoKm->installEventFilter(this);

    connect(m_nuovo, &QPushButton::clicked, this, [this] { BitBtnNuovoClick(); });
    connect(m_cancella, &QPushButton::clicked, this, [this] { BitBtnCancellaClick(); });
    connect(m_salva, &QPushButton::clicked, this, [this] { BitBtnSalvaModificheClick(); });
    connect(m_elenca, &QPushButton::clicked, this, [this] { BitBtnElencaClick(); });
    connect(m_importCsv, &QPushButton::clicked, this, [this] { BitBtnImportCSVClick(); });
    connect(m_esci, &QPushButton::clicked, this, [this] { BitBtnAnnullaModificheClick(); });
    // toggled also fires when code changes the box, so the handler has to recognise a change that
    // only follows the setting.
    connect(m_serverSinc, &QCheckBox::toggled, this, [this] { CheckBoxServerSincClick(); });
    connect(m_grid, &QTableWidget::cellClicked, this, [this](int r, int c) { StringGridAutoMezziClick(r, c); });
    connect(m_grid, &QTableWidget::cellDoubleClicked, this, [this] { StringGridAutoMezziDblClick(); });
    connect(m_tipoKm, &QListWidget::itemClicked, this, [this] { ListBoxTipoKmClick(); });
}

// Any title other than the drivers' caption counts as vehicles.
RegistryKind TFormAnagrafica::kindOf(const QString& caption) const {
    return caption == m_ctx.messages.text(kDriversCaption) ? RegistryKind::Drivers : RegistryKind::Vehicles;
}

// Worked out from the title at each call, so a new title redirects loading, saving and listing at
// once. Unsaved changes have to be settled before the title changes.
RegistryKind TFormAnagrafica::kind() const { return kindOf(windowTitle()); }

// For a visible window, the retitling itself triggers the reload through changeEvent(); for a
// hidden one, show() does it through showEvent(). If the user cancels, or the save fails, the old
// registry stays and the window is only brought forward.
void TFormAnagrafica::showUnder(const QString& caption) {
    // Shown already on the other registry: its changes are saved there or let go first, as closing would ask.
    if (isVisible() && kindOf(caption) != kind() && !FormClose()) {
        raise();
        activateWindow();
        return;
    }
    setWindowTitle(caption);
    show();
    raise();
    activateWindow();
}

// Comparing with m_gridKind, the registry last loaded, rather than with the old title means that a
// title change within the same registry does not reload the grid and lose edits.
void TFormAnagrafica::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A window shown already, given the caption of another registry, is shown again: the grid is read from the
    // registry the caption names, never left holding the other one's rows.
    if (event->type() == QEvent::WindowTitleChange && m_gridLoaded && isVisible() && kind() != m_gridKind) FormShow();
}

// Returns a reference to the list in the shared context, so assigning to it updates what other
// holders of that list see.
QStringList& TFormAnagrafica::listOf(RegistryKind k) {
    return k == RegistryKind::Drivers ? m_ctx.driverList : m_ctx.vehicleList;
}

bool TFormAnagrafica::hasUnsavedChanges() const { return m_salva->isEnabled(); }
// Saving can't be enabled while the registry is not fully read, whichever edit asks for it; this
// protects the file from being written from a partial grid.
void TFormAnagrafica::setSaveEnabled(bool on) { m_salva->setEnabled(on && m_registryRead); }

// Both conditions are needed: a user of level "USER" is locked out only when the registry setting
// is "NO".
bool TFormAnagrafica::restricted() const {
    return m_ctx.program().userLevel == QLatin1String("USER") && m_ctx.settings.userAnagrafica == QLatin1String("NO");
}

void TFormAnagrafica::showError(const QString& detail) {
    m_ctx.services.log.logEvent(shell::EventLog::Errors, detail);
    m_ctx.services.dialogs.messageBox(detail, m_ctx.messages.text(kErrorCaption), Dialogs::OkOnly, Dialogs::Critical);
}

// A cell without an item reads as empty, and so does row -1, so callers may pass currentRow() when
// nothing is selected.
QString TFormAnagrafica::cell(int row, int column) const {
    const QTableWidgetItem* item = m_grid->item(row, column);
    return item ? item->text() : QString();
}

// An existing item is changed rather than replaced, so whatever else it carries besides its text
// is kept.
void TFormAnagrafica::setCell(int row, int column, const QString& text) {
    if (QTableWidgetItem* item = m_grid->item(row, column))
        item->setText(text);
    else
        m_grid->setItem(row, column, new QTableWidgetItem(text));
}

// Blank rows are included, so positions in the list equal grid rows; later steps use these indexes
// for the grid.
QList<RegistryRow> TFormAnagrafica::gridRows() const {
    QList<RegistryRow> rows;
    for (int r = 0; r < m_grid->rowCount(); ++r)
        rows.append({cell(r, kNumber), cell(r, kName), cell(r, kGroup), cell(r, kTag), cell(r, kCounter), cell(r, kMark)});
    return rows;
}

// The grid keeps at least one row: an empty registry shows a single blank line to type in. That
// row is cleared explicitly, since shrinking to one row would leave its old text.
void TFormAnagrafica::setGridRows(const QList<RegistryRow>& rows) {
    m_grid->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    if (rows.isEmpty())
        for (int c = 0; c < kColumns; ++c) setCell(0, c, QString());
    for (int r = 0; r < rows.size(); ++r) {
        const RegistryRow& row = rows[r];
        for (const auto& [c, text] : {std::pair{kNumber, row.number}, {kName, row.name}, {kGroup, row.group},
                                      {kTag, row.tag}, {kCounter, row.counter}, {kMark, row.mark}})
            setCell(r, c, text);
    }
}

// The counter heading is blank for drivers, as the counter type applies to vehicles only.
void TFormAnagrafica::setHeadings() {
    const bool drivers = kind() == RegistryKind::Drivers;
    const auto& m = m_ctx.messages;
    m_grid->setHorizontalHeaderLabels({m.text(kHeadNumber), m.text(drivers ? kHeadDriverName : kHeadVehicleName),
                                       m.text(kHeadGroup), QStringLiteral("TAGn"),
                                       drivers ? QString() : QStringLiteral("*"), QStringLiteral("X")});
}

// ---- show, load, close ----

void TFormAnagrafica::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as restoring a minimised window.
    // Reloading then would throw away unsaved edits.
    if (!event->spontaneous()) FormShow();
}

// Prepares the window for the registry in the title. A restricted user gets the editing controls
// disabled first, then the server copy is tried if synchronisation is on, and last the local file
// is read, whether or not the server answered.
void TFormAnagrafica::FormShow() {
    const archive::RegistryProgram program = m_ctx.program();
    m_serverSinc->setVisible(m_ctx.settings.srvSyncVisible);
    const bool locked = restricted();
    if (locked)
        for (QWidget* w : std::initializer_list<QWidget*>{m_cancella, m_salva, m_nuovo, m_grid, m_importCsv})
            w->setEnabled(false);
    if (program.editionName != QLatin1String("Vireo")) m_serverSinc->hide();
    // With synchronisation on, the box is shown even if the lines above hid it, so that it can be
    // switched off. Ticking it here matches the setting already in force, so its handler returns
    // at once.
    if (m_ctx.settings.serverSinc == QLatin1String("SI")) {
        m_serverSinc->show();
        m_serverSinc->setChecked(true);
        if (downloadRegistryFromServer(0)) {
            m_messaggi->clear();
            m_grid->setEnabled(!locked);
        } else {
            // Without the server the grid is disabled, while the rows of the local file are still
            // loaded below for viewing.
            m_messaggi->setText(QString::fromLatin1(kOffline));
            m_grid->setEnabled(false);
        }
    } else {
        m_serverSinc->setChecked(false);
    }
    loadRegistry();
}

// Replaces the grid with the file of the registry in the title, discarding whatever was typed. It
// also renews the state a later save relies on: the base lines, the refused lines and the link
// from each row to the entry it came from.
void TFormAnagrafica::loadRegistry() {
    const auto loaded = archive::RegistryFile(m_ctx.services.folder, kind()).loadRows();
    for (const QString& bad : loaded.badLines) m_ctx.services.dialogs.showMessage(m_ctx.messages.text(kBadLine) + bad);
    // Going down to no rows removes the old items, so nothing attached to them passes to the new
    // rows.
    m_grid->setRowCount(0);
    m_grid->setColumnCount(kColumns);
    setHeadings();
    setGridRows(loaded.rows);
    // Links the rows to the lines just read; it must follow the filling of the grid and use the
    // same lines that become the base below.
    platform::setRowsRead(*m_grid, loaded.lines.size());
    m_registryBase = loaded.lines;
    m_gridKind = kind();
    m_gridLoaded = true;
    setSaveEnabled(false);  // the grid is the file now: nothing of it is unsaved
    m_registryRefused = loaded.badLines;
    // A registry that could not be read whole is not shown as a smaller one: nothing can be edited or saved
    // (a save would write the registry without the rows that were not read) until it is read again.
    const bool wasRead = m_registryRead;
    m_registryRead = loaded.read.ok();
    // The controls are touched only when readability changes, and a registry that becomes readable
    // again does not unlock them for a restricted user.
    if (m_registryRead != wasRead && !(m_registryRead && restricted()))
        for (QWidget* w : std::initializer_list<QWidget*>{m_cancella, m_nuovo, m_grid, m_importCsv}) w->setEnabled(m_registryRead);
    if (!m_registryRead) {
        setSaveEnabled(false);
        showError(loaded.read.error().detail);
    }
}

void TFormAnagrafica::closeEvent(QCloseEvent* event) {
    if (FormClose()) {
        m_tipoKm->hide();
        event->accept();
    } else {
        event->ignore();
    }
}

// Returns whether the window may let its rows go. "No" leaves the Save button enabled; the edits
// are dropped by the reload at the next show or retitling. "Yes" permits closing only if the save,
// and the upload where synchronisation is on, succeeded.
bool TFormAnagrafica::FormClose() {
    if (!hasUnsavedChanges()) return true;
    const int answer = m_ctx.services.dialogs.messageBox(m_ctx.messages.text(kAskSave), m_ctx.messages.text(kAskSaveCaption),
                                                         Dialogs::YesNoCancel, Dialogs::Question);
    if (answer == Dialogs::Cancel) return false;
    if (answer == Dialogs::No) return true;
    // Saving here is the same save as the button's: backup first, and the server gets the new registry.
    return saveBackupAndUpload();
}

// Goes through closeEvent(), so unsaved changes are asked about here too.
void TFormAnagrafica::BitBtnAnnullaModificheClick() { close(); }

// ---- save ----

platform::Status TFormAnagrafica::backupRegistries() {
    // Stops at the first copy that fails, so that a caller about to overwrite both files can give
    // up before touching either.
    for (RegistryKind k : {RegistryKind::Vehicles, RegistryKind::Drivers}) {
        auto kept = archive::RegistryFile(m_ctx.services.folder, k).backupNow(m_ctx.services.clock);
        if (!kept.ok()) return kept.error();
    }
    return platform::success();
}

// Writes the grid into the file of the registry in the title and reloads it. On failure the grid
// keeps its planned rows and Save stays as it was, so the user can try again.
bool TFormAnagrafica::saveRegistry() {
    if (!m_registryRead) return false;
    // The plan may rearrange rows; its rowLines are used below to tie each resulting row back to
    // the grid row, and so to the entry, it came from.
    const archive::RegistrySavePlan plan = archive::planRegistrySave(gridRows());
    setGridRows(plan.rows);
    if (plan.lastInvalidRow >= 0) m_grid->setCurrentCell(plan.lastInvalidRow, kNumber);
    for (const QString& number : plan.duplicates)
        m_ctx.services.dialogs.messageBox(m_ctx.messages.text(kDuplicate) + number + m_ctx.messages.text(kDuplicateTail),
                                          m_ctx.messages.text(kDuplicateCaption), Dialogs::OkOnly, Dialogs::Warning);
    // The window's changes go onto the registry as the file holds it now, not over it: each entry it read as what
    // the row that shows it makes now, a row that shows none a new entry.
    const QStringList mine = platform::entriesOfRows(m_registryBase.size(), platform::rowEntries(*m_grid), plan.rowLines);
    // The base shows what this window started from, so the save can tell its own changes from
    // those made by another workstation. The refused lines go along because the grid never showed
    // them.
    const auto saved = archive::RegistryFile(m_ctx.services.folder, kind())
                           .save(m_registryBase, mine, m_registryRefused, m_ctx.services.clock);
    if (!saved.ok()) {
        showError(saved.error().detail);
        return false;
    }
    // The shared list takes the merged lines, not the grid's, as the merge may have kept or
    // renumbered entries.
    listOf(kind()) = saved.value().lines;
    tellMerged(saved.value());
    // The reload makes the merged file the new base; saving again from the old base would compare
    // with lines that are no longer current.
    loadRegistry();
    setSaveEnabled(false);
    return true;
}

// Silent when the merge changed nothing the user typed. Otherwise it lists the entries where the
// other workstation's version was kept and the numbers reassigned, a pair of 12 and 15 reading "12
// -> 15".
void TFormAnagrafica::tellMerged(const archive::RegistryFile::Saved& saved) {
    if (saved.conflicts.isEmpty() && saved.renumbered.isEmpty()) return;
    QString text = QStringLiteral("L'anagrafica e' stata modificata nel frattempo da un'altra postazione.");
    if (!saved.conflicts.isEmpty())
        text += QStringLiteral("\nMantenute le modifiche dell'altra postazione per: ") +
                saved.conflicts.join(QStringLiteral(", "));
    if (!saved.renumbered.isEmpty()) {
        QStringList moves;
        for (const auto& [given, taken] : saved.renumbered) moves << given + QStringLiteral(" -> ") + taken;
        text += QStringLiteral("\nNumeri gia' usati, assegnati i successivi liberi: ") + moves.join(QStringLiteral(", "));
    }
    m_ctx.services.dialogs.messageBox(text, windowTitle(), Dialogs::OkOnly, Dialogs::Warning);
}

bool TFormAnagrafica::saveBackupAndUpload() {
    // The registry saved is kept in its backup folder by the save itself, as the file is then; the other one here.
    const RegistryKind other = kind() == RegistryKind::Drivers ? RegistryKind::Vehicles : RegistryKind::Drivers;
    // This backup comes first so that a failure stops the save before the registry file is
    // changed.
    if (auto kept = archive::RegistryFile(m_ctx.services.folder, other).backupNow(m_ctx.services.clock); !kept.ok()) {
        showError(kept.error().detail);
        return false;
    }
    if (!saveRegistry()) return false;
    // The file is already saved at this point. Save is enabled again so that the upload can be
    // retried, and the false result keeps a closing window open.
    if (m_ctx.settings.serverSinc == QLatin1String("SI") && !uploadRegistryToServer(0)) {
        setSaveEnabled(true);
        return false;
    }
    return true;
}

void TFormAnagrafica::BitBtnSalvaModificheClick() { saveBackupAndUpload(); }

// ---- rows ----

void TFormAnagrafica::BitBtnNuovoClick() {
    // The rows are edited as a copy and written back whole, since the new entry may take an
    // existing blank row or need another one.
    QList<RegistryRow> rows = gridRows();
    const int at = archive::addNewRow(rows);
    setGridRows(rows);
    platform::setRowEntry(*m_grid, at, -1);  // a blank row filled is a new entry, never the one it showed
    m_grid->setCurrentCell(at, kName);
    setSaveEnabled(true);
    m_grid->setFocus();
}

void TFormAnagrafica::BitBtnCancellaClick() {
    const int row = m_grid->currentRow();
    if (m_ctx.services.dialogs.messageBox(m_ctx.messages.text(kConfirmBlank), m_ctx.messages.text(kBlankCaption),
                                          Dialogs::OkCancel, Dialogs::Question) != Dialogs::Ok)
        return;
    // The question comes before this check, so with no row selected even a confirmed answer
    // changes nothing.
    if (row < 0) return;
    // The row is blanked, not removed, so the rows below keep their positions; the file changes
    // only on saving.
    for (int c = 0; c < m_grid->columnCount(); ++c) setCell(row, c, QString());
    platform::setRowEntry(*m_grid, row, -1);  // its entry goes: what is typed there later is a new one
    setSaveEnabled(true);
}

void TFormAnagrafica::BitBtnElencaClick() {
    // The listing is built from the grid, so unsaved edits are refused to keep the report in step
    // with the saved registry.
    if (hasUnsavedChanges()) {
        m_ctx.services.dialogs.messageBox(m_ctx.messages.text(kSaveBeforeListing), m_ctx.messages.text(kListingCaption),
                                          Dialogs::OkOnly, Dialogs::Information);
        return;
    }
    // The report window may not exist; its shared lines are filled in either case.
    if (archive::ReportView* report = m_ctx.reportWindow ? m_ctx.reportWindow() : nullptr) report->setWizardEnabled(false);
    m_ctx.report.lines.setLines(
        archive::registryListing(gridRows(), kind(), m_ctx.messages, m_ctx.program().reportTitleLine));
    close();
}

void TFormAnagrafica::BitBtnImportCSVClick() {
    const QString path = m_ctx.services.dialogs.openFileName(QString(), m_ctx.services.folder.root(),
                                                             QStringLiteral("CSV (separatore ;) (*.csv)"));
    if (path.isEmpty()) return;
    platform::TextReader reader;
    if (const auto opened = reader.open(path, kLargestCsvImport); !opened.ok()) {
        if (opened.fault() == platform::Fault::FileMissing)
            m_ctx.services.dialogs.showMessage(path + m_ctx.messages.text(kNotFound));
        else
            showError(opened.error().detail);
        return;
    }
    // Imported entries gather in this copy, and the grid is untouched until the whole file has
    // been read without error.
    QList<RegistryRow> rows = gridRows();
    // Stays -1 when no line of the file gives an entry; the import then ends without marking
    // anything as changed.
    int last = -1;
    QList<int> filled;
    while (!reader.atEnd()) {
        if (const auto entry = archive::parseCsvRegistryLine(reader.readLineLimited(199))) {
            last = archive::addImportedRow(rows, *entry);
            filled << last;
        }
    }
    // Part of the file is not taken for the whole of it: nothing is imported.
    if (!reader.status().ok()) {
        showError(reader.status().error().detail);
        return;
    }
    if (last < 0) return;
    setGridRows(rows);
    // Must follow setGridRows(), which creates the rows. The -1 makes each imported row a new
    // entry when saved, instead of a change to the entry that row showed before.
    for (int row : filled) platform::setRowEntry(*m_grid, row, -1);
    m_grid->setCurrentCell(last, kName);
    setSaveEnabled(true);
}

// ---- grid editing ----

void TFormAnagrafica::StringGridAutoMezziGetEditText(int, int) { setSaveEnabled(true); }

// Decides what an edit request does in each column: number and tag give a digits-only field, the
// name a free one, the counter opens the list and the mark flips in place. Where null is returned,
// the change has been made here or is made elsewhere.
QWidget* TFormAnagrafica::StringGridAutoMezziGetEditMask(QWidget* parent, int row, int column) {
    switch (column) {
    case kNumber:
    case kTag: {
        auto* edit = new QLineEdit(parent);
        edit->setMaxLength(4);
        // Zero digits are accepted so that the field can be emptied while editing.
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), edit));
        // textEdited reports typing only, so filling the editor with the cell's present number
        // does not overwrite a tag that differs from it. The row is captured when the editor
        // opens.
        if (column == kNumber)
            connect(edit, &QLineEdit::textEdited, this,
                    [this, row](const QString& text) { StringGridAutoMezziSetEditText(row, kNumber, text); });
        return edit;
    }
    case kName:
        return new QLineEdit(parent);
    case kCounter:
        openCounterChooser();
        return nullptr;
    case kMark:
        // Each edit of the mark turns it on or off.
        setCell(row, kMark, cell(row, kMark) == QLatin1String("X") ? QStringLiteral(" ") : QStringLiteral("X"));
        return nullptr;
    default:
        // The group is chosen, not typed.
        return nullptr;
    }
}

void TFormAnagrafica::StringGridAutoMezziSetEditText(int row, int column, const QString& text) {
    // The tag follows the number while the number is typed.
    if (column == kNumber && m_grid->columnCount() > kTag) setCell(row, kTag, text);
}

void TFormAnagrafica::StringGridAutoMezziClick(int row, int column) {
    const bool drivers = kind() == RegistryKind::Drivers;
    // Drivers get no help on group and counter, so the message line is cleared for those columns.
    const bool shown = column >= 0 && column < kColumns && !(drivers && (column == kGroup || column == kCounter));
    m_messaggi->setText(shown ? m_ctx.messages.text(kHelp[column]) : QString());
    if (column == kCounter && !drivers) openCounterChooser();
    // The chooser is a callback that may be unset. Saving is enabled before it opens, so even a
    // visit without a choice leaves the window with unsaved changes.
    if (column == kGroup && m_groupChooser) {
        setSaveEnabled(true);
        m_groupChooser(m_ctx.messages.text(drivers ? kDriverGroups : kVehicleGroups),
                       m_ctx.messages.text(kGroupFor) + cell(row, kNumber) + QStringLiteral(") ") + cell(row, kName));
    }
}

QString TFormAnagrafica::currentGroup() const { return cell(m_grid->currentRow(), kGroup); }

// Does not enable Save itself; the click that opened the chooser already did. Without a current
// row the choice is dropped.
void TFormAnagrafica::setChosenGroup(const QString& group) {
    const int row = m_grid->currentRow();
    if (row >= 0) setCell(row, kGroup, group);
}

// Without a current row it goes to the first one, which exists because the grid keeps at least one
// row.
void TFormAnagrafica::moveToNameColumn() { m_grid->setCurrentCell(std::max(m_grid->currentRow(), 0), kName); }

void TFormAnagrafica::openCounterChooser() {
    const int row = m_grid->currentRow();
    // The list opens on the cell's present code, so leaving it without another choice writes that
    // type back.
    m_tipoKm->setCurrentRow(archive::counterTypeItem(cell(row, kCounter)));
    // The place is worked out at each opening because the list is in no layout and the cell moves
    // with scrolling and column widths.
    const QRect r = m_grid->visualRect(m_grid->model()->index(std::max(row, 0), kCounter));
    m_tipoKm->setGeometry(m_grid->mapTo(this, r.bottomLeft()).x(), m_grid->mapTo(this, r.bottomLeft()).y(), 260, 200);
    m_tipoKm->show();
    m_tipoKm->raise();
    m_tipoKm->setFocus();
}

// Shared by click and loss of focus. The cell changes only if both a grid row and a list line are
// current; the list is hidden either way.
void TFormAnagrafica::writeCounterChoice() {
    const int row = m_grid->currentRow();
    if (row >= 0 && m_tipoKm->currentRow() >= 0) setCell(row, kCounter, archive::counterTypeCode(m_tipoKm->currentRow()));
    m_tipoKm->hide();
}

void TFormAnagrafica::ListBoxTipoKmClick() {
    writeCounterChoice();
    setSaveEnabled(true);
}

void TFormAnagrafica::ListBoxTipoKmExit() {
    // Losing focus while hidden writes nothing, so a choice already taken by a click is not
    // written again.
    if (!m_tipoKm->isVisible()) return;
    writeCounterChoice();
    setSaveEnabled(true);
}

bool TFormAnagrafica::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tipoKm && event->type() == QEvent::FocusOut) ListBoxTipoKmExit();
    // The event is passed on, so the list still handles its own loss of focus.
    return QWidget::eventFilter(watched, event);
}

// ---- synchronisation with the online service ----

void TFormAnagrafica::setServerSinc(bool on) {
    // The setting is written before the box: setChecked() calls the toggle handler at once, which
    // returns only because box and setting already agree. The other order would ask the user
    // again.
    m_ctx.settings.serverSinc = on ? QStringLiteral("SI") : QStringLiteral("NO");
    m_serverSinc->setChecked(on);
}

// Handles a box the user changed. Unsaved edits block the switch, since a transfer reloads the
// grid. Switching off needs one confirmation; switching on asks next whether to upload both
// registries or else to download both, and declining both only turns the setting on.
void TFormAnagrafica::CheckBoxServerSincClick() {
    const bool ticked = m_serverSinc->isChecked();
    const bool on = m_ctx.settings.serverSinc == QLatin1String("SI");
    if (ticked == on) return;
    auto& d = m_ctx.services.dialogs;
    const auto& m = m_ctx.messages;
    const auto ask = [&](int n) { return d.messageBox(m.text(n), QString(), Dialogs::YesNo, Dialogs::Question) == Dialogs::Yes; };
    if (hasUnsavedChanges()) {
        d.showMessage(m.text(kSaveFirst));
        setServerSinc(on);  // the box goes back to what is in force
        return;
    }
    if (!ticked) {
        if (ask(kAskSyncOff)) {
            setServerSinc(false);
            m_messaggi->clear();
            m_grid->setEnabled(!restricted());
        } else {
            setServerSinc(true);
        }
        return;
    }
    if (!ask(kAskSyncOn)) {
        setServerSinc(false);
        return;
    }
    // The setting has to be on before any transfer, because upload and download do nothing and
    // report success while it is off.
    setServerSinc(true);
    bool done = true;
    QString why;  // the reason of a request that failed
    if (ask(kAskUpload)) {
        // Vehicles go first; if they fail, drivers are not sent.
        done = uploadRegistryToServer(1) && uploadRegistryToServer(2);
        why = requestFailure();
    } else if (ask(kAskDownload)) {
        // Both files are backed up before the server's copies replace them; if a backup fails,
        // nothing is downloaded.
        if (auto st = backupRegistries(); !st.ok()) {
            showError(st.error().detail);
            done = false;
        } else {
            done = downloadRegistryFromServer(1) && downloadRegistryFromServer(2);
            why = requestFailure();
        }
    }
    // A failed transfer turns synchronisation off again, though a registry transferred before the
    // failure stays as it is.
    if (!done) {
        d.showMessage(platform::withFailureReason(QStringLiteral("ERROR"), why));
        setServerSinc(false);
    }
}

// Takes 0 for the registry in the title, 1 for vehicles and 2 for drivers. Replaces the local file
// with the server's copy; with synchronisation off there is nothing to do, which counts as
// success.
bool TFormAnagrafica::downloadRegistryFromServer(int which) {
    const RegistryKind k = which == 0 ? kind() : which == 2 ? RegistryKind::Drivers : RegistryKind::Vehicles;
    if (m_ctx.settings.serverSinc != QLatin1String("SI")) return true;
    m_sincInCorso->show();
    const auto copy = m_sync.download(k, m_ctx.program().machineCode);
    m_sincInCorso->hide();
    if (!copy.ok()) {
        m_ctx.services.log.logEvent(shell::EventLog::Errors, platform::withFailureReason(copy.error().detail, requestFailure()));
        return false;
    }
    QStringList lines = copy.value();
    shell::sortByText(lines);
    const archive::RegistryFile file(m_ctx.services.folder, k);
    if (auto st = file.replace(lines, m_ctx.services.clock); !st.ok()) {
        // The copy from the server is not the registry: which file and why, not only "offline".
        showError(st.error().detail);
        return false;
    }
    // Updated only after the file was replaced, so the list in memory never runs ahead of the
    // disk.
    listOf(k) = lines;
    // Reloads the registry in the title, which need not be the one downloaded: fetching both from
    // the drivers' window reads the drivers' file twice.
    loadRegistry();
    return true;
}

bool TFormAnagrafica::uploadRegistryToServer(int which) {
    RegistryKind k = which == 2 ? RegistryKind::Drivers : RegistryKind::Vehicles;
    // Unlike kindOf(), a title that matches neither caption is refused here, so an unknown title
    // does not send the vehicles by default.
    if (which == 0) {
        if (windowTitle() == m_ctx.messages.text(kDriversCaption))
            k = RegistryKind::Drivers;
        else if (windowTitle() == m_ctx.messages.text(kVehiclesCaption))
            k = RegistryKind::Vehicles;
        else
            return false;
    }
    if (m_ctx.settings.serverSinc != QLatin1String("SI")) return true;
    // The registry as the file holds it now goes up, not the copy read at the start: the copy that comes back
    // replaces the file.
    const auto now = archive::RegistryFile(m_ctx.services.folder, k).readList();
    if (!now.ok()) {
        showError(now.error().detail);
        return false;
    }
    listOf(k) = now.value();
    m_sincInCorso->show();
    const auto sent = m_sync.upload(k, m_ctx.program().machineCode, listOf(k));
    // Hidden before the result is looked at, so the notice of a running transfer does not stay up
    // behind an error message.
    m_sincInCorso->hide();
    if (!sent.ok()) {
        m_ctx.services.dialogs.showMessage(
            platform::withFailureReason(QStringLiteral("ERROR:") + sent.error().detail, requestFailure()));
        return false;
    }
    // Fetches back what the server now holds and reloads the grid. The registry is passed
    // explicitly: an upload with 0 from the drivers' window downloads with 2. The upload counts as
    // done whatever this returns.
    downloadRegistryFromServer(k == RegistryKind::Drivers ? 2 : 1);
    return true;
}
