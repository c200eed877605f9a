// The companion's refuelling download ("Acquisizione Dati") against the fake online service: paging by the id of
// the host in use, the files every record goes to, the filters, and what each way out leaves behind.
#include "online/OnlineClient.h"
#include "online/OnlineRecordLine.h"
#include "platform/ChangeJournal.h"
#include "platform/TextFile.h"

#include "CompanionFixture.h"
#include "CrashPoint.h"
#include "FileFault.h"
#include "FileSizeLimit.h"
#include "FixedClock.h"
#include "OnlineLineBuilder.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "RefuellingExport.h"
#include "ResentRecords.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QSet>
#include <QtWidgets/QPlainTextEdit>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

using support::CompanionFixture;
using support::OnlineLineBuilder;
using Fake = peers::FakeOnlineService;

namespace {

// A record of the worked example: pump 1, vehicle 42, driver 107, 50.00 litres, 15/01/2024 09:45, stored 10:30.
OnlineLineBuilder record(int id) {
    auto b = OnlineLineBuilder::workedExample();
    b.recordId = QByteArray::number(id).rightJustified(8, '0');
    return b;
}

const QByteArray kWorkedArchiveLine = "0107,0042,123456,01,0050.00,09,45,20240115,032";

struct Download : CompanionFixture {
    peers::RefuellingExport exportPage;
    const QStringList outputs = {"VIREO.SAV", "VIREO.ULT", "VIREO.DAT", "VIREO.UID", "vireo.sap", "vireo.dap",
                                 "DATA_SERVER.VIR", "vireo.hex", "zuboxKDX.txt", "VIREO_QR.CSV",
                                 "tostoricocistdec.txt", "rifoonline.dat", "lasthost.txt", "ultimadig.txt"};

    void SetUp() override {
        CompanionFixture::SetUp();
        exportPage.installation = QStringLiteral("1234");
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
    }
    // A new run over the same folder: the download's files gone, the settings given, the window started.
    void startWith(const QByteArray& settings) {
        for (const QString& name : outputs) QFile::remove(ts.tmp.file(name));
        writeSettings(settings);
        start();
        ts.dialogs.clear();
    }
    QString msg(int n) { return form->messages().text(n); }
    QString memo() { return find<QPlainTextEdit>("DocumentMemo")->toPlainText(); }
    QByteArray file(const char* name) const { return ts.tmp.exists(name) ? ts.tmp.read(name) : QByteArray("<none>"); }
    QByteArrayList lines(const char* name) const {
        if (!ts.tmp.exists(name)) return {};
        QByteArrayList l = ts.tmp.read(name).split('\n');
        if (!l.isEmpty() && l.last().isEmpty()) l.removeLast();
        for (auto& x : l) x = x.trimmed();
        return l;
    }
    QString log() const { return QString::fromLatin1(file("VIREO.LOG")); }
};

}  // namespace

TEST_F(Download, PagesWhileAPageDecodes900LinesAndANewDownloadStartsTheBatchAgain) {
    for (int id = 10; id < 10 + 905; ++id) exportPage.add(record(id).standardLine());
    startWith("UltimoID=5\r\n");
    click("GetButton");
    EXPECT_EQ(exportPage.askedIds(), (QStringList{"5", "00000909"}));
    EXPECT_EQ(text("DalRecordEdit"), "00000914");
    for (const char* name : {"VIREO.ULT", "VIREO.SAV", "VIREO.DAT", "VIREO.UID", "vireo.sap", "vireo.dap",
                             "DATA_SERVER.VIR"})
        EXPECT_EQ(lines(name).size(), 905) << name;
    const QString done = msg(9) + "905";
    EXPECT_EQ(memo(), QStringList({msg(2) + "1234", msg(3), msg(5) + "900" + msg(6), msg(7), done}).join('\n'));
    EXPECT_EQ(ts.dialogs.texts(), QStringList{done});
    EXPECT_TRUE(log().contains(done));
    EXPECT_EQ(file("lasthost.txt"), hosts[0].toLatin1());  // the host alone, no line end
    EXPECT_EQ(lines("ultimadig.txt"), QByteArrayList{"0042,123456"});
    EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());

    exportPage.add(record(915).standardLine());
    exportPage.add(record(916).standardLine());
    click("GetButton");
    EXPECT_EQ(exportPage.askedIds().last(), "00000914");
    EXPECT_EQ(lines("VIREO.ULT").size(), 2);
    EXPECT_EQ(lines("VIREO.SAV").size(), 907);
    EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
    EXPECT_TRUE(exportPage.problems().isEmpty());
}

TEST_F(Download, APageOf900LinesWithOnePassedOverIsTheLast) {
    for (int id = 10; id < 10 + 901; ++id) {
        QByteArray line = record(id).standardLine();
        if (id == 500) line.replace(70, 2, "  ");  // no record at 71-72
        exportPage.add(line);
    }
    startWith({});
    click("GetButton");
    EXPECT_EQ(exportPage.askedIds().size(), 1);
    EXPECT_EQ(text("DalRecordEdit"), "00000909");
    EXPECT_EQ(lines("VIREO.SAV").size(), 899);
}

TEST_F(Download, TheWorkedExampleInEveryFileAndTheCloseStepExportsIt) {
    auto worked = record(1234);
    worked.total1 = OnlineLineBuilder::litreTotal(1000);
    exportPage.add(worked.standardLine());
    ts.tmp.write("cistmobili.txt", "0042,05\r\n");
    QByteArray totals;
    for (int p = 1; p <= 99; ++p) totals += QByteArray::number(p).rightJustified(2, '0') + (p == 1 ? ",00000500\r\n" : ",00000000\r\n");
    ts.tmp.write("totiniziali.txt", totals);
    ts.tmp.write("giacenze.txt", "001000.00\n");
    startWith("zuboxKDX=SI\r\n");
    click("GetButton");

    for (const char* name : {"VIREO.SAV", "VIREO.ULT", "VIREO.DAT"}) EXPECT_EQ(file(name), kWorkedArchiveLine + "\r\n") << name;
    EXPECT_EQ(file("VIREO.UID"), kWorkedArchiveLine + ",00000000\r\n");
    EXPECT_EQ(file("DATA_SERVER.VIR"), "0107,0042,123456,01,0050.00,10,30,20240115,032\r\n");
    EXPECT_EQ(file("zuboxKDX.txt"), "01\t01\t0042\t0107\t 123456\t50,00\t15/01/24\t09:45:00\tG\r\n");
    EXPECT_EQ(file("tostoricocistdec.txt"), "20240115,09,45,05,A,00050.00\r\n");
    ASSERT_EQ(lines("vireo.sap").size(), 1);
    EXPECT_TRUE(lines("vireo.sap")[0].startsWith(kWorkedArchiveLine + ",000,000,000,0000,0000,000,"));
    EXPECT_EQ(file("vireo.dap"), file("vireo.sap"));
    EXPECT_FALSE(ts.tmp.exists("vireo.hex"));
    EXPECT_FALSE(ts.tmp.exists("VIREO_QR.CSV"));
    EXPECT_EQ(file("giacenze.txt"), "001000.00\n");  // the main program books the stock
    EXPECT_TRUE(ts.tmp.exists("rifoonline.dat"));

    form->close();
    const QByteArrayList csv = lines("VIREO.CSV");
    ASSERT_EQ(csv.size(), 1);
    EXPECT_EQ(csv[0].split(';').value(15), "00001500");  // the meter total with pump 1's starting total
    EXPECT_FALSE(ts.tmp.exists("rifoonline.dat"));
}

// A controller's date that is none gives way to the service's storage time; a record whose storage date is none as
// well names a day that never was: logged with its id, told once, in no file, and the id goes past it. The days
// that exist beside it are stored.
TEST_F(Download, ARecordOnADayThatNeverWasIsNotStored) {
    const support::NoDayPage page = support::noDayPage();
    for (const QByteArray& line : page.lines) exportPage.add(line);
    startWith("");
    click("GetButton");
    for (const char* name : {"VIREO.SAV", "VIREO.ULT", "VIREO.DAT"}) {
        QByteArrayList archived;
        for (const QByteArray& line : lines(name)) archived << line.mid(28, 14);
        EXPECT_EQ(archived, page.archived) << name;
    }
    for (const QByteArray& noDay : page.logged)
        EXPECT_TRUE(log().contains(QStringLiteral("Rifornimento non memorizzato, data inesistente: ") + noDay)) << noDay.constData();
    EXPECT_EQ(ts.dialogs.texts().filter("data inesistente"),
              QStringList{"Rifornimenti non memorizzati, data inesistente: 2 (negli EVENTI)"});
}

TEST_F(Download, RecordRules) {
    auto uid = record(11);
    uid.pump = 2;
    uid.cardUid = "0a1b2c3d";
    auto plain = record(12);
    plain.pump = 3;
    auto month23 = record(13);
    month23.month = 23;
    auto empty = record(14);
    empty.flags = 255;
    empty.vehicle = 0;
    empty.driver = 0;
    auto bigPump = record(15);
    bigPump.pump = 150;
    auto pass = record(16);
    pass.kindByte = 0x40;
    pass.block = OnlineLineBuilder::passBlock("AB;12>");
    QByteArray unreadable = record(17).standardLine();
    unreadable.replace(100, 2, "G7");  // the vehicle's units are no hexadecimal pair
    auto oldFirmware = record(18);
    oldFirmware.kindByte = 0x30;
    oldFirmware.pump = 5;
    for (const auto& line : {uid.uidLine(), plain.standardLine(), month23.standardLine(), empty.standardLine(),
                             bigPump.standardLine(), pass.extendedLine(), unreadable, oldFirmware.standardLine()})
        exportPage.add(line);
    startWith("zuboxKDX=SI\r\n");
    form->downloadSilently();
    // Without boxes, but for the firmware notice.
    EXPECT_EQ(ts.dialogs.texts(), QStringList{"***VIRPASS**** NEED VOL2 FIRMWARE >r3.30"});
    EXPECT_TRUE(log().contains("record online 00000017")) << qPrintable(log());

    EXPECT_EQ(lines("VIREO.SAV"),
              (QByteArrayList{"0107,0042,123456,02,0050.76,09,45,20240115,032", "0107,0042,123456,03,0050.00,09,45,20240115,032",
                              "0107,0042,123456,01,0050.00,10,30,20240115,032", "0107,0042,123456,150,0050.00,09,45,20240115,032",
                              kWorkedArchiveLine, "0107,0042,123456,05,0050.00,09,45,20240115,032"}));
    const QByteArrayList uids = lines("VIREO.UID");
    ASSERT_EQ(uids.size(), 6);
    EXPECT_TRUE(uids[0].endsWith(",0A1B2C3D"));
    EXPECT_TRUE(uids[1].endsWith(",00000000"));  // a UID is never carried over to the next line
    const QByteArrayList kdx = lines("zuboxKDX.txt");
    ASSERT_EQ(kdx.size(), 6);
    EXPECT_TRUE(kdx[0].endsWith("\tU"));
    EXPECT_TRUE(kdx[1].endsWith("\tG"));
    EXPECT_EQ(lines("vireo.sap").size(), 5);
    EXPECT_EQ(lines("VIREO_QR.CSV"), QByteArrayList{"15/01/2024;09:45;0107;0042;123456;01;0050.00;032;AB 12"});
    EXPECT_EQ(text("DalRecordEdit"), "00000018");
    EXPECT_TRUE(memo().endsWith(msg(9) + "6"));  // the empty record is written nowhere and not counted
}

// Litres past the archive line's 9999.99 (a damaged pulse count or factor): left out as the main program's download
// leaves them, neither stored nor handed over to the mobile tank of the vehicle, logged with the id; the record
// beside them is stored.
TEST_F(Download, LitresTheArchiveLineCannotHoldAreNotStoredNorHandedOver) {
    auto tenThousand = record(11);  // 1,000,000 pulses at 100.00 a litre
    tenThousand.pulses = 1000000;
    auto million = record(12);  // the same pulses at 1.00 a litre
    million.factor1 = 100;
    million.pulses = 1000000;
    for (const auto& r : {record(10), tenThousand, million}) exportPage.add(r.standardLine());
    ts.tmp.write("cistmobili.txt", "0042,05\r\n");
    startWith("");
    click("GetButton");
    for (const char* name : {"VIREO.SAV", "VIREO.ULT", "VIREO.DAT"}) EXPECT_EQ(lines(name), QByteArrayList{kWorkedArchiveLine}) << name;
    EXPECT_EQ(lines("DATA_SERVER.VIR").size(), 1);
    EXPECT_EQ(file("tostoricocistdec.txt"), "20240115,09,45,05,A,00050.00\r\n");
    for (const char* id : {"00000011: 0107,0042,123456,01,10000.00", "00000012: 0107,0042,123456,01,1000000.00"})
        EXPECT_TRUE(log().contains(QStringLiteral("Rifornimento non memorizzato, litri fuori misura: id ") + id)) << id;
    EXPECT_EQ(text("DalRecordEdit"), "00000012");
}

TEST_F(Download, DriversAboveFourDigitsByTheHexadecimalSetting) {
    auto big = record(20);
    big.driver = 12345;
    exportPage.add(big.standardLine());
    const struct {
        const char* setting;
        QByteArray hexLine;
    } cases[] = {
        {"SI", "3039,0042,123456,01,0050.00,09,45,20240115,032"},
        {"NO", "<none>"},
        {"si", "<none>"},  // anything but "SI" is "NO"
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        startWith(QByteArray("numAutiHex=") + c.setting + "\r\n");
        click("GetButton");
        EXPECT_EQ(file("VIREO.SAV"), "0000,0042,123456,01,0050.00,09,45,20240115,032\r\n");
        EXPECT_EQ(file("DATA_SERVER.VIR"), "0000,0042,123456,01,0050.00,10,30,20240115,032\r\n");
        EXPECT_EQ(file("vireo.hex").trimmed(), c.hexLine);
    }
}

TEST_F(Download, FilteredRecordsMoveTheIdAndStillHandOverTheMobileTank) {
    for (int pump : {1, 3, 4}) {
        auto r = record(20 + pump);
        r.pump = pump;
        exportPage.add(r.standardLine());
    }
    ts.tmp.write("cistmobili.txt", "0042,05\r\n");
    QByteArray flags;
    for (int p = 1; p <= 99; ++p) flags += QByteArray::number(p).rightJustified(2, '0') + (p == 4 ? ",1\r\n" : ",0\r\n");
    ts.tmp.write("scartaPompe.txt", flags);
    startWith("FiltraPompa=03\r\n");
    click("GetButton");
    EXPECT_EQ(lines("VIREO.SAV"), QByteArrayList{"0107,0042,123456,03,0050.00,09,45,20240115,032"});
    EXPECT_EQ(text("DalRecordEdit"), "00000024");
    EXPECT_EQ(lines("tostoricocistdec.txt").size(), 3);
    EXPECT_TRUE(memo().endsWith(msg(9) + "1"));

    // Every record dropped: nothing acquired, and the last-km file and the last host stay as they were.
    ts.tmp.write("VIREO.ULT", kWorkedArchiveLine + "\r\n");
    ts.tmp.write("ultimadig.txt", "0042,000001\r\n");
    ts.tmp.write("lasthost.txt", "elsewhere");
    QFile::remove(ts.tmp.file("VIREO.SAV"));
    writeSettings("FiltraPompa=07\r\n");
    start();
    ts.dialogs.clear();
    click("GetButton");
    EXPECT_EQ(ts.dialogs.texts(), QStringList{msg(8)});
    EXPECT_TRUE(memo().endsWith(msg(8)));
    EXPECT_EQ(text("DalRecordEdit"), "00000024");
    EXPECT_EQ(file("VIREO.ULT"), "");
    EXPECT_TRUE(lines("VIREO.SAV").isEmpty());
    EXPECT_EQ(file("ultimadig.txt"), "0042,000001\r\n");
    EXPECT_EQ(file("lasthost.txt"), "elsewhere");
}

// A pump-flag or mobile-tank file with a bad sector at the window's start: told then, and no download stores records
// by part of it; a start that reads it whole downloads as usual.
// The id the pages start from comes from vironline.ini, which any account of the group can write: one that is no id
// goes into no request, and is told in a bounded text.
// "vironline SCARICO" while another run holds the folder, with the writer lock set up as the program sets it up for a
// run nobody attends: the page is refused after one wait and the run ends there; its settings and its export are not
// tried, and the one notice names the holder and the wait. The lock's waits run on a clock of their own at a
// hundredth; the service's answers keep their real limits, so the page always comes before the wait.
TEST_F(Download, AnUnattendedDownloadMeetingABusyFolderEndsAfterOneWait) {
    exportPage.add(record(10).standardLine());
    writeSettings();
    const QString holder = QStringLiteral("mario su UFFICIO-2, winvirfree (processo 7)");
    support::OtherRun other(ts.tmp.path(), holder);
    ASSERT_TRUE(other.holding());
    const support::FixedClock lockWaits(ts.clock.now(), 0.01);
    const auto set = platform::WriterLock::install({&lockWaits, platform::WriterLock::kWaitMs, QStringLiteral("luigi"), {}, true});
    const QByteArray ini = ts.tmp.read("vironline.ini");
    start(QStringLiteral("SCARICO"));
    EXPECT_TRUE(ts.end.requested());
    EXPECT_FALSE(ts.tmp.exists("VIREO.SAV"));
    EXPECT_FALSE(ts.tmp.exists("VIREO.CSV"));
    EXPECT_EQ(ts.tmp.read("vironline.ini"), ini);
    const QString left = platform::text::fromDisk(ts.tmp.read("avvisi.txt"));
    EXPECT_EQ(left.count(QStringLiteral("Avviso ")), 1) << left.toStdString();
    EXPECT_TRUE(left.contains(QStringLiteral("(") + holder + QStringLiteral(") da piu' di 30 secondi"))) << left.toStdString();
}

TEST_F(Download, AStoredIdThatIsNoIdAsksForNoPage) {
    exportPage.add(record(30).standardLine());
    for (const QByteArray& stored : {QByteArray(100000, '9'), QByteArray("12&cmd=DEL")}) {
        SCOPED_TRACE(stored.left(20).constData());
        startWith("UltimoID=" + stored + "\r\n");
        click("GetButton");
        EXPECT_TRUE(exportPage.askedIds().isEmpty()) << qPrintable(exportPage.askedIds().join(','));
        ASSERT_EQ(ts.dialogs.texts().size(), 1);
        EXPECT_TRUE(ts.dialogs.texts()[0].startsWith("UltimoID non valido: ")) << qPrintable(ts.dialogs.texts()[0]);
        EXPECT_LT(ts.dialogs.texts()[0].size(), 60);
        EXPECT_LT(log().size(), 2000);
        EXPECT_TRUE(lines("VIREO.SAV").isEmpty());
        EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());
    }
}

// A page whose last id is none the next page's own check takes stores nothing: kept without its id, its records would
// come again with the next page; kept with it, every later run would refuse to ask. It is told, and the same page is
// asked again from the id stored before it.
TEST_F(Download, APageWhoseLastIdIsNoIdIsNotStored) {
    for (const QByteArray& bad : {QByteArray("ABCDEFGH"), QByteArray("5001&x=1"), QByteArray("+0005001"),
                                  QByteArray("0005001 "), QByteArray("000\t5001")}) {
        SCOPED_TRACE(bad.constData());
        auto last = record(11);
        last.recordId = bad;
        const QByteArray page = exportPage.header + "\n" + record(10).standardLine() + "\n" + last.standardLine() + "\n";
        QStringList asked;
        service.setPage(peers::RefuellingExport::kPath, [&](const Fake::Call& c) {
            asked << c.query(QStringLiteral("ultimoID"));
            return page;
        });
        startWith("UltimoID=5\r\nzuboxKDX=SI\r\n");
        click("GetButton");
        click("GetButton");
        EXPECT_EQ(asked, (QStringList{"5", "5"}));
        EXPECT_EQ(text("DalRecordEdit"), "5");
        EXPECT_TRUE(ts.tmp.read("vironline.ini").contains("UltimoID=5\r\n"));
        for (const char* name : {"VIREO.ULT", "VIREO.SAV", "VIREO.DAT", "DATA_SERVER.VIR", "zuboxKDX.txt"})
            EXPECT_TRUE(lines(name).isEmpty()) << name;
        const QString told = "UltimoID non valido: " + QString::fromLatin1(bad) + ": pagina non memorizzata";
        EXPECT_EQ(ts.dialogs.texts(), QStringList(2, told));
        EXPECT_TRUE(memo().endsWith(told)) << qPrintable(memo());
        EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());
    }
}

TEST_F(Download, ARunWithoutTheWholePumpFlagsOrMobileTankListStoresNothing) {
    exportPage.add(record(30).standardLine());
    QByteArray flags;
    for (int p = 1; p <= 99; ++p) flags += QByteArray::number(p).rightJustified(2, '0') + ",0\r\n";
    for (const char* name : {"scartaPompe.txt", "cistmobili.txt"}) {
        SCOPED_TRACE(name);
        ts.tmp.write("scartaPompe.txt", flags);
        ts.tmp.write("cistmobili.txt", "0042,05\r\n0043,06\r\n");
        {
            const support::FileFault bad(name, support::FileFault::Read, 5);
            startWith({});
        }
        ts.dialogs.clear();
        click("GetButton");
        const QString reason = support::FileFault::reason(support::FileFault::Read);
        ASSERT_EQ(ts.dialogs.texts().size(), 1);
        EXPECT_TRUE(ts.dialogs.texts()[0].contains(name) && ts.dialogs.texts()[0].contains(reason));
        EXPECT_TRUE(memo().contains(reason));
        EXPECT_TRUE(lines("VIREO.SAV").isEmpty());
        EXPECT_EQ(file("tostoricocistdec.txt"), "<none>");
        EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());

        startWith({});
        click("GetButton");
        EXPECT_EQ(lines("VIREO.SAV"), QByteArrayList{kWorkedArchiveLine});
    }
}

// A file beside the records that cannot be written (a mobile tank's hand-over, the last host) takes no record back
// and is told once per download, with the file and the reason.
TEST_F(Download, AFileBesideTheRecordsIsToldOnceAndKeepsTheRecords) {
    for (int id : {30, 31}) exportPage.add(record(id).standardLine());
    ts.tmp.write("cistmobili.txt", "0042,05\r\n");
    const struct {
        const char* file;
        support::FileFault::Step step;
    } cases[] = {{"tostoricocistdec.txt", support::FileFault::Write},
                 {"lasthost.txt", support::FileFault::Rename}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        startWith({});
        {
            const support::FileFault fault(c.file, c.step);
            click("GetButton");
            EXPECT_GT(fault.hits(), 0);
        }
        EXPECT_EQ(lines("VIREO.SAV").size(), 2);
        const QStringList told = ts.dialogs.texts().filter(support::FileFault::reason(c.step));
        ASSERT_EQ(told.size(), 1) << ts.dialogs.texts().join("|").toStdString();
        EXPECT_TRUE(told[0].contains(c.file)) << told[0].toStdString();
    }
}

// A page one of whose files cannot take it (the replies kept for VIREO.CSV included: a full disk, a file that does not
// open, a file-size limit that stops a write part way) is stored nowhere and told with the file and the system's
// reason; the id stays, and the next download stores the page once.
TEST_F(Download, APageAFileCannotTakeIsNotStoredAndTheBoxNamesFileAndReason) {
    for (int id : {30, 31}) exportPage.add(record(id).standardLine());
    const QByteArray big(64 * 1024, 'x');
    const struct {
        const char* name;
        const char* file;
        std::optional<support::FileFault::Step> step;  // else the file-size limit, just past the archive's end
        QString reason;
    } cases[] = {
        {"replies file, full disk", "rifoonline.dat", support::FileFault::Write, support::FileFault::reason(support::FileFault::Write)},
        {"replies file, not opened", "rifoonline.dat", support::FileFault::Open, support::FileFault::reason(support::FileFault::Open)},
        {"archive, size limit", "VIREO.SAV", std::nullopt, QString::fromLocal8Bit(std::strerror(EFBIG))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        startWith("UltimoID=5\r\n");
        ts.tmp.write("VIREO.SAV", big);
        ts.tmp.write("rifoonline.dat", "earlier\r\n");
        {
            std::optional<support::FileFault> fault;
            std::optional<support::FileSizeLimit> limit;
            if (c.step) fault.emplace(c.file, *c.step);
            else limit.emplace(big.size() + 20);
            click("GetButton");
        }
        EXPECT_EQ(ts.tmp.read("VIREO.SAV"), big);
        EXPECT_EQ(ts.tmp.read("rifoonline.dat"), "earlier\r\n");
        EXPECT_EQ(text("DalRecordEdit"), "5");
        const QStringList told = ts.dialogs.texts().filter(c.reason);
        ASSERT_EQ(told.size(), 1) << ts.dialogs.texts().join("|").toStdString();
        EXPECT_TRUE(told[0].startsWith(msg(4)) && told[0].contains(c.file, Qt::CaseInsensitive)) << told[0].toStdString();

        click("GetButton");
        EXPECT_EQ(ts.tmp.read("VIREO.SAV").count('\n'), 1 + 2);  // the cut line finished, then the page
        EXPECT_EQ(ts.tmp.read("rifoonline.dat").count("\n000000"), 2);
        EXPECT_EQ(text("DalRecordEdit"), "00000031");
    }
}

TEST_F(Download, WaysOut) {
    exportPage.add(record(30).standardLine());

    // No answer: message 67 with the reason, in a box only when not silent; the batch and the id stay.
    startWith({});
    const QString told = msg(67) + QStringLiteral("\nstato HTTP 500");
    ts.tmp.write("VIREO.ULT", "old batch\r\n");
    const int beeps = ts.beeper.beeps;
    service.failNext(Fake::Fault::Status500);
    click("GetButton");
    EXPECT_EQ(ts.dialogs.texts(), QStringList{told});
    EXPECT_EQ(ts.beeper.beeps, beeps + 1);  // the box comes with a beep
    service.failNext(Fake::Fault::Status500);
    form->downloadSilently();
    EXPECT_EQ(ts.dialogs.texts(), QStringList{told});
    EXPECT_EQ(ts.beeper.beeps, beeps + 1);
    EXPECT_EQ(log().count(msg(67).left(30)), 2);
    EXPECT_EQ(log().count("stato HTTP 500"), 4);  // each failure's own line, and the line of the message
    EXPECT_EQ(file("VIREO.ULT"), "old batch\r\n");
    EXPECT_EQ(text("DalRecordEdit"), "0");
    EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());

    // A service address that is none of the four hosts: nothing asked, nothing shown, a line in the log.
    service.clearCalls();
    ts.dialogs.clear();
    find<QLineEdit>("URLEdit")->setText("127.0.0.1:1/vol/");
    click("GetButton");
    EXPECT_TRUE(service.callsTo(peers::RefuellingExport::kPath).isEmpty());
    EXPECT_TRUE(ts.dialogs.texts().isEmpty());
    EXPECT_TRUE(log().contains("nulla scaricato"));
    EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());

    // An archive file that cannot be opened: message 4 under caption 18, also when silent, and the batch stays.
    QFile::remove(ts.tmp.file("VIREO.SAV"));
    ASSERT_TRUE(QDir(ts.tmp.path()).mkdir("VIREO.SAV"));
    start();
    ts.dialogs.clear();
    form->downloadSilently();
    ASSERT_EQ(ts.dialogs.shown().size(), 1);
    EXPECT_TRUE(ts.dialogs.shown()[0].text.startsWith(msg(4) + "\n")) << ts.dialogs.shown()[0].text.toStdString();
    EXPECT_TRUE(ts.dialogs.shown()[0].text.contains("VIREO.SAV", Qt::CaseInsensitive));
    EXPECT_EQ(ts.dialogs.shown()[0].caption, msg(18));
    EXPECT_EQ(file("VIREO.ULT"), "old batch\r\n");
    EXPECT_TRUE(lines("DATA_SERVER.VIR").isEmpty());
}

TEST_F(Download, ACallCutShortAfterAFullPageStillGivesTheVehiclesTheirCounters) {
    for (int id = 10; id < 10 + 901; ++id) exportPage.add(record(id).standardLine());
    int calls = 0;
    service.setPage(peers::RefuellingExport::kPath, [&calls, h = exportPage.handler()](const Fake::Call& c) {
        return ++calls == 1 ? h(c) : QByteArray();
    });
    startWith({});
    click("GetButton");
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(lines("VIREO.ULT").size(), 900);
    EXPECT_EQ(text("DalRecordEdit"), "00000909");
    EXPECT_EQ(lines("ultimadig.txt"), QByteArrayList{"0042,123456"});
    EXPECT_EQ(ts.dialogs.texts(), QStringList{msg(67)});
}

// "Acquisizione Dati" twice against a service that lists its records in any order, sends records again, ends its lines
// by a CR alone, cuts its reply inside a line or sends it compressed unasked: every refuelling once in the archive, in
// the replies kept for VIREO.CSV (the ones the download refuses too, told once) and in the mobile tanks' hand-overs,
// the id never past a record not taken, a cut or compressed reply told and nothing of it kept, and a page that takes
// nothing new never asked again.
TEST_F(Download, EveryRefuellingOnceWhateverOrderRepeatOrCut) {
    for (const support::ResentCase& c : support::kResentCases) {
        SCOPED_TRACE(c.name);
        ts.clock.set(support::FixedClock().now());
        exportPage = peers::RefuellingExport();
        exportPage.installation = QStringLiteral("1234");
        for (const support::ServiceRecord& r : c.records) exportPage.add(support::serviceLine(r));
        exportPage.newestFirst = c.newestFirst;
        exportPage.sentAgain = c.sentAgain;
        exportPage.lineEnd = c.lineEnd;
        exportPage.lastLineEnded = c.lastLineEnded;
        exportPage.mostCalls = 10;
        service.setPage(peers::RefuellingExport::kPath, exportPage.handler());
        for (const QString& name : outputs) QFile::remove(ts.tmp.file(name));
        QByteArray held;
        for (int vehicle : c.held) held += support::archiveLine(vehicle);
        if (!held.isEmpty()) ts.tmp.write("VIREO.SAV", held);
        ts.tmp.write("cistmobili.txt", QByteArray::number(support::kMobileTankVehicle).rightJustified(4, '0') + ",05\r\n");
        // Only pump 1's records kept: the table's pump left out. A case with a pump past 99 keeps it too, leaving out
        // the table's pump by its discard flag alone.
        const bool pumpPast99 = std::any_of(c.records.begin(), c.records.end(),
                                            [](const support::ServiceRecord& r) { return r.pump > 99; });
        QByteArray flags;
        for (int p = 1; p <= 99; ++p)
            flags += QByteArray::number(p).rightJustified(2, '0') + (pumpPast99 && p == support::kLeftOutPump ? ",1\r\n" : ",0\r\n");
        ts.tmp.write("scartaPompe.txt", flags);
        writeSettings("UltimoID=" + QByteArray::number(c.askedFrom) + (pumpPast99 ? "\r\n" : "\r\nFiltraPompa=01\r\n"));
        if (c.cut.line > 0) {
            service.setCutAt(c.cut.bytes(int(exportPage.header.size())));
            service.failNext(Fake::Fault::ClosedEarly);
        }
        if (c.gzipped) service.failNext(Fake::Fault::Gzipped);
        const auto archive = [this] { return ts.tmp.exists("VIREO.SAV") ? ts.tmp.read("VIREO.SAV") : QByteArray(); };

        start();
        ts.dialogs.clear();
        const qsizetype logBefore = log().size();
        click("GetButton");
        EXPECT_EQ(support::vehiclesIn(archive()), c.afterFirst);
        EXPECT_EQ(text("DalRecordEdit"), c.firstId);
        EXPECT_TRUE(ts.tmp.read("vironline.ini").contains("UltimoID=" + QByteArray(c.firstId) + "\r\n"))
            << ts.tmp.read("vironline.ini").constData();
        const QStringList cutTold = ts.dialogs.texts().filter(QString::fromLatin1(online::kReplyCutReason));
        EXPECT_EQ(cutTold.size(), c.cut.line > 0 ? 1 : 0) << ts.dialogs.texts().join('\n').toStdString();
        const QStringList codingTold = ts.dialogs.texts().filter(QStringLiteral("codifica non richiesta (Content-Encoding: gzip)"));
        EXPECT_EQ(codingTold.size(), c.gzipped ? 1 : 0) << ts.dialogs.texts().join('\n').toStdString();
        // Nothing of a reply that failed is kept for VIREO.CSV.
        if (c.gzipped || c.cut.line > 0) {
            EXPECT_FALSE(ts.tmp.exists("rifoonline.dat"));
        }
        for (const support::ServiceRecord& r : c.later) exportPage.add(support::serviceLine(r));
        if (c.office) ts.tmp.write("VIREO.SAV", c.office(archive()));
        if (c.nextYear) ts.clock.set(QDateTime(QDate(2025, 1, 17), QTime(8, 0)));
        click("GetButton");
        EXPECT_EQ(support::vehiclesIn(archive()), c.afterSecond);
        if (c.office) {
            EXPECT_TRUE(archive().contains(",0011,001099,01,0012.00,")) << archive().constData();
            EXPECT_FALSE(archive().contains(",0011,000000,01,0011.00,")) << archive().constData();
        }
        EXPECT_EQ(text("DalRecordEdit"), c.secondId);
        // The replies kept for VIREO.CSV hold each refuelling taken once and no other: none the archive held or the
        // reply repeated, no cut line.
        const QByteArray replies = ts.tmp.exists("rifoonline.dat") ? ts.tmp.read("rifoonline.dat") : QByteArray();
        QSet<QByteArray> whole;
        for (const support::ServiceRecord& r : c.allRecords()) whole.insert(support::serviceLine(r));
        for (const QByteArray& line : support::linesOf(replies))
            EXPECT_TRUE(line.size() < 100 || whole.contains(line)) << line.constData();
        EXPECT_EQ(support::vehiclesInReplies(c.allRecords(), replies), c.exported());
        QList<QByteArray> kept;
        for (const QByteArray& line : support::linesOf(replies))
            if (line.size() >= 100) kept << line;
        EXPECT_EQ(support::listedTwice(kept), QList<QByteArray>{});
        EXPECT_EQ(lines("tostoricocistdec.txt").size(), c.handedOver());
        for (int id : c.litresUnfit())
            EXPECT_EQ(log().mid(logBefore).count(online::kLitresUnfitText.arg(QString::number(id).rightJustified(8, '0'))), 1)
                << id;
        // A record on a day that never was is told when it first comes, not again when it is sent again.
        EXPECT_EQ(ts.dialogs.texts().filter(QStringLiteral("data inesistente")),
                  c.noDays() > 0 ? QStringList{online::noDayNotice(int(c.noDays()))} : QStringList{});
        EXPECT_LE(exportPage.askedIds().size(), 2) << exportPage.askedIds().join(' ').toStdString();
        EXPECT_TRUE(service.problems().isEmpty()) << qPrintable(service.problems());
    }
}

// Records sent again while the archive cannot be read to its end: no record of the page is stored and the id stays,
// told with the file and the system's reason; the next download, the archive readable, stores the records it does not
// hold.
TEST_F(Download, AnArchiveThatCannotBeReadStoresNothingOfAPageSentAgain) {
    for (const support::ServiceRecord& r : {support::ServiceRecord{1010, 10}, {1011, 11}, {1012, 12}})
        exportPage.add(support::serviceLine(r));
    exportPage.sentAgain = 2;
    // 1011 is sent again but not held: only the archive's end could tell.
    const QByteArray held = support::archiveLine(10);
    ts.tmp.write("VIREO.SAV", held);
    writeSettings("UltimoID=1011\r\n");
    start();
    {
        const support::FileFault bad("VIREO.SAV", support::FileFault::Read, held.size());
        click("GetButton");
    }
    EXPECT_EQ(ts.tmp.read("VIREO.SAV"), held);
    EXPECT_TRUE(lines("DATA_SERVER.VIR").isEmpty());
    EXPECT_EQ(text("DalRecordEdit"), "1011");
    const QString reason = support::FileFault::reason(support::FileFault::Read);
    EXPECT_EQ(ts.dialogs.texts().filter(reason).filter(QStringLiteral("VIREO.SAV")).size(), 1)
        << ts.dialogs.texts().join('\n').toStdString();

    click("GetButton");
    EXPECT_EQ(support::vehiclesIn(ts.tmp.read("VIREO.SAV")), (QList<int>{10, 11, 12}));
    EXPECT_EQ(text("DalRecordEdit"), "00001012");
}

namespace {
struct CompanionOffice : Download {
    CompanionOffice() { SetUp(); }
    void TestBody() override {}
};
}  // namespace

// A refuelling into a mobile tank whose flags clear its km (code 33), stored while the km setting cleared it, then sent
// again after noZeroKm was switched on: it now reads as another archive line, but the service gave the same record, so
// it is stored and handed over once.
TEST_F(Download, ARecordReadAsAnotherLineAfterTheKmSettingChangedComesOnce) {
    auto flagged = record(1011);
    flagged.vehicle = 50;
    flagged.flags = 33;
    flagged.km = 2222;
    exportPage.add(flagged.standardLine());
    ts.tmp.write("cistmobili.txt", "0050,05\r\n");
    startWith("UltimoID=1010\r\nnoZeroKm=0\r\n");
    click("GetButton");
    ASSERT_EQ(lines("VIREO.SAV"), QByteArrayList{"0107,0050,000000,01,0050.00,09,45,20240115,033"});

    auto next = record(1012);
    next.vehicle = 51;
    exportPage.add(next.standardLine());
    exportPage.sentAgain = 1;
    writeSettings("UltimoID=00001011\r\nnoZeroKm=1\r\n");
    start();
    click("GetButton");
    EXPECT_EQ(lines("VIREO.SAV"), (QByteArrayList{"0107,0050,000000,01,0050.00,09,45,20240115,033",
                                                  "0107,0051,123456,01,0050.00,09,45,20240115,032"}));
    EXPECT_EQ(lines("tostoricocistdec.txt").size(), 1);
    const QByteArrayList replies = support::linesOf(file("rifoonline.dat"));
    EXPECT_EQ(std::count_if(replies.begin(), replies.end(), [](const QByteArray& l) { return l.startsWith("00001011"); }), 1);
    EXPECT_TRUE(log().contains("Rifornimento gia' scaricato, non memorizzato di nuovo: id 00001011")) << log().toStdString();
}


// A kill at any file change of the download, then a start and the same download again: every record once in
// every file and the id past them in the settings file.
TEST(CompanionDownloadKill, AKillAtAnyPointThenAStartAndADownloadLeaveEveryRecordOnce) {
    const auto arrange = [](CompanionOffice& o) {
        for (int id = 10; id < 13; ++id) o.exportPage.add(record(id).standardLine());
        o.ts.tmp.write("cistmobili.txt", "0042,05\r\n");  // every record is also a delivery into a mobile tank
        o.writeSettings("UltimoID=5\r\nzuboxKDX=SI\r\nnumAutiHex=SI\r\n");
    };
    // The window is started where the download runs: its session's HTTP client (and the thread Qt runs it on)
    // must not be made before a child is forked.
    const auto download = [](CompanionOffice& o) {
        o.start();
        o.click("GetButton");
    };
    const QStringList except = {"VIREO.LOG", "VIREO.ULT", "rifoonline.dat", "rifoonline.txt", "lasthost.txt"};
    const auto files = [&except](const CompanionOffice& o) { return o.ts.tmp.settledSnapshot(except); };
    const auto expected = [&] {
        CompanionOffice reference;
        arrange(reference);
        download(reference);
        reference.click("GetButton");
        return files(reference);
    }();
    ASSERT_EQ(expected.at("VIREO.SAV").count('\n'), 3);
    ASSERT_EQ(expected.at("tostoricocistdec.txt").count('\n'), 3);
    ASSERT_EQ(expected.at("ultimadig.txt"), "0042,123456\r\n");

    int kills = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        CompanionOffice o;
        arrange(o);
        const auto run = support::runKilledAt(o.ts.tmp.path(), n, [&] { download(o); }, {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        ++kills;
        platform::ChangeJournal::endLeftChanges(o.ts.tmp.path());
        download(o);
        EXPECT_EQ(files(o), expected) << o.ts.tmp.changedSince(expected, except).join(", ").toStdString();
        // The replies file, the CSV export's input, holds each record once too: a page taken back went out of it.
        QStringList ids;
        for (const QByteArray& line : o.ts.tmp.read("rifoonline.dat").split('\n'))
            if (line.trimmed().size() >= 100) ids << QString::fromLatin1(line.left(8));
        EXPECT_EQ(ids, QStringList({"00000010", "00000011", "00000012"}));
    }
    EXPECT_GT(kills, 10);
}
