/*
 * Shows the program's information and guards the start-up lock. The constructor builds the
 * controls, and formCreate fills in the texts, picks the logo and decides whether the password row
 * appears. The lock is no flag of its own: it holds while the main window exists and is disabled.
 * A matching password enables that window and closes the box, whereas closing it while the lock
 * still holds asks the program to end.
 */
#include "app/windows/TAboutBox.h"

#include "app/AboutBoxRules.h"
#include "tanks/TFormTerminal.h"
#include "app/AppContext.h"
#include "app/NamedControl.h"
#include "app/TFormComPort.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"
#include "shell/Edition.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedLayout>
#include <QtWidgets/QStyle>
#include <QtWidgets/QVBoxLayout>

namespace {

using app::named;

// Overload that also sets the text, for widget classes that have setText, such as QLabel and
// QPushButton. Ownership goes to the parent as with the two-argument form.
template <class W>
W* named(QWidget* parent, const char* name, const QString& text) {
    auto* w = app::named<W>(parent, name);
    w->setText(text);
    return w;
}

QFont bold(int points) {
    QFont f(QStringLiteral("Arial"), points);
    f.setBold(true);
    return f;
}

}  // namespace

TAboutBox::TAboutBox(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "AboutBox", QStringLiteral("About....."), parent) {
    setWindowFlags(platform::closeIconOnly(Qt::Dialog, Qt::WindowStaysOnTopHint));
    auto* col = new QVBoxLayout(this);
    auto* panel = named<QFrame>(this, "Panel1");
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    auto* g = new QGridLayout(panel);
    auto* vireo = named<QLabel>(panel, "Vireo", QStringLiteral("Vireo"));
    vireo->setFont(bold(28));
    vireo->setStyleSheet(QStringLiteral("color: #1a5fa8;"));
    g->addWidget(vireo, 0, 0);
    // Vireo, NoImage and PanelFluvexa share grid cell 0,0. The last two start hidden, and
    // formCreate leaves the one that fits the edition visible.
    auto* noImage = named<QLabel>(panel, "NoImage");
    noImage->setFont(bold(36));
    noImage->setAlignment(Qt::AlignCenter);
    noImage->hide();
    g->addWidget(noImage, 0, 0);
    auto* fluvexa = named<QFrame>(panel, "PanelFluvexa");
    auto* fl = new QVBoxLayout(fluvexa);
    fl->addWidget(named<QLabel>(fluvexa, "ImageOrsaPumps", QStringLiteral("Orsa Pumps")));
    fluvexa->hide();
    g->addWidget(fluvexa, 0, 0);
    m_image1 = named<QLabel>(panel, "Image1");
    m_image1->setPixmap(style()->standardIcon(QStyle::SP_DialogHelpButton).pixmap(96, 96));
    // QLabel has no double-click signal, so the click is picked up in eventFilter.
    m_image1->installEventFilter(this);
    g->addWidget(m_image1, 0, 1);
    auto* product = named<QLabel>(panel, "ProductName", QStringLiteral("versione"));
    auto* copyright = named<QLabel>(panel, "Copyright", QStringLiteral("e copyright"));
    for (QLabel* l : {product, copyright}) {
        l->setAlignment(Qt::AlignCenter);
        g->addWidget(l, g->rowCount(), 0, 1, 2);
    }
    auto* comments = named<QLabel>(panel, "Comments");
    comments->setAlignment(Qt::AlignCenter);
    comments->setWordWrap(true);
    g->addWidget(comments, g->rowCount(), 0, 1, 2);
    col->addWidget(panel);

    // The password row lies over the OK button: while it shows, the button cannot be reached.
    auto* row = new QHBoxLayout;
    m_passwordLabel = named<QLabel>(this, "LabelPassword", QStringLiteral("Password:"));
    m_passwordLabel->setFont(bold(24));
    row->addWidget(m_passwordLabel);
    auto* okArea = new QWidget(this);
    auto* stack = new QStackedLayout(okArea);
    stack->setStackingMode(QStackedLayout::StackAll);
    auto* ok = named<QPushButton>(okArea, "OKButton", QStringLiteral("OK"));
    m_password = named<QLineEdit>(okArea, "MaskEditPassword");
    m_password->setFont(bold(24));
    m_password->setEchoMode(QLineEdit::Password);
    // The first widget added becomes the stack's current one and lies on top. Added after OK, the
    // field would be covered by the button.
    stack->addWidget(m_password);
    stack->addWidget(ok);
    // As large as the password field, so the OK button keeps a button's size.
    okArea->setFixedSize(m_password->fontMetrics().horizontalAdvance(QStringLiteral("00000000")) + 16,
                         m_password->sizeHint().height());
    row->addStretch(1);
    row->addWidget(okArea);
    row->addStretch(1);
    col->addLayout(row);
    col->addWidget(named<QPushButton>(this, "Button1", QStringLiteral("Help - Remote Desktop")));
    col->addWidget(named<QPushButton>(this, "Button2"));
    // Hidden until formCreate finds the lock engaged; with the field out of the way the OK button
    // underneath can be clicked.
    m_password->hide();
    m_passwordLabel->hide();

    // OK is the box's default button: Enter presses it from the password field too (covered as it is there), so
    // Enter on a text that does not match closes the box.
    platform::keysAsDesigned(*this, {.enter = ok});
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    connect(m_password, &QLineEdit::textChanged, this, &TAboutBox::maskEditPasswordChange);
    connect(findChild<QPushButton*>(QStringLiteral("Button1")), &QPushButton::clicked, this, &TAboutBox::button1Click);
    connect(findChild<QPushButton*>(QStringLiteral("Button2")), &QPushButton::clicked, this, &TAboutBox::button2Click);

    static constexpr app::CaptionRow rows[] = {
        {1001, "Button2", app::CaptionRow::Caption, 0, "Fare CLICK per scaricare l'ultima versione di questo programma"},
        {1002, "Comments", app::CaptionRow::Caption, 0, nullptr},
    };
    takeCaptions(rows);
    platform::keepFixedSize(*this, QSize(447, 466));
    platform::centreWhenShown(*this);
}

QWidget* TAboutBox::mainWindow() const {
    return m_ctx.windows().formComPort;
}

// Without a main window this is false, so the box then neither asks for a password nor ends the
// program on closing.
bool TAboutBox::locked() const {
    return mainWindow() && !mainWindow()->isEnabled();
}

// Runs after the constructor, whose controls it finds by object name; the names in both places
// must stay equal, since the results are used directly. The main window must already be disabled
// at this point if the lock is to engage.
void TAboutBox::formCreate() {
    const auto& state = m_ctx.state();
    findChild<QLabel*>(QStringLiteral("ProductName"))->setText(state.programVersionTitle);
    findChild<QLabel*>(QStringLiteral("Copyright"))->setText(state.copyrightText);
    const QString& edition = state.editionName;
    if (edition == shell::edition::kFluvexa) findChild<QWidget*>(QStringLiteral("PanelFluvexa"))->show();
    // Exactly one logo stays: kVireo keeps the label from the constructor, kFluvexa shows its
    // panel, and another edition shows its own name as large text.
    if (edition != shell::edition::kVireo) findChild<QWidget*>(QStringLiteral("Vireo"))->hide();
    if (edition != shell::edition::kVireo && edition != shell::edition::kFluvexa) {
        auto* noImage = findChild<QLabel*>(QStringLiteral("NoImage"));
        noImage->setText(edition);
        noImage->show();
    }
    if (state.customCopyright) {
        // Hiding the image also takes away the double click that opens the terminal, since a
        // hidden label gets no mouse events.
        m_image1->hide();
        findChild<QWidget*>(QStringLiteral("Comments"))->hide();
    }

    const auto lockText = app::readStartLockText(m_ctx.services().folder);
    // Both conditions are needed. A main window that is disabled while no lock text was read is
    // enabled again below, so the program cannot be left with nothing to unlock it.
    if (lockText && locked()) {
        m_startLockText = *lockText;
        m_password->show();
        m_passwordLabel->show();
    } else {
        m_password->hide();
        m_passwordLabel->hide();
        if (mainWindow()) mainWindow()->setEnabled(true);
    }
}

// The lock may have been released since formCreate ran, so the row is checked again at each show.
// Text left from an earlier try is removed before the field takes the focus.
void TAboutBox::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    if (!locked()) {
        m_password->hide();
        m_passwordLabel->hide();
    }
    // isHidden() asks for the field's own hide flag and does not depend on whether the window
    // around it is on screen yet.
    if (!m_password->isHidden()) {
        m_password->clear();
        activateWindow();
        m_password->setFocus();
    }
}

// Called at every change of the text, so the box closes as soon as the text matches, without
// Enter.
void TAboutBox::maskEditPasswordChange(const QString& text) {
    if (!locked() || !app::startLockMatches(text, m_startLockText)) return;
    // Must come before close(): closeEvent asks locked() again and would otherwise request the end
    // of the program.
    mainWindow()->setEnabled(true);
    close();
}

// Covers the OK button, Enter and the close icon alike, because they all arrive here as a close.
void TAboutBox::closeEvent(QCloseEvent* event) {
    DesignedWindow::closeEvent(event);
    if (locked()) m_ctx.services().end.request();
}

void TAboutBox::button1Click() {
    m_ctx.services().urls.open(app::remoteHelpAddress(m_ctx.hosts()));
}

void TAboutBox::button2Click() {
    const QString address = app::setupProgramAddress(m_ctx.state().editionName, m_ctx.hosts());
    // An edition without a set-up program of its own has nothing to fetch, and the program goes on.
    if (address.isEmpty()) return;
    // The address is handed over before the end is requested, as the program is on its way out
    // afterwards.
    m_ctx.services().urls.open(address);
    m_ctx.services().end.request();
}

void TAboutBox::image1DblClick() {
    // The terminal drives the serial devices: not reachable past the start-up lock.
    if (locked()) return;
    if (QWidget* terminal = m_ctx.windows().formTerminal) terminal->show();
    // hide() and not close(), so closeEvent does not run.
    hide();
}

bool TAboutBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_image1 && event->type() == QEvent::MouseButtonDblClick) {
        image1DblClick();
        // The double click is used up here; other events of the image go on to the base class.
        return true;
    }
    return DesignedWindow::eventFilter(watched, event);
}
