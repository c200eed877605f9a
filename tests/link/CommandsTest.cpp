// The operator commands: what goes on the wire, and the main window's command panels driven against the
// simulated controller (TCP, and the serial cable where the holding of the port matters).
#include "link/OperatorCommands.h"

#include "app/AppContext.h"
#include "app/CommandPanels.h"
#include "app/TFormComPort.h"
#include "archive/TFormReport.h"
#include "messages/BuiltInMessages.h"

#include "ControllerSim.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TestServices.h"
#include "WindowLayout.h"

#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>

#include <gtest/gtest.h>

#include <memory>

using comlink::OperatorCommands;
using peers::ControllerSim;

// ---- wire texts and field reading ---------------------------------------------------------------------------------

TEST(CommandTexts, ClockCommandSendsDayMonthYearHourMinute) {
    // The text is day, month, two-digit year, hour and minute, two digits each: 13 12 26 10 45.
    // The 30 seconds are left out.
    EXPECT_EQ(comlink::clockCommand(QDateTime(QDate(2026, 12, 13), QTime(10, 45, 30))), "/D1312261045");
    // Single digits are padded (02 01 30 03 04), and the 59 seconds are cut off, not rounded up to
    // minute 05.
    EXPECT_EQ(comlink::clockCommand(QDateTime(QDate(2030, 1, 2), QTime(3, 4, 59))), "/D0201300304");
}

// The three readers take the same field text but differ on zero: "0000" names no tag, while 0 is a
// valid number of litres.
TEST(CommandTexts, TagAndLitresFields) {
    struct Case {
        const char* field;
        // An empty optional means the field is refused. The panels rely on that to send nothing
        // for a bad field.
        std::optional<int> tag;
        std::optional<QByteArray> kmTag;
        // The eleven nines would fit a qint64 and are still refused, so the reader keeps a limit
        // of its own below that of the type.
        std::optional<qint64> litres;
    };
    const Case cases[] = {
        {"0012", 12, "0012", 12},
        {"1   ", 1, "0001", 1},  // a short km tag never reads as the fleet-wide "/AK1"
        {" 42 ", 42, "0042", 42},
        {"9999", 9999, "9999", 9999},
        {"0000", std::nullopt, std::nullopt, 0},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"    ", std::nullopt, std::nullopt, std::nullopt},
        {"12a4", std::nullopt, std::nullopt, std::nullopt},
        {"-12", std::nullopt, std::nullopt, std::nullopt},
        {"99999999999", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(comlink::tagNumber(c.field), c.tag);
        // Unlike tagNumber(), this returns the text for the wire, padded to four digits: "1   "
        // becomes "0001".
        EXPECT_EQ(comlink::kmUnlockTag(c.field), c.kmTag);
        EXPECT_EQ(comlink::litresNumber(c.field), c.litres);
    }
}

namespace {

// A line of auto.txt: number, name, group, tag, counter type, replaced mark.
QString vehicle(int number, const QString& group, const QString& tag, QChar mark = u' ') {
    // Fixed columns: number 0-3, name 5-44, group 46-95, tag 97-100, counter type 102, mark 104,
    // with commas between them. The tag is not padded here, so callers pass exactly four
    // characters.
    return QString::number(number).rightJustified(4, u'0') + u',' + QStringLiteral("MEZZO").leftJustified(40) + u',' +
           group.leftJustified(50) + u',' + tag + u',' + u' ' + u',' + mark;
}

}  // namespace

// Group names are compared whole after trimming, so "  CANTIERE" matches and "CANTIERE NORD" does
// not. A line marked X is left out even though its group matches.
TEST(CommandTexts, GroupTagsSkipReplacedLinesAndOtherGroups) {
    const QStringList list = {
        vehicle(1, "CANTIERE", "0011"),
        vehicle(2, "CANTIERE", "0022", u'X'),
        vehicle(3, "UFFICIO", "0044"),
        vehicle(4, "  CANTIERE", "0033"),
        vehicle(5, "CANTIERE NORD", "0055"),
    };
    // Guards the helper above: 4+40+50+4+1+1 characters plus five commas make 105. With another
    // width the group and tag would be read from the wrong columns.
    ASSERT_EQ(list.first().size(), 105);
    // The group asked for carries spaces too, so both sides are trimmed. The tags keep the order
    // of the list.
    EXPECT_EQ(comlink::groupTags(list, " CANTIERE "), QStringList({"0011", "0033"}));
    EXPECT_EQ(comlink::groupTags(list, "NESSUNO"), QStringList());
}

TEST(CommandTexts, ProbeReplyNeedsItsSixtyCharacters) {
    ControllerSim::Probe p;
    // Level, temperature and water are in tenths, litres are whole: 1234 must show as 123.4, 215
    // as 21.5 and 37 as 3.7.
    p.levelTenthsCm = 1234, p.litres = 5678, p.temperatureTenths = 215, p.waterTenthsCm = 37;
    // formatProbe() gives 59 characters; the closing asterisk is the sixtieth and counts towards
    // the length that parse() demands.
    const QByteArray reply = ControllerSim::formatProbe(1, p) + '*';
    ASSERT_EQ(reply.size(), 60);
    const auto probe = comlink::ProbeReply::parse(1, reply);
    ASSERT_TRUE(probe);
    const QStringList lines = probe->lines(1);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "*** Sonda su cisterna 1 ***");
    // Only the label, the value and the end of the line are checked, which leaves the padding
    // between label and number free.
    EXPECT_TRUE(lines[1].startsWith("Livello     Cm: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].contains("123.4   Giacenza litri: ")) << lines[1].toStdString();
    EXPECT_TRUE(lines[1].endsWith("5678")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("Acqua       cm: ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].contains("3.7   Temperatura °c: ")) << lines[2].toStdString();
    EXPECT_TRUE(lines[2].endsWith("21.5")) << lines[2].toStdString();

    EXPECT_FALSE(comlink::ProbeReply::parse(2, reply));           // the other tank's reply
    EXPECT_FALSE(comlink::ProbeReply::parse(1, reply.chopped(1)));  // 59 characters
    // 61 characters are refused like 59, so the length must match exactly; being long enough does
    // not do.
    EXPECT_FALSE(comlink::ProbeReply::parse(1, reply + ' '));
}

// ---- the panels against the controller ------------------------------------------------------------------------

namespace {

// Program ms the first byte of a reply is awaited over TCP: the simulated controller answers at once, so this is a
// limit against a hang only, which a loaded machine never races. A case with a silent controller puts the
// program's own limit back.
constexpr int kReplyLimitMs = 200000;

// Drives the real main window against a simulated controller. A test may prepare the simulator
// first, calls start() to build the program, then clicks and compares three records: the commands
// the simulator received, the boxes shown and the lines added to the event log.
class Panels : public ::testing::Test {
protected:
    // `serial`: the controller on the serial cable (COM2) instead of TCP.
    void start(bool serial = false) {
        // The fixed time makes the clock command predictable. The simulator was built on this same
        // clock object, so both sides share one time.
        s.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 45, 30)));
        s.clock.setScale(0.05);
        ASSERT_TRUE(sim.isValid());
        if (serial) {
            // The program opens "COM2" by name; this maps the name to the simulator's device, and
            // the settings file below names the same port.
            s.ports.set("COM2", sim.deviceName());
            s.tmp.write("vireo.ser", "COM2\r\nbr19200\r\n");
        } else {
            s.tmp.write("vireo.ser", sim.tcpConnectionString().toLatin1() + "\r\nbr19200\r\n");
        }
        support::writeKnownVersionSettings(s.tmp);
        // The settings files are written before the context and its windows are created, so that
        // start-up already finds them.
        ctx = std::make_unique<app::AppContext>(s.services);
        ASSERT_TRUE(ctx->createWindows(app::AppContext::programWindows()));
        // msg() reads this same table, so expected boxes and log lines are given by message number
        // and do not depend on the wording.
        for (const auto& m : messages::builtInMessages()) ctx->messages().set(m.number, QString::fromUtf16(m.text));
        // The settings belong to the context, so the limit can only be changed once the context
        // exists.
        ctx->protocol().settings().lanRxTimeoutMs = kReplyLimitMs;
        // Boxes and log lines produced by start-up are not part of a test: the boxes are dropped
        // here and the log is read from its present end.
        s.dialogs.clear();
        logStart = s.tmp.exists("VIREO.LOG") ? s.tmp.read("VIREO.LOG").size() : 0;
    }

    // Finds a widget of the main window by its Qt object name. A wrong name, or a class that does
    // not fit W, records a failure with the name and returns null.
    template <class W = QWidget>
    W* control(const char* name) {
        auto* w = ctx->windows().formComPort->findChild<W*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    // QAbstractButton::click() runs the handler before it returns, so results can be checked on
    // the next line. On a disabled button it does nothing.
    void click(const char* name) { control<QAbstractButton>(name)->click(); }
    void type(const char* field, const QString& text) { control<QLineEdit>(field)->setText(text); }
    QString msg(int n) const { return ctx->messages().text(n); }
    // A controller that answers nothing: no reply comes to race the wait, so the program's own limit ends it.
    void silentController() {
        sim.setSilent(true);
        // A fresh LinkSettings holds the program's default limit. Call this after start(), which
        // creates the context and sets the long limit.
        ctx->protocol().settings().lanRxTimeoutMs = comlink::LinkSettings{}.lanRxTimeoutMs;
    }

    // The event log lines written since the start, as "[category] text".
    QStringList logged() {
        QStringList out;
        if (!s.tmp.exists("VIREO.LOG")) return out;
        // Only the bytes behind logStart are read; a test with several cases moves logStart
        // forward to see each case alone.
        const QString text = QString::fromLatin1(s.tmp.read("VIREO.LOG").mid(logStart));
        for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts)) {
            // "[03]  dd/mm/yyyy hh:nn:ss text {station}"
            const qsizetype textAt = line.indexOf(u' ', line.indexOf(u' ', 6) + 1) + 1;
            // In "[03]  13/12/2026 10:45:30 text {1}" the date starts at 6, the next two spaces
            // are at 16 and 25, and the text starts at 26. Searching for the last " {" keeps a
            // brace inside the text and drops the station with whatever follows it.
            out << line.left(4) + u' ' + line.mid(textAt, line.lastIndexOf(QLatin1String(" {")) - textAt);
        }
        return out;
    }
    // Each box becomes "caption|text", in the order shown, so one list comparison checks number,
    // order and wording together.
    QStringList boxTexts() const {
        QStringList out;
        for (const auto& b : s.dialogs.shown()) out << b.caption + u'|' + b.text;
        return out;
    }
    // The arguments are text first, then caption, while the result has the caption first: box(4,
    // 5) is message 5, a bar, message 4.
    QString box(int text, int caption) const { return msg(caption) + u'|' + msg(text); }

    // The order of these members matters: the simulator takes the clock of the services, and the
    // context uses the services. They are destroyed in reverse, so the context goes first while
    // the other two still exist.
    support::TestServices s;
    ControllerSim sim{s.clock};
    std::unique_ptr<app::AppContext> ctx;
    qsizetype logStart = 0;
};

}  // namespace

TEST_F(Panels, ClockIsSetToThePcClockInOneClick) {
    start();
    click("SpeedButtonData");

    // The whole list is compared, so the click must send this one command and nothing else.
    EXPECT_EQ(sim.commands(), QList<QByteArray>({"/D1312261045"}));
    ASSERT_TRUE(sim.effects().clock);
    // The wire text carries no seconds, so the controller ends at 10:45:00 although the PC clock
    // started at 10:45:30.
    EXPECT_EQ(*sim.effects().clock, QDateTime(QDate(2026, 12, 13), QTime(10, 45)));
    EXPECT_EQ(boxTexts(), QStringList({box(4, 5)}));
    EXPECT_EQ(logged(), QStringList({"[01] Impostazione data"}));
    EXPECT_TRUE(control("SpeedButtonData")->isEnabled());
    // Over TCP the report window's text stays usable.
    EXPECT_TRUE(ctx->windows().formReport->findChild<QWidget*>("Memo")->isEnabled());
}

TEST_F(Panels, ClockWithoutAnyReplyShowsNoSuccessAndLogsNothing) {
    start();
    silentController();
    click("SpeedButtonData");

    // Only the success box is ruled out; which boxes report the silence is left open here.
    EXPECT_FALSE(boxTexts().contains(box(4, 5)));
    EXPECT_FALSE(logged().contains("[01] Impostazione data"));
    EXPECT_TRUE(control("SpeedButtonData")->isEnabled());
}

// A capital D or R in the command addresses a vehicle, a small one a driver. Both kinds show the
// same boxes, and only the log text tells them apart.
TEST_F(Panels, TagsAreDisabledAndEnabledAgainOneAtATime) {
    start();
    struct Case {
        const char* button;
        QByteArray command;
        int okText, okCaption;
        QString logLine;
    };
    // The command carries the number without leading zeros (/AD12), while the log line keeps the
    // four digits as typed. The order matters too: each disabling is followed by its enabling,
    // which the checks after the loop rely on.
    const QList<Case> cases = {
        {"BitBtnDisabilita", "/AD12", 8, 9, "[03] " + msg(8) + "0012"},
        {"BitBtnRiabilita", "/AR12", 13, 14, "[03] " + msg(15) + "0012"},
        {"BitBtnDisabilitaAutista", "/Ad12", 8, 9, "[03] " + msg(384) + "0012"},
        {"BitBtnRiabilitaAutista", "/Ar12", 13, 14, "[03] " + msg(385) + "0012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        s.dialogs.clear();
        logStart = s.tmp.read("VIREO.LOG").size();
        // The simulator keeps its commands across the cases, so each case looks only at those sent
        // after this point.
        const qsizetype before = sim.commands().size();

        click("SpeedButtonDisabilitazione");
        EXPECT_FALSE(control("SpeedButtonDisabilitazione")->isEnabled());
        // isVisibleTo() asks whether the panel would show if the window did, so it works without
        // the window being on screen.
        ASSERT_TRUE(control("PanelInserimento")->isVisibleTo(ctx->windows().formComPort));
        // The previous case left 0012 in the field; opening the panel must reset it.
        EXPECT_EQ(control<QLineEdit>("MaskEditNumero")->text(), "0000");
        type("MaskEditNumero", "0012");
        click(c.button);

        EXPECT_EQ(sim.commands().mid(before), QList<QByteArray>({c.command}));
        EXPECT_EQ(boxTexts(), QStringList({box(c.okText, c.okCaption)}));
        EXPECT_EQ(logged(), QStringList({c.logLine}));
        EXPECT_FALSE(control("PanelInserimento")->isVisibleTo(ctx->windows().formComPort));
        EXPECT_TRUE(control("SpeedButtonDisabilitazione")->isEnabled());
        EXPECT_TRUE(control(c.button)->isEnabled());
    }
    // Each tag disabled in the loop was enabled again, so both sets must have returned to empty.
    EXPECT_TRUE(sim.effects().disabledVehicles.isEmpty());
    EXPECT_TRUE(sim.effects().disabledDrivers.isEmpty());
}

TEST_F(Panels, AWrongOrMissingAcknowledgementIsAFailureAndNothingIsLogged) {
    start();
    struct Case {
        const char* name;
        std::function<void()> controller;
        const char* openButton;
        const char* field;
        const char* action;
        int failText, failCaption;
    };
    // The acknowledgement must name the very tag that was sent: "$/KD13" does not confirm /AD12.
    // The bare "$/K" confirms neither a single-tag unlock nor a limit.
    const QList<Case> cases = {
        {"other tag acknowledged", [this] { sim.setReply("/AD12", "$/KD13"); }, "SpeedButtonDisabilitazione",
         "MaskEditNumero", "BitBtnDisabilita", 6, 7},
        {"refused", [this] { sim.setRefusals(-1); }, "SpeedButtonDisabilitazione", "MaskEditNumero",
         "BitBtnRiabilitaAutista", 11, 12},
        {"km block reply", [this] { sim.setReply("/AK0012", "$/K"); }, "SpeedButtonSblocco", "MaskEditSblocco",
         "BitBtnSblocco", 30, 31},
        {"limit reply", [this] { sim.setReply("/AL0012-0000", "$/K"); }, "SpeedButtonLimita", "MaskEditLimitaCarta",
         "BitBtnLimita", 34, 35},
        {"silent controller", [this] { silentController(); }, "SpeedButtonDisabilitazione", "MaskEditNumero",
         "BitBtnDisabilitaAutista", 6, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one simulator and one context, so replies, refusals, silence and the
        // waiting limit left by the case before are put back first.
        sim.clearReplies();
        sim.setRefusals(0);
        sim.setSilent(false);
        ctx->protocol().settings().lanRxTimeoutMs = kReplyLimitMs;
        s.dialogs.clear();
        logStart = s.tmp.exists("VIREO.LOG") ? s.tmp.read("VIREO.LOG").size() : 0;
        click(c.openButton);
        type(c.field, "0012");
        // The fault is set only after the panel is open, so it touches the action under test and
        // not the opening.
        c.controller();
        click(c.action);

        ASSERT_FALSE(boxTexts().isEmpty());
        // Other boxes may come first, for instance about the link itself; the failure of the
        // command must be the last one.
        EXPECT_EQ(boxTexts().last(), box(c.failText, c.failCaption));
        // Only lines of category [03], the one used for tag commands, are ruled out. Other
        // categories may have entries.
        EXPECT_EQ(logged().filter("[03]"), QStringList());
        EXPECT_TRUE(control(c.openButton)->isEnabled());
    }
    EXPECT_TRUE(sim.effects().disabledDrivers.isEmpty());
}

// A vehicle of the group without a tag (0000) has no card to disable: the walk goes on to the next one.
TEST_F(Panels, AGroupIsDisabledTagByTagAndStopsAtTheFirstFailure) {
    start();
    s.tmp.write("gruppi.txt", "UFFICIO\r\nCANTIERE\r\n");
    ctx->state().vehicleList = {
        vehicle(1, "CANTIERE", "0011"),
        vehicle(2, "CANTIERE", "0022", u'X'),
        vehicle(5, "CANTIERE", "0000"),
        vehicle(3, "UFFICIO", "0044"),
        vehicle(4, "CANTIERE", "0033"),
    };
    auto& panels = ctx->windows().formComPort->commandPanels();
    auto* group = control<QComboBox>("ComboBoxDisabilitaGruppo");
    const auto chooseGroup = [&] {
        click("SpeedButtonDisabilitazione");
        // The enter and exit handlers are called directly in place of moving the focus. Entering
        // fills the list with the two names of gruppi.txt, and leaving keeps the chosen one.
        panels.ComboBoxDisabilitaGruppoEnter();
        EXPECT_EQ(group->count(), 2);
        group->setCurrentIndex(group->findText("CANTIERE"));
        panels.ComboBoxDisabilitaGruppoExit();
        ASSERT_EQ(group->currentText(), "CANTIERE");
    };

    chooseGroup();
    click("BitBtnDisabilita");
    // Of the five vehicles, number 2 is marked replaced, 5 has tag 0000 and 3 belongs to another
    // group, so 0011 and 0033 remain, in list order.
    EXPECT_EQ(sim.commands(), QList<QByteArray>({"/AD11", "/AD33"}));
    // Each tag gets its own box and its own log line; there is no summary for the group.
    EXPECT_EQ(boxTexts(), QStringList({box(8, 9), box(8, 9)}));
    EXPECT_EQ(logged(), QStringList({"[03] " + msg(8) + "0011", "[03] " + msg(8) + "0033"}));
    EXPECT_EQ(group->currentIndex(), -1);
    EXPECT_EQ(sim.effects().disabledVehicles, QSet<QByteArray>({"11", "33"}));

    s.dialogs.clear();
    // "$/KD1" is only the beginning of the acknowledgement for tag 11 and would confirm tag 1, so
    // it counts as a failure.
    sim.setReply("/AD11", "$/KD1");
    chooseGroup();
    click("BitBtnDisabilita");
    // The first two commands belong to the walk before. After /AD11 fails, /AD33 is not sent.
    EXPECT_EQ(sim.commands().mid(2), QList<QByteArray>({"/AD11"}));
    EXPECT_EQ(boxTexts(), QStringList({box(6, 7)}));
    EXPECT_FALSE(control("PanelInserimento")->isVisibleTo(ctx->windows().formComPort));

    // The list holds vehicle groups: the driver button finds no driver numbers in it and sends nothing.
    s.dialogs.clear();
    chooseGroup();
    click("BitBtnDisabilitaAutista");
    // Still three commands in total: two from the first walk and one from the second.
    EXPECT_EQ(sim.commands().size(), 3);
    EXPECT_EQ(boxTexts(), QStringList({box(6, 7)}));
    EXPECT_TRUE(sim.effects().disabledDrivers.isEmpty());
}

TEST_F(Panels, WithoutAGroupFileTheGroupListOffersNone) {
    start();
    auto& panels = ctx->windows().formComPort->commandPanels();
    auto* group = control<QComboBox>("ComboBoxDisabilitaGruppo");
    panels.ComboBoxDisabilitaGruppoEnter();
    // The single entry is message 104, a notice standing in the list and not a group. Leaving the
    // box clears it, so it cannot be used as a group name.
    ASSERT_EQ(group->count(), 1);
    group->setCurrentIndex(0);
    EXPECT_EQ(group->currentText(), msg(104));
    panels.ComboBoxDisabilitaGruppoExit();
    EXPECT_EQ(group->currentIndex(), -1);
}

TEST_F(Panels, StockPanelShowsStocksAndProbesAndAddsADelivery) {
    ControllerSim::Info info;
    // Stocks are in hundredths of a litre: 1200000 shows as 12000 and 800000 as 8000.
    info.stock1Hundredths = 1200000;
    info.stock2Hundredths = 800000;
    sim.setInfo(info);
    sim.setProbe(1, std::nullopt);  // "$/S1" alone: not the 60-character reply
    ControllerSim::Probe p2;
    p2.levelTenthsCm = 815, p2.litres = 8000, p2.temperatureTenths = 123, p2.waterTenthsCm = 5;
    sim.setProbe(2, p2);
    start();
    auto* memo = control<QPlainTextEdit>("Memo2");
    // The memo's text before the click is kept, because the probe lines must be added behind it.
    const QString instructions = memo->toPlainText();

    click("SpeedButtonGiacenza");
    // Opening the panel sends three commands, which is why the checks of the stock tests below
    // start at mid(3).
    EXPECT_EQ(sim.commands(), QList<QByteArray>({"/I", "/S1", "/S2"}));
    ASSERT_TRUE(control("PanelGiacenze")->isVisibleTo(ctx->windows().formComPort));
    EXPECT_EQ(control<QLineEdit>("MaskEditCist1Read")->text(), "12000");
    EXPECT_EQ(control<QLineEdit>("MaskEditCist2Read")->text(), "8000");
    EXPECT_EQ(control<QLineEdit>("MaskEditCist1Write")->text(), "0");
    const QStringList notes = memo->toPlainText().split(u'\n');
    ASSERT_GE(notes.size(), 3);
    EXPECT_TRUE(memo->toPlainText().startsWith(instructions));
    // A probe adds three lines, so the last three belong to tank 2. Tank 1 gave no valid reply and
    // adds none.
    EXPECT_EQ(notes.at(notes.size() - 3), "*** Sonda su cisterna 2 ***");

    type("MaskEditCist1Write", "500");
    click("BitBtnApporto");
    // The command carries the tank number and then the new total, not the delivery: 12000 + 500
    // gives /AG1 with 12500. Tank 2 has a delivery of 0 and is sent its old 8000 again.
    EXPECT_EQ(sim.commands().mid(3), QList<QByteArray>({"/AG112500", "/AG28000"}));
    // Tank 1 is logged with its old stock and the amount added. Tank 2 received nothing and gets
    // no line.
    EXPECT_EQ(logged(), QStringList({"[02] " + msg(16) + "12000", "[02] " + msg(17) + "500"}));
    EXPECT_EQ(boxTexts(), QStringList({box(20, 21)}));
    EXPECT_EQ(control<QLineEdit>("MaskEditCist1Read")->text(), "12500");
    EXPECT_EQ(control<QLineEdit>("MaskEditCist2Read")->text(), "8000");
    EXPECT_FALSE(control("PanelGiacenze")->isVisibleTo(ctx->windows().formComPort));
    EXPECT_TRUE(control("SpeedButtonGiacenza")->isEnabled());
}

TEST_F(Panels, BothProbesShowWholeInTheStockPanel) {
    ControllerSim::Probe p1;
    p1.levelTenthsCm = 1234, p1.litres = 12345, p1.temperatureTenths = 183, p1.waterTenthsCm = 25;
    ControllerSim::Probe p2;
    // A negative temperature, -4.2, tries the sign in the column; tank 1 has the five-digit
    // litres.
    p2.levelTenthsCm = 815, p2.litres = 8000, p2.temperatureTenths = -42, p2.waterTenthsCm = 0;
    sim.setProbe(1, p1);
    sim.setProbe(2, p2);
    start();
    click("SpeedButtonGiacenza");
    auto* memo = control<QPlainTextEdit>("Memo2");
    // Two probes of three lines each, and no other line in the memo.
    ASSERT_EQ(memo->blockCount(), 6);
    // The window is laid out before the lines are checked, because whether they fit depends on the
    // memo's real size.
    support::showLaidOut(*ctx->windows().formComPort);
    const QStringList faults = support::memoLineFaults(*memo);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

TEST_F(Panels, AStockReplyWithoutStocksOpensNoPanel) {
    start(true);
    // One reply has no stocks at all; the other has a stray letter in the first number, which must
    // spoil the whole reply even though the second is good.
    for (const QByteArray& body : {QByteArray("$/I"), QByteArray("$/I 12000x.00 8000.00")}) {
        SCOPED_TRACE(body.constData());
        s.dialogs.clear();
        sim.setReply("/I", body);
        click("SpeedButtonGiacenza");
        EXPECT_EQ(boxTexts(), QStringList({"|" + msg(22)}));
        EXPECT_FALSE(control("PanelGiacenze")->isVisibleTo(ctx->windows().formComPort));
        EXPECT_TRUE(control("SpeedButtonGiacenza")->isEnabled());
        // A failed opening must also give the serial port back, which is why this test runs over
        // the cable.
        EXPECT_FALSE(ctx->serialPort().isOpen());
    }
    // The probes are asked only after a good stock reply, so neither /S1 nor /S2 appears.
    EXPECT_EQ(sim.commands(), QList<QByteArray>({"/I", "/I"}));
}

TEST_F(Panels, ADeliveryRefusedForTankTwoLogsWhatTankOneTook) {
    start();
    click("SpeedButtonGiacenza");
    type("MaskEditCist1Write", "500");
    type("MaskEditCist2Write", "300");
    // The reply confirms the old 8000 in place of 8000 + 300 = 8300, so it does not count for this
    // command.
    sim.setReply("/AG28300", "$/KG28000");
    click("BitBtnApporto");

    EXPECT_EQ(sim.commands().mid(3), QList<QByteArray>({"/AG112500", "/AG28300"}));
    EXPECT_EQ(boxTexts(), QStringList({"|" + msg(22)}));
    // Tank 1 was confirmed before tank 2 failed, so its delivery is real and must stay in the log.
    EXPECT_EQ(logged(), QStringList({"[02] " + msg(16) + "12000", "[02] " + msg(17) + "500"}));
    // The field keeps the stock read at opening; it moves to the new total only when the whole
    // delivery succeeds.
    EXPECT_EQ(control<QLineEdit>("MaskEditCist1Read")->text(), "12000");
    EXPECT_FALSE(control("PanelGiacenze")->isVisibleTo(ctx->windows().formComPort));
}

// For a correction the typed values are the new stocks themselves, whereas a delivery adds them to
// the stock read.
TEST_F(Panels, AStockCorrectionSetsBothTanks) {
    start();
    click("SpeedButtonGiacenza");
    type("MaskEditCist1Write", "11800");
    type("MaskEditCist2Write", "0");
    click("BitBtnStorno");

    // "/AG20" is tank 2 with stock 0, not a tank 20. Zero is a valid correction, although it means
    // nothing to add in a delivery.
    EXPECT_EQ(sim.commands().mid(3), QList<QByteArray>({"/AG111800", "/AG20"}));
    // Both tanks are logged with the old and the new stock, four lines in all.
    EXPECT_EQ(logged(), QStringList({"[02] " + msg(23) + "12000", "[02] " + msg(24) + "11800",
                                     "[02] " + msg(25) + "8000", "[02] " + msg(26) + "0"}));
    EXPECT_EQ(boxTexts(), QStringList({box(27, 28)}));

    // Tank 1 refused: the panel closes without a box, and nothing is logged.
    s.dialogs.clear();
    logStart = s.tmp.read("VIREO.LOG").size();
    click("SpeedButtonGiacenza");
    type("MaskEditCist1Write", "100");
    sim.setReply("/AG1100", "$/?");
    click("BitBtnStorno");
    // "/AG1100" is tank 1 with 100 litres. It is the last command, so tank 2 is not touched after
    // the refusal.
    EXPECT_EQ(sim.commands().last(), "/AG1100");
    EXPECT_EQ(boxTexts(), QStringList());
    EXPECT_EQ(logged(), QStringList());
    EXPECT_FALSE(control("PanelGiacenze")->isVisibleTo(ctx->windows().formComPort));
}

TEST_F(Panels, KmUnlockAlwaysSendsFourDigits) {
    start();
    for (const char* field : {"0012", "1   ", "1"}) {
        SCOPED_TRACE(field);
        s.dialogs.clear();
        logStart = s.tmp.read("VIREO.LOG").size();
        click("SpeedButtonSblocco");
        EXPECT_EQ(control<QLineEdit>("MaskEditSblocco")->text(), "0000");
        type("MaskEditSblocco", field);
        click("BitBtnSblocco");
        // The expected tag is built from the number, then padded, so all three spellings must
        // reach the wire with four digits.
        const QByteArray tag = QByteArray::number(QString(field).trimmed().toInt()).rightJustified(4, '0');
        EXPECT_EQ(sim.commands().last(), "/AK" + tag);
        EXPECT_EQ(boxTexts(), QStringList({box(32, 33)}));
        EXPECT_EQ(logged(), QStringList({"[03] Sblocco carta n." + tag}));
    }
    EXPECT_EQ(sim.effects().kmUnlocked, QList<QByteArray>({"0012", "0001", "0001"}));
    // A command with one digit sets the block mode for the whole controller; none of the short
    // fields may have turned into one.
    EXPECT_FALSE(sim.effects().kmBlockMode.has_value());
}

TEST_F(Panels, KmBlockButtonsNeedTheirExactAcknowledgement) {
    start();
    const struct {
        const char* button;
        // The mode is the single digit behind /AK, and its length alone tells it from the
        // four-digit tag of a single unlock.
        int mode;
    } buttons[] = {{"BitBtnBloccoStandard", 0}, {"BitBtnBloccaTutte", 1}, {"BitBtnSbloccaTutte", 2},
                   {"BitBtnSbloccaProssimo", 3}};
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.button);
        s.dialogs.clear();
        logStart = s.tmp.read("VIREO.LOG").size();
        click("SpeedButtonSblocco");
        click(b.button);
        // The button's own label serves as both the box text and the log text, so it is read from
        // the window and not repeated here.
        const QString caption = control<QAbstractButton>(b.button)->text();
        EXPECT_EQ(sim.commands().last(), "/AK" + QByteArray::number(b.mode));
        EXPECT_EQ(sim.effects().kmBlockMode, b.mode);
        EXPECT_EQ(boxTexts(), QStringList({msg(33) + u'|' + caption}));
        EXPECT_EQ(logged(), QStringList({"[03] " + caption}));
        EXPECT_FALSE(control("PanelSblocco")->isVisibleTo(ctx->windows().formComPort));
        EXPECT_TRUE(control("SpeedButtonSblocco")->isEnabled());
    }
    // A reply that only begins with the acknowledgement is no acknowledgement.
    s.dialogs.clear();
    // The reply starts with "$/K*" but goes on after the asterisk; it must lead to the failure
    // box.
    sim.setWireReply("/AK1", "$/K*X\r\n*");
    click("SpeedButtonSblocco");
    click("BitBtnBloccaTutte");
    EXPECT_EQ(boxTexts(), QStringList({box(30, 31)}));
}

TEST_F(Panels, ALimitIsSetWithAnyReplyBeginningWithItsAcknowledgement) {
    start();
    // The text behind the acknowledgement is accepted here, unlike for the km block. The part
    // before it must still repeat card and litres.
    sim.setReply("/AL0012-0150", "$/KL0012-0150 OK");
    click("SpeedButtonLimita");
    EXPECT_EQ(control<QLineEdit>("MaskEditLimitaCarta")->text(), "0000");
    EXPECT_EQ(control<QLineEdit>("MaskEditLimitaLitri")->text(), "0000");
    type("MaskEditLimitaCarta", "0012");
    type("MaskEditLimitaLitri", "0150");
    click("BitBtnLimita");

    EXPECT_EQ(sim.commands().last(), "/AL0012-0150");
    EXPECT_EQ(boxTexts(), QStringList({box(37, 38)}));
    // Card and litres are logged as typed, with an arrow between them.
    EXPECT_EQ(logged(), QStringList({"[03] " + msg(37) + "0012->0150"}));
    EXPECT_TRUE(control("SpeedButtonLimita")->isEnabled());
}

TEST_F(Panels, PanelsHoldTheSerialPortWhileOpenAndARefusedFieldReleasesIt) {
    start(true);
    struct Case {
        const char* openButton;
        const char* panel;
        const char* field;
        const char* action;
        QByteArray command;
    };
    // Fields not typed keep their opening values: the limit goes out with 0000 litres, and the
    // delivery of 12 makes 12000 + 12 = 12012 for tank 1.
    const Case cases[] = {
        {"SpeedButtonSblocco", "PanelSblocco", "MaskEditSblocco", "BitBtnSblocco", "/AK0012"},
        {"SpeedButtonDisabilitazione", "PanelInserimento", "MaskEditNumero", "BitBtnDisabilita", "/AD12"},
        {"SpeedButtonLimita", "PanelLimita", "MaskEditLimitaCarta", "BitBtnLimita", "/AL0012-0000"},
        {"SpeedButtonGiacenza", "PanelGiacenze", "MaskEditCist1Write", "BitBtnApporto", "/AG112012"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.openButton);
        click(c.openButton);
        ASSERT_TRUE(control(c.panel)->isVisibleTo(ctx->windows().formComPort));
        EXPECT_TRUE(ctx->serialPort().isOpen());

        s.dialogs.clear();
        // Counted after the panel is open, because opening the stock panel sends commands of its
        // own.
        const qsizetype sent = sim.commands().size();
        type(c.field, "");
        click(c.action);
        EXPECT_EQ(sim.commands().size(), sent);  // nothing sent
        ASSERT_EQ(s.dialogs.shown().size(), 1);
        EXPECT_EQ(s.dialogs.shown().first().caption, msg(3));
        EXPECT_TRUE(control(c.panel)->isVisibleTo(ctx->windows().formComPort));
        EXPECT_TRUE(control(c.action)->isEnabled());
        // The panel stays open for a correction, but the port is released meanwhile; the next
        // press has to open it again.
        EXPECT_FALSE(ctx->serialPort().isOpen());

        // Corrected, the same panel opens the link again and sends.
        type(c.field, "0012");
        click(c.action);
        // Only the first command is compared, since a delivery sends a second one for tank 2.
        EXPECT_EQ(sim.commands().mid(sent).first(), c.command);
        EXPECT_FALSE(control(c.panel)->isVisibleTo(ctx->windows().formComPort));
        EXPECT_TRUE(control(c.openButton)->isEnabled());
        EXPECT_FALSE(ctx->serialPort().isOpen());
    }
}

TEST_F(Panels, CancelReleasesTheLinkAndTheButton) {
    // Run over the cable, because holding and releasing the link can be read from the port's open
    // state.
    start(true);
    const struct {
        const char* open;
        const char* panel;
        const char* cancel;
    } panels[] = {{"SpeedButtonDisabilitazione", "PanelInserimento", "BitBtnAnnulla"},
                  {"SpeedButtonGiacenza", "PanelGiacenze", "BitBtnGiacenzaAnnulla"},
                  {"SpeedButtonSblocco", "PanelSblocco", "BitBtnAnnullaSblocco"},
                  {"SpeedButtonLimita", "PanelLimita", "BitBtnLimitaAnnulla"}};
    for (const auto& p : panels) {
        SCOPED_TRACE(p.open);
        click(p.open);
        // The port is held from the opening of the panel, before any action is chosen, and Cancel
        // is what gives it back.
        EXPECT_TRUE(ctx->serialPort().isOpen());
        EXPECT_FALSE(control(p.open)->isEnabled());
        click(p.cancel);
        EXPECT_FALSE(ctx->serialPort().isOpen());
        EXPECT_FALSE(control(p.panel)->isVisibleTo(ctx->windows().formComPort));
        EXPECT_TRUE(control(p.open)->isEnabled());
    }
}

TEST_F(Panels, APortThatDoesNotOpenShowsMessageTwoAndKeepsThePanelClosed) {
    start(true);
    // The name is pointed at a missing device only after start(), so start-up still runs with a
    // working port.
    s.ports.set("COM2", "/dev/no-such-port");
    // The answers are queued before the click, because the boxes appear while the click is being
    // handled, and they are used in this order.
    s.dialogs.answer(support::ScriptedDialogs::Cancel);  // message 2
    s.dialogs.answer(support::ScriptedDialogs::Cancel);  // the set-up wizard's question
    click("SpeedButtonSblocco");

    ASSERT_FALSE(s.dialogs.shown().isEmpty());
    // Only the first box is fixed; the question of the wizard follows it.
    EXPECT_EQ(boxTexts().first(), box(2, 3));
    EXPECT_FALSE(control("PanelSblocco")->isVisibleTo(ctx->windows().formComPort));
    EXPECT_TRUE(control("SpeedButtonSblocco")->isEnabled());
    EXPECT_TRUE(sim.commands().isEmpty());
}

// The work panels share one place: while one is open the buttons of the others (and the clock, which would release
// the link the panel holds) cannot be pressed, so no panel opens over another; its own way out gives them back.
TEST_F(Panels, APanelOpenKeepsEveryOtherPanelClosedUntilItIsLeft) {
    const struct {
        const char* button;
        const char* panel;
        const char* leave;
    } panels[] = {
        {"SpeedButtonGiacenza", "PanelGiacenze", "BitBtnGiacenzaAnnulla"},
        {"SpeedButtonLimita", "PanelLimita", "BitBtnLimitaAnnulla"},
        {"SpeedButtonSblocco", "PanelSblocco", "BitBtnAnnullaSblocco"},
        {"SpeedButtonDisabilitazione", "PanelInserimento", "BitBtnAnnulla"},
        {"SpeedButtonStorico", "PanelStorico", "BitBtnStoricoAnnulla"},
    };
    const char* const others[] = {"SpeedButtonData", "SpeedButtonGiacenza", "SpeedButtonLimita", "SpeedButtonSblocco",
                                  "SpeedButtonDisabilitazione", "SpeedButtonStorico", "SpeedButtonVirdesk",
                                  "SpeedButtonScaricoDaCarta"};
    start();
    QWidget& window = *ctx->windows().formComPort;
    // The window is really shown here: isVisible() and the mouse clicks below need that, where the
    // other tests manage with isVisibleTo() and click().
    support::showLaidOut(window);
    const auto shownPanels = [&] {
        QStringList out;
        for (const auto& p : panels)
            if (control(p.panel)->isVisible()) out << p.panel;
        // The card desk has no row in the table, since no button here opens it, but it must not
        // appear over a panel either.
        if (control("PanelVirdesk")->isVisible()) out << "PanelVirdesk";
        return out;
    };
    for (const auto& first : panels) {
        SCOPED_TRACE(first.panel);
        // A mouse click goes through Qt's event handling as the operator's would, so a disabled
        // button has to ignore it by itself.
        QTest::mouseClick(control<QAbstractButton>(first.button), Qt::LeftButton);
        ASSERT_EQ(shownPanels(), QStringList{first.panel});
        // Counted after the opening, since the stock panel sends its queries then; from here on
        // the presses must send nothing.
        const qsizetype sent = sim.commands().size();
        for (const char* other : others) {
            if (QLatin1String(other) == QLatin1String(first.button)) continue;
            auto* button = control<QAbstractButton>(other);
            EXPECT_FALSE(button->isEnabled()) << other;
            // Some buttons may be hidden while a panel is open; those are only checked for being
            // disabled.
            if (button->isVisible()) QTest::mouseClick(button, Qt::LeftButton);
            support::showLaidOut(window);
            EXPECT_EQ(shownPanels(), QStringList{first.panel}) << other;
        }
        EXPECT_EQ(sim.commands().size(), sent);
        // With each panel open, the whole window is also checked for layout faults.
        const QStringList faults = support::layoutFaults(window);
        EXPECT_TRUE(faults.isEmpty()) << faults.join("\n  ").toStdString();
        QTest::mouseClick(control<QAbstractButton>(first.leave), Qt::LeftButton);
        EXPECT_EQ(shownPanels(), QStringList());
        // Leaving the panel must enable the complete set again, its own opener included.
        for (const char* other : others) EXPECT_TRUE(control(other)->isEnabled()) << other;
    }
    // The card desk, opened by its own flow, holds the others off the same way and leaves its own buttons alone.
    control("PanelVirdesk")->show();
    // Just two of the eight names contain "Virdesk" or "Carta"; those stay enabled and the other
    // six must be disabled.
    for (const char* other : others)
        EXPECT_EQ(control(other)->isEnabled(), QByteArray(other).contains("Virdesk") || QByteArray(other).contains("Carta"))
            << other;
    click("BitBtnVirdeskEsci");
    for (const char* other : others) EXPECT_TRUE(control(other)->isEnabled()) << other;
}
