// winvirfree's unattended modes as a scheduler starts them (a separate process without a display) in the situations
// that used to hold such a run on a box nobody would ever close: the same account's window already open, a temporary
// folder that cannot be made, the first start of a new version, no settings file, an archive file that cannot be
// opened. Each run ends by itself, its text is in VIREO.LOG and in the notices file, and the next start with a user
// shows each run's notice once.
#include "platform/TextFile.h"

#include "CloudRun.h"
#include "ControllerSim.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "RunningProgram.h"
#include "UnattendedRun.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

const QStringList kModes = {"TELEFONA", "SCARICO", "SONDE", "NOFORM"};

// The account's replies that switch the cloud start's downloads off, and those that leave only the cloud download
// on, with one record in its reply.
const QByteArray kCloudQueriesOff = "10203\nPPU;0\nDPU;0\nBFM;0\n";
const QByteArray kCloudDownloadOnly = "10203\nPPU;0\nBFM;0\n";
const QByteArray kCloudRecord = "12100\n57,0,3,0,0,2024,3,7,14,5,123,45,67890,,,1205,2\n";

// A working folder of the cloud-box edition, whose every mode ends by itself against the fake service and its cloud
// box, and the next start with a user over the same folder.
struct ScheduledStation : CloudPeers {
    support::RunningProgram next;

    ScheduledStation() {
        service.addAccount("0042");
        box.setReply("10203", kCloudQueriesOff);
    }
    const support::TempWorkFolder& folder() const { return next.t.tmp; }
    void writeSettings(const QByteArray& dataExtra = {}) {
        writeCloudSettings(folder(), service, box, "0042", {}, dataExtra);
    }
    QString log() const { return folder().exists("VIREO.LOG") ? platform::text::fromDisk(folder().read("VIREO.LOG")) : QString(); }
    QString notices() const {
        return folder().exists("avvisi.txt") ? platform::text::fromDisk(folder().read("avvisi.txt")) : QString();
    }

    // `mode` as a scheduler starts it: it must end by itself, and leave in the notices file one notice holding `told`.
    void run(const QString& mode, const QString& told,
             const std::function<void(QProcessEnvironment&)>& adjust = {}) {
        SCOPED_TRACE(mode.toStdString());
        const auto r = support::runUnattended(folder(), mode, 120000, adjust);
        ASSERT_TRUE(r.ended) << mode.toStdString() << " did not end by itself; stderr: " << r.standardError.constData()
                             << "\nVIREO.LOG:\n" << log().toStdString();
        EXPECT_EQ(r.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(log().contains(told)) << log().toStdString();
        const QStringList own = notices().split(QStringLiteral("\n\n")).filter(QStringLiteral(" - ") + mode + QStringLiteral(":\n"));
        EXPECT_EQ(own.filter(told).size(), 1) << notices().toStdString();
    }

    // The next start with a user shows every notice of `modes` in one box, once, and the notices file is gone.
    void expectShownOnce(const QString& told, const QStringList& modes) {
        next.start();
        next.main().show();
        const QStringList boxes = next.t.dialogs.texts().filter(QStringLiteral("Avvisi delle esecuzioni automatiche"));
        ASSERT_EQ(boxes.size(), 1) << next.t.dialogs.texts().join("\n---\n").toStdString();
        for (const QString& mode : modes)
            EXPECT_EQ(boxes[0].count(QStringLiteral(" - ") + mode + QStringLiteral(":\n")), 1) << boxes[0].toStdString();
        EXPECT_GE(boxes[0].count(told), modes.size()) << boxes[0].toStdString();
        EXPECT_FALSE(folder().exists("avvisi.txt"));
    }
};

}  // namespace

// Another run of the program in this account holds its window open: every scheduled run is refused, says so and
// ends at once, instead of waiting for an OK while it keeps every later run out.
TEST(UnattendedBoxes, TheAccountsWindowOpenRefusesEachRunWhichEndsAndLeavesTheNotice) {
    ScheduledStation s;
    support::writeKnownVersionSettings(s.folder(), "LocalTmpFiles=" + (s.folder().path() + "/tmp/").toUtf8() + "\r\n");
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("TMPDIR", s.folder().path());
    env.remove("XDG_RUNTIME_DIR");
    env.insert("XDG_CONFIG_HOME", s.folder().file("config"));
    env.insert("XDG_CACHE_HOME", s.folder().file("cache"));
    first.setProcessEnvironment(env);
    first.setWorkingDirectory(s.folder().path());
    first.start(QStringLiteral(WVF_WINVIRFREE), {});
    // The window is up once its start is logged.
    ASSERT_TRUE(QTest::qWaitFor([&s] { return s.log().contains("Start program:"); }, 60000)) << s.log().toStdString();

    const QString refused = QStringLiteral("Application is running. Close application in TaskManager");
    for (const QString& mode : kModes) s.run(mode, refused);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished();
    s.expectShownOnce(refused, kModes);
}

// The temporary folder cannot be made: the run goes on in the working folder, as the box says, and ends by itself.
TEST(UnattendedBoxes, ATemporaryFolderThatCannotBeMadeIsToldAndTheRunGoesOn) {
    ScheduledStation s;
    s.folder().write("blocked", "a file where the folder would go");
    const QString told = QStringLiteral("Temporary folder error! courrent folder set");
    for (const QString& mode : kModes) {
        s.writeSettings("LocalTmpFiles=" + (s.folder().path() + "/blocked/tmp/").toUtf8() + "\r\n");
        s.run(mode, told);
        EXPECT_TRUE(s.log().contains(QStringLiteral("End program:")));
    }
    EXPECT_EQ(s.box.commandsOf("13000").size(), 1);  // SONDE went on to the probe levels
    s.expectShownOnce(told, kModes);
}

// The first start of a new version, with an older version recorded or with no settings file at all: the run does
// its version handling (the language overrides go, the version is recorded) and ends without its job.
TEST(UnattendedBoxes, TheFirstStartOfANewVersionDoesItsVersionHandlingAndEnds) {
    const QString told = QStringLiteral("PRIMA ESECUZIONE DI QUESTA NUOVA VERSIONE DEL PROGRAMMA:");
    for (const bool withSettings : {true, false}) {
        SCOPED_TRACE(withSettings ? "older version" : "no settings file");
        ScheduledStation s;
        for (const QString& mode : kModes) {
            QFile::remove(s.folder().file("winvirfree.ini"));
            if (withSettings) s.folder().write("winvirfree.ini", "[Data]\r\nCurrentVertion=01.14.00\r\nfluvexCM=0042\r\n");
            // The override of an earlier version (a first installation has none).
            if (withSettings) s.folder().write("linguadef.txt", "override");
            s.run(mode, told);
            EXPECT_FALSE(s.folder().exists("linguadef.txt"));
            EXPECT_TRUE(s.folder().read("winvirfree.ini").contains(QByteArray("CurrentVertion=") + shell::ProgramSettings::kVersion));
            EXPECT_TRUE(s.log().contains(mode + QStringLiteral(": non eseguito")));
        }
        EXPECT_TRUE(s.exportPage.askedIds().isEmpty());  // no job ran
        s.expectShownOnce(told, kModes);
    }
}

// An archive file that cannot be opened (VIREO.DAT a folder): each mode's download stores nothing, leaves the source
// its records, says so in the notices file and ends.
TEST(UnattendedBoxes, AnArchiveFileThatCannotBeOpenedIsToldAndTheRunEnds) {
    ScheduledStation s;
    ASSERT_TRUE(QDir(s.folder().path()).mkdir("VIREO.DAT"));
    peers::ControllerSim site;
    ASSERT_TRUE(site.isValid());
    peers::ControllerSim::Record r;
    r.year = 24, r.month = 12, r.day = 12, r.hour = 8, r.minute = 30, r.km = 1000, r.pump = 1, r.vehicle = 7, r.pulses = 1234;
    site.addRecord(r);
    s.folder().write("impianti.txt", (QStringLiteral("Nord").leftJustified(30) + site.tcpConnectionString().leftJustified(30)).toLatin1() + "\r\n");
    auto line = support::OnlineLineBuilder::workedExample();
    line.kindByte = 0x10;
    s.exportPage.add(line.standardLine());

    const QString told = QStringLiteral("Impossibile aprire un file di scarico dati!");
    for (const QString& mode : kModes) {
        s.writeSettings();
        const bool cloud = mode == QLatin1String("SONDE") || mode == QLatin1String("NOFORM");
        s.box.setReply("10203", cloud ? kCloudDownloadOnly : kCloudQueriesOff);
        s.box.setReply("12003", kCloudRecord);
        s.run(mode, told);
    }
    EXPECT_FALSE(site.wasCleared());
    EXPECT_FALSE(s.folder().exists("VIREO.SAV"));
    s.expectShownOnce(told, kModes);
}
