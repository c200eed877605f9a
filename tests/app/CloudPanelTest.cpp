// The cloud box panel of the main window against the fake cloud box: activation, the two links and the portal.
#include "app/CloudPanelWiring.h"

#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "FieldInput.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <QtTest/QTest>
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
