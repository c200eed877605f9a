// The cloud box panel of the main window against the fake cloud box: activation, the two links and the portal.
#include "app/CloudPanelWiring.h"

#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "FieldInput.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <functional>

#include <QtTest/QTest>
#include <QtWidgets/QDateEdit>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

namespace {

struct CloudStation {
    support::RunningProgram p;
    peers::FakeOnlineService service;
    peers::FakeCloudBox box{service};

    explicit CloudStation(const QByteArray& autKey = {}) {
        EXPECT_TRUE(service.listen());
        service.setSeeds({'c', 'p', 'w'});
        service.addAccount("0000");
        p.start("AutKey=" + autKey + "\r\nHostZubox=" + box.hostZubox().toLatin1() + "\r\n[Hosts]\r\nOnlineService=" +
                service.host().toLatin1() + "\r\n[Online]\r\nSeeds=cpw\r\n");
        p.find<QLineEdit>("EditUserZubox")->setText(QStringLiteral("mario@ditta.example"));
        p.find<QLineEdit>("EditPasswordZubox")->setText(QStringLiteral("p&w,1"));
    }
    QStringList boxes() const { return p.t.dialogs.texts(); }
};

}  // namespace

TEST(CloudPanel, ActivationRepliesSetOrEmptyTheKey) {
    // The code and the key are the reply's second and third lines, whatever ends its lines.
    for (const QByteArray reply : {"10001\n1234\n\nKEY9\n", "10001\r1234\r\rKEY9\r", "10001\r\n1234\r\n\r\nKEY9\r\n"}) {
        SCOPED_TRACE(reply.toStdString());
        CloudStation s("OLD");
        s.box.setReply("10000", reply);
        s.p.click("ButtonAttivaZubox");
        EXPECT_EQ(s.p.ctx.settings().autKey, "KEY9");
        EXPECT_EQ(s.p.find<QLineEdit>("MaskEditCodVireo")->text(), "1234");
        EXPECT_EQ(s.boxes(), QStringList{"OK.... Restart"});
        EXPECT_TRUE(s.p.t.end.requested());
        EXPECT_TRUE(s.p.find("PanelAttivaZuBox")->isHidden());
        ASSERT_EQ(s.box.commandsOf("10000").size(), 1);
        const auto c = s.box.commandsOf("10000").first();  // a copy: the list is a temporary
        EXPECT_TRUE(c.signedOk);
        EXPECT_EQ(c.arguments.mid(0, 2), (QStringList{"mario@ditta.example", "p&w,1"}));  // its comma travels escaped
        // The password never reaches the event log.
        EXPECT_FALSE(s.p.t.tmp.exists("VIREO.LOG") && s.p.t.tmp.read("VIREO.LOG").contains("p%26w"));
    }
    {
        CloudStation s("OLD");
        s.box.setReply("10000", "10001\n1234\n");
        s.p.click("ButtonAttivaZubox");
        EXPECT_TRUE(s.p.ctx.settings().autKey.isEmpty());
        EXPECT_EQ(s.boxes().last(), s.p.ctx.messages().text(417));
        EXPECT_FALSE(s.p.find("acURLLabelRegistraZubox")->isHidden());
        EXPECT_FALSE(s.p.t.end.requested());
    }
    {
        CloudStation s("OLD");
        s.box.setReply("10000", "10100");
        s.p.click("ButtonAttivaZubox");
        EXPECT_TRUE(s.p.ctx.settings().autKey.isEmpty());
        EXPECT_EQ(s.boxes(), QStringList{s.p.ctx.messages().text(417)});
    }
}

TEST(CloudPanel, LinksOpenTheirPagesAndEndTheProgramThePortalOpensOnDoubleClick) {
    CloudStation s;
    QTest::mouseClick(s.p.find("acURLLabelRegistraZubox"), Qt::LeftButton);
    EXPECT_EQ(s.p.t.urls.reached(), QStringList{s.box.hostZubox() + "cli?cmd=10200&ac="});
    EXPECT_TRUE(s.p.t.end.requested());
    QTest::mouseClick(s.p.find("acURLLabelRecuperoCodici"), Qt::LeftButton);
    QTest::mouseDClick(s.p.find("ImageLogoZuBoX"), Qt::LeftButton);
    EXPECT_EQ(s.p.t.urls.reached().mid(1), (QStringList{s.box.hostZubox() + "cli?cmd=10201&ac=",
                                                      s.box.hostZubox() + "cli?cmd=10202&ac="}));
    EXPECT_TRUE(s.box.commands().isEmpty());  // opened in the browser, never sent by the program
}

// The portal's address holds the account's key: the browser's command line, which any account reads in the process
// list, names only a page of this account's own folder that forwards the browser to it.
TEST(CloudPanel, ThePortalsKeyStaysOutOfTheBrowsersCommandLine) {
    CloudStation s("KEY7Z3");
    QTest::mouseDClick(s.p.find("ImageLogoZuBoX"), Qt::LeftButton);
    EXPECT_EQ(s.p.t.urls.reached(), QStringList{s.box.hostZubox() + "cli?cmd=10202&ac=KEY7Z3"});
    ASSERT_EQ(s.p.t.urls.opened.size(), 1);
    EXPECT_FALSE(s.p.t.urls.opened[0].contains("KEY7Z3"));
    EXPECT_TRUE(support::RecordingUrlOpener::isPrivatePage(s.p.t.urls.opened[0])) << s.p.t.urls.opened[0].toStdString();
}

TEST(CloudPanel, CloudDownloadSavesTheNextIdAtOnce) {
    CloudStation s("KEY1");
    s.box.setAuthKey("KEY1");
    s.box.setReply("12003", "12100\n57,0,3,0,0,2024,3,7,14,5,123,45,67890,,,1205,2\n");
    EXPECT_TRUE(s.p.main().cloudPanel().cloudDownload());
    EXPECT_EQ(s.p.find<QLineEdit>("DalRecordEdit")->text(), "58");
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("UltimoID=58"));
}

// The next id is the download's own count: not shown, and no key or paste changes it, so the next download asks
// for the next record, never for one typed over it.
TEST(CloudPanel, TheNextIdIsNeitherShownNorTyped) {
    CloudStation s("KEY1");
    s.box.setAuthKey("KEY1");
    auto* nextId = s.p.find<QLineEdit>("DalRecordEdit");
    nextId->setText("504");
    EXPECT_FALSE(nextId->isVisible());
    nextId->selectAll();
    QTest::keyClicks(nextId, "5000");
    support::paste(nextId, "abc");
    EXPECT_EQ(nextId->text(), "504");
    s.p.main().saveSettings();  // as at the close
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("\r\nUltimoID=504\r\n"));
    s.box.setReply("12003", "12100\n504,0,3,0,0,2024,3,7,14,5,123,45,67890,,,1205,2\n");
    EXPECT_TRUE(s.p.main().cloudPanel().cloudDownload());
    QStringList asked;
    for (const auto& c : s.box.commandsOf("12003")) asked << c.id;
    EXPECT_EQ(asked, QStringList{"504"});
    EXPECT_EQ(nextId->text(), "505");
}

// Two stations on one working folder and one cloud box. This program is open while another station's download
// stores the box's records and moves the next id to 11: closing this program leaves 11, and this program's own
// download, asked from the id it read at its start, stores nothing of that reply and asks again from 11.
TEST(CloudPanel, AnotherStationsDownloadKeepsItsIdThroughThisProgramsCloseAndDownload) {
    CloudStation s("KEY1");
    s.box.setAuthKey("KEY1");
    const QString ini = s.p.ctx.settings().path();
    const auto otherStationDownloads = [&](const char* id) {
        shell::ProgramSettings other(ini, s.p.ctx.settings().hostZubox);
        ASSERT_TRUE(other.load(s.p.t.tmp.folder()).ok());
        other.ultimoId = QString::fromLatin1(id);
        ASSERT_TRUE(other.save().ok());
    };
    otherStationDownloads("11");
    s.p.main().saveSettings();  // as at the close
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("\r\nUltimoID=11\r\n"));

    s.box.queueReply("12003", "12100\n5,0,3,0,0,2024,3,7,14,5,123,45,67890,,,1205,2\n");
    s.box.queueReply("12003", "12100\n11,0,3,0,0,2024,3,7,15,0,0,46,67990,,,1000,2\n");
    EXPECT_TRUE(s.p.main().cloudPanel().cloudDownload());
    QStringList asked;
    for (const auto& c : s.box.commandsOf("12003")) asked << c.id;
    EXPECT_EQ(asked, (QStringList{"0", "11"}));
    EXPECT_EQ(s.p.t.tmp.read("VIREO.SAV"), "0000,0046,067990,03,0010.00,15,00,20240307,032\r\n");
    EXPECT_EQ(s.p.find<QLineEdit>("DalRecordEdit")->text(), "12");
    EXPECT_TRUE(s.p.t.tmp.read("winvirfree.ini").contains("\r\nUltimoID=12\r\n"));
    EXPECT_TRUE(s.p.t.tmp.read("VIREO.LOG").contains("UltimoID spostato da un altro programma: 11"));
}

namespace {

// Refuellings of the box at pump 2 (tank 2) on 07/03/2024, and the archive lines the program writes for them.
QByteArray boxRecord(int id, int vehicle, int km, int hundredths, const char* date = "2024,3,7") {
    return QByteArray::number(id) + ",0,2,0,0," + date + ",14,5,0," + QByteArray::number(vehicle) + "," +
           QByteArray::number(km) + ",,," + QByteArray::number(hundredths) + ",2";
}
QByteArray archiveLine(int vehicle, int km, const char* litres, const char* date = "20240307", const char* code = "032") {
    return "0000," + QByteArray::number(vehicle).rightJustified(4, '0') + "," + QByteArray::number(km).rightJustified(6, '0') +
           ",02," + litres + ",14,05," + date + "," + code + "\r\n";
}

// A station whose archive and stock are in place before the program starts: tank 2 holds 1,000 litres.
struct CloudOffice {
    support::RunningProgram p;
    peers::FakeOnlineService service;
    peers::FakeCloudBox box{service};

    CloudOffice(const QByteArray& ultimoId, const QByteArray& archive) {
        EXPECT_TRUE(service.listen());
        service.setSeeds({'c', 'p', 'w'});
        service.addAccount("0000");
        box.setAuthKey("KEY1");
        p.t.tmp.write("giacenze.txt", QByteArray("001000.00\r\n").repeated(99));
        if (!archive.isEmpty()) p.t.tmp.write("VIREO.SAV", archive);
        p.start("AutKey=KEY1\r\nUltimoID=" + ultimoId + "\r\nHostZubox=" + box.hostZubox().toLatin1() +
                "\r\n[Hosts]\r\nOnlineService=" + service.host().toLatin1() + "\r\n[Online]\r\nSeeds=cpw\r\n");
    }
    void download(const QList<QByteArray>& records) {
        box.setReply("12003", "12100\n" + records.join('\n') + "\n");
        EXPECT_TRUE(p.main().cloudPanel().cloudDownload());
    }
    // What the office did to the archive line since: the record editor's save, the wizard's litres.
    void correct(const QByteArray& from, const QByteArray& to) {
        QByteArray archive = p.t.tmp.read("VIREO.SAV");
        ASSERT_TRUE(archive.contains(from));
        p.t.tmp.write("VIREO.SAV", archive.replace(from, to));
    }
    // "Cancella dati da storico" for March 2024: the records of the month leave the archive for an export file.
    void exportAndDeleteMarch() {
        p.click("SpeedButtonStorico");
        p.find<QDateEdit>("DateTimePickerStoricoDal")->setDate(QDate(2024, 3, 1));
        p.find<QDateEdit>("DateTimePickerStoricoAl")->setDate(QDate(2024, 3, 31));
        p.t.dialogs.chooseFile(p.t.tmp.file("export.vir"));
        p.t.dialogs.answer(platform::Dialogs::Yes);
        p.click("SpeedButtonEsportaDati");
    }
    QByteArray tank2() const { return p.t.tmp.read("giacenze.txt").mid(11, 11); }
};

}  // namespace

// The box sends again records it gave before, below the id asked, with a new one: each refuelling is stored once,
// as the office corrected it, and the stock lowered once, whatever the office did to its archive line in between; a
// new refuelling whose line equals a stored one's is stored. An installation upgraded from before the ledger judges
// the records it stored then by their archive lines, read as every reader reads them.
TEST(CloudPanel, ARecordTheBoxSendsAgainIsStoredOnceAndANewTwinIsStored) {
    const QByteArray r501 = boxRecord(501, 51, 1000, 1000), r502 = boxRecord(502, 52, 2000, 2000),
                     r503 = boxRecord(503, 53, 3000, 3000);
    const QByteArray l501 = archiveLine(51, 1000, "0010.00"), l502 = archiveLine(52, 2000, "0020.00"),
                     l503 = archiveLine(53, 3000, "0030.00");
    const QByteArray old501 = boxRecord(501, 51, 1000, 1000, "1906,3,4"), old502 = boxRecord(502, 52, 2000, 2000, "1906,3,4");
    const QByteArray oldL501 = archiveLine(51, 1000, "0010.00", "19060304"),
                     oldL502 = archiveLine(52, 2000, "0020.00", "19060304");
    const QByteArray twin502 = boxRecord(502, 51, 1000, 1000), twin500 = boxRecord(500, 51, 1000, 1000);
    const struct Case {
        const char* name;
        QByteArray ultimoId;
        QByteArray archiveBefore;  // an installation upgraded from before the ledger
        QList<QByteArray> first;   // the box's first reply (none: no first download)
        std::function<void(CloudOffice&)> office;
        QList<QByteArray> second;
        QByteArray archiveAfter;
        QByteArray tank2;
    } cases[] = {
        {"nothing changed (control)", "500", {}, {r501, r502}, nullptr, {r501, r502, r503}, l501 + l502 + l503,
         "000940.00\r\n"},
        {"km corrected in the record editor", "500", {}, {r501, r502},
         [&](CloudOffice& o) { o.correct(l501, archiveLine(51, 1099, "0010.00", "20240307", "128")); }, {r501, r502, r503},
         archiveLine(51, 1099, "0010.00", "20240307", "128") + l502 + l503, "000940.00\r\n"},
        {"saved in the record editor with nothing typed", "500", {}, {r501, r502},
         [&](CloudOffice& o) { o.correct(l501, archiveLine(51, 1000, "0010.00", "20240307", "128")); }, {r501, r502, r503},
         archiveLine(51, 1000, "0010.00", "20240307", "128") + l502 + l503, "000940.00\r\n"},
        {"litres corrected", "500", {}, {r501, r502},
         [&](CloudOffice& o) { o.correct(l501, archiveLine(51, 1000, "0011.00")); }, {r501, r502, r503},
         archiveLine(51, 1000, "0011.00") + l502 + l503, "000940.00\r\n"},
        {"dated 190y", "500", {}, {old501, old502}, nullptr, {old501, old502, r503}, oldL501 + oldL502 + l503,
         "000940.00\r\n"},
        {"dated 190y, stored before the ledger", "503", oldL501 + oldL502, {}, nullptr, {old501, old502, r503},
         oldL501 + oldL502 + l503, "000970.00\r\n"},
        {"a new twin below the id asked, its id late", "500", {}, {r501}, nullptr, {twin500}, l501 + l501,
         "000980.00\r\n"},
        {"twins taken out by export-and-delete", "500", {}, {r501, twin502},
         [](CloudOffice& o) { o.exportAndDeleteMarch(); }, {r501, twin502, r503}, l503, "000950.00\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudOffice o(c.ultimoId, c.archiveBefore);
        if (!c.first.isEmpty()) o.download(c.first);
        if (c.office) c.office(o);
        o.download(c.second);
        EXPECT_EQ(o.p.t.tmp.read("VIREO.SAV"), c.archiveAfter);
        EXPECT_EQ(o.tank2(), c.tank2);
        const QStringList told = o.p.t.dialogs.texts();
        EXPECT_TRUE(told.filter("non ancora in archivio").isEmpty()) << told.join('|').toStdString();
    }
}
