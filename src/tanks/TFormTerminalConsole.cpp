// The device terminal's console: the serial line to the controller, its command box and log, the firmware lock,
// and the copy of the gauge log.
#include "platform/AppendFile.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "platform/TextFile.h"
#include "tanks/TFormTerminalParts.h"

#include <QtCore/QFile>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

using namespace tanks;
using namespace terminalWidgets;

namespace {

constexpr int kMemoLines = 100;
// The most of the gauge log (ZuLevel.LOG) copied for the document viewer: the log only grows, a line a command.
constexpr qint64 kLargestGaugeLog = 16 << 20;

}  // namespace

void TFormTerminal::buildConsole(QWidget* area) {
    auto* layout = new QHBoxLayout(area);
    auto* left = new QVBoxLayout;
    layout->addLayout(left, 3);
    auto* line = new QHBoxLayout;
    m_portBox = make<QComboBox>(area, "ComboBoxPorta");
    m_portBox->setEditable(true);
    for (int n = 1; n <= 9; ++n) m_portBox->addItem(QStringLiteral("COM%1").arg(n));
    m_portBox->setCurrentText(m_ctx.settings.terminalCom);
    m_baudBox = make<QComboBox>(area, "ComboBoxBaudRate");
    m_baudBox->setEditable(true);
    m_baudBox->addItems({QStringLiteral("2400"), QStringLiteral("9600"), QStringLiteral("19200")});
    m_baudBox->setCurrentText(QStringLiteral("2400"));
    auto* waitField = field(area, "EditAttesa");
    waitField->setText(QStringLiteral("1000"));
    line->addWidget(m_portBox);
    line->addWidget(m_baudBox);
    line->addWidget(label(area, "LabelAttesa", "Attesa ms."));
    line->addWidget(waitField);
    left->addLayout(line);
    m_memo = make<QPlainTextEdit>(area, "MemoRicezione");
    m_memo->setReadOnly(true);
    left->addWidget(m_memo);
    m_command = make<QLineEdit>(area, "EditComando");
    left->addWidget(m_command);
    auto* buttons = new QHBoxLayout;
    m_send = button(area, "Button1", "Invia");
    m_lock = button(area, "ButtonBlocco", "Blocco firmware");
    m_loadFromFile = button(area, "ButtonCaricaDaFile", "Carica Da File");
    for (QPushButton* b : {m_send, m_lock, m_loadFromFile}) buttons->addWidget(b);
    left->addLayout(buttons);

    auto* pulse = make<QGroupBox>(area, "GroupBoxZBio");
    pulse->setTitle(QStringLiteral("Configurazione zb-io"));
    layout->addWidget(pulse, 2);
    buildPulsePanel(pulse);

    m_exchangeControls += {m_portBox, m_baudBox, m_send, m_lock, m_loadFromFile};
    connect(m_send, &QPushButton::clicked, this, &TFormTerminal::SendConsoleCommand);
    connect(m_command, &QLineEdit::returnPressed, this, &TFormTerminal::SendConsoleCommand);
    connect(m_lock, &QPushButton::clicked, this, &TFormTerminal::ButtonBloccoClick);
    connect(m_portBox, &QComboBox::textActivated, this, &TFormTerminal::ComboBoxPortaChange);
    connect(m_baudBox, &QComboBox::textActivated, this, &TFormTerminal::ComboBoxBaudRateChange);
    connect(m_memo, &QPlainTextEdit::textChanged, this, [this] {
        if (m_memo->blockCount() > kMemoLines) m_memo->clear();
    });
}


platform::Status TFormTerminal::reopenConsole(int baud, bool storePort) {
    platform::SerialPort& port = m_ctx.port;
    const QString name = m_portBox->currentText();
    port.close();
    port.setDeviceName(name);
    if (storePort && !name.isEmpty()) m_ctx.settings.terminalCom = name;
    port.setDtr(true);
    port.setReadTimeout(5000);
    port.setBaudRate(baud);
    auto st = port.open();
    if (!st.ok()) return st;
    wait(500);
    // Stale bytes are dropped before the carriage return goes, so the reset cannot drop the return with them.
    port.resetDevice();
    port.write("\r");
    wait(500);
    return st;
}

void TFormTerminal::portFailed() {
    message(QStringLiteral("Errore sulla porta seriale ") + m_ctx.port.deviceName());
}

void TFormTerminal::addMemoLine(const QString& text) {
    QString t = text;
    t.replace(QLatin1String("\r\n"), QLatin1String("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    m_memo->appendPlainText(t);
}

void TFormTerminal::SendConsoleCommand() {
    Exchange ex(*this);
    if (!ex.started()) return;
    const QString text = m_command->text();
    if (!m_ctx.port.isOpen() || !m_ctx.port.write(platform::cp1252::encode(text) + "\r\n")) {
        portFailed();
        return;
    }
    addMemoLine(text);
    wait(1000);
    for (;;) {
        const QByteArray got = m_ctx.port.readAvailable();
        if (got.isEmpty()) break;
        addMemoLine(platform::cp1252::decode(got));
        wait(500);
    }
    m_command->clear();
}

void TFormTerminal::ButtonBloccoClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    const int baud = m_ctx.port.baudRate();
    const bool locked = m_ctx.controllerCommand("/D!!!!!!!!!!");
    // The controller link used the line and released it: the console takes it back as it was.
    if (isVisible() && mode() == Mode::Console) reopenConsole(baud, false);
    if (locked) message(QStringLiteral("Bloccato"));
}

void TFormTerminal::ComboBoxPortaChange() {
    if (m_ctx.modemCallUp()) return;
    Exchange ex(*this);
    if (!ex.started()) return;
    // The console always reopens at 2400 baud, whatever the speed box shows.
    if (auto st = reopenConsole(2400, true); !st.ok()) message(st.error().detail);
}

void TFormTerminal::ComboBoxBaudRateChange() {
    if (m_ctx.modemCallUp()) return;
    Exchange ex(*this);
    if (!ex.started()) return;
    bool ok = false;
    int baud = m_baudBox->currentText().trimmed().toInt(&ok);
    if (!ok) baud = 2400;
    if (baud != 2400 && baud != 9600 && baud != 19200) baud = m_ctx.port.baudRate();
    if (auto st = reopenConsole(baud, false); !st.ok()) message(st.error().detail);
}

void TFormTerminal::SpeedButtonLogZulevelClick() {
    // A plain copy of the gauge log, opened with the program that shows documents. The copy lies in the working
    // folder where every account of the installation reads it: only the log itself is copied, never a file that a
    // link planted at its name points to.
    const platform::WorkFolder& folder = m_ctx.services.folder;
    const QString copy = folder.find(QStringLiteral("ZulevelCommandsLog.doc"));
    QFile log(folder.find(QStringLiteral("ZuLevel.LOG")));
    if (const auto opened = platform::openForReading(log); opened.ok()) {
        const auto bytes = platform::readToEnd(log, kLargestGaugeLog);
        if (!bytes.ok()) {
            message(bytes.error().detail);
            return;
        }
        platform::AtomicFile out(copy);
        out.write(bytes.value());
        if (auto st = out.commit(); !st.ok()) {
            message(st.error().detail);
            return;
        }
    } else if (opened.fault() != platform::Fault::FileMissing) {
        message(opened.error().detail);
        return;
    }
    if (QFile::exists(copy)) m_ctx.services.urls.open(copy);
}
