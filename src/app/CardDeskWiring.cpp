#include "app/CardDeskWiring.h"

#include "app/AppContext.h"
#include "app/NamedControl.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "archive/TFormReport.h"
#include "link/ControllerProtocol.h"
#include "online/OnlineClient.h"

#include <QtCore/QEvent>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace app {

namespace {

// The desk's buttons that could start a second transfer while one waits.
constexpr const char* kDeskButtons[] = {"ButtonLeggiCarta", "ButtonScriviCarta", "ButtonScriviContinua",
                                        "ButtonCarica",     "ButtonSalva",       "BitBtnVirdeskEsci"};

bool ticked(QObject& window, const char* name) {
    auto* box = window.findChild<QAbstractButton*>(QLatin1String(name));
    return box && box->isChecked();
}

}  // namespace

CardDeskWiring::CardDeskWiring(AppContext& ctx, TFormComPort& window)
    : QObject(&window), m_ctx(ctx), m_window(window),
      m_transfer(ctx.cardDesk(),
                 {ctx.rfReader(), ctx.rfLinkReader(), ctx.memoryCardReader(), ctx.serialDeskReader()}, editor(),
                 {ctx.services(), ctx.messages(), [this] { return m_ctx.state().editionName; },
                  [this] { return m_ctx.state().deskReaderKind; },
                  [this](const QString& url) { return m_ctx.online().httpGetSigned(url); },
                  [this] { return m_ctx.hosts().cloud; }}),
      m_search({ctx.rfReader(), ctx.rfLinkReader(), ctx.memoryCardReader(), ctx.serialDeskReader()},
               ctx.smartCardKit(), m_transfer, ctx.serialPort(), ctx.services(), ctx.messages(), searchWindow()) {
    if (auto* b = window.findChild<QAbstractButton*>(QStringLiteral("ButtonCarica")))
        connect(b, &QAbstractButton::clicked, this, [this] { m_transfer.loadTemplateClick(); });
    if (auto* b = window.findChild<QAbstractButton*>(QStringLiteral("ButtonSalva")))
        connect(b, &QAbstractButton::clicked, this, [this] { m_transfer.saveTemplateClick(); });
    if (auto* code = window.findChild<QWidget*>(QStringLiteral("MaskEditCodiceMacchinaWrite")))
        code->installEventFilter(this);
}

bool CardDeskWiring::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        watched->objectName() == QLatin1String("MaskEditCodiceMacchinaWrite"))
        m_transfer.setUpCustomerCode();
    return QObject::eventFilter(watched, event);
}

void CardDeskWiring::setTransferRunning(bool on) {
    if (auto* panel = m_window.findChild<QWidget*>(QStringLiteral("PanelLetturaCarta"))) panel->setVisible(on);
    for (const char* name : kDeskButtons)
        if (auto* b = m_window.findChild<QWidget*>(QLatin1String(name))) b->setEnabled(!on);
}

cards::DeskEditor CardDeskWiring::editor() {
    cards::DeskEditor e;
    e.transferRunning = [this](bool on) { setTransferRunning(on); };
    e.showUid = [this](const QString& uid) {
        if (auto* label = m_window.findChild<QLineEdit*>(QStringLiteral("LabelUID"))) label->setText(uid);
    };
    e.customerCodeWritable = [this] {
        auto* code = m_window.findChild<QLineEdit*>(QStringLiteral("MaskEditCodiceMacchinaWrite"));
        return code && !code->isReadOnly();
    };
    e.zuPassTicked = [this] { return ticked(m_window, "CheckBoxZuPass"); };
    e.idAndCheckTicked = [this] { return ticked(m_window, "CheckBoxIdValido") && ticked(m_window, "CheckBoxCK"); };
    e.qrButtonVisible = [this] {
        auto* qr = m_window.findChild<QWidget*>(QStringLiteral("ButtonQRcode"));
        return qr && !qr->isHidden();
    };
    e.fillCardEditor = [this] {
        if (fillCardEditor) fillCardEditor();
    };
    e.setCustomerCodeText = [this](const QString& text) {
        if (auto* code = m_window.findChild<QLineEdit*>(QStringLiteral("MaskEditCodiceMacchinaWrite")))
            code->setText(text);
    };
    e.focusWriteButton = [this] {
        if (auto* b = m_window.findChild<QWidget*>(QStringLiteral("ButtonScriviCarta"))) b->setFocus();
    };
    return e;
}

cards::DeskReaderSearch::Window CardDeskWiring::searchWindow() {
    cards::DeskReaderSearch::Window w;
    w.modemCallActive = [this] { return m_ctx.protocol().modemCallActive(); };
    w.closeLink = [this] { m_ctx.protocol().closeLink(); };
    w.clearReport = [this] { m_ctx.reportState().lines.clear(); };
    w.reportLine = [this](const QString& line) { m_ctx.reportState().lines.appendText(line); };
    w.hideReport = [this] {
        if (m_ctx.windows().formReport) m_ctx.windows().formReport->hide();
    };
    w.messagePanel = [this](const QString& text) {
        if (auto* panel = m_window.findChild<QLabel*>(QStringLiteral("PanelMessaggi"))) {
            panel->setText(text);
            panel->repaint();
        }
    };
    w.readerStatus = [this](const QString& name) { m_window.setStatusPanelText(4, name); };
    w.portNames = [this] {
        QStringList names;
        if (auto* box = m_window.findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceName")))
            for (int i = 0; i < box->count(); ++i) names.append(box->itemText(i));
        return names;
    };
    w.selectPort = [this](const QString& name) {
        if (auto* box = m_window.findChild<QComboBox*>(QStringLiteral("ComboBoxDeviceName"))) box->setCurrentText(name);
    };
    w.enableDeskButton = [this] {
        if (auto* b = m_window.findChild<QWidget*>(QStringLiteral("SpeedButtonVirdesk"))) b->setEnabled(true);
    };
    w.readerKind = [this] { return m_ctx.state().deskReaderKind; };
    w.setReaderKind = [this](const QString& kind) { m_ctx.state().deskReaderKind = kind; };
    return w;
}

}  // namespace app
