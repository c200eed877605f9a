// The main window hands the online work over to the companion program: which words it starts it with, that it
// waits for it with every window held, and the whole hand-over with the real VirOnLine against the fake service.
#include "platform/Clock.h"

#include "FakeOnlineService.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "RunningProgram.h"

#include <QtCore/QFile>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

// A stand-in companion: it writes the words it was started with, then waits (at most 30 s) for the file "go".
const QByteArray kRecordingCompanion =
    "#!/bin/sh\n"
    "echo \"[$*]\" > companion-args.txt\n"
    "n=0\n"
    "while [ ! -e go ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n";

void installCompanion(const support::TempWorkFolder& tmp, const QString& name) {
    tmp.write(name, kRecordingCompanion);
    QFile::setPermissions(tmp.file(name), QFile::permissions(tmp.file(name)) | QFileDevice::ExeOwner);
}

}  // namespace

TEST(CompanionStart, TheButtonsStartTheCompanionWithTheWordsOfUserAndEdition) {
    const struct {
        const char* name;
        const char* button;
        const char* userLevel;
        const char* userVireoOnLine;
        const char* caption;  // of the online download button
        const char* args;     // what the companion got; "<none>" when it was not started
    } cases[] = {
        {"user kept out of the window", "SpeedButtonVireoOnLine", "USER", "NO", "", "[SCARICO]"},
        {"user let in", "SpeedButtonVireoOnLine", "USER", "SI", "", "[]"},
        {"administrator", "SpeedButtonVireoOnLine", "ADMIN", "NO", "", "[]"},
        {"Fluvexa, user kept out", "SpeedButtonOrsaPumpsDownload", "USER", "NO", "Fluvexa Online", "[SCARICO]"},
        {"Fluvexa, user let in", "SpeedButtonOrsaPumpsDownload", "USER", "SI", "Fluvexa Online", "[FLUVEX]"},
        {"Fluvexa, administrator", "SpeedButtonOrsaPumpsDownload", "ADMIN", "NO", "Fluvexa Online", "[FLUVEX]"},
        {"another caption", "SpeedButtonOrsaPumpsDownload", "ADMIN", "NO", "Scarico dati da internet", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        p.start();
        installCompanion(p.t.tmp, "VIRONLINE.EXE");  // any case, with or without ".exe"
        p.t.tmp.write("go", {});
        p.ctx.state().userLevel = c.userLevel;
        p.ctx.settings().userVireoOnLine = c.userVireoOnLine;
        p.find<QAbstractButton>("SpeedButtonOrsaPumpsDownload")->setText(c.caption);
        p.click(c.button);
        EXPECT_EQ(p.t.tmp.exists("companion-args.txt") ? p.t.tmp.read("companion-args.txt").trimmed() : "<none>",
                  QByteArray(c.args));
    }
}

// Without a valid installation code the Fluvexa button downloads nothing and stays usable: the companion starts
// from it at every click.
TEST(CompanionStart, FluvexaOnlineWithoutACodeStartsTheCompanionEveryTime) {
    for (const char* code : {"0000", "ab"}) {
        SCOPED_TRACE(code);
        support::RunningProgram p;
        p.start();
        installCompanion(p.t.tmp, "VIRONLINE.EXE");
        p.t.tmp.write("go", {});
        p.find<QLineEdit>("EditFluvexCM")->setText(QString::fromLatin1(code));
        auto* button = p.find<QAbstractButton>("SpeedButtonOrsaPumpsDownload");
        button->setText(QStringLiteral("Fluvexa Online"));
        for (int click = 1; click <= 2; ++click) {
            SCOPED_TRACE(click);
            QFile::remove(p.t.tmp.file("companion-args.txt"));
            p.click("SpeedButtonOrsaPumpsDownload");
            EXPECT_EQ(p.t.tmp.exists("companion-args.txt") ? p.t.tmp.read("companion-args.txt").trimmed() : "<none>",
                      QByteArray("[FLUVEX]"));
            EXPECT_TRUE(button->isEnabled());
        }
        EXPECT_FALSE(p.t.tmp.exists("rifoonline.txt"));  // nothing was asked of the service
    }
}

TEST(CompanionStart, WaitsForTheCompanionWithTheWindowsAndTheCheckTimerHeld) {
    support::RunningProgram p;
    p.start();
    installCompanion(p.t.tmp, "vironline");
    auto* timer = p.main().findChild<platform::Timer*>(QStringLiteral("TimerCheckEvent"));
    ASSERT_TRUE(timer && timer->isActive());
    bool windowEnabled = true;
    bool ticking = true;
    // Runs in the wait's event loop, while the companion waits for "go".
    QTimer::singleShot(0, [&] {
        windowEnabled = p.main().isEnabled();
        ticking = timer->isActive();
        p.t.tmp.write("go", {});
    });
    p.click("SpeedButtonVireoOnLine");
    EXPECT_TRUE(p.t.tmp.exists("companion-args.txt"));  // the click returned only after the companion ended
    EXPECT_FALSE(windowEnabled);
    EXPECT_FALSE(ticking);
    EXPECT_TRUE(p.main().isEnabled());
    EXPECT_TRUE(timer->isActive());
}

TEST(CompanionStart, NoCompanionFileTellsSoAndStartsNothing) {
    support::RunningProgram p;
    p.start();
    p.t.dialogs.clear();
    p.click("SpeedButtonVireoOnLine");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList{p.ctx.messages().text(119)});
}

// winvirfree's button starts the built VirOnLine for a restricted user: its unattended download against the fake
// service, then its CSV export; the main program finds the records in its files when the companion has ended.
TEST(CompanionStart, TheRealCompanionDownloadsForTheMainProgram) {
    peers::FakeOnlineService service;
    ASSERT_TRUE(service.listen());
    QStringList hosts{service.host()};
    for (int i = 1; i < 4; ++i) hosts << service.addHost();
    ASSERT_FALSE(hosts.contains(QString()));
    service.setSeeds({'c', 'o', '9'});
    service.addAccount("1234");
    service.setUnsignedPage(QStringLiteral("/manutenzione.txt"), QByteArray());
    service.servePlantHosts({{QStringLiteral("1234"), hosts[0]}});
    peers::RefuellingExport exportPage;
    exportPage.installation = QStringLiteral("1234");
    exportPage.add(support::OnlineLineBuilder::workedExample().standardLine());
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());

    support::RunningProgram p;
    p.t.tmp.write("us.lmt", "mario\r\n");  // the logged-on user is restricted; UserVireoOnLine stays "NO"
    p.t.tmp.write("winvirfree.exe", {});   // the companion checks that it runs in the main program's folder
    p.t.tmp.write("vol.def", "1234\r\n");  // the installation's code, which the companion takes at its start
    p.t.tmp.write("vironline.ini", "[Data]\r\nCodMac=1234\r\n[Hosts]\r\nOnlineService=" + hosts[0].toLatin1() +
                                       "\r\nOnlineServiceModel2=" + hosts[1].toLatin1() + "\r\nOnlineServiceModel3=" +
                                       hosts[2].toLatin1() + "\r\nTeskService=" + hosts[3].toLatin1() +
                                       "\r\nMakerWeb=" + hosts[0].toLatin1() + "\r\n[Online]\r\nSeeds=co9\r\n");
    ASSERT_TRUE(QFile::link(QStringLiteral(WVF_VIRONLINE), p.t.tmp.file("vironline")));
    p.start();
    ASSERT_EQ(p.ctx.state().userLevel, "USER");
    p.click("SpeedButtonVireoOnLine");

    // Run on the real clock, two years or more after the record: the service's time stands in for its own.
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), "0107,0042,123456,01,0050.00,10,30,20240115,032\r\n");
    const QByteArray csv = p.t.tmp.exists("VIREO.CSV") ? p.t.tmp.read("VIREO.CSV") : QByteArray();
    EXPECT_TRUE(csv.startsWith("01;0000000;01;01;15/01/2024;09:45;0107;0042;")) << csv.constData();
    EXPECT_TRUE(p.t.tmp.read("repscar.txt").contains("Rifornimenti acquisiti:1"));
    EXPECT_EQ(exportPage.askedIds(), QStringList{"0"});
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
}
