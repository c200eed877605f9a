// The device terminal's level gauge view: its fields, the grid and the editor panel beside them, the discovery of
// the gauge on the serial ports, its readers and the level timer.
#include "tanks/GaugeProtocol.h"
#include "tanks/TFormTerminalParts.h"
#include "tanks/TFormTerminalTableEditor.h"
#include "tanks/TableEditor.h"
#include "tanks/TableGrid.h"
#include "tanks/TankDimensionsPanel.h"

#include <QtCore/QSignalBlocker>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QFrame>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QStackedWidget>
#include <QtWidgets/QTableView>
#include <QtWidgets/QVBoxLayout>

using namespace tanks;
using namespace terminalWidgets;

// Builds the pieces in an order that matters: the table model, the grid and the table area must
// exist before buildEditorPanel runs, because it dereferences them for the dimensions panel and
// the table editor. The readers below find the fields by object name, so a name changed here must
// change there too; setField passes over a name it does not find without a word.
void TFormTerminal::buildGaugeView(QWidget* area) {
    auto* layout = new QHBoxLayout(area);
    auto* view = new QWidget(area);
    auto* grid = new QGridLayout(view);
    layout->addWidget(view, 3);
    // Two blocks side by side: the gauge's settings on the left, what it measures on the right.
    int row = 0;
    // The helpers below capture row and col by reference: each call fills one row from column col
    // on and then advances row. Setting col to 3 further down is what sends later calls to the
    // right block.
    int col = 0;
    grid->addWidget(label(view, "LabelConfigZulevel", "Configurazione Zu-Level"), row++, 0, 1, 6);
    m_messagePanel = make<QLabel>(view, "PanelZusMessaggi");
    m_messagePanel->setFrameShape(QFrame::Panel);
    m_messagePanel->hide();
    grid->addWidget(m_messagePanel, row++, 0, 1, 6);
    // The title takes row 0 and the banner row 1, so both blocks start at row 2. The right block
    // returns to this row to line up with the left one.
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
    // The order of the items is the code itself: ReadGaugeParameters passes the table state
    // straight to setCurrentIndex, so 0 shows "NO TAB" and 2 shows "OK (AUTO) ". Inserting or
    // sorting items would change what a state means on screen.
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
    // Three widgets share a row here, so row advances with the last one. The unit box must keep
    // "mm." at index 0 and "°C" at index 1, since showRelayUnits picks them by index.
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
    // ReadGaugeStatus selects by the sensor state's number, so these items too must stay in order:
    // state 2 shows "FLOAT".
    addStateBox(label(view, "Label11", "Stato sensore"), "ComboBoxZusStatoSensore", "EditZusStatoSensore",
                {QStringLiteral("OK"), QStringLiteral("NORISP"), QStringLiteral("FLOAT"), QStringLiteral("OUT OF RANGE"),
                 QStringLiteral("WAIT...")});
    addButtonField("MaskEditZusSerial", "ButtonSnSonda", "SN Sonda");
    addButtonField("MaskEditZusLivello", "ButtonZusLivello", "Livello");
    addLabelField("MaskEditZusVolume", "Label26", "Volume");
    addButtonField("MaskEditZusTemperatura", "ButtonZusTemp", "Temperatura");
    addLabelField("MaskEditZusAcqua", "Label28", "Liv. acqua");
    addLabelField("MaskEditZusAnalog", "Label29", "Valore sensore");
    // The actions go below the longer block. The left one has 13 rows and ends at 15, the right
    // one has 9 and ends at 11, so row becomes 15: that row takes the stretch and the buttons go
    // to row 16.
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
    // The log button is left out because it copies a file and needs no serial line, so it stays
    // usable while an exchange runs.
    m_exchangeControls += {detect, refresh};

    auto* right = new QVBoxLayout;
    layout->addLayout(right, 2);
    m_tableGrid = new TableGrid(this);
    // The table and the tank-dimensions panel share one place, sized for the larger of the two: the panel lies
    // over the table while it is shown, and the window keeps its size.
    m_tableArea = new QStackedWidget(area);
    m_grid = make<QTableView>(m_tableArea, "StringGridTabella");
    m_grid->setModel(m_tableGrid);
    m_grid->horizontalHeader()->hide();
    m_grid->verticalHeader()->hide();
    // The grid starts locked against typing. setCellEditing changes that later: DetectGauge turns
    // editing on when no gauge answers, and ReadGaugeStatus turns it off.
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_tableArea->addWidget(m_grid);
    right->addWidget(m_tableArea);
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
        // Two buttons a row, in list order: the ninth (i = 8) lands alone in row 4, column 0.
        layout->addWidget(b, i / 2, i % 2);
        ++i;
    }
    // Both pointers come from a lookup by the names in the list above. A name changed in one place
    // alone leaves a null pointer, and the connection of m_transfer in connectTableEditor would
    // then fail.
    m_transfer = area->findChild<QPushButton*>(QStringLiteral("ButtonZusTrasferisciAlZusensor"));
    m_smsButton = area->findChild<QPushButton*>(QStringLiteral("ButtonCreaSMS"));
    // The panel works on the same grid model and working table as the rest of the dialog. It must
    // be made before connectTableEditor, which hands out a reference to it.
    m_dimensionsPanel = new TankDimensionsPanel(m_ctx.messages, *m_tableGrid, m_gaugeTable, m_tableArea);
    m_tableArea->addWidget(m_dimensionsPanel);
    m_dimensionsPanel->installEventFilter(this);  // its show and hide turn the table area's page
    connectTableEditor();
}

// The editor gets references to the dialog's own widgets and reaches the dialog's behaviour
// through the hooks. These are filled by position, in this order: whether the table editor mode is
// on, hide the window, stop the level timer, start it, detect the gauge. They capture this, which
// holds because the dialog owns the editor.
void TFormTerminal::connectTableEditor() {
    m_tableEditor = std::make_unique<TFormTerminalTableEditor>(
        m_ctx,
        TFormTerminalTableEditor::Widgets{*this, *m_tableGrid, m_gaugeTable, *m_grid, *m_messagePanel, *m_editPanel,
                                          *m_dimensionsPanel},
        TFormTerminalTableEditor::Hooks{
            [this] { return mode() == Mode::TableEditor; },
            [this] { hide(); },
            [this] { m_timer->stop(); },
            [this] { m_timer->start(); },
            [this] { ButtonZusRilevaClick(); },
        });
    // The dialog handles the transfer itself, since the upload needs the gauge line and the
    // exchange guard.
    connect(m_transfer, &QPushButton::clicked, this, &TFormTerminal::ButtonZusTrasferisciAlZusensorClick);
}

void TFormTerminal::setCellEditing(bool on) { m_tableEditor->setCellEditing(on); }


void TFormTerminal::showBanner(const QString& text) {
    m_messagePanel->setText(text);
    m_messagePanel->show();
    // repaint draws at once instead of waiting for the event loop, so the text is on screen before
    // the exchange that usually follows.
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
    // The gauge number is read from its field at every call, so whatever the field holds at that
    // moment addresses the command. ProbeGaugePorts relies on this when it sets the field before
    // sending.
    return m_gauge->send(fieldText("MaskEditZusNumero"), payload);
}

void TFormTerminal::RebootGauge() {
    showBanner(msg(578));
    // The leading space is part of the payload. The reply is not looked at; the three seconds that
    // follow give the gauge time to restart before the next command.
    SendGaugeCommand(" REBOOT");
    wait(3000);
    m_messagePanel->hide();
}

// Ends the gauge's use of the line: the timer stops so that no tick tries the closed port, and the
// detection button returns as the way to start again. The banner stays up.
void TFormTerminal::ShowGaugeNotFound() {
    m_timer->stop();
    m_ctx.port.close();
    findChild<QWidget*>(QStringLiteral("ButtonZusRileva"))->show();
    showBanner(msg(577));
}

bool TFormTerminal::ProbeGaugePorts() {
    platform::SerialPort& port = m_ctx.port;
    // Speed is the outer loop, so the 20 ports are tried at 9600 before any is tried at 2400,
    // which makes up to 40 attempts. On success the port stays open at the speed that answered,
    // ready for the readers.
    for (int baud : {9600, 2400}) {
        for (int n = 1; n <= 20; ++n) {
            port.close();
            port.setBaudRate(baud);
            // Windows opens ports above COM9 only through the device prefix: 9 gives COM9, while
            // 12 gives \\.\COM12.
            port.setDeviceName(n < 10 ? QStringLiteral("COM%1").arg(n) : QStringLiteral("\\\\.\\COM%1").arg(n));
            port.setDtr(true);
            port.setReadTimeout(5000);
            if (!port.open().ok()) continue;
            // Resets the number before each probe, because SendGaugeCommand would otherwise
            // address the gauge found by an earlier detection.
            setField("MaskEditZusNumero", QStringLiteral("0"));
            const QByteArray reply = SendGaugeCommand("V");
            if (reply.startsWith("<SND")) {
                // The prefix fills positions 0 to 3, so the number is the single character at 4
                // and the firmware the eight from 7 to 14. A shorter reply gives shorter or empty
                // fields, not an error.
                setField("MaskEditZusNumero", QString::fromLatin1(reply.mid(4, 1)));
                setField("MaskEditZusFirm", QString::fromLatin1(reply.mid(7, 8)));
                return true;
            }
        }
    }
    return false;
}

// The result tells whether a gauge was found, not whether its data came through: the three reads
// may fail and it still returns true. The callers here hold the Exchange; this method takes none
// itself.
bool TFormTerminal::DetectGauge() {
    // Cleared before the search, so that no relay write can build on the parameters of a gauge
    // read earlier.
    m_parametersRead = false;
    m_sensorPanel->show();
    showBanner(msg(579));
    if (!ProbeGaugePorts()) {
        m_ctx.services.dialogs.showMessage(msg(577));
        findChild<QWidget*>(QStringLiteral("ButtonZusRileva"))->show();
        m_timer->stop();
        m_messagePanel->show();
        // Without a gauge the table can still be worked on by hand, so the editor panel opens and
        // the cells accept typing.
        m_editPanel->show();
        setCellEditing(true);
        return false;
    }
    // Hidden before the reads, not after them: ReadGaugeTable may show the button again through
    // tellReadAgain when the dump is cut, and a later hide would take it away.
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
    // Down before the command goes and up again only after the last field is filled. A failed read
    // therefore leaves the old texts on screen but marks them as no base for a write.
    m_parametersRead = false;
    const auto p = gauge::readParameters(SendGaugeCommand("R"));
    if (!p) return false;
    setField("EditZusTabella", QString::number(p->tableState));
    findChild<QComboBox*>(QStringLiteral("ComboBoxZusTabella"))->setCurrentIndex(p->tableState);
    setField("MaskEditZusTemp", QString::number(p->temperatureOffset));
    // These three may be absent from the reply; the field then keeps the text it had.
    if (p->maxLevel) setField("MaskEditZusLivMax", QString::number(*p->maxLevel));
    if (p->lastLevel) setField("MaskEditZusUltimiL", QString::number(*p->lastLevel));
    if (p->lastMm) setField("MaskEditZusUltimiMm", QString::number(*p->lastMm));
    setField("MaskEditZusZero", QString::number(p->zeroLevel));
    setField("MaskEditZusRilevazioni", QString::number(p->readings));
    setField("MaskEditZusFlag", QString::number(p->flags));
    showRelayUnits(p->flags);
    setField("MaskEditZusDensita", p->density);
    setField("MaskEditZusR1", QString::number(p->relay1));
    setField("MaskEditZusR2", QString::number(p->relay2));
    m_parametersRead = true;
    repaint();
    return true;
}

void TFormTerminal::showRelayUnits(int flags) {
    for (const auto& [box, bit] : {std::pair{"ComboBoxRel1", 4}, std::pair{"ComboBoxRel2", 8}}) {
        auto* unit = findChild<QComboBox*>(QLatin1String(box));
        // Blocks the box's signals for this one pass of the loop, so that showing the gauge's
        // state is not taken for a choice by the user. With flags 4, relay 1 shows "°C" and relay
        // 2 "mm."; with 12 both show "°C".
        const QSignalBlocker quiet(unit);
        unit->setCurrentIndex(flags & bit ? 1 : 0);
    }
}

void TFormTerminal::tellReadAgain(const QString& what) {
    findChild<QWidget*>(QStringLiteral("ButtonZusRileva"))->show();
    message(what + QStringLiteral("\nRileggere il Zu-Level con \"") + msg(1396) + QStringLiteral("\"."));
}

bool TFormTerminal::ReadGaugeStatus() {
    // Editing is locked before the command is sent and stays locked if the read fails, so a plain
    // level refresh locks the grid as well.
    setCellEditing(false);
    // The empty payload is the status request. When the reply cannot be read, the fields keep
    // their earlier values and the caller learns it from the result.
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
    // A dump ends at its ">": one without it was cut on the way and brings the head of the table at most. The grid
    // keeps what it holds (the clearing below is for a whole dump), and the user is told, so that no upload or save
    // takes that head for the gauge's table.
    if (!reply.endsWith('>')) {
        tellReadAgain(QStringLiteral("Tabella del Zu-Level ricevuta incompleta: la griglia non e' stata cambiata."));
        return false;
    }
    const auto rows = gauge::readDump(reply);
    // A reply holding no row of a table (noise on the line) leaves the grid, and what the user typed there, alone.
    if (!rows || rows->isEmpty()) return false;
    // The grid shows the gauge's table alone: a row the dump does not hold is cleared, never left from an older one.
    m_tableGrid->clearLitres();
    // Only column 1, the litres, is written; a row missing from the dump stays blank from the
    // clearing above.
    for (const gauge::DumpRow& r : *rows) m_tableGrid->setText(r.row, 1, r.litres);
    m_grid->viewport()->update();
    return true;
}

// "Trasferisci al ZuLevel": the table in the grid to the gauge, then the gauge read again.
void TFormTerminal::ButtonZusTrasferisciAlZusensorClick() {
    // One exchange covers the upload and the detection after it. DetectGauge is called directly
    // for that reason: ButtonZusRilevaClick would ask for a second exchange while this one runs.
    Exchange ex(*this);
    if (!ex.started()) return;
    m_editPanel->hide();
    showBanner(msg(579));
    // The upload code knows the line only through these callbacks. The first sends an addressed
    // command and returns its reply, while the next two write a row and receive separately.
    tableEditor::GaugeUploadLine line{
        [this](const QByteArray& command) { return SendGaugeCommand(command); },
        [this](const QByteArray& row) { return m_gauge->write(row); },
        [this] { return m_gauge->receive(); },
        [this] { RebootGauge(); },
        [this](const QString& text) {
            showBanner(text);
            // Lets pending events run between steps, so the window keeps responding during a long
            // upload.
            wait(1);
        },
    };
    tableEditor::uploadGaugeTable(*m_tableGrid, m_ctx.messages, m_ctx.services.dialogs, line);
    m_messagePanel->hide();
    // Runs whatever the upload's outcome. If a gauge answers with a whole dump, its table replaces
    // the one in the grid.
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
    // After a failed read the banner stays up as the sign that the values shown are not fresh.
    if (ReadGaugeStatus()) m_messagePanel->hide();
}

void TFormTerminal::TimerAggiornaLivelloTimer() {
    Exchange ex(*this);
    if (!ex.started()) return;
    m_messagePanel->show();
    // An interval of 100 ms marks the first tick, which detects the gauge; later ticks, ten
    // seconds apart, only refresh the status. If another exchange holds the line, the return above
    // leaves the interval at 100, so the detection is tried again at the next tick.
    if (m_timer->interval() == 100) {
        // Changed before the detection, which takes long and lets events through: the short
        // interval would keep firing meanwhile. A detection that finds nothing stops the timer.
        m_timer->setInterval(10000);
        if (DetectGauge()) m_messagePanel->hide();
        return;
    }
    showBanner(msg(581));
    if (ReadGaugeStatus()) m_messagePanel->hide();
}
