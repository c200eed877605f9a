/*
 * Keeps the list of sites that can be called and starts calls and downloads from it. The grid is
 * loaded from the connection list and written back on saving; while edits are unsaved, dialling is
 * refused. A single call goes through the dialer. For all sites the cycle takes over, using hooks
 * into this window to read the sites, dial, download and hang up, and the download's signals move
 * it on. The window also drives the main window's modem buttons, the daily download timer, the
 * auto-start entry and the receiver's switch.
 */
#include "app/windows/TFormConnessioni.h"

#include "app/AppContext.h"
#include "app/AutoStartEntry.h"
#include "app/CaptionTable.h"
#include "app/ReceiverWiring.h"
#include "app/TFormComPort.h"
#include "archive/TFormReport.h"
#include "link/AllSitesCycle.h"
#include "link/ControllerDownload.h"
#include "link/ControllerProtocol.h"
#include "link/ModemCall.h"
#include "link/OnlineReceiver.h"
#include "link/SearchModem.h"
#include "link/SiteDialer.h"
#include "platform/Clock.h"
#include "platform/GridColumns.h"
#include "platform/GridRows.h"
#include "platform/SharedFileEdit.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "shell/Notices.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtGui/QCloseEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyledItemDelegate>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTimeEdit>
#include <QtWidgets/QVBoxLayout>

#include <functional>

namespace {

using app::CaptionRow;

// Each row gives a message number, an object name and the built-in Italian text. The names must
// match those set in buildControls, which therefore runs before the texts are applied.
constexpr CaptionRow kCaptions[] = {
    {1249, "", CaptionRow::Caption, 0, "Chiamata tramite modem"},
    {1250, "BitBtnNuovo", CaptionRow::Caption, 0, "Nuovo"},
    {1251, "BitBtnCancella", CaptionRow::Caption, 0, "Cancella"},
    {1252, "BitBtnSalvaModifiche", CaptionRow::Caption, 0, "Salva"},
    {1253, "BitBtnChiama", CaptionRow::Caption, 0, "Chiama"},
    {1254, "BitBtnAnnullaModifiche", CaptionRow::Caption, 0, "Esci"},
    {1255, "BitBtnScaricaTutti", CaptionRow::Caption, 0, "Scarico"},
    {1256, "Label1", CaptionRow::Caption, 0, "Collegamento tramite modem in corso... attendere"},
    {1257, "CheckBoxAutoScarico", CaptionRow::Caption, 0, "Scarico dati alle ore:"},
    {1258, "BitBtnScaricaAdesso", CaptionRow::Caption, 0, "Scarica Adesso"},
    {1259, "BitBtnFuori", CaptionRow::Caption, 0, "Esci"},
};

// The connection grid's cells tell every character the user types, before the cell is committed.
class TypedSiteCellDelegate : public QStyledItemDelegate {
public:
    // The callback runs on every edit, so it should stay cheap and bear being called again and
    // again.
    TypedSiteCellDelegate(std::function<void()> typed, QObject* parent)
        : QStyledItemDelegate(parent), m_typed(std::move(typed)) {}
    // The grid's itemChanged comes only when a cell is committed, whereas textEdited comes at each
    // key and not for text set by code. The editor itself is the connection's context, so the
    // connection goes when the editor is deleted. Editors that are no line edit pass through
    // unchanged.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor)) QObject::connect(line, &QLineEdit::textEdited, line, m_typed);
        return editor;
    }

private:
    std::function<void()> m_typed;
};

// The item name under which the session lists the program's start.
constexpr const char* kAutoStartItem = "WinVirfree VOL rx";

QPushButton* button(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

// The caller owns the item until setItem hands it to the grid.
QTableWidgetItem* cell(const QString& text) { return new QTableWidgetItem(text); }

}  // namespace

TFormConnessioni::TFormConnessioni(app::AppContext& ctx, QWidget* parent)
    : QDialog(parent),
      m_ctx(ctx),
      m_list(ctx.services().folder),
      m_daily(std::make_unique<comlink::DailyTime>()),
      m_autoStart(std::make_unique<app::AutoStartEntry>(QString::fromLatin1(kAutoStartItem),
                                                        QCoreApplication::applicationFilePath(),
                                                        QDir(ctx.services().folder.root()).absolutePath())) {
    setObjectName(QStringLiteral("FormConnessioni"));
    // Comes first: the caption calls, the signal handlers and the list below all work on the
    // controls made here.
    buildControls();
    app::applyDesignTexts(*this, kCaptions);
    app::applyCaptions(*this, kCaptions, ctx.messages());

    auto& services = ctx.services();
    auto& protocol = ctx.protocol();
    // Made before the dialer, which takes it by reference, and before wireMainWindow, which
    // connects to its counter signals.
    m_call = new comlink::ModemCall(services, ctx.messages(), protocol, this);
    m_dialer = new comlink::SiteDialer(services, ctx.messages(), protocol, *m_call, ctx.reportState().lines, this);
    comlink::AllSitesCycle::Hooks hooks;
    hooks.sites = [this] {
        // The blank row that an empty list offers for typing is no site.
        QList<comlink::Site> sites = gridSites();
        // Only a lone row with both cells blank is taken out. A blank row among others stays, so
        // that the cycle's row numbers keep matching the grid.
        if (sites.size() == 1 && sites[0].description.trimmed().isEmpty() && sites[0].number.trimmed().isEmpty())
            sites.clear();
        return sites;
    };
    hooks.dial = [this](int row) {
        // The cycle counts rows from 1 and the grid from 0: row 1 selects grid row 0 and dials
        // gridSites() entry 0. A row past the end yields a default Site from value().
        m_grid->setCurrentCell(row - 1, 0);
        const bool unsaved = hasUnsavedChanges();
        if (unsaved) {
            // Unattended: a failed attempt written to the report, never a box that waits for the user.
            m_ctx.reportState().lines.appendText(msg(319));
            return false;
        }
        const auto outcome = m_dialer->dial(gridSites().value(row - 1), true);
        // Every outcome but Failed counts as reached, which is wider than dialSite, where only
        // ModemConnected returns true.
        return outcome != comlink::SiteDialer::Outcome::Failed;
    };
    hooks.setReportCaption = [this](const QString& text) { setReportCaption(text); };
    hooks.download = [this] { m_ctx.download().run(); };
    hooks.hangUp = [this] { hangUpModem(false); };
    // The hooks capture this window and look at m_dialer and the grid only when called, so they
    // always see the present list.
    m_cycle = new comlink::AllSitesCycle(services, ctx.messages(), ctx.reportState().lines, protocol, std::move(hooks), this);
    connect(m_cycle, &comlink::AllSitesCycle::siteReached, this, &QWidget::hide);
    // The cycle does not wait in a loop. Its download hook starts a run, allSitesStepDone brings
    // the next step, and writerLockBusy gives the cycle up.
    connect(&ctx.download(), &comlink::ControllerDownload::writerLockBusy, m_cycle, &comlink::AllSitesCycle::abandon);
    connect(&ctx.download(), &comlink::ControllerDownload::allSitesStepDone, m_cycle, &comlink::AllSitesCycle::step);

    connect(m_dialer, &comlink::SiteDialer::connectingShown, this, [this](bool on) {
        // The frame serves two purposes, the waiting text and the download controls, so showing
        // one hides the other. repaint() draws at once instead of waiting for the event loop.
        m_panelConnessione->setVisible(on);
        m_label1->setVisible(on);
        m_panelScarico->setVisible(false);
        m_panelConnessione->repaint();
    });
    connect(m_dialer, &comlink::SiteDialer::windowHideRequested, this, &QWidget::hide);
    connect(m_dialer, &comlink::SiteDialer::windowCloseRequested, this, &QWidget::close);
    connect(m_dialer, &comlink::SiteDialer::modemButtonsIdle, this, [this] { modemButtons(false); });
    connect(m_dialer, &comlink::SiteDialer::modemSearchRequested, this, [this] { m_ctx.searchModem().run(); });
    connect(m_dialer, &comlink::SiteDialer::statusPanel, this, [this](int panel, const QString& text) {
        if (TFormComPort* main = m_ctx.windows().formComPort) main->setStatusPanelText(panel, text);
    });
    connect(m_call, &comlink::ModemCall::modemButtonsIdle, this, [this] { modemButtons(false); });
    // Needs m_call, and finds the buttons only if the main window is already registered in the
    // context.
    wireMainWindow();
    loadConnectionList();
}

TFormConnessioni::~TFormConnessioni() = default;

QString TFormConnessioni::msg(int n) const { return m_ctx.messages().text(n); }

void TFormConnessioni::buildControls() {
    auto* layout = new QVBoxLayout(this);
    // The columns are description, number and receiver state; gridSites reads only the first two.
    m_grid = new QTableWidget(0, 3, this);
    m_grid->setObjectName(QStringLiteral("StringGridCollegamenti"));
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // A usual site name and the longest link address show whole; the last column takes what is left.
    platform::keepColumnsWideEnough(*m_grid, {QStringLiteral("Deposito carburante sede centrale"),
                                              QStringLiteral("TCP:192.168.100.100:1001")});
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(m_grid, 1);
    connect(m_grid, &QTableWidget::itemChanged, this, [this] {
        // itemChanged also comes for items placed by code. Without the m_loading test, loading the
        // list would mark it as edited.
        if (!m_loading) setUnsaved(true);
    });
    // "Salva" comes on at the first key typed in a cell.
    m_grid->setItemDelegate(new TypedSiteCellDelegate([this] { setUnsaved(true); }, m_grid));

    m_buttonRow = new QWidget(this);
    auto* row = new QHBoxLayout(m_buttonRow);
    row->setContentsMargins(0, 0, 0, 0);
    auto* nuovo = button(m_buttonRow, "BitBtnNuovo");
    auto* cancella = button(m_buttonRow, "BitBtnCancella");
    m_save = button(m_buttonRow, "BitBtnSalvaModifiche");
    // The enabled state of this button doubles as the record of unsaved edits, so it starts off.
    m_save->setEnabled(false);
    auto* chiama = button(m_buttonRow, "BitBtnChiama");
    auto* esci = button(m_buttonRow, "BitBtnAnnullaModifiche");
    auto* scaricaTutti = button(m_buttonRow, "BitBtnScaricaTutti");
    for (QWidget* w : {static_cast<QWidget*>(nuovo), static_cast<QWidget*>(cancella), static_cast<QWidget*>(m_save),
                       static_cast<QWidget*>(chiama), static_cast<QWidget*>(esci), static_cast<QWidget*>(scaricaTutti)})
        row->addWidget(w);
    m_autoRun = new QCheckBox(QStringLiteral("AutoStart"), m_buttonRow);
    m_autoRun->setObjectName(QStringLiteral("CheckBoxAutoRun"));
    m_autoRun->setToolTip(QStringLiteral("Auto start on windows reboot"));
    row->addWidget(m_autoRun);
    layout->addWidget(m_buttonRow);

    m_panelConnessione = new QFrame(this);
    m_panelConnessione->setObjectName(QStringLiteral("PanelConnessione"));
    m_panelConnessione->setFrameShape(QFrame::StyledPanel);
    auto* panel = new QVBoxLayout(m_panelConnessione);
    m_label1 = new QLabel(m_panelConnessione);
    m_label1->setObjectName(QStringLiteral("Label1"));
    panel->addWidget(m_label1);
    m_panelScarico = new QFrame(m_panelConnessione);
    m_panelScarico->setObjectName(QStringLiteral("PanelScarico"));
    auto* scarico = new QHBoxLayout(m_panelScarico);
    m_autoDownload = new QCheckBox(m_panelScarico);
    m_autoDownload->setObjectName(QStringLiteral("CheckBoxAutoScarico"));
    // The time starts at 03:00:00 whenever the window is built.
    m_downloadTime = new QTimeEdit(QTime(3, 0, 0), m_panelScarico);
    m_downloadTime->setObjectName(QStringLiteral("DateTimePickerOraScarico"));
    m_downloadTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    m_downloadNow = button(m_panelScarico, "BitBtnScaricaAdesso");
    m_out = button(m_panelScarico, "BitBtnFuori");
    scarico->addWidget(m_autoDownload);
    scarico->addWidget(m_downloadTime);
    scarico->addWidget(m_downloadNow);
    scarico->addWidget(m_out);
    panel->addWidget(m_panelScarico);
    // Hidden on its own as well as with its frame, so it stays out of sight when the frame appears
    // for a call.
    m_panelScarico->hide();
    m_panelConnessione->hide();
    layout->addWidget(m_panelConnessione);

    // The online receiver: its switch and the list of what the LAN modules pushed and were answered.
    auto* receiverSwitch = new QCheckBox(QStringLiteral("VOL Rx"), this);
    receiverSwitch->setObjectName(QStringLiteral("CheckBoxVOLServer"));
    receiverSwitch->setChecked(m_ctx.settings().volServer);
    layout->addWidget(receiverSwitch);
    // clicked comes only from the user, so setting the box back by code does not run this again.
    // If the role cannot be switched, the box returns to the stored setting.
    connect(receiverSwitch, &QCheckBox::clicked, this, [this, receiverSwitch](bool on) {
        if (!m_ctx.receiver().switchRole(on)) receiverSwitch->setChecked(m_ctx.settings().volServer);
    });
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("MemoAbilitazioni"));
    memo->setReadOnly(true);
    layout->addWidget(memo);
    comlink::ReceiverMemo& lines = m_ctx.receiver().receiver().memo();
    // The callback is stored in the receiver's memo, not in this window, so it must bear the
    // editor being gone: the QPointer is then null and nothing happens. Each change replaces the
    // whole text.
    lines.onChanged = [memo = QPointer<QPlainTextEdit>(memo), &lines] {
        if (memo) memo->setPlainText(lines.lines().join(QLatin1Char('\n')));
    };
    lines.onChanged();  // what the start-up noted before the window existed (a role that waits for the folder)

    m_dailyTimer = new platform::Timer(m_ctx.services().clock, this);
    m_dailyTimer->setObjectName(QStringLiteral("TimerAutoScarico"));
    // Less than a second, so every clock second sees at least one tick while the event loop is not
    // held up. The timer does not run until the automatic download is ticked.
    m_dailyTimer->setInterval(800);
    connect(m_dailyTimer, &platform::Timer::timeout, this, &TFormConnessioni::dailyTimeTick);

    // No default or cancel button: Enter presses only a button that has the focus, Esc closes as the close icon.
    platform::keysAsDesigned(*this);
    connect(nuovo, &QPushButton::clicked, this, &TFormConnessioni::newRow);
    connect(cancella, &QPushButton::clicked, this, &TFormConnessioni::clearRow);
    connect(m_save, &QPushButton::clicked, this, &TFormConnessioni::saveConnectionList);
    connect(chiama, &QPushButton::clicked, this, [this] { dialSite(false); });
    connect(esci, &QPushButton::clicked, this, &QWidget::close);
    connect(scaricaTutti, &QPushButton::clicked, this, &TFormConnessioni::openDownloadPanel);
    connect(m_downloadNow, &QPushButton::clicked, this, [this] { downloadAllSites(false); });
    connect(m_out, &QPushButton::clicked, this, &TFormConnessioni::closeDownloadPanel);
    // toggled, unlike clicked, also comes when code changes the box, so the timer and the buttons
    // follow its state either way.
    connect(m_autoDownload, &QCheckBox::toggled, this, &TFormConnessioni::autoDownloadChecked);
    connect(m_autoRun, &QCheckBox::clicked, this, [this](bool on) {
        if (const auto st = m_autoStart->setEnabled(on); !st.ok()) {
            m_ctx.services().log.logEvent(shell::EventLog::Errors, st.error().detail);
            m_ctx.services().dialogs.showMessage(QStringLiteral("AutoStart: ") + st.error().detail);
        }
        // Read back from the session entry and not taken from the click, so after a failed change
        // the box still shows what is really set.
        m_autoRun->setChecked(m_autoStart->isEnabled());
    });
}

// The main window's modem buttons and minute counter belong to the calls this window makes.
void TFormConnessioni::wireMainWindow() {
    // Called once, from the constructor. Without a main window at that moment the buttons and the
    // counter stay unconnected for this window's lifetime.
    TFormComPort* main = m_ctx.windows().formComPort;
    if (!main) return;
    if (auto* modem = main->findChild<QAbstractButton*>(QStringLiteral("SpeedButtonModem")))
        connect(modem, &QAbstractButton::clicked, this, [this] {
            // The hang-up button replaces the modem button as soon as this window opens;
            // closeEvent turns them back if no modem call is active.
            modemButtons(true);
            show();
        });
    // The user asked for this hang-up, so its result is reported; the cycle's own hang-ups pass
    // false.
    if (auto* hangUp = main->findChild<QAbstractButton*>(QStringLiteral("SpeedButtonStaccaModem")))
        connect(hangUp, &QAbstractButton::clicked, this, [this] { hangUpModem(true); });
    if (auto* counter = main->findChild<QLineEdit*>(QStringLiteral("MaskEditConnessione"))) {
        connect(m_call, &comlink::ModemCall::counterChanged, counter, &QLineEdit::setText);
        connect(m_call, &comlink::ModemCall::counterShown, counter, &QWidget::setVisible);
    }
}

// One of the two buttons shows at a time: true hides SpeedButtonModem and shows
// SpeedButtonStaccaModem, false does the reverse.
void TFormConnessioni::modemButtons(bool callUp) {
    TFormComPort* main = m_ctx.windows().formComPort;
    if (!main) return;
    if (auto* modem = main->findChild<QWidget*>(QStringLiteral("SpeedButtonModem"))) modem->setVisible(!callUp);
    if (auto* hangUp = main->findChild<QWidget*>(QStringLiteral("SpeedButtonStaccaModem"))) hangUp->setVisible(callUp);
}

void TFormConnessioni::setReportCaption(const QString& text) {
    if (TFormReport* report = m_ctx.windows().formReport) report->setWindowTitle(text);
}

void TFormConnessioni::setUnsaved(bool on) { m_save->setEnabled(on); }

// There is no other flag. Enabling or disabling the save button for some other reason would change
// whether dialling is refused and whether closing asks to save.
bool TFormConnessioni::hasUnsavedChanges() const { return m_save->isEnabled(); }

// Returns one entry for every grid row, blank ones included, so an entry's index is its row
// number. Callers rely on this when they look up a site by row. A missing item reads as empty
// text.
QList<comlink::Site> TFormConnessioni::gridSites() const {
    QList<comlink::Site> sites;
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        const auto text = [this, r](int c) {
            const QTableWidgetItem* item = m_grid->item(r, c);
            return item ? item->text() : QString();
        };
        sites.append(comlink::Site{text(0), text(1)});
    }
    return sites;
}

// Rebuilds the grid from the file and drops what it held. The unsaved mark is left alone, so
// saveConnectionList and showEvent clear it themselves afterwards.
void TFormConnessioni::loadConnectionList() {
    m_loading = true;
    m_grid->setHorizontalHeaderLabels({msg(309), msg(310), QStringLiteral("VOL Rx")});
    // Emptying the grid first deletes the old items, so no cell of the previous list survives
    // where the new one places no item.
    m_grid->setRowCount(0);
    const auto loaded = m_list.load();
    // A list that cannot be read shows no site (and no cycle dials one): told, not taken for an empty list.
    if (!loaded.ok() && loaded.error().fault != platform::Fault::FileMissing) {
        m_ctx.services().log.logEvent(shell::EventLog::Errors, loaded.error().detail);
        shell::tell(m_ctx.services(), platform::unreadMessage(loaded.error()));
    }
    // After a failed read the list is empty, and the grid ends up with the one blank row.
    const QList<comlink::Site> sites = loaded.ok() ? loaded.value() : QList<comlink::Site>{};
    const bool receiver = m_ctx.settings().volServer;
    // The rows made at once: a row inserted at a time costs the grid a pass over those before it.
    m_grid->setRowCount(int(sites.size()));
    bool malformed = false;
    // An empty cell gets no item (the grid reads a missing one as empty and makes one when it is typed in).
    const auto put = [this](int r, int c, const QString& text) {
        if (!text.isEmpty()) m_grid->setItem(r, c, cell(text));
    };
    for (int r = 0; r < sites.size(); ++r) {
        const comlink::Site& s = sites[r];
        put(r, 0, s.description);
        put(r, 1, s.number);
        const bool tcp = s.key().startsWith(QLatin1String("TCP:"));
        // Only collects the finding; the row is still shown, so the user can correct the address
        // in place.
        malformed = malformed || (tcp && !s.tcpWellFormed());
        // The receiver column is filled only for TCP sites, and only while this station has the
        // receiver role; elsewhere it stays blank.
        if (tcp && receiver) put(r, 2, QStringLiteral("OFF"));
    }
    // One notice for the list, however many of its rows are wrong: a damaged file asks no click for each.
    if (malformed) {
        m_ctx.services().beeper.beep();
        m_ctx.services().dialogs.showMessage(msg(321));
    }
    // An empty list still offers one row to type in.
    if (m_grid->rowCount() == 0) m_grid->setRowCount(1);
    // Each row shows the site read at its place; a row whose first cell is replaced (reused or cleared) none.
    platform::setRowsRead(*m_grid, sites.size());
    // Cleared only after the last cell is placed, so that later edits count as unsaved again.
    m_loading = false;
}

// Checks, writes and then reads back. A false result means that the edits are still in the grid
// and still marked unsaved; closeEvent uses it to keep the window open.
bool TFormConnessioni::saveConnectionList() {
    const QList<comlink::Site> sites = gridSites();
    if (const auto problem = comlink::ConnectionList::check(sites)) {
        // Indexed by the problem's `what` value, so the order of these texts must follow that
        // enumeration.
        static const char* const why[] = {"descrizione piu' lunga di 30 caratteri",
                                          "numero piu' lungo di 30 caratteri",
                                          "il numero di telefono contiene caratteri non validi",
                                          "la descrizione e' gia' quella di un'altra riga"};
        m_grid->setCurrentCell(problem->row, problem->what == comlink::ConnectionList::RowProblem::LongDescription ? 0 : 1);
        // Rows are counted from 1 for the user: grid row 0 is told as "Riga 1".
        m_ctx.services().dialogs.showMessage(QStringLiteral("Riga %1: ").arg(problem->row + 1) +
                                             QLatin1String(why[problem->what]));
        return false;
    }
    // Passes the link between grid rows and the sites they were read from, set by setRowsRead at
    // loading, along with the texts.
    const auto saved = m_list.save(sites, platform::rowEntries(*m_grid));
    if (!saved.ok()) {
        m_ctx.services().log.logEvent(shell::EventLog::Errors, saved.error().detail);
        m_ctx.services().dialogs.showMessage(QStringLiteral("impianti.txt: ") + saved.error().detail);
        return false;
    }
    // The grid shows the list as saved, with what other stations saved meanwhile.
    loadConnectionList();
    // Stands after the reload, once the grid agrees with the file.
    setUnsaved(false);
    // The save itself succeeded, so this notice does not change the result.
    if (!saved.value().isEmpty())
        m_ctx.services().dialogs.showMessage(
            platform::keptElsewhereMessage(QString::fromLatin1(comlink::ConnectionList::kFileName), saved.value()));
    return true;
}

void TFormConnessioni::newRow() {
    // The lone blank row of an empty list is used instead of adding one. With one blank row, r is
    // 0 and the count stays 1; with three sites, a row is inserted at index 3 and r is 3.
    const bool reuse = m_grid->rowCount() == 1 && (!m_grid->item(0, 0) || m_grid->item(0, 0)->text().isEmpty());
    m_loading = true;
    if (!reuse) m_grid->insertRow(m_grid->rowCount());
    const int r = m_grid->rowCount() - 1;
    // The description starts out as message 309, the same text as the column's heading, for the
    // user to overwrite.
    m_grid->setItem(r, 0, cell(msg(309)));  // a new first cell: the row shows a new site, whichever row it is
    m_grid->setItem(r, 1, cell(QString()));
    m_loading = false;
    m_grid->setCurrentCell(r, 0);
    // Set by hand, because m_loading kept the new items from marking the edit.
    setUnsaved(true);
    m_grid->setFocus();
}

void TFormConnessioni::clearRow() {
    const int r = m_grid->currentRow();
    if (m_ctx.services().dialogs.messageBox(msg(295), msg(296), platform::Dialogs::OkCancel,
                                            platform::Dialogs::Question) != platform::Dialogs::Ok)
        return;
    // currentRow() is -1 when no cell is current; there is then nothing to blank, even after an
    // OK.
    if (r < 0) return;
    m_loading = true;
    // The row is blanked and not removed, so the rows below keep their numbers. The file changes
    // only when the list is saved.
    m_grid->setItem(r, 0, cell(QString()));  // the row's site goes: what is typed there later is a new one
    m_grid->setItem(r, 1, cell(QString()));
    m_loading = false;
    setUnsaved(true);
}

// Dials the current row, or the first one when none is current. Unsaved edits are refused, with a
// box here and with a line in the report in the cycle's own dial hook.
bool TFormConnessioni::dialSite(bool automatic) {
    if (hasUnsavedChanges()) {
        m_ctx.services().dialogs.showMessage(msg(319));
        return false;
    }
    const int r = m_grid->currentRow();
    const comlink::Site site = gridSites().value(r < 0 ? 0 : r);
    // True only for a modem connection; other outcomes return false, including those that the
    // cycle counts as reached.
    return m_dialer->dial(site, automatic) == comlink::SiteDialer::Outcome::ModemConnected;
}

// Shared by the download button and the daily timer, which both pass false. Further steps of a
// running cycle come from the download's signal and not through here.
void TFormConnessioni::downloadAllSites(bool lastSiteDownloaded) {
    // While a site's download runs, its own end moves the cycle on: a second step now would dial over it.
    if (m_ctx.download().isRunning()) return;
    m_cycle->step(lastSiteDownloaded);
}

void TFormConnessioni::hangUpModem(bool reportResult) { m_call->hangUp(reportResult); }

void TFormConnessioni::openDownloadPanel() {
    if (hasUnsavedChanges()) {
        m_ctx.services().beeper.beep();
        m_ctx.services().dialogs.showMessage(msg(319));
        return;
    }
    // The waiting text and the download controls share one frame, so the label has to give way
    // first.
    m_label1->hide();
    m_panelScarico->show();
    m_panelConnessione->show();
    m_panelConnessione->repaint();
}

void TFormConnessioni::closeDownloadPanel() {
    m_panelScarico->hide();
    m_panelConnessione->hide();
    // Also brings back the modem button in the main window, as the user leaves the download
    // without a call.
    modemButtons(false);
}

// While the daily download is on, starting by hand and leaving the panel are both blocked;
// unticking the box frees them and stops the timer.
void TFormConnessioni::autoDownloadChecked(bool on) {
    if (on) m_dailyTimer->start();
    else m_dailyTimer->stop();
    m_downloadNow->setEnabled(!on);
    m_out->setEnabled(!on);
}

void TFormConnessioni::dailyTimeTick() {
    if (!m_autoDownload->isChecked()) return;
    // The time field is read at each tick, so a changed time counts from the next one. If a
    // download is already running when the time is due, downloadAllSites returns without starting
    // a step.
    if (m_daily->due(m_ctx.services().clock.now(), m_downloadTime->time())) downloadAllSites(false);
}

void TFormConnessioni::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    m_autoRun->setChecked(m_autoStart->isEnabled());
    // The list is read again at each show, so changes saved elsewhere appear, and what was typed
    // but not saved in an earlier showing is gone.
    loadConnectionList();
    setUnsaved(false);
    m_ctx.receiver().showWindow();
}

void TFormConnessioni::closeEvent(QCloseEvent* event) {
    // During a modem call the hang-up button must stay in reach after this window closes, so the
    // buttons are left as they are.
    if (!m_ctx.protocol().modemCallActive()) modemButtons(false);
    if (hasUnsavedChanges()) {
        switch (m_ctx.services().dialogs.messageBox(msg(297), msg(298), platform::Dialogs::YesNoCancel,
                                                    platform::Dialogs::Question)) {
        case platform::Dialogs::Yes:
            // A save that fails has already told the user why; ignoring the close leaves the
            // window open with the edits to correct.
            if (!saveConnectionList()) {
                event->ignore();
                return;
            }
            break;
        case platform::Dialogs::No:
            // The typed rows stay in the hidden grid, and the next show replaces them with the
            // file's list.
            setUnsaved(false);
            break;
        // Cancel, or the question closed in some other way, keeps the window and the edits as they
        // were.
        default:
            event->ignore();
            return;
        }
    }
    event->accept();
    hide();
}
