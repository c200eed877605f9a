// The main window's menus: the top tool bar, the column of main buttons, the controller command buttons, the
// cloud-box panel, the work area the panels open in and the language button's lists.
#include "app/TFormComPort.h"

#include "app/AppContext.h"
#include "app/KeepClearColumn.h"
#include "app/MainWindowControls.h"

#include <QtWidgets/QDateTimeEdit>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

using namespace mainWindowControls;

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
    // As wide as its widest caption (the debug mode's numbered ones included), never narrower than the design's
    // 190 pixels: a blank of the buttons' design width holds the column open.
    col->addSpacerItem(new QSpacerItem(170, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));
    p->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    return p;
}

QWidget* TFormComPort::buildCommandPanel() {
    auto* p1 = panel(this, "Panel1");
    p1->setFixedWidth(260);
    auto* p1Layout = new QVBoxLayout(p1);
    p1Layout->setContentsMargins(2, 2, 2, 2);
    auto* p6 = panel(p1, "Panel6");
    p1Layout->addWidget(p6);
    // Close rows: with a cloud panel and its account activation the column still fits a 768-line screen.
    auto* col = new app::KeepClearColumn(p6);
    col->setContentsMargins(4, 4, 4, 4);
    col->setSpacing(4);

    // The six buttons that talk to the controller directly; PanelNoPc lies exactly over them while another
    // computer holds the receiver role or a download marker is present.
    auto* direct = new QWidget(p6);
    auto* directGrid = new QGridLayout(direct);
    directGrid->setContentsMargins(0, 0, 0, 0);
    directGrid->setSpacing(4);
    const char* directNames[] = {"SpeedButtonAcquisizione", "SpeedButtonData",    "SpeedButtonDisabilitazione",
                                 "SpeedButtonLimita",       "SpeedButtonSblocco", "SpeedButtonGiacenza"};
    for (int i = 0; i < 6; ++i) {
        auto* b = speedButton(direct, directNames[i]);
        b->setMinimumHeight(30);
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
    auto* noImage = new FittingLabel(p6, logo);
    noImage->setObjectName(QStringLiteral("NoImage"));
    noImage->hide();
    col->addWidget(noImage);

    col->addWidget(buildCloudPanel());
    col->addStretch(1);
    return p1;
}

QWidget* TFormComPort::buildCloudPanel() {
    auto* p = panel(this, "PanelZuBoX");
    auto* g = new QGridLayout(p);
    g->setContentsMargins(4, 4, 4, 4);
    g->setSpacing(4);
    int r = 0;
    auto* logo = label(p, "ImageLogoZuBoX", QStringLiteral("ZuBoX"));
    logo->setAlignment(Qt::AlignCenter);
    g->addWidget(logo, r++, 0, 1, 2);
    g->addWidget(label(p, "LabelCodiceCliente", QStringLiteral("Codice cliente:")), r, 0);
    auto* code = maskEdit(p, "MaskEditCodVireo");
    code->setReadOnly(true);
    g->addWidget(code, r++, 1);
    // The next record the cloud download asks for is the download's own count, never typed: an id typed over it
    // would skip records or ask for none.
    auto* nextIdLabel = label(p, "LabelUltimoID", QStringLiteral("ID:"));
    auto* nextId = maskEdit(p, "DalRecordEdit");
    nextId->setReadOnly(true);
    nextIdLabel->hide();
    nextId->hide();
    g->addWidget(nextIdLabel, r, 0);
    g->addWidget(nextId, r++, 1);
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
        // Drawn in the window's link colour, so a window that darkens its background lightens its links too.
        link->setForegroundRole(QPalette::Link);
        QFont underlined = link->font();
        underlined.setUnderline(true);
        link->setFont(underlined);
        link->setCursor(Qt::PointingHandCursor);
        link->hide();
        g->addWidget(link, r++, 0, 1, 2);
    }

    auto* activate = panel(p, "PanelAttivaZuBox");
    auto* ag = new QGridLayout(activate);
    ag->setContentsMargins(4, 4, 4, 4);
    ag->setSpacing(4);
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
