// The main program's online download against the fake online service: paging by id, the Tesk host, the files
// of every record, stock and probe levels, and what every way out leaves behind.
#include "online/OnlineCsvExport.h"
#include "online/OnlineDownload.h"
#include "platform/ChangeJournal.h"
#include "platform/IniFile.h"

#include "CrashPoint.h"
#include "FakeOnlineService.h"
#include "FileFault.h"
#include "FileSizeLimit.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

using namespace online;
using Fake = peers::FakeOnlineService;
using support::OnlineLineBuilder;

namespace {

constexpr OnlineSecrets kSeeds{'d', '4', 'x'};

// A record of the worked example's kind: pump 1, vehicle 42, driver 107, 50.00 litres at 100.00 pulses/litre.
OnlineLineBuilder record(int id) {
    auto b = OnlineLineBuilder::workedExample();
    b.recordId = QByteArray::number(id).rightJustified(8, '0');
    return b;
}

class OnlineDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(service.listen());
        teskHost = service.addHost();
        ASSERT_FALSE(teskHost.isEmpty());
        service.setSeeds({kSeeds.seedA, kSeeds.seedB, kSeeds.seedC});
        service.addAccount("1234");
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
        hosts.onlineService = service.host();
        hosts.teskService = teskHost;
        settings.fluvexCM = QStringLiteral("0042");
        QByteArray pumpsFile;
        for (int p = 1; p <= 99; ++p) pumpsFile += QByteArray::number(p).rightJustified(2, '0') + ",01\r\n";
        t.tmp.write("pompe.txt", pumpsFile);  // every pump draws from tank 1
        ASSERT_TRUE(pumps.load().ok());
        ASSERT_TRUE(stock.load().ok());
        ASSERT_TRUE(excluded.load().ok());
    }
    OnlineDownload& download() {
        if (!m_download) {
            m_client = std::make_unique<OnlineClient>(t.services, [this] {
                OnlineConfig c;
                c.machineCode = "1234";
                c.proxyAuto = systemProxy;
                return c;
            },
                                                      hosts, kSeeds);
            m_download = std::make_unique<OnlineDownload>(OnlineDownload::Context{
                t.services, *m_client, messages, settings, excluded, stock, pumps, probes, [this] { return userLevel; },
                [this] { return settings.save(); }, [this](bool on) { buttonEnabled = on; },
                [this] { mainButtonsShown = true; }});
        }
        return *m_download;
    }
    QByteArray file(const char* name) const { return t.tmp.exists(name) ? t.tmp.read(name) : QByteArray("<none>"); }
    QByteArrayList lines(const char* name) const {
        QByteArrayList l = file(name).split('\n');
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        for (auto& x : l) x = x.trimmed();
        return l;
    }
    QString log() const { return QString::fromLatin1(file("VIREO.LOG")); }

    support::TestServices t;
    Fake service;
    QString teskHost;
    peers::RefuellingExport exportPage;
    OnlineHosts hosts;
    messages::MessageTable messages = [] {
        messages::MessageTable m;
        for (int n : {254, 256, 257, 409, 467}) m.set(n, QStringLiteral("M%1").arg(n));
        return m;
    }();
    shell::ProgramSettings settings{t.tmp.file("winvirfree.ini"), QString()};
    shell::ExcludedPumps excluded{t.tmp.folder()};
    tanks::TankStock stock{t.tmp.folder(), t.log};
    tanks::PumpAssignment pumps{t.tmp.folder()};
    tanks::PumpProbeLevel probes{t.tmp.folder()};
    QString userLevel = QStringLiteral("ADMIN");
    bool buttonEnabled = true;
    bool mainButtonsShown = false;
    // Qt asks the system for its proxy on a thread of its own that a forked child does not have.
    bool systemProxy = true;

private:
    std::unique_ptr<OnlineClient> m_client;
    std::unique_ptr<OnlineDownload> m_download;
};

}  // namespace

TEST_F(OnlineDownloadTest, PagesByIdWhileAPageIsFull) {
    settings.fluvexUltimoId = QStringLiteral("5");
    for (int id = 10; id < 10 + 905; ++id) exportPage.add(record(id).standardLine());
    QString savedIdWhenPage2Asked;
    service.setPage(peers::RefuellingExport::kPath, [this, &savedIdWhenPage2Asked, h = exportPage.handler()](const Fake::Call& c) {
        if (exportPage.askedIds().size() == 1) {
            platform::IniFile ini(t.tmp.file("winvirfree.ini"));
            ini.load();
            savedIdWhenPage2Asked = ini.readString("Data", "FluvexUltimoID");
        }
        return h(c);
    });
    download().run();
    EXPECT_EQ(exportPage.askedIds(), (QStringList{"5", "00000909"}));
    EXPECT_EQ(savedIdWhenPage2Asked, "00000909");
    EXPECT_EQ(settings.fluvexUltimoId, "00000914");
    EXPECT_EQ(lines("VIREO.ULT").size(), 905);
    EXPECT_EQ(lines("VIREO.SAV").size(), 905);
    EXPECT_EQ(lines("vireo.sap").size(), 905);
    EXPECT_EQ(lines("zuboxKDX.txt").size(), 905);
    EXPECT_EQ(t.dialogs.texts(), QStringList{"M409905"});
    EXPECT_TRUE(buttonEnabled);
    EXPECT_TRUE(mainButtonsShown);
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
    EXPECT_TRUE(exportPage.problems().isEmpty());
    // Stock: 905 x 50 litres from tank 1; the raw replies wait for the CSV export.
    EXPECT_EQ(stock.stock(1), -905 * 5000);
    EXPECT_EQ(file("rifoonline.dat").count("\n"), 2 + 905);
}

// The id the pages start from is read from the settings file, which any account of the group can write: one that is
// no id, or one of any length, goes into no request and no log line whole; it is told, bounded, and no page is asked.
TEST_F(OnlineDownloadTest, AStoredIdThatIsNoIdAsksForNoPage) {
    for (const QString& stored : {QString(100000, QLatin1Char('9')), QStringLiteral("12&cmd=DEL"), QStringLiteral("-1")}) {
        SCOPED_TRACE(stored.left(20).toStdString());
        t.dialogs.clear();
        settings.fluvexUltimoId = stored;
        download().run();
        EXPECT_TRUE(exportPage.askedIds().isEmpty()) << qPrintable(exportPage.askedIds().join(','));
        ASSERT_EQ(t.dialogs.texts().size(), 1);
        EXPECT_TRUE(t.dialogs.texts()[0].startsWith("FluvexUltimoID non valido: ")) << qPrintable(t.dialogs.texts()[0]);
        EXPECT_LT(t.dialogs.texts()[0].size(), 60);
        EXPECT_LT(log().size(), 2000);
        EXPECT_TRUE(buttonEnabled);
    }
}

// A page whose last id is none the next page's own check takes (the service's text, or a damaged reply) stores
// nothing: kept without its id, its records would come again with the next page; kept with it, every later run would
// refuse to ask. It is told, and the same page is asked again from where the last stored page left off.
TEST_F(OnlineDownloadTest, APageWhoseLastIdIsNoIdIsNotStored) {
    for (const QByteArray& bad : {QByteArray("+0005001"), QByteArray("0005001 "), QByteArray("000\t5001"),
                                  QByteArray("ABCDEFGH"), QByteArray("5001&x=1"), QByteArray("        ")}) {
        SCOPED_TRACE(bad.constData());
        for (const char* name : {"VIREO.ULT", "VIREO.SAV", "zuboxKDX.txt"}) QFile::remove(t.tmp.file(name));
        t.dialogs.clear();
        settings.fluvexUltimoId = QStringLiteral("5");
        ASSERT_TRUE(settings.save().ok());
        auto last = record(11);
        last.recordId = bad;
        const QByteArray page = exportPage.header + "\n" + record(10).standardLine() + "\n" + last.standardLine() + "\n";
        QStringList asked;
        service.setPage(peers::RefuellingExport::kPath, [&](const Fake::Call& c) {
            asked << c.query(QStringLiteral("ultimoID"));
            return page;
        });
        download().run();
        download().run();
        EXPECT_EQ(asked, (QStringList{"5", "5"}));
        EXPECT_EQ(settings.fluvexUltimoId, "5");
        platform::IniFile ini(t.tmp.file("winvirfree.ini"));
        ini.load();
        EXPECT_EQ(ini.readString("Data", "FluvexUltimoID"), "5");
        for (const char* name : {"VIREO.ULT", "VIREO.SAV", "zuboxKDX.txt"})
            EXPECT_TRUE(file(name).isEmpty() || file(name) == "<none>") << name << ": " << file(name).constData();
        EXPECT_EQ(stock.stock(1), 0);
        EXPECT_EQ(t.dialogs.texts(), QStringList(2, "UltimoID error:" + QString::fromLatin1(bad)));
        EXPECT_TRUE(buttonEnabled);
    }
}

TEST_F(OnlineDownloadTest, TheStockMovesByTheHundredthsOfTheArchiveLine) {
    auto exact = record(10);  // 1000 pulses at 64.00 a litre: 15.625 litres, "0015.62" in the line
    exact.firstPump = exact.pump = 3;
    exact.factor1 = 6400;
    exact.pulses = 1000;
    auto huge = record(11);  // 16,777,215 litres: no archive line holds them
    huge.firstPump = huge.pump = 3;
    huge.factor1 = 100;
    huge.pulses = 0xFFFFFF;
    exportPage.add(exact.standardLine());
    exportPage.add(huge.standardLine());
    download().run();
    const QByteArrayList archived = lines("VIREO.ULT");
    ASSERT_EQ(archived.size(), 1);
    EXPECT_EQ(archived[0].mid(17, 10), "03,0015.62");
    EXPECT_EQ(stock.stock(1), -1562);
    EXPECT_TRUE(log().contains("litri fuori misura: id 00000011")) << qPrintable(log());
    EXPECT_EQ(settings.fluvexUltimoId, "00000011");
}

// A controller's date that is none gives way to the service's storage time; a record whose storage date is none as
// well names a day that never was: logged with its id, told once, in neither the archive nor the stock, and the id
// goes past it. The days that exist beside it are stored.
TEST_F(OnlineDownloadTest, ARecordOnADayThatNeverWasIsNotStored) {
    const support::NoDayPage page = support::noDayPage();
    for (const QByteArray& line : page.lines) exportPage.add(line);
    download().run();
    QByteArrayList archived;
    for (const QByteArray& line : lines("VIREO.ULT")) archived << line.mid(28, 14);
    EXPECT_EQ(archived, page.archived);
    EXPECT_EQ(lines("VIREO.SAV").size(), page.archived.size());
    EXPECT_EQ(stock.stock(1), -5000 * page.archived.size());
    for (const QByteArray& noDay : page.logged)
        EXPECT_TRUE(log().contains(QStringLiteral("Rifornimento non memorizzato, data inesistente: ") + noDay)) << noDay.constData();
    EXPECT_EQ(t.dialogs.texts().filter("data inesistente"),
              QStringList{"Rifornimenti non memorizzati, data inesistente: 2 (negli EVENTI)"});
    EXPECT_EQ(settings.fluvexUltimoId, "00000014");
}

TEST_F(OnlineDownloadTest, HostsAndTheirAnswers) {
    exportPage.add(record(10).standardLine());
    const auto perHost = [this](QByteArray first, QByteArray tesk) {
        return [this, first, tesk](const Fake::Call& c) { return c.host == teskHost ? tesk : first; };
    };
    struct Case {
        const char* name;
        QByteArray first, tesk;
        QString lastHost;
        QStringList boxes;
    };
    const Case cases[] = {
        {"first host failed, Tesk empty", "0", "", "<none>", {"M467"}},
        {"first host short, Tesk failed too", "short", "0", "<none>", {"M467"}},
        {"Tesk answers a short text", "", "NO DATA", "TESK", {"M254"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(t.tmp.file("lasthost.txt"));
        t.dialogs.clear();
        service.setPage(peers::RefuellingExport::kPath, perHost(c.first, c.tesk));
        download().run();
        EXPECT_EQ(t.dialogs.texts(), c.boxes);
        EXPECT_EQ(QString::fromLatin1(file("lasthost.txt")), c.lastHost == "TESK" ? teskHost : c.lastHost);
        EXPECT_TRUE(buttonEnabled);
    }
    EXPECT_FALSE(file("VIREO.SAV").contains("0042"));
    EXPECT_EQ(file("rifoonline.dat"), "NO DATA");
    // The real answer from the first host.
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    t.dialogs.clear();
    download().run();
    EXPECT_EQ(QString::fromLatin1(file("lasthost.txt")), service.host());
    EXPECT_EQ(t.dialogs.texts(), QStringList{"M4091"});
}

// A host of [Hosts] with its user and password: the request carries them, and lasthost.txt, which every account of
// the folder reads, keeps the host alone.
TEST_F(OnlineDownloadTest, TheLastHostFileKeepsNoUserOrPassword) {
    hosts.teskService = "HUser73:HPwA@" + teskHost;
    service.setPage(peers::RefuellingExport::kPath, [this](const Fake::Call& c) -> QByteArray {
        return c.host == teskHost ? "NO DATA" : "0";
    });
    download().run();
    const auto pages = service.callsTo(peers::RefuellingExport::kPath);
    ASSERT_FALSE(pages.isEmpty());
    EXPECT_EQ(pages.last().host, teskHost);
    EXPECT_EQ(pages.last().headers.value("authorization"), "Basic " + QByteArray("HUser73:HPwA").toBase64());
    EXPECT_EQ(QString::fromLatin1(file("lasthost.txt")), teskHost);
}

TEST_F(OnlineDownloadTest, LinesAndTheFilesTheyReach) {
    auto uid = record(11);
    auto discarded = record(12);
    discarded.pump = 7;
    t.tmp.write("scartaPompe.txt", "01,0\r\n02,0\r\n03,0\r\n04,0\r\n05,0\r\n06,0\r\n07,1\r\n");
    ASSERT_TRUE(excluded.load().ok());
    auto job = record(13);
    job.flags = 129;
    auto tiny = record(14);
    tiny.pulses = 29;
    auto pass = record(15);
    pass.kindByte = 0x40;
    pass.block = OnlineLineBuilder::passBlock("AB;12\x01X>");
    auto big = record(16);
    big.pump = 120;
    exportPage.header = record(9).standardLine();  // a complete record as the header: never decoded
    for (const QByteArray& l : {record(10).shortLine(), uid.uidLine(), discarded.standardLine(), job.standardLine(),
                                tiny.standardLine(), pass.extendedLine(), big.standardLine()})
        exportPage.add(l);
    download().run();

    EXPECT_EQ(lines("VIREO.ULT"), (QByteArrayList{"0107,0042,123456,01,0050.00,09,45,20240115,032",
                                                  "0107,0042,123456,01,0050.00,09,45,20240115,032",
                                                  "0107,0042,000000,01,0050.00,09,45,20240115,129",
                                                  "0107,0042,123456,01,0000.29,09,45,20240115,032",
                                                  "0107,0042,123456,01,0050.00,09,45,20240115,032",
                                                  "0107,0042,123456,120,0050.00,09,45,20240115,032"}));
    EXPECT_EQ(lines("VIREO.SAV"), lines("VIREO.ULT"));
    EXPECT_EQ(lines("VIREO.DAT"), lines("VIREO.ULT"));
    const auto kdx = lines("zuboxKDX.txt");
    ASSERT_EQ(kdx.size(), 6);
    EXPECT_EQ(kdx[0], "01\t01\t0042\t0107\t123456\t50,00\t15/01/24 09:45:00");
    EXPECT_EQ(kdx[3], "01\t01\t0042\t0107\t123456\t0,28\t15/01/24 09:45:00");
    EXPECT_EQ(lines("vireo.sap").size(), 5);  // not the pass record
    EXPECT_EQ(lines("vireo.dap"), lines("vireo.sap"));
    EXPECT_EQ(lines("VIREO_QR.CSV"), QByteArrayList{"15/01/2024;09:45;0107;0042;123456;01;0050.00;032;AB 12 X"});
    EXPECT_EQ(settings.fluvexUltimoId, "00000016");
    EXPECT_EQ(stock.stock(1), -(4 * 5000 + 29));  // pump 120 has no tank, pump 7 is left out
}

TEST_F(OnlineDownloadTest, IdOfALineLeftOutAndTheUidLine) {
    auto discarded = record(12);
    discarded.pump = 7;
    t.tmp.write("scartaPompe.txt", "01,0\r\n02,0\r\n03,0\r\n04,0\r\n05,0\r\n06,0\r\n07,1\r\n");
    ASSERT_TRUE(excluded.load().ok());
    exportPage.add(record(10).standardLine());
    exportPage.add(discarded.standardLine());
    exportPage.add(record(13).uidLine());
    download().run();
    EXPECT_EQ(settings.fluvexUltimoId, "00000013");
    // The refuelling of the card's UID line is stored as its standard record.
    EXPECT_EQ(lines("VIREO.ULT"), QByteArrayList(2, "0107,0042,123456,01,0050.00,09,45,20240115,032"));
    EXPECT_EQ(stock.stock(1), -2 * 5000);
}

TEST_F(OnlineDownloadTest, PumpOneKeepsTheFirstFactorOfTheCall) {
    const auto pump1 = [](int id, int factor) {
        auto b = record(id);
        b.factor1 = factor * 100;
        b.pulses = 1000;
        return b.standardLine();
    };
    exportPage.add(pump1(10, 100));
    exportPage.add(pump1(11, 10));
    download().run();
    EXPECT_EQ(lines("VIREO.ULT")[1].mid(20, 7), "0010.00");
    EXPECT_TRUE(log().contains("Rif. 10 imp:" + QString::fromLatin1(pump1(11, 10))));

    exportPage = {};
    service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    exportPage.add(pump1(20, 10));
    exportPage.add(pump1(21, 100));
    download().run();
    EXPECT_EQ(lines("VIREO.ULT")[1].mid(20, 7), "0100.00");
    EXPECT_TRUE(log().contains("Rif. 100 imp:"));
}

TEST_F(OnlineDownloadTest, StockAndProbeLevels) {
    auto probe = record(10);
    probe.kindByte = 0x08;
    probe.probe1 = 1200;
    probe.pulses = 4570;  // 45.70 litres
    probe.pump = 3;
    auto more = record(11);
    more.pulses = 1250;  // 12.50 litres
    exportPage.add(probe.standardLine());
    exportPage.add(more.standardLine());
    download().run();
    const auto giacenze = lines("giacenze.txt");
    ASSERT_EQ(giacenze.size(), 99);
    EXPECT_EQ(giacenze[0], "999941.80");  // -58.20 litres in the held form
    EXPECT_EQ(stock.held(1), 99994180);
    EXPECT_EQ(lines("sondeliv.txt")[2], "01154");
    EXPECT_EQ(lines("ultimadig.txt").isEmpty(), false);
}

// A download over a stock file whose tank 1 line gives no number: the line stays as it is, the litres the records
// took from that tank are told (box and GIACENZE.LOG) for the user to put right by hand, and the other tanks keep
// their stock. A stock file and a probe-level file whose lines end with a CR alone are read line by line.
TEST_F(OnlineDownloadTest, AStockLineWithoutANumberIsKeptAndItsLitresTold) {
    QByteArray crOnly, crOnlyAfter;
    for (int n = 1; n <= 99; ++n) {
        crOnly += QByteArray::number(n * 1000).rightJustified(6, '0') + ".00\r";
        crOnlyAfter += (n == 1 ? QByteArray("000950.00") : QByteArray::number(n * 1000).rightJustified(6, '0') + ".00") + "\r\n";
    }
    QByteArray damaged = "00040O.00\r\n" + crOnlyAfter.mid(11);
    struct Case {
        const char* name;
        QByteArray stock;
        QByteArray after;
        bool told;
    };
    const Case cases[] = {
        {"a letter for a digit", damaged, damaged, true},
        {"lines ended by a CR alone", crOnly, crOnlyAfter, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        t.tmp.write("giacenze.txt", c.stock);
        t.tmp.write("sondeliv.txt", QByteArray("00000\r00000\rabcde\r"));
        ASSERT_TRUE(probes.load().ok());
        t.tmp.write("GIACENZE.LOG", "");
        t.dialogs.clear();
        exportPage = {};
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
        auto withProbe = record(c.told ? 10 : 11);  // 50.00 litres from pump 1, tank 1, and pump 1's probe level
        withProbe.kindByte = 0x08;
        withProbe.probe1 = 1200;
        exportPage.add(withProbe.standardLine());
        download().run();
        EXPECT_EQ(file("giacenze.txt"), c.after);
        const QString told = t.dialogs.texts().join("|");
        EXPECT_EQ(told.contains("01: -50.00 (riga 1: \"00040O.00\")"), c.told) << told.toStdString();
        EXPECT_EQ(file("GIACENZE.LOG").contains("cisterna 01: -50.00 (riga 1: \"00040O.00\")"), c.told);
        ASSERT_EQ(lines("sondeliv.txt").size(), 99);
        EXPECT_NE(lines("sondeliv.txt")[0], "00000");
        EXPECT_EQ(lines("sondeliv.txt")[2], "abcde");  // pump 3's line gave no level and stays
    }
}

// Another run (the companion, another station) stores pages while this one waits for its own: the page asked from
// the id it moved is not stored, and the next is asked from the id the file holds; every record once.
TEST_F(OnlineDownloadTest, APageAskedFromAnIdAnotherRunMovedIsAskedAgainFromTheStoredOne) {
    settings.fluvexUltimoId = QStringLiteral("5");
    ASSERT_TRUE(settings.save().ok());
    for (int id = 10; id < 10 + 905; ++id) exportPage.add(record(id).standardLine());
    service.setPage(peers::RefuellingExport::kPath, [this, h = exportPage.handler()](const Fake::Call& c) {
        if (exportPage.askedIds().isEmpty()) {
            // The other run stored the first 900 records and their id meanwhile.
            platform::IniFile ini(t.tmp.file("winvirfree.ini"));
            ini.load();
            ini.writeString("Data", "FluvexUltimoID", "00000909");
            EXPECT_TRUE(ini.save().ok());
        }
        return h(c);
    });
    download().run();
    EXPECT_EQ(exportPage.askedIds(), (QStringList{"5", "00000909"}));
    QByteArrayList stored = lines("VIREO.SAV");
    EXPECT_EQ(stored.size(), 5);
    EXPECT_EQ(settings.fluvexUltimoId, "00000914");
    EXPECT_TRUE(file("winvirfree.ini").contains("FluvexUltimoID=00000914"));
    EXPECT_EQ(lines("rifoonline.dat").size(), 6);  // the stored page's header and records only
}

// A run that did not download keeps, when it saves its settings, the id another run stored meanwhile.
TEST_F(OnlineDownloadTest, ASettingsSaveKeepsTheIdAnotherRunStored) {
    ASSERT_TRUE(settings.save().ok());
    ASSERT_TRUE(settings.load(t.tmp.folder()).ok());
    platform::IniFile ini(t.tmp.file("winvirfree.ini"));
    ini.load();
    ini.writeString("Data", "FluvexUltimoID", "00000909");
    ASSERT_TRUE(ini.save().ok());
    settings.fluvexCM = QStringLiteral("0043");  // a key this run did change
    ASSERT_TRUE(settings.save().ok());
    EXPECT_TRUE(file("winvirfree.ini").contains("FluvexUltimoID=00000909"));
    EXPECT_TRUE(file("winvirfree.ini").contains("fluvexCM=0043"));
}

TEST_F(OnlineDownloadTest, NoRecordAndALostAnswer) {
    t.tmp.write("giacenze.txt", "000100.00\r\n");
    t.tmp.write("VIREO.ULT", "old batch\r\n");
    download().run();  // a header alone
    EXPECT_EQ(file("VIREO.ULT"), "");
    EXPECT_EQ(file("giacenze.txt"), "000100.00\r\n");
    EXPECT_EQ(file("sondeliv.txt"), "<none>");
    EXPECT_EQ(t.dialogs.texts(), QStringList{"M254"});

    // Page 1 full, then no answer: the records written still reach the stock file.
    for (int id = 10; id < 910; ++id) exportPage.add(record(id).standardLine());
    int asked = 0;
    service.setPage(peers::RefuellingExport::kPath, [&asked, h = exportPage.handler()](const Fake::Call& c) {
        return asked++ >= 1 ? QByteArray("") : h(c);
    });
    t.dialogs.clear();
    download().run();
    EXPECT_EQ(lines("VIREO.ULT").size(), 900);
    // The file's 100 litres less 45,000: the page's litres go onto the stock as the file holds it.
    EXPECT_EQ(lines("giacenze.txt")[0], "955100.00");
    EXPECT_EQ(t.dialogs.texts(), QStringList{"M467"});
    EXPECT_EQ(settings.fluvexUltimoId, "00000909");
}

TEST_F(OnlineDownloadTest, WhoMayDownload) {
    exportPage.add(record(10).standardLine());
    settings.fluvexCM = QStringLiteral("0000");
    download().run();
    EXPECT_FALSE(buttonEnabled);
    EXPECT_TRUE(service.calls().isEmpty());

    settings.fluvexCM = QStringLiteral("0042");
    settings.userVireoOnLine = QStringLiteral("NO");
    userLevel = QStringLiteral("USER");
    download().run();
    EXPECT_TRUE(buttonEnabled);
    EXPECT_TRUE(service.calls().isEmpty());
}

// A page that cannot reach one of its files reaches none, and the id stays where the last stored page left it, so
// the service sends the page again; the box names the file and the system's reason. After the records are taken,
// a stock file that cannot be written keeps the change for the next start, and a last-km file that cannot be
// rewritten is told and keeps the records.
TEST_F(OnlineDownloadTest, APageThatCannotBeStoredIsAskedForAgain) {
    using support::FileFault;
    struct Case {
        const char* file;
        FileFault::Step step;
        bool stored;  // the records reach the archive (the stock file failed)
    };
    const Case cases[] = {{"VIREO.SAV", FileFault::Write, false},
                          {"zuboxKDX.txt", FileFault::Flush, false},
                          {"VIREO.ULT", FileFault::Rename, false},
                          {"vireo.dap", FileFault::Open, false},
                          {"rifoonline.dat", FileFault::Write, false},  // the replies kept for VIREO.CSV
                          {"giacenze.txt", FileFault::Write, true},
                          {"ultimadig.txt", FileFault::Rename, true},
                          // The page file of the case before still holds the page: it must not be read as this one.
                          {"rifoonline.txt", FileFault::Rename, false}};
    auto withProbe = record(10);
    withProbe.kindByte = 0x08;
    withProbe.probe1 = 1200;
    withProbe.pump = 3;
    exportPage.add(withProbe.standardLine());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        for (const char* name : {"VIREO.SAV", "VIREO.ULT", "zuboxKDX.txt", "vireo.dap", "giacenze_sospese.txt", "giacenze.txt",
                                 "sondeliv.txt"})
            QFile::remove(t.tmp.file(name));
        t.tmp.write("VIREO.SAV", "old line\r\n");
        t.tmp.write("VIREO.ULT", "old batch\r\n");
        settings.fluvexUltimoId = QStringLiteral("5");
        ASSERT_TRUE(stock.load().ok());
        ASSERT_TRUE(probes.load().ok());
        const QStringList kept = {"VIREO.LOG", "rifoonline.txt", "rifoonline.dat", "winvirfree.ini",
                                  "giacenze_sospese.txt", "lasthost.txt"};
        const auto before = t.tmp.snapshot(kept);
        const qsizetype replies = file("rifoonline.dat").count("\n00000010");
        t.dialogs.clear();
        {
            FileFault fault(c.file, c.step);
            download().run();
            EXPECT_GT(fault.hits(), 0);
        }
        const QString told = t.dialogs.texts().filter(c.file).join("|");
        EXPECT_TRUE(told.contains(FileFault::reason(c.step))) << t.dialogs.texts().join("|").toStdString();
        if (!c.stored) {
            EXPECT_EQ(t.tmp.changedSince(before, kept), QStringList{});
            EXPECT_EQ(settings.fluvexUltimoId, "5");
            EXPECT_EQ(stock.stock(1), 0);
            EXPECT_EQ(probes.level(3), 0);  // not written with a later page either
            download().run();
        } else if (QString(c.file) == "giacenze.txt") {
            EXPECT_EQ(file("giacenze_sospese.txt"), "01;-5000\r\n");
            EXPECT_EQ(file("giacenze.txt"), before.at("giacenze.txt"));
        }
        EXPECT_EQ(settings.fluvexUltimoId, "00000010");
        EXPECT_EQ(file("VIREO.SAV").count('\n'), 2);
        EXPECT_EQ(file("VIREO.ULT").count('\n'), 1);
        EXPECT_EQ(lines("sondeliv.txt").value(2), "01150");
        EXPECT_EQ(file("rifoonline.dat").count("\n00000010"), replies + 1);  // the page's reply once
    }

    // A file-size limit that stops the archive's write part way: Qt gives no reason of its own then, and the box
    // tells the system's, never an unknown error.
    const QByteArray big(64 * 1024, 'x');
    t.tmp.write("VIREO.SAV", big);
    settings.fluvexUltimoId = QStringLiteral("5");
    t.dialogs.clear();
    {
        const support::FileSizeLimit limit(big.size() + 20);
        download().run();
    }
    const QString told = t.dialogs.texts().filter("VIREO.SAV").join("|");
    EXPECT_TRUE(told.contains(QString::fromLocal8Bit(std::strerror(EFBIG)))) << t.dialogs.texts().join("|").toStdString();
    EXPECT_EQ(t.tmp.read("VIREO.SAV"), big);
    EXPECT_EQ(settings.fluvexUltimoId, "5");
}

// A file beside the records (the host, the pass CSV, the probe levels) that
// cannot be written takes no record back and is told once per call: a box with a user at the window, the notices
// file in an unattended download.
TEST_F(OnlineDownloadTest, AFileBesideTheRecordsIsToldOnceAndKeepsThePage) {
    using support::FileFault;
    struct Case {
        const char* file;
        FileFault::Step step;
    };
    const Case cases[] = {{"lasthost.txt", FileFault::Rename},
                          {"VIREO_QR.CSV", FileFault::Write},
                          {"sondeliv.txt", FileFault::Rename}};
    auto withProbe = record(10);
    withProbe.kindByte = 0x08;
    withProbe.probe1 = 1200;
    exportPage.add(withProbe.standardLine());
    for (int id : {11, 12}) {  // two pass records: one notice for both
        auto pass = record(id);
        pass.kindByte = 0x40;
        pass.block = OnlineLineBuilder::passBlock("AB;12\x01X>");
        exportPage.add(pass.extendedLine());
    }
    for (const char* argument : {"", "SCARICO"})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.file) + " " + argument);
            for (const char* name : {"VIREO.SAV", "VIREO.ULT", "avvisi.txt"}) QFile::remove(t.tmp.file(name));
            settings.fluvexUltimoId = QStringLiteral("5");
            t.services.programArgument = QString::fromLatin1(argument);
            t.dialogs.clear();
            {
                FileFault fault(c.file, c.step);
                download().run();
                EXPECT_GT(fault.hits(), 0);
            }
            EXPECT_EQ(settings.fluvexUltimoId, "00000012");
            EXPECT_EQ(lines("VIREO.ULT").size(), 3);
            const QString reason = FileFault::reason(c.step);
            const QStringList boxes = t.dialogs.texts().filter(reason);
            if (*argument == 0) {
                ASSERT_EQ(boxes.size(), 1) << t.dialogs.texts().join("|").toStdString();
                EXPECT_TRUE(boxes[0].contains(c.file)) << boxes[0].toStdString();
            } else {
                EXPECT_EQ(boxes, QStringList{});
                const QString left = QString::fromLatin1(file("avvisi.txt"));
                EXPECT_EQ(left.count(reason), 1) << left.toStdString();
                EXPECT_TRUE(left.contains(c.file)) << left.toStdString();
            }
        }
}

TEST_F(OnlineDownloadTest, PumpFlagsReadInPartStopTheDownloadBeforeAnyRequest) {
    exportPage.add(record(10).standardLine());
    {
        const support::FileFault sector("scartaPompe.txt", support::FileFault::Read, 10);
        ASSERT_FALSE(excluded.load().ok());
    }
    download().run();
    EXPECT_TRUE(exportPage.askedIds().isEmpty());
    EXPECT_FALSE(t.tmp.exists("VIREO.SAV"));
    EXPECT_TRUE(t.dialogs.texts().join("|").contains(support::FileFault::reason(support::FileFault::Read)))
        << t.dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(buttonEnabled);
}

namespace {
// The fixture as a value, so a sweep can set up a fresh office for each point.
struct OnlineOffice : OnlineDownloadTest {
    OnlineOffice() {
        SetUp();
        systemProxy = false;
    }
    void TestBody() override {}
    using OnlineDownloadTest::download;
    using OnlineDownloadTest::exportPage;
    using OnlineDownloadTest::settings;
    using OnlineDownloadTest::t;
    // What a new start reads again: the files as the kill left them, every unended change ended.
    void restart() {
        platform::ChangeJournal::endLeftChanges(t.tmp.path());
        ASSERT_TRUE(settings.load(t.tmp.folder()).ok());
        ASSERT_TRUE(probes.load().ok());
        ASSERT_TRUE(stock.load().ok());
        ASSERT_TRUE(stock.applyPending().ok());
    }
};
}  // namespace

// A kill at any file change of a download and the CSV export after it, then a start, the same download and the
// export again: every record once in every file (VIREO.CSV included, so each reply once in rifoonline.dat), the
// stock lowered once and the id where one whole download leaves it.
TEST(OnlineDownloadKill, AKillAtAnyPointThenAStartAndADownloadLeaveEveryRecordOnce) {
    const auto arrange = [](OnlineOffice& o) {
        o.settings.fluvexUltimoId = QStringLiteral("5");
        ASSERT_TRUE(o.settings.save().ok());
        for (int id = 10; id < 13; ++id) {
            auto b = record(id);
            if (id == 11) {  // a probe level for sondeliv.txt
                b.kindByte = 0x08;
                b.probe1 = 1200;
                b.pump = 3;
            }
            o.exportPage.add(b.standardLine());
        }
    };
    const auto downloadAndExport = [](OnlineOffice& o) {
        o.download().run();
        OnlineCsvExport(o.t.services).run(CsvExportOptions{});
    };
    // The last reply as received and the log differ with where the kill came.
    const QStringList except = {"VIREO.LOG", "VIREO.ULT", "rifoonline.txt", "lasthost.txt"};
    const auto files = [&except](const OnlineOffice& o) { return o.t.tmp.settledSnapshot(except); };
    // Each office's HTTP client (and the thread Qt runs it on) ends with it: a child forked meanwhile would wait
    // for a thread it does not have.
    const auto expected = [&] {
        OnlineOffice reference;
        arrange(reference);
        downloadAndExport(reference);
        downloadAndExport(reference);
        return files(reference);
    }();
    ASSERT_EQ(expected.at("VIREO.SAV").count('\n'), 3);
    ASSERT_EQ(expected.at("VIREO.CSV").count('\n'), 3);
    ASSERT_EQ(expected.count("rifoonline.dat"), 0u);
    ASSERT_EQ(expected.at("sondeliv.txt").split('\n').value(2).trimmed(), "01150");
    ASSERT_EQ(expected.at("ultimadig.txt"), "0042,123456\r\n");

    int kills = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        OnlineOffice o;
        arrange(o);
        const auto run = support::runKilledAt(o.t.tmp.path(), n, [&] { downloadAndExport(o); }, {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        ++kills;
        o.restart();
        downloadAndExport(o);
        EXPECT_EQ(files(o), expected) << o.t.tmp.changedSince(expected, except).join(", ").toStdString();
    }
    EXPECT_GT(kills, 20);
}

// Records the service sends again after the office corrected one of them, with one the archive holds but neither
// rifoonline.dat nor VIREO.CSV knows (VIREO.CSV moved aside by hand after it was stored): a kill at any file change of
// that download and the export after it, then a start and the same again, leaves every record once in the archive (the
// corrected one as the office left it), the stock lowered once, and each refuelling once in VIREO.CSV.
TEST(OnlineDownloadKill, AKillWhileRecordsComeAgainThenARedoLeavesEveryRecordOnce) {
    const auto line = [](int id) {
        auto b = record(id);
        b.vehicle = id;
        return b.standardLine();
    };
    const auto downloadAndExport = [](OnlineOffice& o) {
        o.download().run();
        OnlineCsvExport(o.t.services).run(CsvExportOptions{});
    };
    const auto arrange = [&](OnlineOffice& o) {
        o.settings.fluvexUltimoId = QStringLiteral("8");
        ASSERT_TRUE(o.settings.save().ok());
        o.exportPage.add(line(9));
        downloadAndExport(o);
        ASSERT_TRUE(QFile::remove(o.t.tmp.file("VIREO.CSV")));
        for (int id = 10; id < 13; ++id) o.exportPage.add(line(id));
        downloadAndExport(o);
        // The record editor: record 10's km, then "Salva".
        QByteArray archive = o.t.tmp.read("VIREO.SAV");
        const qsizetype at = archive.indexOf("0107,0010,123456,");
        ASSERT_GE(at, 0);
        archive.replace(at, 17, "0107,0010,123499,");
        o.t.tmp.write("VIREO.SAV", archive);
        o.exportPage.add(line(13));
        o.exportPage.sentAgain = 4;
        o.restart();
    };
    const QStringList except = {"VIREO.LOG", "VIREO.ULT", "rifoonline.txt", "lasthost.txt"};
    const auto files = [&except](const OnlineOffice& o) { return o.t.tmp.settledSnapshot(except); };
    const auto expected = [&] {
        OnlineOffice reference;
        arrange(reference);
        downloadAndExport(reference);
        downloadAndExport(reference);
        return files(reference);
    }();
    const QByteArray archive = expected.at("VIREO.SAV");
    ASSERT_EQ(archive.count('\n'), 5) << archive.constData();
    EXPECT_TRUE(archive.contains("0107,0010,123499,")) << archive.constData();
    EXPECT_FALSE(archive.contains("0107,0010,123456,")) << archive.constData();
    QList<QByteArray> ids;
    for (const QByteArray& l : expected.at("VIREO.CSV").split('\n'))
        if (const auto fields = l.trimmed().split(';'); fields.size() == 28) ids << fields[27];
    EXPECT_EQ(ids, (QList<QByteArray>{"00000010", "00000011", "00000012", "00000009", "00000013"}));

    int kills = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        OnlineOffice o;
        arrange(o);
        const auto run = support::runKilledAt(o.t.tmp.path(), n, [&] { downloadAndExport(o); }, {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        ++kills;
        o.restart();
        downloadAndExport(o);
        EXPECT_EQ(files(o), expected) << o.t.tmp.changedSince(expected, except).join(", ").toStdString();
    }
    EXPECT_GT(kills, 10);
}
