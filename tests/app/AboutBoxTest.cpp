/*
 * Drives the start lock, the about box and several small dialogs through synthetic keys, clicks
 * and direct calls, with the program's real windows built over test services. The work folder's
 * files come first, then the context, then its windows; showing the main window engages the lock.
 * From there a test finds widgets by object name, acts on them, and checks both their state and
 * what the services recorded: opened addresses, message boxes, a request to end the program. Tests
 * that need other files or a program argument before the windows exist build their own services
 * and context instead of using the shared fixture.
 */
#include "app/AboutBoxRules.h"
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "tanks/TFormTerminal.h"

#include "Printing.h"
#include "TestServices.h"

#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using app::AppContext;

namespace {

struct Program {
    // The checks here are EXPECT, not ASSERT, because a fatal GoogleTest assertion returns from
    // its function and cannot be used in a constructor.
    explicit Program(const QByteArray& lockFile = {}) {
        services.tmp.write("winvirfree.ini", "[Data]\r\nCurrentVertion=01.15.05\r\n");
        // A null array, the default, means no lock file at all; an empty but non-null one would
        // still write an empty file. The file has to exist before the main window is shown below,
        // since that is when the lock engages.
        if (!lockFile.isNull()) services.tmp.write("vireo.sec", lockFile);
        // The terminal's console opens its stored port: never a real one of the machine.
        services.ports.set("COM1", services.tmp.file("absent-COM1"));
        ctx = std::make_unique<AppContext>(services.services);
        EXPECT_TRUE(ctx->createWindows(AppContext::programWindows()));
        ctx->windows().formComPort->show();  // the show handler engages the lock
    }
    TFormComPort& mainWindow() { return *ctx->windows().formComPort; }
    TAboutBox& about() { return *ctx->windows().aboutBox; }
    // findChild gives null when no child of that type has the name, and the result is dereferenced
    // unchecked, so renaming the field in the window crashes these tests rather than failing an
    // expectation.
    QLineEdit& password() { return *about().findChild<QLineEdit*>("MaskEditPassword"); }

    // Declared before ctx so that it is destroyed after it: the context is built on these
    // services.
    support::TestServices services;
    std::unique_ptr<AppContext> ctx;
};

}  // namespace

TEST(StartLock, TheRightTextUnlocksAsItIsTyped) {
    // Only the first line counts, without its trailing blank, so the text to type is "abc".
    Program p("abc \r\nsecond line\r\n");
    ASSERT_FALSE(p.mainWindow().isEnabled());
    ASSERT_TRUE(p.about().isVisible());
    ASSERT_FALSE(p.password().isHidden());

    // Two of three letters match nothing yet; the text is compared at each keystroke, with no
    // Enter needed.
    QTest::keyClicks(&p.password(), "ab");
    EXPECT_FALSE(p.mainWindow().isEnabled());
    QTest::keyClicks(&p.password(), "c");  // the third keystroke
    EXPECT_TRUE(p.mainWindow().isEnabled());
    EXPECT_FALSE(p.about().isVisible());
    // Unlocking also hides the about box, but unlike closing it while locked this must not ask the
    // program to end.
    EXPECT_FALSE(p.services.end.requested());

    // Shown again from an info button: no password row.
    p.about().show();
    EXPECT_TRUE(p.password().isHidden());
}

TEST(StartLock, WrongTextOrClosingEndsTheProgram) {
    // Every way of closing the locked box: the close icon (or Alt+F4), Enter (OK is the default button, under the
    // password field), Esc.
    const struct {
        const char* name;
        // None of these equals "abc" after trimming: "ABC" differs in case and " ab" becomes "ab".
        QString typed;
        Qt::Key key;  // Qt::Key_unknown: the close icon
    } cases[] = {{"close icon", "", Qt::Key_unknown},
                 {"Enter on a wrong text", "ABC", Qt::Key_Return},
                 {"Enter on a leading blank", " ab", Qt::Key_Enter},
                 {"Esc in the password field", "ab", Qt::Key_Escape}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own program, because closing the locked box leaves the end request
        // set.
        Program p("abc");
        QTest::keyClicks(&p.password(), c.typed);
        if (c.key != Qt::Key_unknown)
            QTest::keyClick(&p.password(), c.key);
        else
            p.about().windowHandle()->close();
        EXPECT_FALSE(p.mainWindow().isEnabled());
        EXPECT_FALSE(p.about().isVisible());
        EXPECT_TRUE(p.services.end.requested());
    }
    // The counterpart of the " ab" case: after the blank, "a" and "b" the trimmed text is still
    // short, and the "c" completes it.
    Program trimmed("abc");
    QTest::keyClicks(&trimmed.password(), " abc");  // both sides are trimmed
    EXPECT_TRUE(trimmed.mainWindow().isEnabled());
}

// A double click on the portrait opens the terminal and hides the about box; under the lock it
// must do neither, or the terminal could be reached without the password.
TEST(StartLock, TheHiddenDoorToTheTerminalIsRefusedWhileLocked) {
    Program locked("abc");
    auto* portrait = locked.about().findChild<QLabel*>("Image1");
    QTest::mouseDClick(portrait, Qt::LeftButton);
    EXPECT_FALSE(locked.ctx->windows().formTerminal->isVisible());
    EXPECT_TRUE(locked.about().isVisible());

    Program open;
    // Without a lock file the about box does not come up by itself, so it is shown by hand.
    open.about().show();
    QTest::mouseDClick(open.about().findChild<QLabel*>("Image1"), Qt::LeftButton);
    EXPECT_TRUE(open.ctx->windows().formTerminal->isVisible());
    EXPECT_FALSE(open.about().isVisible());
    EXPECT_FALSE(open.services.end.requested());  // hiding is not closing
}

TEST(StartLock, PasswordRules) {
    support::TempWorkFolder tmp;
    // No file gives no value, which is different from a file whose text is empty: the latter still
    // locks.
    EXPECT_FALSE(app::readStartLockText(tmp.folder()));
    // The name is in upper case here and in lower case in the fixture; the lock file has to be
    // found under both.
    tmp.write("VIREO.SEC", QByteArray(100, 'p'));
    // The text is cut to 78 characters: of the 100 written, 78 come back.
    EXPECT_EQ(app::readStartLockText(tmp.folder()), QString(78, 'p'));
    tmp.write("VIREO.SEC", "\t segreto \r\n");
    EXPECT_EQ(app::readStartLockText(tmp.folder()), "segreto");
    // The typed text is trimmed as well, tabs included, but case still counts.
    EXPECT_TRUE(app::startLockMatches(" segreto\t", "segreto"));
    EXPECT_FALSE(app::startLockMatches("SEGRETO", "segreto"));
    // A lock file without a password locks and nothing opens it.
    EXPECT_FALSE(app::startLockMatches("", ""));
}

TEST(AboutBox, LogoAreaTitlesAndAddressesPerEdition) {
    const online::OnlineHosts hosts;
    const struct {
        QString edition;
        QString setupFile;  // empty: no set-up program
    } cases[] = {{"Vireo", "wvfsetup.exe"},       {"vireo", "wvfsetup.exe"},        {"Tesk", "tesksetup.exe"},
                 {"ZUBOX", "zuboxsetup.exe"},     {"TARN TQ55", "tq55setup.exe"},   {"FLUVEXA", "fluvexasetup.exe"},
                 {"ZUBOX KDX", "zuboxkdxsetup.exe"}, {"Teskold", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition.toStdString());
        // "vireo" gets the same address as "Vireo", so case is ignored, while "Teskold" gets none
        // although it begins with "Tesk": the whole name is compared, not its start.
        EXPECT_EQ(app::setupProgramAddress(c.edition, hosts),
                  c.setupFile.isEmpty() ? QString() : "HTTP://" + hosts.makerWeb + "/programmi/" + c.setupFile);
    }

    const struct {
        const char* argument;
        bool vireoLogo, fluvexaPanel;
        // The text expected in the label that stands in for a logo; empty means the label is
        // hidden.
        QString noImage;
    } logos[] = {{"", true, false, ""},
                 {"FLUVEX", false, true, ""},
                 {"TQ55", false, false, "TARN TQ55"},
                 // The edition Vireo under an argument that names none: the main window shows the name in
                 // place of the logo, the about box (its controls of the same names) keeps the logo.
                 {"FOO", true, false, ""}};
    for (const auto& l : logos) {
        SCOPED_TRACE(l.argument);
        support::TestServices s;
        s.tmp.write("winvirfree.ini", "[Data]\r\nCurrentVertion=01.15.05\r\n");
        // Set before the windows are created, as the logo they show depends on it; the shared
        // fixture would have built them already.
        s.services.programArgument = l.argument;
        AppContext ctx(s.services);
        ASSERT_TRUE(ctx.createWindows(AppContext::programWindows()));
        TAboutBox& about = *ctx.windows().aboutBox;
        // isHidden reads the widget's own flag. The about box is not shown in this test, and
        // isVisible would be false for each child of a window that is not on screen.
        EXPECT_EQ(!about.findChild<QWidget*>("Vireo")->isHidden(), l.vireoLogo);
        EXPECT_EQ(!about.findChild<QWidget*>("PanelFluvexa")->isHidden(), l.fluvexaPanel);
        auto* noImage = about.findChild<QLabel*>("NoImage");
        // A hidden label counts as an empty text, so one expected column covers both whether it
        // shows and what it says.
        EXPECT_EQ(noImage->isHidden() ? QString() : noImage->text(), l.noImage);
        EXPECT_EQ(about.findChild<QLabel*>("ProductName")->text(), ctx.state().programVersionTitle);
        EXPECT_EQ(about.findChild<QLabel*>("Copyright")->text(), ctx.state().copyrightText);
    }
}

TEST(AboutBox, SetUpProgramEndsTheProgramRemoteHelpDoesNot) {
    {
        Program p;
        p.about().findChild<QPushButton*>("Button1")->click();
        // Comparing the whole list also proves that a single address was opened.
        EXPECT_EQ(p.services.urls.opened, QStringList{app::remoteHelpAddress(p.ctx->hosts())});
        EXPECT_FALSE(p.services.end.requested());
        p.about().findChild<QPushButton*>("Button2")->click();
        EXPECT_EQ(p.services.urls.opened.last(), "HTTP://" + p.ctx->hosts().makerWeb + "/programmi/wvfsetup.exe");
        EXPECT_TRUE(p.services.end.requested());
    }
    {
        Program unnamed;
        // Changed after the windows were built: the button takes the edition at the click. This
        // one has no set-up program, so nothing opens and the program keeps running.
        unnamed.ctx->state().editionName = "Teskold";
        unnamed.about().findChild<QPushButton*>("Button2")->click();
        EXPECT_TRUE(unnamed.services.urls.opened.isEmpty());
        EXPECT_FALSE(unnamed.services.end.requested());
    }
}

TEST(AboutBox, CustomCopyrightRemovesThePortraitAndTheAddress) {
    support::TestServices s;
    s.tmp.write("winvirfree.ini", "[Data]\r\nCurrentVertion=01.15.05\r\n");
    s.tmp.write("vireo.cop", "Flotte Rossi Srl");
    AppContext ctx(s.services);
    ASSERT_TRUE(ctx.createWindows(AppContext::programWindows()));
    TAboutBox& about = *ctx.windows().aboutBox;
    EXPECT_TRUE(about.findChild<QWidget*>("Image1")->isHidden());
    EXPECT_TRUE(about.findChild<QWidget*>("Comments")->isHidden());
    EXPECT_EQ(about.findChild<QLabel*>("Copyright")->text(), "Flotte Rossi Srl");
}

TEST(SmallDialogs, HelpViewerFillsClearsOnHideAndPrintsFromTwoLines) {
    Program p;
    // In the text expected below each \par has become a line end and the escape \'e8 the letter è.
    p.services.tmp.write("virdesk.rtf",
                         R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}\f0\fs20 Lettore da tavolo\par Collegare il cavo\'e8 USB\par})");
    TFormVirdeskHelp& help = *p.ctx->windows().formVirdeskHelp;
    p.mainWindow().findChild<QAbstractButton*>("SpeedButtonHelp")->click();
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(help.helpText(), QString::fromUtf8("Lettore da tavolo\nCollegare il cavo\u00e8 USB\n"));
    // Hiding empties the viewer, and a bare show() does not read the file again; the text has to
    // be loaded anew.
    help.hide();
    EXPECT_TRUE(help.helpText().isEmpty());
    help.show();
    EXPECT_TRUE(help.helpText().isEmpty());

    // A help file that does not exist still opens the viewer, with one message box to tell of it.
    help.showHelpFile(p.services.tmp.folder().find("manca.rtf"));
    EXPECT_TRUE(help.isVisible());
    EXPECT_EQ(p.services.dialogs.texts().size(), 1);
}

TEST(SmallDialogs, ProgressBoxRunsWhileShownAndRestartsFromZero) {
    Program p;
    TAboutBoxInternetConnect& box = *p.ctx->windows().aboutBoxInternetConnect;
    auto* bar = box.findChild<QProgressBar*>("ProgressBarInternet");
    box.show();
    EXPECT_EQ(box.windowTitle(), QGuiApplication::applicationDisplayName());
    // The timer's handler is called directly, so the test waits for no real time. Ten calls fill
    // the bar to 100 and the eleventh starts it again at 0.
    for (int i = 0; i < 10; ++i) box.timerProgressTimer();
    EXPECT_EQ(bar->value(), 100);
    box.timerProgressTimer();
    EXPECT_EQ(bar->value(), 0);
    // Moves the bar off 0 first; otherwise the last check would hold even if showing the box again
    // reset nothing.
    box.timerProgressTimer();
    box.hide();
    box.show();
    EXPECT_EQ(bar->value(), 0);
}

TEST(SmallDialogs, SmsWindowAndAlertServiceBox) {
    Program p;
    p.ctx->state().smsTableText = "VOLBUSHS <ZUS0S:100,200>";
    TFormSMS& sms = *p.ctx->windows().formSMS;
    sms.show();
    // Shown a second time, the window must hold the text once, not a second copy appended to the
    // first.
    sms.hide();
    sms.show();
    EXPECT_EQ(sms.findChild<QPlainTextEdit*>("Memo1")->toPlainText(), "VOLBUSHS <ZUS0S:100,200>");

    TAboutPyrvox& pyrvox = *p.ctx->windows().aboutPyrvox;
    // "0000" and a code that is not a number show as dashes; a real code keeps its leading zeros.
    for (const auto& [code, shown] : {std::pair<QString, QString>{"0000", "----"}, {"ABCD", "----"}, {"0042", "0042"}}) {
        p.ctx->state().machineCode = code;
        // show() on a visible window does nothing, so the box is hidden first for the label to be
        // filled from the new code.
        pyrvox.hide();
        pyrvox.show();
        EXPECT_EQ(pyrvox.findChild<QLabel*>("LabelCm")->text(), shown);
    }
    p.ctx->messages().set(724, "manuale_en.pdf");
    pyrvox.findChild<QPushButton*>("BitBtn1")->click();
    // With message 724 empty the button falls back to the Italian manual. The message is looked up
    // at each click, so the same open box gives both addresses.
    p.ctx->messages().set(724, "");
    pyrvox.findChild<QPushButton*>("BitBtn1")->click();
    const QString base = "https://" + p.ctx->hosts().onlineService + "/documenti/";
    EXPECT_EQ(p.services.urls.opened, (QStringList{base + "manuale_en.pdf", base + "vododuzizove_it.pdf"}));
    EXPECT_TRUE(pyrvox.isVisible());
}

// A button with the focus takes Enter itself; elsewhere Enter presses the box's default button, OK.
TEST(SmallDialogs, AFocusedButtonTakesEnterElseOkDoes) {
    Program p;
    const QString manual = "https://" + p.ctx->hosts().onlineService + "/documenti/vododuzizove_it.pdf";
    const struct {
        const char* name;
        QWidget* box;
        const char* button;
        QString opened;
    } cases[] = {{"alert-service box, help", p.ctx->windows().aboutPyrvox, "BitBtn1", manual},
                 {"about box, remote help", &p.about(), "Button1", app::remoteHelpAddress(p.ctx->hosts())}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied for each case, so the counts below concern this box alone.
        p.services.urls.opened.clear();
        c.box->show();
        auto* button = c.box->findChild<QPushButton*>(c.button);
        button->setFocus();
        QTest::keyClick(button, Qt::Key_Return);
        EXPECT_EQ(p.services.urls.opened, QStringList{c.opened});
        EXPECT_TRUE(c.box->isVisible());
        // The key goes to the box itself, not to the button, so OK closes it; the list staying at
        // one address shows that the help button was not pressed again.
        QTest::keyClick(c.box, Qt::Key_Return);
        EXPECT_FALSE(c.box->isVisible());
        EXPECT_EQ(p.services.urls.opened.size(), 1);
    }
    // Closing the about box ends the program only under the start lock, and this program has none.
    EXPECT_FALSE(p.services.end.requested());
}
