#include "app/TFormComPort.h"

#include "app/AppContext.h"
#include "app/ConcurrentUseWiring.h"
#include "app/CommandPanels.h"
#include "app/HistoryPanel.h"
#include "app/CloudPanelWiring.h"
#include "app/OnlineDownloadWiring.h"
#include "app/ServiceWiring.h"
#include "app/MainWindowCaptions.h"
#include "app/UserLevelWiring.h"
#include "link/ControllerDownload.h"
#include "link/SearchModem.h"
#include "link/SetupLink.h"
#include "app/NamedControl.h"
#include "app/SettingsUnits.h"
#include "app/windows/Windows.h"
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
#include <QtWidgets/QScrollArea>
#include <QtWidgets/QStatusBar>
#include <QtWidgets/QStyle>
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
    m_historyPanel = new app::HistoryPanel(ctx, *this);
    m_commandPanels = new app::CommandPanels(ctx, *this);
    m_onlineDownload = new app::OnlineDownloadWiring(ctx, *this);
    m_cloudPanel = new app::CloudPanelWiring(ctx, *this);
    m_service = new app::ServiceWiring(ctx, *this);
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
    auto* body = new QHBoxLayout;
    body->addWidget(buildCommandPanel());
    body->addWidget(buildWorkArea(), 1);
    right->addLayout(body, 1);
    right->addWidget(buildMessagePanel());
    outer->addLayout(right, 1);

    buildHiddenLists();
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
    auto* og = new QVBoxLayout(orsa);
    for (const char* name : {"ImagePanelOrsa", "ImageFluvexa"}) {
        auto* image = label(orsa, name, QString::fromLatin1(name).mid(5));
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
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("WorkArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* area = new QWidget(scroll);
    auto* col = new QVBoxLayout(area);
    col->setContentsMargins(0, 0, 0, 0);
    // The work panels open one at a time from their buttons; all are hidden until then.
    for (QWidget* p : {buildPanelGiacenze(), buildPanelLimita(), buildPanelSblocco(), buildPanelInserimento(),
                       buildPanelStorico(), buildPanelVirdesk()}) {
        p->setParent(area);
        p->hide();
        col->addWidget(p);
    }
    col->addStretch(1);
    scroll->setWidget(area);
    return scroll;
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

QWidget* TFormComPort::buildPanelVirdesk() {
    auto* p = panel(this, "PanelVirdesk");
    auto* col = new QVBoxLayout(p);

    auto* head = new QGridLayout;
    head->addWidget(label(p, "Label1"), 0, 0);
    head->addWidget(label(p, "Label9"), 0, 1);
    head->addWidget(label(p, "Label10"), 0, 2);
    head->addWidget(comboBox(p, "ComboBoxTipoCartaRead", blanks(5), false), 1, 2);
    head->addWidget(comboBox(p, "ComboBoxTipoCartaWrite", blanks(5), false), 2, 2);
    head->addWidget(label(p, "Label15"), 0, 3);
    head->addWidget(comboBox(p, "ComboBoxStatoRead", blanks(4), false), 1, 3);
    head->addWidget(comboBox(p, "ComboBoxStatoWrite", blanks(4), false), 2, 3);
    head->addWidget(checkBox(p, "CheckBoxIdValido"), 1, 0);
    head->addWidget(checkBox(p, "CheckBoxCK"), 1, 1);
    head->addWidget(checkBox(p, "CheckBoxZuPass", QStringLiteral("zuPass")), 2, 0);
    head->addWidget(checkBox(p, "CheckBox1", QStringLiteral("BackUp")), 2, 1);
    head->addWidget(label(p, "LabelUIDscritta", QStringLiteral("UID")), 0, 4);
    auto* uid = maskEdit(p, "LabelUID");
    uid->setReadOnly(true);
    uid->hide();
    head->addWidget(uid, 1, 4);
    head->addWidget(bitBtn(p, "SpeedButtonUID", QStringLiteral("UID num")), 2, 4);
    auto* qr = bitBtn(p, "ButtonQRcode", QStringLiteral("VirQRcode"));
    qr->hide();
    head->addWidget(qr, 0, 5);
    col->addLayout(head);

    auto* buttons = new QHBoxLayout;
    for (const char* name : {"ButtonLeggiCarta", "ButtonScriviCarta", "ButtonScriviContinua", "ButtonCarica",
                             "ButtonSalva", "BitBtnVirdeskEsci"})
        buttons->addWidget(bitBtn(p, name));
    col->addLayout(buttons);

    // One card kind's page at a time; the vehicle card's page is the design's.
    for (QWidget* page : {buildPanelAutomezzi(), buildPanelAutisti(), buildPanelScaricoDati(), buildPanelProg800(),
                          buildPanelDisabilitaAutomezzi(), buildPanelPreselezione(), buildPanelLetturaCarta()}) {
        page->setParent(p);
        page->setVisible(page->objectName() == QLatin1String("PanelAutomezzi"));
        col->addWidget(page);
    }
    return p;
}

QWidget* TFormComPort::buildPanelAutomezzi() {
    auto* p = panel(this, "PanelAutomezzi");
    auto* g = new QGridLayout(p);
    g->addWidget(label(p, "Label11"), 0, 0);
    g->addWidget(label(p, "Label13"), 1, 0);
    auto* read = listBox(p, "CheckListBoxFunzioniRead", blanks(7), true);
    auto* write = listBox(p, "CheckListBoxFunzioniWrite", blanks(7), true);
    for (QListWidget* l : {read, write}) l->setFixedHeight(l->sizeHintForRow(0) * 7 + 8);
    g->addWidget(read, 1, 1);
    g->addWidget(write, 1, 2);
    g->addWidget(label(p, "Label16"), 2, 0);
    g->addWidget(checkBox(p, "CheckBoxBloccoWrite"), 3, 0, 1, 2);
    g->addWidget(checkBox(p, "CheckBoxPresDaTastWrite"), 3, 2);

    auto* km = panel(p, "PanelChilometri");
    grid(km, {label(km, "Label17"), label(km, "Label18"), label(km, "Label19"), label(km, "Label20"),
              label(km, "Label21")},
         2);
    g->addWidget(km, 4, 0, 1, 2);
    auto* limits = panel(p, "PanelLimitazioni");
    grid(limits, {label(limits, "Label22"), label(limits, "Label23"), label(limits, "Label24"), label(limits, "Label25")},
         1);
    g->addWidget(limits, 4, 2);
    return p;
}

QWidget* TFormComPort::buildPanelAutisti() {
    auto* p = panel(this, "PanelAutisti");
    auto* g = new QGridLayout(p);
    g->addWidget(label(p, "Label26"), 0, 0);
    g->addWidget(label(p, "Label27"), 1, 0);
    g->addWidget(listBox(p, "CheckListBoxFunzioniAutistaRead", blanks(3), true), 1, 1);
    g->addWidget(listBox(p, "CheckListBoxFunzioniAutistaWrite", blanks(3), true), 1, 2);
    QStringList pumps;
    for (int n = 1; n <= 99; ++n) pumps << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
    g->addWidget(listBox(p, "CheckListBoxPompeAutista", pumps, true), 1, 3);

    auto* pass = new QWidget(p);
    const char* passLabels[] = {"Label73", "Label74", "Label76", "Label77", "Label78", "Label79",
                                "Label80", "Label81", "Label82", "Label83", "Label84", "Label100"};
    QList<QWidget*> cells;
    for (const char* name : passLabels) cells << label(pass, name);
    cells << label(pass, "LabelVpNumero", QStringLiteral("nVP:")) << label(pass, "LabelVpCm", QStringLiteral("cm:"));
    const struct {
        const char* name;
        const char* hint;
    } fields[] = {
        {"MaskEditVpMetriUltimoRif", "Km alla precedente abilitazione"},
        {"MaskEditVpMinUltimoRif", "Ore alla precedente abilitazione"},
        {"MaskEditVpUltimaPos", "Coordinate GPS al momento dell'abilitazione"},
        {"MaskEditVpUltimaAbilitazione", "Data e ora dell'abilitazione"},
        {"MaskEditVpDestPiuDistante", "Posizione piu' distante raggiunta dalla partenza"},
    };
    for (const auto& f : fields) {
        auto* e = maskEdit(pass, f.name);
        designHint(e, QString::fromUtf8(f.hint));
        cells << e;
    }
    auto* rifo = checkBox(pass, "CheckBoxVPRifoAbilitato");
    designHint(rifo, QStringLiteral("Rifronimento abilitato dall'virpass"));
    auto* azzera = bitBtn(pass, "ButtonAzzeraUltimoRif");
    designHint(azzera, QStringLiteral("Azzera i parametri precedenti per sbloccare il rifornimento"));
    auto* sb1 = glyphButton(pass, "SpeedButton1", QStyle::SP_FileDialogInfoView);
    designHint(sb1, QStringLiteral("Visualizza parametri Mezzo dell'virpass."));
    auto* sb2 = glyphButton(pass, "SpeedButton2", QStyle::SP_DirLinkIcon);
    designHint(sb2, QStringLiteral("Guarda sulla mappa il percorso piu' breve per raggiungere la posizione"));
    cells << rifo << azzera << sb1 << sb2;
    grid(pass, cells, 4);
    g->addWidget(pass, 2, 0, 1, 4);

    auto* par = panel(p, "PanelVirpassPar");
    QList<QWidget*> parCells;
    for (const char* name : {"Label86", "Label87", "Label88", "Label89", "Label90", "Label91", "Label92", "Label93",
                             "Label94", "Label95", "Label96", "Label97"})
        parCells << label(par, name);
    parCells << label(par, "LabelVpSD", QStringLiteral("SD:")) << label(par, "LabelVpFirm", QStringLiteral("Firm:"));
    parCells << checkBox(par, "CheckBoxVpProgPerc", QStringLiteral("Riprog.Dati Perc."))
             << checkBox(par, "CheckBoxVpProgParam", QStringLiteral("Riprog,Param."))
             << bitBtn(par, "ButtonVpEdit", QStringLiteral("EDIT"))
             << comboBox(par, "ComboBoxTipoPercorso",
                         {QStringLiteral("AUTOMATICO"), QStringLiteral("SOLO CITTA'"), QStringLiteral("AUTOSTRADALE"),
                          QStringLiteral("CAVA/CANTIERE")},
                         false)
             << listBox(par, "CheckListBoxLog", blanks(4), true) << bitBtn(par, "ButtonChiudiLog");
    grid(par, parCells, 4);
    g->addWidget(par, 3, 0, 1, 4);
    return p;
}

QWidget* TFormComPort::buildPanelScaricoDati() {
    auto* p = panel(this, "PanelScaricoDati");
    QStringList messages = blanks(9);
    messages << QStringLiteral("KeMate OK") << QStringLiteral("KeMate3 OK") << QStringLiteral("KeMate3 OK");
    grid(p,
         {label(p, "Label28"), comboBox(p, "ComboBoxMessaggiRead", messages, false),
          comboBox(p, "ComboBoxMessaggiWrite", messages, false), label(p, "Label29"), label(p, "Label30"),
          label(p, "Label31"), label(p, "Label38"), label(p, "Label39"), label(p, "Label40"), label(p, "Label59"),
          label(p, "Label60"), bitBtn(p, "BitBtnScaricoDati")},
         3);
    return p;
}

QWidget* TFormComPort::buildPanelProg800() {
    auto* p = panel(this, "PanelProg800");
    QList<QWidget*> cells;
    for (const char* name : {"Label42", "Label43", "Label44", "Label45", "Label46", "Label47", "Label48", "Label51",
                             "Label54", "Label55", "Label56", "Label57"})
        cells << label(p, name);
    cells << label(p, "LabelVirgola1", QStringLiteral(",")) << label(p, "LabelVirgola2", QStringLiteral(","));
    cells << bitBtn(p, "ButtonGeneraCodici") << bitBtn(p, "Button800CodiciDefault") << checkBox(p, "CheckBox800ck")
          << bitBtn(p, "ButtonStampaCodici") << checkBox(p, "CheckBox800Orologio") << bitBtn(p, "Button800Vircard")
          << bitBtn(p, "ButtonDisabilita");
    auto* g = grid(p, cells, 4);
    auto* calc = panel(p, "PanelCalcolaImp");
    grid(calc,
         {label(calc, "Label52"), label(calc, "Label53"), bitBtn(calc, "Button800CalcolaImpulsi"),
          bitBtn(calc, "ButtonEsciTaratura")},
         2);
    g->addWidget(calc, g->rowCount(), 0, 1, 4);
    return p;
}

QWidget* TFormComPort::buildPanelDisabilitaAutomezzi() {
    auto* p = panel(this, "PanelDisabilitaAutomezzi");
    auto* col = new QVBoxLayout(p);
    col->addWidget(label(p, "Label62"));
    QStringList cards{QString()};
    for (int n = 1; n <= 99; ++n) cards << QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'));
    cards << QString();
    col->addWidget(listBox(p, "CheckListBoxTessereDisabilitate", cards, true));
    return p;
}

QWidget* TFormComPort::buildPanelPreselezione() {
    auto* p = panel(this, "PanelPreselezione");
    grid(p, {label(p, "LabelPreselection"), label(p, "LabelPreperiod")}, 2);
    return p;
}

QWidget* TFormComPort::buildPanelLetturaCarta() {
    auto* p = panel(this, "PanelLetturaCarta");
    grid(p, {staticText(p, "StaticText6")}, 1);
    return p;
}

void TFormComPort::buildHiddenLists() {
    auto* litri = listBox(centralWidget(), "ListBoxLitri100", {QStringLiteral("km/litri"), QStringLiteral("litri/100km")},
                          false);
    auto* units = listBox(centralWidget(), "ListBoxUnit",
                          {QStringLiteral("Litri ,L. ,Chilometri,Km "), QStringLiteral("Litres,L. ,Kilometres,Km "),
                           QStringLiteral("Gallon,G. ,Miles     ,Mil"), QStringLiteral("Pint  ,P. ,Miles     ,Mil"),
                           QStringLiteral("Quarts,Q. ,Miles     ,Mil")},
                          false);
    QStringList ports;
    for (int n = 1; n <= 9; ++n) ports << QStringLiteral("COM%1").arg(n);
    auto* device = comboBox(centralWidget(), "ComboBoxDeviceName", ports, true);
    device->setEditText(QStringLiteral("COM1"));
    auto* languages = listBox(centralWidget(), "ListBoxLingua", {}, false);
    for (QWidget* w : {static_cast<QWidget*>(litri), static_cast<QWidget*>(units), static_cast<QWidget*>(device),
                       static_cast<QWidget*>(languages)})
        w->hide();
}

void TFormComPort::buildStatusBar() {
    auto* bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("StatusBar"));
    bar->setSizeGripEnabled(false);
    const int widths[kStatusPanels] = {130, 80, 70, 150, 70, 70, 50};
    for (int i = 0; i < kStatusPanels; ++i) {
        auto* panelLabel = new QLabel(bar);
        panelLabel->setObjectName(QStringLiteral("StatusBarPanel%1").arg(i));
        panelLabel->setMinimumWidth(widths[i]);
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
