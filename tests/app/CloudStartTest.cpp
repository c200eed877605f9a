// The cloud start-up of the cloud-box editions on the whole program, against the fake online service and its
// cloud box: the cloud box address from the maker's web host, the account and online-code queries with what their
// replies switch, the export, the modes SONDE and NOFORM, and NOFORM as a scheduler starts it.
#include "app/AppContext.h"
#include "app/TFormComPort.h"
#include "online/OnlineClient.h"
#include "platform/TextFile.h"

#include "CloudRun.h"
#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "RunningProgram.h"
#include "UnattendedRun.h"

#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

const QByteArray kAllOff = "10203\nPPU;0\nDPU;0\nBFM;0\n";

struct CloudStation : CloudPeers {
    support::RunningProgram p;

    CloudStation() {
        for (const char* code : {"0000", "0777", "1234"}) service.addAccount(QString::fromLatin1(code));
        box.setReply("12002", "12100\n");
        box.setReply("12003", "12100\n");
        // A page left by an earlier download, for the export.
        auto line = support::OnlineLineBuilder::workedExample();
        line.kindByte = 0x10;
        p.t.tmp.write("rifoonline.dat", line.standardLine() + "\n");
    }
    // Starts the program in `edition` and shows the main window with `argument`.
    void run(const QString& edition, const QByteArray& data, const QString& argument = {}) {
        p.setArgument(argument);
        p.start("hd=" + edition.toLatin1() + "\r\n" + cloudSettings(service, box, data));
        p.main().show();
    }
    int sent(const char* code) const { return box.commandsOf(QString::fromLatin1(code)).size(); }
};

}  // namespace

TEST(CloudStart, AccountRepliesChooseTheDownloadsAndTheOnlineCode) {
    const struct Case {
        const char* name;
        QByteArray account;  // reply to 10203
        QByteArray code;     // reply to 12007
        bool buttonsHidden;
        int fuelMon, cloud, codeQuery;
        const char* fluvexCM;
        bool onlineDownload;
    } cases[] = {
        {"all three off", kAllOff, "12007\nBFM,0815\n", true, 0, 0, 0, "0000", false},
        {"fuel monitor on", "10203\nDPU;0\nBFM;0\n", "12007\nBFM,0815\n", false, 1, 0, 0, "0000", false},
        {"failed query", "0", "12007\nBFM,0815\n", false, 1, 1, 1, "0815", true},
        {"online code", "10203\nPPU;0\nDPU;0\n", "12007;XX;BFM,0815;YY\n", false, 0, 0, 1, "0815", true},
        {"short code at the end", "10203\nPPU;0\nDPU;0\n", "12007;BFM,08", false, 0, 0, 1, "08", true},
        {"no code in the reply", "10203\nPPU;0\nDPU;0\n", "12007;XX\n", false, 0, 0, 1, "0777", false},
        {"reply of another command", "10203\nPPU;0\nDPU;0\n", "12008;BFM,0815\n", false, 0, 0, 1, "0777", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStation s;
        s.box.setReply("10203", c.account);
        s.box.setReply("12007", c.code);
        s.run("ZUBOX", "AutKey=KEY1\r\nfluvexCM=0777\r\n");
        EXPECT_EQ(s.sent("10203"), 1);
        for (const char* name : {"SpeedButtonStorico", "SpeedButtonUltimiDati", "SpeedButtonAutisti", "SpeedButtonAutomezzi"})
            EXPECT_EQ(s.p.find(name)->isHidden(), c.buttonsHidden) << name;
        EXPECT_FALSE(s.p.find("PanelBottoniPrincipali")->isHidden());
        EXPECT_EQ(s.sent("12002"), c.fuelMon);
        EXPECT_EQ(s.sent("12003"), c.cloud);
        EXPECT_EQ(s.sent("12007"), c.codeQuery);
        EXPECT_EQ(s.p.ctx.settings().fluvexCM, c.fluvexCM);
        EXPECT_EQ(s.p.find<QLineEdit>("EditFluvexCM")->text(), c.fluvexCM);
        EXPECT_EQ(!s.exportPage.askedIds().isEmpty(), c.onlineDownload);
        // The export ran whatever the replies: rifoonline.dat went into VIREO.CSV.
        EXPECT_FALSE(s.p.t.tmp.exists("rifoonline.dat"));
        EXPECT_TRUE(s.p.t.tmp.exists("VIREO.CSV"));
        for (const auto& command : s.box.commands()) EXPECT_TRUE(command.signedOk) << command.code.toStdString();
        EXPECT_TRUE(s.p.find("PanelAttivaZuBox")->isHidden());
        EXPECT_FALSE(s.p.t.end.requested());
    }
}

// The online code comes only from an answer that came whole: one that ended where its connection closed inside its
// last line, or short of the length it announced, is a failed query that is logged and leaves the code in force, and
// no online download runs for a part of a code.
TEST(CloudStart, OnlyAWholeAnswerSetsTheOnlineCode) {
    using Ending = peers::FakeOnlineService::Ending;
    const QByteArray whole = "12007\nBFM,1234\n";
    const struct Case {
        const char* name;
        QByteArray reply;
        Ending ending;
        qsizetype keep;  // the bytes sent of a cut answer
        const char* fluvexCM;
    } cases[] = {
        {"whole, ended by the close after its line end", whole, Ending::CutByClose, whole.size(), "1234"},
        {"whole at its announced length, no last line end", "12007\nBFM,1234", Ending::Whole, 0, "1234"},
        {"cut by the close inside the code", whole, Ending::CutByClose, 12, "0777"},
        {"short of its announced length", whole, Ending::ShortOfLength, 12, "0777"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStation s;
        s.box.setReply("10203", "10203\nPPU;0\nDPU;0\n");
        s.box.setReply("12007", c.reply);
        s.box.setReplyEnding("12007", c.ending, c.keep);
        s.run("ZUBOX", "AutKey=KEY1\r\nfluvexCM=0777\r\n");
        const bool taken = QByteArray(c.fluvexCM) != "0777";
        EXPECT_EQ(s.sent("12007"), 1);
        EXPECT_EQ(s.p.ctx.settings().fluvexCM, c.fluvexCM);
        EXPECT_EQ(s.p.find<QLineEdit>("EditFluvexCM")->text(), c.fluvexCM);
        EXPECT_EQ(s.exportPage.askedIds().isEmpty(), !taken);
        s.p.main().saveSettings();
        EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains(QByteArray("fluvexCM=") + c.fluvexCM + "\r\n"));
        const QString log = platform::text::fromDisk(s.p.t.tmp.read("VIREO.LOG"));
        EXPECT_EQ(log.contains("HTTP " + s.box.hostZubox() + "cli: "), !taken) << log.toStdString();
    }
}

TEST(CloudStart, OnlyACloudHostReplacesTheCloudBoxAddress) {
    const struct Case {
        const char* name;
        bool listed;  // the reply names the fake's other listener, set as the cloud box host
        QByteArray reply;
    } cases[] = {
        {"listed cloud host", true, {}},
        {"failed transfer", false, "0"},
        {"empty", false, ""},
        {"foreign host", false, "http://elsewhere.example/servlet/"},
        {"listed host, other scheme", false, "https://"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStation s;
        const QString other = s.service.addHost();
        ASSERT_FALSE(other.isEmpty());
        const QString expected = "http://" + other + "/servlet/";
        QByteArray reply = c.reply;
        if (c.listed) reply = expected.toLatin1();
        if (reply == "https://") reply = ("https://" + other + "/servlet/").toLatin1();
        s.box.serveHostDiscovery(reply);
        s.box.setReply("10203", kAllOff);
        s.p.setArgument(QString());
        s.p.start("hd=ZUBOX\r\nAutKey=KEY1\r\n" +
                  cloudSettings(s.service, s.box, {}).replace("CloudBox=" + s.service.host().toLatin1(),
                                                              "CloudBox=" + other.toLatin1()));
        const QString before = s.p.ctx.settings().hostZubox;
        s.p.main().show();
        EXPECT_EQ(s.p.ctx.settings().hostZubox, c.listed ? expected : before);
        EXPECT_EQ(s.sent("10203"), 1);  // the account query went to the address in force
        s.p.main().saveSettings();
        EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("HostZubox=" + (c.listed ? expected : before).toLatin1()));
    }
}

// A cloud box address typed with a user and password: with a wrong port, or with a password whose bare '?', '#' or
// '/' makes the address read two ways. The requests fail with the reason before anything is looked up, and no text
// the program writes or shows holds the account's key or a part of that user and password, attended or not.
TEST(CloudStart, AMistypedCloudAddressLeavesNoKeyOrPasswordInAnyText) {
    const struct {
        const char* address;
        const char* refused;
    } cases[] = {
        {"http://anna:Pw0rdX7@127.0.0.1:80a/servlet/", "indirizzo non valido: http://127.0.0.1:80a/servlet/cli"},
        {"http://anna:Pw0rd?k=7X7@127.0.0.1:PORT/servlet/", "indirizzo non valido: http://"},
        // A '#' goes on the wire encoded, as every byte that would break the address: the address reads one way.
        {"http://anna:Pw0rd#X7@127.0.0.1:PORT/servlet/", nullptr},
        {"http://anna:Pw0rd/X7@127.0.0.1:PORT/servlet/", "indirizzo non valido: http://"},
    };
    for (const auto& c : cases) {
        for (const char* argument : {"", "NOFORM"}) {
            SCOPED_TRACE(std::string(c.address) + " " + argument);
            CloudStation s;
            s.box.serveHostDiscovery("");  // the address stays as typed
            s.p.setArgument(QLatin1String(argument));
            QByteArray settings = "hd=ZUBOX\r\nAutKey=KEY1X9\r\n" + cloudSettings(s.service, s.box, {});
            settings.replace("HostZubox=" + s.box.hostZubox().toLatin1(),
                             "HostZubox=" + QByteArray(c.address).replace("PORT", QByteArray::number(s.service.port())));
            s.p.start(settings);
            s.p.main().show();
            const QString log = platform::text::fromDisk(s.p.t.tmp.read("VIREO.LOG"));
            if (c.refused) {
                EXPECT_TRUE(log.contains(QLatin1String(c.refused))) << log.toStdString();
                EXPECT_TRUE(s.box.commands().isEmpty());
            }
            const QString told = log + platform::text::fromDisk(s.p.t.tmp.read("avvisi.txt")) +
                                 s.p.t.dialogs.texts().join(QStringLiteral("\n")) + s.p.t.urls.opened.join(QStringLiteral("\n"));
            for (const char* secret : {"KEY1X9", "Pw0rd", "X7", "anna"})
                EXPECT_FALSE(told.contains(QLatin1String(secret))) << told.toStdString();
        }
    }
}

TEST(CloudStart, ModesRunOnlyInTheCloudBoxEditionsWithAnActiveAccount) {
    const struct Case {
        const char* name;
        const char* edition;
        QByteArray autKey;
        const char* argument;
        bool activationShown;
        int levels;  // 13000
        bool ends;
    } cases[] = {
        {"SONDE without key", "ZUBOX", "", "SONDE", true, 0, false},
        {"SONDE in ZUBOX KDX", "ZUBOX KDX", "KEY1", "sonde", false, 1, true},
        {"NOFORM", "ZUBOX", "KEY1", "NOFORM", false, 0, true},
        {"NOFORM without key", "ZUBOX", "", "NOFORM", true, 0, false},
        {"NOFORM in Vireo", "Vireo", "KEY1", "NOFORM", false, 0, false},
        {"SONDE in Vireo", "Vireo", "KEY1", "SONDE", false, 0, false},
        {"SONDE in TARN TQ55", "TARN TQ55", "KEY1", "SONDE", false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudStation s;
        s.box.setReply("10203", kAllOff);
        s.box.setReply("13000", "13000\n");
        s.box.setReply("12005", "12005\n");
        s.run(QString::fromLatin1(c.edition), "AutKey=" + c.autKey + "\r\n", QString::fromLatin1(c.argument));
        EXPECT_EQ(s.p.find("PanelAttivaZuBox")->isHidden(), !c.activationShown);
        EXPECT_EQ(s.p.find("acURLLabelRegistraZubox")->isHidden(), !c.activationShown);
        EXPECT_EQ(s.p.find("acURLLabelRecuperoCodici")->isHidden(), !c.activationShown);
        EXPECT_EQ(s.sent("13000"), c.levels);
        EXPECT_EQ(s.p.t.end.requested(), c.ends);
        const bool cloudEdition = QByteArray(c.edition).startsWith("ZUBOX");
        EXPECT_EQ(s.sent("10203"), cloudEdition && !c.autKey.isEmpty() ? 1 : 0);
        EXPECT_EQ(s.service.callsTo("/hostzubox.asp").size(), cloudEdition ? 1 : 0);
    }
}

TEST(CloudStart, RequestsCarryTheCaptionOfTheMomentAndTheCloudEditionsTakeTheirCode) {
    {
        SCOPED_TRACE("debug caption");
        CloudStation s;
        s.box.setReply("10203", kAllOff);
        s.run("ZUBOX", "AutKey=KEY1\r\n", "debug");
        ASSERT_EQ(s.sent("10203"), 1);
        EXPECT_EQ(s.box.commandsOf("10203").first().caption, TFormComPort::kDebugCaption);
    }
    const struct {
        const char* edition;
        const char* machineCode;
    } cases[] = {{"ZUBOX KDX", "0815"}, {"TARN TQ55", "1234"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        CloudStation s;
        s.box.setReply("10203", kAllOff);
        s.run(QString::fromLatin1(c.edition), "AutKey=KEY1\r\nfluvexCM=1234\r\nCodCliente=0815\r\n");
        EXPECT_EQ(s.p.ctx.state().machineCode, c.machineCode);
    }
}


// "winvirfree NOFORM" in a ZUBOX working folder: the start queries and the export, then the program ends by itself
// and saves what the queries set.
TEST(NoformMode, RunsTheCloudStartUpAndEndsByItself) {
    ScheduledCloudRun c;
    auto& [folder, service, box] = c;
    box.setReply("10203", "10203\nDPU;0\nBFM;0\n");
    box.setReply("12002", "12100\n");
    auto line = support::OnlineLineBuilder::workedExample();
    line.kindByte = 0x10;
    folder.write("rifoonline.dat", line.standardLine() + "\n");
    c.writeSettings("0777");
    service.addAccount("0777");

    const auto run = support::runUnattended(folder, QStringLiteral("noform"), 120000);
    ASSERT_TRUE(run.ended) << "winvirfree NOFORM did not end by itself; stderr: " << run.standardError.constData();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(box.commandsOf("10203").size(), 1);
    EXPECT_EQ(box.commandsOf("12002").size(), 1);
    EXPECT_TRUE(box.commandsOf("12003").isEmpty());
    EXPECT_FALSE(folder.exists("rifoonline.dat"));
    EXPECT_TRUE(folder.exists("VIREO.CSV"));
    const QByteArray ini = folder.read("winvirfree.ini");
    EXPECT_TRUE(ini.contains("fluvexCM=0000")) << ini.constData();
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
}

// Two runs of "winvirfree NOFORM" against a box holding refuellings 501-503, which it lists newest first from the
// id asked for: each refuelling is stored once and the stock lowered once, whatever the box does. A reply cut inside
// a line (its length not announced) is a failed request, told, that stores nothing and leaves the id where it was,
// while a reply of an announced length is whole, its last line read with its end or without; a box whose ids started
// again (asked from 5000, it answers 501-503) has the records the archive lacks stored and is told; a record given
// twice in one reply is stored once; a new record whose line equals one stored before (two fills of one preset
// quantity in one minute, a download between them) is stored. Each case beside its control.
TEST(NoformMode, ABoxGivesEachRefuellingOnceWhateverItsOrderCutRepeatsOrIds) {
    const QMap<int, QByteArray> held = {{501, "501,0,2,0,0,2024,3,7,14,5,0,51,1000,,,1000,2"},
                                        {502, "502,0,2,0,0,2024,3,7,15,0,0,52,2000,,,2000,2"},
                                        {503, "503,0,2,0,0,2024,3,7,16,0,0,53,3000,,,3000,2"}};
    // The archive lines of 503, 502 and 501: the fuel monitor takes the card (0 here) for the vehicle.
    const QByteArray cloudLines = "0000,0053,003000,02,0030.00,16,00,20240307,032\r\n"
                                  "0000,0052,002000,02,0020.00,15,00,20240307,032\r\n"
                                  "0000,0051,001000,02,0010.00,14,05,20240307,032\r\n";
    const QByteArray fuelMonLines = "0000,0000,003000,02,0030.00,16,00,20240307,032\r\n"
                                    "0000,0000,002000,02,0020.00,15,00,20240307,032\r\n"
                                    "0000,0000,001000,02,0010.00,14,05,20240307,032\r\n";
    const QStringList notices = {"interrotta", "gia' scaricati", "id inferiori"};
    const struct Case {
        const char* name;
        const char* command;
        QByteArray ultimoId;
        QList<int> listed;   // the box's records in the order it lists them
        bool idsRestarted;   // it answers them whatever id it is asked from
        int cutInside;       // the first reply ends inside this record's line (0: whole)
        bool unended;        // the first reply's last line is whole but has no line end
        bool unannounced;    // the first reply's length is not announced: its end is the connection's close
        bool archived;       // VIREO.SAV holds the three before the first run
        QStringList asked;   // the ids asked, run by run
        const char* lastId;  // UltimoID after the runs
        QStringList told;    // in the event log; the other notices not
        QList<int> firstListed = {};        // the box's records in the first run, when the others came later
        QMap<int, QByteArray> twins = {};   // records whose line is another's but for its id
        QByteArray archive = {};            // VIREO.SAV after the runs, when not the three records
        QByteArray stock = {};              // tank 2 after the runs, when not the three records' litres off
    } cases[] = {
        {"newest first, whole (control)", "12003", "500", {503, 502, 501}, false, 0, false, false, false,
         {"500", "504"}, "504", {}},
        {"newest first, whole, length not announced (control)", "12003", "500", {503, 502, 501}, false, 0, false, true,
         false, {"500", "504"}, "504", {}},
        {"newest first, length announced, last line without its end", "12003", "500", {503, 502, 501}, false, 0, true,
         false, false, {"500", "504"}, "504", {}},
        {"fuel monitor, length announced, last line without its end", "12002", "500", {503, 502, 501}, false, 0, true,
         false, false, {"500", "504"}, "504", {}},
        {"newest first, cut inside 502", "12003", "500", {503, 502, 501}, false, 502, false, true, false,
         {"500", "500"}, "504", {QString::fromLatin1(online::kReplyCutReason)}},
        {"fuel monitor, cut inside 502", "12002", "500", {503, 502, 501}, false, 502, false, true, false,
         {"500", "500"}, "504", {QString::fromLatin1(online::kReplyCutReason)}},
        {"ids started again", "12003", "5000", {503, 502, 501}, true, 0, false, false, false, {"5000", "5000"}, "5000",
         {"Il box ha inviato 3 rifornimenti nuovi con id inferiori a quello richiesto (5000), memorizzati: i suoi id "
          "possono essere ripartiti da capo",
          "Rifornimenti gia' scaricati, non memorizzati di nuovo: 3"}},
        {"ids started again, archive holding them (control)", "12003", "5000", {503, 502, 501}, true, 0, false, false,
         true, {"5000", "5000"}, "5000", {"Rifornimenti gia' scaricati, non memorizzati di nuovo: 3"}},
        {"502 twice in one reply", "12003", "500", {503, 502, 502, 501}, false, 0, false, false, false,
         {"500", "504"}, "504",
         {"Rifornimenti gia' scaricati, non memorizzati di nuovo: 1"}},
        {"502 a twin of 501, come after the first run", "12003", "500", {502, 501}, false, 0, false, false, false,
         {"500", "502"}, "503", {}, {501}, {{502, "502,0,2,0,0,2024,3,7,14,5,0,51,1000,,,1000,2"}},
         QByteArray("0000,0051,001000,02,0010.00,14,05,20240307,032\r\n").repeated(2), "000980.00\r\n"},
        {"ids started again, 502 a twin of 501, come after the first run with 501 again", "12003", "5000", {502, 501},
         true, 0, false, false, false, {"5000", "5000"}, "5000",
         {"Il box ha inviato 1 rifornimenti nuovi con id inferiori a quello richiesto (5000), memorizzati",
          "Rifornimenti gia' scaricati, non memorizzati di nuovo: 1",
          "non memorizzato di nuovo: id 501 (gia' preso da uno scarico precedente"},
         {501}, {{502, "502,0,2,0,0,2024,3,7,14,5,0,51,1000,,,1000,2"}},
         QByteArray("0000,0051,001000,02,0010.00,14,05,20240307,032\r\n").repeated(2), "000980.00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduledCloudRun run;
        auto& [folder, service, box] = run;
        const bool fuelMonitor = QByteArray(c.command) == "12002";
        // The one download of the case.
        box.setReply("10203", fuelMonitor ? "10203\nDPU;0\nBFM;0\n" : "10203\nPPU;0\nBFM;0\n");
        box.onCommand = [&](const peers::FakeCloudBox::Command& command) {
            if (command.code != QLatin1String(c.command)) return;
            const bool first = box.commandsOf(command.code).size() == 1;
            QByteArray reply = "12100\n";
            for (int id : first && !c.firstListed.isEmpty() ? c.firstListed : c.listed)
                if (c.idsRestarted || id >= command.id.toInt()) {
                    const QByteArray line = c.twins.value(id, held[id]);
                    if (first && id == c.cutInside) {
                        // Its last field lost: the 17 fields of a line are still there.
                        reply += line.chopped(1);
                        break;
                    }
                    reply += line + "\n";
                }
            if (first && c.unended) reply.chop(1);
            if (first && c.unannounced) service.answerUnannounced();
            box.setReply(QString::fromLatin1(c.command), reply);
        };
        writeCloudSettings(folder, service, box, "0000", {}, "UltimoID=" + c.ultimoId + "\r\n");
        folder.write("giacenze.txt", QByteArray("001000.00\r\n").repeated(99));
        const QByteArray lines = fuelMonitor ? fuelMonLines : cloudLines;
        if (c.archived) folder.write("VIREO.SAV", lines);

        for (int n = 1; n <= 2; ++n) {
            SCOPED_TRACE(n);
            const auto ended = support::runUnattended(folder, QStringLiteral("NOFORM"), 120000);
            ASSERT_TRUE(ended.ended) << "winvirfree NOFORM did not end by itself; stderr: " << ended.standardError.constData();
            EXPECT_EQ(ended.exitCode, 0);
        }
        QStringList asked;
        for (const auto& command : box.commandsOf(QString::fromLatin1(c.command))) asked << command.id;
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(folder.read("VIREO.SAV"), c.archive.isEmpty() ? lines : c.archive);
        const QByteArray stockLeft = c.archived ? "001000.00\r\n" : "000940.00\r\n";
        EXPECT_EQ(folder.read("giacenze.txt").mid(11, 11), c.stock.isEmpty() ? stockLeft : c.stock);
        const QByteArray ini = folder.read("winvirfree.ini");
        EXPECT_TRUE(ini.contains("UltimoID=" + QByteArray(c.lastId) + "\r\n")) << ini.constData();
        const QString log = platform::text::fromDisk(folder.read("VIREO.LOG"));
        for (const QString& text : c.told) EXPECT_TRUE(log.contains(text)) << text.toStdString() << "\n" << log.toStdString();
        for (const QString& notice : notices) {
            if (c.told.filter(notice).isEmpty()) {
                EXPECT_FALSE(log.contains(notice)) << notice.toStdString();
            }
        }
        EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
    }
}

// Two runs of "winvirfree NOFORM" with the office's work between them: the box sends 501 and 502 again below the id
// asked, with 503. Each refuelling is stored once, as the office corrected it, and the stock lowered once; a new
// refuelling whose line equals a stored one's is stored, whatever its id; an installation upgraded from before the
// ledger judges what it stored then by the archive line, read as every reader reads it.
TEST(NoformMode, ARecordSentAgainIsStoredOnceWhateverTheOfficeDidToItsLine) {
    const auto record = [](int id, int vehicle, const char* date = "2024,3,7") {
        return QByteArray::number(id) + ",0,2,0,0," + date + ",14,5,0," + QByteArray::number(vehicle) + ",1000,,," +
               QByteArray::number(vehicle * 100) + ",2\n";
    };
    const auto line = [](int vehicle, const char* date = "20240307", const char* km = "001000", const char* code = "032") {
        return "0000," + QByteArray::number(vehicle).rightJustified(4, '0') + "," + km + ",02," +
               QByteArray::number(vehicle).rightJustified(4, '0') + ".00,14,05," + date + "," + code + "\r\n";
    };
    const struct Case {
        const char* name;
        QByteArray ultimoId;
        QByteArray archiveBefore;  // stored by a version before the ledger
        QByteArray first;          // the box's reply to the first run (empty: no first run)
        QByteArray corrected;      // the line of 501 after the first run, as the office left it
        bool exported = false;     // or the archive's records exported and deleted after the first run
        QByteArray second;
        QByteArray archiveAfter;
        QByteArray tank2;
    } cases[] = {
        {"km corrected", "500", {}, record(501, 10) + record(502, 20), line(10, "20240307", "001099", "128"), false,
         record(501, 10) + record(502, 20) + record(503, 30),
         line(10, "20240307", "001099", "128") + line(20) + line(30), "000940.00\r\n"},
        {"twins taken out of the archive", "500", {}, record(501, 10) + record(502, 10), {}, true,
         record(501, 10) + record(502, 10) + record(503, 30), line(30), "000950.00\r\n"},
        {"a new twin below the id asked", "500", {}, record(501, 10), {}, false, record(500, 10), line(10) + line(10),
         "000980.00\r\n"},
        {"dated 190y, stored before the ledger", "503", line(10, "19060304") + line(20, "19060304"), {}, {}, false,
         record(501, 10, "1906,3,4") + record(502, 20, "1906,3,4") + record(503, 30),
         line(10, "19060304") + line(20, "19060304") + line(30), "000970.00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScheduledCloudRun run;
        auto& [folder, service, box] = run;
        box.setReply("10203", "10203\nPPU;0\nBFM;0\n");
        writeCloudSettings(folder, service, box, "0000", {}, "UltimoID=" + c.ultimoId + "\r\n");
        folder.write("giacenze.txt", QByteArray("001000.00\r\n").repeated(99));
        if (!c.archiveBefore.isEmpty()) folder.write("VIREO.SAV", c.archiveBefore);
        for (const QByteArray* reply : {&c.first, &c.second}) {
            if (reply->isEmpty()) continue;
            box.setReply("12003", "12100\n" + *reply);
            const auto ended = support::runUnattended(folder, QStringLiteral("NOFORM"), 120000);
            ASSERT_TRUE(ended.ended) << "winvirfree NOFORM did not end by itself; stderr: " << ended.standardError.constData();
            if (reply != &c.first) continue;
            if (c.exported) folder.write("VIREO.SAV", "");
            if (!c.corrected.isEmpty()) {
                QByteArray archive = folder.read("VIREO.SAV");
                const qsizetype at = archive.indexOf(line(10));
                ASSERT_GE(at, 0);
                folder.write("VIREO.SAV", archive.replace(at, 48, c.corrected));
            }
        }
        EXPECT_EQ(folder.read("VIREO.SAV"), c.archiveAfter);
        EXPECT_EQ(folder.read("giacenze.txt").mid(11, 11), c.tank2);
        const QString log = platform::text::fromDisk(folder.read("VIREO.LOG"));
        EXPECT_FALSE(log.contains(QStringLiteral("non ancora in archivio"))) << log.toStdString();
    }
}

// "winvirfree SONDE" as a scheduler starts it, against a cloud box that answers nothing: every query fails, the
// run logs why (message 467) and ends by itself, never waiting on a box that nobody would close.
TEST(SondeMode, ACloudBoxThatAnswersNothingEndsTheRunByItself) {
    ScheduledCloudRun c;
    auto& [folder, service, box] = c;
    for (const char* code : {"10203", "12002", "12003", "12005", "12007", "13000"}) box.setReply(code, "");
    // The internet check of the cloud download asks the fake too, never a host outside.
    c.writeSettings("0815", "ConnectionCheck=" + service.host().toLatin1() + "\r\n");

    const auto run = support::runUnattended(folder, QStringLiteral("SONDE"), 120000);
    ASSERT_TRUE(run.ended) << "winvirfree SONDE did not end by itself; stderr: " << run.standardError.constData();
    EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(box.commandsOf("13000").size(), 1);  // the probe levels were asked for, after the failed downloads
    const QString log = platform::text::fromDisk(folder.read("VIREO.LOG"));
    EXPECT_TRUE(log.contains(QStringLiteral("Connessione a internet fallita"))) << log.toStdString();
}
