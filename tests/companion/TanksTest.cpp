// The remote tank stock: the tank list merged with the tank names, the panel, the one-minute rule and the stock
// changes with their log and hand-over lines.
#include "CompanionFixture.h"
#include "online/OnlineClient.h"
#include "Printing.h"

#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QPlainTextEdit>

using support::CompanionFixture;
using Fake = peers::FakeOnlineService;

namespace {

// A row of the tank list page: pump at 8-9, identifier at 11-14, stock at 17-21, time at 23-38, probe value at
// 40-43, probe stock at 45-50.
QByteArray tankRow(const char* pump, const char* id, const char* stock, const char* probe, const char* probeStock) {
    return QByteArray("ROW    ") + pump + "," + id + ", " + stock + " 15/03/2024 10:00 " + probe + " " + probeStock;
}

struct Tanks : CompanionFixture {
    QByteArray list;
    Fake::Ending listEnding = Fake::Ending::Whole;
    qsizetype listKept = 0;  // the bytes sent of a cut list
    QByteArray stockReply = "*VR*1 OK  x    01250";
    void SetUp() override {
        CompanionFixture::SetUp();
        service.setPage("/vol/listaCisterne.asp",
                        [this](const Fake::Call&) { return service.answerEnding(list, listEnding, listKept); });
        service.setPage("/vol/aggiornaGiacenza.asp", [this](const Fake::Call&) { return stockReply; });
        writeSettings();
    }
    QString memo() { return find<QPlainTextEdit>("DocumentMemo")->toPlainText(); }
    QList<Fake::Call> stockCalls() { return service.callsTo("/vol/aggiornaGiacenza.asp"); }
};

}  // namespace

TEST_F(Tanks, ListLeavesDiscardedPumpsOutAndNamesEveryTank) {
    ts.tmp.write("scartaPompe.txt", "01,0\r\n02,0\r\n03,0\r\n04,0\r\n05,0\r\n06,0\r\n07,1\r\n");
    ts.tmp.write("cisterne.txt", "1001,NORD 0012\r\n0012,SUD\r\n");
    list = "HEADER\r\n" + tankRow("05", "0012", "01500", "0412", "001480") + "\r\n" +
           tankRow("07", "0077", "00100", "0000", "000000") + "\r\n" + tankRow("03", "0003", "00250", "0000", "000000") +
           "\r\n";
    start();
    ts.dialogs.clear();
    click("ButtonGiacenze");
    EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();
    const auto calls = service.callsTo("/vol/listaCisterne.asp");
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].query("codiceMacchina"), "1234");
    EXPECT_EQ(calls[0].query("nPompa"), "00");
    EXPECT_FALSE(find<QWidget>("PanelGiacenze")->isHidden());
    EXPECT_FALSE(find<QWidget>("GetButton")->isEnabled());

    auto* names = find<QComboBox>("ComboBoxNomiCisterne");
    ASSERT_EQ(names->count(), 2);
    EXPECT_EQ(names->itemText(0), "SUD");  // not "NORD 0012", whose line only mentions 0012
    EXPECT_EQ(names->itemText(1), "Cisterna collegata alla pompa 03");
    const QString stars(48, '*');
    EXPECT_EQ(memo(), stars + "\nSUD\n\n  Valori aggiornati al         : 15/03/2024 10:00\n"
                              "  Giacenza calcolata           : 01500\n  Giacenza da sonda di livello : 001480\n"
                              "  Pompa collegata alla cisterna: 05\n" +
                          stars + "\nCisterna collegata alla pompa 03\n\n"
                                  "  Valori aggiornati al         : 15/03/2024 10:00\n"
                                  "  Giacenza calcolata           : 00250\n  Giacenza da sonda di livello : 000000\n"
                                  "  Pompa collegata alla cisterna: 03");
    EXPECT_EQ(ts.tmp.read("cisterne.txt"),
              "1001,NORD 0012\r\n0012,SUD\r\n0003,Cisterna collegata alla pompa 03\r\n");
    EXPECT_EQ(ts.tmp.read("tempcist.txt").count("\r\n"), 3);
    // The first tank is shown in the panel.
    EXPECT_EQ(text("MaskEditCist1Read"), "01500");
    EXPECT_EQ(text("MaskEditGiacDaSonda1"), "01480");
    EXPECT_EQ(find<QLabel>("LabelNumPompa")->text(), "05");
    EXPECT_EQ(find<QLabel>("LabelID")->text(), "0012");
    EXPECT_EQ(find<QLabel>("LabelSonda")->text(), "0412");
    EXPECT_EQ(find<QLabel>("LabelDataAgg")->text(), "15/03/2024 10:00");

    // Names are typed only after the edit button; they are saved when the panel closes.
    names->setCurrentIndex(1);
    EXPECT_EQ(find<QLabel>("LabelNumPompa")->text(), "03");
    click("BitBtnEditCisterne");
    names->setEditText("OVEST");
    click("BitBtn2");
    EXPECT_EQ(ts.tmp.read("cisterne.txt"), "1001,NORD 0012\r\n0012,SUD\r\n0003,OVEST\r\n");
    EXPECT_TRUE(find<QWidget>("PanelGiacenze")->isHidden());
    EXPECT_TRUE(find<QWidget>("GetButton")->isEnabled());
}

// A name typed for one tank is saved alone: the names of the tanks this list did not show, the service's list for
// one pump or a tank whose pump is discarded, stay in the file as they are.
TEST_F(Tanks, RenamingAListedTankKeepsTheNamesOfTheOthers) {
    const struct {
        const char* name;
        QByteArray rows;
    } cases[] = {
        {"listed alone", tankRow("03", "T001", "01500", "0412", "001480") + "\r\n"},
        {"beside a discarded pump's tank",
         tankRow("03", "T001", "01500", "0412", "001480") + "\r\n" + tankRow("07", "T002", "00100", "0000", "000000") + "\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ts.tmp.write("scartaPompe.txt", "01,0\r\n02,0\r\n03,0\r\n04,0\r\n05,0\r\n06,0\r\n07,1\r\n");
        ts.tmp.write("cisterne.txt", "T001,Benzina nord\r\nT002,Gasolio piazzale\r\n");
        writeSettings("Pompa=03\r\n");
        list = "HEADER\r\n" + c.rows;
        start();
        ts.dialogs.clear();
        click("ButtonGiacenze");
        auto* names = find<QComboBox>("ComboBoxNomiCisterne");
        ASSERT_EQ(names->count(), 1);
        EXPECT_EQ(names->itemText(0), "Benzina nord");
        click("BitBtnEditCisterne");
        names->setEditText("Benzina nordX");
        click("BitBtn2");
        EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();
        EXPECT_EQ(ts.tmp.read("cisterne.txt"), "T001,Benzina nordX\r\nT002,Gasolio piazzale\r\n");
    }
}

// A tank list is taken only when its answer came whole, whatever its line ends: one that ended where its connection
// closed inside a row, or short of the length it announced, lists nothing, keeps nothing in tempcist.txt and is told
// as the connection failure it is, with its reason.
TEST_F(Tanks, AListIsTakenOnlyWhole) {
    const QByteArray rows[] = {tankRow("05", "0012", "01500", "0412", "001480"),
                               tankRow("03", "0003", "02345", "0000", "000000")};
    const QByteArray crLf = "HEADER\r\n" + rows[0] + "\r\n" + rows[1] + "\r\n";
    const QByteArray crAlone = "HEADER\r" + rows[0] + "\r" + rows[1] + "\r";
    const qsizetype insideStock = crLf.indexOf("02345") + 2;
    const struct Case {
        const char* name;
        QByteArray list;
        Fake::Ending ending;
        qsizetype kept;
        bool whole;
    } cases[] = {
        {"whole, ended by the close after its line end", crLf, Fake::Ending::CutByClose, crLf.size(), true},
        {"whole, lines ended by a CR alone", crAlone, Fake::Ending::Whole, 0, true},
        {"cut by the close inside a stock", crLf, Fake::Ending::CutByClose, insideStock, false},
        {"short of its announced length", crLf, Fake::Ending::ShortOfLength, insideStock, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ts.tmp.write("tempcist.txt", "earlier\r\n");
        QFile::remove(ts.tmp.file("cisterne.txt"));
        list = c.list;
        listEnding = c.ending;
        listKept = c.kept;
        start();
        ts.dialogs.clear();
        click("ButtonGiacenze");
        auto* names = find<QComboBox>("ComboBoxNomiCisterne");
        if (c.whole) {
            EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();
            ASSERT_EQ(names->count(), 2);
            EXPECT_EQ(names->itemText(1), "Cisterna collegata alla pompa 03");
            EXPECT_EQ(ts.tmp.read("tempcist.txt"), rows[0] + "\r\n" + rows[1] + "\r\n");
            names->setCurrentIndex(1);
            EXPECT_EQ(text("MaskEditCist1Read"), "02345");
            continue;
        }
        EXPECT_EQ(ts.dialogs.texts().size(), 1);
        const QString told = ts.dialogs.texts().value(0);
        EXPECT_TRUE(told.startsWith(form->messages().text(67) + "\n")) << told.toStdString();
        if (c.ending == Fake::Ending::CutByClose) {
            EXPECT_TRUE(told.endsWith(QLatin1String(online::kReplyCutReason))) << told.toStdString();
        }
        EXPECT_EQ(names->count(), 0);
        EXPECT_FALSE(memo().contains("02")) << memo().toStdString();
        EXPECT_EQ(ts.tmp.read("tempcist.txt"), "earlier\r\n");
        EXPECT_FALSE(ts.tmp.exists("cisterne.txt"));
    }
}

TEST_F(Tanks, EmptyListsAndAllPumpsDiscarded) {
    start();
    ts.dialogs.clear();
    list = "HEADER ONLY\r\n";
    click("ButtonGiacenze");
    EXPECT_EQ(ts.dialogs.texts(), QStringList({form->messages().text(26)}));
    EXPECT_TRUE(find<QWidget>("PanelGiacenze")->isHidden());

    ts.dialogs.clear();
    ts.tmp.write("scartaPompe.txt", "01,0\r\n02,0\r\n03,0\r\n04,0\r\n05,1\r\n");
    start();
    ts.dialogs.clear();
    list = "HEADER\r\n" + tankRow("05", "0012", "01500", "0412", "001480") + "\r\n";
    click("ButtonGiacenze");
    EXPECT_TRUE(ts.dialogs.texts().isEmpty());
    EXPECT_FALSE(find<QWidget>("PanelGiacenze")->isHidden());
    EXPECT_EQ(find<QComboBox>("ComboBoxNomiCisterne")->count(), 0);
    EXPECT_EQ(memo(), "");
}

TEST_F(Tanks, ADeliveryWhoseConnectionDropsReachesTheServiceOnceAndIsToldAsFailed) {
    list = "HEADER\r\n" + tankRow("05", "0012", "01500", "0412", "001480") + "\r\n";
    start();
    click("ButtonGiacenze");
    ts.dialogs.clear();
    find<QLineEdit>("MaskEditCist1Write")->setText("500");
    service.failNext(Fake::Fault::Drop);
    click("BitBtnApporto");
    QTest::qWait(300);  // a resend would follow at once
    ASSERT_EQ(stockCalls().size(), 1);
    EXPECT_EQ(stockCalls()[0].query("litri"), "500");
    EXPECT_EQ(stockCalls()[0].fault, Fake::Fault::Drop);
    EXPECT_EQ(ts.dialogs.texts(), QStringList({form->messages().text(67) + QStringLiteral("\nEmpty reply from server")}));
    EXPECT_FALSE(ts.tmp.exists("tostoricocistdec.txt"));
}

TEST_F(Tanks, StockChangesAreHandedOverAndLogged) {
    list = "HEADER\r\n" + tankRow("05", "0012", "01500", "0412", "001480") + "\r\n" +
           tankRow("06", "0013", "00100", "0000", "000000") + "\r\n";
    ts.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 15, 10)));
    start();
    ts.dialogs.clear();
    click("ButtonGiacenze");
    find<QLineEdit>("MaskEditCist1Write")->setText("250");
    click("BitBtnApporto");
    ASSERT_EQ(stockCalls().size(), 1);
    EXPECT_EQ(stockCalls()[0].query("codicePompa"), "123405");
    EXPECT_EQ(stockCalls()[0].query("cmd"), "APPORTO");
    EXPECT_EQ(stockCalls()[0].query("litri"), "250");
    EXPECT_EQ(ts.tmp.read("tostoricocistdec.txt"), "20240315,10,15,05,A,00250.00\r\n");
    EXPECT_TRUE(ts.tmp.read("VIREO.LOG").contains("[02]")) << ts.tmp.read("VIREO.LOG").constData();
    EXPECT_TRUE(ts.tmp.read("VIREO.LOG").contains("VOL. Variazione giacenza pompa 05:APPORTO di litri 250"));
    EXPECT_EQ(memo(), "Comando trasmesso correttamente");
    EXPECT_EQ(text("MaskEditCist1Read"), "01250");
    EXPECT_TRUE(find<QWidget>("PanelGiacenze")->isHidden());

    // The same tank within the same clock minute: refused without a request.
    ts.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 15, 50)));
    click("ButtonGiacenze");
    click("BitBtnStorno");
    EXPECT_EQ(stockCalls().size(), 1);
    EXPECT_EQ(ts.dialogs.texts(), QStringList({form->messages().text(85)}));

    // The next minute, even a second later: a correction, kind "S" with the stock entered.
    ts.dialogs.clear();
    ts.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 16, 0)));
    click("ButtonGiacenze");
    find<QLineEdit>("MaskEditCist1Write")->setText("1200");
    click("BitBtnStorno");
    EXPECT_EQ(stockCalls().size(), 2);
    EXPECT_TRUE(ts.tmp.read("tostoricocistdec.txt").endsWith("20240315,10,16,05,S,01200.00\r\n"));

    // Tank A, B, A within one minute: the rule compares with the last request only.
    click("ButtonGiacenze");
    find<QComboBox>("ComboBoxNomiCisterne")->setCurrentIndex(1);
    click("BitBtnApporto");
    click("ButtonGiacenze");
    click("BitBtnApporto");
    EXPECT_EQ(stockCalls().size(), 4);
    EXPECT_TRUE(ts.dialogs.texts().isEmpty()) << ts.dialogs.texts().join("|").toStdString();

    // The code is not online yet: box 24, no line, no log.
    const QByteArray before = ts.tmp.read("tostoricocistdec.txt");
    const QByteArray logBefore = ts.tmp.read("VIREO.LOG");
    stockReply = "*VR*0";
    ts.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 20, 0)));
    click("ButtonGiacenze");
    click("BitBtnApporto");
    EXPECT_EQ(ts.dialogs.texts(), QStringList({form->messages().text(24)}));
    EXPECT_EQ(memo(), form->messages().text(23));
    EXPECT_EQ(ts.tmp.read("tostoricocistdec.txt"), before);
    EXPECT_EQ(ts.tmp.read("VIREO.LOG").count("VOL. Variazione"), logBefore.count("VOL. Variazione"));

    // A blank quantity asks nothing of the service and leaves the minute rule alone.
    ts.dialogs.clear();
    ts.clock.set(QDateTime(QDate(2024, 3, 15), QTime(10, 21, 0)));
    const auto sentBefore = stockCalls().size();
    click("ButtonGiacenze");
    find<QLineEdit>("MaskEditCist1Write")->setText("");
    click("BitBtnApporto");
    EXPECT_EQ(stockCalls().size(), sentBefore);
    EXPECT_EQ(memo(), form->messages().text(23));
    click("ButtonGiacenze");
    click("BitBtnApporto");
    EXPECT_EQ(stockCalls().size(), sentBefore + 1);
}
