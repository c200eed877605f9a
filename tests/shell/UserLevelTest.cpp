/*
 * Drives UserLevel through its two switches, to user and to admin, and checks what they leave
 * behind. Most tests build a Switch, queue the answer for the password box, call setUser or
 * setAdmin, then compare the outcome with the boxes shown, the name list in memory, us.lmt in the
 * temporary folder, the log and the request to end the program. Answers and box hooks have to be
 * queued before the call, because the boxes consume them while it runs. The remaining tests check
 * the plain name comparison, the access code in the settings, and that a switch accepts the same
 * file sizes as the load at start.
 */
#include "shell/UserLevel.h"

#include "shell/ProgramSettings.h"
#include "shell/StartupFiles.h"

#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>

#include <gtest/gtest.h>

using shell::UserLevel;

namespace {

// Passes every box to the scripted dialogs and keeps whether the input boxes masked what was typed.
class MaskWatchingDialogs final : public platform::Dialogs {
public:
    explicit MaskWatchingDialogs(support::ScriptedDialogs& inner) : m_inner(inner) {}
    int messageBox(const QString& text, const QString& caption, Buttons buttons, Icon icon, int preselected) override {
        return m_inner.messageBox(text, caption, buttons, icon, preselected);
    }
    std::optional<QString> inputQuery(const QString& caption, const QString& prompt, const QString& value,
                                      bool password) override {
        // Latches: one unmasked box leaves it false whatever follows. It starts true, so it also
        // stays true when no input box came at all; a test relying on it has to check separately
        // that a box was shown.
        allMasked = allMasked && password;
        return m_inner.inputQuery(caption, prompt, value, password);
    }
    QString openFileName(const QString& c, const QString& f, const QString& x) override { return m_inner.openFileName(c, f, x); }
    QString saveFileName(const QString& c, const QString& f, const QString& x) override { return m_inner.saveFileName(c, f, x); }
    bool allMasked = true;

private:
    support::ScriptedDialogs& m_inner;
};

QString messageText(int n) {
    // The captions the tests expect are one of these texts with the user name straight after it,
    // so 730 and "mario" give "Set USETmario".
    switch (n) {
    case 730: return QStringLiteral("Set USET");
    case 731: return QStringLiteral("Password:");
    case 732: return QStringLiteral("Set Admin");
    default: return {};
    }
}

struct Switch {
    // us.lmt as the program read it at its start.
    explicit Switch(QStringList users = {}) : list(std::move(users)) {
        // An empty list writes no file at all, so a later us.lmt can only come from the switch.
        // Otherwise every name ends in CR LF, the last one too: luigi and mario give
        // "luigi\r\nmario\r\n".
        if (!list.isEmpty()) s.tmp.write(QStringLiteral("us.lmt"), (list.join("\r\n") + "\r\n").toLatin1());
    }
    support::TestServices s;
    // Members are constructed in declaration order, so this wrapper has to stand after the
    // scripted dialogs it refers to and before the services that receive it.
    MaskWatchingDialogs dialogs{s.dialogs};
    shell::Services services{s.services.folder, s.clock,   dialogs, s.system, s.log,
                             s.end,             s.urls,    s.beeper, s.ports, QString()};
    QStringList list;
    // Works on the fixture's own list rather than a copy: tests assign or read that list around a
    // call and see the switch's result in it.
    UserLevel level{services, list, messageText};
    QByteArray log() const {
        // A log that was not created reads as empty, so a test can check that nothing was logged
        // without caring whether the file exists.
        return s.tmp.exists(QStringLiteral("VIREO.LOG")) ? s.tmp.read(QStringLiteral("VIREO.LOG")) : QByteArray();
    }
};

const QString kCode = QStringLiteral("583946");

}  // namespace

TEST(UserLevel, ListedNamesWorkAsUserWhateverTheirLetterCase) {
    const struct {
        QStringList lines;
        const char* level;
    } cases[] = {
        {{}, "ADMIN"},
        {{"luigi", "MARIO"}, "USER"},
        {{"mario "}, "ADMIN"},  // blanks count
        {{" mario", "mar"}, "ADMIN"},
        {{"Mario", "mario"}, "USER"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lines.join('|').toStdString());
        // The whole line is compared, ignoring only letter case: "MARIO" matches, while "mar" and
        // "mario " do not. No match, as with an empty list, means ADMIN.
        EXPECT_EQ(UserLevel::decide(c.lines, QStringLiteral("mario")), QString::fromLatin1(c.level));
    }
}

TEST(UserLevel, OnlyTheAccessCodeFollowedByTheCurrentCustomerCodeSwitches) {
    const struct {
        const char* name;
        std::optional<QString> typed;  // nothing: the box is cancelled
        QString accessCode;
        UserLevel::Outcome outcome;
    } cases[] = {
        {"right", QStringLiteral("5839460042"), kCode, UserLevel::Outcome::Switched},
        {"access code alone", QStringLiteral("583946"), kCode, UserLevel::Outcome::WrongCode},
        {"another customer code", QStringLiteral("5839461234"), kCode, UserLevel::Outcome::WrongCode},
        {"customer code alone", QStringLiteral("0042"), kCode, UserLevel::Outcome::WrongCode},
        {"extra blank", QStringLiteral("5839460042 "), kCode, UserLevel::Outcome::WrongCode},
        {"empty", QString(), kCode, UserLevel::Outcome::NoAnswer},
        {"cancelled", std::nullopt, kCode, UserLevel::Outcome::NoAnswer},
        {"access code from the settings", QStringLiteral("1111110042"), QStringLiteral("111111"),
         UserLevel::Outcome::Switched},
        {"built-in code once the settings hold another", QStringLiteral("5839460042"), QStringLiteral("111111"),
         UserLevel::Outcome::WrongCode},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh fixture for each case, since a successful switch leaves a file, a changed list
        // and an end request that would spoil the next case.
        Switch sw;
        if (c.typed)
            sw.s.dialogs.type(*c.typed);
        else
            sw.s.dialogs.cancel();
        EXPECT_EQ(sw.level.setUser(c.accessCode, QStringLiteral("0042")), c.outcome);
        const auto& shown = sw.s.dialogs.shown();
        // Stops the case here when no box came, because the next lines index the first one.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_EQ(shown[0].caption, "Set USETmario");
        EXPECT_EQ(shown[0].text, "Password:");
        EXPECT_TRUE(sw.dialogs.allMasked);
        const bool switched = c.outcome == UserLevel::Outcome::Switched;
        EXPECT_EQ(sw.s.end.requested(), switched);
        EXPECT_EQ(sw.s.tmp.exists(QStringLiteral("us.lmt")), switched);
        EXPECT_EQ(sw.list, switched ? QStringList{"mario"} : QStringList{});
        // The first text is the password prompt, checked above; what remains is the answer to it:
        // "Error" for a wrong code, the switch's notice on success, nothing when no answer was
        // given.
        EXPECT_EQ(sw.s.dialogs.texts().mid(1),
                  c.outcome == UserLevel::Outcome::WrongCode ? QStringList{"Error"}
                  : switched                                 ? QStringList{"Set USETmario"}
                                                             : QStringList{});
        // Neither the typed answer nor the code goes anywhere near the log.
        EXPECT_FALSE(sw.log().contains(c.accessCode.toLatin1()));
    }
}

TEST(UserLevel, SetUserAddsTheNameAndLogsBeforeTheBox) {
    Switch sw({QStringLiteral("luigi")});
    sw.s.dialogs.type(QStringLiteral("5839460042"));
    bool loggedBeforeBox = false;
    sw.s.dialogs.onNextBox([] {});  // the input box
    // Hooks are used up one per box, so this one runs at the notice after the input box. The flag
    // starts false, so a notice that never appears fails the test as well.
    sw.s.dialogs.onNextBox([&] { loggedBeforeBox = sw.log().contains("Set USETmario"); });
    ASSERT_EQ(sw.level.setUser(kCode, QStringLiteral("0042")), UserLevel::Outcome::Switched);
    EXPECT_EQ(sw.s.tmp.read(QStringLiteral("us.lmt")), QByteArray("luigi\r\nmario\r\n"));
    EXPECT_TRUE(loggedBeforeBox);
    EXPECT_TRUE(sw.log().startsWith("[00]"));
}

// Another station switched its user since this program started: this switch goes onto us.lmt as it is now.
TEST(UserLevel, ASwitchKeepsAnotherStationsSwitch) {
    for (const bool toUser : {true, false}) {
        SCOPED_TRACE(toUser ? "set user" : "set admin");
        Switch sw({QStringLiteral("luigi"), QStringLiteral("mario")});
        // Memory now holds luigi and mario while the disk holds anna and mario, so the result
        // shows which of the two the switch started from.
        sw.s.tmp.write(QStringLiteral("us.lmt"), "anna\r\nmario\r\n");  // luigi made admin, anna user elsewhere
        sw.s.dialogs.type(QStringLiteral("5839460042"));
        const auto outcome = toUser ? sw.level.setUser(kCode, QStringLiteral("0042")) : sw.level.setAdmin(kCode, QStringLiteral("0042"));
        ASSERT_EQ(outcome, UserLevel::Outcome::Switched);
        const QByteArray now = toUser ? "anna\r\nmario\r\n" : "anna\r\n";
        EXPECT_EQ(sw.s.tmp.read(QStringLiteral("us.lmt")), now);
        // The list in memory takes over the file's names: luigi disappears, anna appears, and
        // mario, already in the file, is not added twice.
        EXPECT_EQ(sw.list.join(u'|'), toUser ? "anna|mario" : "anna");
    }
}

TEST(UserLevel, SetAdminRemovesEveryLineOfTheNameAndShowsBeforeLogging) {
    Switch sw({QStringLiteral("luigi"), QStringLiteral("MARIO"), QStringLiteral("anna"), QStringLiteral("mario"),
               QStringLiteral("mario ")});
    sw.s.dialogs.type(QStringLiteral("5839460042"));
    // Starts at the value the test rejects, so the check fails if the second box never comes.
    // Together with the log check at the end it proves the order: notice first, log entry after,
    // the reverse of setUser.
    bool loggedBeforeBox = true;
    sw.s.dialogs.onNextBox([] {});
    sw.s.dialogs.onNextBox([&] { loggedBeforeBox = sw.log().contains("Set Adminmario"); });
    ASSERT_EQ(sw.level.setAdmin(kCode, QStringLiteral("0042")), UserLevel::Outcome::Switched);
    EXPECT_EQ(sw.s.dialogs.shown()[0].caption, "Set Adminmario");
    // Both spellings of the name go, the others keep their order, and "mario " stays because its
    // trailing blank makes it another name.
    EXPECT_EQ(sw.s.tmp.read(QStringLiteral("us.lmt")), QByteArray("luigi\r\nanna\r\nmario \r\n"));
    EXPECT_EQ(sw.list, (QStringList{"luigi", "anna", "mario "}));
    EXPECT_FALSE(loggedBeforeBox);
    EXPECT_TRUE(sw.log().contains("Set Adminmario"));
    EXPECT_TRUE(sw.s.end.requested());
}

TEST(UserLevel, AFileThatCannotBeWrittenChangesNothingElse) {
    Switch sw({QStringLiteral("mario")});
    ASSERT_TRUE(QFile::remove(sw.s.tmp.file(QStringLiteral("us.lmt"))));
    // A folder under the file's name makes writing fail even for an account that ignores file
    // permissions. The file has to be removed first, or mkdir would fail.
    ASSERT_TRUE(QDir(sw.s.tmp.path()).mkdir(QStringLiteral("us.lmt")));
    sw.s.dialogs.type(QStringLiteral("5839460042"));
    EXPECT_EQ(sw.level.setAdmin(kCode, QStringLiteral("0042")), UserLevel::Outcome::WriteFailed);
    EXPECT_EQ(sw.list, QStringList{"mario"});
    EXPECT_FALSE(sw.s.end.requested());
    EXPECT_TRUE(sw.log().isEmpty());
    // The password box and the error box; the size is asserted because the next line reads the
    // second text.
    ASSERT_EQ(sw.s.dialogs.texts().size(), 2);
    EXPECT_TRUE(sw.s.dialogs.texts()[1].startsWith("Impossibile creare il file"));
}

TEST(UserLevel, TheAccessCodeIsSetByHandInTheSettingsAndNeverWrittenThere) {
    support::TestServices s;
    const QString path = s.tmp.file(QStringLiteral("winvirfree.ini"));
    shell::ProgramSettings defaults(path, QString());
    ASSERT_TRUE(defaults.load(s.tmp.folder()).ok());
    EXPECT_EQ(defaults.codiceServizio, kCode);
    ASSERT_TRUE(defaults.save().ok());
    EXPECT_FALSE(s.tmp.read(QStringLiteral("winvirfree.ini")).contains("583946"));

    s.tmp.write(QStringLiteral("winvirfree.ini"), "[Data]\r\nCodiceServizio=271828\r\n");
    // A new object, so the value can only come from the file just written and not from the earlier
    // load.
    shell::ProgramSettings configured(path, QString());
    ASSERT_TRUE(configured.load(s.tmp.folder()).ok());
    EXPECT_EQ(configured.codiceServizio, "271828");
}

// The switch reads us.lmt within the bound the start reads it within: a list the start took, the switch takes; one
// the start refused, the switch refuses too and leaves as it is.
TEST(UserLevel, TheSwitchTakesEveryListTheStartTakes) {
    // The last two sizes sit exactly on the bound and one byte past it.
    for (const qint64 size : {qint64(2000006), shell::kRegistryLargestFile, shell::kRegistryLargestFile + 1}) {
        SCOPED_TRACE(size);
        Switch sw;
        // "mario", then other names up to the size.
        QByteArray file = "mario\r\n";
        const qint64 rest = size - file.size();
        const qint64 others = rest / 3 - 1;
        // Fills the file to the exact size with three-byte lines and a last name of one to three
        // letters that takes up the remainder. For 2000006 bytes, 1999999 follow "mario": 666665
        // short lines make 1999995, and "yy" with its line end makes the last 4.
        file += QByteArray("x\r\n").repeated(others) + QByteArray(rest - 3 * others - 2, 'y') + "\r\n";
        ASSERT_EQ(file.size(), size);
        sw.s.tmp.write(QStringLiteral("us.lmt"), file);
        shell::NameLists lists;
        const auto started = lists.load(sw.s.tmp.folder());
        // Gives the switch the list a real start would have loaded from this same file.
        sw.list = lists.restrictedUsers;
        sw.s.dialogs.type(QStringLiteral("5839460042"));
        const auto outcome = sw.level.setAdmin(kCode, QStringLiteral("0042"));
        if (size <= shell::kRegistryLargestFile) {
            ASSERT_TRUE(started.ok()) << qPrintable(started.error().detail);
            EXPECT_EQ(outcome, UserLevel::Outcome::Switched);
            // Skips the seven bytes of "mario" and its line end; everything after them must
            // survive byte for byte.
            EXPECT_EQ(sw.s.tmp.read(QStringLiteral("us.lmt")), file.mid(7));
        } else {
            ASSERT_FALSE(started.ok());
            // A list too large to read is also reported as WriteFailed, and the file keeps its
            // content.
            EXPECT_EQ(outcome, UserLevel::Outcome::WriteFailed);
            EXPECT_EQ(sw.s.tmp.read(QStringLiteral("us.lmt")), file);
        }
    }
}
