#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "app/windows/Windows.h"
#include "link/ControllerProtocol.h"
#include "platform/AtomicFile.h"
#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "LineEnds.h"
#include "Printing.h"
#include "TestServices.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <stdexcept>

using app::AppContext;

namespace {

// With this in winvirfree.ini a start counts as a normal one, without the notice a fresh folder
// brings up. It ends in CR LF, so a test can append further keys to the [Data] section or open a
// new section right after it.
const QByteArray kKnownVersion = "[Data]\r\nCurrentVertion=01.15.05\r\n";

// One run of the program over its own folder. Construction builds the context but creates no
// windows, which leaves the test room to write input files before createWindows. The services are
// declared before the context and so are destroyed after it: what the context writes while ending
// still finds its folder.
struct Program {
    explicit Program(const QString& argument = {}) {
        services.services.programArgument = argument;
        ctx = std::make_unique<AppContext>(services.services);
    }
    // Valid from createWindows until the context is reset, because the window pointer is
    // dereferenced unchecked.
    TFormComPort& mainWindow() { return *ctx->windows().formComPort; }
    // Reads the log from disk at each call, so it also works after the context is gone. Skipping
    // empty parts drops the piece behind the final CR LF, which makes last() the last real line.
    QStringList logLines() const {
        return QString::fromLatin1(services.tmp.read("VIREO.LOG")).split("\r\n", Qt::SkipEmptyParts);
    }
    support::TestServices services;
    std::unique_ptr<AppContext> ctx;
};

// The program's windows with the main window's start-up replaced by a recording copy of its steps.
std::vector<AppContext::WindowSpec> recordedWindows(Program& p, QStringList& order,
                                                    std::function<void(std::vector<TFormComPort::StartupStep>&)> edit) {
    auto specs = AppContext::programWindows();
    // Takes the place of the spec's own creation, so the start-up has to be run here through
    // runStartup. The list is held by reference and must live until createWindows has returned.
    specs[0].create = [&order, edit](QWidget& w) {
        auto& form = static_cast<TFormComPort&>(w);
        auto steps = form.startupSteps();
        // Editing comes before wrapping: a step whose body the test replaced is recorded like the
        // others.
        if (edit) edit(steps);
        for (auto& s : steps) {
            // The body is copied out before s.run is overwritten; otherwise the wrapper would end
            // up calling itself.
            auto run = s.run;
            s.run = [&order, name = s.name, run] {
                // The name goes in before the body runs, so a step that throws is still the last
                // entry of the list.
                order << name;
                run();
            };
        }
        form.runStartup(steps);
    };
    (void)p;
    return specs;
}

// The full sequence of a start, compared as a whole, so a step added, renamed or moved must be
// changed here too. Some places matter to the results: ChooseEdition comes before
// ApplyDebugArgument, and SortRegistryLists comes after LoadNameLists has filled what it sorts.
const QStringList kOrder = {
    "EndLeftChanges",          "CheckSharedFilesAtStart", "LoadSettings",         "TakeReceiverRoleAtStart",
    "PrepareUidList",          "CheckTemporaryFolder", "LoadExcludedPumps",       "MigrateOldFiles",
    "ApplyMainWindowTexts",    "LoadTankTables",       "ReadMachineCodeFiles",    "QrProgramTest",
    "ChooseEdition",           "ApplyEditionLayout",   "ApplyDebugArgument",      "ShowStartCounters",
    "ReadStoredLinkFiles",     "LoadNameLists",        "DecideUserLevel",         "SortRegistryLists",
};

// Makes an edit for recordedWindows that swaps the body of the named step for one that throws; the
// real body does not run. The optional action runs first and can leave the state a half-done step
// would leave. A name that matches no step changes nothing, and the start then runs normally.
std::function<void(std::vector<TFormComPort::StartupStep>&)> failing(const QString& name,
                                                                     std::function<void()> before = {}) {
    return [name, before](std::vector<TFormComPort::StartupStep>& steps) {
        for (auto& s : steps)
            if (s.name == name)
                s.run = [before] {
                    // The default action is an empty std::function, and calling that would throw
                    // std::bad_function_call in place of the error the test expects to see.
                    if (before) before();
                    throw std::runtime_error("guasto");
                };
    };
}

}  // namespace

TEST(Startup, StepsRunInTheirOrderAndTheStateIsReadyBeforeTheOtherWindows) {
    Program p("*zubox");
    p.services.tmp.write("winvirfree.ini", kKnownVersion);
    // Written in descending order on purpose: the list expected below is ascending, which shows
    // that the sort ran and not just the load.
    p.services.tmp.write("auto.txt", "0002,B\r\n0001,A\r\n");
    p.services.tmp.write("vireo.ser", "COM2\r\nbr19200");
    QStringList order;
    auto specs = AppContext::programWindows();
    // Keeps the real creation, since the spec is about to be overwritten. This test runs the
    // unmodified start-up and just lists the step names beforehand.
    const auto create = specs[0].create;
    specs[0].create = [&](QWidget& w) {
        auto& form = static_cast<TFormComPort&>(w);
        for (const auto& s : form.startupSteps()) order << s.name;
        create(w);
    };
    QString editionSeenByAboutBox;
    const auto aboutCreate = specs[5].create;
    // Reads the edition at the moment this later window is created. A check after createWindows
    // could not tell whether the edition was ready in time.
    specs[5].create = [&](QWidget& w) {
        editionSeenByAboutBox = p.ctx->state().editionName;
        aboutCreate(w);
    };
    ASSERT_TRUE(p.ctx->createWindows(specs));

    EXPECT_EQ(order, kOrder);
    const auto& state = p.ctx->state();
    EXPECT_EQ(editionSeenByAboutBox, "ZUBOX");  // "*ZUBOX" chose its edition before it became DEBUG
    EXPECT_EQ(p.ctx->services().programArgument, "DEBUG");
    EXPECT_EQ(p.ctx->protocol().settings().connectionString, "COM2");
    EXPECT_EQ(state.vehicleList, (QStringList{"0001,A", "0002,B"}));
    EXPECT_EQ(p.mainWindow().statusPanelText(0), "Caratteri ricevuti: 0");
    EXPECT_EQ(p.ctx->messages().text(1).left(6), "[0001]");  // the table was loaded with the argument as received
    EXPECT_TRUE(p.services.tmp.exists("italiano.lin"));
    EXPECT_TRUE(p.services.tmp.folder().exists("giacenze.txt"));
    EXPECT_TRUE(p.services.dialogs.texts().isEmpty());
}

// Stock changes an earlier run kept aside that this start cannot save: the box names the file and the reason,
// and the changes stay for the next start.
TEST(Startup, PendingStockChangesThatCannotBeSavedAreToldAndKept) {
    Program p("");
    p.services.tmp.write("winvirfree.ini", kKnownVersion);
    p.services.tmp.write("giacenze_sospese.txt", "01;-1234\r\n");
    {
        // The fault lasts for this block, so it covers the start and is gone when the files are
        // read back for the checks.
        support::FileFault fault("giacenze.txt", support::FileFault::Rename);
        ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));
    }
    // If no box names the file, the filter leaves nothing, the joined text is empty and both
    // contains() checks fail.
    const QString told = p.services.dialogs.texts().filter("giacenze_sospese.txt").join("|");
    EXPECT_TRUE(told.contains("giacenze.txt") && told.contains(support::FileFault::reason(support::FileFault::Rename)))
        << told.toStdString();
    EXPECT_EQ(p.services.tmp.read("giacenze_sospese.txt"), "01;-1234\r\n");
}

// A run killed in the middle of a change of the archive: the next start of the program takes the change back
// before anything reads the files, and says so in the event log. The new versions it was writing go too, each one
// logged; the users' files of names that look alike stay.
TEST(Startup, AChangeAKillInterruptedIsUndoneBeforeTheFilesAreRead) {
    Program p("");
    p.services.tmp.write("winvirfree.ini", kKnownVersion);
    p.services.tmp.write("VIREO.SAV", "old line\r\n");
    // These names carry ".tmp-" after a normal file name, while the program's own unfinished
    // copies carry ".~wvf-" and eight characters. The clean-up must tell the two apart, in the
    // folder and below it.
    const QStringList users = {"BKfoto/gita.jpg.tmp-2024x", "auto.txt.tmp-bozza", "mine.tmp-notes"};
    for (const QString& name : users) p.services.tmp.write(name, "mine");
    const QString folder = p.services.tmp.path();
    // The run is ended by SIGKILL, which no handler can catch: no destructor gets to tidy up, so
    // the journal and the unfinished copies stay on disk as after a real kill.
    const auto run = support::runKilledAt(folder, 1000, [&folder] {
        platform::ChangeJournal journal(folder, QStringLiteral("Acquisizione"));
        // The journal is begun before the append, so the start has something to take the appended
        // text back with.
        if (journal.begin().ok()) journal.append(folder + "/VIREO.SAV", "half a batch\r\n");
        QDir(folder).mkdir("BKAuto");
        // Both files are written and synced but not committed, so their text sits in copies beside
        // the target names. The folder BKAuto has to exist first, or the second copy could not be
        // created.
        platform::AtomicFile inFolder(folder + "/auto.txt"), inBackup(folder + "/BKAuto/BKAUTO01.txt");
        inFolder.write("half");
        inBackup.write("half");
        if (inFolder.sync().ok() && inBackup.sync().ok()) ::raise(SIGKILL);
    });
    // These two checks prove that the damage is really there. Without them a run that failed early
    // would leave nothing to undo, and the checks after the start would pass for the wrong reason.
    ASSERT_EQ(run, support::CrashRun::Killed);
    ASSERT_EQ(p.services.tmp.read("VIREO.SAV"), "old line\r\nhalf a batch\r\n");
    ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));
    EXPECT_EQ(p.services.tmp.read("VIREO.SAV"), "old line\r\n");
    EXPECT_TRUE(QDir(folder).entryList({"wvfchange-*"}).isEmpty());
    EXPECT_FALSE(p.logLines().filter("annullata all'avvio: Acquisizione").isEmpty()) << p.logLines().join("\n").toStdString();
    EXPECT_EQ(p.services.tmp.leftCopies(), QStringList{});
    for (const char* removed : {"auto\\.txt", "BKAuto/BKAUTO01\\.txt"}) {
        // Matches the removed copy by its full name: the target, ".~wvf-", eight lower-case
        // letters or digits, then a blank. Requiring exactly one match per file catches a removal
        // logged twice as well as one not logged.
        const QRegularExpression line(QStringLiteral("rimossa all'avvio: %1\\.~wvf-[0-9a-z]{8} ").arg(removed));
        EXPECT_EQ(p.logLines().filter(line).size(), 1) << p.logLines().join("\n").toStdString();
    }
    for (const QString& name : users) EXPECT_EQ(p.services.tmp.read(name), "mine") << name.toStdString();

    // A journal that cannot be read is not applied in part: the files stay as the kill left them, and the start says
    // which journal and why, in a box and the log.
    Program q("");
    q.services.tmp.write("winvirfree.ini", kKnownVersion);
    q.services.tmp.write("VIREO.SAV", "old line\r\n");
    const QString other = q.services.tmp.path();
    ASSERT_EQ(support::runKilledAt(other, 1000, [&other] {
                  platform::ChangeJournal journal(other, QStringLiteral("Acquisizione"));
                  if (journal.begin().ok()) journal.append(other + "/VIREO.SAV", "half a batch\r\n");
                  ::raise(SIGKILL);
              }),
              support::CrashRun::Killed);
    // The journal's name is not known until the killed run has made it. It is looked up here
    // because both the fault and the expected message need it.
    const QString name = QDir(other).entryList({"wvfchange-*"}).value(0);
    {
        const support::FileFault bad(name, support::FileFault::Read, 5);
        ASSERT_TRUE(q.ctx->createWindows(AppContext::programWindows()));
    }
    EXPECT_EQ(q.services.tmp.read("VIREO.SAV"), "old line\r\nhalf a batch\r\n");
    const QString told = q.services.dialogs.texts().filter("non ripristinata").join("|");
    EXPECT_TRUE(told.contains(name) && told.contains(support::FileFault::reason(support::FileFault::Read))) << told.toStdString();
    EXPECT_FALSE(q.logLines().filter("non ripristinata").isEmpty());
}

TEST(Startup, ArgumentsOtherThanAStarAreLeftAsReceived) {
    // Covers no argument, a lower-case word and an upper-case one. "debug" must not be raised to
    // "DEBUG", which is what an argument with a star turns into.
    for (const QString& argument : {QString(), QString("debug"), QString("SCARICO")}) {
        Program p(argument);
        p.services.tmp.write("winvirfree.ini", kKnownVersion);
        ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));
        EXPECT_EQ(p.ctx->services().programArgument, argument);
    }
}

// Three steps have a guard of their own. In each block the step is made to throw, and the recorded
// order must still equal the full list, which proves that the steps behind it ran.
TEST(Startup, GuardedBlocksRecoverAndTheStartUpGoesOn) {
    {
        SCOPED_TRACE("link files");
        Program p;
        p.services.tmp.write("winvirfree.ini", kKnownVersion);
        p.services.tmp.write("vireo.ser", "COM3\r\nbr19200");
        p.services.tmp.write("virdesk.ser", "COM4");
        p.services.tmp.write("auto.txt", "0001,A\r\n");
        QStringList order;
        auto specs = recordedWindows(p, order, failing("ReadStoredLinkFiles", [&p] {
                                         p.ctx->protocol().settings().connectionString = "COM3";  // read before the failure
                                     }));
        ASSERT_TRUE(p.ctx->createWindows(specs));
        // The action before the throw had set "COM3"; the recovery has to replace that half-read
        // value with "0" and not leave it in use.
        EXPECT_EQ(p.ctx->protocol().settings().connectionString, "0");
        EXPECT_EQ(p.ctx->state().deskReaderKind, "0");
        EXPECT_EQ(order, kOrder);  // the name lists and the rest still ran
        EXPECT_EQ(p.ctx->state().vehicleList, QStringList{"0001,A"});
        EXPECT_TRUE(p.services.dialogs.texts().isEmpty());
    }
    {
        SCOPED_TRACE("temporary folder");
        Program p;
        p.services.tmp.write("winvirfree.ini", kKnownVersion);
        QStringList order;
        ASSERT_TRUE(p.ctx->createWindows(recordedWindows(p, order, failing("CheckTemporaryFolder"))));
        // This guard tells the user and falls back to the current folder; the guards of the other
        // two steps recover without a box.
        EXPECT_EQ(p.services.dialogs.texts(), QStringList{"Temporary folder error! courrent folder set"});
        EXPECT_EQ(p.ctx->settings().localTmpFiles, "./");
        EXPECT_EQ(order, kOrder);
    }
    {
        SCOPED_TRACE("excluded pumps");
        Program p;
        p.services.tmp.write("winvirfree.ini", kKnownVersion);
        QStringList order;
        ASSERT_TRUE(p.ctx->createWindows(recordedWindows(p, order, failing("LoadExcludedPumps"))));
        EXPECT_EQ(order, kOrder);
        EXPECT_TRUE(p.services.dialogs.texts().isEmpty());
    }
}

TEST(Startup, AFailureOutsideTheGuardsEndsTheStartUpThereAndTheWindowsStillCome) {
    Program p;
    p.services.tmp.write("winvirfree.ini", kKnownVersion);
    p.services.tmp.write("auto.txt", "0002,B\r\n0001,A\r\n");
    QStringList order;
    ASSERT_TRUE(p.ctx->createWindows(recordedWindows(p, order, failing("DecideUserLevel"))));
    // DecideUserLevel is at index 18 of the 20 names, so mid(0, 19) keeps everything up to and
    // including it and leaves out SortRegistryLists alone.
    EXPECT_EQ(order, kOrder.mid(0, kOrder.indexOf("DecideUserLevel") + 1));
    // The box shows the text of the exception itself, unlike the guarded temporary folder step,
    // which has its own wording.
    EXPECT_EQ(p.services.dialogs.texts(), QStringList{"guasto"});
    EXPECT_EQ(p.ctx->state().vehicleList, (QStringList{"0002,B", "0001,A"}));  // never sorted
    EXPECT_EQ(p.ctx->createdWindows().size(), 24);
}

TEST(Startup, SettingsReachTheControlsAndComeBackAtTheEnd) {
    Program p;
    p.services.tmp.write("winvirfree.ini",
                         kKnownVersion + "ProxyAuto=0\r\nProxyHost=proxy.lan\r\nUltimoID=77\r\nCodCliente=0815\r\n"
                                         "fluvexCM=1234\r\nzuPassReader=SI\r\ndalMezzo=12\r\nalMezzo=x\r\nhd=Vireo\r\n");
    // Names another edition than the hd key above. The file wins: the save at the end writes
    // hd=Teskold, and the file itself has been removed.
    p.services.tmp.write("hardware.txt", "Teskold");
    ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));
    auto& w = p.mainWindow();
    // Finds a control by its object name and dereferences it unchecked, so renaming a control in
    // the window crashes the test instead of failing a check.
    auto text = [&w](const char* name) { return w.findChild<QLineEdit*>(name)->text(); };
    EXPECT_FALSE(w.findChild<QAbstractButton*>("CheckBoxProxy")->isChecked());
    EXPECT_EQ(text("ProxyHostEdit"), "proxy.lan");
    EXPECT_EQ(text("DalRecordEdit"), "77");
    EXPECT_EQ(text("MaskEditCodVireo"), "0815");
    EXPECT_EQ(text("EditFluvexCM"), "1234");
    EXPECT_TRUE(w.findChild<QWidget*>("CheckBoxZuPass")->isEnabled());
    // A number is padded to four digits, 12 becoming 0012. The "x" is no number: its field shows
    // 9999 and is disabled.
    EXPECT_EQ(text("MaskEditDalMezzo"), "0012");
    EXPECT_EQ(text("MaskEditAlMezzo"), "9999");
    EXPECT_FALSE(w.findChild<QWidget*>("MaskEditAlMezzo")->isEnabled());

    // The edits have to come before the reset, since the controls are read for the save when the
    // context ends. After it the reference to the window dangles.
    w.findChild<QLineEdit*>("ProxyHostEdit")->setText("other.lan");
    w.findChild<QLineEdit*>("DalRecordEdit")->setText("78");
    p.ctx.reset();  // the program ends
    const QByteArray ini = p.services.tmp.read("winvirfree.ini");
    EXPECT_TRUE(ini.contains("ProxyHost=other.lan\r\n")) << ini.toStdString();
    EXPECT_TRUE(ini.contains("UltimoID=78\r\n"));
    EXPECT_TRUE(ini.contains("hd=Teskold\r\n"));  // the edition of the run, though hardware.txt is gone
    EXPECT_FALSE(p.services.tmp.folder().exists("hardware.txt"));
}

// A settings file the user saved with another editor: the start finds every key whatever the file's lines end with,
// so it is a normal start (no first-run notice, no end request) of the edition, ids, proxy and units the file names,
// and the save at the end keeps each of the user's values, once, in CR LF lines.
TEST(Startup, SettingsAreFoundAndKeptWhateverTheirLinesEndWith) {
    const QByteArrayList lines = {"[Data]", "CurrentVertion=01.15.05", "hd=Tesk", "UltimoID=4711",
                                  "FluvexUltimoID=00009876", "ProxyAuto=0", "ProxyHost=proxy.lan", "ProxyPort=3128",
                                  "Unit=Galloni", "UniCorta=Gal.", "UniChilom=Miglia", "UniKm=Mi",
                                  "[Hosts]", "OnlineService=online.test"};
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        Program p;
        p.services.tmp.write("winvirfree.ini", support::withLineEnds(lines, ends));
        ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));
        EXPECT_TRUE(p.services.dialogs.texts().isEmpty()) << p.services.dialogs.texts().join('|').toStdString();
        EXPECT_FALSE(p.services.end.requested());
        auto& w = p.mainWindow();
        const auto text = [&w](const char* name) { return w.findChild<QLineEdit*>(name)->text(); };
        EXPECT_EQ(p.ctx->state().editionName, "Tesk");
        EXPECT_TRUE(w.windowTitle().startsWith("Tesk WinClient r.01.15.05")) << w.windowTitle().toStdString();
        EXPECT_EQ(text("DalRecordEdit"), "4711");
        EXPECT_FALSE(w.findChild<QAbstractButton*>("CheckBoxProxy")->isChecked());
        EXPECT_EQ(text("ProxyHostEdit"), "proxy.lan");
        EXPECT_EQ(text("ProxyPortEdit"), "3128");
        const auto& settings = p.ctx->settings();
        EXPECT_EQ(settings.fluvexUltimoId, "00009876");
        // Three of the units gain a trailing blank when loaded, "Galloni" becoming "Galloni ",
        // while uniChilom stays as written. The save must not carry that blank into the file,
        // which the line check at the end covers.
        EXPECT_EQ(QStringList({settings.unit, settings.uniCorta, settings.uniChilom, settings.uniKm}),
                  QStringList({"Galloni ", "Gal. ", "Miglia", "Mi "}));
        EXPECT_EQ(p.ctx->hosts().onlineService, "online.test");

        p.ctx.reset();  // the program ends and saves its settings
        const QByteArray saved = p.services.tmp.read("winvirfree.ini");
        EXPECT_TRUE(support::crLfLines(saved)) << saved.toStdString();
        EXPECT_TRUE(saved.startsWith("[Data]\r\n"));
        // Looks for each line with a CR LF on both sides, so a longer line containing the same
        // text does not count. The first line has nothing in front of it and is checked by
        // startsWith instead.
        for (const QByteArray& line : lines.mid(1)) EXPECT_EQ(saved.count("\r\n" + line + "\r\n"), 1) << line.toStdString();
    }
}

// The old vehicle registry and tank register a start converts, as another editor saved them: each line converts on
// its own, none fused into the one before it or left out, and the log counts them so.
TEST(Startup, OldFilesConvertLineByLineWhateverTheirLinesEndWith) {
    const QByteArray group = QByteArray("NORD").leftJustified(50);
    const QByteArray noGroup(50, ' ');
    // Builds a converted line: code, name padded to 40 characters, group of 50, the code again and
    // two blank fields. A vehicle without a group gets 50 blanks, so the columns stay in place.
    const auto registryLine = [](const char* code, const char* name, const QByteArray& group) {
        return QByteArray(code) + ',' + QByteArray(name).leftJustified(40) + ',' + group + ',' + code + ", , ";
    };
    for (const auto& ends : support::kEveryLineEnd) {
        SCOPED_TRACE(ends.name);
        Program p;
        p.services.tmp.write("winvirfree.ini", kKnownVersion);
        // Two old layouts in one file: code and name alone, and a name padded to 40 characters
        // with the group directly behind it. The third line must therefore be split at the fixed
        // width, as no comma marks the group.
        const QByteArrayList oldVehicles = {"0001,UNO", "0002,DUE", "0003," + QByteArray("TRE").leftJustified(40) + "NORD"};
        const QByteArrayList oldMovements = {"01,05122024,09,30,C,001500,00120,DAS 17", "02,06122024,10,05,V,000042,00000,",
                                             "03,07122024,11,15,C,000007,00000,ultima"};
        p.services.tmp.write("automezzi.txt", support::withLineEnds(oldVehicles, ends));
        p.services.tmp.write("storicocisterne.txt", support::withLineEnds(oldMovements, ends));
        ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));

        const QByteArrayList vehicles = {registryLine("0001", "UNO", noGroup), registryLine("0002", "DUE", noGroup),
                                         registryLine("0003", "TRE", group)};
        EXPECT_EQ(p.services.tmp.read("auto.txt"), vehicles.join("\r\n") + "\r\n");
        EXPECT_EQ(p.ctx->state().vehicleList, QString::fromLatin1(vehicles.join('\n')).split('\n'));
        // The sixth field gains two decimals, 001500 becoming 001500.00, and the rest is carried
        // over unchanged. The empty last field of the second line keeps its comma.
        EXPECT_EQ(p.services.tmp.read("storicomovimenti.txt"), QByteArray("01,05122024,09,30,C,001500.00,00120,DAS 17\r\n"
                                                                           "02,06122024,10,05,V,000042.00,00000,\r\n"
                                                                           "03,07122024,11,15,C,000007.00,00000,ultima\r\n"));
        EXPECT_EQ(p.logLines().filter("3 righe riportate in storicomovimenti.txt, 0 righe non riportate").size(), 1)
            << p.logLines().join('\n').toStdString();
        EXPECT_TRUE(p.services.dialogs.texts().isEmpty()) << p.services.dialogs.texts().join('|').toStdString();
    }
}

// Every host name the README lets an installation set in section [Hosts] is the one the program uses once it has
// started; the User-Agent is not among them.
TEST(Startup, EveryHostSetByHandReachesTheProgram) {
    using H = online::OnlineHosts;
    // Pairs each key with the member it must fill, so a single loop writes the section and another
    // checks it. A new host name needs a row here to be covered.
    const std::pair<const char*, QString H::*> keys[] = {
        {"OnlineService", &H::onlineService},     {"OnlineServiceModel2", &H::onlineServiceModel2},
        {"OnlineServiceModel3", &H::onlineServiceModel3}, {"TeskService", &H::teskService},
        {"MakerWeb", &H::makerWeb},               {"VirPass", &H::virPass},
        {"Cloud", &H::cloud},                     {"CloudBox", &H::cloudBox},
        {"Geocoding", &H::geocoding},             {"ConnectionCheck", &H::connectionCheck},
        {"HelpAddress", &H::helpAddress},         {"FirmHelpAddress", &H::firmHelpAddress},
        {"FirmSite", &H::firmSite},               {"SimServiceSite", &H::simServiceSite},
        {"ServerModel1", &H::serverModel1},       {"ServerModel2", &H::serverModel2},
        {"ServerModel3", &H::serverModel3},       {"ServerFluvexa", &H::serverFluvexa},
        {"ServerTesk", &H::serverTesk},
    };
    QByteArray section = "[Hosts]\r\n";
    // Each value is made from its own key, for example Cloud=cloud.test, so two keys filling each
    // other's members would be noticed.
    for (const auto& [key, field] : keys) section += QByteArray(key) + "=" + QByteArray(key).toLower() + ".test\r\n";
    section += "Agent=agent.test\r\n";
    Program p;
    p.services.tmp.write("winvirfree.ini", kKnownVersion + section);
    ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));
    for (const auto& [key, field] : keys)
        EXPECT_EQ(p.ctx->hosts().*field, QString::fromLatin1(key).toLower() + ".test") << key;
    // The file does set Agent, yet the value must equal that of a default-constructed OnlineHosts.
    EXPECT_EQ(p.ctx->hosts().agent, H().agent);
}

TEST(Shutdown, EndOfTheRunIsLoggedAndWrittenToTheSharedFiles) {
    // Each case gives the role's owner and the modem button's state at the end, with volserver.usr
    // before and after. The logout goes into that file unless another computer holds the role;
    // then its content must stay untouched.
    const struct {
        const char* name;
        bool modemEnabled;
        QString receiverOwner;
        QByteArray volserverBefore;
        QByteArray volserverAfter;  // empty: no file
    } cases[] = {
        {"nobody holds the role", true, "", "", "LOGOUT:mario-UFFICIO1"},
        {"this computer holds it", true, "mario-UFFICIO1", "mario-UFFICIO1", "LOGOUT:mario-UFFICIO1"},
        {"another computer holds it", false, "anna-UFFICIO2", "anna-UFFICIO2", "anna-UFFICIO2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.services.tmp.write("winvirfree.ini", kKnownVersion);
        if (!c.volserverBefore.isEmpty()) p.services.tmp.write("volserver.usr", c.volserverBefore);
        ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));
        // Set after the start, so the end sees exactly the case's values whatever start-up had
        // found out about the role.
        p.ctx->state().knownReceiverOwner = c.receiverOwner;
        p.mainWindow().findChild<QWidget*>("SpeedButtonModem")->setEnabled(c.modemEnabled);
        // Copied now because the window is gone after the reset, while the last log line has to
        // quote this caption.
        const QString caption = p.mainWindow().windowTitle();
        p.ctx.reset();

        EXPECT_TRUE(p.logLines().last().endsWith(" End program:" + caption + " {mario-UFFICIO1}"))
            << p.logLines().last().toStdString();
        EXPECT_EQ(p.services.tmp.read("winvirfree.usr"), "LOGOUT:mario-UFFICIO1");
        EXPECT_EQ(p.services.tmp.read("volserver.usr"), c.volserverAfter);
        EXPECT_TRUE(p.services.tmp.read("winvirfree.ini").contains("CurrentVertion=01.15.05"));
        EXPECT_TRUE(p.services.dialogs.texts().isEmpty());
    }
}

TEST(Shutdown, AnUnwritableUsrFileStopsTheHandlerWithItsMessage) {
    Program p;
    p.services.tmp.write("winvirfree.ini", kKnownVersion);
    ASSERT_TRUE(p.ctx->createWindows(AppContext::programWindows()));
    // Any file of that name has to go first, as mkdir cannot create a folder where a file exists.
    QFile::remove(p.services.tmp.file("winvirfree.usr"));
    QDir(p.services.tmp.path()).mkdir("winvirfree.usr");  // a folder where the file should be
    p.ctx.reset();
    // Shows the order of the end: the log line is written first, then winvirfree.usr, then
    // volserver.usr. The failure at the second stops the handler, so the third file is not
    // created.
    EXPECT_EQ(p.services.dialogs.texts(), QStringList{"Try - Catch Form Destroy"});
    EXPECT_FALSE(p.services.tmp.exists("volserver.usr"));
    EXPECT_TRUE(p.logLines().last().contains("End program:"));
}

TEST(Shutdown, SettingsThatWereNeverReadAreNotWrittenOver) {
    Program p;
    p.services.tmp.write("winvirfree.ini", kKnownVersion + "ProxyHost=proxy.lan\r\n");
    auto specs = AppContext::programWindows();
    // The main window fails before a single step has run, so no settings were loaded. Saving at
    // the end would replace the user's ProxyHost with a default; the file must stay byte for byte
    // the same, while the logout is still written.
    specs[0].create = [](QWidget&) { throw std::runtime_error("guasto"); };
    ASSERT_TRUE(p.ctx->createWindows(specs));
    p.ctx.reset();
    EXPECT_EQ(p.services.tmp.read("winvirfree.ini"), kKnownVersion + "ProxyHost=proxy.lan\r\n");
    EXPECT_EQ(p.services.tmp.read("winvirfree.usr"), "LOGOUT:mario-UFFICIO1");
}

// Two runs of the whole program over one fresh folder, headless: the first start of a new installation shows the
// version notice and ends by itself once start-up is over; the second start is a normal one.
TEST(EndToEnd, FreshInstallEndsOnceThenStartsNormally) {
    // Shared by both runs, so the second start finds the files the first one left.
    support::TestServices s;
    {
        // The inner block destroys the context, which completes the end of the run before the
        // settings file is checked.
        AppContext ctx(s.services);
        EXPECT_EQ(ctx.run(), 0);  // returns: the end request of the notice took effect
        ASSERT_EQ(s.dialogs.texts().size(), 1);
        EXPECT_TRUE(s.dialogs.texts().front().contains("PRIMA ESECUZIONE DI QUESTA NUOVA VERSIONE"));
        EXPECT_TRUE(ctx.windows().formComPort->isVisible());  // the window came up before the end
    }
    EXPECT_TRUE(s.tmp.read("winvirfree.ini").contains("CurrentVertion=01.15.05"));

    s.dialogs.clear();
    // The first run ended through an end request, so the second gets a fresh object in which
    // nothing has been requested yet.
    platform::EndRequest end;
    const shell::Services second{s.tmp.folder(), s.clock, s.dialogs, s.system, s.log, end, s.urls, s.beeper, s.ports, QString()};
    {
        AppContext ctx(second);
        // Queued before run() but fired once events are processed, so the window is closed from
        // inside the run. It must exist by then, as the pointer is used unchecked.
        QTimer::singleShot(0, [&ctx] { ctx.windows().formComPort->close(); });
        EXPECT_EQ(ctx.run(), 0);
        EXPECT_TRUE(s.dialogs.texts().isEmpty());
    }
    const QStringList log = QString::fromLatin1(s.tmp.read("VIREO.LOG")).split("\r\n", Qt::SkipEmptyParts);
    // Anchored at both ends, so the whole line must fit, caption and user included. Two matches
    // over the two runs mean that each start was logged once, and the same holds for the ends.
    const QRegularExpression start(R"(^\[00\]  \S+ \S+ Start program:WinVirFree r\.01\.15\.05 \(0000\) mario-UFFICIO1 \{mario-UFFICIO1\}$)");
    const QRegularExpression endLine(R"(^\[00\]  \S+ \S+ End program:WinVirFree r\.01\.15\.05 \(0000\) mario-UFFICIO1 \{mario-UFFICIO1\}$)");
    int starts = 0;
    int ends = 0;
    for (const QString& line : log) {
        starts += start.match(line).hasMatch();
        ends += endLine.match(line).hasMatch();
    }
    EXPECT_EQ(starts, 2) << log.join('\n').toStdString();
    EXPECT_EQ(ends, 2);
    EXPECT_EQ(s.tmp.read("winvirfree.usr"), "LOGOUT:mario-UFFICIO1");
}
