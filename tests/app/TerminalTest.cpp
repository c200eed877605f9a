// The device terminal driven through its real controls in the whole program: its modes and openers, the serial
// console against the controller simulator, and the pulse I/O module panel against the module simulator.
#include "app/windows/TAboutBox.h"
#include "tanks/TFormCisterne.h"
#include "tanks/TFormTerminal.h"
#include "tanks/TableGrid.h"

#include "ControllerSim.h"
#include "Printing.h"
#include "PulseModuleSim.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableView>

#include "GaugeSim.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QTimer>

#include <gtest/gtest.h>

namespace {

// The program with COM2 mapped to a simulated line (the stored console port), and every other port from COM1 to
// COM20 to an absent device, unless `lines` names a simulated line for it.
struct Terminal {
    support::RunningProgram p;

    // At 0.2, program waits of 500 ms last 100 ms: long enough for most peers' answers on a loaded machine. The
    // gauge's tests run at kGaugeClock (see there).
    void start(const QString& line, const QMap<int, QString>& lines = {}, double scale = 0.2) {
        p.t.clock.setScale(scale);
        QByteArray ports = "[Ports]\r\n";
        for (int n = 1; n <= 20; ++n) {
            const QString device = n == 2 && !line.isEmpty() ? line : lines.value(n, p.t.tmp.file(QStringLiteral("absent%1").arg(n)));
            ports += "COM" + QByteArray::number(n) + "=" + device.toUtf8() + "\r\n";
        }
        p.start("TerminalCom=COM2\r\n" + ports);
    }
    TFormTerminal& form() { return *p.ctx.windows().formTerminal; }
    template <class W = QWidget>
    W* find(const char* name) { return support::control<W>(form(), name); }
    void click(const char* name) { find<QPushButton>(name)->click(); }
    QString memo() { return find<QPlainTextEdit>("MemoRicezione")->toPlainText(); }
    void choose(const char* box, const QString& text) {
        auto* b = find<QComboBox>(box);
        b->setCurrentText(text);
        emit b->textActivated(text);
    }
    void send(const QString& command) {
        find<QLineEdit>("EditComando")->setText(command);
        click("Button1");
    }
    // The module panel's fields.
    void setModule(const char* name, const QString& text) { find<QLineEdit>(name)->setText(text); }
    // Module number, pump, impulses x 10, start and end seconds, company, product.
    void setRecord(const QStringList& values) {
        const char* names[] = {"MaskEditZBnum",     "MaskEditZBnumPompa", "MaskEditZBimpulsi", "MaskEditZBinizioRif",
                               "MaskEditZBfineRif", "MaskEditZBsocieta",  "MaskEditZBprodotto"};
        for (int i = 0; i < values.size(); ++i) setModule(names[i], values[i]);
    }
    QString module(const char* name) { return find<QLineEdit>(name)->text(); }
};

}  // namespace

TEST(Terminal, CaptionChoosesTheModeAndEveryHideGivesTheConsoleBack) {
    Terminal t;
    peers::ControllerSim sim(t.p.t.clock);
    t.start(sim.deviceName());
    TFormTerminal& term = t.form();
    EXPECT_FALSE(term.isVisible());
    EXPECT_EQ(term.windowTitle(), "Terminal Windows");

    // The tank window's button: the table editor.
    t.p.ctx.windows().formCisterne->show();
    support::control<QPushButton>(*t.p.ctx.windows().formCisterne, "BitBtnZuSensor")->click();
    EXPECT_TRUE(term.isVisible());
    EXPECT_EQ(term.windowTitle(), "Tank Table");
    EXPECT_EQ(term.mode(), TFormTerminal::Mode::TableEditor);
    EXPECT_TRUE(t.find("PanelZuSensor")->isVisible());
    EXPECT_TRUE(t.find("PanelZusEditTabella")->isVisible());
    EXPECT_FALSE(t.find("ButtonZusTrasferisciAlZusensor")->isVisible());
    auto* grid = t.find<QTableView>("StringGridTabella");
    ASSERT_EQ(grid->model(), &term.tableGrid());
    EXPECT_EQ(term.tableGrid().text(0, 0), "CM");
    EXPECT_EQ(term.tableGrid().text(0, 1), "LITRI");
    EXPECT_EQ(term.tableGrid().text(1, 0), "001");
    EXPECT_EQ(term.tableGrid().text(499, 0), "499");

    term.hide();
    EXPECT_EQ(term.windowTitle(), "Terminal Windows");
    EXPECT_FALSE(t.p.ctx.serialPort().isOpen());  // the line is handed back

    // The about box's hidden door after a hide: the console, on the stored port.
    TAboutBox& about = *t.p.ctx.windows().aboutBox;
    about.show();
    QTest::mouseDClick(about.findChild<QLabel*>("Image1"), Qt::LeftButton);
    EXPECT_TRUE(term.isVisible());
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(term.mode(), TFormTerminal::Mode::Console);
    EXPECT_FALSE(t.find("PanelZuSensor")->isVisible());
    EXPECT_TRUE(t.p.ctx.serialPort().isOpen());
    term.hide();

    // A calibration-table card.
    t.p.ctx.showTerminalForTableCard();
    EXPECT_EQ(term.windowTitle(), "Tank Table");
    term.hide();
    EXPECT_EQ(term.windowTitle(), "Terminal Windows");
}

TEST(Terminal, ZuLevelArgumentOpensTheGaugeToolWhichTheTankButtonKeepsUntilHidden) {
    Terminal t;
    t.p.setArgument(QStringLiteral("zu-level"));
    peers::ControllerSim sim(t.p.t.clock);
    t.start(sim.deviceName());
    TFormTerminal& term = t.form();
    EXPECT_TRUE(term.isVisible());
    EXPECT_EQ(term.windowTitle(), "Zu-Level");
    EXPECT_TRUE(term.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(t.find("PanelZuSensor")->isVisible());

    auto* tankButton = support::control<QPushButton>(*t.p.ctx.windows().formCisterne, "BitBtnZuSensor");
    tankButton->click();
    EXPECT_EQ(term.windowTitle(), "Zu-Level");
    term.hide();
    EXPECT_EQ(term.windowTitle(), "Terminal Windows");
    tankButton->click();
    EXPECT_EQ(term.windowTitle(), "Tank Table");
}

TEST(Terminal, ConsoleSendsTheCommandLineAndShowsWhatComesBack) {
    Terminal t;
    peers::ControllerSim sim(t.p.t.clock);
    sim.setEchoOnly(true);
    t.start(sim.deviceName());
    auto* ports = t.find<QComboBox>("ComboBoxPorta");
    EXPECT_EQ(ports->currentText(), "COM2");  // the stored port, kept at the first opening
    t.form().show();
    EXPECT_EQ(t.p.ctx.settings().terminalCom, "COM2");
    EXPECT_TRUE(t.p.ctx.serialPort().isOpen());
    EXPECT_EQ(sim.received(), "\r");

    // Enter sends the line with CR LF and leaves the command line empty.
    auto* command = t.find<QLineEdit>("EditComando");
    QTest::keyClicks(command, "/C");
    QTest::keyClick(command, Qt::Key_Return);
    EXPECT_EQ(sim.received(), "\r/C\r\n");
    EXPECT_EQ(command->text(), "");
    // The command, then what came back: the echo of the opening's carriage return and of the command.
    EXPECT_EQ(t.memo(), "/C\n\n/C\n");
    EXPECT_TRUE(t.find("Button1")->isEnabled());

    // Nothing within the wait: only the command line; the 101st line empties the memo.
    sim.setEchoOnly(false);
    sim.setSilent(true);
    auto* memo = t.find<QPlainTextEdit>("MemoRicezione");
    memo->clear();
    for (int i = 1; i <= 99; ++i) memo->appendPlainText(QString::number(i));
    t.send("ABC");
    EXPECT_EQ(memo->blockCount(), 100);
    EXPECT_TRUE(t.memo().endsWith("99\nABC"));
    t.send("DEF");
    EXPECT_EQ(t.memo(), "");
    EXPECT_TRUE(t.find("Button1")->isEnabled());
}

TEST(Terminal, PortAndSpeedChangesReopenTheLine) {
    Terminal t;
    peers::PulseModuleSim line(t.p.t.clock);
    t.start(line.deviceName());
    t.form().show();
    EXPECT_EQ(line.lineBaud(), 2400);

    t.choose("ComboBoxBaudRate", "9600");
    EXPECT_EQ(line.lineBaud(), 9600);
    t.choose("ComboBoxBaudRate", "4800");  // not a speed of the box: the line keeps its speed
    EXPECT_EQ(line.lineBaud(), 9600);
    EXPECT_TRUE(t.p.ctx.serialPort().isOpen());
    EXPECT_EQ(t.p.ctx.settings().terminalCom, "COM2");

    // A port change opens at 2400 whatever the speed box shows, and stores the port.
    t.choose("ComboBoxBaudRate", "9600");
    t.choose("ComboBoxPorta", "COM2");
    EXPECT_EQ(t.find<QComboBox>("ComboBoxBaudRate")->currentText(), "9600");
    EXPECT_EQ(line.lineBaud(), 2400);

    // A port that cannot be opened is a message; an empty name is never stored.
    t.choose("ComboBoxPorta", "COM7");
    ASSERT_EQ(t.p.t.dialogs.shown().size(), 1);
    EXPECT_TRUE(t.p.t.dialogs.texts().at(0).startsWith("COM7"));
    EXPECT_EQ(t.p.ctx.settings().terminalCom, "COM7");
    t.choose("ComboBoxPorta", "");
    EXPECT_EQ(t.p.ctx.settings().terminalCom, "COM7");
    EXPECT_TRUE(t.find("Button1")->isEnabled());
    EXPECT_TRUE(t.find("ComboBoxPorta")->isEnabled());

    // A command on a port that is not open: a message, and the buttons come back.
    t.p.t.dialogs.clear();
    t.send("ABC");
    EXPECT_EQ(t.p.t.dialogs.texts(), QStringList{"Errore sulla porta seriale "});
    EXPECT_TRUE(t.find("Button1")->isEnabled());
}

TEST(Terminal, FirmwareLockGoesToTheControllerThroughTheLink) {
    Terminal t;
    peers::ControllerSim sim(t.p.t.clock);
    t.p.t.tmp.write("vireo.ser", "COM2\r\nbr19200\r\n");
    t.start(sim.deviceName());
    t.form().show();
    t.click("ButtonBlocco");
    EXPECT_TRUE(sim.effects().firmwareLocked);
    EXPECT_EQ(t.p.t.dialogs.texts(), QStringList{"Bloccato"});
    EXPECT_TRUE(t.p.ctx.serialPort().isOpen());  // the console has its line again
    EXPECT_EQ(t.p.ctx.serialPort().baudRate(), 2400);
}

TEST(Terminal, LogsFileOpensAPlainCopyOfTheGaugeLog) {
    Terminal t;
    peers::ControllerSim sim(t.p.t.clock);
    t.start(sim.deviceName());
    t.p.t.tmp.write("zulevel.log", "  13/12/2024 10:15:30 Tx:<ZUS0V>\r\n");
    t.click("SpeedButtonLogZulevel");
    EXPECT_EQ(t.p.t.tmp.read("ZulevelCommandsLog.doc"), "  13/12/2024 10:15:30 Tx:<ZUS0V>\r\n");
    EXPECT_EQ(t.p.t.urls.opened, QStringList{t.p.t.tmp.file("ZulevelCommandsLog.doc")});
}

TEST(Terminal, LogsFileCopiesNoFileThatALinkAtTheLogsNamePointsTo) {
    // The copy lies in the working folder, where every account of the installation reads it.
    Terminal t;
    peers::ControllerSim sim(t.p.t.clock);
    t.start(sim.deviceName());
    t.p.t.tmp.write("precious.txt", "another account's secret\r\n");
    ASSERT_TRUE(QFile::link(t.p.t.tmp.file("precious.txt"), t.p.t.tmp.file("ZuLevel.LOG")));
    t.p.t.dialogs.clear();
    t.click("SpeedButtonLogZulevel");
    EXPECT_EQ(t.p.t.dialogs.texts(),
              QStringList{t.p.t.tmp.file("ZuLevel.LOG") + ": al suo posto c'e' un collegamento simbolico, non seguito"});
    EXPECT_FALSE(t.p.t.tmp.exists("ZulevelCommandsLog.doc"));
    EXPECT_TRUE(t.p.t.urls.opened.isEmpty());
}

// ---- The pulse I/O module panel --------------------------------------------------------------------------------

TEST(PulseModulePanel, WriteSendsTheRecordAndShowsWhatTheModuleAnswers) {
    Terminal t;
    peers::PulseModuleSim line(t.p.t.clock);
    line.addModule(1);
    t.start(line.deviceName());
    t.form().show();
    t.setRecord({"1", "5", "1234", "3", "10", "0", ""});
    t.find<QCheckBox>("CheckBoxZBpistola")->setChecked(true);
    t.click("ButtonZBscrivi");
    EXPECT_EQ(line.frames(), QList<QByteArray>{"<ZBI1WPR1057B04030A0100000000>"});
    EXPECT_EQ(line.record(1).impulses, 1234);
    EXPECT_EQ(t.p.t.dialogs.texts(), QStringList{"Parametri modificati"});

    // Read back into emptied fields.
    t.setModule("MaskEditZBimpulsi", "");
    t.find<QCheckBox>("CheckBoxZBpistola")->setChecked(false);
    t.click("ButtonZBLeggi");
    EXPECT_EQ(t.module("MaskEditZBimpulsi"), "1234");
    EXPECT_EQ(t.module("MaskEditZBnumPompa"), "5");
    EXPECT_EQ(t.module("MaskEditZBfineRif"), "10");
    EXPECT_TRUE(t.find<QCheckBox>("CheckBoxZBpistola")->isChecked());
    EXPECT_FALSE(t.find<QCheckBox>("CheckBoxZBsonda")->isChecked());
}

TEST(PulseModulePanel, AModuleInErrorIsClearedInTheSameAttemptAndTheButtonsWaitMeanwhile) {
    Terminal t;
    peers::PulseModuleSim line(t.p.t.clock);
    peers::PulseModuleSim::Record r;
    r.pump = 12;
    r.company = 7;
    line.addModule(4, r);
    line.setError(4, true);
    t.start(line.deviceName());
    t.form().show();
    QList<bool> enabledDuringWait;
    QObject::connect(&line, &peers::PulseModuleSim::frameReceived, &line, [&] {
        enabledDuringWait << t.find("ButtonZBLeggi")->isEnabled() << t.find("Button1")->isEnabled();
    });
    t.setModule("MaskEditZBnum", "4");
    t.click("ButtonZBLeggi");
    EXPECT_EQ(line.frames(), (QList<QByteArray>{"<ZBI4RPR1>", "<ZBI4CLR1>"}));
    EXPECT_EQ(t.module("MaskEditZBnumPompa"), "12");
    EXPECT_EQ(t.module("MaskEditZBsocieta"), "7");
    EXPECT_EQ(t.p.t.dialogs.texts(), QStringList{"Parametri letti"});
    EXPECT_EQ(enabledDuringWait, (QList<bool>{false, false, false, false}));
    EXPECT_TRUE(t.find("ButtonZBLeggi")->isEnabled());
}

TEST(PulseModulePanel, EntriesOutOfRangeAreRefusedBeforeAnythingIsSent) {
    Terminal t;
    peers::PulseModuleSim line(t.p.t.clock);
    line.addModule(1);
    t.start(line.deviceName());
    t.form().show();
    struct Case {
        const char* field;
        const char* value;
        const char* message;
    };
    const Case cases[] = {
        {"MaskEditZBnumPompa", "0", "Errore: numero pompa 1-99)"},
        {"MaskEditZBnumPompa", "100", "Errore: numero pompa 1-99)"},
        {"MaskEditZBimpulsi", "9", "Errore: impulsi/litro*10 [10-2500])"},
        {"MaskEditZBimpulsi", "2501", "Errore: impulsi/litro*10 [10-2500])"},
        {"MaskEditZBinizioRif", "0", "Errore: inizio rif 1-255)"},
        {"MaskEditZBinizioRif", "tre", "Errore: inizio rif 1-255)"},
        {"MaskEditZBfineRif", "256", "Errore: fine rif 1-255)"},
        {"MaskEditZBsocieta", "100", "Errore: societa  0-99)"},
        {"MaskEditZBprodotto", "-1", "Errore: prodotto 0-99)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + c.value);
        t.setRecord({"1", "1", "100", "3", "10", "0", "0"});
        t.setModule(c.field, QString::fromLatin1(c.value));
        t.p.t.dialogs.clear();
        t.click("ButtonZBscrivi");
        EXPECT_EQ(t.p.t.dialogs.texts(), QStringList{QString::fromLatin1(c.message)});
    }
    EXPECT_EQ(line.received(), "\r");  // only the console's opening
}

TEST(PulseModulePanel, SilenceAndWrongAnswersChangeNoField) {
    Terminal t;
    peers::PulseModuleSim line(t.p.t.clock);
    line.addModule(1);
    t.start(line.deviceName());
    t.form().show();
    t.setModule("MaskEditZBnum", "1");
    t.setModule("MaskEditZBnumPompa", "9");
    struct Case {
        const char* name;
        QList<QByteArray> answers;  // raw answers queued; none: the line stays silent
        QString message;
        int frames;
    };
    const Case cases[] = {
        {"silence", {}, "Nessuna risposta", 4},
        {"short every time", {"1PR00>", "1PR00>", "1PR00>", "1PR0>"}, "Risposta errata:1PR0>", 4},
        {"right length, not hexadecimal", {"1PR05ZZ04030A0100000000>"}, "Risposta errata:1PR05ZZ04030A0100000000>", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qsizetype before = line.frames().size();
        line.setSilent(c.answers.isEmpty());
        for (const QByteArray& a : c.answers) line.queueRawAnswer(a);
        t.p.t.dialogs.clear();
        t.click("ButtonZBLeggi");
        EXPECT_EQ(t.p.t.dialogs.texts(), QStringList{c.message});
        EXPECT_EQ(line.frames().size() - before, c.frames);
        EXPECT_EQ(t.module("MaskEditZBnumPompa"), "9");
        EXPECT_EQ(t.module("MaskEditZBnum"), "1");
    }
}

TEST(PulseModulePanel, RenumberingNeedsTheModuleItChanges) {
    Terminal t;
    peers::PulseModuleSim line(t.p.t.clock);
    line.addModule(1);
    t.start(line.deviceName());
    t.form().show();
    t.p.t.dialogs.type("3");
    t.click("ButtonZBvarianum");  // the field still reads "0"
    EXPECT_EQ(t.p.t.dialogs.texts().last(), "ERRORE - Prima inserire il numero di zb i-o da modificare");
    EXPECT_EQ(t.p.t.dialogs.shown().at(0).caption, "Varia numero ZB-IO");
    EXPECT_TRUE(line.frames().isEmpty());

    t.setModule("MaskEditZBnum", "1");
    t.p.t.dialogs.type("10");
    t.click("ButtonZBvarianum");
    EXPECT_EQ(t.p.t.dialogs.texts().last(), "Errore. Il numero ZB i-o deve essere >1 e <10");
    EXPECT_TRUE(line.frames().isEmpty());

    t.p.t.dialogs.type("3");
    t.click("ButtonZBvarianum");
    EXPECT_EQ(line.frames(), QList<QByteArray>{"<ZBI1NUM3>"});
    EXPECT_EQ(t.p.t.dialogs.texts().last(), "Numero zb I-O variato da:1 a:3");
    EXPECT_EQ(t.module("MaskEditZBnum"), "3");
    EXPECT_TRUE(line.hasModule(3));

    // The box cancelled: nothing goes to the module, which keeps its number.
    t.p.t.dialogs.clear();
    t.p.t.dialogs.cancel();
    t.click("ButtonZBvarianum");
    EXPECT_EQ(line.frames(), QList<QByteArray>{"<ZBI1NUM3>"});
    EXPECT_TRUE(line.hasModule(3));
    EXPECT_FALSE(line.hasModule(2));
    EXPECT_EQ(t.module("MaskEditZBnum"), "3");
    ASSERT_EQ(t.p.t.dialogs.shown().size(), 1);
    EXPECT_EQ(t.p.t.dialogs.shown()[0].caption, "Varia numero ZB-IO");
}

TEST(PulseModulePanel, SearchCollectsTenPassesOfAnswers) {
    Terminal t;
    peers::PulseModuleSim line(t.p.t.clock);
    // At the program's own speed: an error is seen only in the first pass's second, which the first module's answer
    // (300 ms on) must reach however busy the machine is.
    t.start(line.deviceName(), {}, 1.0);
    t.form().show();
    t.click("ButtonBroadcast");
    EXPECT_EQ(line.frames(), QList<QByteArray>{"<ZBI0BRO>"});
    EXPECT_EQ(t.p.t.dialogs.texts().last(), "zb i-o rilevati:----------");
    EXPECT_TRUE(t.form().isEnabled());

    // The modules answer one after another; every pass adds its "-".
    line.addModule(1);
    line.addModule(5);
    t.click("ButtonBroadcast");
    const QString found = t.p.t.dialogs.texts().last();
    ASSERT_TRUE(found.startsWith("zb i-o rilevati:"));
    EXPECT_TRUE(found.contains("1BRO>")) << found.toStdString();
    EXPECT_TRUE(found.contains("5BRO>")) << found.toStdString();
    EXPECT_EQ(found.mid(16).count('-'), 10) << found.toStdString();

    line.setError(1, true);
    t.click("ButtonBroadcast");
    EXPECT_EQ(t.p.t.dialogs.texts().last(), "ERRORE rilevato. Riprovare");
    EXPECT_TRUE(t.form().isEnabled());
}

// ---- The level gauge's view ------------------------------------------------------------------------------------

namespace {

// The program's clock for every test that talks to the gauge: at full speed. The gauge's exchange knows only one
// limit, 2 s of silence, which is also all the program waits for the first byte of an answer: run faster, a loaded
// machine that delays an answer by a few tenths of a second makes the program give up on it and take another way.
// An answer ends the wait at its ">", so answered exchanges cost nothing; the unanswered ones (a restart, a
// silent port, a reply cut short) and the restart's pause cost their real length.
constexpr double kGaugeClock = 1.0;

// Shows the terminal as the gauge tool: its timer's first tick runs the detection.
void openGaugeTool(Terminal& t) {
    t.form().setWindowTitle(t.p.ctx.messages().text(1464));
    t.form().show();
}

bool waitFor(const std::function<bool()>& done) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30000) QTest::qWait(10);
    return done();
}

QString field(Terminal& t, const char* name) { return t.find<QLineEdit>(name)->text(); }

// The gauge tool with the gauge on COMn, its timer stopped, then "Rileva Zu-Level".
void detectByHand(Terminal& t, const peers::GaugeSim& gauge, int com) {
    t.start({}, {{com, gauge.deviceName()}}, kGaugeClock);
    openGaugeTool(t);
    t.form().levelTimer().stop();
    t.click("ButtonZusRileva");
}

}  // namespace

TEST(GaugeView, TheFirstTickFindsAGaugeAt9600BeforeOneAt2400OnALowerPort) {
    Terminal t;
    peers::GaugeSim slow(t.p.t.clock);
    slow.setBaud(2400);
    slow.setNumber(3);
    peers::GaugeSim gauge(t.p.t.clock);
    gauge.setNumber(7);
    gauge.setFirmware("ZL9.9.99");
    t.start({}, {{2, slow.deviceName()}, {5, gauge.deviceName()}}, kGaugeClock);
    openGaugeTool(t);
    ASSERT_TRUE(waitFor([&] { return gauge.frames().size() == 4 && !t.form().busy(); }));

    EXPECT_EQ(t.p.ctx.serialPort().deviceName(), "COM5");
    EXPECT_EQ(t.p.ctx.serialPort().baudRate(), 9600);
    EXPECT_EQ(slow.frames(), QList<QByteArray>{"<ZUS0V>"});  // heard as noise at 9600
    EXPECT_EQ(gauge.frames(), (QList<QByteArray>{"<ZUS0V>", "<ZUS7R>", "<ZUS7>", "<ZUS7D>"}));
    EXPECT_EQ(field(t, "MaskEditZusNumero"), "7");
    EXPECT_EQ(field(t, "MaskEditZusFirm"), "ZL9.9.99");
    EXPECT_EQ(t.find<QComboBox>("ComboBoxZusTabella")->currentIndex(), 1);
    EXPECT_EQ(field(t, "MaskEditZusLivMax"), "2000");
    EXPECT_EQ(field(t, "MaskEditZusDensita"), "0.8350");
    EXPECT_EQ(field(t, "MaskEditZusR1"), "50");
    EXPECT_EQ(field(t, "MaskEditZusR2"), "200");
    EXPECT_EQ(field(t, "MaskEditZusRilevazioni"), "10");
    EXPECT_EQ(field(t, "MaskEditZusLivello"), "+0850");
    EXPECT_EQ(field(t, "MaskEditZusVolume"), "04250");
    EXPECT_EQ(field(t, "MaskEditZusTemperatura"), "+21.5");
    EXPECT_EQ(field(t, "MaskEditZusSerial"), "12345");
    EXPECT_EQ(t.form().tableGrid().text(12, 1), "00600");
    EXPECT_EQ(t.form().tableGrid().text(200, 1), "10000");
    EXPECT_FALSE(t.find("ButtonZusRileva")->isVisible());
    EXPECT_FALSE(t.find("PanelZusMessaggi")->isVisible());
    // Later ticks would refresh the live values; every exchange has stopped the timer.
    EXPECT_EQ(t.form().levelTimer().interval(), 10000);
    EXPECT_FALSE(t.form().levelTimer().isActive());
}

TEST(GaugeView, PortsFromTenUpAreProbedAndNoGaugeLeavesTheTableToTheHand) {
    Terminal t;
    peers::GaugeSim gauge(t.p.t.clock);
    detectByHand(t, gauge, 12);
    EXPECT_EQ(t.p.ctx.serialPort().deviceName(), "\\\\.\\COM12");
    EXPECT_EQ(field(t, "MaskEditZusNumero"), "1");

    gauge.setSilent(true);
    t.click("ButtonZusRileva");
    EXPECT_EQ(t.p.t.dialogs.texts(), QStringList{"ZuLevel non rilevalto"});
    EXPECT_TRUE(t.find("ButtonZusRileva")->isVisible());
    EXPECT_TRUE(t.find("PanelZusEditTabella")->isVisible());
    EXPECT_TRUE(t.find("PanelZusMessaggi")->isVisible());
    EXPECT_TRUE(t.form().tableGrid().editable());
    EXPECT_EQ(gauge.frames().size(), 4 + 2);  // found at once, then silent at both speeds
}

TEST(GaugeView, RepliesThatFailTheirChecksChangeNothingAndALostPortShowsTheGaugeLost) {
    Terminal t;
    peers::GaugeSim gauge(t.p.t.clock);
    detectByHand(t, gauge, 3);
    ASSERT_EQ(field(t, "MaskEditZusRilevazioni"), "10");

    // Marker 1023 wrong, then a value that is not digits: the view keeps what it showed.
    gauge.setParameter(1018, 20);
    gauge.setParameter(1023, 64);
    t.click("ButtonZusRileva");
    EXPECT_EQ(field(t, "MaskEditZusRilevazioni"), "10");
    gauge.setParameter(1023, 65);
    QByteArray reply = gauge.parameterReply();
    reply[9 * 18 + 7 + 6] = 'x';  // 1018's value
    gauge.setReplyOverride("R", reply);
    t.click("ButtonZusRileva");
    EXPECT_EQ(field(t, "MaskEditZusRilevazioni"), "10");
    gauge.clearReplyOverrides();
    t.click("ButtonZusRileva");
    EXPECT_EQ(field(t, "MaskEditZusRilevazioni"), "20");

    // "Aggiorna Livello": a level not available shows dashes; a status reply cut short changes nothing.
    gauge.setLevel(-1);
    t.click("ButtonAggiornaLivello");
    EXPECT_EQ(field(t, "MaskEditZusLivello"), "-----");
    EXPECT_FALSE(t.find("PanelZusMessaggi")->isVisible());
    gauge.setLevel(1200);
    gauge.setCutReplies(true);
    t.click("ButtonAggiornaLivello");
    EXPECT_EQ(field(t, "MaskEditZusLivello"), "-----");
    EXPECT_TRUE(t.find("PanelZusMessaggi")->isVisible());
    gauge.setCutReplies(false);

    // The line gone: the gauge-lost state, never an error.
    t.p.ctx.serialPort().close();
    t.click("ButtonAggiornaLivello");
    EXPECT_EQ(t.find<QLabel>("PanelZusMessaggi")->text(), "ZuLevel non rilevalto");
    EXPECT_TRUE(t.find("ButtonZusRileva")->isVisible());
    EXPECT_TRUE(t.p.t.dialogs.texts().isEmpty());
}

TEST(GaugeView, ARebootLastsThreeSecondsOfProgramTime) {
    Terminal t;
    peers::GaugeSim gauge(t.p.t.clock);
    detectByHand(t, gauge, 3);
    gauge.setSilent(true);  // a reboot answers nothing anyway
    QElapsedTimer clock;
    clock.start();
    t.form().RebootGauge();
    EXPECT_GE(clock.elapsed(), t.p.t.clock.realMs(3000));
    EXPECT_EQ(gauge.payloads().last(), " REBOOT");
    EXPECT_FALSE(t.find("PanelZusMessaggi")->isVisible());
}

// ---- The gauge's settings ------------------------------------------------------------------------------------------

namespace {

QStringList boxes(const support::ScriptedDialogs& dialogs) {
    QStringList out;
    for (const auto& s : dialogs.shown())
        if (s.kind == support::ScriptedDialogs::Shown::Message) out << s.text;
    return out;
}

}  // namespace

TEST(GaugeSettings, EachWriteSendsItsFrameRestartsWhereItShouldAndDetectsAgain) {
    Terminal t;
    peers::GaugeSim gauge(t.p.t.clock);
    detectByHand(t, gauge, 3);
    const QString sent = "Comando trasmesso correttamente.", wrong = "Parametro errato!";
    struct Write {
        const char* control;  // a button, or the field whose click opens the write
        QStringList typed;
        QList<QByteArray> frames;  // sent before the detection that follows
        QStringList shown;
        const char* field = nullptr;  // a field of the view after the detection, and its text
        const char* value = nullptr;
    };
    const Write writes[] = {
        {"MaskEditZusNumero", {"10"}, {}, {wrong}},
        {"ButtonNumeroZus", {"0"}, {}, {wrong}},
        {"ButtonZusLivello", {"1234"}, {"A:L1234", " REBOOT"}, {sent}, "MaskEditZusLivello", "+1234"},
        {"MaskEditZusLivello", {"abc"}, {}, {wrong}, "MaskEditZusLivello", "+1234"},
        {"ButtonZusTemp", {"20"}, {"A:T0200"}, {sent}, "MaskEditZusTemperatura", "+20.0"},
        {"ButtonZusRilev", {"99"}, {"W:1018,099", " REBOOT"}, {sent}, "MaskEditZusRilevazioni", "99"},
        {"ButtonZusRilev", {"100"}, {}, {wrong}},
        {"ButtonZusRele1", {"255"}, {"W:1013,255", " REBOOT"}, {sent}, "MaskEditZusR1", "255"},
        {"ButtonZusRele1", {"256"}, {}, {wrong}},
        {"ButtonDensita", {"0.835"}, {"W:1021,083", "W:1022,050", " REBOOT"}, {sent}, "MaskEditZusDensita", "0.8350"},
        {"ButtonDensita", {"1,09"}, {"W:1021,109", "W:1022,000", " REBOOT"}, {sent}, "MaskEditZusDensita", "1.090"},
        {"ButtonDensita", {"1.5"}, {}, {wrong}},
        {"ButtonDensita", {"0.8x5"}, {}, {wrong}},
        {"ButtonSnSonda", {"12345"}, {"W:1001,001", "W:1002,023", "W:1003,045", " REBOOT"}, {sent}, "MaskEditZusSerial", "12345"},
        {"ButtonSnSonda", {"50000"}, {"W:1001,005", "W:1002,000", "W:1003,000", " REBOOT"}, {sent}, "MaskEditZusSerial", "50000"},
        {"ButtonSnSonda", {"0"}, {}, {"Error: 1 - 99999)"}},
        {"ButtonSnSonda", {"100000"}, {}, {"Error: 1 - 99999)"}},
        {"ButtonNumeroZus", {"5"}, {"W:1015,005", " REBOOT"}, {sent}, "MaskEditZusNumero", "5"},
    };
    for (const Write& w : writes) {
        SCOPED_TRACE(std::string(w.control) + " " + w.typed.join(' ').toStdString());
        const qsizetype before = gauge.payloads().size();
        t.p.t.dialogs.clear();
        for (const QString& entry : w.typed) t.p.t.dialogs.type(entry);
        if (QByteArrayView(w.control).startsWith("MaskEdit"))
            QTest::mouseClick(t.find(w.control), Qt::LeftButton);
        else
            t.click(w.control);
        const QList<QByteArray> frames = gauge.payloads().mid(before);
        EXPECT_EQ(frames.mid(0, w.frames.size()), w.frames);
        EXPECT_EQ(frames.value(w.frames.size()), "V");  // the detection runs in every case
        EXPECT_EQ(boxes(t.p.t.dialogs), w.shown);
        if (w.field) {
            EXPECT_EQ(field(t, w.field), w.value);
        }
    }
    // The number's box as the user meets it; the gauge answers to its new number.
    const auto& box = t.p.t.dialogs.shown().at(0);
    EXPECT_EQ(box.caption, "Varia numero Zu-Level");
    EXPECT_EQ(box.text, "Inserisci il nuovo numero(1...9)");
    EXPECT_EQ(box.value, "1");
    EXPECT_EQ(gauge.frames().last(), "<ZUS5D>");

    // A refused first density write: 587 and no second write.
    gauge.refuseWrite(1021);
    const qsizetype before = gauge.payloads().size();
    t.p.t.dialogs.clear();
    t.p.t.dialogs.type("0.835");
    t.click("ButtonDensita");
    EXPECT_EQ(gauge.payloads().value(before), "W:1021,083");
    EXPECT_EQ(gauge.payloads().value(before + 1), "V");
    EXPECT_EQ(boxes(t.p.t.dialogs), QStringList{"Invio comando fallito!"});
}

TEST(GaugeSettings, RelayUnitsSetTheirFlagBitAndChooseThePromptTexts) {
    Terminal t;
    peers::GaugeSim gauge(t.p.t.clock);
    detectByHand(t, gauge, 3);
    auto* unit = t.find<QComboBox>("ComboBoxRel2");
    const qsizetype before = gauge.payloads().size();
    unit->setCurrentIndex(1);
    emit unit->activated(1);
    EXPECT_EQ(field(t, "MaskEditZusFlag"), "8");
    EXPECT_EQ(gauge.payloads().mid(before), QList<QByteArray>{"W:1019,008"});  // no restart, no detection
    EXPECT_EQ(gauge.parameter(1019), 8);
    EXPECT_EQ(boxes(t.p.t.dialogs), QStringList{"Comando trasmesso correttamente."});

    t.p.t.dialogs.clear();
    t.p.t.dialogs.cancel();
    t.click("ButtonZusRele2");
    EXPECT_EQ(t.p.t.dialogs.shown().at(0).caption, "Rele2 ON se la temperatura e' > di °C");
    EXPECT_EQ(t.p.t.dialogs.shown().at(0).text, "Inserisci i °C (0...255)");
    EXPECT_EQ(gauge.payloads().size(), before + 1);  // a cancelled box sends nothing

    unit->setCurrentIndex(0);
    emit unit->activated(0);
    EXPECT_EQ(field(t, "MaskEditZusFlag"), "0");
    EXPECT_EQ(gauge.payloads().last(), "W:1019,000");
}

// A relay's unit is one bit of the flags byte, written whole: a switch builds on the flags the latest detection
// read from the gauge. When that read failed (a parameter reply cut, or not a whole block), or a switch the gauge
// did not confirm left the flags unknown, the switch is refused and told, its box goes back, and nothing is sent:
// the reserved bits and the other relay's unit stay as the gauge holds them. Read again, the switch goes.
TEST(GaugeSettings, ARelayUnitSwitchBuildsOnlyOnTheFlagsReadFromTheGauge) {
    const QString refused = "Parametri del Zu-Level non letti: nessun comando inviato.\n"
                            "Rileggere il Zu-Level con \"Rileva Zu-Level\".";
    // Chooses a unit in a relay's box as the user does.
    auto choose = [](Terminal& t, int relay, int item) {
        auto* unit = t.find<QComboBox>(relay == 1 ? "ComboBoxRel1" : "ComboBoxRel2");
        unit->setCurrentIndex(item);
        emit unit->activated(item);
    };
    struct Case {
        const char* name;
        std::function<void(peers::GaugeSim&)> beforeDetection;
        std::function<void(Terminal&, peers::GaugeSim&)> afterDetection;
        int relay;  // switched to "°C"
        QList<QByteArray> sent;
        QStringList shown;
        int flags;  // the gauge's, after the switch
        QString field;  // "Flag riservati" after the switch
        std::function<void(peers::GaugeSim&)> readAgain;  // what lets a new detection read the block
    };
    const Case cases[] = {
        {"the block read whole", {}, {}, 1, {"W:1019,021"}, {"Comando trasmesso correttamente."}, 21, "21", {}},
        {"the reply cut short", [](peers::GaugeSim& g) { g.setReplyCut("R", 100); }, {}, 1, {}, {refused}, 17, "",
         [](peers::GaugeSim& g) { g.setReplyCut("R", -1); }},
        {"the reply without its \">\"", [](peers::GaugeSim& g) { g.setReplyCut("R", 222); }, {}, 2, {}, {refused},
         17, "", [](peers::GaugeSim& g) { g.setReplyCut("R", -1); }},
        {"a block whose marker is not 65", [](peers::GaugeSim& g) { g.setParameter(1023, 64); }, {}, 1, {}, {refused},
         17, "", [](peers::GaugeSim& g) { g.setParameter(1023, 65); }},
        {"read whole, then a detection whose reply was cut", {},
         [](Terminal& t, peers::GaugeSim& g) {
             g.setReplyCut("R", 100);
             t.click("ButtonZusRileva");
         },
         2, {}, {refused}, 17, "17", [](peers::GaugeSim& g) { g.setReplyCut("R", -1); }},
        {"a switch the gauge refused, then the other relay's", {},
         [&choose](Terminal& t, peers::GaugeSim& g) {
             g.refuseWrite(1019);
             choose(t, 1, 1);
             EXPECT_EQ(boxes(t.p.t.dialogs), QStringList{"Invio comando fallito!"});
             EXPECT_EQ(t.find<QComboBox>("ComboBoxRel1")->currentIndex(), 0);
             t.p.t.dialogs.clear();
         },
         2, {}, {refused}, 17, "17", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Terminal t;
        peers::GaugeSim gauge(t.p.t.clock);
        gauge.setParameter(1019, 17);  // reserved bits 0 and 4 set, both relays on the level
        if (c.beforeDetection) c.beforeDetection(gauge);
        detectByHand(t, gauge, 3);
        if (c.afterDetection) c.afterDetection(t, gauge);
        t.p.t.dialogs.clear();
        const qsizetype before = gauge.payloads().size();
        choose(t, c.relay, 1);
        EXPECT_EQ(gauge.payloads().mid(before), c.sent);
        EXPECT_EQ(boxes(t.p.t.dialogs), c.shown);
        EXPECT_EQ(gauge.parameter(1019), c.flags);
        EXPECT_EQ(field(t, "MaskEditZusFlag"), c.field);
        const bool sent = !c.sent.isEmpty();
        EXPECT_EQ(t.find<QComboBox>(c.relay == 1 ? "ComboBoxRel1" : "ComboBoxRel2")->currentIndex(), sent ? 1 : 0);
        EXPECT_EQ(t.find("ButtonZusRileva")->isVisible(), !sent);
        if (!c.readAgain) continue;

        c.readAgain(gauge);
        t.click("ButtonZusRileva");
        t.p.t.dialogs.clear();
        choose(t, c.relay, 1);
        EXPECT_EQ(gauge.payloads().last(), c.relay == 1 ? "W:1019,021" : "W:1019,025");
        EXPECT_EQ(boxes(t.p.t.dialogs), QStringList{"Comando trasmesso correttamente."});
    }
}

TEST(GaugeSettings, DensitySearchFindsTheDensityTheDeliveryMatches) {
    Terminal t;
    peers::GaugeSim gauge(t.p.t.clock);  // a table of 50 litres a centimetre, into the grid by the detection
    detectByHand(t, gauge, 3);
    struct Search {
        QStringList typed;
        QStringList shown;
    };
    const Search searches[] = {
        {{"AUTO", "500", "1500", "1000", "4250"}, {"Carico migliore:4250", "densita migliore:0.85"}},
        {{"AUTO", "1000", "1000", "835", "4000"}, {"Carico migliore:0", "densita migliore:0"}},
        // At the current density the levels stay the levels: a delivery that matches them exactly is found there,
        // and so is one a litre either side.
        {{"AUTO", "29", "1158", "835", "5645"}, {"Carico migliore:5645", "densita migliore:0.835"}},
        {{"AUTO", "29", "1158", "835", "5644"}, {"Carico migliore:5645", "densita migliore:0.835"}},
        {{"AUTO", "29", "1158", "835", "5646"}, {"Carico migliore:5645", "densita migliore:0.835"}},
        {{"AUTO", "57", "1158", "835", "5505"}, {"Carico migliore:5505", "densita migliore:0.835"}},
        {{"AUTO", "590", "1158", "0", "4000"}, {"Parametro errato!"}},
    };
    for (const Search& s : searches) {
        SCOPED_TRACE(s.typed.join(' ').toStdString());
        const qsizetype before = gauge.payloads().size();
        t.p.t.dialogs.clear();
        for (const QString& entry : s.typed) t.p.t.dialogs.type(entry);
        t.click("ButtonDensita");
        EXPECT_EQ(boxes(t.p.t.dialogs), s.shown);
        EXPECT_EQ(gauge.payloads().value(before), "V");  // nothing written, then the detection
        EXPECT_EQ(t.p.t.dialogs.shown().value(1).caption, "mm iniziali:");
    }
}

TEST(GaugeView, EsciWaitsForTheGaugeSearchAndThenGivesThePortBack) {
    Terminal t;
    peers::GaugeSim gauge(t.p.t.clock);
    t.start({}, {{5, gauge.deviceName()}}, kGaugeClock);
    auto* esci = t.find<QPushButton>("ButtonEsci");
    // What the user can do while the search runs: the button shows but is off, and closing the window is refused.
    struct During {
        bool seen = false, shown = false, enabled = true, windowStayed = false;
    } during;
    QTimer probe;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (during.seen || !t.form().busy()) return;
        during.seen = true;
        during.shown = esci->isVisible();
        during.enabled = esci->isEnabled();
        QTest::mouseClick(esci, Qt::LeftButton);
        t.form().close();
        during.windowStayed = t.form().isVisible();
    });
    probe.start(5);
    openGaugeTool(t);
    ASSERT_TRUE(waitFor([&] { return during.seen && !t.form().busy(); }));
    EXPECT_TRUE(during.shown);
    EXPECT_FALSE(during.enabled);
    EXPECT_TRUE(during.windowStayed);
    EXPECT_TRUE(t.form().isVisible());
    EXPECT_EQ(t.p.ctx.serialPort().deviceName(), "COM5");

    ASSERT_TRUE(esci->isEnabled());
    QTest::mouseClick(esci, Qt::LeftButton);
    EXPECT_FALSE(t.form().isVisible());
    EXPECT_FALSE(t.p.ctx.serialPort().isOpen());
}

// The gauge tool keeps its size on the laptop screen whatever its editor shows, with or without a gauge found: the
// dimensions panel lies over the table, whole (its shapes too), with its own "Esci", and nothing of the window moves
// below the screen.
TEST(GaugeView, TheToolKeepsItsSizeWithTheDimensionsPanelOpen) {
    for (const bool gaugeThere : {false, true}) {
        SCOPED_TRACE(gaugeThere);
        Terminal t;
        peers::GaugeSim gauge(t.p.t.clock);
        t.p.setArgument(QStringLiteral("zu-level"));
        t.start({}, gaugeThere ? QMap<int, QString>{{5, gauge.deviceName()}} : QMap<int, QString>{}, gaugeThere ? kGaugeClock : 0.2);
        TFormTerminal& term = t.form();
        if (gaugeThere) {
            ASSERT_TRUE(waitFor([&] { return gauge.frames().size() == 4 && !term.busy(); }));
            EXPECT_EQ(field(t, "MaskEditZusNumero"), "1");
        }
        term.levelTimer().stop();
        support::showLaidOut(term);
        const QSize opening = term.size();
        EXPECT_LE(opening.height(), support::kWorkArea.height());
        const auto expectWhole = [&](const char* what) {
            support::showLaidOut(term);
            EXPECT_EQ(term.size(), opening) << what;
            const QStringList faults = support::layoutFaults(term);
            EXPECT_TRUE(faults.isEmpty()) << what << ":\n  " << faults.join("\n  ").toStdString();
        };
        t.click("ButtonZusEditTab");
        expectWhole("editor");
        t.click("ButtonZusCreaDaDimensioni");
        EXPECT_TRUE(t.find("ButtonZusGeneraAnnulla")->isVisible());
        expectWhole("dimensions panel");
        // The shape is chosen from the keyboard: Shift+Tab from the first dimension reaches the box, the space bar
        // takes it (its first dimension is its height), the up arrow the vertical cylinder (its second one is).
        auto* x = t.find<QLineEdit>("MaskEditZusX");
        x->setFocus();
        QTest::keyClick(x, Qt::Key_Backtab);
        auto* shape = qobject_cast<QRadioButton*>(term.focusWidget());
        ASSERT_TRUE(shape);
        QTest::keyClick(shape, Qt::Key_Space);
        EXPECT_EQ(t.find<QLabel>("LabelZusX")->text(), "Altezza  mm:");
        QTest::keyClick(shape, Qt::Key_Up);
        EXPECT_EQ(t.find<QLabel>("LabelZusY")->text(), "Altezza  mm:");
        t.click("ButtonZusGeneraAnnulla");
        EXPECT_TRUE(t.find("StringGridTabella")->isVisible());
        expectWhole("dimensions panel closed");
    }
}
