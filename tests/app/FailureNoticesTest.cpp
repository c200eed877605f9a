// Failures of data files that the program meets while a user is at the window are told in a box with the file and
// the system's reason, not only logged; a run that nobody attends keeps such a notice in the event log and shows it
// at the next start with a user, and never waits on a box.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "app/windows/TFormConnessioni.h"
#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"
#include "shell/Notices.h"
#include "tanks/TFormStoricoCisterne.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "GroupAccount.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "UnattendedRun.h"
#include "WindowLayout.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QListWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <iostream>
#include <optional>

namespace {

QString toldWith(const support::RunningProgram& p, const QString& what) {
    return p.t.dialogs.texts().filter(what).join(QStringLiteral(" | "));
}

}  // namespace

// Each case: a file that fails at one step where the program meets it; the box names the file and the reason.
TEST(FailureNotices, FileFailuresMetAtTheWindowAreToldWithTheFileAndTheReason) {
    struct Case {
        const char* name;
        const char* file;
        QByteArray content;
        support::FileFault::Step step;
        bool duringStart;                                    // the fault stands while the program starts
        std::function<void(support::RunningProgram&)> reach;  // after the start: what the user does
    };
    const Case cases[] = {
        {"excluded pumps unreadable at start", "scartaPompe.txt", "01,0\r\n", support::FileFault::Read, true, {}},
        {"old time-out file that cannot be removed", "timeout.txt", "3000\r\n", support::FileFault::Remove, true, {}},
        {"site list unreadable when the connections window opens", "impianti.txt",
         "Nord                          TCP:127.000.000.001:0009      \r\n", support::FileFault::Read, false,
         [](support::RunningProgram& p) { p.ctx.windows().formConnessioni->show(); }},
        {"tank register unreadable when its window lists it", "storicomovimenti.txt",
         "01,20241212,0800,C,0000100000,DOC1\r\n", support::FileFault::Read, false,
         [](support::RunningProgram& p) { p.ctx.windows().formStoricoCisterne->show(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        const QString file = QString::fromLatin1(c.file);
        p.t.tmp.write(file, c.content);
        {
            std::optional<support::FileFault> fault;
            if (c.duringStart) fault.emplace(file, c.step);
            p.start();
            p.main().show();
            if (!c.duringStart) {
                p.t.dialogs.clear();
                fault.emplace(file, c.step);
                c.reach(p);
            }
        }
        const QString told = toldWith(p, file);
        EXPECT_TRUE(told.contains(support::FileFault::reason(c.step))) << p.t.dialogs.texts().join("\n").toStdString();
        // Told once, however often the place is passed while the fault stands.
        EXPECT_EQ(p.t.dialogs.texts().filter(file).size(), 1) << told.toStdString();
        EXPECT_TRUE(platform::text::fromDisk(p.t.tmp.read("VIREO.LOG")).contains(file));
    }
}

// A settings file that could not be read whole at start: the run goes on with the defaults but never writes them
// over the user's settings, at its end or anywhere else, and says so once, with the file and the reason.
TEST(FailureNotices, ASettingsFileReadInPartIsNotRewrittenByThatRun) {
    support::RunningProgram p;
    {
        const support::FileFault sector(QStringLiteral("winvirfree.ini"), support::FileFault::Read, 20);
        p.start("fluvexCM=0777\r\nCodCliente=0815\r\n");
        p.main().show();
    }
    const QByteArray before = p.t.tmp.read("winvirfree.ini");
    p.main().formDestroy();  // the end of the run
    EXPECT_EQ(p.t.tmp.read("winvirfree.ini"), before);
    const QStringList told = p.t.dialogs.texts().filter(QStringLiteral("winvirfree.ini"));
    ASSERT_EQ(told.size(), 1) << p.t.dialogs.texts().join("\n").toStdString();
    EXPECT_TRUE(told[0].contains(support::FileFault::reason(support::FileFault::Read))) << told[0].toStdString();
    EXPECT_TRUE(p.t.dialogs.texts().filter(shell::ProgramSettings::kWriteErrorText).isEmpty());
}

// Units chosen by a run that may not write its settings file (another account's file, unreadable to this one; a
// file this account may read but not replace): the choice says at once that they cannot be saved, with the file and
// the reason, and asks for no restart; the end of the run tells its failed save once; the next start shows what the
// file holds. A readable file keeps the chosen units for the next start.
TEST(FailureNotices, UnitsThatCannotBeSavedAreToldAtTheChoiceAndNeverAsUpdated) {
    using support::group::Denial, support::group::kDenials;
    const struct Case {
        const char* name;
        bool readable;
        const Denial* denial;  // a file the account may read but not write, the choice made as that account
        const char* heading;   // the daily totals' column heading at the next start, which names the volume unit
    } cases[] = {
        {"another account's file", false, nullptr, "     Giorno     - Totale Litri  erogati     -    Totalizzatore"},
        {kDenials[0].name, true, &kDenials[0], "     Giorno     - Totale Litri  erogati     -    Totalizzatore"},
        {kDenials[1].name, true, &kDenials[1], "     Giorno     - Totale Litri  erogati     -    Totalizzatore"},
        {"a readable file", true, nullptr, "     Giorno     - Totale Pint   erogati     -    Totalizzatore"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.denial && ::geteuid() != 0) {
            std::cout << "skipped (needs root, to run as an account of a group beside another account): " << c.name << "\n";
            continue;
        }
        const bool kept = c.readable && !c.denial;
        const auto chooseAndRestart = [&] {
            support::TestServices t;
            support::writeKnownVersionSettings(t.tmp, "LocalTmpFiles=" + (t.tmp.path() + "/tmp/").toUtf8() + "\r\n");
            QDir(t.tmp.path()).mkpath(QStringLiteral("tmp"));
            const QString ini = t.tmp.file("winvirfree.ini");
            if (c.denial) {
                support::group::shareWithTheGroup(t.tmp.path());
                support::group::deny(*c.denial, ini);
                support::group::becomeAccount();
            }
            const QString reason = c.denial ? QString::fromLocal8Bit(std::strerror(EACCES))
                                            : support::FileFault::reason(support::FileFault::Open);
            const QByteArray before = t.tmp.read("winvirfree.ini");
            {
                std::optional<support::FileFault> unreadable;
                if (!c.readable) unreadable.emplace(QStringLiteral("winvirfree.ini"), support::FileFault::Open);
                app::AppContext run(t.services);
                ASSERT_TRUE(run.createWindows(app::AppContext::programWindows()));
                TFormComPort& main = *run.windows().formComPort;
                support::showLaidOut(main);
                support::control<QAbstractButton>(main, "SpeedButtonLingua")->click();
                support::showLaidOut(main);
                t.dialogs.clear();
                auto* units = support::control<QListWidget>(main, "ListBoxUnit");
                QTest::mouseClick(units->viewport(), Qt::LeftButton, {}, units->visualItemRect(units->item(3)).center());
                const QStringList told = t.dialogs.texts();
                EXPECT_EQ(t.end.requested(), kept);
                if (kept) {
                    EXPECT_EQ(told, QStringList{run.messages().text(380)});
                } else {
                    ASSERT_EQ(told.size(), 1);
                    EXPECT_TRUE(told[0].startsWith("Errore nel salvataggio.\n" + ini + ": ") && told[0].contains(reason))
                        << told[0].toStdString();
                }
                t.dialogs.clear();
                main.formDestroy();  // the end of the run
                // A file read at start is saved at the end like any other: its failure is told there once; the file
                // that could not be read was told at start and is not told again.
                const QStringList saveFailed = t.dialogs.texts().filter(shell::ProgramSettings::kWriteErrorText);
                EXPECT_EQ(saveFailed.size(), c.denial ? 1 : 0) << t.dialogs.texts().join("\n").toStdString();
            }
            if (!kept) {
                EXPECT_EQ(t.tmp.read("winvirfree.ini"), before);
            }

            app::AppContext next(t.services);
            ASSERT_TRUE(next.createWindows(app::AppContext::programWindows()));
            EXPECT_EQ(next.messages().text(207), QLatin1String(c.heading));
        };
        if (c.denial) {
            EXPECT_TRUE(support::group::inChild(chooseAndRestart));
        } else {
            chooseAndRestart();
        }
    }
}

// Closing the window while another station holds the folder: after the wait the box names the settings file, the
// holder (a holder whose run wrote no line, or whose run ended, as not known) and the wait, and so does the log.
TEST(FailureNotices, ClosingWhileAnotherStationHoldsTheFolderNamesTheFileTheHolderAndTheWait) {
    for (const bool named : {true, false}) {
        SCOPED_TRACE(named);
        support::RunningProgram p;
        p.start();
        p.main().show();
        const QString holder = QStringLiteral("mario su UFFICIO-2, winvirfree (processo 7)");
        support::OtherRun other(p.t.tmp.path(), holder);
        ASSERT_TRUE(other.holding());
        support::OtherWriter unnamed(p.t.tmp.path());
        if (!named) {
            other.kill();  // its line stays in the file
            ASSERT_TRUE(unnamed.hold());
        }
        p.t.clock.setScale(0.01);
        const auto set = platform::WriterLock::install({&p.t.clock, platform::WriterLock::kWaitMs, QStringLiteral("luigi"), {}});
        p.t.dialogs.clear();
        p.main().formDestroy();
        const QStringList told = p.t.dialogs.texts().filter(shell::ProgramSettings::kWriteErrorText);
        ASSERT_EQ(told.size(), 1) << p.t.dialogs.texts().join("\n").toStdString();
        const QString why = QStringLiteral("file di dati in modifica da un altro programma (") +
                            (named ? holder : QStringLiteral("detentore sconosciuto")) + QStringLiteral(") da piu' di 30 secondi");
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Try - Catch WriteIniFile\n") + p.t.tmp.file("winvirfree.ini") + ": " + why))
            << told[0].toStdString();
        EXPECT_TRUE(platform::text::fromDisk(p.t.tmp.read("VIREO.LOG")).contains(why));
    }
}

// A scheduler's TELEFONA run after a run killed while the controller was being cleared: the notice of that kill goes
// to the event log, the run downloads (no site here) and ends by itself; the next start with a user shows it once.
TEST(FailureNotices, TelefonaAfterAKilledClearEndsByItselfAndTheNextStartShowsTheNotice) {
    support::RunningProgram next;
    const support::TempWorkFolder& folder = next.t.tmp;
    support::writeKnownVersionSettings(folder);
    const QString path = folder.path();
    // What a download leaves in its change once the controller is told to clear.
    const QString notice = QStringLiteral(
        "ATTENZIONE!!! Programma interrotto durante l'azzeramento della centralina: i rifornimenti scaricati sono "
        "conservati e le giacenze aggiornate.");
    ASSERT_EQ(support::runKilledAt(path, 1000,
                                   [&path, &notice] {
                                       platform::ChangeJournal journal(path, QStringLiteral("Acquisizione"));
                                       if (journal.begin().ok() && journal.decide(notice).ok()) ::raise(SIGKILL);
                                   }),
              support::CrashRun::Killed);

    // With the box waiting for nobody the run would never end: the limit only bounds a broken run.
    const auto run = support::runUnattended(folder, QStringLiteral("TELEFONA"), 120000);
    ASSERT_TRUE(run.ended) << "winvirfree TELEFONA did not end by itself; stderr: " << run.standardError.constData();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(platform::text::fromDisk(folder.read("VIREO.LOG")).contains(notice));
    ASSERT_TRUE(folder.exists(QLatin1String(shell::kLeftNoticesFile)));

    next.start();
    next.main().show();
    const QStringList shown = next.t.dialogs.texts().filter(QStringLiteral("azzeramento della centralina"));
    ASSERT_EQ(shown.size(), 1) << next.t.dialogs.texts().join("\n").toStdString();
    EXPECT_TRUE(shown[0].contains(notice)) << shown[0].toStdString();
    EXPECT_FALSE(folder.exists(QLatin1String(shell::kLeftNoticesFile)));
}
