/*
 * Builds the program's main window in code and joins it to the controller link, the start-up and
 * the close. The constructor creates the controls, gives them their design texts, connects the
 * link's signals, and then creates the panel and wiring objects, which work on the finished
 * window. Afterwards formCreate runs the start-up steps and copies their outcome for the report
 * window. While the program runs, the link objects report through signals that end in the status
 * bar and the message panel. An accepted close asks the whole program to end.
 */
#include "app/TFormComPort.h"

#include "app/AppContext.h"
#include "app/ConcurrentUseWiring.h"
#include "app/CommandPanels.h"
#include "app/HistoryPanel.h"
#include "app/CloudPanelWiring.h"
#include "app/CardEditorPanel.h"
#include "app/ProgrammingCardPanel.h"
#include "app/OnePanelAtATime.h"
#include "app/PassDevicePanel.h"
#include "app/OnlineDownloadWiring.h"
#include "app/ServiceWiring.h"
#include "app/CardDeskWiring.h"
#include "app/MainWindowCaptions.h"
#include "app/UserLevelWiring.h"
#include "link/ControllerDownload.h"
#include "link/SearchModem.h"
#include "link/SetupLink.h"
#include "app/MainWindowControls.h"
#include "app/SettingsUnits.h"
#include "app/windows/Windows.h"
#include "messages/NationalSettings.h"

#include "platform/Clock.h"
#include "platform/SerialPort.h"
#include "platform/WindowKeys.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QFont>
#include <QtGui/QIntValidator>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QListWidget>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <span>
#include <string_view>

using namespace mainWindowControls;

TFormComPort::TFormComPort(app::AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("FormComPort"));
    // Must come first: the texts, the link connections and the wirings below look controls up by
    // object name.
    buildControls();
    applyDesignTexts(*this, app::mainWindowCaptionRows(m_ctx.state().virPassButton, m_ctx.state().editionName));
    connectControllerLink();
    resize(1024, 700);
    m_cardDesk = new app::CardDeskWiring(ctx, *this);
    m_historyPanel = new app::HistoryPanel(ctx, *this);
    m_commandPanels = new app::CommandPanels(ctx, *this);
    m_onlineDownload = new app::OnlineDownloadWiring(ctx, *this);
    m_cloudPanel = new app::CloudPanelWiring(ctx, *this);
    m_service = new app::ServiceWiring(ctx, *this);
    // Created before the two panels further down, which take the editor by reference.
    m_cardEditor = new app::CardEditorPanel(ctx, *this);
    // The card desk exists before the editor, so it gets its way to the editor afterwards, as a
    // callback.
    m_cardDesk->fillCardEditor = [this] { m_cardEditor->fillCardEditor(); };
    new app::ProgrammingCardPanel(ctx, *this, *m_cardEditor);
    new app::PassDevicePanel(ctx, *this, *m_cardEditor);
    // Each row pairs a panel with the buttons that belong to it; PanelVirdesk has two, and the
    // last row has a button but no panel.
    new app::OnePanelAtATime(*this, {{"PanelGiacenze", {"SpeedButtonGiacenza"}},
                                     {"PanelLimita", {"SpeedButtonLimita"}},
                                     {"PanelSblocco", {"SpeedButtonSblocco"}},
                                     {"PanelInserimento", {"SpeedButtonDisabilitazione"}},
                                     {"PanelStorico", {"SpeedButtonStorico"}},
                                     {"PanelVirdesk", {"SpeedButtonVirdesk", "SpeedButtonScaricoDaCarta"}},
                                     // The clock uses the link a controller panel holds, and would release it.
                                     {nullptr, {"SpeedButtonData"}}});
    // The concurrent-use wiring dates from buildControls, when m_onlineDownload did not exist yet,
    // so this callback can be set only now.
    m_concurrentUse->onlineDownload = [this] { m_onlineDownload->speedButtonOrsaPumpsDownloadClick(); };
    // No default or cancel button; Esc never ends the program.
    platform::keysAsDesigned(*this, {.escapeCloses = false});
}

TFormComPort::~TFormComPort() = default;

void TFormComPort::buildControls() {
    auto* central = new QWidget(this);
    setCentralWidget(central);
    auto* outer = new QHBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 6);
    outer->addWidget(buildMainButtons());

    auto* right = new QVBoxLayout;
    right->addWidget(buildTopBar());
    right->addLayout(buildHiddenLists());
    auto* body = new QHBoxLayout;
    body->addWidget(buildCommandPanel());
    // The stretch of 1 gives spare width to the work area; the same factor on the body row below
    // gives it the spare height, so the bars above and under it keep theirs.
    body->addWidget(buildWorkArea(), 1);
    right->addLayout(body, 1);
    right->addWidget(buildMessagePanel());
    outer->addLayout(right, 1);

    buildStatusBar();

    // The concurrent-use check timer: off until the start-up enables it, first tick after one second.
    m_timerCheckEvent = new platform::Timer(m_ctx.services().clock, this);
    m_timerCheckEvent->setObjectName(QStringLiteral("TimerCheckEvent"));
    m_timerCheckEvent->setInterval(1000);
    m_concurrentUse = new app::ConcurrentUseWiring(m_ctx, *this);
    m_userLevel = new app::UserLevelWiring(m_ctx, *this);

    // Points at the context's port; the window does not create it and must not delete it.
    m_comPort = &m_ctx.serialPort();

    // The info, alert-service and help buttons open their boxes, which exist once the entry has created them.
    auto opens = [this](const char* button, auto open) {
        // The result of findChild goes to connect unchecked, so the name must be that of a button
        // already built above.
        connect(findChild<QAbstractButton*>(QLatin1String(button)), &QAbstractButton::clicked, this, open);
    };
    // The box is read from the context at each click, so a click before it exists does nothing.
    // Two buttons share this handler.
    auto showAbout = [this] {
        if (QWidget* about = m_ctx.windows().aboutBox) about->show();
    };
    opens("SpeedButtonVeveInfo", showAbout);
    opens("SpeedButtonKDXinfo", showAbout);
    opens("SpeedButtonTelegram", [this] {
        if (QWidget* pyrvox = m_ctx.windows().aboutPyrvox) pyrvox->show();
    });
    opens("SpeedButtonHelp", [this] {
        if (TFormVirdeskHelp* help = m_ctx.windows().formVirdeskHelp)
            help->showHelpFile(m_ctx.services().folder.find(QStringLiteral("virdesk.rtf")));
    });
}

void TFormComPort::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    // Minimum widths in pixels, in panel order; a longer sample text below can raise them.
    const int widths[kStatusPanels] = {130, 80, 70, 150, 70, 70, 50};
    // The counters' panels are as wide as their texts with large counts.
    const QString samples[kStatusPanels] = {QStringLiteral("Caratteri ricevuti: 0000000"),
                                            QStringLiteral("Errori nel CK: 00000")};
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* panelLabel = new QLabel(bar);
        panelLabel->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        // Only the first two panels have a sample. For the others the text is empty and measures
        // 0, so panel 2 gets the larger of 70 and 0 + 8, which is 70.
        panelLabel->setMinimumWidth(qMax(widths[i], panelLabel->fontMetrics().horizontalAdvance(samples[i]) + 8));
        panelLabel->setFrameShape(QFrame::StyledPanel);
        // The last panel takes what is left, as the original's last panel ran to the window's edge.
        bar->addWidget(panelLabel, i == kStatusPanels - 1 ? 1 : 0);
        m_statusPanels[i] = panelLabel;
    }
    setStatusBar(bar);
}

QString TFormComPort::statusPanelText(int panelNo) const {
    return panelNo >= 0 && panelNo < kStatusPanels ? m_statusPanels[panelNo]->text() : QString();
}

// Also the slot for the status signals of the protocol, the link set-up and the modem search. A
// number outside the panels is ignored, and statusPanelText answers it with an empty string.
void TFormComPort::setStatusPanelText(int panelNo, const QString& text) {
    if (panelNo >= 0 && panelNo < kStatusPanels) m_statusPanels[panelNo]->setText(text);
}

void TFormComPort::closeEvent(QCloseEvent* event) {
    // The user's close: the close-time service check, never on a program end request.
    if (!m_ctx.services().end.requested()) m_service->formClose();
    // The base class may still change whether the event is accepted, so the end is requested only
    // after it, and a refused close leaves the program running.
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) m_ctx.services().end.request();
}

// Takes the characters received since the last call, not a total: with 120 counted so far, 30 more
// show "Caratteri ricevuti: 150".
void TFormComPort::addReceivedChars(int n) {
    m_receivedChars += n;
    setStatusPanelText(0, QStringLiteral("Caratteri ricevuti: %1").arg(m_receivedChars));
}

// Like the character count, n is added to the running total, here shown in panel 1.
void TFormComPort::addChecksumErrors(int n) {
    m_checksumErrors += n;
    setStatusPanelText(1, QStringLiteral("Errori nel CK: %1").arg(m_checksumErrors));
}

// Captions the whole window and notes whether the pass got as far as the averages button, which
// captionAveragesButton asks later.
app::CaptionResult TFormComPort::applyMainWindowTexts() {
    const auto rows = app::mainWindowCaptionRows(m_ctx.state().virPassButton, m_ctx.state().editionName);
    const app::CaptionResult result = app::applyCaptions(*this, rows, m_ctx.messages());
    const auto averages = std::find_if(rows.begin(), rows.end(), [](const app::CaptionRow& row) {
        return std::string_view(row.control) == "BitBtnMedieVirPass";
    });
    // The applied count is read as the number of rows done from the top. With the button's row at
    // index 40, a count of 40 covers rows 0 to 39 and gives false, 41 gives true. A missing row
    // yields the list's size as its index, which a count within the list never exceeds, so that
    // gives false too.
    m_averagesCaptioned = averages - rows.begin() < result.applied;
    return result;
}

void TFormComPort::captionAveragesButton() {
    // If the full pass did not reach this button, its caption is left as it stands.
    if (!m_averagesCaptioned) return;
    const app::CaptionRow row = app::averagesCaptionRow(m_ctx.state().virPassButton, m_ctx.state().editionName);
    // The span makes a list of one out of the local row, so the same routine serves one control as
    // well as all.
    app::applyCaptions(*this, std::span(&row, 1), m_ctx.messages());
}

void TFormComPort::formCreate() {
    // Must run before the copying below, which takes the settings and the user level the steps
    // leave behind.
    runStartup(startupSteps());
    // What the report window reads of the settings and the user level, as the start-up left them.
    archive::ReportSettings& report = m_ctx.reportSettings();
    const shell::ProgramSettings& settings = m_ctx.settings();
    // These are copies: a later change of the settings does not reach the report window through
    // this method.
    report.localTmpFiles = settings.localTmpFiles;
    report.restrictedUser = m_ctx.state().userLevel == QLatin1String("USER");
    // The "SI" choices are off unless the text is exactly that, so an empty setting counts as no.
    report.userKm = settings.userKm == QLatin1String("SI");
    report.userModifica = settings.userModifica == QLatin1String("SI");
    // The other way round: the wizard is on unless the text is exactly "NO", so an empty setting
    // leaves it on.
    report.wizard = settings.wizard != QLatin1String("NO");
    report.registroSpagna = settings.registroSpagna == QLatin1String("SI");
}

// ---- controller link ---------------------------------------------------------------------------------------

QWidget* TFormComPort::buildMessagePanel() {
    m_panelMessaggi = label(this, "PanelMessaggi");
    QFont f = m_panelMessaggi->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.5);
    m_panelMessaggi->setFont(f);
    m_panelMessaggi->setAlignment(Qt::AlignCenter);
    m_panelMessaggi->setFrameShape(QFrame::StyledPanel);
    // Measured after setFont, so it fits the enlarged bold font. The one line plus 12 pixels stay
    // reserved while the panel is empty, so the layout does not jump when a message comes.
    m_panelMessaggi->setMinimumHeight(m_panelMessaggi->fontMetrics().lineSpacing() + 12);
    return m_panelMessaggi;
}

// Needs the finished controls, as the acquisition button is looked up once here and then serves as
// both receiver and sender.
void TFormComPort::connectControllerLink() {
    auto& protocol = m_ctx.protocol();
    auto& download = m_ctx.download();
    const auto showPanel = [this](const QString& text) {
        m_panelMessaggi->setText(text);
        // Paints at once; setText alone only schedules it for the event loop, which may not get a
        // turn soon while a transfer is running.
        m_panelMessaggi->repaint();
    };
    connect(&protocol, &comlink::ControllerProtocol::statusPanel, this, &TFormComPort::setStatusPanelText);
    connect(&protocol, &comlink::ControllerProtocol::messagePanel, this, showPanel);
    connect(&download, &comlink::ControllerDownload::messagePanel, this, showPanel);
    auto* button = findChild<QToolButton*>(QStringLiteral("SpeedButtonAcquisizione"));
    connect(&download, &comlink::ControllerDownload::acquisitionEnabled, button, &QWidget::setEnabled);
    // The device box is looked up at each signal and skipped if absent, unlike the button above.
    connect(&download, &comlink::ControllerDownload::deviceChoiceEnabled, this, [this](bool on) {
        if (auto* device = findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceName"))) device->setEnabled(on);
    });
    connect(button, &QToolButton::clicked, this, &TFormComPort::speedButtonAcquisizioneClick);

    // The link set-up wizard and the modem search start themselves when the link asks for them; their report
    // lines go to the report window and the port they find becomes the device choice and the link choice.
    const auto selectPort = [this](const QString& port) {
        // In a box that is not editable, setCurrentText selects only an entry already in the list;
        // a port missing there leaves the choice unchanged.
        if (auto* device = findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceName"))) device->setCurrentText(port);
    };
    auto& setup = m_ctx.setupLink();
    connect(&setup, &comlink::SetupLink::statusPanel, this, &TFormComPort::setStatusPanelText);
    connect(&setup, &comlink::SetupLink::portSelected, this, selectPort);
    auto& modem = m_ctx.searchModem();
    connect(&modem, &comlink::SearchModem::statusPanel, this, &TFormComPort::setStatusPanelText);
    connect(&modem, &comlink::SearchModem::portSelected, this, selectPort);
}

// Only starts the download: its messages and the enabling of this button and the device box come
// back through the signals joined in connectControllerLink.
void TFormComPort::speedButtonAcquisizioneClick() { m_ctx.download().run(); }
