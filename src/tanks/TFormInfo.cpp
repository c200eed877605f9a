/*
 * Shows a modeless stay-on-top notice with a documentation link and a check box that turns the
 * notice off. showRegisterNotice fills the texts, writes the notice number into a hidden label,
 * starts the blink timer and shows the window. From then on either the check box or the link ends
 * it: both handlers stop the timer and close the window, but only the check box changes the
 * setting. The link is a plain label, so its clicks and hover colour come through eventFilter.
 */
#include "tanks/TFormInfo.h"

#include "platform/WindowKeys.h"
#include "platform/WindowPlacement.h"

#include <QtGui/QMouseEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

constexpr int kBlinkEveryMs = 12000;
constexpr int kBlinkOffMs = 100;

const char* const kNoticeLines[] = {
    "In seguito alle recenti normative che obbligano i possessori di cisterne con",
    "capacità superiore ai 5000 litri e non superiore ai 10000 litri a conservare un registro fiscale semplificato,",
    "abbiamo introdotto in tutti i nostri software un nuovo strumento e alcuni nuovi",
    "report che aiutano ad ottenere facilmente i dati richiesti.",
    "E' possibile scaricare la documentazione cliccando sul link sottostante",
};

}  // namespace

TFormInfo::TFormInfo(tanks::TankRegisterContext ctx, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), m_ctx(std::move(ctx)), m_blink(m_ctx.services.clock) {
    setObjectName(QStringLiteral("FormInfo"));
    setWindowTitle(QStringLiteral("Info"));
    platform::keysAsDesigned(*this);
    auto* layout = new QVBoxLayout(this);
    m_text = new QTextEdit(this);
    m_text->setObjectName(QStringLiteral("RichEditInfo"));
    m_text->setReadOnly(true);
    QFont big = m_text->font();
    big.setPointSize(12);
    m_text->setFont(big);
    layout->addWidget(m_text);
    m_link = new QLabel(this);
    m_link->setObjectName(QStringLiteral("acURLLabelInfo"));
    m_link->setAlignment(Qt::AlignCenter);
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->setAttribute(Qt::WA_Hover);
    m_link->installEventFilter(this);
    layout->addWidget(m_link);
    m_number = new QLabel(this);
    m_number->setObjectName(QStringLiteral("LabelInfo"));
    m_number->hide();
    layout->addWidget(m_number);
    m_check = new QCheckBox(QStringLiteral("Non visualizzare più questo messaggio"), this);
    m_check->setObjectName(QStringLiteral("CheckBox1"));
    layout->addWidget(m_check);
    resize(720, 320);
    platform::centreWhenShown(*this);
    // Connected to clicked, not toggled, so the setChecked(false) in showRegisterNotice does not
    // run the handler and switch the notice off.
    connect(m_check, &QCheckBox::clicked, this, &TFormInfo::CheckBox1Click);
    // The link blinks once every 12 seconds: off for a moment, then on again.
    m_blink.setInterval(kBlinkEveryMs);
    connect(&m_blink, &platform::Timer::timeout, this, &TFormInfo::blink);
}

void TFormInfo::showRegisterNotice() {
    m_text->clear();
    // The order counts: append gives a new paragraph the alignment and colour in force at that
    // moment, so the alignment comes before all the lines and the colour changes around the title.
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setTextColor(Qt::red);
    m_text->append(QStringLiteral("ARCHIVIO STORICO CARICHI E SCARICHI"));
    m_text->setTextColor(Qt::black);
    m_text->append(QString());
    for (const char* line : kNoticeLines) m_text->append(QString::fromUtf8(line));
    m_link->setText(QStringLiteral("<u>Fare 'click' qui per scaricare la documentazione</u>"));
    // CheckBox1Click reads this hidden number back to know which notice the tick belongs to.
    m_number->setText(QStringLiteral("1"));
    m_check->setChecked(false);
    m_blink.start();
    show();
    raise();
}

void TFormInfo::blink() {
    m_link->setVisible(false);
    // The label is the timer's context object, so a pending call is dropped if the label is
    // destroyed within the pause. The pause goes through the clock's realMs, as the interval timer
    // is built on the same clock.
    QTimer::singleShot(m_ctx.services.clock.realMs(kBlinkOffMs), m_link, [this] { m_link->setVisible(true); });
}

void TFormInfo::CheckBox1Click() {
    // The register window shows the notice only while this setting is "SI", so "NO" keeps it from
    // coming up again.
    if (m_number->text().trimmed() == QLatin1String("1")) m_ctx.settings.infoStoricoCisterne = QStringLiteral("NO");
    m_blink.stop();
    close();
}

void TFormInfo::acURLLabelInfoClick() {
    m_ctx.services.urls.open(m_ctx.documentationUrl());
    m_blink.stop();
    close();
}

// A mouse release on the link is consumed whichever button it was, but only the left one opens the
// documentation. Enter and Leave just change the colour and still reach the base class.
bool TFormInfo::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_link) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) acURLLabelInfoClick();
            return true;
        case QEvent::Enter: m_link->setStyleSheet(QStringLiteral("color: red")); break;
        case QEvent::Leave: m_link->setStyleSheet(QString()); break;
        default: break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
