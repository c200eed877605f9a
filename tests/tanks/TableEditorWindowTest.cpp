// The device terminal's table editor through its real controls: the table-card mode and the gauge mode's editor,
// with the card desk's double; the SMS text through the whole program's "Table sms" window.
#include "app/windows/SmallDialogs.h"
#include "tanks/TFormTerminal.h"
#include "tanks/TableGrid.h"
#include "tanks/TableImport.h"

#include "messages/BuiltInMessages.h"
#include "shell/ProgramSettings.h"

#include "GaugeSim.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TableCardDeskDouble.h"

#include <QtTest/QTest>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace {

using Shown = support::ScriptedDialogs::Shown;

// The terminal on its own, over a temporary folder, with the card desk's double and a record of the SMS texts.
struct Editor {
    support::TestServices t;
    messages::MessageTable messages;
    shell::ProgramSettings settings{t.tmp.file("winvirfree.ini"), QString()};
    platform::SerialPort port{t.ports};
    support::TableCardDeskDouble desk;
    QStringList smsTexts;
    std::unique_ptr<TFormTerminal> form;

    // COM1 to COM20 lead to absent devices, except the gauge's line on `gaugeCom`.
    explicit Editor(const QString& gaugeLine = {}, int gaugeCom = 3) {
        for (const auto& m : messages::builtInMessages()) messages.set(m.number, QString::fromUtf16(m.text));
        t.clock.setScale(0.05);
        for (int n = 1; n <= 20; ++n) {
            const QString device = n == gaugeCom && !gaugeLine.isEmpty() ? gaugeLine : t.tmp.file(QStringLiteral("absent%1").arg(n));
            t.ports.set(QStringLiteral("COM%1").arg(n), device);
        }
        settings.terminalCom = "COM1";
        form = std::make_unique<TFormTerminal>(tanks::TerminalContext{
            t.services, messages, settings, port, [] { return QStringLiteral("Vireo"); }, [] {},
            [](const QByteArray&) { return false; }, [] { return false; },
            [this]() -> tanks::TableCardDesk* { return &desk; },
            [this](const QString& text) { smsTexts.append(text); }});
        form->FormCreate();
    }
    void open(int caption) {
        form->setWindowTitle(messages.text(caption));
        form->show();
        form->levelTimer().stop();  // the gauge mode's first tick would detect the gauge: the tests click instead
        t.dialogs.clear();
    }
    // The gauge's answers race the program's waits for them (2 s of silence, the restart's pause): with the
    // clock fast, a busy machine that delays an answer by a tenth of a second makes the program give up on it.
    // The waits keep their own length; those that an answer ends cost nothing.
    void attachGauge(const peers::GaugeSim& gauge, int com = 3) {
        t.clock.setScale(1.0);
        t.ports.set(QStringLiteral("COM%1").arg(com), gauge.deviceName());
    }
    template <class W = QWidget>
    W* find(const char* name) { return support::control<W>(*form, name); }
    void click(const char* name) { find<QPushButton>(name)->click(); }
    tanks::TableGrid& grid() { return form->tableGrid(); }
    QStringList boxes() {
        QStringList out;
        for (const auto& s : t.dialogs.shown())
            if (s.kind == Shown::Message) out.append(s.text);
        return out;
    }
};

constexpr int kTableCard = 1463, kGauge = 1464;

}  // namespace

TEST(TableEditorWindow, TheTableCardModeShowsTheCardAndWritesItBack) {
    Editor e;
    e.desk.card[36] = 10;
    for (int b = 272; b < 272 + 100; ++b) e.desk.card[b] = 30;
    e.desk.read();  // the card the card editor read
    e.open(kTableCard);
    EXPECT_EQ(e.grid().text(100, 1), "3000");
    EXPECT_EQ(e.grid().text(101, 1), "3000");
    EXPECT_FALSE(e.find("ButtonZusTrasferisciAlZusensor")->isVisible());
    EXPECT_FALSE(e.grid().flags(e.grid().index(5, 1)) & Qt::ItemIsEditable);

    // A generated table onto the same card: no desk opening, no template.
    e.click("ButtonZusCreaDaDimensioni");
    EXPECT_TRUE(e.find("PanelZusDimensioni")->isVisible());
    e.click("ButtonZusGeneraDaDim");
    EXPECT_FALSE(e.find("PanelZusDimensioni")->isVisible());
    e.click("ButtonZusSalvaSuTag");
    EXPECT_EQ(e.boxes(), QStringList{"Tabella salvata"});
    EXPECT_EQ(e.desk.opens, 0);
    EXPECT_EQ(e.desk.writes, 1);
    EXPECT_EQ(e.desk.card[272 + 189], e.grid().litres(190) - e.grid().litres(189));
    EXPECT_EQ(e.desk.card[272 + 190], 0);

    e.click("ButtonZusEsciDaEditTabella");
    EXPECT_FALSE(e.form->isVisible());
    EXPECT_EQ(e.form->windowTitle(), "Terminal Windows");
}

TEST(TableEditorWindow, TheDimensionsPanelLabelsTakeTheirCaptionsFromTheMessages) {
    Editor e;
    QWidget* panel = e.find("PanelZusDimensioni");
    for (const auto& [name, number] : {std::pair{"Label33", 1416}, {"Label34", 1417}, {"Label35", 1418}}) {
        auto* label = panel->findChild<QLabel*>(QLatin1String(name));
        ASSERT_TRUE(label) << name;
        EXPECT_EQ(label->text(), e.messages.text(number)) << name;
    }
}

TEST(TableEditorWindow, TheGaugeModeEditorEditsClearsAndLeaves) {
    Editor e;
    peers::GaugeSim gauge(e.t.clock);
    e.attachGauge(gauge);
    e.open(kGauge);
    EXPECT_FALSE(e.find("PanelZusEditTabella")->isVisible());
    e.click("ButtonZusEditTab");
    EXPECT_TRUE(e.find("PanelZusEditTabella")->isVisible());
    EXPECT_TRUE(e.find("PanelZusMessaggi")->isVisible());
    EXPECT_FALSE(e.form->findChild<platform::Timer*>("TimerAggiornaLivello")->isActive());

    // Typing into a cell goes through the six-digit mask; Enter moves down a row.
    auto* view = e.find<QTableView>("StringGridTabella");
    ASSERT_TRUE(e.grid().flags(e.grid().index(3, 1)) & Qt::ItemIsEditable);
    ASSERT_TRUE(QTest::qWaitForWindowActive(e.form.get()));
    view->setFocus();
    view->setCurrentIndex(e.grid().index(3, 1));
    view->edit(view->currentIndex());
    auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(view->currentIndex()));
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->inputMask(), "000000");  // six digit places, blanks as spaces
    editor->selectAll();
    QTest::keyClicks(editor, "300x");
    QTest::keyClick(editor, Qt::Key_Return);
    EXPECT_EQ(e.grid().text(3, 1).trimmed(), "300");
    EXPECT_EQ(view->currentIndex().row(), 4);

    // Leaving the grid completes the table into six-digit texts and ends cell editing.
    e.grid().setText(1, 1, "100");
    e.find<QPushButton>("ButtonZusAzzeraTabella")->setFocus();
    EXPECT_EQ(e.grid().text(2, 1), "000200");
    EXPECT_EQ(e.grid().text(499, 1), "000300");
    EXPECT_EQ(e.form->gaugeTable().at(2), 200);
    EXPECT_FALSE(e.grid().flags(e.grid().index(3, 1)) & Qt::ItemIsEditable);

    // The SMS text comes from the working table.
    e.click("ButtonCreaSMS");
    EXPECT_EQ(e.smsTexts, QStringList{"VOLBUSHS <ZUS0S:3,300,100>"});

    e.click("ButtonZusAzzeraTabella");
    EXPECT_EQ(e.grid().text(0, 1), "LITRI");
    EXPECT_EQ(e.grid().text(2, 1), "00000");
    EXPECT_EQ(e.form->gaugeTable().at(2), 200);  // the working table follows the grid only at its exit step

    // "Esci" leaves the gauge view, which reads the gauge again (its exchanges stop the timer it restarted).
    e.click("ButtonZusEsciDaEditTabella");
    EXPECT_TRUE(e.form->isVisible());
    EXPECT_FALSE(e.find("PanelZusEditTabella")->isVisible());
    EXPECT_FALSE(e.find("PanelZusMessaggi")->isVisible());
    EXPECT_EQ(gauge.payloads(), (QList<QByteArray>{"V", "R", "", "D"}));
    EXPECT_FALSE(e.form->levelTimer().isActive());
}

namespace {

// The gauge found by hand on COM3, and the editor opened over its view.
void openOverGauge(Editor& e, const peers::GaugeSim& gauge) {
    e.attachGauge(gauge);
    e.open(kGauge);
    e.click("ButtonZusRileva");
    e.click("ButtonZusEditTab");
    e.t.dialogs.clear();
}

QList<QByteArray> fromU(const peers::GaugeSim& gauge) {
    const QList<QByteArray> p = gauge.payloads();
    return p.mid(p.indexOf("U"));
}

}  // namespace

TEST(TableEditorUpload, RowsFromTheEndRowDownThenUokRebootAndTheTableReadBack) {
    Editor e;
    peers::GaugeSim gauge(e.t.clock);
    openOverGauge(e, gauge);
    for (int r = 1; r <= 499; ++r) e.grid().setLitres(r, std::min(r, 300) * 10);
    e.click("ButtonZusTrasferisciAlZusensor");
    EXPECT_EQ(e.boxes(), QStringList{"Tabella trasferita!"});
    ASSERT_EQ(gauge.uploadRows().size(), 301);
    EXPECT_EQ(gauge.uploadRows().first(), ":300,03000");
    EXPECT_EQ(gauge.uploadRows().last(), ":000,00000");
    EXPECT_EQ(fromU(gauge), (QList<QByteArray>{"U", " REBOOT", "V", "R", "", "D"}));
    EXPECT_TRUE(gauge.frames().contains("<ZUS1U>"));
    EXPECT_EQ(gauge.reboots(), 1);
    // The rows went out back to back, each logged as sent.
    EXPECT_TRUE(gauge.received().contains(":002,00020:001,00010:000,00000"));
    const QByteArray log = e.t.tmp.read("ZuLevel.LOG");
    EXPECT_EQ(log.count(" Tx::"), 301);
    EXPECT_EQ(log.count(" Tx::299,02990\r\n"), 1);

    // A generated table goes up, and the gauge's dump gives it back row for row.
    e.click("ButtonZusEditTab");
    e.click("ButtonZusCreaDaDimensioni");
    e.click("ButtonZusGeneraDaDim");
    QStringList generated;
    for (int r = 1; r <= 190; ++r) generated.append(QString::asprintf("%05d", e.grid().litres(r)));
    e.t.dialogs.clear();
    e.click("ButtonZusTrasferisciAlZusensor");
    EXPECT_EQ(e.boxes(), QStringList{"Tabella trasferita!"});
    EXPECT_EQ(gauge.uploadRows().value(301), ":190,09364");
    EXPECT_EQ(gauge.table().size(), 191);
    QStringList readBack;
    for (int r = 1; r <= 190; ++r) readBack.append(e.grid().text(r, 1));
    EXPECT_EQ(readBack, generated);
}

TEST(TableEditorUpload, RefusalsEndWithMessage599) {
    struct Case {
        const char* name;
        std::function<void(Editor&, peers::GaugeSim&)> set;
        QStringList boxes;
        bool uSent;
        int rows;
    };
    const Case cases[] = {
        {"a cell too big for five digits: nothing sent",
         [](Editor& e, peers::GaugeSim&) { e.grid().setText(5, 1, "100000"); },
         {"Errore nella tabella al cm 5:60", "Errore durante il trasferimento della tabella."}, false, 0},
        {"\"U\" refused: no rows", [](Editor&, peers::GaugeSim& g) { g.setReplyOverride("U", "<SND1ERR>"); },
         {"Errore durante il trasferimento della tabella."}, true, 0},
        {"the table refused: the answer as it came", [](Editor&, peers::GaugeSim& g) { g.setUploadRefused(true); },
         {"<SND1UERR>", "Errore durante il trasferimento della tabella."}, true, 11},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        peers::GaugeSim gauge(e.t.clock);
        openOverGauge(e, gauge);
        for (int r = 1; r <= 499; ++r) e.grid().setLitres(r, std::min(r, 10) * 10);
        c.set(e, gauge);
        const QList<int> before = gauge.table();
        e.click("ButtonZusTrasferisciAlZusensor");
        EXPECT_EQ(e.boxes(), c.boxes);
        EXPECT_EQ(gauge.payloads().contains("U"), c.uSent);
        EXPECT_EQ(gauge.uploadRows().size(), c.rows);
        EXPECT_EQ(gauge.reboots(), 0);
        EXPECT_EQ(gauge.table(), before);
        EXPECT_FALSE(e.find("PanelZusMessaggi")->isVisible());  // the detection after it found the gauge
    }
}

TEST(TableEditorWindow, FilesAndCardsFromTheGaugeModeAndTheConsole) {
    Editor e;
    e.open(kGauge);
    e.click("ButtonZusEditTab");

    e.t.tmp.write("export.txt", "0;0\r\n10;1000\r\n");
    e.t.dialogs.chooseFile(e.t.tmp.file("export.txt"));
    e.click("ButtonZusCaricaDaFile");
    EXPECT_EQ(e.boxes(), QStringList{"Tabella importata"});
    EXPECT_EQ(e.grid().text(5, 1), "500");
    EXPECT_EQ(e.grid().text(11, 1), "0");

    e.t.dialogs.clear();
    e.t.dialogs.chooseFile(e.t.tmp.file("saved"));
    e.click("ButtonZusSalvaSuFile");
    EXPECT_EQ(e.boxes(), QStringList{"Tabella salvata"});
    EXPECT_TRUE(e.t.tmp.read("saved.zus").startsWith("001,100\r\n"));
    EXPECT_TRUE(e.t.tmp.read("saved.zus").endsWith("010,1000\r\n"));

    // A card of another kind read at the desk leaves the grid.
    e.t.dialogs.clear();
    e.desk.card[36] = 1;
    e.click("ButtonZusCaricaTabDaTag");
    EXPECT_EQ(e.boxes(), (QStringList{"Avvicina il TAG da leggere e premi OK", "Il tag non contiene la tabella!"}));
    EXPECT_EQ(e.desk.opens, 1);
    EXPECT_EQ(e.grid().text(5, 1), "500");

    // A programming card is never written.
    e.t.dialogs.clear();
    e.desk.card[36] = 9;
    e.click("ButtonZusSalvaSuTag");
    EXPECT_EQ(e.boxes(),
              (QStringList{"Avvicina il TAG da codificare e premi OK", "Il TAG programma non puo' essere codificato!!!"}));
    EXPECT_EQ(e.desk.writes, 0);

    // The console's "Carica Da File" writes the table card at the desk, under the desk template.
    e.form->hide();  // back to the console
    e.form->show();
    e.desk.card[36] = 1;
    e.desk.deskTemplate.fill(0x44);
    e.t.dialogs.clear();
    e.click("ButtonCaricaDaFile");
    EXPECT_EQ(e.boxes(), (QStringList{"Avvicina il TAG da codificare e premi OK", "Tabella salvata"}));
    EXPECT_EQ(e.desk.writes, 1);
    EXPECT_EQ(e.desk.card[36], 10);
    EXPECT_EQ(e.desk.card[40], 0x44);
    EXPECT_EQ(e.desk.card[272 + 4], 100);
}

namespace {

// Column 1 of rows 1 to 499 as the readers take it (0 for a row without litres).
QList<int> gridLitres(Editor& e) {
    QList<int> out;
    for (int r = 1; r <= tanks::TableGrid::kLastRow; ++r) out.append(e.grid().litres(r));
    return out;
}

}  // namespace

// A table written on a card comes back row for row, its last row included (row 480 in single litres, 479 in
// 2-litre steps), over a longer table the grid held: no row of the old table outlives the read, so "Salva su file"
// then writes the card's table and nothing else.
TEST(TableEditorWindow, ACardTableReadOverALongerOneShowsTheCardsTableAlone) {
    struct Case {
        const char* name;
        int rows;            // the table's rows on the card
        int (*litres)(int);  // at row r
    };
    const Case cases[] = {
        {"single litres, rising to row 480", 480, [](int r) { return r * 3; }},
        {"2-litre steps, rising to row 479", 479, [](int r) { return r * 300; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        e.open(kTableCard);
        for (int r = 1; r <= tanks::TableGrid::kLastRow; ++r) e.grid().setLitres(r, r <= c.rows ? c.litres(r) : 0);
        const QList<int> written = gridLitres(e);
        e.click("ButtonZusSalvaSuTag");
        ASSERT_TRUE(e.boxes().endsWith("Tabella salvata")) << e.boxes().join('|').toStdString();
        ASSERT_EQ(e.desk.card[751] == 2 && e.desk.card[752] == 2, c.rows == 479);

        // A longer table typed over it, rising to the grid's last row, then the card read: by "Carica da TAG", and
        // by the window shown again over the card the desk read (as the card editor shows a table card).
        for (const bool byButton : {true, false}) {
            SCOPED_TRACE(byButton ? "Carica da TAG" : "shown again");
            for (int r = 1; r <= tanks::TableGrid::kLastRow; ++r) e.grid().setLitres(r, r * 7);
            e.t.dialogs.clear();
            if (byButton) {
                e.click("ButtonZusCaricaTabDaTag");
                EXPECT_EQ(e.boxes(), QStringList{"Tabella importata"});
            } else {
                e.form->hide();
                e.open(kTableCard);
            }
            EXPECT_EQ(gridLitres(e), written);
            EXPECT_EQ(e.grid().lastTableRow(), c.rows);
            EXPECT_EQ(e.grid().text(499, 1), "00000");
        }

        e.t.dialogs.clear();
        e.t.dialogs.chooseFile(e.t.tmp.file("card"));
        e.click("ButtonZusSalvaSuFile");
        const QByteArray saved = e.t.tmp.read("card.zus");
        EXPECT_EQ(saved.count('\n'), c.rows);
        EXPECT_TRUE(saved.endsWith(QString::asprintf("%03d,%d\r\n", c.rows, c.litres(c.rows)).toLatin1()))
            << saved.right(30).toStdString();
    }
}

// The gauge's dump replaces the grid whole: a shorter table read after a longer one leaves no row of the longer;
// a reply without a row leaves the grid as it is.
TEST(TableEditorWindow, AGaugeTableReadOverALongerOneShowsTheGaugesTableAlone) {
    Editor e;
    peers::GaugeSim gauge(e.t.clock);  // 200 cm of table
    openOverGauge(e, gauge);
    ASSERT_EQ(e.grid().text(200, 1), "10000");

    QList<int> shorter;
    for (int cm = 0; cm <= 120; ++cm) shorter.append(cm * 30);
    gauge.setTable(shorter);
    e.click("ButtonZusEsciDaEditTabella");  // the gauge read again
    ASSERT_EQ(gauge.payloads().last(), "D");
    QList<int> expected;
    for (int r = 1; r <= tanks::TableGrid::kLastRow; ++r) expected.append(r <= 120 ? r * 30 : 0);
    EXPECT_EQ(gridLitres(e), expected);
    EXPECT_EQ(e.grid().text(120, 1), "03600");
    EXPECT_EQ(e.grid().text(121, 1), "00000");
    EXPECT_EQ(e.grid().lastTableRow(), 120);

    // A dump without a single row is no table to show: the grid keeps what it holds.
    gauge.setTable({});
    e.click("ButtonZusEsciDaEditTabella");
    ASSERT_EQ(gauge.payloads().last(), "D");
    EXPECT_EQ(gridLitres(e), expected);
}

// A dump ends at its ">": one cut on the way holds only the head of the gauge's table. It is told, the grid keeps
// what it held, and an upload afterwards sends that (or, with no table in the grid, nothing): the gauge never
// loses the rows the cut dump did not bring.
TEST(TableEditorWindow, ADumpCutOnTheWayLeavesTheGridAndNoUploadTakesItsHeadForTheTable) {
    const QString cut = "Tabella del Zu-Level ricevuta incompleta: la griglia non e' stata cambiata.\n"
                        "Rileggere il Zu-Level con \"Rileva Zu-Level\".";
    const QString sent = "Tabella trasferita!";
    QList<int> table;  // 120 cm, 30 litres a centimetre
    for (int cm = 0; cm <= 120; ++cm) table.append(cm * 30);
    QList<int> whole(tanks::TableGrid::kLastRow, 0);
    for (int r = 1; r <= 120; ++r) whole[r - 1] = r * 30;
    const QList<int> none(tanks::TableGrid::kLastRow, 0);
    struct Case {
        const char* name;
        bool firstDump;  // the cut falls on the view's first dump, with no table in the grid yet
        int cutAt;       // characters of the "D" reply that arrive ("<SND1DUMP:" then 10 a row), -1 whole
        QStringList told;
        QList<int> grid;
        QStringList upload;
    };
    const Case cases[] = {
        {"cut after row 60 of 120", false, 10 + 60 * 10, {cut}, whole, {sent}},
        {"cut inside row 61", false, 10 + 60 * 10 + 5, {cut}, whole, {sent}},
        {"whole", false, -1, {}, whole, {sent}},
        {"the first dump cut after row 60", true, 10 + 60 * 10, {cut}, none,
         {"Nessuna tabella trovata.", "Errore durante il trasferimento della tabella."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Editor e;
        peers::GaugeSim gauge(e.t.clock);
        gauge.setTable(table);
        e.attachGauge(gauge);
        e.open(kGauge);
        if (!c.firstDump) {
            e.click("ButtonZusRileva");  // a whole dump first
            ASSERT_EQ(gridLitres(e), whole);
            e.t.dialogs.clear();
        }
        gauge.setReplyCut("D", c.cutAt);
        e.click("ButtonZusRileva");
        ASSERT_EQ(gauge.payloads().last(), "D");
        EXPECT_EQ(e.boxes(), c.told);
        EXPECT_EQ(gridLitres(e), c.grid);
        EXPECT_EQ(e.find("ButtonZusRileva")->isVisible(), !c.told.isEmpty());

        gauge.setReplyCut("D", -1);
        e.t.dialogs.clear();
        e.click("ButtonZusEditTab");
        e.click("ButtonZusTrasferisciAlZusensor");
        EXPECT_EQ(e.boxes(), c.upload);
        EXPECT_EQ(gauge.table(), table);
    }
}

namespace {

// "Crea da dimensioni" for a standing tank, the panel's sizes as given (millimetres), then "Genera Tabella".
void generateVertical(Editor& e, const char* diameter = nullptr, const char* dish = nullptr) {
    e.click("ButtonZusCreaDaDimensioni");
    e.find("RadioGroupTipoCisterna")->findChildren<QRadioButton*>().value(1)->click();
    if (diameter) e.find<QLineEdit>("MaskEditZusX")->setText(diameter);
    if (dish) e.find<QLineEdit>("MaskEditZusZ")->setText(dish);
    e.click("ButtonZusGeneraDaDim");
}

}  // namespace

// A standing tank of the default sizes holds under a litre in its first centimetre and in its last: the generated
// table starts with a "0" row, ends with a row repeating the one below, and is saved whole all the same. A grid
// without litres is refused and told before any box, and the file chosen for it keeps the table saved there.
TEST(TableEditorWindow, SaveToFileWritesEveryRowOfTheTableAndRefusesAnEmptyOne) {
    Editor e;
    e.open(kTableCard);
    generateVertical(e);
    ASSERT_EQ(e.grid().text(1, 1), "0");
    ASSERT_EQ(e.grid().text(351, 1), "0");
    e.t.dialogs.chooseFile(e.t.tmp.file("vertical"));
    e.click("ButtonZusSalvaSuFile");
    EXPECT_EQ(e.boxes(), QStringList{"Tabella salvata"});
    const QByteArray saved = e.t.tmp.read("vertical.zus");
    EXPECT_EQ(saved.count('\n'), 350);
    EXPECT_TRUE(saved.startsWith("001,0\r\n002,2\r\n003,6\r\n004,11\r\n")) << saved.left(40).toStdString();
    EXPECT_TRUE(saved.endsWith("349,9364\r\n350,9364\r\n")) << saved.right(40).toStdString();

    // The file reads back through the import, row for row (the reader takes the first row's 0 for a value not
    // given and fills it in between 0 cm and the second row).
    QStringList generated;
    for (int r = 2; r <= 351; ++r) generated.append(e.grid().text(r, 1));
    e.t.dialogs.clear();
    e.t.dialogs.chooseFile(e.t.tmp.file("vertical.zus"));
    e.click("ButtonZusCaricaDaFile");
    EXPECT_EQ(e.boxes(), QStringList{"Tabella importata"});
    QStringList readBack;
    for (int r = 2; r <= 351; ++r) readBack.append(e.grid().text(r, 1));
    EXPECT_EQ(readBack, generated);
    EXPECT_EQ(e.grid().text(1, 1), "1");

    e.t.dialogs.clear();
    e.click("ButtonZusAzzeraTabella");
    e.t.dialogs.chooseFile(e.t.tmp.file("vertical.zus"));
    e.click("ButtonZusSalvaSuFile");
    EXPECT_EQ(e.boxes(), QStringList{"Nessuna tabella trovata."});
    EXPECT_EQ(e.t.dialogs.shown().size(), 1);  // no save box
    EXPECT_EQ(e.t.tmp.read("vertical.zus"), saved);
}

// A standing tank of 1 m with a half-sphere for its bottom holds under a litre in each of its first two
// centimetres: the SMS text still carries the table up to its top.
TEST(TableEditorWindow, TheSmsTextOfATableStartingWithRowsOfNoLitresReachesItsTop) {
    Editor e;
    e.open(kTableCard);
    generateVertical(e, "1000", "0500");
    ASSERT_EQ(e.grid().text(1, 1), "0");
    ASSERT_EQ(e.grid().text(2, 1), "0");
    ASSERT_NE(e.grid().text(3, 1), "0");
    e.click("ButtonCreaSMS");
    ASSERT_EQ(e.smsTexts.size(), 1);
    EXPECT_TRUE(e.smsTexts.value(0).startsWith("VOLBUSHS <ZUS0S:350," + e.grid().text(350, 1) + "," +
                                                 e.grid().text(340, 1) + ","))
        << e.smsTexts.value(0).toStdString();
    EXPECT_TRUE(e.smsTexts.value(0).endsWith("," + e.grid().text(10, 1) + ",0>")) << e.smsTexts.value(0).toStdString();
}

// A source larger than any table (a sparse 2 GiB file) is refused unread, told once with its length and the bound;
// tab.txt and the grid stay as they were.
TEST(TableEditorWindow, AnImportSourcePastItsBoundIsToldOnceAndNotRead) {
    constexpr qint64 kPlanted = qint64(2) << 30;
    Editor e;
    e.open(kGauge);
    e.click("ButtonZusEditTab");
    e.t.tmp.write("tab.txt", "0,0\r\n10,1000\r\n");
    e.t.tmp.write("export.txt", "");
    ASSERT_EQ(::truncate(QFile::encodeName(e.t.tmp.file("export.txt")).constData(), off_t(kPlanted)), 0);
    const QString before = e.grid().text(5, 1);
    e.t.dialogs.chooseFile(e.t.tmp.file("export.txt"));
    e.click("ButtonZusCaricaDaFile");
    EXPECT_EQ(e.boxes(), QStringList{QString("Impossibile leggere %1: file troppo grande (%2 byte, al massimo %3), non letto")
                                         .arg(e.t.tmp.file("export.txt"))
                                         .arg(kPlanted)
                                         .arg(tanks::tableImport::kLargestSource)});
    EXPECT_EQ(e.t.tmp.read("tab.txt"), "0,0\r\n10,1000\r\n");
    EXPECT_EQ(e.grid().text(5, 1), before);
}

TEST(TableEditorWindow, TheSmsTextShowsInTheTableSmsWindow) {
    support::RunningProgram p;
    p.start();
    TFormTerminal& terminal = *p.ctx.windows().formTerminal;
    terminal.setWindowTitle("Tank Table");
    terminal.show();
    terminal.gaugeTable().set(1, 10);
    terminal.gaugeTable().set(2, 20);
    terminal.gaugeTable().set(3, tanks::GaugeTable::kEndMarker);
    support::control<QPushButton>(terminal, "ButtonCreaSMS")->click();
    TFormSMS* sms = p.ctx.windows().formSMS;
    ASSERT_TRUE(sms);
    EXPECT_TRUE(sms->isVisible());
    EXPECT_EQ(p.ctx.state().smsTableText, "VOLBUSHS <ZUS0S:2,20,10>");
    EXPECT_EQ(support::control<QPlainTextEdit>(*sms, "Memo1")->toPlainText(), "VOLBUSHS <ZUS0S:2,20,10>");
}
