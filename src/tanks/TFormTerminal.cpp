#include "tanks/TFormTerminal.h"

#include "messages/CaptionTranslator.h"
#include "platform/AtomicFile.h"
#include "platform/Codec.h"
#include "tanks/GaugeSettings.h"
#include "tanks/PulseModule.h"
#include "tanks/TableCard.h"
#include "tanks/TableEditor.h"
#include "tanks/TableGrid.h"
#include "tanks/TankDimensionsPanel.h"

#include <QtCore/QFile>
#include <QtCore/QSignalBlocker>
#include <QtGui/QCloseEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QShowEvent>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QGroupBox>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

using namespace tanks;

namespace {

constexpr int kTableCaption = 1463, kGaugeCaption = 1464;
constexpr int kMemoLines = 100;

template <class W>
W* make(QWidget* parent, const char* name) {
    auto* w = new W(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QPushButton* button(QWidget* parent, const char* name, const char* text) {
    auto* b = make<QPushButton>(parent, name);
    b->setText(QString::fromUtf8(text));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* field(QWidget* parent, const char* name, bool readOnly = true) {
    auto* e = make<QLineEdit>(parent, name);
    e->setReadOnly(readOnly);
    return e;
}

QLabel* label(QWidget* parent, const char* name, const char* text) {
    auto* l = make<QLabel>(parent, name);
    l->setText(QString::fromUtf8(text));
    return l;
}

}  // namespace

class TFormTerminal::Exchange {
public:
    explicit Exchange(TFormTerminal& form) : m_form(form), m_started(!form.m_busy) {
        if (!m_started) return;
        form.m_busy = true;
        for (const QPointer<QWidget>& w : form.m_exchangeControls) {
            if (!w) continue;
            m_states.append({w, w->isEnabled()});
            w->setEnabled(false);
        }
    }
    ~Exchange() {
        if (!m_started) return;
        for (const auto& [w, enabled] : m_states)
            if (w) w->setEnabled(enabled);
        m_form.m_busy = false;
    }
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    // False when another exchange holds the line: this one must not start.
    bool started() const { return m_started; }

private:
    TFormTerminal& m_form;
    bool m_started;
    QList<std::pair<QPointer<QWidget>, bool>> m_states;
};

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
    m_timer = new platform::Timer(m_ctx.services.clock, this);
    m_timer->setObjectName(QStringLiteral("TimerAggiornaLivello"));
    connect(m_timer, &platform::Timer::timeout, this, &TFormTerminal::TimerAggiornaLivelloTimer);
    connectGaugeSettings();
    m_gauge = std::make_unique<gauge::GaugeLine>(
        m_ctx.port, m_ctx.services.clock, m_ctx.services.folder, m_ctx.services.log,
        gauge::GaugeLine::Hooks{[this] { m_timer->stop(); }, [this] { ShowGaugeNotFound(); }});
}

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
    resize(sizeHint().expandedTo(QSize(900, 560)));
}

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

void TFormTerminal::buildPulsePanel(QWidget* area) {
    auto* grid = new QGridLayout(area);
    int row = 0;
    auto addField = [&](const char* name, const char* caption) {
        auto* e = field(area, name, false);
        grid->addWidget(label(area, "", caption), row, 0);
        grid->addWidget(e, row++, 1);
        return e;
    };
    m_zbNumber = addField("MaskEditZBnum", "Numero zb i/o");
    m_zbNumber->setText(QStringLiteral("0"));
    m_zbPump = addField("MaskEditZBnumPompa", "Numero Pompa");
    m_zbImpulses = addField("MaskEditZBimpulsi", "Impulsi *10");
    m_zbStart = addField("MaskEditZBinizioRif", "Sec. Inizio Riforn.");
    m_zbEnd = addField("MaskEditZBfineRif", "Sec. Fine Rifornim.");
    m_zbNozzle = make<QCheckBox>(area, "CheckBoxZBpistola");
    m_zbNozzle->setText(QStringLiteral("Contatto pistola"));
    m_zbProbe = make<QCheckBox>(area, "CheckBoxZBsonda");
    m_zbProbe->setText(QStringLiteral("Sonda di livello"));
    m_zbCalibration = make<QCheckBox>(area, "CheckBoxZBtaratura");
    m_zbCalibration->setText(QStringLiteral("Taratura nella sonda"));
    for (QCheckBox* c : {m_zbNozzle, m_zbProbe, m_zbCalibration}) grid->addWidget(c, row++, 0, 1, 2);
    m_zbCompany = addField("MaskEditZBsocieta", "Filtro societa'");
    m_zbProduct = addField("MaskEditZBprodotto", "Filtro n. prodotto");
    auto* read = button(area, "ButtonZBLeggi", "Leggi");
    auto* write = button(area, "ButtonZBscrivi", "Scrivi");
    auto* renumber = button(area, "ButtonZBvarianum", "Varia Num zb");
    auto* search = button(area, "ButtonBroadcast", "Cerca ZB i-o");
    grid->addWidget(read, row, 0);
    grid->addWidget(write, row++, 1);
    grid->addWidget(renumber, row, 0);
    grid->addWidget(search, row++, 1);
    m_exchangeControls += {read, write, renumber, search};
    connect(read, &QPushButton::clicked, this, &TFormTerminal::ButtonZBLeggiClick);
    connect(write, &QPushButton::clicked, this, &TFormTerminal::ButtonZBscriviClick);
    connect(renumber, &QPushButton::clicked, this, &TFormTerminal::ButtonZBvarianumClick);
    connect(search, &QPushButton::clicked, this, &TFormTerminal::ButtonBroadcastClick);
}

void TFormTerminal::buildGaugeView(QWidget* area) {
    auto* layout = new QHBoxLayout(area);
    auto* view = new QWidget(area);
    auto* grid = new QGridLayout(view);
    layout->addWidget(view, 3);
    // Two blocks side by side: the gauge's settings on the left, what it measures on the right.
    int row = 0;
    int col = 0;
    grid->addWidget(label(view, "LabelConfigZulevel", "Configurazione Zu-Level"), row++, 0, 1, 6);
    m_messagePanel = make<QLabel>(view, "PanelZusMessaggi");
    m_messagePanel->setFrameShape(QFrame::Panel);
    m_messagePanel->hide();
    grid->addWidget(m_messagePanel, row++, 0, 1, 6);
    const int firstRow = row;
    // A field of the view with the button or label beside it.
    auto addButtonField = [&](const char* fieldName, const char* buttonName, const char* caption) {
        grid->addWidget(button(view, buttonName, caption), row, col);
        grid->addWidget(field(view, fieldName), row++, col + 1);
    };
    auto addLabelField = [&](const char* fieldName, const char* labelName, const char* caption) {
        grid->addWidget(label(view, labelName, caption), row, col);
        grid->addWidget(field(view, fieldName), row++, col + 1);
    };
    addButtonField("MaskEditZusNumero", "ButtonNumeroZus", "Numero ZuLevel");
    addLabelField("MaskEditZusFirm", "LabelFirmware", "Firmware");
    // A read-only choice box that shows a digit of the gauge's, beside its hidden copy of the digit.
    auto addStateBox = [&](QWidget* left, const char* boxName, const char* copyName, const QStringList& items) {
        auto* box = make<QComboBox>(view, boxName);
        box->addItems(items);
        box->setEnabled(false);
        auto* copy = field(view, copyName);
        copy->hide();
        grid->addWidget(left, row, col);
        grid->addWidget(box, row, col + 1);
        grid->addWidget(copy, row++, col + 2);
    };
    addStateBox(button(view, "ButtonZusEditTab", "Editor Tabella"), "ComboBoxZusTabella", "EditZusTabella",
                {QStringLiteral("NO TAB"), QStringLiteral("OK (LOAD)"), QStringLiteral("OK (AUTO) "),
                 QStringLiteral("(AUTO)"), QStringLiteral("LOAD..."), QStringLiteral("OK(DIM)"),
                 QStringLiteral("OK(UPLOAD)")});
    addLabelField("MaskEditZusTemp", "Label20", "Offset Temperatura");
    addLabelField("MaskEditZusLivMax", "Label17", "Livello massimo");
    addLabelField("MaskEditZusUltimiL", "Label19", "Ultimo livello inserito");
    addLabelField("MaskEditZusUltimiMm", "Label21", "Ultimi mm inseriti");
    addLabelField("MaskEditZusZero", "Label14", "Livello zero");
    addButtonField("MaskEditZusRilevazioni", "ButtonZusRilev", "Rilev. da mediare");
    addLabelField("MaskEditZusFlag", "Label18", "Flag riservati");
    addButtonField("MaskEditZusDensita", "ButtonDensita", "Densita'");
    auto addRelay = [&](const char* fieldName, const char* buttonName, const char* boxName, const char* caption) {
        grid->addWidget(button(view, buttonName, caption), row, col);
        grid->addWidget(field(view, fieldName), row, col + 1);
        auto* unit = make<QComboBox>(view, boxName);
        unit->addItems({QStringLiteral("mm."), QStringLiteral("°C")});
        grid->addWidget(unit, row++, col + 2);
    };
    addRelay("MaskEditZusR1", "ButtonZusRele1", "ComboBoxRel1", "Rel.1");
    addRelay("MaskEditZusR2", "ButtonZusRele2", "ComboBoxRel2", "Rel.2");
    const int lastRow = row;
    row = firstRow;
    col = 3;
    addLabelField("MaskEditZusTracciato", "LabelTracciato", "Tracciato");
    addLabelField("MaskEditZusTipo", "Label23", "Tipo sonda");
    addStateBox(label(view, "Label11", "Stato sensore"), "ComboBoxZusStatoSensore", "EditZusStatoSensore",
                {QStringLiteral("OK"), QStringLiteral("NORISP"), QStringLiteral("FLOAT"), QStringLiteral("OUT OF RANGE"),
                 QStringLiteral("WAIT...")});
    addButtonField("MaskEditZusSerial", "ButtonSnSonda", "SN Sonda");
    addButtonField("MaskEditZusLivello", "ButtonZusLivello", "Livello");
    addLabelField("MaskEditZusVolume", "Label26", "Volume");
    addButtonField("MaskEditZusTemperatura", "ButtonZusTemp", "Temperatura");
    addLabelField("MaskEditZusAcqua", "Label28", "Liv. acqua");
    addLabelField("MaskEditZusAnalog", "Label29", "Valore sensore");
    row = qMax(row, lastRow);
    grid->setRowStretch(row++, 1);
    auto* actions = new QHBoxLayout;
    auto* detect = button(view, "ButtonZusRileva", "Rileva Zu-Level");
    auto* refresh = button(view, "ButtonAggiornaLivello", "Aggiorna Livello");
    auto* logs = button(view, "SpeedButtonLogZulevel", "Logs File");
    for (QPushButton* b : {detect, refresh, logs}) actions->addWidget(b);
    actions->addStretch(1);
    grid->addLayout(actions, row++, 0, 1, 6);
    connect(logs, &QPushButton::clicked, this, &TFormTerminal::SpeedButtonLogZulevelClick);
    connect(detect, &QPushButton::clicked, this, &TFormTerminal::ButtonZusRilevaClick);
    connect(refresh, &QPushButton::clicked, this, &TFormTerminal::ButtonAggiornaLivelloClick);
    m_exchangeControls += {detect, refresh};

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 2);
    m_tableGrid = new TableGrid(this);
    m_grid = make<QTableView>(area, "StringGridTabella");
    m_grid->setModel(m_tableGrid);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    right->addWidget(m_grid);
    m_editPanel = make<QFrame>(area, "PanelZusEditTabella");
    m_editPanel->hide();
    right->addWidget(m_editPanel);
    buildEditorPanel(m_editPanel);
}

void TFormTerminal::buildEditorPanel(QWidget* area) {
    auto* layout = new QGridLayout(area);
    const std::pair<const char*, const char*> buttons[] = {
        {"ButtonZusAzzeraTabella", "Azzera Tabella"},        {"ButtonZusCreaDaDimensioni", "Crea da dimensioni"},
        {"ButtonZusCaricaDaFile", "Carica da file"},         {"ButtonZusCaricaTabDaTag", "Carica da TAG RFID"},
        {"ButtonZusSalvaSuFile", "Salva su file"},           {"ButtonZusSalvaSuTag", "Salva su TAG RFID"},
        {"ButtonCreaSMS", "SMS on Clipboard"},               {"ButtonZusTrasferisciAlZusensor", "Trasferisci al ZuLevel"},
        {"ButtonZusEsciDaEditTabella", "Esci"},
    };
    int i = 0;
    for (const auto& [name, text] : buttons) {
        auto* b = button(area, name, text);
        layout->addWidget(b, i / 2, i % 2);
        ++i;
    }
    m_transfer = area->findChild<QPushButton*>(QStringLiteral("ButtonZusTrasferisciAlZusensor"));
    m_smsButton = area->findChild<QPushButton*>(QStringLiteral("ButtonCreaSMS"));
    // The tank-dimensions panel lies over the editor when it is shown.
    m_dimensionsPanel = new TankDimensionsPanel(m_ctx.messages, *m_tableGrid, m_gaugeTable, area);
    m_dimensionsPanel->hide();
    layout->addWidget(m_dimensionsPanel, i / 2 + 1, 0, 1, 2);
    connectTableEditor();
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
    // A plain copy of the gauge log, opened with the program that shows documents.
    const platform::WorkFolder& folder = m_ctx.services.folder;
    const QString copy = folder.find(QStringLiteral("ZulevelCommandsLog.doc"));
    QFile log(folder.find(QStringLiteral("ZuLevel.LOG")));
    if (log.open(QIODevice::ReadOnly)) {
        platform::AtomicFile out(copy);
        out.write(log.readAll());
        if (auto st = out.commit(); !st.ok()) {
            message(st.error().detail);
            return;
        }
    }
    if (QFile::exists(copy)) m_ctx.services.urls.open(copy);
}

// ---- Pulse I/O modules ----------------------------------------------------------------------------------------

bool TFormTerminal::takePulseReply(const pulse::ModuleLine::Result& r) {
    switch (r.outcome) {
    case pulse::ModuleLine::Outcome::PortFailed: portFailed(); return false;
    case pulse::ModuleLine::Outcome::NoAnswer: message(QStringLiteral("Nessuna risposta")); return false;
    case pulse::ModuleLine::Outcome::WrongAnswer:
        // Also a reply of the right length with a field that is not hexadecimal: no field changes.
        message(QStringLiteral("Risposta errata:") + QString::fromLatin1(r.reply));
        return false;
    case pulse::ModuleLine::Outcome::Done: break;
    }
    const pulse::Entry e = pulse::entryOf(r.parsed.record);
    m_zbNumber->setText(QString::number(r.parsed.module));
    m_zbPump->setText(e.pump);
    m_zbImpulses->setText(e.impulses);
    m_zbStart->setText(e.startSeconds);
    m_zbEnd->setText(e.endSeconds);
    m_zbNozzle->setChecked(e.nozzle);
    m_zbProbe->setChecked(e.probe);
    m_zbCalibration->setChecked(e.calibration);
    m_zbCompany->setText(e.company);
    m_zbProduct->setText(e.product);
    return true;
}

bool TFormTerminal::ReadPulseModuleParameters() {
    pulse::ModuleLine line(m_ctx.port, m_ctx.services.clock);
    return takePulseReply(line.read(m_zbNumber->text()));
}

bool TFormTerminal::WritePulseModuleParameters() {
    const pulse::Entry entry{m_zbPump->text(),      m_zbImpulses->text(),    m_zbStart->text(),
                             m_zbEnd->text(),       m_zbNozzle->isChecked(), m_zbProbe->isChecked(),
                             m_zbCalibration->isChecked(), m_zbCompany->text(), m_zbProduct->text()};
    const auto checked = pulse::check(entry);
    if (const QString* error = std::get_if<QString>(&checked)) {
        message(*error);
        return false;
    }
    pulse::ModuleLine line(m_ctx.port, m_ctx.services.clock);
    return takePulseReply(line.write(m_zbNumber->text(), std::get<pulse::Record>(checked)));
}

void TFormTerminal::ButtonZBLeggiClick() {
    Exchange ex(*this);
    if (ex.started() && ReadPulseModuleParameters()) message(QStringLiteral("Parametri letti"));
}

void TFormTerminal::ButtonZBscriviClick() {
    Exchange ex(*this);
    if (ex.started() && WritePulseModuleParameters()) message(QStringLiteral("Parametri modificati"));
}

void TFormTerminal::ButtonZBvarianumClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    const QString answer = m_ctx.services.dialogs.inputBox(QStringLiteral("Varia numero ZB-IO"),
                                                           QStringLiteral("Nuovo numero di zb i-o (2-9):"),
                                                           QStringLiteral("2"));
    if (m_zbNumber->text() == QLatin1String("0")) {
        message(QStringLiteral("ERRORE - Prima inserire il numero di zb i-o da modificare"));
        return;
    }
    bool ok = false;
    int to = answer.trimmed().toInt(&ok);
    if (!ok) to = 0;
    if (to < 2 || to > 9) {
        message(QStringLiteral("Errore. Il numero ZB i-o deve essere >1 e <10"));
        return;
    }
    pulse::ModuleLine line(m_ctx.port, m_ctx.services.clock);
    if (!line.send(m_zbNumber->text(), "NUM" + QByteArray::number(to))) {
        portFailed();
        return;
    }
    const QByteArray reply = line.replyAfterWait();
    if (reply.mid(1, 3) != "OK>") {
        message(QStringLiteral("Errore nell'invio del comando"));
        return;
    }
    m_zbNumber->setText(QString::number(to));
    message(QStringLiteral("Numero zb I-O variato da:") + QString::fromLatin1(reply.left(1)) + QStringLiteral(" a:") +
            QString::number(to));
}

void TFormTerminal::ButtonBroadcastClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    message(QStringLiteral("Verranno rilevati tutti i zb i-o connessi. Attendere 10 secondi dalla pressione del testo ok"));
    setEnabled(false);
    if (!m_ctx.port.isOpen() || !m_ctx.port.write("<ZBI0BRO>")) {
        setEnabled(true);
        portFailed();
        return;
    }
    QByteArray found;
    for (int pass = 1; pass <= 10; ++pass) {
        wait(1000);
        found += m_ctx.port.readAvailable() + "-";
        if (pass == 1 && found.mid(1, 3) == "ERR") {
            setEnabled(true);
            message(QStringLiteral("ERRORE rilevato. Riprovare"));
            return;
        }
    }
    setEnabled(true);
    message(QStringLiteral("zb i-o rilevati:") + QString::fromLatin1(found));
}

// ---- The level gauge ----------------------------------------------------------------------------------------

void TFormTerminal::showBanner(const QString& text) {
    m_messagePanel->setText(text);
    m_messagePanel->show();
    m_messagePanel->repaint();
}

void TFormTerminal::setField(const char* name, const QString& text) {
    if (auto* e = findChild<QLineEdit*>(QLatin1String(name))) e->setText(text);
}

QString TFormTerminal::fieldText(const char* name) const {
    const auto* e = findChild<QLineEdit*>(QLatin1String(name));
    return e ? e->text() : QString();
}

QByteArray TFormTerminal::SendGaugeCommand(QByteArrayView payload) {
    return m_gauge->send(fieldText("MaskEditZusNumero"), payload);
}

void TFormTerminal::RebootGauge() {
    showBanner(msg(578));
    SendGaugeCommand(" REBOOT");
    wait(3000);
    m_messagePanel->hide();
}

void TFormTerminal::ShowGaugeNotFound() {
    m_timer->stop();
    m_ctx.port.close();
    findChild<QWidget*>(QStringLiteral("ButtonZusRileva"))->show();
    showBanner(msg(577));
}

bool TFormTerminal::ProbeGaugePorts() {
    platform::SerialPort& port = m_ctx.port;
    for (int baud : {9600, 2400}) {
        for (int n = 1; n <= 20; ++n) {
            port.close();
            port.setBaudRate(baud);
            port.setDeviceName(n < 10 ? QStringLiteral("COM%1").arg(n) : QStringLiteral("\\\\.\\COM%1").arg(n));
            port.setDtr(true);
            port.setReadTimeout(5000);
            if (!port.open().ok()) continue;
            setField("MaskEditZusNumero", QStringLiteral("0"));
            const QByteArray reply = SendGaugeCommand("V");
            if (reply.startsWith("<SND")) {
                setField("MaskEditZusNumero", QString::fromLatin1(reply.mid(4, 1)));
                setField("MaskEditZusFirm", QString::fromLatin1(reply.mid(7, 8)));
                return true;
            }
        }
    }
    return false;
}

bool TFormTerminal::DetectGauge() {
    m_sensorPanel->show();
    showBanner(msg(579));
    if (!ProbeGaugePorts()) {
        m_ctx.services.dialogs.showMessage(msg(577));
        findChild<QWidget*>(QStringLiteral("ButtonZusRileva"))->show();
        m_timer->stop();
        m_messagePanel->show();
        m_editPanel->show();
        setCellEditing(true);
        return false;
    }
    findChild<QWidget*>(QStringLiteral("ButtonZusRileva"))->hide();
    showBanner(msg(580));
    ReadGaugeParameters();
    showBanner(msg(581));
    ReadGaugeStatus();
    repaint();
    showBanner(msg(582));
    ReadGaugeTable();
    m_messagePanel->hide();
    return true;
}

bool TFormTerminal::ReadGaugeParameters() {
    const auto p = gauge::readParameters(SendGaugeCommand("R"));
    if (!p) return false;
    setField("EditZusTabella", QString::number(p->tableState));
    findChild<QComboBox*>(QStringLiteral("ComboBoxZusTabella"))->setCurrentIndex(p->tableState);
    setField("MaskEditZusTemp", QString::number(p->temperatureOffset));
    if (p->maxLevel) setField("MaskEditZusLivMax", QString::number(*p->maxLevel));
    if (p->lastLevel) setField("MaskEditZusUltimiL", QString::number(*p->lastLevel));
    if (p->lastMm) setField("MaskEditZusUltimiMm", QString::number(*p->lastMm));
    setField("MaskEditZusZero", QString::number(p->zeroLevel));
    setField("MaskEditZusRilevazioni", QString::number(p->readings));
    setField("MaskEditZusFlag", QString::number(p->flags));
    for (const auto& [box, bit] : {std::pair{"ComboBoxRel1", 4}, std::pair{"ComboBoxRel2", 8}}) {
        auto* unit = findChild<QComboBox*>(QLatin1String(box));
        const QSignalBlocker quiet(unit);
        unit->setCurrentIndex(p->flags & bit ? 1 : 0);
    }
    setField("MaskEditZusDensita", p->density);
    setField("MaskEditZusR1", QString::number(p->relay1));
    setField("MaskEditZusR2", QString::number(p->relay2));
    repaint();
    return true;
}

bool TFormTerminal::ReadGaugeStatus() {
    setCellEditing(false);
    const auto s = gauge::readStatus(SendGaugeCommand(""));
    if (!s) return false;
    setField("MaskEditZusTracciato", s->track);
    setField("MaskEditZusTipo", s->probeType);
    setField("EditZusStatoSensore", QString::number(s->sensorState));
    findChild<QComboBox*>(QStringLiteral("ComboBoxZusStatoSensore"))->setCurrentIndex(s->sensorState);
    setField("MaskEditZusSerial", s->serial);
    setField("MaskEditZusLivello", s->level);
    setField("MaskEditZusVolume", s->volume);
    setField("MaskEditZusTemperatura", s->temperature);
    setField("MaskEditZusAcqua", s->water);
    setField("MaskEditZusAnalog", s->sensorValue);
    repaint();
    return true;
}

bool TFormTerminal::ReadGaugeTable() {
    const QByteArray reply = SendGaugeCommand("D");
    m_gauge->logLine(false, "");
    if (reply.isEmpty()) return false;
    const auto rows = gauge::readDump(reply);
    if (!rows) return false;
    for (const gauge::DumpRow& r : *rows) m_tableGrid->setText(r.row, 1, r.litres);
    m_grid->viewport()->update();
    return true;
}

// "Trasferisci al ZuLevel": the table in the grid to the gauge, then the gauge read again.
void TFormTerminal::ButtonZusTrasferisciAlZusensorClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    m_editPanel->hide();
    showBanner(msg(579));
    tableEditor::GaugeUploadLine line{
        [this](const QByteArray& command) { return SendGaugeCommand(command); },
        [this](const QByteArray& row) { return m_gauge->write(row); },
        [this] { return m_gauge->receive(); },
        [this] { RebootGauge(); },
        [this](const QString& text) {
            showBanner(text);
            wait(1);
        },
    };
    tableEditor::uploadGaugeTable(*m_tableGrid, m_ctx.messages, m_ctx.services.dialogs, line);
    m_messagePanel->hide();
    DetectGauge();
}

void TFormTerminal::ButtonZusRilevaClick() {
    Exchange ex(*this);
    if (ex.started()) DetectGauge();
}

void TFormTerminal::ButtonAggiornaLivelloClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    showBanner(msg(581));
    if (ReadGaugeStatus()) m_messagePanel->hide();
}

void TFormTerminal::TimerAggiornaLivelloTimer() {
    Exchange ex(*this);
    if (!ex.started()) return;
    m_messagePanel->show();
    if (m_timer->interval() == 100) {
        m_timer->setInterval(10000);
        if (DetectGauge()) m_messagePanel->hide();
        return;
    }
    showBanner(msg(581));
    if (ReadGaugeStatus()) m_messagePanel->hide();
}

// ---- The gauge's settings ----------------------------------------------------------------------------------------

namespace {

constexpr int kSent = 586, kFailed = 587, kWrong = 588;

}  // namespace

void TFormTerminal::connectGaugeSettings() {
    const std::pair<const char*, void (TFormTerminal::*)()> buttons[] = {
        {"ButtonNumeroZus", &TFormTerminal::MaskEditZusNumeroClick},
        {"ButtonZusLivello", &TFormTerminal::MaskEditZusLivelloClick},
        {"ButtonZusTemp", &TFormTerminal::MaskEditZusTemperaturaClick},
        {"ButtonZusRilev", &TFormTerminal::MaskEditZusRilevazioniClick},
        {"ButtonZusRele1", &TFormTerminal::ButtonZusRele1Click},
        {"ButtonZusRele2", &TFormTerminal::ButtonZusRele2Click},
        {"ButtonDensita", &TFormTerminal::ButtonDensitaClick},
        {"ButtonSnSonda", &TFormTerminal::ButtonSnSondaClick},
    };
    for (const auto& [name, handler] : buttons) {
        auto* b = findChild<QPushButton*>(QLatin1String(name));
        connect(b, &QPushButton::clicked, this, handler);
        m_exchangeControls += b;
    }
    // A click on the field that shows a setting opens its write too.
    for (const char* name : {"MaskEditZusNumero", "MaskEditZusLivello", "MaskEditZusTemperatura", "MaskEditZusRilevazioni"})
        findChild<QLineEdit*>(QLatin1String(name))->installEventFilter(this);
    for (const char* name : {"ComboBoxRel1", "ComboBoxRel2"}) {
        auto* box = findChild<QComboBox*>(QLatin1String(name));
        connect(box, &QComboBox::activated, this,
                name[11] == '1' ? &TFormTerminal::ComboBoxRel1Change : &TFormTerminal::ComboBoxRel2Change);
        m_exchangeControls += box;
    }
}

bool TFormTerminal::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_sensorPanel && event->type() == QEvent::ShowToParent) m_consoleArea->hide();
    if (watched == m_sensorPanel && event->type() == QEvent::HideToParent) m_consoleArea->show();
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        const QString name = watched->objectName();
        if (name == QLatin1String("MaskEditZusNumero")) MaskEditZusNumeroClick();
        else if (name == QLatin1String("MaskEditZusLivello")) MaskEditZusLivelloClick();
        else if (name == QLatin1String("MaskEditZusTemperatura")) MaskEditZusTemperaturaClick();
        else if (name == QLatin1String("MaskEditZusRilevazioni")) MaskEditZusRilevazioniClick();
    }
    return QDialog::eventFilter(watched, event);
}

bool TFormTerminal::sendGaugeWrite(const QByteArray& payload) {
    return gauge::accepted(SendGaugeCommand(payload), payload);
}

void TFormTerminal::writeGaugeSetting(const GaugeSetting& s) {
    Exchange ex(*this);
    if (!ex.started()) return;
    const auto entry = m_ctx.services.dialogs.inputQuery(s.title, s.prompt, s.value);
    if (!entry) return;
    // An entry that is not a number is refused: it must not send 0 (a level of 0 mm and a restart).
    const auto value = gauge::typedNumber(*entry);
    if (!value || *value < s.lowest || *value > s.highest) {
        message(msg(kWrong));
    } else if (sendGaugeWrite(s.payload(*value))) {
        message(msg(kSent));
        if (s.reboot) RebootGauge();
    } else {
        message(msg(kFailed));
    }
    DetectGauge();
}

void TFormTerminal::MaskEditZusNumeroClick() {
    writeGaugeSetting({msg(584), msg(585) + QStringLiteral("(1...9)"), fieldText("MaskEditZusNumero"), 1, 9,
                       [](int v) { return gauge::writePayload(1015, v); }, true});
}

void TFormTerminal::MaskEditZusLivelloClick() {
    writeGaugeSetting({msg(589), msg(590) + QStringLiteral(" mm (0000...4999)"), fieldText("MaskEditZusLivello"), 0,
                       4999, [](int v) { return gauge::setPayload('L', v); }, true});
}

void TFormTerminal::MaskEditZusTemperaturaClick() {
    writeGaugeSetting({msg(591), msg(592) + QStringLiteral(" (0...50)"), QStringLiteral("20"), 0, 50,
                       [](int v) { return gauge::setPayload('T', v * 10); }, false});
}

void TFormTerminal::MaskEditZusRilevazioniClick() {
    writeGaugeSetting({msg(593), msg(594) + QStringLiteral(" (1..99)"), fieldText("MaskEditZusRilevazioni"), 1, 99,
                       [](int v) { return gauge::writePayload(1018, v); }, true});
}

void TFormTerminal::writeRelay(int relay) {
    // The level texts while the relay's unit box shows "mm.", the temperature texts otherwise.
    const bool celsius = findChild<QComboBox*>(relay == 1 ? "ComboBoxRel1" : "ComboBoxRel2")->currentIndex() != 0;
    const int title = celsius ? (relay == 1 ? 633 : 634) : (relay == 1 ? 630 : 631);
    const int prompt = celsius ? 635 : 632;
    const int address = relay == 1 ? 1013 : 1014;
    writeGaugeSetting({msg(title), msg(prompt) + QStringLiteral("(0...255)"),
                       fieldText(relay == 1 ? "MaskEditZusR1" : "MaskEditZusR2"), 0, 255,
                       [address](int v) { return gauge::writePayload(address, v); }, true});
}

void TFormTerminal::ButtonZusRele1Click() { writeRelay(1); }
void TFormTerminal::ButtonZusRele2Click() { writeRelay(2); }

void TFormTerminal::relayUnitChanged(int relay) {
    Exchange ex(*this);
    if (!ex.started()) return;
    const int bit = relay == 1 ? 4 : 8;
    const bool celsius = findChild<QComboBox*>(relay == 1 ? "ComboBoxRel1" : "ComboBoxRel2")->currentIndex() == 1;
    const int flags = gauge::typedNumber(fieldText("MaskEditZusFlag")).value_or(0);
    const int changed = celsius ? (flags | bit) : (flags & ~bit);
    setField("MaskEditZusFlag", QString::number(changed));
    message(msg(sendGaugeWrite(gauge::writePayload(1019, changed)) ? kSent : kFailed));
}

void TFormTerminal::ComboBoxRel1Change() { relayUnitChanged(1); }
void TFormTerminal::ComboBoxRel2Change() { relayUnitChanged(2); }

void TFormTerminal::ButtonDensitaClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    const auto entry = m_ctx.services.dialogs.inputQuery(msg(609), msg(610), fieldText("MaskEditZusDensita"));
    if (entry && entry->trimmed() == QLatin1String("AUTO")) {
        searchDensity();
    } else if (entry) {
        const auto v = gauge::densityValue(*entry);
        if (!v || *v < 6000 || *v > 12000) {
            message(msg(kWrong));
        } else if (sendGaugeWrite(gauge::writePayload(1021, *v / 100)) &&
                   sendGaugeWrite(gauge::writePayload(1022, *v % 100))) {
            message(msg(kSent));
            RebootGauge();
        } else {
            message(msg(kFailed));
        }
    }
    DetectGauge();
}

void TFormTerminal::searchDensity() {
    platform::Dialogs& dialogs = m_ctx.services.dialogs;
    auto ask = [&](const char* title, const char* prompt) {
        return gauge::typedNumber(dialogs.inputBox(QString::fromUtf8(title), QString::fromUtf8(prompt), QString())).value_or(0);
    };
    gauge::DensitySearch s;
    s.levelBefore = ask("mm iniziali:", "590");
    s.levelAfter = ask("mm finali:", "1158");
    s.currentDensity = ask("densita' attuale * 1000 (es:0.835->835):", "0");
    s.litres = ask("litri caricati:", "4000");
    // A current density of 0 or less has nothing to scale the levels by.
    if (s.currentDensity <= 0) {
        message(msg(kWrong));
        return;
    }
    // The grid as it stands, without completing it.
    for (int r = 1; r <= TableGrid::kLastRow; ++r) m_gaugeTable.set(r, m_tableGrid->litres(r));
    const gauge::DensityFound best = gauge::searchDensity(s, m_gaugeTable);
    message(QStringLiteral("Carico migliore:") + QString::number(best.load));
    message(QStringLiteral("densita migliore:") + QString::number(best.density * 0.001, 'g', 15));
}

void TFormTerminal::ButtonSnSondaClick() {
    Exchange ex(*this);
    if (!ex.started()) return;
    const auto entry = m_ctx.services.dialogs.inputQuery(QStringLiteral("Serial Number"), QStringLiteral("(1...99999)"),
                                                         fieldText("MaskEditZusSerial"));
    if (entry) {
        const int n = gauge::typedNumber(*entry).value_or(0);
        if (n < 1 || n > 99999) {
            message(QStringLiteral("Error: 1 - 99999)"));
        } else if (sendGaugeWrite(gauge::writePayload(1001, n / 10000)) &&
                   sendGaugeWrite(gauge::writePayload(1002, (n % 10000) / 100)) &&
                   sendGaugeWrite(gauge::writePayload(1003, n % 100))) {
            message(msg(kSent));
            RebootGauge();
        } else {
            message(msg(kFailed));
        }
    }
    DetectGauge();
}
