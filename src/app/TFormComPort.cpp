#include "app/TFormComPort.h"

#include "app/AppContext.h"
#include "app/ConcurrentUseWiring.h"
#include "app/CommandPanels.h"
#include "app/HistoryPanel.h"
#include "app/CloudPanelWiring.h"
#include "app/CardEditorPanel.h"
#include "app/ProgrammingCardPanel.h"
#include "app/PassDevicePanel.h"
#include "app/OnlineDownloadWiring.h"
#include "app/ServiceWiring.h"
#include "app/CardDeskWiring.h"
#include "app/MainWindowCaptions.h"
#include "app/UserLevelWiring.h"
#include "link/ControllerDownload.h"
#include "link/SearchModem.h"
#include "link/SetupLink.h"
#include "app/NamedControl.h"
#include "app/SettingsUnits.h"
#include "app/windows/Windows.h"
#include "cards/CardShow.h"
#include "messages/NationalSettings.h"

#include "platform/Clock.h"
#include "platform/SerialPort.h"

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

namespace {

using app::named;

QToolButton* speedButton(QWidget* parent, const char* name, QStyle::StandardPixmap glyph = QStyle::SP_CustomBase) {
    auto* b = named<QToolButton>(parent, name);
    if (glyph != QStyle::SP_CustomBase) b->setIcon(parent->style()->standardIcon(glyph));
    b->setToolButtonStyle(glyph == QStyle::SP_CustomBase ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(false);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    b->setMinimumHeight(34);
    return b;
}

// A glyph-only button of a tool bar: its hint tells what it does.
QToolButton* glyphButton(QWidget* parent, const char* name, QStyle::StandardPixmap glyph) {
    auto* b = named<QToolButton>(parent, name);
    b->setIcon(parent->style()->standardIcon(glyph));
    b->setIconSize(QSize(24, 24));
    b->setAutoRaise(true);
    return b;
}

QPushButton* bitBtn(QWidget* parent, const char* name, const QString& text = {}) {
    auto* b = named<QPushButton>(parent, name);
    b->setText(text);
    return b;
}

QLabel* label(QWidget* parent, const char* name, const QString& text = {}) {
    auto* l = named<QLabel>(parent, name);
    l->setText(text);
    return l;
}

// The title strip of a work panel.
QLabel* staticText(QWidget* parent, const char* name) {
    auto* l = named<QLabel>(parent, name);
    QFont f = l->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.2);
    l->setFont(f);
    l->setFrameShape(QFrame::StyledPanel);
    l->setAlignment(Qt::AlignCenter);
    l->setMinimumHeight(28);
    return l;
}

QFrame* panel(QWidget* parent, const char* name) {
    auto* p = named<QFrame>(parent, name);
    p->setFrameShape(QFrame::StyledPanel);
    p->setFrameShadow(QFrame::Raised);
    return p;
}

QCheckBox* checkBox(QWidget* parent, const char* name, const QString& text = {}, bool checked = false) {
    auto* c = named<QCheckBox>(parent, name);
    c->setText(text);
    c->setChecked(checked);
    return c;
}

QComboBox* comboBox(QWidget* parent, const char* name, const QStringList& items, bool editable) {
    auto* c = named<QComboBox>(parent, name);
    c->setEditable(editable);
    c->addItems(items);
    c->setMinimumContentsLength(12);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    return c;
}

QStringList blanks(int n) {
    return QStringList(n, QString());
}

QListWidget* listBox(QWidget* parent, const char* name, const QStringList& items, bool checks) {
    auto* l = named<QListWidget>(parent, name);
    for (const QString& text : items) {
        auto* item = new QListWidgetItem(text, l);
        if (checks) item->setCheckState(Qt::Unchecked);
    }
    return l;
}

QPlainTextEdit* memo(QWidget* parent, const char* name) {
    auto* m = named<QPlainTextEdit>(parent, name);
    m->setReadOnly(true);
    m->setLineWrapMode(QPlainTextEdit::NoWrap);
    m->setFixedHeight(m->fontMetrics().lineSpacing() * 6 + 12);
    return m;
}

QLineEdit* maskEdit(QWidget* parent, const char* name, const QString& mask = {}) {
    auto* e = named<QLineEdit>(parent, name);
    if (!mask.isEmpty()) {
        e->setInputMask(mask);
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('9')) * (mask.size() + 2) + 16);
    }
    return e;
}

// A hint without a "|" is tooltip and long hint alike.
void designHint(QWidget* w, const QString& hint) {
    w->setProperty("hint", hint);
    w->setToolTip(hint);
    w->setStatusTip(hint);
}

// Lays widgets out on a grid, row by row, `columns` cells wide.
QGridLayout* grid(QWidget* owner, const QList<QWidget*>& widgets, int columns) {
    auto* g = new QGridLayout(owner);
    for (int i = 0; i < widgets.size(); ++i)
        if (widgets[i]) g->addWidget(widgets[i], i / columns, i % columns);
    return g;
}

// Keeps a covering panel exactly over its host widget (the panel is not part of any layout).
class CoverFilter : public QObject {
public:
    CoverFilter(QWidget* host, QWidget* cover) : QObject(host), m_cover(cover) { host->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Resize || event->type() == QEvent::Show) {
            m_cover->setGeometry(static_cast<QWidget*>(watched)->rect());
            m_cover->raise();
        }
        return false;
    }

private:
    QWidget* m_cover;
};

}  // namespace

TFormComPort::TFormComPort(app::AppContext& ctx, QWidget* parent) : QMainWindow(parent), m_ctx(ctx) {
    setObjectName(QStringLiteral("FormComPort"));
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
    m_cardEditor = new app::CardEditorPanel(ctx, *this);
    m_cardDesk->fillCardEditor = [this] { m_cardEditor->fillCardEditor(); };
    new app::ProgrammingCardPanel(ctx, *this, *m_cardEditor);
    new app::PassDevicePanel(ctx, *this, *m_cardEditor);
    m_concurrentUse->onlineDownload = [this] { m_onlineDownload->speedButtonOrsaPumpsDownloadClick(); };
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

    m_comPort = &m_ctx.serialPort();

    // The info, alert-service and help buttons open their boxes, which exist once the entry has created them.
    auto opens = [this](const char* button, auto open) {
        connect(findChild<QAbstractButton*>(QLatin1String(button)), &QAbstractButton::clicked, this, open);
    };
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

QWidget* TFormComPort::buildTopBar() {
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(glyphButton(bar, "SpeedButtonModem", QStyle::SP_DriveNetIcon));
    auto* hangUp = glyphButton(bar, "SpeedButtonStaccaModem", QStyle::SP_BrowserStop);
    hangUp->hide();
    row->addWidget(hangUp);
    // The minutes of the current modem call.
    auto* minutes = new QLineEdit(QStringLiteral("0"), bar);
    minutes->setObjectName(QStringLiteral("MaskEditConnessione"));
    minutes->setReadOnly(true);
    minutes->setMaximumWidth(minutes->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    minutes->hide();
    row->addWidget(minutes);
    row->addWidget(glyphButton(bar, "SpeedButtonTcpServer", QStyle::SP_ComputerIcon));
    row->addWidget(glyphButton(bar, "SpeedButtonLogFile", QStyle::SP_FileDialogDetailedView));
    row->addWidget(glyphButton(bar, "SpeedButtonLingua", QStyle::SP_FileDialogInfoView));
    row->addWidget(glyphButton(bar, "SpeedButtonZuSim", QStyle::SP_DriveHDIcon));
    auto* telegram = glyphButton(bar, "SpeedButtonTelegram", QStyle::SP_MessageBoxInformation);
    designHint(telegram, QStringLiteral("Telegram\nPyrvox bot"));
    row->addWidget(telegram);
    auto* aiuto = glyphButton(bar, "SpeedButtonAiuto", QStyle::SP_DialogHelpButton);
    designHint(aiuto, QStringLiteral("Help Center"));
    row->addWidget(aiuto);
    row->addWidget(glyphButton(bar, "SpeedButtonHelp", QStyle::SP_TitleBarContextHelpButton));
    row->addStretch(1);
    auto* admin = glyphButton(bar, "SpeedButtonAdmin", QStyle::SP_DialogYesButton);
    designHint(admin, QStringLiteral("Set USER"));
    row->addWidget(admin);
    auto* user = glyphButton(bar, "SpeedButtonUser", QStyle::SP_DialogNoButton);
    designHint(user, QStringLiteral("Set ADMIN"));
    user->hide();
    row->addWidget(user);
    return bar;
}

QWidget* TFormComPort::buildMainButtons() {
    auto* p = panel(this, "PanelBottoniPrincipali");
    auto* col = new QVBoxLayout(p);
    const struct {
        const char* name;
        QStyle::StandardPixmap glyph;
    } buttons[] = {
        {"SpeedButtonSbloccoKmErrati", QStyle::SP_DialogResetButton},
        {"SpeedButtonScaricoDaCarta", QStyle::SP_ArrowDown},
        {"SpeedButtonUltimiDati", QStyle::SP_FileIcon},
        {"SpeedButtonStorico", QStyle::SP_DirIcon},
        {"SpeedButtonAutomezzi", QStyle::SP_FileDialogListView},
        {"SpeedButtonAutisti", QStyle::SP_FileDialogContentsView},
        {"SpeedButtonVirdesk", QStyle::SP_DriveFDIcon},
        {"SpeedButtonCisterne", QStyle::SP_DriveCDIcon},
        {"SpeedButtonManutenzioni", QStyle::SP_BrowserReload},
    };
    for (const auto& b : buttons) {
        auto* button = speedButton(p, b.name, b.glyph);
        button->setMinimumHeight(44);
        col->addWidget(button);
    }
    col->addStretch(1);
    p->setFixedWidth(190);
    return p;
}

QWidget* TFormComPort::buildCommandPanel() {
    auto* p1 = panel(this, "Panel1");
    p1->setFixedWidth(260);
    auto* p1Layout = new QVBoxLayout(p1);
    p1Layout->setContentsMargins(2, 2, 2, 2);
    auto* p6 = panel(p1, "Panel6");
    p1Layout->addWidget(p6);
    auto* col = new QVBoxLayout(p6);

    // The six buttons that talk to the controller directly; PanelNoPc lies exactly over them while another
    // computer holds the receiver role or a download marker is present.
    auto* direct = new QWidget(p6);
    auto* directGrid = new QGridLayout(direct);
    directGrid->setContentsMargins(0, 0, 0, 0);
    const char* directNames[] = {"SpeedButtonAcquisizione", "SpeedButtonData",    "SpeedButtonDisabilitazione",
                                 "SpeedButtonLimita",       "SpeedButtonSblocco", "SpeedButtonGiacenza"};
    for (int i = 0; i < 6; ++i) {
        auto* b = speedButton(direct, directNames[i]);
        b->setMinimumHeight(48);
        directGrid->addWidget(b, i, 0);
    }
    auto* noPc = panel(direct, "PanelNoPc");
    noPc->setAutoFillBackground(true);
    noPc->setStyleSheet(QStringLiteral("#PanelNoPc { background: #c8c8c8; }"));
    noPc->hide();
    new CoverFilter(direct, noPc);
    col->addWidget(direct);

    auto* online = new QHBoxLayout;
    online->addWidget(speedButton(p6, "SpeedButtonVireoOnLine", QStyle::SP_DriveNetIcon));
    auto* veve = glyphButton(p6, "SpeedButtonVeveInfo", QStyle::SP_MessageBoxInformation);
    online->addWidget(veve);
    auto* kdx = glyphButton(p6, "SpeedButtonKDXinfo", QStyle::SP_MessageBoxInformation);
    designHint(kdx, QStringLiteral("Info"));
    kdx->hide();
    online->addWidget(kdx);
    col->addLayout(online);
    auto* orsa = speedButton(p6, "SpeedButtonOrsaPumpsDownload", QStyle::SP_ArrowDown);
    orsa->hide();
    col->addWidget(orsa);

    // The logo area: the brand logo, the Tesk logo, or the edition's name in large type.
    auto* vireo = label(p6, "Vireo", QStringLiteral("Vireo"));
    QFont logo = vireo->font();
    logo.setPointSize(28);
    logo.setBold(true);
    logo.setItalic(true);
    vireo->setFont(logo);
    vireo->setAlignment(Qt::AlignCenter);
    vireo->setStyleSheet(QStringLiteral("color: #1a5fa8;"));
    col->addWidget(vireo);
    auto* tesk = label(p6, "Tesk", QStringLiteral("Tesk"));
    tesk->setFont(logo);
    tesk->setAlignment(Qt::AlignCenter);
    tesk->hide();
    col->addWidget(tesk);
    auto* noImage = label(p6, "NoImage");
    noImage->setFont(logo);
    noImage->setAlignment(Qt::AlignCenter);
    noImage->hide();
    col->addWidget(noImage);

    col->addWidget(buildCloudPanel());
    col->addStretch(1);
    return p1;
}

QWidget* TFormComPort::buildCloudPanel() {
    auto* p = panel(this, "PanelZuBoX");
    auto* g = new QGridLayout(p);
    int r = 0;
    auto* logo = label(p, "ImageLogoZuBoX", QStringLiteral("ZuBoX"));
    logo->setAlignment(Qt::AlignCenter);
    g->addWidget(logo, r++, 0, 1, 2);
    g->addWidget(label(p, "LabelCodiceCliente", QStringLiteral("Codice cliente:")), r, 0);
    auto* code = maskEdit(p, "MaskEditCodVireo");
    code->setReadOnly(true);
    g->addWidget(code, r++, 1);
    g->addWidget(label(p, "LabelUltimoID", QStringLiteral("ID:")), r, 0);
    g->addWidget(maskEdit(p, "DalRecordEdit"), r++, 1);
    auto* fluvex = maskEdit(p, "EditFluvexCM");
    fluvex->hide();
    g->addWidget(fluvex, r++, 1);
    g->addWidget(checkBox(p, "CheckBoxProxy", QStringLiteral("Proxy (auto)"), true), r, 0);
    g->addWidget(bitBtn(p, "BitBtnCkInternet", QStringLiteral("Test")), r++, 1);
    const int proxyRow = r;
    g->addWidget(label(p, "LabelProxyHost", QStringLiteral("Host")), r, 0);
    g->addWidget(maskEdit(p, "ProxyHostEdit"), r++, 1);
    g->addWidget(label(p, "LabelProxyPort", QStringLiteral("Port")), r, 0);
    g->addWidget(maskEdit(p, "ProxyPortEdit"), r++, 1);
    g->addWidget(label(p, "LabelProxyUsername", QStringLiteral("Username")), r, 0);
    g->addWidget(maskEdit(p, "ProxyUsernameEdit"), r++, 1);
    g->addWidget(label(p, "LabelProxyPassword", QStringLiteral("Password")), r, 0);
    auto* proxyPw = maskEdit(p, "ProxyPasswordEdit");
    proxyPw->setEchoMode(QLineEdit::Password);
    g->addWidget(proxyPw, r++, 1);
    // The proxy fields stay disabled until the check box gets the focus, and covered while it is ticked.
    for (const char* name : {"ProxyHostEdit", "ProxyPortEdit", "ProxyUsernameEdit", "ProxyPasswordEdit"})
        p->findChild<QWidget*>(QLatin1String(name))->setEnabled(false);
    auto* cover = panel(p, "PanelNascondiProxy");
    cover->setAutoFillBackground(true);
    g->addWidget(cover, proxyRow, 1, 4, 1);
    cover->raise();

    auto* recupero = label(p, "acURLLabelRecuperoCodici");
    auto* registra = label(p, "acURLLabelRegistraZubox");
    for (QLabel* link : {recupero, registra}) {
        link->setStyleSheet(QStringLiteral("color: blue; text-decoration: underline;"));
        link->setCursor(Qt::PointingHandCursor);
        link->hide();
        g->addWidget(link, r++, 0, 1, 2);
    }

    auto* activate = panel(p, "PanelAttivaZuBox");
    auto* ag = new QGridLayout(activate);
    ag->addWidget(label(activate, "LabelUserZubox", QStringLiteral("Username/e-mail :")), 0, 0);
    ag->addWidget(maskEdit(activate, "EditUserZubox"), 0, 1);
    ag->addWidget(label(activate, "LabelPasswordZubox", QStringLiteral("Password:")), 1, 0);
    auto* pw = maskEdit(activate, "EditPasswordZubox");
    pw->setEchoMode(QLineEdit::Password);
    ag->addWidget(pw, 1, 1);
    ag->addWidget(bitBtn(activate, "ButtonAttivaZubox", QStringLiteral("Attiva")), 2, 1);
    activate->hide();
    g->addWidget(activate, r++, 0, 1, 2);

    auto* orsa = panel(p, "PanelOrsaPumps");
    orsa->setFrameShape(QFrame::NoFrame);
    auto* og = new QVBoxLayout(orsa);
    og->setContentsMargins(0, 0, 0, 0);
    // The equipment firms' logos, drawn as their names in the logo type.
    const std::pair<const char*, const char*> logos[] = {{"ImagePanelOrsa", "Orsa Pumps"}, {"ImageFluvexa", "Fluvexa"}};
    for (const auto& [name, text] : logos) {
        auto* image = label(orsa, name, QLatin1String(text));
        QFont f = image->font();
        f.setPointSize(20);
        f.setBold(true);
        f.setItalic(true);
        image->setFont(f);
        image->setStyleSheet(QStringLiteral("color: #1a5fa8;"));
        image->setAlignment(Qt::AlignCenter);
        image->hide();
        og->addWidget(image);
    }
    orsa->hide();
    g->addWidget(orsa, r++, 0, 1, 2);
    p->hide();
    return p;
}

QWidget* TFormComPort::buildWorkArea() {
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("WorkArea"));
    auto* cell = new QGridLayout(area);
    cell->setContentsMargins(0, 0, 0, 0);
    // The work panels open one at a time from their buttons, all in the same place; each keeps its room while
    // hidden, so the window is always large enough for whichever opens and none needs scrolling.
    for (QWidget* p : {buildPanelGiacenze(), buildPanelLimita(), buildPanelSblocco(), buildPanelInserimento(),
                       buildPanelStorico(), buildPanelVirdesk()}) {
        p->setParent(area);
        QSizePolicy policy = p->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        p->setSizePolicy(policy);
        p->hide();
        cell->addWidget(p, 0, 0, Qt::AlignLeft | Qt::AlignTop);
    }
    cell->setRowStretch(1, 1);
    cell->setColumnStretch(1, 1);
    return area;
}

namespace {

// A work panel of one controller command: title strip, its labelled fields, the instructions memo, its buttons.
// `fields` lays the labels and fields out on the grid it is given.
QFrame* commandPanel(QWidget* parent, const char* name, const char* title,
                     const std::function<void(QFrame*, QGridLayout*)>& fields, const char* memoName,
                     std::initializer_list<const char*> buttons) {
    auto* p = panel(parent, name);
    auto* col = new QVBoxLayout(p);
    col->addWidget(staticText(p, title));
    auto* g = new QGridLayout;
    fields(p, g);
    col->addLayout(g);
    col->addWidget(memo(p, memoName));
    auto* row = new QHBoxLayout;
    for (const char* b : buttons) row->addWidget(bitBtn(p, b));
    col->addLayout(row);
    return p;
}

// A tag or litres field of the command panels: four digit places.
QLineEdit* fourDigitField(QWidget* parent, const char* name) {
    return maskEdit(parent, name, QStringLiteral("0000"));
}

// A stock field: whole litres, wider than the five digit places of old so that a big tank is not cut.
QLineEdit* stockField(QWidget* parent, const char* name, bool readOnly) {
    auto* e = maskEdit(parent, name);
    e->setValidator(new QIntValidator(0, 9999999, e));
    e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('9')) * 9 + 16);
    if (readOnly) {
        e->setReadOnly(true);
        e->setStyleSheet(QStringLiteral("background: #e0e0e0;"));
    }
    return e;
}

}  // namespace

QWidget* TFormComPort::buildPanelGiacenze() {
    const auto fields = [](QFrame* p, QGridLayout* g) {
        g->addWidget(label(p, "Label2"), 0, 0);
        g->addWidget(stockField(p, "MaskEditCist1Read", true), 0, 1);
        g->addWidget(stockField(p, "MaskEditCist1Write", false), 0, 2);
        g->addWidget(label(p, "Label3"), 1, 0);
        g->addWidget(stockField(p, "MaskEditCist2Read", true), 1, 1);
        g->addWidget(stockField(p, "MaskEditCist2Write", false), 1, 2);
    };
    return commandPanel(this, "PanelGiacenze", "StaticText1", fields, "Memo2",
                        {"BitBtnApporto", "BitBtnStorno", "BitBtnGiacenzaAnnulla"});
}

QWidget* TFormComPort::buildPanelLimita() {
    const auto fields = [](QFrame* p, QGridLayout* g) {
        g->addWidget(label(p, "Label7"), 0, 0);
        g->addWidget(fourDigitField(p, "MaskEditLimitaCarta"), 0, 1);
        g->addWidget(label(p, "Label8"), 1, 0);
        g->addWidget(fourDigitField(p, "MaskEditLimitaLitri"), 1, 1);
    };
    return commandPanel(this, "PanelLimita", "StaticText4", fields, "Memo4", {"BitBtnLimita", "BitBtnLimitaAnnulla"});
}

QWidget* TFormComPort::buildPanelSblocco() {
    auto* p = panel(this, "PanelSblocco");
    auto* col = new QVBoxLayout(p);
    col->addWidget(staticText(p, "StaticText3"));
    auto* field = new QHBoxLayout;
    field->addWidget(label(p, "Label5"));
    field->addWidget(fourDigitField(p, "MaskEditSblocco"));
    field->addStretch(1);
    col->addLayout(field);
    col->addWidget(memo(p, "Memo3"));
    auto* g = new QGridLayout;
    g->addWidget(bitBtn(p, "BitBtnSblocco"), 0, 0);
    g->addWidget(bitBtn(p, "BitBtnAnnullaSblocco"), 0, 1);
    g->addWidget(bitBtn(p, "BitBtnSbloccaTutte", QStringLiteral("Toglie blocco km. a tutti")), 1, 0);
    g->addWidget(bitBtn(p, "BitBtnBloccaTutte", QStringLiteral("Imposta Blocco km. a tutti")), 1, 1);
    g->addWidget(bitBtn(p, "BitBtnSbloccaProssimo", QStringLiteral("Toglie blocco al prossimo rifornimento")), 2, 0);
    g->addWidget(bitBtn(p, "BitBtnBloccoStandard", QStringLiteral("Imposta blocco  da parametri sulle carte")), 2, 1);
    g->addWidget(bitBtn(p, "BitBtnCodiceSblocco", QStringLiteral("Calcola codice sblocco")), 3, 0);
    col->addLayout(g);
    return p;
}

QWidget* TFormComPort::buildPanelInserimento() {
    const auto fields = [](QFrame* p, QGridLayout* g) {
        g->addWidget(label(p, "Label4"), 0, 0);
        g->addWidget(fourDigitField(p, "MaskEditNumero"), 0, 1);
        g->addWidget(label(p, "Label6"), 1, 0);
        auto* group = comboBox(p, "ComboBoxDisabilitaGruppo", {}, false);
        group->setMaxVisibleItems(15);
        g->addWidget(group, 1, 1);
    };
    return commandPanel(this, "PanelInserimento", "StaticText2", fields, "Memo1",
                        {"BitBtnDisabilita", "BitBtnRiabilita", "BitBtnDisabilitaAutista", "BitBtnRiabilitaAutista",
                         "BitBtnAnnulla"});
}

QWidget* TFormComPort::buildPanelStorico() {
    auto* p = panel(this, "PanelStorico");
    auto* col = new QVBoxLayout(p);
    col->addWidget(staticText(p, "StaticText5"));

    auto* g = new QGridLayout;
    g->setHorizontalSpacing(8);
    auto* from = named<QDateEdit>(p, "DateTimePickerStoricoDal");
    auto* to = named<QDateEdit>(p, "DateTimePickerStoricoAl");
    for (QDateEdit* d : {from, to}) {
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setDate(m_ctx.services().clock.now().date());
    }
    auto* fromTime = named<QTimeEdit>(p, "DateTimePickerStoricoOraDal");
    fromTime->setTime(QTime(0, 0));
    auto* toTime = named<QTimeEdit>(p, "DateTimePickerStoricoOraAl");
    toTime->setTime(QTime(23, 59, 59));
    for (QTimeEdit* t : {fromTime, toTime}) t->setDisplayFormat(QStringLiteral("HH:mm:ss"));

    auto* periodo = comboBox(p, "ComboBoxPeriodo", blanks(7) << QStringLiteral(" "), true);
    auto* automezzo = comboBox(p, "ComboBoxScegliAutomezzo", {}, true);
    designHint(automezzo, QStringLiteral("Inserire parte della descrizione per filtrare la lista"));
    auto* autista = comboBox(p, "ComboBoxScegliAutista", {}, true);
    designHint(autista, QStringLiteral("Inserire parte del nome per filtrare la lista"));
    auto* filtraAutista = maskEdit(p, "MaskEditFiltraAutista", QStringLiteral("9999"));
    filtraAutista->hide();
    auto* pumps = comboBox(p, "ComboBoxListaPompe", {}, true);
    pumps->hide();  // shown once the pump list is loaded

    // Two columns of label and field; a field cell may hold a row of widgets.
    int r = 0;
    auto add = [&](int column, QWidget* caption, const QList<QWidget*>& fields, int span = 1) {
        if (caption) g->addWidget(caption, r, column * 2);
        auto* cell = new QHBoxLayout;
        for (QWidget* f : fields) cell->addWidget(f, qobject_cast<QComboBox*>(f) ? 1 : 0);
        if (fields.size() > 1 || !qobject_cast<QComboBox*>(fields.front())) cell->addStretch(0);
        g->addLayout(cell, r, column * 2 + 1, 1, span * 2 - 1);
    };
    add(0, label(p, "Label34"), {from, fromTime});
    add(1, label(p, "Label35"), {to, toTime});
    ++r;
    add(0, nullptr, {periodo}, 2);
    ++r;
    add(0, label(p, "Label32"), {maskEdit(p, "MaskEditDalMezzo", QStringLiteral("9999"))});
    add(1, label(p, "Label33"), {maskEdit(p, "MaskEditAlMezzo", QStringLiteral("9999"))});
    ++r;
    add(0, label(p, "Label58"), {automezzo}, 2);
    ++r;
    add(0, label(p, "Label61"), {autista, filtraAutista}, 2);
    ++r;
    add(0, label(p, "Label36"), {comboBox(p, "ComboBoxGruppo", {}, true)});
    add(1, label(p, "Label104"), {comboBox(p, "ComboBoxGruppoAutisti", {}, true)});
    ++r;
    add(0, label(p, "Label12"),
        {maskEdit(p, "MaskEditStoricoPompa", QStringLiteral("99")), label(p, "Label103"),
         maskEdit(p, "MaskEditStoricoPompaA", QStringLiteral("99"))});
    add(1, nullptr,
        {pumps, glyphButton(p, "SpeedButtonModificaListaPompe", QStyle::SP_FileDialogContentsView),
         checkBox(p, "CheckBoxTutteLePompe")});
    ++r;
    add(0, label(p, "Label63"),
        {maskEdit(p, "MaskEditStoricoCommessa", QStringLiteral("999")), comboBox(p, "ComboBoxCommessa", {}, true),
         glyphButton(p, "SpeedButtonModificaListaCommesse", QStyle::SP_FileDialogContentsView)});
    add(1, label(p, "Label64"), {comboBox(p, "ComboBoxFiltraProdotto", blanks(8), false)});
    g->setColumnStretch(1, 1);
    g->setColumnStretch(3, 1);
    col->addLayout(g);

    auto* checks = new QHBoxLayout;
    checks->addWidget(checkBox(p, "CheckBoxSoloTotali"));
    checks->addWidget(checkBox(p, "CheckBoxXfiltro", QStringLiteral("(X):"), true));
    for (const char* hidden : {"CheckBoxCronologici", "CheckBoxMedie", "CheckBoxCaricoescarico", "CheckBoxSalvarif"}) {
        auto* c = checkBox(p, hidden);
        c->hide();
        checks->addWidget(c);
    }
    checks->addStretch(1);
    checks->addWidget(label(p, "Label37"));
    col->addLayout(checks);

    auto* reports = new QGridLayout;
    reports->addWidget(bitBtn(p, "BitBtnCronol"), 0, 0);
    reports->addWidget(bitBtn(p, "BitBtnMedie"), 0, 1);
    reports->addWidget(bitBtn(p, "BitBtnCaricoescarico"), 0, 2);
    reports->addWidget(bitBtn(p, "BitBtnMedieVirPass"), 0, 3);
    reports->addWidget(bitBtn(p, "ButtonRifornimentiEsterni"), 1, 0);
    auto* importa = bitBtn(p, "ButtonImportaRifEsterni");
    designHint(importa, QStringLiteral("Importa rifornimenti esterni da altri tracciati"));
    importa->hide();
    reports->addWidget(importa, 1, 1);
    auto* files = new QHBoxLayout;
    files->addWidget(speedButton(p, "SpeedButtonImportaDati", QStyle::SP_DialogOpenButton));
    files->addWidget(speedButton(p, "SpeedButtonEsportaDati", QStyle::SP_TrashIcon));
    reports->addLayout(files, 1, 2);
    reports->addWidget(bitBtn(p, "BitBtnStoricoAnnulla"), 1, 3);
    col->addLayout(reports);

    auto* daily = panel(p, "PanelCaricoescarico");
    auto* dg = new QGridLayout(daily);
    dg->addWidget(staticText(daily, "StaticText7"), 0, 0, 1, 3);
    dg->addWidget(label(daily, "Label14"), 1, 0);
    dg->addWidget(maskEdit(daily, "MaskEditPompacaricoescarico", QStringLiteral("99")), 1, 1);
    dg->addWidget(label(daily, "Label41"), 2, 0);
    auto* total = maskEdit(daily, "MaskEditTotIniziale", QStringLiteral("99999999"));
    total->setText(QStringLiteral("00000000"));
    dg->addWidget(total, 2, 1);
    dg->addWidget(label(daily, "LabelData"), 2, 2);
    dg->addWidget(bitBtn(daily, "BitBtnCaricoescaricook", QStringLiteral("OK")), 1, 3);
    dg->addWidget(bitBtn(daily, "BitBtnCaricoescaricoAnnulla"), 2, 3);
    daily->hide();
    col->addWidget(daily);
    return p;
}

namespace {

// The card editor shows each field twice: the card as read (disabled, name ending in "Read") and the card as edited
// (name ending in "Write"). `mask` is the edited field's input mask; the digits are optional and show a blank.
struct Twin {
    QLineEdit* read;
    QLineEdit* write;
};

Twin twinEdits(QWidget* parent, const QString& base, const QString& mask) {
    const QByteArray readName = (base + QStringLiteral("Read")).toLatin1();
    const QByteArray writeName = (base + QStringLiteral("Write")).toLatin1();
    Twin t{maskEdit(parent, readName.constData()), maskEdit(parent, writeName.constData(), mask + QStringLiteral("; "))};
    t.read->setEnabled(false);
    t.read->setFixedWidth(t.write->maximumWidth());
    t.write->setFixedWidth(t.write->maximumWidth());
    return t;
}

// A row of a card page: its label, then the read and the edited field.
void twinRow(QGridLayout* g, int row, int column, QLabel* caption, const Twin& t) {
    if (caption) g->addWidget(caption, row, column);
    g->addWidget(t.read, row, column + 1);
    g->addWidget(t.write, row, column + 2);
}

// A read-only value of a card, shown only.
QLineEdit* shownField(QWidget* parent, const char* name) {
    auto* e = maskEdit(parent, name);
    e->setReadOnly(true);
    e->setMinimumWidth(70);
    return e;
}

QCheckBox* readBox(QWidget* parent, const char* name, const QString& text = {}) {
    auto* c = checkBox(parent, name, text);
    c->setEnabled(false);
    return c;
}

}  // namespace

QWidget* TFormComPort::buildPanelVirdesk() {
    auto* p = panel(this, "PanelVirdesk");
    auto* col = new QVBoxLayout(p);

    // The header every card kind shares: one column a field, the card as read above the card as edited.
    auto* head = new QGridLayout;
    head->addWidget(label(p, "Label1"), 0, 0);
    head->addWidget(label(p, "Label9"), 0, 1);
    head->addWidget(label(p, "Label10"), 0, 2);
    head->addWidget(label(p, "Label15"), 0, 3);
    const Twin customer = twinEdits(p, QStringLiteral("MaskEditCodiceMacchina"), QStringLiteral("00000"));
    const Twin number = twinEdits(p, QStringLiteral("MaskEditNumeroCarta"), QStringLiteral("0000"));
    customer.write->setReadOnly(true);
    head->addWidget(customer.read, 1, 0);
    head->addWidget(customer.write, 2, 0);
    head->addWidget(number.read, 1, 1);
    head->addWidget(number.write, 2, 1);
    auto* kindRead = comboBox(p, "ComboBoxTipoCartaRead", blanks(5), false);
    auto* stateRead = comboBox(p, "ComboBoxStatoRead", blanks(4), false);
    kindRead->setEnabled(false);
    stateRead->setEnabled(false);
    head->addWidget(kindRead, 1, 2);
    head->addWidget(comboBox(p, "ComboBoxTipoCartaWrite", blanks(5), false), 2, 2);
    head->addWidget(stateRead, 1, 3);
    head->addWidget(comboBox(p, "ComboBoxStatoWrite", blanks(4), false), 2, 3);
    auto* uid = maskEdit(p, "LabelUID");
    uid->setReadOnly(true);
    uid->hide();
    head->addWidget(label(p, "LabelUIDscritta", QStringLiteral("UID")), 0, 4);
    head->addWidget(uid, 1, 4);
    head->addWidget(bitBtn(p, "SpeedButtonUID", QStringLiteral("UID num")), 2, 4);
    auto* marks = new QHBoxLayout;
    auto* idValid = readBox(p, "CheckBoxIdValido");
    auto* ck = readBox(p, "CheckBoxCK");
    auto* zuPass = checkBox(p, "CheckBoxZuPass", QStringLiteral("zuPass"));
    zuPass->setEnabled(false);
    auto* backup = checkBox(p, "CheckBox1", QStringLiteral("BackUp"));
    backup->hide();
    for (QWidget* w : {static_cast<QWidget*>(idValid), static_cast<QWidget*>(ck), static_cast<QWidget*>(zuPass),
                       static_cast<QWidget*>(backup)})
        marks->addWidget(w);
    marks->addStretch(1);
    auto* qr = bitBtn(p, "ButtonQRcode", QStringLiteral("VirQRcode"));
    qr->hide();
    marks->addWidget(qr);
    head->addLayout(marks, 3, 0, 1, 5);
    for (int c = 0; c < 4; ++c) head->setColumnStretch(c, 1);
    col->addLayout(head);

    auto* buttons = new QGridLayout;
    const char* names[] = {"ButtonLeggiCarta", "ButtonScriviCarta", "ButtonScriviContinua",
                           "ButtonCarica",     "ButtonSalva",       "BitBtnVirdeskEsci"};
    for (int i = 0; i < 6; ++i) buttons->addWidget(bitBtn(p, names[i]), 0, i);
    col->addLayout(buttons);

    // One card kind's page at a time, all in one place; the vehicle card's page is the design's. The disabled
    // cards' list opens over the programming card's page, which holds its button, and closes with its OK.
    auto* pages = new QGridLayout;
    for (QWidget* page : {buildPanelAutomezzi(), buildPanelAutisti(), buildPanelScaricoDati(), buildPanelProg800(),
                          buildPanelDisabilitaAutomezzi(), buildPanelPreselezione()}) {
        page->setParent(p);
        page->setVisible(page->objectName() == QLatin1String("PanelAutomezzi"));
        page->setAutoFillBackground(true);
        pages->addWidget(page, 0, 0);
    }
    col->addLayout(pages);
    QWidget* reading = buildPanelLetturaCarta();
    reading->setParent(p);
    reading->hide();
    col->addWidget(reading);
    return p;
}

QWidget* TFormComPort::buildPanelAutomezzi() {
    auto* p = panel(this, "PanelAutomezzi");
    auto* g = new QGridLayout(p);
    twinRow(g, 0, 0, label(p, "Label11"), twinEdits(p, QStringLiteral("MaskEditNumeroAutomezzo"), QStringLiteral("0000")));
    twinRow(g, 0, 3, label(p, "Label16"), twinEdits(p, QStringLiteral("MaskEditLitriMax"), QStringLiteral("0000")));

    // The functions row spans the page, so the two lists with long unit names fit beside their options.
    auto* functions = new QHBoxLayout;
    functions->addWidget(label(p, "Label13"), 0, Qt::AlignTop);
    auto* read = listBox(p, "CheckListBoxFunzioniRead", blanks(7), true);
    auto* write = listBox(p, "CheckListBoxFunzioniWrite", blanks(7), true);
    read->setEnabled(false);
    // As wide as the longest function name with the longest unit names, beside its check box.
    for (QListWidget* l : {read, write}) {
        l->setFixedHeight(l->sizeHintForRow(0) * 7 + 8);
        int widest = 0;
        for (const char* text : {"Richiesta  Kilometres", "Limitazione Litres periodo", "Limitazione Gallon periodo",
                                 "Limitazione Quarts periodo"})
            widest = qMax(widest, l->fontMetrics().horizontalAdvance(QLatin1String(text)));
        l->setMinimumWidth(widest + 48);
    }
    functions->addWidget(read);
    functions->addWidget(write);
    auto* options = new QGridLayout;
    // The decreasing litre limit and the secret code sit beside the functions that turn them on.
    const Twin limit = twinEdits(p, QStringLiteral("MaskEditLimita"), QStringLiteral("0000.00"));
    const Twin secret = twinEdits(p, QStringLiteral("MaskEditCodice"), QStringLiteral("0000"));
    options->addWidget(limit.read, 0, 0);
    options->addWidget(limit.write, 0, 1);
    options->addWidget(secret.read, 1, 0);
    options->addWidget(secret.write, 1, 1);
    options->addWidget(readBox(p, "CheckBoxPresDaTastRead"), 2, 0);
    options->addWidget(checkBox(p, "CheckBoxPresDaTastWrite"), 2, 1);
    options->setRowStretch(3, 1);
    functions->addLayout(options);
    g->addLayout(functions, 1, 0, 1, 6);
    g->addWidget(readBox(p, "CheckBoxBloccoRead"), 2, 0, Qt::AlignRight);
    g->addWidget(checkBox(p, "CheckBoxBloccoWrite"), 2, 1, 1, 5);

    auto* km = panel(p, "PanelChilometri");
    auto* kg = new QGridLayout(km);
    const struct {
        const char* label;
        const char* base;
        const char* mask;
    } kmRows[] = {{"Label17", "MaskEditKmUltimo", "000000"},
                  {"Label18", "MaskEditAutonomia", "0000"},
                  {"Label19", "MaskEditMinKm", "0000"},
                  {"Label20", "MaskEditConsumoDa", "00.0"},
                  {"Label21", "MaskEditConsumoA", "00.0"}};
    int r = 0;
    for (const auto& row : kmRows)
        twinRow(kg, r++, 0, label(km, row.label), twinEdits(km, QLatin1String(row.base), QLatin1String(row.mask)));
    g->addWidget(km, 3, 0, 1, 3);
    auto* limits = panel(p, "PanelLimitazioni");
    auto* lg = new QGridLayout(limits);
    lg->addWidget(label(limits, "Label22"), 0, 0, 1, 3);
    const struct {
        const char* label;
        const char* base;
    } limitRows[] = {{"Label23", "MaskEditProdotto"}, {"Label24", "MaskEditPompa"}, {"Label25", "MaskEditSocieta"}};
    r = 1;
    for (const auto& row : limitRows)
        twinRow(lg, r++, 0, label(limits, row.label), twinEdits(limits, QLatin1String(row.base), QStringLiteral("00")));
    lg->setRowStretch(r, 1);
    g->addWidget(limits, 3, 3, 1, 3);
    return p;
}

QWidget* TFormComPort::buildPanelAutisti() {
    auto* p = panel(this, "PanelAutisti");
    auto* g = new QGridLayout(p);
    auto* numbers = new QHBoxLayout;
    const Twin driver = twinEdits(p, QStringLiteral("MaskEditNumeroAutista"), QStringLiteral("0000"));
    const Twin secret = twinEdits(p, QStringLiteral("MaskEditCodiceAutista"), QStringLiteral("0000"));
    numbers->addWidget(driver.read);
    numbers->addWidget(driver.write);
    numbers->addSpacing(24);
    numbers->addWidget(secret.read);
    numbers->addWidget(secret.write);
    numbers->addStretch(1);
    g->addWidget(label(p, "Label26"), 0, 0);
    g->addLayout(numbers, 0, 1, 1, 4);
    g->addWidget(label(p, "Label27"), 1, 0, Qt::AlignTop);
    auto* functions = new QHBoxLayout;
    auto* read = listBox(p, "CheckListBoxFunzioniAutistaRead", blanks(3), true);
    auto* write = listBox(p, "CheckListBoxFunzioniAutistaWrite", blanks(3), true);
    read->setEnabled(false);
    for (QListWidget* l : {read, write}) {
        l->setFixedHeight(l->sizeHintForRow(0) * 3 + 8);
        l->setMinimumWidth(220);
        functions->addWidget(l);
    }
    functions->addStretch(1);
    g->addLayout(functions, 1, 1, 1, 4);
    QStringList pumps;
    for (int n = 1; n <= 99; ++n) pumps << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    pumps << QStringLiteral("ON");
    auto* pumpList = listBox(p, "CheckListBoxPompeAutista", pumps, true);
    pumpList->setFlow(QListView::TopToBottom);
    pumpList->setWrapping(true);
    pumpList->setFixedHeight(pumpList->sizeHintForRow(0) * 5 + 24);
    pumpList->hide();
    g->addWidget(pumpList, 2, 0, 1, 5);

    // What the pass device left on the card: label and value, three pairs a row. The rows of this page, the
    // tallest of the card's pages, stand close together so it fits a laptop screen.
    g->setVerticalSpacing(2);
    auto* pass = new QWidget(p);
    auto* pg = new QGridLayout(pass);
    pg->setContentsMargins(0, 0, 0, 0);
    pg->setVerticalSpacing(2);
    const struct {
        const char* label;
        const char* labelText;
        const char* field;
        const char* hint;
    } passRows[] = {
        {"Label73", nullptr, "MaskEditVpUltimaAbilitazione", "Data e ora dell'abilitazione"},
        {"Label74", nullptr, "MaskEditVpNumMezzo", nullptr},
        {"LabelVpNumero", "nVP:", "MaskEditVpNumVirpass", nullptr},
        {"LabelVpCm", "cm:", "MaskEditVPCodMac", nullptr},
        {"Label76", nullptr, "MaskEditVpContaMetri", nullptr},
        {"Label77", nullptr, "MaskEditVpContaMinuti", nullptr},
        {"Label79", nullptr, "MaskEditVpFermo", nullptr},
        {"Label80", nullptr, "MaskEditVpSalita", nullptr},
        {"Label81", nullptr, "MaskEditVpDiscesa", nullptr},
        {"Label82", nullptr, "MaskEditVpMetriUltimoRif", "Km alla precedente abilitazione"},
        {"Label83", nullptr, "MaskEditVpMinUltimoRif", "Ore alla precedente abilitazione"},
        {"Label84", nullptr, "MaskEditVPLivAb", nullptr},
        {"Label100", nullptr, "MaskEditVpMediaAcc", nullptr},
        {"Label78", nullptr, "MaskEditVpDestPiuDistante", "Posizione piu' distante raggiunta dalla partenza"},
    };
    int i = 0;
    for (const auto& row : passRows) {
        auto* e = shownField(pass, row.field);
        if (row.hint) designHint(e, QString::fromUtf8(row.hint));
        // The date and time and the farthest place show whole.
        if (e->objectName() == QLatin1String("MaskEditVpUltimaAbilitazione"))
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00/00/00 00:00:00")) + 16);
        if (e->objectName() == QLatin1String("MaskEditVpDestPiuDistante"))
            e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1String(cards::kFarthestUnknown)) + 16);
        pg->addWidget(label(pass, row.label, row.labelText ? QString::fromUtf8(row.labelText) : QString()), i / 3,
                      (i % 3) * 2);
        pg->addWidget(e, i / 3, (i % 3) * 2 + 1);
        ++i;
    }
    auto* route = maskEdit(pass, "MaskEditVpUltimaPos");
    designHint(route, QStringLiteral("Coordinate GPS al momento dell'abilitazione"));
    route->hide();
    auto* rifo = checkBox(pass, "CheckBoxVPRifoAbilitato");
    rifo->setEnabled(false);
    designHint(rifo, QStringLiteral("Rifronimento abilitato dall'virpass"));
    auto* azzera = bitBtn(pass, "ButtonAzzeraUltimoRif");
    designHint(azzera, QStringLiteral("Azzera i parametri precedenti per sbloccare il rifornimento"));
    auto* sb1 = glyphButton(pass, "SpeedButton1", QStyle::SP_FileDialogInfoView);
    designHint(sb1, QStringLiteral("Visualizza parametri Mezzo dell'virpass."));
    auto* sb2 = glyphButton(pass, "SpeedButton2", QStyle::SP_DirLinkIcon);
    designHint(sb2, QStringLiteral("Guarda sulla mappa il percorso piu' breve per raggiungere la posizione"));
    auto* tools = new QHBoxLayout;
    for (QWidget* w : {static_cast<QWidget*>(rifo), static_cast<QWidget*>(azzera), static_cast<QWidget*>(sb1),
                       static_cast<QWidget*>(sb2), static_cast<QWidget*>(route)})
        tools->addWidget(w);
    tools->addStretch(1);
    pg->addLayout(tools, i / 3, (i % 3) * 2, 1, 6 - (i % 3) * 2);
    for (int c = 1; c < 6; c += 2) pg->setColumnStretch(c, 1);
    g->addWidget(pass, 3, 0, 1, 5);

    // The pass device's parameters: label and value, two pairs a row (the labels are long).
    auto* par = panel(p, "PanelVirpassPar");
    auto* vg = new QGridLayout(par);
    vg->setContentsMargins(6, 4, 6, 4);
    vg->setVerticalSpacing(2);
    const struct {
        const char* label;
        const char* labelText;
        const char* field;
    } parRows[] = {
        {"Label87", nullptr, "MaskEditVpTIMEOUTPOS"},    {"Label88", nullptr, "MaskEditVpMINOREKMORA"},
        {"Label89", nullptr, "MaskEditVpMAGGIOREKMORA"}, {"Label90", nullptr, "MaskEditVpNUMMINSAT"},
        {"Label91", nullptr, "MaskEditVpSECMIN"},        {"Label92", nullptr, "MaskEditVpMAXDISTANZA"},
        {"Label93", nullptr, "MaskEditVpMOVIMENTO"},     {"Label94", nullptr, "MaskEditVpTEMPOERRATO"},
        {"LabelVpSD", "SD:", nullptr},                   {"LabelVpFirm", "Firm:", "MaskEditVpFirmware"},
    };
    i = 0;
    for (const auto& row : parRows) {
        QWidget* value = row.field ? static_cast<QWidget*>(shownField(par, row.field))
                                   : static_cast<QWidget*>(readBox(par, "CheckBoxVpSD"));
        vg->addWidget(label(par, row.label, row.labelText ? QString::fromUtf8(row.labelText) : QString()), i / 2,
                      (i % 2) * 2);
        vg->addWidget(value, i / 2, (i % 2) * 2 + 1);
        ++i;
    }
    int row = (i + 1) / 2;
    // The speed limits: V1 <= V2 <= V3, then the greatest speed.
    vg->addWidget(label(par, "Label95"), row, 0);
    auto* speeds = new QHBoxLayout;
    for (const char* name : {"MaskEditVpV1", "MaskEditVpV2", "MaskEditVpV3"}) speeds->addWidget(shownField(par, name));
    vg->addLayout(speeds, row, 1);
    vg->addWidget(label(par, "Label96"), row, 2);
    vg->addWidget(shownField(par, "MaskEditVpVMAX"), row++, 3);
    vg->addWidget(label(par, "Label86"), row, 0);
    auto* percorso = comboBox(par, "ComboBoxTipoPercorso",
                              {QStringLiteral("AUTOMATICO"), QStringLiteral("SOLO CITTA'"),
                               QStringLiteral("AUTOSTRADALE"), QStringLiteral("CAVA/CANTIERE")},
                              false);
    percorso->setEnabled(false);
    vg->addWidget(percorso, row, 1);
    vg->addWidget(label(par, "Label97"), row, 2);
    auto* logs = new QHBoxLayout;
    auto* debug = shownField(par, "MaskEditVpDebug");
    debug->hide();
    logs->addWidget(debug);
    logs->addWidget(glyphButton(par, "SpeedButtonAdLog", QStyle::SP_FileDialogDetailedView));
    logs->addStretch(1);
    vg->addLayout(logs, row++, 3);
    auto* logList = listBox(par, "CheckListBoxLog", blanks(4), true);
    logList->setEnabled(false);
    logList->setFixedHeight(logList->sizeHintForRow(0) * 4 + 8);
    logList->hide();
    auto* closeLog = bitBtn(par, "ButtonChiudiLog");
    closeLog->hide();
    vg->addWidget(logList, row, 2, 1, 2);
    vg->addWidget(closeLog, row + 1, 3);
    auto* boxes = new QHBoxLayout;
    boxes->addWidget(checkBox(par, "CheckBoxVpProgPerc", QStringLiteral("Riprog.Dati Perc.")));
    boxes->addWidget(checkBox(par, "CheckBoxVpProgParam", QStringLiteral("Riprog,Param.")));
    boxes->addWidget(bitBtn(par, "ButtonVpEdit", QStringLiteral("EDIT")));
    boxes->addStretch(1);
    vg->addLayout(boxes, row, 0, 1, 2);
    vg->setColumnStretch(1, 1);
    vg->setColumnStretch(3, 1);
    g->addWidget(par, 4, 0, 1, 5);
    return p;
}

QWidget* TFormComPort::buildPanelScaricoDati() {
    auto* p = panel(this, "PanelScaricoDati");
    auto* g = new QGridLayout(p);
    QStringList messages = blanks(9);
    messages << QStringLiteral("KeMate OK") << QStringLiteral("KeMate3 OK") << QStringLiteral("KeMate3 OK");
    auto* messageRead = comboBox(p, "ComboBoxMessaggiRead", messages, false);
    messageRead->setEnabled(false);
    g->addWidget(label(p, "Label28"), 0, 0);
    g->addWidget(messageRead, 0, 1, 1, 2);
    g->addWidget(comboBox(p, "ComboBoxMessaggiWrite", messages, false), 0, 3, 1, 2);
    g->addWidget(label(p, "Label29"), 1, 0);
    g->addWidget(shownField(p, "MaskEditDataUltimoScaricoRead"), 1, 1, 1, 2);
    // Pulses per litre of each pump: whole part and hundredths, as read and as edited.
    const auto factor = [&](int row, const char* caption, const char* n) {
        g->addWidget(label(p, caption), row, 0);
        const QByteArray intRead = QByteArray("MaskEditImpInt") + n + "read";
        const QByteArray decRead = QByteArray("MaskEditImpDec") + n + "read";
        const QByteArray intWrite = QByteArray("MaskEditImpInt") + n + "write";
        const QByteArray decWrite = QByteArray("MaskEditImpDec") + n + "write";
        auto* ir = maskEdit(p, intRead.constData());
        auto* dr = maskEdit(p, decRead.constData());
        ir->setEnabled(false);
        dr->setEnabled(false);
        g->addWidget(ir, row, 1);
        g->addWidget(dr, row, 2);
        g->addWidget(maskEdit(p, intWrite.constData(), QStringLiteral("000; ")), row, 3);
        g->addWidget(maskEdit(p, decWrite.constData(), QStringLiteral("00; ")), row, 4);
    };
    factor(2, "Label60", "1");
    factor(3, "Label59", "2");
    g->addWidget(label(p, "Label30"), 4, 0);
    g->addWidget(shownField(p, "MaskEditNumeroErog1"), 4, 1);
    g->addWidget(label(p, "Label31"), 4, 2);
    g->addWidget(shownField(p, "MaskEditNumeroErog2"), 4, 3);
    g->addWidget(label(p, "Label38"), 5, 0);
    g->addWidget(shownField(p, "MaskEditTotal1"), 5, 1, 1, 2);
    g->addWidget(shownField(p, "MaskEditTotal2"), 5, 3, 1, 2);
    g->addWidget(label(p, "Label39"), 6, 0);
    g->addWidget(shownField(p, "MaskEditGiac1"), 6, 1, 1, 2);
    g->addWidget(label(p, "Label40"), 7, 0);
    g->addWidget(shownField(p, "MaskEditGiac2"), 7, 3, 1, 2);
    auto* download = bitBtn(p, "BitBtnScaricoDati");
    download->hide();
    g->addWidget(download, 8, 3, 1, 2);
    g->setColumnStretch(5, 1);
    return p;
}

QWidget* TFormComPort::buildPanelProg800() {
    auto* p = panel(this, "PanelProg800");
    auto* col = new QHBoxLayout(p);
    auto* left = new QVBoxLayout;

    // The pump's own settings (the part the first cover panel hides).
    auto* pump = new QWidget(p);
    auto* pg = new QGridLayout(pump);
    pg->setContentsMargins(0, 0, 0, 0);
    pg->addWidget(label(pump, "Label45"), 0, 0);
    pg->addWidget(shownField(pump, "MaskEdit800codmac"), 0, 1);
    const struct {
        const char* label;
        const char* base;
        const char* mask;
    } rows[] = {{"Label44", "MaskEdit800NumPompa", "00"},
                {"Label42", "MaskEdit800SeconRif", "000"},
                {"Label46", "MaskEdit800FineRif", "000"}};
    int r = 1;
    for (const auto& row : rows) {
        const Twin t = twinEdits(pump, QLatin1String(row.base), QLatin1String(row.mask));
        t.write->setEnabled(false);  // the reserved-field code opens them
        twinRow(pg, r++, 0, label(pump, row.label), t);
    }
    pg->addWidget(label(pump, "Label43"), r, 0);
    const Twin high = twinEdits(pump, QStringLiteral("MaskEdit800NumImpH"), QStringLiteral("000"));
    const Twin low = twinEdits(pump, QStringLiteral("MaskEdit800NumImpL"), QStringLiteral("0"));
    high.write->setEnabled(false);
    low.write->setEnabled(false);
    auto* pulsesRead = new QHBoxLayout;
    pulsesRead->addWidget(high.read);
    pulsesRead->addWidget(label(pump, "LabelVirgola1", QStringLiteral(",")));
    pulsesRead->addWidget(low.read);
    auto* pulsesWrite = new QHBoxLayout;
    pulsesWrite->addWidget(high.write);
    pulsesWrite->addWidget(label(pump, "LabelVirgola2", QStringLiteral(",")));
    pulsesWrite->addWidget(low.write);
    auto* calibrate = glyphButton(pump, "SpeedButtonHelpImp", QStyle::SP_MessageBoxQuestion);
    calibrate->setEnabled(false);
    pulsesWrite->addWidget(calibrate);
    pg->addLayout(pulsesRead, r, 1);
    pg->addLayout(pulsesWrite, r++, 2);
    auto* nozzle = label(pump, "Label47");
    auto* nozzleRead = readBox(pump, "CheckBox800ContattoPistolaRead");
    auto* nozzleWrite = checkBox(pump, "CheckBox800ContattoPistolaWrite");
    for (QWidget* w : {static_cast<QWidget*>(nozzle), static_cast<QWidget*>(nozzleRead),
                       static_cast<QWidget*>(nozzleWrite)})
        w->hide();
    pg->addWidget(nozzle, r, 0);
    pg->addWidget(nozzleRead, r, 1);
    pg->addWidget(nozzleWrite, r++, 2);
    pg->addWidget(label(pump, "Label48"), r, 0);
    pg->addWidget(readBox(pump, "CheckBox800SondaRead"), r, 1);
    pg->addWidget(checkBox(pump, "CheckBox800SondaWrite"), r++, 2);
    pg->addWidget(label(pump, "Label57"), r, 0);
    auto* pw = maskEdit(pump, "MaskEdit800Pw");
    // Six characters are the code; a seventh must still be typed to lock the fields again.
    pw->setMaxLength(12);
    pw->setMaximumWidth(pw->fontMetrics().horizontalAdvance(QStringLiteral("99999999")) + 16);
    pw->setEchoMode(QLineEdit::Password);
    pg->addWidget(pw, r++, 1, 1, 2);
    left->addWidget(pump);
    auto* cover1 = panel(pump, "PanelCopri1Prog800");
    new CoverFilter(pump, cover1);
    cover1->hide();

    // The one-shot corrections of totaliser and stock, and the clock (the part the second cover panel hides).
    auto* amounts = new QWidget(p);
    auto* ag = new QGridLayout(amounts);
    ag->setContentsMargins(0, 0, 0, 0);
    const struct {
        const char* label;
        const char* box;
        const char* field;
        const char* mask;
    } amountRows[] = {{"Label54", "CheckBox800AggiornaTot", "MaskEdit800Tot", "00000000.00"},
                      {"Label55", "CheckBox800Storno", "MaskEdit800Storno", "000000.00"},
                      {"Label56", "CheckBox800Apporto", "MaskEdit800Apporto", "000000"}};
    r = 0;
    for (const auto& row : amountRows) {
        ag->addWidget(checkBox(amounts, row.box), r, 0);
        ag->addWidget(label(amounts, row.label), r, 1);
        ag->addWidget(maskEdit(amounts, row.field, QLatin1String(row.mask)), r++, 2);
    }
    auto* clock = new QHBoxLayout;
    clock->addWidget(checkBox(amounts, "CheckBox800Orologio"));
    auto* date = named<QDateTimeEdit>(amounts, "DateTimePickerDataVireo");
    date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    auto* time = named<QDateTimeEdit>(amounts, "DateTimePickerOraVireo");
    time->setDisplayFormat(QStringLiteral("HH:mm"));
    clock->addWidget(date);
    clock->addWidget(time);
    clock->addStretch(1);
    ag->addLayout(clock, r++, 0, 1, 3);
    left->addWidget(amounts);
    auto* cover2 = panel(amounts, "PanelCopri2Prog800");
    new CoverFilter(amounts, cover2);
    cover2->hide();

    // The calibration: both amounts on one row, so the page with it open still fits a laptop screen.
    auto* calc = panel(p, "PanelCalcolaImp");
    auto* cg = new QGridLayout(calc);
    cg->setContentsMargins(6, 4, 6, 4);
    cg->addWidget(label(calc, "Label52"), 0, 0);
    cg->addWidget(maskEdit(calc, "MaskEdit800LitriErogati", QStringLiteral("0000.00")), 0, 1);
    cg->addWidget(label(calc, "Label53"), 0, 2);
    cg->addWidget(maskEdit(calc, "MaskEdit800LitriVireo", QStringLiteral("0000.00")), 0, 3);
    cg->addWidget(bitBtn(calc, "Button800CalcolaImpulsi"), 1, 0, 1, 3);
    cg->addWidget(bitBtn(calc, "ButtonEsciTaratura"), 1, 3);
    calc->hide();
    left->addWidget(calc);
    auto* actions = new QGridLayout;
    actions->addWidget(checkBox(p, "CheckBox800ck"), 0, 0);
    actions->addWidget(bitBtn(p, "Button800Vircard"), 0, 1);
    auto* disable = bitBtn(p, "ButtonDisabilita");
    disable->hide();
    actions->addWidget(disable, 1, 0, 1, 2);
    left->addLayout(actions);
    left->addStretch(1);
    col->addLayout(left, 1);

    // The drivers' codes.
    auto* drivers = new QVBoxLayout;
    drivers->addWidget(label(p, "Label51"));
    auto* codes = named<QTableWidget>(p, "StringGrid800Autisti");
    codes->setColumnCount(2);
    codes->setRowCount(99);
    codes->horizontalHeader()->hide();
    codes->verticalHeader()->hide();
    for (int n = 1; n <= 99; ++n) {
        auto* number = new QTableWidgetItem(QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')));
        number->setFlags(Qt::ItemIsEnabled);
        codes->setItem(n - 1, 0, number);
        codes->setItem(n - 1, 1, new QTableWidgetItem(QStringLiteral("0000")));
    }
    codes->resizeColumnsToContents();
    codes->setColumnWidth(1, codes->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 16);
    codes->setFixedWidth(codes->columnWidth(0) + codes->columnWidth(1) + 24);
    codes->setMinimumHeight(180);
    drivers->addWidget(codes, 1);
    auto* codeButtons = new QHBoxLayout;
    codeButtons->addWidget(bitBtn(p, "ButtonGeneraCodici"));
    auto* count = maskEdit(p, "MaskEditCodiciCasuali", QStringLiteral("00; "));
    count->setText(QStringLiteral("99"));
    codeButtons->addWidget(count);
    drivers->addLayout(codeButtons);
    drivers->addWidget(bitBtn(p, "Button800CodiciDefault"));
    drivers->addWidget(bitBtn(p, "ButtonStampaCodici"));
    col->addLayout(drivers);
    return p;
}

QWidget* TFormComPort::buildPanelDisabilitaAutomezzi() {
    auto* p = panel(this, "PanelDisabilitaAutomezzi");
    auto* col = new QVBoxLayout(p);
    col->addWidget(label(p, "Label62"));
    QStringList cards{QString()};
    for (int n = 1; n <= 99; ++n) cards << QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    cards << QString();
    auto* list = listBox(p, "CheckListBoxTessereDisabilitate", cards, true);
    list->setFlow(QListView::TopToBottom);
    list->setWrapping(true);
    list->setFixedHeight(list->sizeHintForRow(0) * 10 + 24);
    col->addWidget(list);
    col->addWidget(bitBtn(p, "BitBtnChiudiDisabiliazione", QStringLiteral("OK")), 0, Qt::AlignRight);
    col->addStretch(1);
    return p;
}

QWidget* TFormComPort::buildPanelPreselezione() {
    auto* p = panel(this, "PanelPreselezione");
    auto* g = new QGridLayout(p);
    twinRow(g, 0, 0, label(p, "LabelPreselection"), twinEdits(p, QStringLiteral("MaskEditPreselezione"), QStringLiteral("0000")));
    twinRow(g, 1, 0, label(p, "LabelPreperiod"), twinEdits(p, QStringLiteral("MaskEditPresPeriodo"), QStringLiteral("00000")));
    g->setColumnStretch(3, 1);
    return p;
}

QWidget* TFormComPort::buildPanelLetturaCarta() {
    auto* p = panel(this, "PanelLetturaCarta");
    grid(p, {staticText(p, "StaticText6")}, 1);
    return p;
}

// The language button's three lists, side by side under the tool bar; while they are hidden the row takes no room.
QBoxLayout* TFormComPort::buildHiddenLists() {
    auto* row = new QHBoxLayout;
    auto* languages = listBox(centralWidget(), "ListBoxLingua", {}, false);
    auto* units = listBox(centralWidget(), "ListBoxUnit",
                          {QStringLiteral("Litri ,L. ,Chilometri,Km "), QStringLiteral("Litres,L. ,Kilometres,Km "),
                           QStringLiteral("Gallon,G. ,Miles     ,Mil"), QStringLiteral("Pint  ,P. ,Miles     ,Mil"),
                           QStringLiteral("Quarts,Q. ,Miles     ,Mil")},
                          false);
    auto* litri = listBox(centralWidget(), "ListBoxLitri100", {QStringLiteral("km/litri"), QStringLiteral("litri/100km")},
                          false);
    // Each list as wide as its longest item and five items high: none is cut, the units need no scroll bar.
    const QFontMetrics fm = units->fontMetrics();
    int widestUnit = 0;
    for (int r = 0; r < units->count(); ++r) widestUnit = qMax(widestUnit, fm.horizontalAdvance(units->item(r)->text()));
    const int widths[] = {fm.horizontalAdvance(QStringLiteral("portoghese_brasiliano.lin")), widestUnit,
                          fm.horizontalAdvance(QStringLiteral("Quarts/100Mil "))};
    const int fiveRows = units->sizeHintForRow(0) * 5;
    int i = 0;
    for (QListWidget* list : {languages, units, litri}) {
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        list->setFixedSize(widths[i++] + 2 * list->frameWidth() + 40, fiveRows + 2 * list->frameWidth() + 4);
        list->hide();
        row->addWidget(list, 0, Qt::AlignTop);
    }
    row->addStretch(1);

    QStringList ports;
    for (int n = 1; n <= 9; ++n) ports << QStringLiteral("COM%1").arg(n);
    auto* device = comboBox(centralWidget(), "ComboBoxDeviceName", ports, true);
    device->setEditText(QStringLiteral("COM1"));
    device->hide();
    return row;
}

void TFormComPort::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    const int widths[kStatusPanels] = {130, 80, 70, 150, 70, 70, 50};
    // The counters' panels are as wide as their texts with large counts.
    const QString samples[kStatusPanels] = {QStringLiteral("Caratteri ricevuti: 0000000"),
                                            QStringLiteral("Errori nel CK: 00000")};
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* panelLabel = new QLabel(bar);
        panelLabel->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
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

void TFormComPort::setStatusPanelText(int panelNo, const QString& text) {
    if (panelNo >= 0 && panelNo < kStatusPanels) m_statusPanels[panelNo]->setText(text);
}

void TFormComPort::closeEvent(QCloseEvent* event) {
    // The user's close: the close-time service check, never on a program end request.
    if (!m_ctx.services().end.requested()) m_service->formClose();
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) m_ctx.services().end.request();
}

void TFormComPort::addReceivedChars(int n) {
    m_receivedChars += n;
    setStatusPanelText(0, QStringLiteral("Caratteri ricevuti: %1").arg(m_receivedChars));
}

void TFormComPort::addChecksumErrors(int n) {
    m_checksumErrors += n;
    setStatusPanelText(1, QStringLiteral("Errori nel CK: %1").arg(m_checksumErrors));
}

app::CaptionResult TFormComPort::applyMainWindowTexts() {
    const auto rows = app::mainWindowCaptionRows(m_ctx.state().virPassButton, m_ctx.state().editionName);
    return app::applyCaptions(*this, rows, m_ctx.messages());
}

void TFormComPort::formCreate() {
    runStartup(startupSteps());
    // What the report window reads of the settings and the user level, as the start-up left them.
    archive::ReportSettings& report = m_ctx.reportSettings();
    const shell::ProgramSettings& settings = m_ctx.settings();
    report.localTmpFiles = settings.localTmpFiles;
    report.restrictedUser = m_ctx.state().userLevel == QLatin1String("USER");
    report.userKm = settings.userKm == QLatin1String("SI");
    report.userModifica = settings.userModifica == QLatin1String("SI");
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
    m_panelMessaggi->setMinimumHeight(m_panelMessaggi->fontMetrics().lineSpacing() + 12);
    return m_panelMessaggi;
}

void TFormComPort::connectControllerLink() {
    auto& protocol = m_ctx.protocol();
    auto& download = m_ctx.download();
    const auto showPanel = [this](const QString& text) {
        m_panelMessaggi->setText(text);
        m_panelMessaggi->repaint();
    };
    connect(&protocol, &comlink::ControllerProtocol::statusPanel, this, &TFormComPort::setStatusPanelText);
    connect(&protocol, &comlink::ControllerProtocol::messagePanel, this, showPanel);
    connect(&download, &comlink::ControllerDownload::messagePanel, this, showPanel);
    auto* button = findChild<QToolButton*>(QStringLiteral("SpeedButtonAcquisizione"));
    connect(&download, &comlink::ControllerDownload::acquisitionEnabled, button, &QWidget::setEnabled);
    connect(&download, &comlink::ControllerDownload::deviceChoiceEnabled, this, [this](bool on) {
        if (auto* device = findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceName"))) device->setEnabled(on);
    });
    connect(button, &QToolButton::clicked, this, &TFormComPort::speedButtonAcquisizioneClick);

    // The link set-up wizard and the modem search start themselves when the link asks for them; their report
    // lines go to the report window and the port they find becomes the device choice and the link choice.
    const auto selectPort = [this](const QString& port) {
        if (auto* device = findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceName"))) device->setCurrentText(port);
    };
    auto& setup = m_ctx.setupLink();
    connect(&setup, &comlink::SetupLink::statusPanel, this, &TFormComPort::setStatusPanelText);
    connect(&setup, &comlink::SetupLink::portSelected, this, selectPort);
    auto& modem = m_ctx.searchModem();
    connect(&modem, &comlink::SearchModem::statusPanel, this, &TFormComPort::setStatusPanelText);
    connect(&modem, &comlink::SearchModem::portSelected, this, selectPort);
}

void TFormComPort::speedButtonAcquisizioneClick() { m_ctx.download().run(); }
