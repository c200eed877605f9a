/*
 * Shows the lines of a shared report state in a read-only list and lets the user print, copy,
 * export or filter them. The list view uses the state's lines as its model, so a change to them
 * reaches the screen directly and also brings up the window if it is hidden. Showing reads the
 * report kind to choose the buttons, so the kind must be set before the lines change; hiding puts
 * it back to None. Mouse and key events in the list pass through one event filter, which turns
 * them into signals asking for a record to be opened or its editor hidden.
 */
#include "archive/TFormReport.h"

#include "platform/Printer.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QListView>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

using archive::ReportKind;
using platform::Dialogs;

namespace {
constexpr int kErrorCaption = 3;
constexpr int kPrintedOn = 363;
constexpr int kAskClearLog = 365, kClearLogCaption = 366, kConfirmClearLog = 367, kConfirmCaption = 368;
constexpr int kLogCleared = 369, kLogClearedBox = 370, kLogNotCleared = 371;
constexpr int kCopied = 372;
constexpr int kNotFound = 96;
constexpr int kCaption = 1310, kPrintHint = 1311, kCopyHint = 1312, kRenewCaption = 1468;
// The order matters: an entry's position in the combo box is the number filterEventLog passes to
// the log. Message 1429 is item 0, the whole log; message 1432 is item 3 and asks for lines(3).
constexpr int kFilterItems[] = {1429, 1430, 1431, 1432, 1433, 1434, 1435, 1436, 1467};
constexpr int kMemoPoints = 12, kMemoPointsAfterPrint = 14;
const char* const kTooBig = "Il rapporto richiesto e' troppo grande per le modifiche.";
}  // namespace

// The state is held by reference and written to as late as the destructor, so it must outlive the
// window.
TFormReport::TFormReport(shell::Services& services, const messages::MessageTable& messages,
                         archive::ReportState& state, const archive::ReportSettings& settings, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint),
      m_services(services), m_messages(messages), m_state(state),
      m_settings(settings), m_log(services.folder) {
    setObjectName(QStringLiteral("FormReport"));
    buildControls();
    platform::centreWhenShown(*this);
    // No default or cancel button: Enter in the memo opens its line (below), elsewhere it presses nothing.
    platform::keysAsDesigned(*this);
    // While the window is visible, the view follows the model by itself and keeps its size and
    // position. A minimised window still counts as visible, so new lines do not bring it back up.
    connect(&m_state.lines, &archive::ReportLines::changed, this, [this] {
        if (!isVisible()) showMaximized();
    });
}

// Needed besides hideEvent: if the window is destroyed while shown, the base class hides it when
// this class's hideEvent can no longer run, and the kind would stay set.
TFormReport::~TFormReport() { m_state.kind = ReportKind::None; }

void TFormReport::buildControls() {
    setWindowTitle(m_messages.text(kCaption));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_panelTop = new QFrame(this);
    m_panelTop->setObjectName(QStringLiteral("PanelTop"));
    auto* bar = new QHBoxLayout(m_panelTop);
    // Buttons stand on the bar in the order of these calls.
    const auto toolButton = [&](const char* name, QStyle::StandardPixmap icon, const QString& hint) {
        auto* b = new QToolButton(m_panelTop);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        bar->addWidget(b);
        return b;
    };
    m_print = toolButton("SpeedButtonStampante", QStyle::SP_DialogSaveButton, m_messages.text(kPrintHint));
    m_clipboard = toolButton("SpeedButton1", QStyle::SP_FileDialogContentsView, m_messages.text(kCopyHint));
    m_excel = toolButton("SpeedButtonExcel", QStyle::SP_FileDialogDetailedView, QStringLiteral("report.csv"));
    m_word = toolButton("SpeedButtonWord", QStyle::SP_FileIcon, QStringLiteral("report.doc"));
    m_wizard = toolButton("SpeedButtonBacchetta", QStyle::SP_BrowserReload, QStringLiteral("Wizard"));

    m_cloudReport = new QPushButton(QStringLiteral("Online Reports Services"), m_panelTop);
    m_cloudReport->setObjectName(QStringLiteral("BitBtnCloudReport"));
    // Stays hidden until showCloudReportButton is called, and is hidden again when the window
    // closes or hides.
    m_cloudReport->hide();
    bar->addWidget(m_cloudReport);
    m_renewSim = new QPushButton(m_messages.text(kRenewCaption), m_panelTop);
    m_renewSim->setObjectName(QStringLiteral("BitBtnRinnovaZusim"));
    m_renewSim->hide();
    bar->addWidget(m_renewSim);

    m_logFilter = new QComboBox(m_panelTop);
    m_logFilter->setObjectName(QStringLiteral("ComboBoxLogEventi"));
    for (int n : kFilterItems) m_logFilter->addItem(m_messages.text(n));
    // No filter is chosen at first, so the box does not claim one for lines that came from
    // elsewhere.
    m_logFilter->setCurrentIndex(-1);
    bar->addWidget(m_logFilter);
    bar->addStretch(1);
    layout->addWidget(m_panelTop);

    m_memo = new QListView(this);
    m_memo->setObjectName(QStringLiteral("Memo"));
    m_memo->setModel(&m_state.lines);
    m_memo->setUniformItemSizes(true);  // constant row height: 100,000 rows lay out at once
    m_memo->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_memo->setSelectionMode(QAbstractItemView::SingleSelection);
    m_memo->setWordWrap(false);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    QFont font(QStringLiteral("Lucida Console"));
    font.setStyleHint(QFont::Monospace);
    font.setFixedPitch(true);
    m_memo->setFont(font);
    setMemoPointSize(kMemoPoints);
    // Both filters are needed: key events go to the view itself, mouse presses to its viewport. A
    // filter installed later runs first, so eventFilter sees each event before the view has acted
    // on it.
    m_memo->installEventFilter(this);
    m_memo->viewport()->installEventFilter(this);
    layout->addWidget(m_memo, 1);

    connect(m_print, &QToolButton::clicked, this, &TFormReport::print);
    connect(m_clipboard, &QToolButton::clicked, this, &TFormReport::copyToClipboard);
    connect(m_excel, &QToolButton::clicked, this, &TFormReport::openSpreadsheet);
    connect(m_word, &QToolButton::clicked, this, &TFormReport::openDocument);
    connect(m_wizard, &QToolButton::clicked, this, &TFormReport::wizardRequested);
    connect(m_cloudReport, &QPushButton::clicked, this, &TFormReport::cloudReportRequested);
    connect(m_renewSim, &QPushButton::clicked, this, [this] {
        if (!m_settings.simServiceHomePage.isEmpty()) m_services.urls.open(m_settings.simServiceHomePage);
    });
    // The activated signal comes only from the user's choice, also when the same item is picked
    // again. Setting the index in code does not send it, which is why showEvent calls
    // filterEventLog itself.
    connect(m_logFilter, &QComboBox::activated, this, &TFormReport::filterEventLog);
    // Shown without being maximised (after a download, for instance), it still opens large enough to read.
    resize(1100, 600);
}

void TFormReport::setMemoPointSize(int points) {
    QFont f = m_memo->font();
    f.setPointSize(points);
    m_memo->setFont(f);
}

int TFormReport::currentLine() const {
    const QModelIndex i = m_memo->currentIndex();
    return i.isValid() ? i.row() : -1;
}

// A row outside the list gives an invalid index and leaves the selection as it was.
void TFormReport::selectLine(int k) {
    const QModelIndex i = m_state.lines.index(k, 0);
    if (!i.isValid()) return;
    m_memo->setCurrentIndex(i);
    m_memo->scrollTo(i);
}

// Joins the temporary folder and a file name with forward slashes: C:\tmp and report.csv give
// C:/tmp/report.csv. With no folder set, the bare name is returned, which is relative to the
// current directory.
QString TFormReport::tmpPath(const QString& name) const {
    QString folder = m_settings.localTmpFiles;
    folder.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
    return folder + name;
}

// Printing: the report with a dated footer, then, in the event-log view, the offer to clear the log.
void TFormReport::print() {
    // A report of one line or none is not printed, and the offer to clear the log is skipped too.
    if (m_state.lines.size() <= 1) return;
    const QStringList footer = {QString(55, QLatin1Char('-')),
                                m_messages.text(kPrintedOn) +
                                    m_services.clock.now().toString(QStringLiteral("dd/MM/yyyy hh:mm:ss"))};
    // The footer goes to the printer on a copy of the lines and joins the shown report only once
    // printing has succeeded. A second print therefore carries the first footer as well as its
    // own.
    const auto printed = platform::printLines(m_state.lines.lines() + footer, QStringLiteral("Vireo"),
                                              m_settings.printToPdf);
    if (printed.ok()) {
        m_state.lines.appendLines(footer);
        setMemoPointSize(kMemoPointsAfterPrint);
    } else if (printed.fault() != platform::Fault::Cancelled) {
        m_services.log.logEvent(shell::EventLog::Errors, printed.error().detail);
        m_services.dialogs.messageBox(printed.error().detail, m_messages.text(kErrorCaption), Dialogs::OkOnly,
                                      Dialogs::Critical);
    }
    if (m_state.kind == ReportKind::EventLog) offerEventLogClear();
}

// Both questions must be answered Yes before anything is deleted. If clearing fails, the lines
// stay on screen.
void TFormReport::offerEventLogClear() {
    auto& d = m_services.dialogs;
    if (d.messageBox(m_messages.text(kAskClearLog), m_messages.text(kClearLogCaption), Dialogs::YesNo,
                     Dialogs::Question) != Dialogs::Yes)
        return;
    if (d.messageBox(m_messages.text(kConfirmClearLog), m_messages.text(kConfirmCaption), Dialogs::YesNo,
                     Dialogs::Warning) != Dialogs::Yes)
        return;
    if (!m_log.clear().ok()) {
        d.messageBox(m_messages.text(kLogNotCleared), m_messages.text(kErrorCaption), Dialogs::OkOnly, Dialogs::Critical);
        return;
    }
    // Logged after the clearing, so that the clearing cannot remove its own entry.
    m_services.log.logEvent(shell::EventLog::DataChanges, m_messages.text(kLogCleared));
    d.messageBox(m_messages.text(kLogClearedBox), m_messages.text(kClearLogCaption), Dialogs::OkOnly,
                 Dialogs::Information);
    m_state.lines.clear();
}

// Takes the whole report, not just the selected line, then closes the window, which also ends the
// report: the kind goes back to None.
void TFormReport::copyToClipboard() {
    platform::copyToClipboard(m_state.lines.lines().join(QLatin1Char('\n')));
    m_services.beeper.beep();
    m_services.dialogs.showMessage(m_messages.text(kCopied));
    close();
}

// Unlike openDocument, this writes nothing first: report.csv must already be in the temporary
// folder.
void TFormReport::openSpreadsheet() { m_services.urls.open(tmpPath(QStringLiteral("report.csv"))); }

void TFormReport::openDocument() {
    if (m_state.lines.size() <= 1) return;
    const QString path = tmpPath(QStringLiteral("report.doc"));
    // The file is written anew at each click. After a failed save it is not opened, so an older
    // report.doc is not mistaken for this report.
    if (auto st = m_state.lines.save(path); !st.ok()) {
        m_services.log.logEvent(shell::EventLog::Errors, st.error().detail);
        m_services.dialogs.messageBox(st.error().detail, m_messages.text(kErrorCaption), Dialogs::OkOnly,
                                      Dialogs::Critical);
        return;
    }
    m_services.urls.open(path);
}

// Item 0 is the whole log; higher items are read by their number. A failed read is treated
// differently: for the whole log it gives a message, for a single filter it empties the list.
void TFormReport::filterEventLog(int item) {
    if (item <= 0) {
        auto all = m_log.lines(0);
        if (!all.ok()) {
            // The window keeps what it shows.
            m_services.dialogs.showMessage(QLatin1String(shell::EventLog::kLogFile) + m_messages.text(kNotFound));
            return;
        }
        m_state.lines.setLines(all.value());
        return;
    }
    auto some = m_log.lines(item);
    m_state.lines.setLines(some.ok() ? some.value() : QStringList());
}

// An unrestricted user may always open records; a restricted one needs userKm.
bool TFormReport::mayOpenRecords() const { return !m_settings.restrictedUser || m_settings.userKm; }

// A click below the last line arrives here as -1 and does nothing. The line is made current before
// the signal goes out, so a receiver that asks for the current line gets the clicked one.
void TFormReport::openLineAt(int k) {
    if (!mayOpenRecords() || k < 0) return;
    if (m_state.lines.lineCount() >= archive::ReportLines::kMaxPositions) {
        m_services.dialogs.messageBox(QLatin1String(kTooBig), m_messages.text(kErrorCaption), Dialogs::OkOnly,
                                      Dialogs::Critical);
        return;
    }
    selectLine(k);
    emit recordRequested(k);
}

bool TFormReport::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_memo->viewport() && event->type() == QEvent::MouseButtonPress) {
        const auto* e = static_cast<QMouseEvent*>(event);
        openLineAt(m_memo->indexAt(e->position().toPoint()).row());
    } else if (watched == m_memo && event->type() == QEvent::KeyPress) {
        const auto* e = static_cast<QKeyEvent*>(event);
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
            // The keyboard opens a record under the same user rule as the mouse.
            if (mayOpenRecords() && currentLine() >= 0) emit recordRequested(currentLine());
            return true;
        }
        // Arrow keys carry no text and pass by here; a typed character asks for the record editor
        // to be hidden.
        if (!e->text().isEmpty()) emit recordEditorHideRequested();
    } else if (watched == m_memo && event->type() == QEvent::KeyRelease) {
        const auto* e = static_cast<QKeyEvent*>(event);
        // A held arrow key sends repeated releases. Skipping them means that only the line where
        // the key is let go is opened.
        if (e->isAutoRepeat()) return false;
        // Arrows are handled on release because on the press the view has not yet moved its
        // current line, and the record of the old line would be requested.
        if (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down) {
            if (mayOpenRecords() && currentLine() >= 0) emit recordRequested(currentLine());
        } else if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) {
            emit recordEditorHideRequested();
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormReport::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    const ReportKind kind = m_state.kind;
    m_excel->setVisible(kind == ReportKind::LastData || kind == ReportKind::Archive || kind == ReportKind::Tanks);
    m_logFilter->setVisible(kind == ReportKind::EventLog);
    // A restricted user also needs userModifica to see the button. Whether it can be pressed is a
    // separate matter, set by setWizardEnabled.
    m_wizard->setVisible(m_settings.wizard && !(m_settings.restrictedUser && !m_settings.userModifica));
    // With this setting the event log is fixed to item 1. The box is hidden after the general rule
    // above has shown it, and the lines are replaced while the window already counts as visible,
    // so it is not shown a second time.
    if (m_settings.registroSpagna && kind == ReportKind::EventLog) {
        m_logFilter->setCurrentIndex(1);
        m_logFilter->hide();
        filterEventLog(1);
    }
}

// Drops the modes that belong to the report being closed, so that the next one starts without
// them. A plain hide() does not come through here.
void TFormReport::closeEvent(QCloseEvent* event) {
    m_state.passAveragesMode = false;
    m_state.litresCorrection.reset();
    m_cloudReport->hide();
    m_wizard->setEnabled(false);
    QWidget::closeEvent(event);
}

void TFormReport::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;  // minimised: still the same report
    m_state.kind = ReportKind::None;
    m_cloudReport->hide();
    m_renewSim->hide();
    // Sent last, so receivers already find the kind reset and the extra buttons gone.
    emit hidden();
}


// Closing disables the button, so it must be enabled again for each later report that offers the
// wizard.
void TFormReport::setWizardEnabled(bool on) { m_wizard->setEnabled(on); }
void TFormReport::showCloudReportButton() { m_cloudReport->show(); }
// Lasts for one showing only, because hideEvent hides the button again.
void TFormReport::showSimRenewalButton() { m_renewSim->show(); }
