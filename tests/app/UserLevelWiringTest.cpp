/*
 * Checks how the restricted-user list decides between the "USER" and "ADMIN" levels, and what the
 * level does to the main window. The first two tests put the list, edition and customer code into
 * a Station's state by hand, and that must happen before decideUserLevel() reads them. The last
 * test starts the whole program over a us.lmt on disk, so the list arrives through the file.
 * Clicks on the two switch buttons then show that a correct code rewrites us.lmt.
 */
#include "app/UserLevelWiring.h"

#include "LineEnds.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "Station.h"

#include <QtWidgets/QAbstractButton>

#include <gtest/gtest.h>

using support::Station;

namespace {

// Disabled at "USER" and enabled at "ADMIN". The log file button is left out because its
// visibility also depends on the edition.
const char* const kRestricted[] = {"SpeedButtonVirdesk",     "ButtonRifornimentiEsterni", "ButtonImportaRifEsterni",
                                   "SpeedButtonEsportaDati", "SpeedButtonImportaDati",    "ButtonScriviCarta",
                                   "ButtonSalva"};

}  // namespace

TEST(UserLevelWiring, TheLevelSetsTheControlsAndTheCaption) {
    // The level and the log button are separate columns because they can disagree: a listed user
    // of the FLUVEXA edition is at "USER" and still sees the button.
    const struct {
        const char* name;
        QStringList restricted;
        const char* edition;
        const char* level;
        bool logFileShown;
    } cases[] = {
        {"not listed", {"luigi"}, "Vireo", "ADMIN", true},
        {"listed in other letter case", {"luigi", "MARIO"}, "Vireo", "USER", false},
        {"listed, Fluvexa keeps the event archive", {"mario"}, "FLUVEXA", "USER", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::TempWorkFolder folder;
        Station s(folder, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
        s.ctx.state().restrictedUserList = c.restricted;
        s.ctx.state().editionName = QString::fromLatin1(c.edition);
        // The caption must be in place before the decision, which appends " (USER)" to it or
        // leaves it as it is.
        s.window.setWindowTitle(QStringLiteral("WinVirFree r.01.15.05 mario-UFFICIO1"));
        s.window.userLevel().decideUserLevel();

        const bool user = QLatin1String(c.level) == QLatin1String("USER");
        EXPECT_EQ(s.ctx.state().userLevel, QString::fromLatin1(c.level));
        for (const char* name : kRestricted) EXPECT_EQ(s.control(name)->isEnabled(), !user) << name;
        // Just one switch shows, the one named after the current level; pressing it asks for the
        // other level. isHidden() reads the control's own flag, so the check doesn't depend on the
        // window being on screen.
        EXPECT_EQ(s.control("SpeedButtonUser")->isHidden(), !user);
        EXPECT_EQ(s.control("SpeedButtonAdmin")->isHidden(), user);
        EXPECT_EQ(!s.control("SpeedButtonLogFile")->isHidden(), c.logFileShown);
        EXPECT_EQ(s.window.windowTitle(),
                  user ? "WinVirFree r.01.15.05 mario-UFFICIO1 (USER)" : "WinVirFree r.01.15.05 mario-UFFICIO1");
    }
}

TEST(UserLevelWiring, TheSwitchesAskForTheCodeWithTheCustomerCodeOfTheMoment) {
    support::TempWorkFolder folder;
    Station s(folder, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    s.ctx.state().machineCode = QStringLiteral("0042");
    s.window.userLevel().decideUserLevel();
    // A download from a controller changed the customer code since the start.
    s.ctx.state().machineCode = QStringLiteral("0077");

    // The accepted code is 583946 followed by the customer code. With 0077 now in the state, the
    // code built from the earlier 0042 must fail. The answer is queued before click(), which runs
    // the handler at once.
    s.dialogs.type(QStringLiteral("5839460042"));
    s.control<QAbstractButton>("SpeedButtonAdmin")->click();
    EXPECT_EQ(s.dialogs.texts().last(), "Error");
    EXPECT_FALSE(s.end.requested());

    s.dialogs.type(QStringLiteral("5839460077"));
    s.control<QAbstractButton>("SpeedButtonAdmin")->click();
    EXPECT_EQ(folder.read(QStringLiteral("us.lmt")), QByteArray("mario\r\n"));
    EXPECT_EQ(s.dialogs.texts().last(), "Set USETmario");
    EXPECT_TRUE(s.end.requested());
    // The level holds for the run; the next start decides again from the file.
    EXPECT_EQ(s.ctx.state().userLevel, "ADMIN");

    // A second Station over the same folder plays the next start, with us.lmt still holding the
    // name written above.
    Station next(folder, QStringLiteral("mario"), QStringLiteral("UFFICIO1"));
    next.ctx.state().restrictedUserList = QStringList{"mario"};
    next.ctx.state().machineCode = QStringLiteral("0077");
    next.window.userLevel().decideUserLevel();
    next.dialogs.type(QStringLiteral("5839460077"));
    next.control<QAbstractButton>("SpeedButtonUser")->click();
    EXPECT_EQ(next.dialogs.shown().first().caption, "Set Adminmario");
    // "mario" was the only name listed, so taking it out leaves no bytes.
    EXPECT_EQ(folder.read(QStringLiteral("us.lmt")), QByteArray());
    EXPECT_TRUE(next.end.requested());
}

// us.lmt as the user saved it with another editor: the listed logon name works at "USER" whatever the list's lines
// end with, and the switch back takes out that name alone, leaving the other names in CR LF lines.
TEST(UserLevelWiring, TheListRestrictsWhateverItsLinesEndWith) {
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        support::RunningProgram p;
        // Written before start(), since the level is already decided when start() returns.
        p.t.tmp.write(QStringLiteral("us.lmt"), support::withLineEnds({"mario", "anna", "luigi"}, ends));
        p.start();
        EXPECT_EQ(p.ctx.state().userLevel, "USER");
        for (const char* name : kRestricted) EXPECT_FALSE(p.find(name)->isEnabled()) << name;
        EXPECT_TRUE(p.main().windowTitle().endsWith(" (USER)")) << p.main().windowTitle().toStdString();

        p.t.dialogs.type("583946" + p.ctx.state().machineCode);
        p.click("SpeedButtonUser");
        // The remaining names keep their order, and each ends in CR LF whichever line end the file
        // came with.
        EXPECT_EQ(p.t.tmp.read(QStringLiteral("us.lmt")), QByteArray("anna\r\nluigi\r\n"));
    }
}
