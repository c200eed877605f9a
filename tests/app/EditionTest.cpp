/*
 * Runs the main window through its start-up steps without the program's own entry and checks what
 * each edition makes of it: titles, caption, shown and hidden controls, texts and link choices. A
 * MainWindow owns the test services, the context and the form; a test first writes files and
 * changes settings, then calls start(), which reads them, and at last looks at the form, the state
 * and the recorded dialogs. One test skips start() and compares the layout tables with the control
 * names in the form. The application display name is shared by the whole process, so it is reset
 * at each start.
 */
#include "app/AppContext.h"
#include "app/EditionLayout.h"
#include "app/TFormComPort.h"
#include "link/ControllerProtocol.h"
#include "platform/SerialPort.h"
#include "shell/Edition.h"

#include "FileFault.h"
#include "Printing.h"
#include "TestServices.h"
#include "WindowLayout.h"

#include <QtGui/QGuiApplication>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using app::AppContext;

namespace {

// The main window over a test folder, taken through the start-up steps of the customer code, the edition and
// the link files.
struct MainWindow {
    explicit MainWindow(const QString& argument = {}) {
        // The argument has to be in the services before the context is built from them, and
        // start() later picks the edition with it in place.
        services.services.programArgument = argument;
        ctx = std::make_unique<AppContext>(services.services);
        // Gives message 671 a known text before the form exists; the ZUBOX cases expect to find it
        // on SpeedButtonVirdesk.
        ctx->messages().set(671, "Tags Programmer");
        form = std::make_unique<TFormComPort>(*ctx);
    }
    void start() {
        // The display name outlives a window, so without this reset a title set by one case would
        // still be there when the next one starts.
        QGuiApplication::setApplicationDisplayName(AppContext::kApplicationTitle);
        // The steps build on each other: the customer code files come first because a code can
        // decide the edition (55 in vireo.cod gives Tesk), and the layout can only be applied once
        // the edition is chosen.
        form->readMachineCodeFiles();
        form->qrProgramTest();
        form->chooseEdition();
        form->applyEditionLayout();
        form->readStoredLinkFiles();
    }
    QWidget* control(const QString& name) const { return form->findChild<QWidget*>(name); }
    // Asks isHidden() and not isVisible(), because most tests never show the window and
    // isVisible() would then be false for every control. It follows that a control inside a hidden
    // panel still counts as shown here.
    bool shown(const QString& name) const { return !control(name)->isHidden(); }
    QString text(const QString& name) const {
        // Buttons and labels share no text() in a common base class, so the button is tried first
        // and whatever is left must be a label.
        if (auto* b = qobject_cast<QAbstractButton*>(control(name))) return b->text();
        return qobject_cast<QLabel*>(control(name))->text();
    }

    // Declaration order matters: members are destroyed in reverse, so the form goes before the
    // context it was built on, and the context before the services.
    support::TestServices services;
    std::unique_ptr<AppContext> ctx;
    std::unique_ptr<TFormComPort> form;
};

// Tail of every expected caption, with the blank that separates it from the closing parenthesis of
// the code.
const QString kStation = " mario-UFFICIO1";

}  // namespace

TEST(Edition, EachEditionsTitlesAndVisibleFunctions) {
    // In each row, files holds pairs of name and content, and texts pairs of control and expected
    // text. The caption joins title, code and station: vol.def with 0042 gives "WinVirFree
    // r.01.15.05 (0042)" plus kStation.
    const struct {
        const char* name;
        QString argument;
        QList<QPair<QString, QByteArray>> files;
        std::function<void(MainWindow&)> setUp;
        QString edition, applicationTitle, caption, versionTitle;
        QStringList shown, hidden;
        QList<QPair<QString, QString>> texts;
    } cases[] = {
        {"Vireo", "", {{"vol.def", "0042"}}, {}, "Vireo", "WinVirFree", "WinVirFree r.01.15.05 (0042)" + kStation,
         " WinVirFree r.01.15.05", {"Vireo", "ButtonImportaRifEsterni", "StatusBar", "SpeedButtonManutenzioni"},
         {"Tesk", "NoImage", "PanelZuBoX", "SpeedButtonOrsaPumpsDownload"}, {}},
        {"vireo.cod 55 gives Tesk", "", {{"vireo.cod", "55"}}, {}, "Tesk", "Tesk WinClient",
         "Tesk WinClient r.01.15.05 (55)" + kStation, "Tesk r.01.15.05", {"Tesk", "ButtonImportaRifEsterni"},
         {"Vireo", "SpeedButtonModem", "NoImage"}, {{"SpeedButtonVireoOnLine", "Tesk on line"}}},
        {"Vireo with another argument", "SCARICO", {}, {}, "Vireo", "WinVirFree", "WinVirFree r.01.15.05 (0000)" + kStation,
         "Vireo r.01.15.05", {"NoImage"}, {"Vireo", "ButtonImportaRifEsterni", "Tesk"}, {{"NoImage", "Vireo"}}},
        {"unnamed edition from hardware.txt", "", {{"hardware.txt", "ZUBOX\r\n"}}, {}, "ZUBOX\n", "WinVirFree",
         "WinVirFree r.01.15.05 (0000)" + kStation, "ZUBOX\n r.01.15.05", {"NoImage"}, {"Vireo", "PanelZuBoX"},
         {{"NoImage", "ZUBOX\n"}}},
        {"ZUBOX with the typed code", "zubox", {{"vol.def", "4321"}},
         [](MainWindow& m) {
             // The typed code differs from the 4321 in vol.def, and the caption expects (0815), so
             // this row shows that the field wins over the file.
             m.form->findChild<QLineEdit*>("MaskEditCodVireo")->setText("0815");
             m.ctx->settings().buttonLAN = "SI";
         },
         "ZUBOX", "ZuBoX WinClient", "ZuBox WinClient r.01.15.05 (0815)" + kStation, "ZuBox WinClient r.01.15.05",
         {"PanelZuBoX", "SpeedButtonVirdesk", "SpeedButtonScaricoDaCarta", "SpeedButtonModem"},
         {"Vireo", "Tesk", "StatusBar", "SpeedButtonManutenzioni", "SpeedButtonSbloccoKmErrati", "Label63",
          "MaskEditStoricoCommessa", "ComboBoxCommessa", "SpeedButtonModificaListaCommesse",
          "SpeedButtonOrsaPumpsDownload", "SpeedButtonKDXinfo", "PanelOrsaPumps"},
         {{"SpeedButtonVirdesk", "Tags Programmer"}}},
        {"ZUBOX KDX with the online code", "KDX", {},
         [](MainWindow& m) { m.ctx->settings().fluvexCM = "1234"; }, "ZUBOX KDX", "ZuBoX KDX Client",
         "ZuBoX Kedax Fuel Control Client r.01.15.05 (1234)" + kStation,
         "ZuBoX Kedax Fuel Control Client r.01.15.05", {"SpeedButtonKDXinfo", "PanelZuBoX"},
         {"SpeedButtonModem", "StatusBar"}, {}},
        {"TARN TQ55", "*TQ55", {},
         [](MainWindow& m) { m.form->findChild<QLineEdit*>("MaskEditCodVireo")->setText("0000"); }, "TARN TQ55",
         "TQ55 Windows Client", "TQ55 Windows Client r.01.15.05 (0000)" + kStation, "TQ55 Windows Client r.01.15.05",
         {"SpeedButtonOrsaPumpsDownload", "SpeedButtonLogFile", "PanelOrsaPumps", "ImagePanelOrsa"},
         {"SpeedButtonTelegram", "SpeedButtonAiuto", "BitBtnCaricoescarico", "SpeedButtonVeveInfo", "ImageFluvexa",
          "BitBtnMedieVirPass", "ButtonImportaRifEsterni"},
         {}},
        {"FLUVEXA from its code range", "", {{"vol.def", "1500"}, {"VIRONLINE.EXE", "MZ"}},
         [](MainWindow& m) { m.ctx->settings().registroSpagna = "SI"; }, "FLUVEXA", "Fluvexa Client",
         "Fluvexa Client r.01.15.05 ()" + kStation, "Fluvexa Client r.01.15.05",
         {"SpeedButtonOrsaPumpsDownload", "SpeedButtonVeveInfo", "PanelOrsaPumps", "ImageFluvexa",
          "ButtonImportaRifEsterni", "BitBtnMedieVirPass", "SpeedButtonTelegram"},
         {"ImagePanelOrsa", "SpeedButtonAiuto", "StatusBar"},
         {{"SpeedButtonOrsaPumpsDownload", "Fluvexa Online"}}},
        {"cloud layout, then a Tesk code", "ZUBOX", {{"vol.def", "5123"}},
         [](MainWindow& m) { m.ctx->settings().fluvexCM = "1234"; }, "Tesk", "ZuBoX WinClient",
         "ZuBox WinClient r.01.15.05 (5123)" + kStation, "ZuBox WinClient r.01.15.05", {"PanelZuBoX"},
         {"Tesk", "Vireo"}, {}},
        {"automatic download with a code hides the button", "FLUVEX", {},
         [](MainWindow& m) {
             // Code and autoScarico are set together; the FLUVEXA row that starts from vol.def
             // sets neither and expects the same button shown.
             m.ctx->settings().fluvexCM = "1234";
             m.ctx->settings().autoScarico = "SI";
         },
         "FLUVEXA", "Fluvexa Client", "Fluvexa Client r.01.15.05 (1234)" + kStation, "Fluvexa Client r.01.15.05",
         {"ImageFluvexa"}, {"SpeedButtonOrsaPumpsDownload"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainWindow m(c.argument);
        // Files and set-up come after construction, since setUp needs the form and the settings,
        // but before start(), which reads them.
        for (const auto& f : c.files) m.services.tmp.write(f.first, f.second);
        // Rows without a set-up hold an empty std::function, and calling one would throw.
        if (c.setUp) c.setUp(m);
        m.start();
        // The edition name is checked apart from the titles because they can differ: argument
        // ZUBOX with code 5123 ends as Tesk but keeps the ZuBoX titles.
        EXPECT_EQ(m.ctx->state().editionName, c.edition);
        EXPECT_EQ(QGuiApplication::applicationDisplayName(), c.applicationTitle);
        EXPECT_EQ(m.form->windowTitle(), c.caption);
        EXPECT_EQ(m.ctx->state().programVersionTitle, c.versionTitle);
        for (const QString& name : c.shown) EXPECT_TRUE(m.shown(name)) << name.toStdString();
        for (const QString& name : c.hidden) EXPECT_FALSE(m.shown(name)) << name.toStdString();
        for (const auto& t : c.texts) EXPECT_EQ(m.text(t.first), t.second) << t.first.toStdString();
        EXPECT_TRUE(m.services.dialogs.texts().isEmpty());
    }
}

TEST(Edition, TarnLayoutTurnsTheWizardOffAndFluvexaPlacesItsInfoButton) {
    MainWindow tarn("TQ55");
    // With this setting BitBtnMedieVirPass is expected to show; the TARN row of the table leaves
    // it alone and expects the button hidden.
    tarn.ctx->settings().registroSpagna = "SI";
    tarn.start();
    EXPECT_EQ(tarn.ctx->settings().wizard, "NO");
    EXPECT_TRUE(tarn.shown("BitBtnMedieVirPass"));
    EXPECT_FALSE(tarn.form->findChild<QAbstractButton*>("CheckBoxXfiltro")->isChecked());

    MainWindow fluvexa("FLUVEX");
    fluvexa.start();
    EXPECT_EQ(fluvexa.ctx->settings().wizard, "SI");
    // Where the user sees it: after the window is shown and laid out.
    support::showLaidOut(*fluvexa.form);
    EXPECT_EQ(fluvexa.control("SpeedButtonVeveInfo")->pos(), QPoint(5, 520));
    // Here isVisible() is the right question, as the window really is shown and hidden parents
    // should count.
    EXPECT_TRUE(fluvexa.control("SpeedButtonVeveInfo")->isVisible());
}

// Layouts name their controls by string, so a misspelt or renamed control would compile; findChild
// returns null for it and fails here.
TEST(Edition, EveryControlOfEveryLayoutExistsInTheMainWindow) {
    MainWindow m;
    for (const QString& edition : {shell::edition::kVireo, shell::edition::kTesk, shell::edition::kZubox,
                                   shell::edition::kZuboxKdx, shell::edition::kTarnTq55, shell::edition::kFluvexa,
                                   QString("Teskold")})
        for (bool flag : {false, true}) {
            // The flags move together, all off or all on, with vireoLayout on for Vireo alone;
            // mixed combinations are not tried.
            app::EditionLayoutInputs in;
            in.editionName = edition;
            in.vireoLayout = edition == shell::edition::kVireo && flag;
            in.buttonLan = in.registroSpagna = in.companionProgramPresent = flag;
            for (const app::ControlChange& change : app::editionLayout(in).controls)
                EXPECT_NE(m.control(change.control), nullptr) << change.control.toStdString();
        }
}

TEST(Edition, CloudBoxReaderSearchDecidesTheCardButtons) {
    // A probe whose library never opens, standing for a station without the reader.
    struct NoReader final : shell::RfDeskReaderProbe {
        bool openRfDeskLibrary() override { return false; }
    };
    MainWindow m("ZUBOX");
    m.ctx->settings().ricercaRfid = "SI";
    // The probe must be in place before start(), where the layout is applied and the card buttons
    // are decided.
    m.ctx->setRfDeskReader(std::make_unique<NoReader>());
    m.start();
    EXPECT_FALSE(m.shown("SpeedButtonVirdesk"));
    EXPECT_FALSE(m.shown("SpeedButtonScaricoDaCarta"));
    // The text is set even though the button is hidden.
    EXPECT_EQ(m.text("SpeedButtonVirdesk"), "Tags Programmer");
}

TEST(Edition, StoredLinkChoicesReachTheStateTheStatusBarAndThePort) {
    MainWindow m;
    m.services.tmp.write("vireo.ser", "COM3\r\nbr19200");
    m.services.tmp.write("virdesk.ser", "VirDeskCL");
    // One line carries both values: the port COM2, then the modem's initialisation string from the
    // first & onwards.
    m.services.tmp.write("modem.ser", "COM2&D2&C1X0Q0V1E0S0=0");
    m.services.tmp.write("modem.bps", "17\r\n");  // saved by hand with a line end: still the modem's speed
    m.services.tmp.write("vireo.sec", "segreto\r\n");
    m.start();
    const auto& state = m.ctx->state();
    const comlink::LinkSettings& link = m.ctx->protocol().settings();  // the one holder of the link choices
    EXPECT_EQ(link.connectionString, "COM3");
    // vireo.ser says 19200, yet the 17 from modem.bps is expected here as well as in modemBaud.
    EXPECT_EQ(link.linkBaud, 17);
    EXPECT_EQ(state.deskReaderKind, "VirDeskCL");
    EXPECT_EQ(link.modemPort, "COM2");
    EXPECT_EQ(link.modemInitString, "&D2&C1X0Q0V1E0S0=0");
    EXPECT_EQ(link.modemBaud, 17);
    EXPECT_TRUE(state.startupLockArmed);
    EXPECT_EQ(m.form->statusPanelText(3), "COM3");
    EXPECT_EQ(m.form->statusPanelText(4), "VirDeskCL");
    // The port ends up on the desk reader's device, not on the COM3 of the controller link.
    EXPECT_EQ(m.form->serialPort().deviceName(), "VirDeskCL");
    EXPECT_TRUE(state.reportTitleLine.startsWith(" WinVirFree r.01.15.05 - "));
    EXPECT_FALSE(state.customCopyright);

    // vireo.ser with a bad sector after its port: not a file without a speed line. The start tells it, and the link
    // is not taken from part of the file.
    MainWindow unread;
    unread.services.tmp.write("vireo.ser", "COM3\r\nbr19200");
    {
        // The offset 6 is the length of "COM3" with its line end, so the port can be read and only
        // the speed line fails. The block ends the fault right after the start.
        const support::FileFault bad("vireo.ser", support::FileFault::Read, 6);
        unread.start();
    }
    EXPECT_NE(unread.ctx->protocol().settings().connectionString, "COM3");
    // value(0) gives an empty string when no box mentions the file, so a missing message fails the
    // check instead of reading past the list.
    EXPECT_TRUE(unread.services.dialogs.texts().filter("vireo.ser").value(0).contains(
        support::FileFault::reason(support::FileFault::Read)))
        << unread.services.dialogs.texts().join(" | ").toStdString();

    MainWindow none;
    none.start();
    // Without files the three text choices read "0", not empty, and the start-up lock stays off.
    EXPECT_EQ(none.ctx->protocol().settings().connectionString, "0");
    EXPECT_EQ(none.ctx->state().deskReaderKind, "0");
    EXPECT_EQ(none.ctx->protocol().settings().modemPort, "0");
    EXPECT_FALSE(none.ctx->state().startupLockArmed);
}
