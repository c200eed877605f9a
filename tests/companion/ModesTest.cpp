// "vironline AGGDATA", "vironline COMANDO <command>" and "vironline SCARICO" as other programs start them: a separate process without a
// display, in a folder whose vironline.ini names the fake service's hosts and seeds. Each queues its command (or
// nothing), or downloads, and ends by itself.
#include "CompanionFixture.h"
#include "HttpServer.h"
#include "OnlineLineBuilder.h"
#include "PlantedFifos.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "TestCertificate.h"

#include "companion/StartupFiles.h"
#include "online/OnlineCsvExport.h"
#include "platform/IniFile.h"
#include "platform/TextFile.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QProcessEnvironment>
#include <QtTest/QSignalSpy>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>

using support::CompanionFixture;
using Fake = peers::FakeOnlineService;

namespace {

struct Modes : CompanionFixture {
    void SetUp() override {
        CompanionFixture::SetUp();
        service.setPage("/vol/inviaComandoModem.asp", "*VR*1CmdInsOk");
        writeSettings("\r\n[Hosts]\r\nOnlineService=" + hosts[0].toLatin1() + "\r\nOnlineServiceModel2=" +
                      hosts[1].toLatin1() + "\r\nOnlineServiceModel3=" + hosts[2].toLatin1() + "\r\nTeskService=" +
                      hosts[3].toLatin1() + "\r\nMakerWeb=" + hosts[0].toLatin1() + "\r\n[Online]\r\nSeeds=" +
                      QByteArray(1, char(kSeedA)) + char(kSeedB) + char(kSeedC) + "\r\n");
    }
    // Runs the program and returns the commands the service received. `inChild` runs in the program's process just
    // before it starts (a limit of its own, say).
    QStringList run(const QStringList& arguments, const std::function<void()>& inChild = {}) {
        service.clearCalls();
        QProcess program;
        if (inChild) program.setChildProcessModifier(inChild);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(env);
        program.setWorkingDirectory(ts.tmp.path());
        QSignalSpy finished(&program, &QProcess::finished);
        program.start(QStringLiteral(WVF_VIRONLINE), arguments);
        const bool ended = finished.wait(60000);
        if (!ended) program.kill();
        EXPECT_TRUE(ended) << "still running; stderr: " << program.readAllStandardError().constData();
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        QStringList commands;
        for (const auto& call : service.callsTo("/vol/inviaComandoModem.asp")) {
            EXPECT_TRUE(call.checkValid);
            EXPECT_EQ(call.query("codiceMacchina"), "123400");
            commands << call.query("comando");
            // On the wire as the command is written: "/" and letters unencoded, signed over these very bytes.
            EXPECT_TRUE(call.target.contains("&comando=" + call.query("comando").toLatin1() + "&seckey="))
                << call.target.constData();
        }
        return commands;
    }
};

}  // namespace

TEST_F(Modes, UnattendedCommandsAreQueuedAndTheProgramEnds) {
    EXPECT_EQ(run({"AGGDATA"}), QStringList({"/D"}));
    EXPECT_EQ(service.loginCount(), 2);  // the start's two connections
    EXPECT_EQ(run({"comando", "AD1234"}), QStringList({"/AD1234"}));
    EXPECT_EQ(run({"COMANDO", "AD12345"}), QStringList());
    EXPECT_EQ(run({"COMANDO", "ad12"}), QStringList());
    EXPECT_EQ(run({"COMANDO", "xAR12"}), QStringList({"/xAR12"}));
    EXPECT_FALSE(ts.tmp.exists("cmderr.txt"));
    const QByteArray log = ts.tmp.read("VIREO.LOG");
    EXPECT_TRUE(log.contains(" (VOL) ---->/xAR12 {")) << log.constData();
    EXPECT_TRUE(service.problems().isEmpty()) << service.problems().toStdString();
}

// The mode is chosen by the argument's first seven characters, and so is the rule that holds every box: a journal
// the start refuses (planted by another account) is told in the notices, and the job still runs and ends.
TEST_F(Modes, ModesNamedByTheirFirstSevenCharactersHoldEveryBox) {
    for (const auto& [arguments, command] : {std::pair{QStringList{"AGGDATA2"}, QStringLiteral("/D")},
                                             {QStringList{"Comando1", "AD1234"}, QStringLiteral("/AD1234")}}) {
        SCOPED_TRACE(arguments.join(' ').toStdString());
        const QByteArray jnl = "wvfchange-999999-" + QByteArray::number(arguments.size()) + ".jnl";
        ts.tmp.write(jnl, "C\tprova\nA\t1\t0\t../fuori.txt\t1\t1\n");
        EXPECT_EQ(run(arguments), QStringList{command});
        EXPECT_TRUE(ts.tmp.exists(jnl + ".rifiutato"));
        EXPECT_TRUE(ts.tmp.read("avvisi.txt").contains(jnl)) << ts.tmp.read("avvisi.txt").constData();
    }
}

TEST_F(Modes, UnattendedDownloadFillsTheArchiveAndTheCsvAndEnds) {
    peers::RefuellingExport exportPage;
    exportPage.installation = QStringLiteral("1234");
    for (int id : {41, 42}) {
        auto r = support::OnlineLineBuilder::workedExample();
        r.recordId = QByteArray::number(id).rightJustified(8, '0');
        exportPage.add(r.standardLine());
    }
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    // Left without zuboxKDX: the run writes every other key and leaves that one as the file has it.
    EXPECT_EQ(run({"scarico"}), QStringList());
    EXPECT_EQ(exportPage.askedIds(), QStringList{"0"});
    // The program runs on the real clock, two years or more after the record: the service's time stands in.
    const QByteArray archiveLine = "0107,0042,123456,01,0050.00,10,30,20240115,032\r\n";
    EXPECT_EQ(ts.tmp.read("VIREO.SAV"), archiveLine + archiveLine);
    EXPECT_EQ(ts.tmp.read("VIREO.CSV").count('\n'), 2);
    EXPECT_FALSE(ts.tmp.exists("rifoonline.dat"));
    const QByteArray report = ts.tmp.read("repscar.txt");
    EXPECT_TRUE(report.startsWith("Acquisizioni dati. Codice macchina:1234\r\n")) << report.constData();
    EXPECT_TRUE(report.contains("Acquisizione dati ultimata. Rifornimenti acquisiti:2")) << report.constData();
    platform::IniFile ini(ts.tmp.file("vironline.ini"));
    ASSERT_TRUE(ini.load().ok());
    EXPECT_EQ(ini.readString("Data", "UltimoID"), "00000042");
    EXPECT_EQ(ini.readString("Data", "URL"), hosts[0] + "/vol/");
    EXPECT_FALSE(ts.tmp.read("vironline.ini").contains("zuboxKDX"));
    EXPECT_TRUE(service.problems().isEmpty()) << service.problems().toStdString();
}

// A file-size limit that stops the archive's write part way: the run is not killed by the system's signal but fails
// the write, takes the page back and ends by itself, the file and the system's reason left for the next start.
TEST_F(Modes, AnUnattendedDownloadPastTheFileSizeLimitIsToldAndEnds) {
    peers::RefuellingExport exportPage;
    exportPage.installation = QStringLiteral("1234");
    exportPage.add(support::OnlineLineBuilder::workedExample().standardLine());
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    const QByteArray big(64 * 1024, 'x');
    ts.tmp.write("VIREO.SAV", big);
    run({"scarico"}, [limit = rlim_t(big.size() + 20)] {
        std::signal(SIGXFSZ, SIG_DFL);  // as a scheduler starts it, whatever this test process ignores
        rlimit small{limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &small);
    });
    EXPECT_EQ(ts.tmp.read("VIREO.SAV"), big);
    const QString left = platform::text::fromDisk(ts.tmp.read("avvisi.txt"));
    EXPECT_TRUE(left.contains("VIREO.SAV") && left.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << left.toStdString();
    platform::IniFile ini(ts.tmp.file("vironline.ini"));
    ASSERT_TRUE(ini.load().ok());
    EXPECT_NE(ini.readString("Data", "UltimoID"), "00001234");  // the page comes again
}

TEST_F(Modes, AFailedLoginOrAClosedSessionIsLoggedAndTheRunStillEnds) {
    // Nobody is at the window to close a box: each mode ends by itself and the failure is in the event log.
    const struct {
        QStringList arguments;
        Fake::Fault fault;
        Fake::Scope scope;
        const char* logged;
    } cases[] = {
        {{"SCARICO"}, Fake::Fault::Drop, Fake::Scope::Login, "Connessione a internet fallita"},
        {{"AGGDATA"}, Fake::Fault::Drop, Fake::Scope::Login, "Connessione a internet fallita"},
        {{"COMANDO", "AD1234"}, Fake::Fault::Drop, Fake::Scope::Login, "Connessione a internet fallita"},
        {{"SCARICO"}, Fake::Fault::SessionClosed, Fake::Scope::Signed, "Session Closed!"},
        {{"AGGDATA"}, Fake::Fault::SessionClosed, Fake::Scope::Signed, "Session Closed!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.first().toStdString() + " " + c.logged);
        QFile::remove(ts.tmp.file("VIREO.LOG"));
        service.clearFaults();
        service.failNext(c.fault, 100, c.scope);
        run(c.arguments);
        EXPECT_TRUE(ts.tmp.read("VIREO.LOG").contains(c.logged));
    }
    service.clearFaults();
}

TEST_F(Modes, AnUntrustedCertificateIsInTheLogWithItsReason) {
    const auto stranger = support::TestCertificate::make(ts.tmp, QStringLiteral("stranger"));
    if (!stranger) GTEST_SKIP() << "the openssl command cannot make a test certificate here";
    peers::HttpServer impostor;
    ASSERT_TRUE(impostor.listenTls(stranger->certificate, stranger->key));
    const QByteArray host = impostor.baseUrl().toLatin1();
    writeSettings("\r\n[Hosts]\r\nOnlineService=" + host + "\r\nOnlineServiceModel2=" + host +
                  "\r\nOnlineServiceModel3=" + host + "\r\nTeskService=" + host + "\r\nMakerWeb=" + host + "\r\n");
    EXPECT_EQ(run({"COMANDO", "AD1234"}), QStringList());
    const QByteArray log = ts.tmp.read("VIREO.LOG").replace("\r\n", "\n");
    // The request's own line and the notices of the run, each with the reason.
    EXPECT_TRUE(log.contains(" (VOL) HTTP " + host + "/vol/host.asp: SSL certificate problem")) << log.constData();
    EXPECT_TRUE(log.contains(" (VOL) HOST ERROR:\nSSL certificate problem")) << log.constData();
    EXPECT_TRUE(log.contains("vireo-on-line\nSSL certificate problem")) << log.constData();  // message 67
    EXPECT_TRUE(impostor.requests().isEmpty());
    EXPECT_TRUE(ts.tmp.exists("cmderr.txt"));
}

// vironline.ini holds the proxy password: an installation shared by several accounts gives it to their group,
// and a run keeps it so.
TEST_F(Modes, ASettingsFileSharedWithAGroupStaysShared) {
    const QByteArray ini = QFile::encodeName(ts.tmp.file("vironline.ini"));
    ASSERT_EQ(::chmod(ini.constData(), 0660), 0);
    const gid_t group = ::geteuid() == 0 ? 65534 : ::getegid();  // only root can give the file to another group
    ASSERT_EQ(::chown(ini.constData(), uid_t(-1), group), 0);
    peers::RefuellingExport exportPage;
    exportPage.installation = QStringLiteral("1234");
    exportPage.add(support::OnlineLineBuilder::workedExample().standardLine());
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    EXPECT_EQ(run({"scarico"}), QStringList());
    struct stat st {};
    ASSERT_EQ(::stat(ini.constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_TRUE(ts.tmp.read("vironline.ini").contains("\r\nUltimoID=")) << "the run wrote its settings";
}

// The boxes an unattended run meets, a message file that cannot be written or an archive file that cannot be
// opened: each mode ends by itself, what the box would have said waits in the notices file (once a run), and the
// next start with a user shows it once.
TEST_F(Modes, TheBoxesOfAnUnattendedRunWaitInTheNoticesForTheNextStart) {
    const QString notOpened = QStringLiteral("Impossibile aprire un file di scarico dati!");
    ASSERT_TRUE(QDir(ts.tmp.path()).mkdir("italiano.vol"));
    // The file and the system's reason, as every write failure is told.
    const QString notWritten = QStringLiteral("Impossibile scrivere il file dei messaggi\n") + ts.tmp.folder().find("italiano.vol") +
                               ": " + QString::fromLocal8Bit(std::strerror(EISDIR));
    run({"AGGDATA"});
    run({"comando", "AD1234"});
    ASSERT_TRUE(QDir(ts.tmp.path()).rmdir("italiano.vol"));
    ASSERT_TRUE(QDir(ts.tmp.path()).mkdir("VIREO.DAT"));
    peers::RefuellingExport exportPage;
    exportPage.installation = QStringLiteral("1234");
    exportPage.add(support::OnlineLineBuilder::workedExample().standardLine());
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    run({"scarico"});
    EXPECT_FALSE(ts.tmp.exists("VIREO.SAV"));

    const QStringList left = platform::text::fromDisk(ts.tmp.read("avvisi.txt")).split(QStringLiteral("\n\n"));
    for (const auto& [mode, told] : {std::pair{"AGGDATA", notWritten}, {"COMANDO", notWritten}, {"SCARICO", notOpened}}) {
        const QStringList own = left.filter(QStringLiteral(" - %1:\n").arg(QLatin1String(mode)));
        EXPECT_EQ(own.filter(told).size(), 1) << mode << "\n" << left.join("\n\n").toStdString();
    }

    start();
    const QStringList shown = ts.dialogs.texts().filter(QStringLiteral("Avvisi delle esecuzioni automatiche"));
    ASSERT_EQ(shown.size(), 1) << ts.dialogs.texts().join("\n---\n").toStdString();
    EXPECT_EQ(shown[0].count(notWritten), 2) << shown[0].toStdString();
    EXPECT_EQ(shown[0].count(notOpened), 1) << shown[0].toStdString();
    EXPECT_FALSE(ts.tmp.exists("avvisi.txt"));
}

// rifoonline.dat keeps the bound its export reads within, in a run nobody attends too. A page that just fits is stored
// (the file then exactly at its bound); the next, which would pass it, is stored nowhere, waits in the notices once,
// and the run ends. Once the export (kept from VIREO.CSV at first, a folder at its name) has emptied the file, the
// service sends that page again: every record once in VIREO.CSV.
TEST_F(Modes, AnUnattendedDownloadStopsAtTheRepliesFileBoundAndLosesNoRecord) {
    peers::RefuellingExport exportPage;
    exportPage.installation = QStringLiteral("1234");
    auto first = support::OnlineLineBuilder::workedExample();
    first.recordId = "00000041";
    exportPage.add(first.standardLine());
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    const QByteArray page = exportPage.header + "\n" + first.standardLine() + "\n";
    // An earlier record, then blank lines the export passes over, up to room for the page and no more.
    auto earlier = first;
    earlier.recordId = "00000007";
    earlier.vehicle = 77;
    const QByteArray head = earlier.standardLine() + "\r\n";
    const qint64 bound = online::OnlineCsvExport::kLargestInput;
    const QByteArray planted = head + QByteArray(qsizetype(bound - page.size()) - head.size() - 2, ' ') + "\r\n";
    ts.tmp.write("rifoonline.dat", planted);
    ASSERT_TRUE(QDir(ts.tmp.path()).mkdir("VIREO.CSV"));
    const auto refusals = [this, bound] {
        return platform::text::fromDisk(ts.tmp.read("avvisi.txt")).split(QStringLiteral("\n\n")).filter(QString::number(bound));
    };

    run({"scarico"});
    EXPECT_TRUE(ts.tmp.read("rifoonline.dat") == planted + page);
    EXPECT_TRUE(refusals().isEmpty());
    auto second = first;
    second.recordId = "00000042";
    exportPage.add(second.standardLine());
    run({"scarico"});
    EXPECT_TRUE(ts.tmp.read("rifoonline.dat") == planted + page);
    ASSERT_EQ(refusals().size(), 1);
    EXPECT_TRUE(refusals().first().contains(" - SCARICO:\n") &&
                refusals().first().contains(ts.tmp.file("rifoonline.dat") + ": " + QString::number(bound) + " byte"))
        << refusals().first().toStdString();
    const QByteArray archiveLine = "0107,0042,123456,01,0050.00,10,30,20240115,032\r\n";
    EXPECT_EQ(ts.tmp.read("VIREO.SAV"), archiveLine);

    ASSERT_TRUE(QDir(ts.tmp.path()).rmdir("VIREO.CSV"));
    run({"scarico"});  // the file still full: the page refused again, then the file exported
    EXPECT_FALSE(ts.tmp.exists("rifoonline.dat"));
    run({"scarico"});
    const QByteArray csv = ts.tmp.read("VIREO.CSV");
    EXPECT_EQ(csv.count('\n'), 3) << csv.constData();
    EXPECT_EQ(csv.count(";0077;"), 1) << csv.constData();
    EXPECT_EQ(ts.tmp.read("VIREO.SAV"), archiveLine + archiveLine);
    EXPECT_EQ(exportPage.askedIds(), QStringList({"0", "00000041", "00000041", "00000041"}));
}

// Starting totals larger than any the companion writes (a sparse 2 GiB totiniziali.txt another account planted): the
// unattended download refuses them unread and goes on to its end; the notices tell it once, with the length, the
// bound and the export that waits, and the stored replies stay for it.
TEST_F(Modes, StartingTotalsPastTheirBoundAreToldOnceAndTheRunGoesOn) {
    constexpr qint64 kPlanted = qint64(2) << 30;
    ts.tmp.write("totiniziali.txt", "");
    ASSERT_EQ(::truncate(QFile::encodeName(ts.tmp.file("totiniziali.txt")).constData(), off_t(kPlanted)), 0);
    peers::RefuellingExport exportPage;
    exportPage.installation = QStringLiteral("1234");
    exportPage.add(support::OnlineLineBuilder::workedExample().standardLine());
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    run({"scarico"});
    const QString notices = platform::text::fromDisk(ts.tmp.read("avvisi.txt"));
    const QString refusal = QStringLiteral("totiniziali.txt: file troppo grande (%1 byte, al massimo %2), non letto")
                                .arg(kPlanted)
                                .arg(companion::PumpStartTotals::kLargestFile);
    EXPECT_EQ(notices.count(refusal), 1) << notices.toStdString();
    EXPECT_EQ(notices.count("totiniziali.txt"), 1) << notices.toStdString();
    EXPECT_TRUE(notices.contains("rifoonline.dat conservato")) << notices.toStdString();
    EXPECT_TRUE(ts.tmp.exists("VIREO.SAV")) << "the download stored its records";
    EXPECT_TRUE(ts.tmp.exists("rifoonline.dat")) << "kept for the export";
    EXPECT_EQ(QFileInfo(ts.tmp.file("totiniziali.txt")).size(), kPlanted);
}

// A pipe that another account of the group put at a name the companion's start opens would hold the start until
// someone writes to it. Attended (the window's show step) or not (a download as the main program starts it, a
// process of its own), the start opens none of them waiting and ends by itself.
TEST_F(Modes, APipeAtANameTheStartOpensHoldsNoRun) {
    const QStringList names = {"virdesk.def",   "vol.def",         "totiniziali.txt", "cistmobili.txt", "scartaPompe.txt",
                               "lasthost.txt",  "linguadefvol.txt", "italiano.vol",   "rifoonline.txt", "avvisi.txt"};
    QFile::remove(ts.tmp.file("vol.def"));
    const support::PlantedFifos fifos(ts.tmp.path(), names, 20000);
    EXPECT_EQ(run({"scarico"}), QStringList());
    EXPECT_FALSE(fifos.released()) << "the unattended start waited on a pipe";
    start();
    EXPECT_FALSE(fifos.released()) << "the attended start waited on a pipe";
}

