#include "tanks/TFormTerminal.h"

#include "messages/CaptionTranslator.h"
#include "platform/WindowKeys.h"
#include "tanks/TFormTerminalParts.h"
#include "tanks/TFormTerminalTableEditor.h"
#include "tanks/TableCard.h"
#include "tanks/TableGrid.h"
#include "tanks/TankDimensionsPanel.h"

#include <QtGui/QCloseEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLayout>
#include <QtWidgets/QFrame>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace tanks;
using namespace terminalWidgets;

namespace {

constexpr int kTableCaption = 1463, kGaugeCaption = 1464;

}  // namespace


TFormTerminal::TFormTerminal(TerminalContext ctx, QWidget* parent) : QDialog(parent), m_ctx(std::move(ctx)) {
    setObjectName(QStringLiteral("FormTerminal"));
    setWindowTitle(QLatin1String(kConsoleCaption));
    buildControls();
    using messages::CaptionProperty;
    static constexpr messages::CaptionAssignment captions[] = {
        {"ButtonAggiornaLivello", CaptionProperty::Caption, 1385},
        {"ButtonZusAzzeraTabella", CaptionProperty::Caption, 1386},
        {"ButtonZusCaricaDaFile", CaptionProperty::Caption, 1387},
        {"ButtonZusCaricaTabDaTag", CaptionProperty::Caption, 1388},
        {"ButtonZusCreaDaDimensioni", CaptionProperty::Caption, 1389},
        {"ButtonZusEditTab", CaptionProperty::Caption, 1390},
        {"ButtonZusEsciDaEditTabella", CaptionProperty::Caption, 1391},
        {"ButtonZusGeneraAnnulla", CaptionProperty::Caption, 1392},
        {"ButtonZusGeneraDaDim", CaptionProperty::Caption, 1393},
        {"ButtonZusLivello", CaptionProperty::Caption, 1394},
        {"ButtonZusRilev", CaptionProperty::Caption, 1395},
        {"ButtonZusRileva", CaptionProperty::Caption, 1396},
        {"ButtonZusSalvaSuFile", CaptionProperty::Caption, 1397},
        {"ButtonZusSalvaSuTag", CaptionProperty::Caption, 1398},
        {"ButtonZusTemp", CaptionProperty::Caption, 1399},
        {"ButtonZusTrasferisciAlZusensor", CaptionProperty::Caption, 1400},
        {"ButtonCaricaDaFile", CaptionProperty::Caption, 1401},
        {"ButtonEsci", CaptionProperty::Caption, 1402},
        {"ButtonNumeroZus", CaptionProperty::Caption, 1403},
        {"Label11", CaptionProperty::Caption, 1404},
        {"Label14", CaptionProperty::Caption, 1405},
        {"Label17", CaptionProperty::Caption, 1406},
        {"Label18", CaptionProperty::Caption, 1407},
        {"Label19", CaptionProperty::Caption, 1408},
        {"Label20", CaptionProperty::Caption, 1409},
        {"Label21", CaptionProperty::Caption, 1410},
        {"Label23", CaptionProperty::Caption, 1411},
        {"Label26", CaptionProperty::Caption, 1412},
        {"Label28", CaptionProperty::Caption, 1413},
        {"Label29", CaptionProperty::Caption, 1414},
        {"Label33", CaptionProperty::Caption, 1416},
        {"Label34", CaptionProperty::Caption, 1417},
        {"Label35", CaptionProperty::Caption, 1418},
        {"LabelConfigZulevel", CaptionProperty::Caption, 1462},
    };
    messages::translateCaptions(*this, m_ctx.messages, captions);
    settleSize();
    // No default or cancel button: Enter in the command line sends it and goes no further.
    platform::keysAsDesigned(*this);
    m_timer = new platform::Timer(m_ctx.services.clock, this);
    m_timer->setObjectName(QStringLiteral("TimerAggiornaLivello"));
    connect(m_timer, &platform::Timer::timeout, this, &TFormTerminal::TimerAggiornaLivelloTimer);
    connectGaugeSettings();
    m_gauge = std::make_unique<gauge::GaugeLine>(
        m_ctx.port, m_ctx.services.clock, m_ctx.services.folder, m_ctx.services.log,
        gauge::GaugeLine::Hooks{[this] { m_timer->stop(); }, [this] { ShowGaugeNotFound(); }});
}

TFormTerminal::~TFormTerminal() = default;

void TFormTerminal::buildControls() {
    auto* layout = new QVBoxLayout(this);
    // The gauge view takes the console's place while it is shown; "Esci" stays under both.
    m_consoleArea = new QWidget(this);
    layout->addWidget(m_consoleArea, 1);
    buildConsole(m_consoleArea);
    m_sensorPanel = make<QFrame>(this, "PanelZuSensor");
    m_sensorPanel->hide();
    m_sensorPanel->installEventFilter(this);
    layout->addWidget(m_sensorPanel, 1);
    buildGaugeView(m_sensorPanel);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    auto* quit = button(this, "ButtonEsci", "Esci");
    bottom->addWidget(quit);
    layout->addLayout(bottom);
    // While an exchange or a gauge search holds the line the window cannot be left: it would keep the port.
    m_exchangeControls += quit;
    connect(quit, &QPushButton::clicked, this, &TFormTerminal::ButtonEsciClick);
}

void TFormTerminal::settleSize() {
    // One size for every mode: room for the panels the gauge tool and its editor show, so that none of them
    // grows the window where it stands (its lower edge could go below the screen).
    // The dimensions panel counts as shown: a page of the table area that is not the current one lends the area
    // none of its least size, and its shape choice would open squeezed to nothing.
    const QList<QWidget*> panels = {m_sensorPanel, m_messagePanel, m_editPanel, m_dimensionsPanel};
    for (QWidget* w : panels) w->setVisible(true);
    // Every layout of the window afresh: a panel's own layout keeps the least size it had before its pages came.
    for (QLayout* l : findChildren<QLayout*>()) l->invalidate();
    const QSize largest = minimumSizeHint();
    for (QWidget* w : panels) w->setVisible(false);
    layout()->invalidate();
    const QSize size = largest.expandedTo(minimumSizeHint()).expandedTo(QSize(900, 560));
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint, true);
    setFixedSize(size);
}


TFormTerminal::Mode TFormTerminal::mode() const {
    if (windowTitle() == msg(kGaugeCaption)) return Mode::Gauge;
    if (windowTitle() == msg(kTableCaption)) return Mode::TableEditor;
    return Mode::Console;
}

void TFormTerminal::FormCreate() {
    if (m_ctx.services.programArgument.toUpper() == QLatin1String("ZU-LEVEL")) {
        setWindowFlag(Qt::WindowStaysOnTopHint, true);
        setWindowTitle(msg(kGaugeCaption));
        show();
    }
    if (m_ctx.editionName() == QLatin1String("TARN TQ55")) m_smsButton->hide();
}

void TFormTerminal::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFormTerminal::hideEvent(QHideEvent* event) {
    QDialog::hideEvent(event);
    if (!event->spontaneous()) FormHide();
}

void TFormTerminal::closeEvent(QCloseEvent* event) {
    if (m_busy) event->ignore();
    else QDialog::closeEvent(event);
}

void TFormTerminal::reject() {
    if (!m_busy) QDialog::reject();
}

void TFormTerminal::FormShow() {
    const Mode m = mode();
    if (m != Mode::Console) {
        m_tableGrid->setHeader(msg(672), msg(673));
        for (int r = 1; r < TableGrid::kRows; ++r) m_tableGrid->setText(r, 0, QString::asprintf("%03d", r));
        m_sensorPanel->show();
        m_messagePanel->show();
        m_transfer->show();
        if (m == Mode::TableEditor) {
            m_transfer->hide();
            m_editPanel->show();
            // The table of the card the card editor read last.
            if (TableCardDesk* desk = m_ctx.tableCardDesk ? m_ctx.tableCardDesk() : nullptr)
                tableCard::showCardTable(desk->readImage(), *m_tableGrid);
        } else {
            m_timer->start(100);
        }
        return;
    }
    m_sensorPanel->hide();
    // A port that cannot be opened stays closed without a word: the first exchange tells.
    if (m_portBox->currentText().isEmpty()) m_portBox->setCurrentText(m_ctx.settings.terminalCom);
    {
        Exchange ex(*this);
        if (ex.started()) reopenConsole(2400, true);
    }
    m_command->setFocus();
}

void TFormTerminal::FormHide() {
    m_timer->stop();
    m_dimensionsPanel->hide();
    m_editPanel->hide();
    m_sensorPanel->hide();
    m_ctx.closeLink();
    setWindowTitle(QLatin1String(kConsoleCaption));
}

