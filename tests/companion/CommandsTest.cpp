// Remote controller commands queued on the service: the target and command as the service receives them, the
// nine buttons and their panels, the pump field, the replies, and the unattended "COMANDO" mode's marker.
#include "CompanionFixture.h"
#include "Printing.h"

#include "companion/RemoteCommands.h"

#include <QtTest/QTest>
#include <QtWidgets/QPlainTextEdit>

using support::CompanionFixture;
using Fake = peers::FakeOnlineService;

namespace {

// Checks remote commands from both ends: what the fake service was asked for, and what the window,
// the dialogs, the log and the marker file show afterwards. SetUp serves the command page and
// stores a pump number before a window exists, so each test can still adjust the reply, a fault or
// the options and then call start(). Commands go out by a button click, by a direct call of
// inviaComandoModem, or by the start itself in "COMANDO" mode. The last test needs no window and
// calls the argument parsing functions directly.
struct Commands : CompanionFixture {
    QByteArray reply = "xx*VR*1CmdInsOk";
    void SetUp() override {
        CompanionFixture::SetUp();
        // The handler captures the fixture, not the text, so a test that assigns reply later
        // changes the answer to the next request.
        service.setPage("/vol/inviaComandoModem.asp", [this](const Fake::Call&) { return reply; });
        writeSettings("Pompa=05\r\n");
    }
    QList<Fake::Call> sent() { return service.callsTo("/vol/inviaComandoModem.asp"); }
    QString memo() { return find<QPlainTextEdit>("DocumentMemo")->toPlainText(); }
    QString logText() { return QString::fromLatin1(ts.tmp.read("VIREO.LOG")); }
};

}  // namespace

TEST_F(Commands, CardCommandReachesTheServiceWithCodeAndPump) {
    start();
    // Drops whatever the start showed, so the empty list expected below speaks for the command
    // alone.
    ts.dialogs.clear();
    click("ButtonDisabilita");
    EXPECT_FALSE(find<QWidget>("PanelInserimento")->isHidden());
    EXPECT_FALSE(find<QWidget>("GetButton")->isEnabled());
    find<QLineEdit>("MaskEditNumero")->setText("0123");
    click("BitBtnDisabilita");
    ASSERT_EQ(sent().size(), 1);
    // The installation code 1234 from the settings, followed by the stored pump 05.
    EXPECT_EQ(sent()[0].query("codiceMacchina"), "123405");
    // The leading zero of "0123" is dropped: the command carries the number 123, not the field's
    // text.
    EXPECT_EQ(sent()[0].query("comando"), "/AD123");
    // Looks at the raw request target, which query() would hide: the slash travels unescaped and
    // seckey comes right after the command.
    EXPECT_TRUE(sent()[0].target.contains("&comando=/AD123&seckey=")) << sent()[0].target.constData();
    EXPECT_TRUE(sent()[0].checkValid);
    EXPECT_EQ(memo(), "Comando trasmesso correttamente");
    EXPECT_TRUE(find<QWidget>("PanelInserimento")->isHidden());
    EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());
    EXPECT_TRUE(ts.dialogs.texts().isEmpty());
    EXPECT_TRUE(logText().contains(" (VOL) ---->/AD123 {")) << logText().toStdString();
    EXPECT_TRUE(logText().contains("[03]")) << logText().toStdString();
    EXPECT_TRUE(logText().contains(" (VOL) Comando trasmesso correttamente:/AD123 {"));
}

TEST_F(Commands, EveryButtonSendsItsCommand) {
    start();
    // A null opener marks a button that is clicked without opening a panel first. /AD and /Ad,
    // like /AR and /Ar, differ only in case, so the comparison must stay case-sensitive.
    const struct {
        const char* opener;
        const char* button;
        const char* command;
    } rows[] = {
        {nullptr, "ButtonCorreggeData", "/D"},
        {"ButtonDisabilita", "BitBtnDisabilita", "/AD42"},
        {"ButtonDisabilita", "BitBtnRiabilita", "/AR42"},
        {"ButtonDisabilita", "BitBtnDisabilitaAutista", "/Ad42"},
        {"ButtonDisabilita", "BitBtnRiabilitaAutista", "/Ar42"},
        {"ButtonSblocco", "BitBtnSbloccaTutte", "/AK2"},
        {"ButtonSblocco", "BitBtnBloccaTutte", "/AK1"},
        {"ButtonSblocco", "BitBtnSloccaProssimo", "/AK3"},
        {"ButtonSblocco", "BitBtnBloccoStandard", "/AK0"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.button);
        // Without this the calls of earlier rows would add up and the count of one would fail from
        // the second row on.
        service.clearCalls();
        if (r.opener) click(r.opener);
        // Filled in for every row, so the /D and /AK rows also show that a card number does not
        // leak into their commands.
        find<QLineEdit>("MaskEditNumero")->setText("0042");
        click(r.button);
        ASSERT_EQ(sent().size(), 1);
        EXPECT_EQ(sent()[0].query("comando"), r.command);
        EXPECT_TRUE(find<QWidget>("PanelSblocco")->isHidden());
        EXPECT_TRUE(find<QWidget>("ButtonEsiti")->isEnabled());
    }
    // A card field that is no number: nothing sent, the panel stays with the buttons off.
    service.clearCalls();
    click("ButtonDisabilita");
    find<QLineEdit>("MaskEditNumero")->setText("1 2");
    ts.dialogs.clear();
    click("BitBtnRiabilita");
    EXPECT_TRUE(sent().isEmpty());
    EXPECT_EQ(ts.dialogs.texts().size(), 1);
    EXPECT_FALSE(find<QWidget>("PanelInserimento")->isHidden());
    EXPECT_FALSE(find<QWidget>("ButtonEsiti")->isEnabled());
    click("BitBtnAnnulla");
    EXPECT_TRUE(find<QWidget>("PanelInserimento")->isHidden());
    EXPECT_TRUE(find<QWidget>("ButtonEsiti")->isEnabled());
}

TEST_F(Commands, PumpFieldAlwaysHoldsTwoDigits) {
    start();
    // The correction is done by the time setText returns: "7" is padded to "07", while an empty or
    // non-numeric text falls back to "01".
    auto* pump = find<QLineEdit>("MaskEditPompa");
    pump->setText("");
    EXPECT_EQ(pump->text(), "01");
    pump->setText("7");
    EXPECT_EQ(pump->text(), "07");
    pump->setText("x");
    EXPECT_EQ(pump->text(), "01");
}

TEST_F(Commands, RefusedAndMissingReplies) {
    start();
    ts.dialogs.clear();
    reply = "NO";
    EXPECT_EQ(form->inviaComandoModem("/D"), 0);
    EXPECT_EQ(ts.dialogs.texts(), QStringList({"Trasmissione comando fallita NO"}));
    // The memo keeps the service's raw answer on a line of its own, and the message there ends in
    // a space where the box has the answer appended.
    EXPECT_EQ(memo(), "NO\nTrasmissione comando fallita ");
    EXPECT_FALSE(ts.tmp.exists("cmderr.txt"));

    ts.dialogs.clear();
    service.failNext(Fake::Fault::Empty);
    EXPECT_EQ(form->inviaComandoModem("/D"), 0);
    EXPECT_EQ(ts.dialogs.texts(), QStringList({form->messages().text(67)}));
    // One line for the refused command and one for the unanswered one: sending is logged whatever
    // comes back.
    EXPECT_EQ(logText().count("---->/D {"), 2);
    EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());
}

TEST_F(Commands, ComandoModeLeavesTheMarkerInsteadOfABox) {
    reply = "NO";
    // Must be set before start(), which builds the window from the options and sends the command
    // at once.
    options.secondArgument = "AD12";
    start("COMANDO");
    EXPECT_EQ(sent().size(), 1);
    EXPECT_TRUE(ts.tmp.exists("cmderr.txt"));
    // The marker is an empty file; its presence alone carries the failure.
    EXPECT_EQ(ts.tmp.read("cmderr.txt"), "");
    EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(ts.end.requested());

    // No reply at all: the marker too, logged, no box.
    QFile::remove(ts.tmp.file("cmderr.txt"));
    service.failNext(Fake::Fault::Empty);
    options.secondArgument = "Ar7";
    // A second window over the same folder, with the mode in lower case to show that case does not
    // matter.
    start("comando");
    EXPECT_TRUE(ts.tmp.exists("cmderr.txt"));
    EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();
}

TEST_F(Commands, ACommandWhoseConnectionDropsReachesTheServiceOnce) {
    service.failNext(Fake::Fault::Drop);
    options.secondArgument = "AD1234";
    start("COMANDO");
    QTest::qWait(300);  // a resend would follow at once
    ASSERT_EQ(sent().size(), 1);
    // The fake records a dropped call too, together with its fault, so the count of one above
    // includes the failed attempt.
    EXPECT_EQ(sent()[0].fault, Fake::Fault::Drop);
    EXPECT_TRUE(ts.tmp.exists("cmderr.txt"));
}

TEST(CompanionCommandModes, ArgumentsChooseTheCommand) {
    EXPECT_EQ(companion::commandMode("aggdata2"), "AGGDATA");
    EXPECT_EQ(companion::commandMode("Comando"), "COMANDO");
    EXPECT_EQ(companion::commandMode("SCARICO"), "");
    // A refused argument yields no value, shown here as "-", which cannot be mistaken for a
    // command since those begin with a slash. Four digits pass and five do not, and unlike the
    // mode's name the letters are case-sensitive: "ad12" is refused.
    EXPECT_EQ(companion::comandoCommand("AD1234").value_or("-"), "/AD1234");
    EXPECT_EQ(companion::comandoCommand("xAR12").value_or("-"), "/xAR12");
    EXPECT_EQ(companion::comandoCommand("AD12345").value_or("-"), "-");
    EXPECT_EQ(companion::comandoCommand("ad12").value_or("-"), "-");
    EXPECT_EQ(companion::comandoCommand("").value_or("-"), "-");
}
