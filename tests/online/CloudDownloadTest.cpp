// The two cloud downloads against the fake cloud box: archive and side files, stock, next id, and the replies
// that stop them.
#include "online/CloudDownload.h"
#include "online/CloudLedger.h"

#include "platform/AppendFile.h"
#include "platform/ChangeJournal.h"
#include "platform/IniFile.h"

#include "CrashPoint.h"
#include "FakeCloudBox.h"
#include "FileFault.h"
#include "FakeOnlineService.h"
#include "HttpServer.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using namespace online;

namespace {

constexpr OnlineSecrets kSeeds{'z', 'b', 'x'};
const QByteArray kFirst = "57,0,3,0,0,2024,3,7,14,5,123,45,67890,,,1205,2";
const QByteArray kSecond = "58,0,3,0,0,2024,3,7,15,0,0,46,67990,,,1000,2";

class CloudDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
        service.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
        service.addAccount("1234");
        box.setAuthKey("KEY1");
        hosts.onlineService = service.host();
        ASSERT_TRUE(publicSite.listen());
        hosts.connectionCheck = QStringLiteral("127.0.0.1:%1").arg(publicSite.port());
        publicSite.setHandler([this](const peers::HttpServer::Request&) {
            peers::HttpServer::Response r;
            r.body = siteUp ? "<html>home</html>" : "";
            r.dropConnection = !siteUp;
            return r;
        });
        for (int n : {404, 409, 418, 467, 468, 469, 470}) messages.set(n, QStringLiteral("M%1").arg(n));
        QByteArray pumpsFile;
        for (int p = 1; p <= 99; ++p)
            pumpsFile += QByteArray::number(p).rightJustified(2, '0') + ',' + QByteArray::number(p).rightJustified(2, '0') + "\r\n";
        t.tmp.write("pompe.txt", pumpsFile);
        ASSERT_TRUE(pumps.load().ok());
        ASSERT_TRUE(stock.load().ok());
    }
    CloudDownload& downloads() {
        if (!m_downloads) {
            m_client = std::make_unique<OnlineClient>(t.services, [this] {
                OnlineConfig c;
                c.machineCode = "1234";
                c.proxyAuto = systemProxy;
                return c;
            },
                                                      hosts, kSeeds);
            m_cloud = std::make_unique<CloudCommand>(t.services, messages, *m_client, [this] { return account(); },
                                                     [this] { autKey.clear(); });
            m_downloads = std::make_unique<CloudDownload>(context());
        }
        return *m_downloads;
    }
    // What a download borrows, over the fixture's client (made by `downloads`).
    CloudDownload::Context context() {
        return CloudDownload::Context{
            t.services, messages, *m_cloud, stock, pumps, [this] { return account(); }, [this] { return nextId; },
            [this](const QString& id) { nextId = id; },
            [this] {
                savedIds << nextId;
                platform::IniFile ini(t.tmp.file("zubox.ini"));
                if (auto st = ini.load(); !st.ok()) return st;
                ini.writeString(QStringLiteral("Data"), QStringLiteral("DalRecord"), nextId);
                return ini.save();
            },
            t.tmp.file("zubox.ini"), {}};
    }
    CloudAccount account() const { return {box.hostZubox(), autKey, QStringLiteral("ZuBoX WinClient")}; }
    QByteArray file(const char* name) const { return t.tmp.exists(name) ? t.tmp.read(name) : QByteArray("<none>"); }

    support::TestServices t;
    peers::FakeOnlineService service;
    peers::FakeCloudBox box{service};
    peers::HttpServer publicSite;
    bool siteUp = true;
    OnlineHosts hosts;
    messages::MessageTable messages;
    tanks::TankStock stock{t.tmp.folder(), t.log};
    tanks::PumpAssignment pumps{t.tmp.folder()};
    QString autKey = QStringLiteral("KEY1");
    QString nextId = QStringLiteral("57");
    QStringList savedIds;
    // Qt asks the system for its proxy on a thread of its own that a forked child does not have.
    bool systemProxy = true;

private:
    std::unique_ptr<OnlineClient> m_client;
    std::unique_ptr<CloudCommand> m_cloud;
    std::unique_ptr<CloudDownload> m_downloads;
};

}  // namespace

TEST_F(CloudDownloadTest, RecordsReachTheArchiveTheExportFileAndTheStock) {
    box.setReply("12003", "12100\n" + kFirst + "\n" + kSecond + "\n");
    EXPECT_TRUE(downloads().cloudDownload());
    const QByteArray lines = "0123,0045,067890,03,0012.05,14,05,20240307,032\r\n"
                             "0000,0046,067990,03,0010.00,15,00,20240307,032\r\n";
    EXPECT_EQ(file("VIREO.DAT"), lines);
    EXPECT_EQ(file("VIREO.ULT"), lines);
    EXPECT_EQ(file("VIREO.SAV"), lines);
    EXPECT_EQ(file("zuboxKDX.txt"), "02\t03\t0045\t0123\t67890\t12,05\t07/03/24 14:05:00\r\n"
                                    "02\t03\t0046\t0000\t67990\t10,00\t07/03/24 15:00:00\r\n");
    EXPECT_EQ(stock.stock(3), -2205);
    EXPECT_TRUE(file("giacenze.txt").startsWith("000000.00\r\n000000.00\r\n999977.95\r\n"));
    EXPECT_EQ(savedIds, QStringList{"59"});
    EXPECT_EQ(t.dialogs.texts(), QStringList{"M4092"});
    ASSERT_EQ(box.commandsOf("12003").size(), 1);
    const auto c = box.commandsOf("12003").first();  // a copy: the list is a temporary
    EXPECT_TRUE(c.signedOk);
    EXPECT_EQ(c.arguments, (QStringList{"KEY1", "ZuBoX WinClient"}));
    EXPECT_EQ(c.id, "57");
    EXPECT_EQ(file("rifzubox.txt"), "12100\n" + kFirst + "\n" + kSecond + "\n");  // as received
}

// A second download of the same box while the first waits for its reply (another program, or another station): it
// finds the box taken, asks nothing, stores nothing and says so; the first stores each record once.
TEST_F(CloudDownloadTest, ASecondDownloadOfTheBoxWhileOneRunsIsSkippedAndTold) {
    box.setReply("12003", "12100\n" + kFirst + "\n" + kSecond + "\n");
    CloudDownload& first = downloads();
    CloudDownload second(context());
    std::optional<bool> secondStored;
    box.onCommand = [&](const peers::FakeCloudBox::Command& c) {
        if (c.code == "12003" && !secondStored) secondStored = second.cloudDownload();
    };
    EXPECT_TRUE(first.cloudDownload());
    EXPECT_EQ(secondStored, std::optional<bool>(false));
    EXPECT_EQ(box.commandsOf("12003").size(), 1);
    EXPECT_EQ(file("VIREO.SAV"), "0123,0045,067890,03,0012.05,14,05,20240307,032\r\n"
                                 "0000,0046,067990,03,0010.00,15,00,20240307,032\r\n");
    EXPECT_EQ(stock.stock(3), -2205);
    EXPECT_EQ(savedIds, QStringList{"59"});
    const QStringList told = t.dialogs.texts();
    ASSERT_EQ(told.size(), 2) << told.join('\n').toStdString();
    EXPECT_EQ(told[0], "Scarico rifornimenti cloud non eseguito: cloud:" + box.hostZubox() +
                           ": scarico gia' in corso in un altro programma");
    EXPECT_EQ(told[1], "M4092");
}

TEST_F(CloudDownloadTest, FieldsOutOfRange) {
    box.setReply("12003", "12100\n"
                          "60,0,0,0,0,2024,3,7,14,5,12000,45,1,,,100,1\n"
                          "61,0,120,0,0,2024,3,7,14,5,5,45,1,,,100,1\n"
                          "62,0,3,0,0,2024,3,7,14,5,5,45,1,,,100\n"
                          "63,0,2,0,0,2024,3,7,14,5,-1,-1,1,,,100,1\n"
                          "64,0,4,0,0,2024,3,7,14,5,5,45,1234567,,,100,1\n"
                          "65,0,5,0,0,2024,3,7,14,5,5,45,3000000000,,,100,1\n"
                          "66,0,6,0,0,2024,3,7,14,5,5,45,1,,,3000000000,1\n"
                          "67,0,7,0,0,2024,3,7,14,5,5,45,1,,,1000000,1\n"
                          "68,0,8,0,0,2024,3,7,14,5,5,45,-3000000000,,,100,1\n"
                          "69,0,9,0,0,2024,3,7,14,5,5,45,1,,,-3000000000,1\n"
                          "70,0,10,0,0,2024,3,7,14,5,5,45,99999999999999999999,,,100,1\n");
    EXPECT_TRUE(downloads().cloudDownload());
    EXPECT_EQ(file("VIREO.ULT"), "0000,0045,000001,01,0001.00,14,05,20240307,032\r\n"
                                 "0005,0045,000001,01,0001.00,14,05,20240307,032\r\n"
                                 "0000,0000,000001,02,0001.00,14,05,20240307,032\r\n");
    EXPECT_EQ(stock.stock(1), -200);
    // The km or litres the archive line cannot hold, however far past it, never another number in their place: the
    // record is told and counted, and leaves the stock alone.
    for (int tank = 4; tank <= 10; ++tank) EXPECT_EQ(stock.stock(tank), 0) << tank;
    for (int id = 64; id <= 70; ++id) EXPECT_TRUE(file("VIREO.LOG").contains("fuori misura: id " + QByteArray::number(id))) << id;
    EXPECT_EQ(t.dialogs.texts(), (QStringList{"Rifornimenti non memorizzati, fuori misura: 7", "M4093"}));
    EXPECT_EQ(savedIds, QStringList{"71"});
}

// A record dated on a day its month does not have is out of measure like a field too wide: told and counted, in
// neither the archive files nor the stock, and the next id goes past it; the days that exist beside it are stored.
TEST_F(CloudDownloadTest, ARecordOnADayThatNeverWasIsNotStored) {
    struct Case {
        const char* name;
        const char* date;  // year, month, day as the box lists them
        const char* stored;
    };
    const Case cases[] = {
        {"31/02", "2026,2,31", nullptr},
        {"29/02 of a common year", "2026,2,29", nullptr},
        {"29/02 of a leap year", "2024,2,29", "0000,0045,000001,03,0001.00,14,05,20240229,032\r\n"},
        {"28/02", "2026,2,28", "0000,0045,000001,03,0001.00,14,05,20260228,032\r\n"},
    };
    int id = 70;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name : {"VIREO.SAV", "VIREO.DAT"}) QFile::remove(t.tmp.file(name));
        t.dialogs.clear();
        savedIds.clear();
        nextId = QString::number(id);
        const qint64 before = stock.stock(3);
        box.setReply("12003", "12100\n" + QByteArray::number(id) + ",0,3,0,0," + c.date + ",14,5,0,45,1,,,100,1\n");
        EXPECT_TRUE(downloads().cloudDownload());
        EXPECT_EQ(savedIds, QStringList{QString::number(++id)});
        if (c.stored) {
            EXPECT_EQ(file("VIREO.SAV"), c.stored);
            EXPECT_EQ(file("VIREO.DAT"), c.stored);
            EXPECT_EQ(stock.stock(3), before - 100);
            EXPECT_EQ(t.dialogs.texts(), QStringList{"M4091"});
        } else {
            EXPECT_EQ(file("VIREO.SAV"), "");
            EXPECT_EQ(file("VIREO.DAT"), "");
            EXPECT_EQ(stock.stock(3), before);
            EXPECT_TRUE(file("VIREO.LOG").contains("fuori misura: id " + QByteArray::number(id - 1)));
            EXPECT_EQ(t.dialogs.texts(), QStringList{"Rifornimenti non memorizzati, fuori misura: 1"});
        }
    }
}

// The box may list its records newest first, send one below the id asked from (a late record, or ids started again)
// and send them all again from the id the first download left: the next id goes past the highest id and never back,
// a new record below the id asked is stored and told, and the records sent again are not stored again. Both
// downloads alike, each on an installation of its own.
TEST_F(CloudDownloadTest, TheNextIdOnlyGrowsAndARecordSentAgainIsNotStoredAgain) {
    const QByteArray reply = "12100\n"
                             "503,0,3,0,0,2024,3,7,16,0,0,53,1,,,300,2\n"
                             "56,0,3,0,0,2024,3,7,13,0,0,56,1,,,900,2\n"
                             "501,0,3,0,0,2024,3,7,14,0,0,51,1,,,100,2\n";
    for (const bool fuelMonitor : {false, true}) {
        SCOPED_TRACE(fuelMonitor);
        for (const char* name : {"VIREO.SAV", "VIREO.DAT", "VIREO.ULT", CloudLedger::kFileName}) QFile::remove(t.tmp.file(name));
        savedIds.clear();
        box.setReply(fuelMonitor ? "12002" : "12003", reply);
        // The second time the box sends the records again from the id the first left: all of them below it.
        for (const bool first : {true, false}) {
            SCOPED_TRACE(first);
            nextId = first ? QStringLiteral("57") : QStringLiteral("504");
            EXPECT_TRUE(fuelMonitor ? downloads().cloudDownloadFuelMon() : downloads().cloudDownload());
            const QStringList told = t.dialogs.texts();
            t.dialogs.clear();
            EXPECT_EQ(nextId, "504");
            EXPECT_EQ(told.contains(QStringLiteral("Il box ha inviato 1 rifornimenti nuovi con id inferiori a quello "
                                                   "richiesto (57), memorizzati: i suoi id possono essere ripartiti da capo")),
                      first)
                << told.join("|").toStdString();
            EXPECT_EQ(told.filter("inferiori").size(), first ? 1 : 0);
            EXPECT_EQ(told.contains("Rifornimenti gia' scaricati, non memorizzati di nuovo: 3"), !first);
        }
        EXPECT_EQ(savedIds, (QStringList{"504"}));
        EXPECT_EQ(file("VIREO.SAV").count("20240307"), 3);
    }
    EXPECT_EQ(stock.stock(3), -2 * 1300);
    EXPECT_EQ(QString::fromLatin1(file("VIREO.LOG")).count(QStringLiteral("non memorizzato di nuovo: id 56")), 2);
}

// The box's ids started again on an installation whose ledger began at 503: asked from 503 it sends 1, stored; then 1
// again and 2, a new refuelling whose archive line equals 1's (two fills of one preset quantity in one minute). Below
// the ledger's mark the archive line judges, and 1, which the ledger holds, takes its line: 1 is not stored again, 2
// is, and the stock is lowered by both. Control: 2 a km higher.
TEST_F(CloudDownloadTest, ATwinOfARecordStoredBelowTheIdAskedIsStoredOnce) {
    const auto line = [](int id, int km) {
        return QByteArray::number(id) + ",0,3,0,0,2024,3,7,16,0,0,53," + QByteArray::number(km) + ",,,1000,2\n";
    };
    for (const int km : {1, 2}) {
        SCOPED_TRACE(km);
        for (const char* name : {"VIREO.SAV", "VIREO.DAT", "VIREO.ULT", "VIREO.LOG", CloudLedger::kFileName})
            QFile::remove(t.tmp.file(name));
        ASSERT_TRUE(stock.load().ok());
        const qint64 before = stock.stock(3);
        nextId = QStringLiteral("503");
        box.setReply("12003", "12100\n" + line(1, 1));
        EXPECT_TRUE(downloads().cloudDownload());
        box.setReply("12003", "12100\n" + line(1, 1) + line(2, km));
        EXPECT_TRUE(downloads().cloudDownload());
        EXPECT_EQ(nextId, "503");
        EXPECT_EQ(file("VIREO.SAV").count("20240307"), 2);
        EXPECT_EQ(stock.stock(3), before - 2000);
        const QString log = QString::fromLatin1(file("VIREO.LOG"));
        EXPECT_EQ(log.count(QStringLiteral("non memorizzato di nuovo: id 1 ")), 1) << log.toStdString();
        EXPECT_FALSE(log.contains(QStringLiteral("non memorizzato di nuovo: id 2 "))) << log.toStdString();
    }
}

// An archive that cannot be read says nothing of what it holds: nothing is stored, the id stays and the stock too,
// and the user is told the file and the reason.
TEST_F(CloudDownloadTest, AnArchiveThatCannotBeReadStoresNothing) {
    const QByteArray held = "0000,0099,000001,03,0001.00,14,05,20240307,032\r\n";
    t.tmp.write("VIREO.SAV", held);
    // 56, below the id asked: the archive judges it.
    box.setReply("12003", "12100\n" + kFirst + "\n" + kSecond + "\n56,0,3,0,0,2024,3,7,13,0,0,56,1,,,900,2\n");
    {
        const support::FileFault fault("VIREO.SAV", support::FileFault::Read, 10);
        EXPECT_FALSE(downloads().cloudDownload());
    }
    EXPECT_EQ(file("VIREO.SAV"), held);
    EXPECT_EQ(file("VIREO.DAT"), "<none>");
    EXPECT_EQ(stock.stock(3), 0);
    EXPECT_EQ(nextId, "57");
    EXPECT_TRUE(savedIds.isEmpty());
    const QString told = t.dialogs.texts().join("|");
    EXPECT_TRUE(told.contains("VIREO.SAV") && told.contains(support::FileFault::reason(support::FileFault::Read)))
        << told.toStdString();
}

TEST_F(CloudDownloadTest, RepliesThatStopTheDownload) {
    t.tmp.write("VIREO.ULT", "kept\r\n");
    box.setReply("12003", "");
    siteUp = false;
    EXPECT_FALSE(downloads().cloudDownload());
    siteUp = true;
    EXPECT_FALSE(downloads().cloudDownload());
    box.setReply("12003", "ERRORE 77");
    EXPECT_FALSE(downloads().cloudDownload());
    box.setReply("12003", "10106");
    EXPECT_FALSE(downloads().cloudDownload());
    EXPECT_TRUE(autKey.isEmpty());
    // The public site's reason goes with 467.
    EXPECT_EQ(t.dialogs.texts(), (QStringList{"M467\nEmpty reply from server", "M470:", "M470:ERRORE 77", "M468"}));
    EXPECT_EQ(file("VIREO.ULT"), "kept\r\n");

    // "12100" alone: the cloud download empties VIREO.ULT, the fuel monitor leaves it.
    autKey = QStringLiteral("KEY1");
    t.dialogs.clear();
    box.setReply("12002", "12100");
    EXPECT_TRUE(downloads().cloudDownloadFuelMon());
    EXPECT_EQ(file("VIREO.ULT"), "kept\r\n");
    box.setReply("12003", "12100");
    EXPECT_TRUE(downloads().cloudDownload());
    EXPECT_EQ(file("VIREO.ULT"), "");
    EXPECT_TRUE(t.dialogs.texts().isEmpty());
    EXPECT_TRUE(savedIds.isEmpty());

    // The fuel monitor stops silently on an unexpected reply, and says 467 at once without a reply.
    box.setReply("12002", "ERRORE");
    EXPECT_FALSE(downloads().cloudDownloadFuelMon());
    box.setReply("12002", "");
    siteUp = true;
    EXPECT_FALSE(downloads().cloudDownloadFuelMon());
    EXPECT_EQ(t.dialogs.texts(), QStringList{"M467"});

    // A reply the close cut inside its last line is a transfer that failed, which both tell, storing nothing.
    const QByteArray archive = file("VIREO.SAV");
    for (const char* command : {"12002", "12003"}) {
        SCOPED_TRACE(command);
        t.dialogs.clear();
        box.onCommand = [this](const peers::FakeCloudBox::Command&) { service.answerUnannounced(); };
        box.setReply(command, "12100\n" + kFirst + "\n" + kSecond.chopped(3));
        EXPECT_FALSE(QByteArray(command) == "12002" ? downloads().cloudDownloadFuelMon() : downloads().cloudDownload());
        EXPECT_EQ(t.dialogs.texts().filter(QString::fromLatin1(kReplyCutReason)).size(), 1)
            << t.dialogs.texts().join('|').toStdString();
        EXPECT_EQ(file("VIREO.ULT"), "");
        EXPECT_EQ(file("VIREO.SAV"), archive);
        EXPECT_TRUE(savedIds.isEmpty());
    }
    box.onCommand = nullptr;
}

TEST_F(CloudDownloadTest, FuelMonitorTakesTheTypedVehicle) {
    box.setReply("12002", "12100\n"
                          "70,12345678,4,0,0,2024,3,7,14,5,321,45,67890,abc,NOTE,1205,99\n"
                          "71,1,4,0,0,2024,3,7,14,6,321,45,67890,,X,500,98\n"
                          "72,1,4,0,0,2024,3,7,14,7,321,45,67890,88,X,500,98\n");
    EXPECT_TRUE(downloads().cloudDownloadFuelMon());
    EXPECT_EQ(file("VIREO.ULT"), "0321,0000,067890,04,0012.05,14,05,20240307,032\r\n"
                                 "0000,0321,067890,04,0005.00,14,06,20240307,032\r\n"
                                 "0321,0088,067890,04,0005.00,14,07,20240307,032\r\n");
    const QByteArrayList fuelMon = file("zuboxfuelmon.txt").split('\n');
    EXPECT_EQ(fuelMon[0], "12345678,000099,004,07/03/2024,14:05,0012.05,0321,NOTE      ,067890,0000,abc       \r");
    EXPECT_EQ(file("zuboxKDX.txt"), "<none>");
    EXPECT_EQ(t.dialogs.texts(), (QStringList{"M4093", "1M469"}));
    EXPECT_EQ(savedIds, QStringList{"73"});
}

namespace {
struct CloudOffice : CloudDownloadTest {
    CloudOffice() {
        SetUp();
        systemProxy = false;
    }
    void TestBody() override {}
    using CloudDownloadTest::box;
    using CloudDownloadTest::downloads;
    using CloudDownloadTest::nextId;
    using CloudDownloadTest::stock;
    using CloudDownloadTest::t;
    QString savedId() const {
        platform::IniFile ini(t.tmp.file("zubox.ini"));
        return ini.load().ok() ? ini.readString(QStringLiteral("Data"), QStringLiteral("DalRecord")) : QString();
    }
    // The box sends the records from the id it is asked for.
    void boxAnswersFromSavedId() {
        nextId = savedId();
        box.setReply("12003", nextId == QLatin1String("59") ? QByteArray("12100\n") : "12100\n" + kFirst + "\n" + kSecond + "\n");
    }
};
}  // namespace

namespace {
// A kill at each file change of a cloud download over the folder `arrange` leaves, then a start and the same download
// again (asked from the id the kill left, `again` setting the box's answer to it): the files as one undisturbed
// download leaves them (answered), whatever the kill cut. Each office's HTTP client (and the thread Qt runs it on)
// ends with it: a child forked meanwhile would wait for a thread it does not have.
std::map<QString, QByteArray> killSweep(const std::function<void(CloudOffice&)>& arrange,
                                        const std::function<void(CloudOffice&)>& again = {}) {
    const QStringList except = {"VIREO.LOG", "VIREO.ULT", CloudDownload::kReplyFile};
    std::map<QString, QByteArray> expected;
    {
        CloudOffice reference;
        arrange(reference);
        EXPECT_TRUE(reference.downloads().cloudDownload());
        expected = reference.t.tmp.settledSnapshot(except);
    }
    int kills = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        CloudOffice o;
        arrange(o);
        const auto run = support::runKilledAt(o.t.tmp.path(), n, [&o] { o.downloads().cloudDownload(); }, {"VIREO.LOG"});
        EXPECT_NE(run, support::CrashRun::Broken);
        if (run != support::CrashRun::Killed) break;
        ++kills;
        platform::ChangeJournal::endLeftChanges(o.t.tmp.path());
        EXPECT_TRUE(o.stock.load().ok());
        EXPECT_TRUE(o.stock.applyPending().ok());
        o.nextId = o.savedId();
        if (again) again(o);
        o.downloads().cloudDownload();
        EXPECT_EQ(o.t.tmp.settledSnapshot(except), expected) << o.t.tmp.changedSince(expected, except).join(", ").toStdString();
    }
    EXPECT_GT(kills, 10);
    return expected;
}
}  // namespace

// A kill at any file change of a cloud download, then a start and the same download again: every record once in
// every file, the stock lowered once and the next id past them.
TEST(CloudDownloadKill, AKillAtAnyPointThenAStartAndADownloadLeaveEveryRecordOnce) {
    const auto arrange = [](CloudOffice& o) {
        platform::IniFile ini(o.t.tmp.file("zubox.ini"));
        ini.writeString(QStringLiteral("Data"), QStringLiteral("DalRecord"), QStringLiteral("57"));
        ASSERT_TRUE(ini.save().ok());
        o.boxAnswersFromSavedId();
    };
    const std::map<QString, QByteArray> expected = killSweep(arrange, [](CloudOffice& o) { o.boxAnswersFromSavedId(); });
    ASSERT_EQ(expected.at("VIREO.SAV").count('\n'), 2);
    ASSERT_EQ(expected.at("zubox.ini").count("DalRecord=59"), 1);
}

// The box sends again 501 and 502, which a download took before and whose 501 the office corrected since, with the new
// 503. A kill at any file change of that download, then a start and the same download again: 503 once, 501 as
// corrected, the stock lowered once, and the ledger holding each record once, as the archive does.
TEST(CloudDownloadKill, AKillWhileRecordsSentAgainAreJudgedLeavesTheLedgerAndTheArchiveAgreeing) {
    const QByteArray r501 = "501,0,3,0,0,2024,3,7,14,5,0,51,1000,,,1000,2\n", r502 = "502,0,3,0,0,2024,3,7,15,0,0,52,2000,,,2000,2\n",
                     r503 = "503,0,3,0,0,2024,3,7,16,0,0,53,3000,,,3000,2\n";
    const QByteArray stored501 = "0000,0051,001000,03,0010.00,14,05,20240307,032";
    const QByteArray corrected501 = "0000,0051,001099,03,0010.00,14,05,20240307,128";
    const auto arrange = [&](CloudOffice& o) {
        o.nextId = QStringLiteral("500");
        o.box.setReply("12003", "12100\n" + r501 + r502);
        // The first download in a child of its own: the office's HTTP client must not be made before the sweep's fork.
        ASSERT_EQ(support::runKilledAt(o.t.tmp.path(), 1 << 30, [&o] { o.downloads().cloudDownload(); }, {"VIREO.LOG"}),
                  support::CrashRun::Finished);
        QByteArray archive = o.t.tmp.read("VIREO.SAV");
        ASSERT_TRUE(archive.contains(stored501));
        o.t.tmp.write("VIREO.SAV", archive.replace(stored501, corrected501));
        o.nextId = QStringLiteral("503");
        o.box.setReply("12003", "12100\n" + r501 + r502 + r503);
    };
    const std::map<QString, QByteArray> expected = killSweep(arrange);
    ASSERT_EQ(expected.at("VIREO.SAV"), corrected501 + "\r\n0000,0052,002000,03,0020.00,15,00,20240307,032\r\n"
                                        "0000,0053,003000,03,0030.00,16,00,20240307,032\r\n");
    ASSERT_EQ(expected.at(CloudLedger::kFileName).count('\n'), 4);  // the mark and a line a record
}

// The same at the ledger's bound, where the download rewrites the ledger with its newest lines.
TEST(CloudDownloadKill, AKillWhileTheLedgerIsRewrittenAtItsBoundLeavesEachRecordOnce) {
    const auto record = [](int id) { return QStringLiteral("%1,0,3,0,0,2024,3,7,14,5,0,51,%1,,,100,2").arg(id); };
    QByteArray ledger = "ARCHIVIO;1\r\n";
    int last = 0;
    while (ledger.size() < CloudLedger::kLargestFile - 200) {
        ++last;
        ledger += CloudLedger::key(record(last)) + ';' + record(last).toLatin1() + "\r\n";
    }
    const auto arrange = [&](CloudOffice& o) {
        o.t.tmp.write(CloudLedger::kFileName, ledger);
        platform::IniFile ini(o.t.tmp.file("zubox.ini"));
        ini.writeString(QStringLiteral("Data"), QStringLiteral("DalRecord"), QString::number(last));
        ASSERT_TRUE(ini.save().ok());
        o.nextId = QString::number(last);
        o.box.setReply("12003", "12100\n" + record(last).toLatin1() + "\n" + record(last + 1).toLatin1() + "\n");
    };
    const std::map<QString, QByteArray> expected = killSweep(arrange);
    ASSERT_EQ(expected.at("VIREO.SAV").count('\n'), 1);
    ASSERT_LE(qint64(expected.at(CloudLedger::kFileName).size()), CloudLedger::kKeptAtBound);
}

// A ledger at its bound keeps its newest lines and raises its mark past the ids of the lines that go, told in the log:
// a record of theirs sent again is judged by its archive line, as before the ledger, and one of the newest by the
// ledger.
TEST_F(CloudDownloadTest, ALedgerAtItsBoundKeepsTheNewestAndTheArchiveJudgesTheRest) {
    const auto record = [](int id) { return QStringLiteral("%1,0,3,0,0,2024,3,7,14,5,0,51,%1,,,100,2").arg(id); };
    QByteArray ledger = "ARCHIVIO;1\r\n";
    int last = 0;
    while (ledger.size() < CloudLedger::kLargestFile - 200) {
        ++last;
        ledger += CloudLedger::key(record(last)) + ';' + record(last).toLatin1() + "\r\n";
    }
    t.tmp.write(CloudLedger::kFileName, ledger);
    t.tmp.write("VIREO.SAV", "0000,0051,000001,03,0001.00,14,05,20240307,032\r\n");  // the oldest record's
    nextId = QString::number(last + 1);
    box.setReply("12003", "12100\n" + record(last + 1).toLatin1() + "\n");
    ASSERT_TRUE(downloads().cloudDownload());
    const QByteArray after = file(CloudLedger::kFileName);
    EXPECT_LE(after.size(), CloudLedger::kKeptAtBound);
    EXPECT_TRUE(after.endsWith(';' + record(last).toLatin1() + "\r\n" + CloudLedger::key(record(last + 1)) + ';' +
                               record(last + 1).toLatin1() + "\r\n"));
    const int dropped = last - int(after.count('\n')) + 2;  // the mark and the new record are not of the old lines
    EXPECT_GT(dropped, 0);
    EXPECT_TRUE(after.startsWith("ARCHIVIO;" + QByteArray::number(dropped + 1) + "\r\n")) << after.left(40).constData();
    EXPECT_FALSE(after.contains(';' + record(dropped).toLatin1() + "\r\n"));
    EXPECT_TRUE(after.contains(';' + record(dropped + 1).toLatin1() + "\r\n"));
    EXPECT_TRUE(file("VIREO.LOG").contains(CloudLedger::kFileName + QByteArray(" al limite: tolti i ") +
                                           QByteArray::number(dropped) + " rifornimenti piu' vecchi"));

    // The oldest record, gone from the ledger, and one of the newest, sent again with a new one.
    t.dialogs.clear();
    box.setReply("12003", "12100\n" + record(1).toLatin1() + "\n" + record(last).toLatin1() + "\n" +
                              record(last + 2).toLatin1() + "\n");
    ASSERT_TRUE(downloads().cloudDownload());
    EXPECT_EQ(file("VIREO.SAV").count('\n'), 3);
    const QByteArray log = file("VIREO.LOG");
    EXPECT_TRUE(log.contains("non memorizzato di nuovo: id 1 (gia' in archivio")) << log.right(600).constData();
    EXPECT_TRUE(log.contains("non memorizzato di nuovo: id " + QByteArray::number(last) +
                             " (gia' preso da uno scarico precedente"));
    EXPECT_EQ(t.dialogs.texts(), (QStringList{"Rifornimenti gia' scaricati, non memorizzati di nuovo: 2", "M4091"}));
}

// A reply of more records than the ledger holds at its bound (a box not asked for a long time): every record is stored,
// the ledger keeps the newest and stays readable, and a record of the ones it let go is judged by its archive line.
TEST_F(CloudDownloadTest, AReplyOfMoreRecordsThanTheLedgerHoldsKeepsItReadable) {
    // Every one of them a fill of one preset quantity: a ledger line of 109 bytes each.
    const auto record = [](int id) { return QByteArray::number(id) + ",0,3,0,0,2024,3,7,14,5,0,51,1,,,100,2"; };
    QByteArray reply = "12100\n";
    const int most = int(CloudLedger::kLargestFile / 100);
    for (int id = 1; id <= most; ++id) reply += record(id) + "\n";
    nextId = QStringLiteral("1");
    box.setReply("12003", reply);
    ASSERT_TRUE(downloads().cloudDownload());
    EXPECT_EQ(file("VIREO.SAV").count('\n'), most);
    const QByteArray ledger = file(CloudLedger::kFileName);
    EXPECT_LE(ledger.size(), CloudLedger::kKeptAtBound);
    EXPECT_TRUE(ledger.endsWith(';' + record(most) + "\r\n"));
    EXPECT_TRUE(ledger.startsWith("ARCHIVIO;" + QByteArray::number(most - ledger.count('\n') + 2) + "\r\n"))
        << ledger.left(40).constData();

    t.dialogs.clear();
    nextId = QString::number(most + 1);
    box.setReply("12003", "12100\n" + record(1) + "\n" + record(most) + "\n");
    ASSERT_TRUE(downloads().cloudDownload());
    EXPECT_EQ(file("VIREO.SAV").count('\n'), most);
    EXPECT_EQ(t.dialogs.texts(), QStringList{"Rifornimenti gia' scaricati, non memorizzati di nuovo: 2"});
    EXPECT_TRUE(file("VIREO.LOG").contains("non memorizzato di nuovo: id 1 (gia' in archivio"));
}

// A ledger that cannot be read says nothing of what was taken: nothing is stored, the id stays, and the user is told
// the file and why.
TEST_F(CloudDownloadTest, ALedgerThatCannotBeReadStoresNothing) {
    const struct {
        const char* name;
        std::function<void()> plant;
        QString told;
    } cases[] = {
        {"past its bound", [this] { t.tmp.write(CloudLedger::kFileName, QByteArray(CloudLedger::kLargestFile + 1, 'x')); },
         QString::number(CloudLedger::kLargestFile + 1)},
        {"a link", [this] { QFile::link(t.tmp.file("altrove.txt"), t.tmp.file(CloudLedger::kFileName)); },
         QString::fromLatin1(platform::kSymbolicLinkRefused)},
    };
    box.setReply("12003", "12100\n" + kFirst + "\n" + kSecond + "\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(t.tmp.file(CloudLedger::kFileName));
        t.dialogs.clear();
        c.plant();
        EXPECT_FALSE(downloads().cloudDownload());
        EXPECT_EQ(file("VIREO.SAV"), "<none>");
        EXPECT_EQ(stock.stock(3), 0);
        EXPECT_EQ(nextId, "57");
        const QString told = t.dialogs.texts().join("|");
        EXPECT_TRUE(told.contains(CloudLedger::kFileName) && told.contains(c.told)) << told.toStdString();
    }
}

TEST_F(CloudDownloadTest, AReplyThatCannotBeWrittenIsNotTakenFromTheFileOfTheReplyBefore) {
    t.tmp.write(CloudDownload::kReplyFile, "12100\n" + kFirst + "\n");  // the reply of an earlier download
    box.setReply("12003", "12100\n" + kSecond + "\n");
    {
        const support::FileFault fault(CloudDownload::kReplyFile, support::FileFault::Rename);
        EXPECT_FALSE(downloads().cloudDownload());
    }
    EXPECT_EQ(file("VIREO.SAV"), "<none>");
    EXPECT_TRUE(savedIds.isEmpty());
    EXPECT_TRUE(t.dialogs.texts().join("|").contains(support::FileFault::reason(support::FileFault::Rename)))
        << t.dialogs.texts().join("|").toStdString();
}
