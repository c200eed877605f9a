/*
 * Builds four small windows and fills them with content on demand. The help window reads a
 * rich-text file, strips it to plain text through rtfToPlainText and can print the result. The
 * waiting box follows the online client's busy signal and runs its timer only while it is shown.
 * The SMS and about boxes copy their text from the shared application state at each show, so a
 * change made while they are open appears at the next one.
 */
#include "app/windows/SmallDialogs.h"

#include "app/AboutBoxRules.h"
#include "app/AppContext.h"
#include "app/NamedControl.h"
#include "online/OnlineClient.h"
#include "platform/AppendFile.h"
#include "platform/Clock.h"
#include "platform/Codec.h"
#include "platform/Printer.h"
#include "platform/TextFile.h"
#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"

#include <QtCore/QFile>
#include <QtGui/QGuiApplication>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStyle>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>
#include <QtWidgets/QVBoxLayout>

#include <stdexcept>

namespace {

using app::named;

// A fixed border with the close icon only, on top of the other windows, centred.
void makeSmallBox(QWidget& box, QSize designed) {
    // Changing the window flags hides a widget that is already shown, so this belongs in the
    // constructors, before the first show.
    box.setWindowFlags(platform::closeIconOnly(Qt::Dialog, Qt::WindowStaysOnTopHint));
    platform::keepFixedSize(box, designed);
    platform::centreWhenShown(box);
}

}  // namespace

// Reads the bytes once, counting braces in `depth`, and writes only what lies outside skipped
// groups. For example, `{\b Hi\par}` gives "Hi" and a line break: `\b` with its space is dropped,
// the letters are copied and `\par` becomes the break. Input that ends in the middle of an escape
// ends the loop, and the text gathered so far is returned.
QString rtfToPlainText(const QByteArray& rtf) {
    QString out;
    int depth = 0;
    int skipFrom = -1;  // depth of a group that holds no text ({\*...}, fonts, colours, styles)
    for (qsizetype i = 0; i < rtf.size(); ++i) {
        const char c = rtf[i];
        if (c == '{') {
            ++depth;
            continue;
        }
        if (c == '}') {
            // Tested before the depth goes down, because skipFrom holds the depth inside the
            // skipped group. Groups nested in it close at a greater depth and so do not end the
            // skipping.
            if (depth == skipFrom) skipFrom = -1;
            --depth;
            continue;
        }
        // Raw line ends only wrap the source; line breaks in the text come from `\par` and
        // `\line`.
        if (c == '\r' || c == '\n') continue;
        if (c != '\\') {
            if (skipFrom < 0) out += platform::cp1252::decodeByte(static_cast<unsigned char>(c));
            continue;
        }
        if (++i >= rtf.size()) break;
        const char n = rtf[i];
        if (n == '\'' && i + 2 < rtf.size()) {
            bool ok = false;
            // Two hex digits give one cp1252 byte: `\'e9` is 233, the letter é. Stepping on by 2
            // leaves `i` on the second digit, and the loop's own increment moves past it.
            const int code = rtf.mid(i + 1, 2).toInt(&ok, 16);
            if (ok && skipFrom < 0) out += platform::cp1252::decodeByte(static_cast<unsigned char>(code));
            i += 2;
            continue;
        }
        // A control symbol is a single character. The star marks its whole group as skipped, an
        // escaped backslash or brace is text, and other symbols are dropped.
        if (!std::isalpha(static_cast<unsigned char>(n))) {
            if (n == '*' && skipFrom < 0) skipFrom = depth;
            else if (skipFrom < 0 && (n == '\\' || n == '{' || n == '}')) out += QLatin1Char(n);
            continue;
        }
        // Takes the letters as the word, passes over a numeric argument and swallows one space,
        // which is the word's delimiter and not text. In `\fs24 Hi` the word is "fs", `i` ends on
        // the space and the loop goes on at "H".
        qsizetype end = i;
        while (end < rtf.size() && std::isalpha(static_cast<unsigned char>(rtf[end]))) ++end;
        const QByteArray word = rtf.mid(i, end - i);
        while (end < rtf.size() && (std::isdigit(static_cast<unsigned char>(rtf[end])) || rtf[end] == '-')) ++end;
        if (end < rtf.size() && rtf[end] == ' ') ++end;
        i = end - 1;
        // The word had to be passed over even inside a skipped group, or its letters would be read
        // as text; from here on it has no effect there.
        if (skipFrom >= 0) continue;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info" || word == "pict")
            skipFrom = depth;
        else if (word == "par" || word == "line")
            out += QLatin1Char('\n');
        else if (word == "tab")
            out += QLatin1Char('\t');
    }
    return out;
}

TFormVirdeskHelp::TFormVirdeskHelp(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormVirdeskHelp", QStringLiteral("Virdesk Help"), parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    auto* bar = named<QFrame>(this, "Panel1");
    bar->setFixedHeight(25);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    auto* print = named<QToolButton>(bar, "SpeedButton1");
    print->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    print->setFixedSize(25, 25);
    row->addWidget(print);
    row->addStretch(1);
    col->addWidget(bar);
    m_text = named<QTextEdit>(this, "RichEditVirdeskHelp");
    m_text->setReadOnly(true);
    // Pasted or dropped content would be taken as plain text only, in line with what showHelpFile
    // puts in.
    m_text->setAcceptRichText(false);
    col->addWidget(m_text, 1);
    connect(print, &QToolButton::clicked, this, &TFormVirdeskHelp::speedButton1Click);
    resize(647, 449);
    platform::centreWhenShown(*this);
}

QString TFormVirdeskHelp::helpText() const {
    return m_text->toPlainText();
}

// Shows and empties the window before reading, so a failure leaves no text of an earlier file
// behind. The error box takes its title from this window.
void TFormVirdeskHelp::showHelpFile(const QString& path) {
    show();
    m_text->clear();
    QFile file(path);
    const auto opened = platform::openForReading(file);
    // A failed open is carried on as a failed read, so the one test below covers both. The read is
    // given a limit of 4 << 20, that is 4194304 bytes.
    const auto read = opened.ok() ? platform::readToEnd(file, kLargestHelpFile) : platform::Result<QByteArray>(opened.error());
    if (!read.ok()) {
        // The window stays shown and empty, as with the platform's own file-open error; the reason goes with it.
        m_ctx.services().dialogs.messageBox(QStringLiteral("Impossibile aprire il file \"%1\".").arg(path) + QLatin1Char('\n') +
                                                read.error().detail,
                                            windowTitle(), platform::Dialogs::OkOnly, platform::Dialogs::Critical);
        return;
    }
    m_text->setPlainText(rtfToPlainText(read.value()));
}

void TFormVirdeskHelp::speedButton1Click() {
    QStringList lines = m_text->toPlainText().split(QLatin1Char('\n'));
    // A closing line break yields an empty last entry, which is not counted: "a\nb\n" splits into
    // three and prints two lines. Empty text splits into one empty entry, drops to none and is not
    // printed.
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    if (lines.size() < 2) return;
    // Printing errors are the printing system's own; the viewer adds none.
    platform::printLines(lines, QStringLiteral("Virdesktop Help"));
}

// The text goes with each hide, so helpText() is empty until showHelpFile loads a file again.
void TFormVirdeskHelp::hideEvent(QHideEvent* event) {
    DesignedWindow::hideEvent(event);
    m_text->clear();
}

TAboutBoxInternetConnect::TAboutBoxInternetConnect(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "AboutBoxInternetConnect", QString(), parent) {
    auto* col = new QVBoxLayout(this);
    auto* image = named<QLabel>(this, "ImageInternet");
    image->setPixmap(style()->standardIcon(QStyle::SP_DriveNetIcon).pixmap(128, 128));
    image->setAlignment(Qt::AlignCenter);
    col->addWidget(image, 1);
    m_bar = named<QProgressBar>(this, "ProgressBarInternet");
    m_bar->setRange(0, 100);
    m_bar->setTextVisible(false);
    col->addWidget(m_bar);
    m_timer = new platform::Timer(ctx.services().clock, this);
    m_timer->setObjectName(QStringLiteral("TimerProgress"));
    m_timer->setInterval(100);
    connect(m_timer, &platform::Timer::timeout, this, &TAboutBoxInternetConnect::timerProgressTimer);
    // Every signed online request shows the box while it waits.
    connect(&ctx.online(), &online::OnlineClient::busyChanged, this, &QWidget::setVisible);
    makeSmallBox(*this, QSize(281, 239));
}

// Each show starts the bar from zero and takes the application's name as it stands at that moment.
// The timer started here is stopped in hideEvent, so it does not tick behind a hidden box.
void TAboutBoxInternetConnect::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    setWindowTitle(QGuiApplication::applicationDisplayName());
    m_bar->setValue(0);
    m_timer->start();
}

void TAboutBoxInternetConnect::hideEvent(QHideEvent* event) {
    DesignedWindow::hideEvent(event);
    m_timer->stop();
}

void TAboutBoxInternetConnect::timerProgressTimer() {
    // It shows activity, not progress: past its end the bar starts again.
    const int next = m_bar->value() + 10;
    // The bar shows 0, 10 and so on up to 100; the next value, 110, becomes 0. That is 11 ticks of
    // 100 ms, about 1.1 seconds a round.
    m_bar->setValue(next > 100 ? 0 : next);
}

TFormSMS::TFormSMS(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "FormSMS", QStringLiteral("Table sms"), parent) {
    auto* col = new QVBoxLayout(this);
    m_memo = named<QPlainTextEdit>(this, "Memo1");
    col->addWidget(m_memo);
    makeSmallBox(*this, QSize(464, 116));
}

// Replaces the memo's whole text, so anything typed there during an earlier showing is lost.
void TFormSMS::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    m_memo->setPlainText(m_ctx.state().smsTableText);
}

TAboutPyrvox::TAboutPyrvox(app::AppContext& ctx, QWidget* parent)
    : DesignedWindow(ctx, "AboutPyrvox", QStringLiteral("About....."), parent) {
    auto* col = new QVBoxLayout(this);
    auto* panel = named<QFrame>(this, "Panel1");
    panel->setFrameShape(QFrame::Panel);
    auto* pl = new QVBoxLayout(panel);
    auto* image = named<QLabel>(panel, "Image1");
    image->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(128, 128));
    image->setAlignment(Qt::AlignCenter);
    pl->addWidget(image);
    col->addWidget(panel, 1);
    auto* bevel = named<QFrame>(this, "Bevel1");
    bevel->setFrameShape(QFrame::HLine);
    col->addWidget(bevel);
    auto* row = new QHBoxLayout;
    auto* label = named<QLabel>(this, "Label1");
    label->setText(QStringLiteral("Customer Code:"));
    row->addWidget(label);
    m_code = named<QLabel>(this, "LabelCm");
    m_code->setText(QStringLiteral("----"));
    m_code->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(m_code, 1);
    col->addLayout(row);
    auto* buttons = new QHBoxLayout;
    auto* help = named<QPushButton>(this, "BitBtn1");
    help->setText(QStringLiteral("&Help"));
    help->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    buttons->addWidget(help);
    auto* ok = named<QPushButton>(this, "OKButton");
    ok->setText(QStringLiteral("OK"));
    buttons->addWidget(ok);
    col->addLayout(buttons);
    // OK is the box's default button; the help button, when it has the focus, takes Enter itself.
    platform::keysAsDesigned(*this, {.enter = ok});
    connect(ok, &QPushButton::clicked, this, &QWidget::close);
    connect(help, &QPushButton::clicked, this, &TAboutPyrvox::image1Click);
    makeSmallBox(*this, QSize(389, 629));
}

// The machine code is read at each show, so one that was set after the box was built still
// appears.
void TAboutPyrvox::showEvent(QShowEvent* event) {
    DesignedWindow::showEvent(event);
    const QString& code = m_ctx.state().machineCode;
    // toInt() gives 0 for text that is no number, so an empty or non-numeric code shows dashes
    // just as "0000" does. A valid code keeps its own form: "00012" is shown with its zeros.
    m_code->setText(code.toInt() != 0 ? code : QStringLiteral("----"));
}

void TAboutPyrvox::image1Click() {
    // The address is built at the click from message 724 and the context's hosts, not kept from
    // the constructor.
    m_ctx.services().urls.open(app::alertManualAddress(m_ctx.messages().text(724), m_ctx.hosts()));
}
