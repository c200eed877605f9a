// The tank window in the whole program: deliveries and corrections with their files, the cloud box's copy of
// the stock and its probe levels (against the fake cloud box), the pump assignment editor and the start.
#include "tanks/TFormCisterne.h"
#include "tanks/PumpAssignment.h"

#include "FakeCloudBox.h"
#include "FakeOnlineService.h"
#include "online/OnlineClient.h"
#include "shell/LeftChanges.h"

#include "CrashPoint.h"
#include "FileFault.h"
#include "GroupAccount.h"
#include "Printing.h"
#include "RunningProgram.h"

#include <QtCore/QDir>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray stockFile(int tank, const QByteArray& line) {
    QByteArray out;
    for (int n = 1; n <= 99; ++n) out += (n == tank ? line : QByteArray("000000.00")) + "\r\n";
    return out;
}

QByteArray lineOf(const QByteArray& file, int n) { return file.split('\n').value(n - 1).trimmed(); }

struct Station {
    support::RunningProgram p;
    peers::FakeOnlineService service;
    peers::FakeCloudBox box{service};

    explicit Station(const QString& edition = "Vireo", const QByteArray& settings = {},
                     const std::function<void(support::TempWorkFolder&)>& beforeStart = {}) {
        if (beforeStart) beforeStart(p.t.tmp);
        EXPECT_TRUE(service.listen());
        service.setSeeds({'t', 'k', 'w'});
        service.addAccount("0000");
        box.setAuthKey("KEY1");
        box.setReply("13000", "13000\n");
        box.setReply("12005", "12005\n");
        p.t.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 45, 10)));
        p.start("AutKey=KEY1\r\nHostZubox=" + box.hostZubox().toLatin1() + "\r\n" + settings + "[Hosts]\r\nOnlineService=" +
                service.host().toLatin1() + "\r\nMakerWeb=" + service.host().toLatin1() + "\r\n[Online]\r\nSeeds=tkw\r\n");
        p.ctx.state().editionName = edition;
    }
    TFormCisterne& window() { return *p.ctx.windows().formCisterne; }
    template <class W = QWidget>
    W* control(const char* name) { return support::control<W>(window(), name); }
    void open() {
        p.t.dialogs.clear();
        window().show();
    }
    void chooseTank(int tank) { control<QComboBox>("ComboBoxNumCisterne")->setCurrentIndex(tank - 1); }
    void deliver(int tank, const QString& litres) {
        chooseTank(tank);
        p.t.dialogs.type(litres);
        control<QPushButton>("BitBtnApportoInCisterna")->click();
    }
    QString visible() { return control<QLineEdit>("MaskEditGiacenzeVisibile")->text(); }
    QByteArray stockLine(int tank) { return lineOf(p.t.tmp.read("giacenze.txt"), tank); }
};

}  // namespace

TEST(TankWindow, ADeliveryWritesTheRegisterTheLogAndTheStock) {
    Station s;
    s.p.t.tmp.write("giacenze.txt", stockFile(5, "001234.50"));
    s.open();
    s.chooseTank(5);
    EXPECT_EQ(s.visible(), "+1234,50");
    s.deliver(5, "1000");
    EXPECT_TRUE(s.p.t.dialogs.texts().filter("Errore").isEmpty());
    EXPECT_TRUE(QString::fromLatin1(s.p.t.tmp.read("VIREO.LOG"))
                    .contains("[02]  13/12/2026 10:45:10 Apporto in cisterna 05 (1000)  (giac. precedente:1234.5) "
                              "(giac. attuale:2234) Cx:0 {"));
    EXPECT_EQ(s.stockLine(5), "002234.50");
    EXPECT_EQ(s.p.t.tmp.read("storicomovimenti.txt"),
              "05,20261213,10,45,A,001000.00,00000,Cisterne e Prodotti->Cisterne->Apporto in cisterna\r\n");
    EXPECT_EQ(s.control<QTextEdit>("Memo")->toPlainText(),
              "Apporto in cisterna05(1000)  (giac. precedente:1234.5) (giac. attuale:2234)");
    EXPECT_TRUE(s.box.commands().isEmpty());  // the Vireo edition keeps no cloud copy
    EXPECT_EQ(s.control<QComboBox>("ComboBoxNumCisterne")->currentText(), "01");  // the window starts again

    // The terminal button opens the device terminal as the table editor.
    s.control<QPushButton>("BitBtnZuSensor")->click();
    EXPECT_FALSE(s.window().isVisible());
    QWidget* terminal = s.p.ctx.createdWindows().at(9);
    EXPECT_EQ(terminal->objectName(), "FormTerminal");
    EXPECT_EQ(terminal->windowTitle(), "Tank Table");
}

// The window names no default button: Enter in the tank list or the grid opens no delivery (the first button) and
// asks nothing.
TEST(TankWindow, EnterInTheTankListOrTheGridPressesNoButton) {
    Station s;
    s.p.t.tmp.write("giacenze.txt", stockFile(5, "001234.50"));
    s.open();
    s.chooseTank(5);
    for (QWidget* w : {s.control<QWidget>("ComboBoxNumCisterne"), s.control<QWidget>("StringGridCisterne")}) {
        SCOPED_TRACE(w->objectName().toStdString());
        w->setFocus();
        QTest::keyClick(w, Qt::Key_Return);
        EXPECT_TRUE(s.p.t.dialogs.shown().isEmpty()) << s.p.t.dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(s.window().isVisible());
    }
    EXPECT_EQ(s.stockLine(5), "001234.50");
    EXPECT_FALSE(s.p.t.tmp.exists("storicomovimenti.txt"));
}

// Another station's delivery lands after this window read the stock: this one adds its litres to the stock the
// file holds then, and a correction sets the value typed, whatever the window had read.
TEST(TankWindow, AChangeGoesOntoTheStockAnotherStationLeft) {
    Station s;
    s.p.t.tmp.write("giacenze.txt", stockFile(5, "005000.00"));
    s.open();
    s.chooseTank(5);
    EXPECT_EQ(s.visible(), "+5000,00");
    s.p.t.tmp.write("giacenze.txt", stockFile(5, "006000.00"));  // the other station's 1000 litres
    s.deliver(5, "1000");
    EXPECT_EQ(s.stockLine(5), "007000.00");
    EXPECT_TRUE(QString::fromLatin1(s.p.t.tmp.read("VIREO.LOG")).contains("(giac. precedente:6000) (giac. attuale:7000)"));

    s.p.t.tmp.write("giacenze.txt", stockFile(5, "007500.00"));
    s.chooseTank(5);
    s.p.t.dialogs.type("4000");
    s.control<QPushButton>("BitBtnCorreggiGiacenza")->click();
    EXPECT_EQ(s.stockLine(5), "004000.00");
}

// A stock line that gives no number leaves its tank's stock unknown: told at the start (file, line, text) and in
// the window; a change to another tank writes that line back as it stands, a delivery to it is refused, and only a
// correction, the stock the user typed, replaces it. A file whose lines end with a CR alone is read line by line.
TEST(TankWindow, AStockLineWithoutANumberStandsUntilTheUserSetsIt) {
    QByteArray crOnly, crOnlyAfter;
    for (int n = 1; n <= 99; ++n) {
        crOnly += QByteArray::number(n * 10).rightJustified(6, '0') + ".00\r";
        crOnlyAfter += (n == 5 ? QByteArray("000150.00") : QByteArray::number(n * 10).rightJustified(6, '0') + ".00") + "\r\n";
    }
    const auto withLine7 = [](const QByteArray& line7, const QByteArray& line5) {
        QByteArray out = stockFile(7, line7);
        return out.replace(5 * 11 - 11, 9, line5);
    };
    struct Case {
        const char* name;
        QByteArray file;
        bool delivery;
        int tank;
        const char* typed;
        QByteArray after;
        const char* box;  // told instead of the change
    };
    const QByteArray planted = "nessun numero; rm -rf *";
    const Case cases[] = {
        {"a letter in the hundredths, delivery elsewhere", withLine7("000200.0x", "000000.00"), true, 5, "100",
         withLine7("000200.0x", "000100.00"), nullptr},
        {"a letter O for a zero, correction elsewhere", withLine7("00040O.00", "000000.00"), false, 5, "300",
         withLine7("00040O.00", "000300.00"), nullptr},
        {"a planted line, delivery to it", withLine7(planted, "000000.00"), true, 7, "100", withLine7(planted, "000000.00"),
         "Giacenza della cisterna 07 non nota: la riga 7 di giacenze.txt non contiene un numero (\"nessun numero; rm -rf *\")"},
        {"a planted line, corrected", withLine7(planted, "000000.00"), false, 7, "300", withLine7("000300.00", "000000.00"), nullptr},
        {"lines ended by a CR alone", crOnly, true, 5, "100", crOnlyAfter, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s("Vireo", {}, [&](support::TempWorkFolder& tmp) { tmp.write("giacenze.txt", c.file); });
        const QByteArray line7 = lineOf(c.file, 7);
        const bool unknown = c.file != crOnly;
        const QStringList atStart = s.p.t.dialogs.texts().filter("giacenze.txt");
        if (unknown) {
            ASSERT_EQ(atStart.size(), 1) << s.p.t.dialogs.texts().join("|").toStdString();
            EXPECT_TRUE(atStart[0].contains("07 (riga 7: \"" + QString::fromLatin1(line7) + "\")")) << atStart[0].toStdString();
        } else {
            EXPECT_TRUE(atStart.isEmpty()) << atStart.join("|").toStdString();
        }
        s.open();
        s.chooseTank(7);
        EXPECT_EQ(s.visible(), unknown ? "non nota" : "+70,00");
        s.chooseTank(c.tank);
        s.p.t.dialogs.type(c.typed);
        s.control<QPushButton>(c.delivery ? "BitBtnApportoInCisterna" : "BitBtnCorreggiGiacenza")->click();
        const QString told = s.p.t.dialogs.texts().mid(1).join("|");  // after the input box
        EXPECT_EQ(told.contains(c.box ? c.box : "?"), c.box != nullptr) << told.toStdString();
        EXPECT_EQ(s.p.t.tmp.read("giacenze.txt"), c.after);
        EXPECT_EQ(s.p.t.tmp.exists("storicomovimenti.txt"), c.box == nullptr);
    }
}

// Stock and pump tables that a CR LF editor began and one ending lines with a CR alone finished: every tank keeps
// its stock and every pump its tank, a delivery rewrites the stock file whole in CR LF lines with only its own
// tank changed, and the assignment shows the tank pompe.txt gives a pump among the CR-ended lines.
TEST(TankWindow, StockAndPumpTablesWithCrLfThenCrAloneLinesAreReadWhole) {
    const auto table = [](const std::function<QByteArray(int)>& line) {
        QByteArray out;
        for (int n = 1; n <= 99; ++n) out += line(n) + (n <= 10 ? "\r\n" : "\r");
        return out;
    };
    const auto stock = [](int litres) { return QByteArray::number(litres).rightJustified(6, '0') + ".00"; };
    const auto pump = [](int n) {
        const QByteArray nn = QByteArray::number(n).rightJustified(2, '0');
        return nn + "," + (n == 50 ? QByteArray("03") : nn);
    };
    Station s("Vireo", {}, [&](support::TempWorkFolder& tmp) {
        tmp.write("giacenze.txt", table([&](int n) { return stock(n * 10); }));
        tmp.write("pompe.txt", table(pump));
    });
    EXPECT_TRUE(s.p.t.dialogs.texts().filter("giacenze.txt").isEmpty()) << s.p.t.dialogs.texts().join("|").toStdString();
    EXPECT_EQ(s.p.ctx.pumps().tank(50), 3);
    EXPECT_EQ(s.p.ctx.pumps().tank(12), 12);
    EXPECT_EQ(s.p.ctx.pumps().tank(99), 99);

    s.open();
    for (const int tank : {11, 12, 50, 99}) {
        s.chooseTank(tank);
        EXPECT_EQ(s.visible(), "+" + QString::number(tank * 10) + ",00") << tank;
    }
    s.deliver(1, "10");
    QByteArray after;
    for (int n = 1; n <= 99; ++n) after += stock(n == 1 ? 20 : n * 10) + "\r\n";
    EXPECT_EQ(s.p.t.tmp.read("giacenze.txt"), after);

    s.p.t.dialogs.answer(platform::Dialogs::Yes);
    s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
    s.control<QComboBox>("ComboBoxAbbinaPompeCisterne")->setCurrentIndex(49);
    EXPECT_EQ(s.control<QComboBox>("ComboBoxNumCisterne")->currentText(), "03");
}

// The probe levels' start mode refreshes them and ends; an answer cut where its connection closed writes no probe
// file and is logged with its reason, as the run is one nobody attends.
TEST(TankWindow, ProbeLevelsOnlyStartModeRefreshesAndEnds) {
    const QByteArray reply = "13000\n12,0,0,202612130700,txt,Tank A,202612130745,1234,150000,0,215\n";
    for (const bool cut : {false, true}) {
        SCOPED_TRACE(cut ? "cut by the close" : "whole");
        Station s("ZUBOX", "fluvexCM=0000\r\n");
        s.p.setArgument(QStringLiteral("SONDE"));
        s.box.serveHostDiscovery(s.box.hostZubox().toLatin1());
        s.box.setReply("10203", "10203\nPPU;0\nDPU;0\nBFM;0\n");  // nothing else to download at start
        s.box.setReply("13000", reply);
        if (cut) s.box.setReplyEnding("13000", peers::FakeOnlineService::Ending::CutByClose, reply.size() - 3);
        s.p.main().show();
        EXPECT_EQ(s.box.commandsOf("13000").size(), 1);
        EXPECT_EQ(s.box.commandsOf("12005").size(), cut ? 0 : 1);
        EXPECT_EQ(s.p.t.tmp.exists("sonde.txt"), !cut);
        if (!cut) {
            EXPECT_TRUE(s.p.t.tmp.read("sonde.txt").startsWith("00012,001,"));
        }
        EXPECT_EQ(s.p.t.tmp.read("VIREO.LOG").contains(online::kReplyCutReason), cut);
        EXPECT_TRUE(s.p.t.end.requested());
    }
}

TEST(TankWindow, RefusedQuantitiesChangeNothing) {
    struct Case {
        const char* name;
        QByteArray start;
        std::optional<QString> typed;
        const char* box;  // nullptr: accepted
        QByteArray after;
        const char* visible;
    };
    const Case cases[] = {
        {"cancelled", "000010.00", std::nullopt, "Solo numeri interi e positivi", "000010.00", nullptr},
        {"not whole", "000010.00", "12,5", "Solo numeri interi e positivi", "000010.00", nullptr},
        {"past the top", "499000.00", "1000", "Giacenza troppo grande, giacenza massima 499999 litri", "499000.00", nullptr},
        {"up to the top", "499000.00", "999", nullptr, "499999.00", "+499999,00"},
        {"into a negative stock", "999500.00", "200", nullptr, "999700.00", "-300,00"},
        {"zero", "000010.00", "0", "", "000010.00", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s;
        s.p.t.tmp.write("giacenze.txt", stockFile(5, c.start));
        s.open();
        s.chooseTank(5);
        if (c.typed) s.p.t.dialogs.type(*c.typed);
        else s.p.t.dialogs.cancel();
        s.control<QPushButton>("BitBtnApportoInCisterna")->click();
        const QStringList boxes = s.p.t.dialogs.texts().mid(1);  // after the input box
        EXPECT_EQ(boxes.join("|"), c.box ? QString::fromUtf8(c.box) : QString());
        EXPECT_EQ(s.stockLine(5), c.after);
        EXPECT_EQ(s.p.t.tmp.exists("storicomovimenti.txt"), c.box == nullptr);
        if (c.visible) {
            s.chooseTank(5);
            EXPECT_EQ(s.visible(), c.visible);
        }
    }
}

TEST(TankWindow, TheCloudBoxTakesTheStockChangeOrNothingChanges) {
    Station s("ZUBOX", "fluvexCM=0000\r\n");
    s.p.t.tmp.write("giacenze.txt", stockFile(5, "001234.50"));
    s.p.t.tmp.write("storicomovimenti.txt", "01,20260101,08,00,S,000010.00,00000,x\r\n");
    s.open();
    s.box.queueReply("12006", "12006 refused\n");
    s.deliver(5, "1000");
    ASSERT_EQ(s.box.commandsOf("12006").size(), 1);
    const auto sent = s.box.commandsOf("12006").first();
    EXPECT_EQ(sent.params, QStringList({"5", "0", "100000", "123450"}));
    EXPECT_TRUE(sent.signedOk);
    EXPECT_EQ(sent.autKey, "KEY1");
    EXPECT_EQ(s.p.t.dialogs.texts().last(), "Errore");
    EXPECT_EQ(s.stockLine(5), "001234.50");
    EXPECT_EQ(s.p.t.tmp.read("storicomovimenti.txt"), "01,20260101,08,00,S,000010.00,00000,x\r\n");
    EXPECT_FALSE(s.p.t.tmp.read("VIREO.LOG").contains("Apporto in cisterna"));
}

// The cloud box refuses the delivery and the register's disk fails as its line is taken back: the register's kept
// version goes back in place, so the line is not left without its stock, and no second box says the same.
TEST(TankWindow, ARefusedDeliveryTakesItsRegisterLineBackWithoutWritingAgain) {
    Station s("ZUBOX", "fluvexCM=0000\r\n");
    s.p.t.tmp.write("giacenze.txt", stockFile(5, "001234.50"));
    const QByteArray registerBefore = "01,20260101,08,00,S,000010.00,00000,x\r\n";
    s.p.t.tmp.write("storicomovimenti.txt", registerBefore);
    std::unique_ptr<support::FileFault> fault;
    s.service.setPage(QStringLiteral("/servlet/cli"), [&fault](const peers::FakeOnlineService::Call& c) -> QByteArray {
        if (c.query("cmd") != "12006") return c.query("cmd").toLatin1() + "\n";
        fault = std::make_unique<support::FileFault>("storicomovimenti.txt", support::FileFault::Write);
        return "12006 refused\n";
    });
    s.open();
    s.deliver(5, "1000");
    ASSERT_TRUE(fault);
    fault.reset();
    EXPECT_EQ(s.p.t.tmp.read("storicomovimenti.txt"), registerBefore);
    EXPECT_EQ(s.stockLine(5), "001234.50");
    EXPECT_EQ(s.p.t.dialogs.texts().filter("storicomovimenti").size(), 0) << s.p.t.dialogs.texts().join("|").toStdString();
    EXPECT_EQ(s.p.t.dialogs.texts().last(), "Errore");
    EXPECT_EQ(s.p.t.tmp.leftCopies(), QStringList{});
}

TEST(TankWindow, ACorrectionSendsTheNewStockInTheKdxEdition) {
    Station s("ZUBOX KDX");
    s.p.t.tmp.write("giacenze.txt", stockFile(5, "999987.70"));  // -12.30 litres
    s.open();
    s.chooseTank(5);
    s.p.t.dialogs.type("0");
    s.control<QPushButton>("BitBtnCorreggiGiacenza")->click();
    ASSERT_EQ(s.box.commandsOf("12006").size(), 1);
    EXPECT_EQ(s.box.commandsOf("12006").first().params, QStringList({"5", "0", "0", "-1230"}));
    EXPECT_EQ(s.stockLine(5), "000000.00");
    EXPECT_TRUE(s.p.t.tmp.read("VIREO.LOG").contains("Correggi Giacenza 05  (giac. precedente:-12.3) (giac. attuale:0) {"));
    EXPECT_EQ(s.p.t.tmp.read("storicomovimenti.txt"),
              "05,20261213,10,45,S,000000.00,00000,Cisterne e Prodotti->Cisterne->Correggi Giacenza\r\n");
    // Cancelling the correction box does nothing at all.
    s.p.t.dialogs.clear();
    s.p.t.dialogs.cancel();
    s.control<QPushButton>("BitBtnCorreggiGiacenza")->click();
    EXPECT_EQ(s.p.t.dialogs.texts().size(), 1);
}

TEST(TankWindow, CloudProbeLevelsAndLogicalStocks) {
    Station s("ZUBOX", "fluvexCM=0000\r\n",
              [](support::TempWorkFolder& tmp) { tmp.write("giacenze.txt", stockFile(6, "000500.00")); });
    // The service may end its lines with CR LF or LF alone; the reply files keep them as they came. A tank or a
    // stock past what 64 bits hold is past every range, never tank 01 or a stock of 0.
    const QByteArray probeReply = "13000\r\n12,0,0,202612130700,txt,Tank A,202612130745,1234,150000,0,215\r\n"
                                  "13,1,0,202612130700,txt,Tank B,202612130746,800,90000,0\r\n"
                                  "14,99999999999999999999,0,202612130700,txt,Tank X,202612130747,500,50000,0,200\r\n";
    const QByteArray stockReply = "12005\n4,3,0,0,Gasolio,0,0,0,0,-25000,0,0,0,0,202612130800\n"
                                  "5,120,0,0,Altro,0,0,0,0,100,0,0,0,0,202612130800\n"
                                  "6,99999999999999999999,0,0,Troppo,0,0,0,0,100,0,0,0,0,202612130800\n"
                                  "7,6,0,0,Troppo,0,0,0,0,99999999999999999999,0,0,0,0,202612130800\n"
                                  "8,6,0,0,Troppo,0,0,0,0,-9223372036854775808,0,0,0,0,202612130800\n";
    s.box.setReply("13000", probeReply);
    s.box.setReply("12005", stockReply);
    s.open();
    EXPECT_EQ(s.p.t.tmp.read("temp.txt"), probeReply);
    EXPECT_EQ(s.p.t.tmp.read("giaczubox.txt"), stockReply);
    const QStringList memo = s.control<QTextEdit>("Memo")->toPlainText().split('\n');
    EXPECT_TRUE(memo.contains("00012-01 Tank A"));
    EXPECT_TRUE(memo.contains("   Ultimo agg:13-12-2026 07:45      cm. 123.4     litri:01500     Temp:21.5"));
    // A row of ten fields shows no temperature of its own, nor the row before's.
    EXPECT_TRUE(memo.contains("   Ultimo agg:13-12-2026 07:46      cm. 80.0     litri:00900     Temp:"));
    EXPECT_TRUE(memo.contains("00004-03 Gasolio "));
    EXPECT_TRUE(memo.contains("   Ultimo agg:13-12-2026 08:00  Giac calcolata: -250.00 "));
    EXPECT_TRUE(memo.contains("00005-120 Altro "));  // listed, but no stock changed
    const QList<QByteArray> probes = s.p.t.tmp.read("sonde.txt").split('\n');
    EXPECT_TRUE(probes.value(0).startsWith("00012,001,000,202612130745,1234,01500,215,13"));
    EXPECT_TRUE(probes.value(1).startsWith("00013,002,000,202612130746,0800,00900,,13"));
    EXPECT_EQ(s.p.t.tmp.read("sondeStorico.txt"), s.p.t.tmp.read("sonde.txt"));
    EXPECT_EQ(s.p.ctx.tankStock().stock(3), -25000);
    EXPECT_FALSE(memo.contains("00014-01 Tank X"));
    EXPECT_EQ(probes.size(), 3);  // two lines and what follows the last line end
    EXPECT_EQ(s.p.ctx.tankStock().stock(1), 0);
    EXPECT_EQ(s.p.ctx.tankStock().stock(6), 50000);
    const QByteArray log = s.p.t.tmp.read("VIREO.LOG");
    EXPECT_TRUE(log.contains("Giacenza cisterna 06 fuori dai limiti del file: 92233720368547758.07 non registrata, resta 500.00"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("Giacenza cisterna 06 fuori dai limiti del file: -92233720368547758.08 non registrata, resta 500.00"))
        << log.toStdString();
    EXPECT_TRUE(s.control<QWidget>("StringGridCisterne")->isHidden());
    EXPECT_TRUE(s.control<QWidget>("PanelNoCist")->isHidden());
    s.chooseTank(3);
    EXPECT_EQ(s.visible(), "-250,00");
    // The next change of the stock file writes the logical stocks with its own, read again under the writer lock.
    s.box.setReply("12006", "12006\n");
    s.deliver(5, "1000");
    EXPECT_EQ(s.stockLine(3), "999750.00");
    EXPECT_EQ(s.stockLine(5), "001000.00");

    // An empty 12005 reply after a good 13000: 467, the probe files kept and appended.
    const auto historyLines = s.p.t.tmp.read("sondeStorico.txt").count('\n');
    s.box.setReply("12005", "");
    s.window().hide();
    s.open();
    EXPECT_EQ(s.p.t.dialogs.texts(), QStringList({s.p.ctx.messages().text(467)}));
    EXPECT_EQ(s.p.t.tmp.read("sondeStorico.txt").count('\n'), historyLines + 2);
    EXPECT_FALSE(s.control<QWidget>("PanelNoCist")->isHidden());

    // An expired key: 468 and the key is emptied.
    s.box.setReply("13000", "10106");
    s.window().hide();
    s.open();
    EXPECT_EQ(s.p.t.dialogs.texts(), QStringList({s.p.ctx.messages().text(468)}));
    EXPECT_TRUE(s.p.ctx.settings().autKey.isEmpty());
}

// Probe levels come only from an answer that came whole. One that ended where its connection closed (inside a row's
// temperature, or right after its tenth field, which would read as a reading without one) or short of the length it
// announced is told as the failed request it is, and nothing of it reaches the memo, sonde.txt or sondeStorico.txt.
TEST(TankWindow, CloudProbeLevelsOnlyFromAWholeAnswer) {
    using Ending = peers::FakeOnlineService::Ending;
    const QByteArray row = "12,0,0,202612130700,txt,Tank A,202612130745,1234,150000,0,198";
    const QByteArray whole = "13000\n" + row + "\n";
    const QByteArray earlier = "00012,001,000,202612120745,1200,01400,190,12/12/26 07:45:00\r\n";
    const struct Case {
        const char* name;
        QByteArray reply;
        Ending ending;
        qsizetype keep;  // the bytes sent of a cut answer
        const char* cutReason;  // the reason told with the box; nullptr: whole
    } cases[] = {
        {"whole, ended by the close after its line end", whole, Ending::CutByClose, whole.size(), nullptr},
        {"whole, lines ended by a CR alone", "13000\r" + row + "\r", Ending::Whole, 0, nullptr},
        {"cut by the close inside the temperature", whole, Ending::CutByClose, whole.size() - 2, online::kReplyCutReason},
        {"cut by the close after the tenth field", whole, Ending::CutByClose, whole.size() - 5, online::kReplyCutReason},
        {"short of its announced length", whole, Ending::ShortOfLength, whole.size() - 2, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s("ZUBOX", "fluvexCM=0000\r\n");
        s.p.t.tmp.write("sonde.txt", earlier);
        s.p.t.tmp.write("sondeStorico.txt", earlier);
        s.box.setReply("13000", c.reply);
        s.box.setReplyEnding("13000", c.ending, c.keep);
        s.open();
        const QString memo = s.control<QTextEdit>("Memo")->toPlainText();
        if (!c.cutReason) {
            EXPECT_TRUE(s.p.t.dialogs.texts().isEmpty()) << qPrintable(s.p.t.dialogs.texts().join('|'));
            EXPECT_TRUE(memo.contains("Temp:19.8")) << memo.toStdString();
            EXPECT_TRUE(s.p.t.tmp.read("sonde.txt").startsWith("00012,001,000,202612130745,1234,01500,198,"));
            EXPECT_TRUE(s.p.t.tmp.read("sondeStorico.txt").startsWith(earlier + "00012,001,000,202612130745,1234,01500,198,"));
            continue;
        }
        EXPECT_EQ(s.p.t.dialogs.texts().size(), 1);
        const QStringList told = s.p.t.dialogs.texts().value(0).split('\n');
        EXPECT_EQ(told.value(0), s.p.ctx.messages().text(470) + ":0");
        EXPECT_FALSE(told.value(1).isEmpty());
        EXPECT_TRUE(told.value(1).contains(QLatin1String(c.cutReason))) << told.value(1).toStdString();
        EXPECT_FALSE(memo.contains("Tank A")) << memo.toStdString();
        EXPECT_EQ(s.p.t.tmp.read("sonde.txt"), earlier);
        EXPECT_EQ(s.p.t.tmp.read("sondeStorico.txt"), earlier);
        EXPECT_FALSE(s.p.t.tmp.exists("temp.txt"));
        EXPECT_TRUE(s.box.commandsOf("12005").isEmpty());
    }
}

TEST(TankWindow, PumpAssignmentSavedByOkOrDroppedByCancelOrNo) {
    {
        Station s;
        s.open();
        s.p.t.dialogs.answer(platform::Dialogs::Yes);
        s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
        ASSERT_TRUE(s.window().assignmentMode());
        s.control<QComboBox>("ComboBoxAbbinaPompeCisterne")->setCurrentIndex(4);
        s.chooseTank(3);
        auto* products = s.control<QComboBox>("ComboBoxAbbinaProdottiPompe");
        products->setCurrentIndex(5);
        emit products->activated(5);
        s.control<QPushButton>("BitBtnGiacOk")->click();
        EXPECT_EQ(lineOf(s.p.t.tmp.read("pompe.txt"), 5), "05,03");
        EXPECT_EQ(lineOf(s.p.t.tmp.read("prodotti.txt"), 5), "05,05");
        EXPECT_FALSE(s.window().isVisible());
        EXPECT_FALSE(s.window().assignmentMode());
    }
    {
        Station s;
        s.open();
        const QByteArray pumps = s.p.t.tmp.read("pompe.txt");
        s.p.t.dialogs.answer(platform::Dialogs::Yes);
        s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
        s.control<QComboBox>("ComboBoxAbbinaPompeCisterne")->setCurrentIndex(4);
        s.chooseTank(3);
        s.control<QPushButton>("BitBtnCancelGiac")->click();
        EXPECT_EQ(s.p.t.dialogs.texts().last(), s.p.ctx.messages().text(306));
        EXPECT_TRUE(s.p.t.end.requested());
        EXPECT_EQ(s.p.t.tmp.read("pompe.txt"), pumps);
    }
    // No to the question in assignment mode drops the assignment: OK saves nothing of it, nor does a later Yes and
    // OK without a change, and the pump is on its old tank again.
    {
        Station s;
        s.open();
        const QByteArray pumps = s.p.t.tmp.read("pompe.txt"), productTable = s.p.t.tmp.read("prodotti.txt");
        auto* pump = s.control<QComboBox>("ComboBoxAbbinaPompeCisterne");
        auto* products = s.control<QComboBox>("ComboBoxAbbinaProdottiPompe");
        s.p.t.dialogs.answer(platform::Dialogs::Yes);
        s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
        pump->setCurrentIndex(4);
        s.chooseTank(3);
        products->setCurrentIndex(5);
        emit products->activated(5);
        s.p.t.dialogs.answer(platform::Dialogs::No);
        s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
        EXPECT_FALSE(s.window().assignmentMode());
        EXPECT_EQ(products->currentText(), "Gasolio");  // tank 3's own pump, product 0
        s.control<QPushButton>("BitBtnGiacOk")->click();
        EXPECT_EQ(s.p.t.tmp.read("prodotti.txt"), productTable);
        EXPECT_EQ(s.p.t.tmp.read("pompe.txt"), pumps);

        s.open();
        s.p.t.dialogs.answer(platform::Dialogs::Yes);
        s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
        pump->setCurrentIndex(4);
        EXPECT_EQ(s.control<QComboBox>("ComboBoxNumCisterne")->currentText(), "05");
        EXPECT_EQ(products->currentText(), "Gasolio");
        s.control<QPushButton>("BitBtnGiacOk")->click();
        EXPECT_EQ(s.p.t.tmp.read("prodotti.txt"), productTable);
        EXPECT_EQ(s.p.t.tmp.read("pompe.txt"), pumps);
    }
    // A table that cannot be written: neither file changes, the box names the file and the reason, and the window
    // stays open in the mode, so OK saves both once the disk works again.
    using support::FileFault;
    for (const auto& [file, step] : {std::pair{"prodotti.txt", FileFault::Write}, std::pair{"pompe.txt", FileFault::Rename}}) {
        SCOPED_TRACE(file);
        Station s;
        s.open();
        const QByteArray pumps = s.p.t.tmp.read("pompe.txt"), productTable = s.p.t.tmp.read("prodotti.txt");
        s.p.t.dialogs.answer(platform::Dialogs::Yes);
        s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
        s.control<QComboBox>("ComboBoxAbbinaPompeCisterne")->setCurrentIndex(4);
        s.chooseTank(3);
        auto* products = s.control<QComboBox>("ComboBoxAbbinaProdottiPompe");
        products->setCurrentIndex(5);
        emit products->activated(5);
        {
            FileFault fault(file, step);
            s.control<QPushButton>("BitBtnGiacOk")->click();
            EXPECT_GT(fault.hits(), 0);
        }
        EXPECT_EQ(s.p.t.tmp.read("pompe.txt"), pumps);
        EXPECT_EQ(s.p.t.tmp.read("prodotti.txt"), productTable);
        const QString told = s.p.t.dialogs.texts().filter(file).join("|");
        EXPECT_TRUE(told.contains(FileFault::reason(step))) << s.p.t.dialogs.texts().join("|").toStdString();
        EXPECT_TRUE(s.window().isVisible());
        EXPECT_TRUE(s.window().assignmentMode());
        s.control<QPushButton>("BitBtnGiacOk")->click();
        EXPECT_EQ(lineOf(s.p.t.tmp.read("pompe.txt"), 5), "05,03");
        EXPECT_EQ(lineOf(s.p.t.tmp.read("prodotti.txt"), 5), "05,05");
        EXPECT_FALSE(s.window().isVisible());
    }
    // OK outside the mode with nothing changed writes nothing over what another station left, in any edition.
    for (const char* edition : {"Vireo", "ZUBOX"}) {
        SCOPED_TRACE(edition);
        Station s(edition);
        s.open();
        s.p.t.tmp.write("pompe.txt", "01,01\n");
        s.p.t.tmp.write("prodotti.txt", "01,00\n");
        s.control<QPushButton>("BitBtnGiacOk")->click();
        EXPECT_EQ(s.p.t.tmp.read("pompe.txt"), "01,01\n");
        EXPECT_EQ(s.p.t.tmp.read("prodotti.txt"), "01,00\n");
    }
}

// Two stations: the window shown, another station's assignment saved, then this window's OK. Only the pumps this
// window changed are written; a pump the other station set otherwise keeps its setting and is told.
// A pump table's line its reader refused (past the table's line length: its pump gets its default) stays as it is
// through the save of another pump's assignment; the user's own assignment of that pump replaces it. A table whose
// lines end with a CR alone is read line by line.
TEST(TankWindow, ARefusedPumpLineStandsThroughTheSaveOfAnotherPump) {
    const QByteArray tooLong = "05,07" + QByteArray(40, '7');
    const auto table = [](const char* file, int pump, const QByteArray& line, const char* end) {
        QByteArray out;
        for (int n = 1; n <= 99; ++n) {
            const QByteArray nn = QByteArray::number(n).rightJustified(2, '0');
            out += (n == pump ? line : nn + (QByteArray(file) == "pompe.txt" ? "," + nn : QByteArray(",00"))) + end;
        }
        return out;
    };
    struct Case {
        const char* name;
        const char* file;
        QByteArray content;
        int pump;  // the pump whose assignment the user changes (to tank 3, product 5)
        int line;
        QByteArray after;  // that file's line `line` after the save
    };
    const Case cases[] = {
        {"refused tank line", "pompe.txt", table("pompe.txt", 5, tooLong, "\r\n"), 4, 5, tooLong},
        {"refused product line", "prodotti.txt", table("prodotti.txt", 5, tooLong, "\r\n"), 4, 5, tooLong},
        {"the refused pump itself", "pompe.txt", table("pompe.txt", 5, tooLong, "\r\n"), 5, 5, "05,03"},
        {"lines ended by a CR alone", "pompe.txt", table("pompe.txt", 9, "09,02", "\r"), 4, 9, "09,02"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Station s("Vireo", {}, [&](support::TempWorkFolder& tmp) { tmp.write(c.file, c.content); });
        EXPECT_EQ(s.p.ctx.pumps().tank(9), QByteArray(c.name).startsWith("lines") ? 2 : 9);
        s.open();
        s.p.t.dialogs.answer(platform::Dialogs::Yes);
        s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
        s.control<QComboBox>("ComboBoxAbbinaPompeCisterne")->setCurrentIndex(c.pump - 1);
        s.chooseTank(3);
        auto* products = s.control<QComboBox>("ComboBoxAbbinaProdottiPompe");
        products->setCurrentIndex(5);
        emit products->activated(5);
        s.control<QPushButton>("BitBtnGiacOk")->click();
        const QByteArray after = s.p.t.tmp.read(c.file);
        EXPECT_EQ(lineOf(after, c.line), c.after);
        EXPECT_EQ(lineOf(s.p.t.tmp.read("pompe.txt"), c.pump), QByteArray::number(c.pump).rightJustified(2, '0') + ",03");
        EXPECT_EQ(lineOf(s.p.t.tmp.read("prodotti.txt"), c.pump), QByteArray::number(c.pump).rightJustified(2, '0') + ",05");
        EXPECT_EQ(after.count('\n'), 99);
    }
}

TEST(TankWindow, AnAssignmentGoesOntoThePumpTablesAsTheyAreNow) {
    struct Case {
        const char* name;
        int otherPump, otherTank, otherProduct;
        QByteArray pump1, pump2, product1, product2;
        bool told;
    };
    const Case cases[] = {
        {"another pump set there", 2, 4, 4, "01,03", "02,04", "01,05", "02,04", false},
        {"the same pump set there", 1, 7, 6, "01,07", "02,02", "01,06", "02,00", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Station s;
        s.open();
        {
            tanks::PumpAssignment other(s.p.t.tmp.folder());
            ASSERT_TRUE(other.load().ok());
            other.setTank(c.otherPump, c.otherTank);
            other.setProduct(c.otherPump, c.otherProduct);
            ASSERT_TRUE(other.save(true).ok());
        }
        s.p.t.dialogs.answer(platform::Dialogs::Yes);
        s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
        s.control<QComboBox>("ComboBoxAbbinaPompeCisterne")->setCurrentIndex(0);
        s.chooseTank(3);
        auto* products = s.control<QComboBox>("ComboBoxAbbinaProdottiPompe");
        products->setCurrentIndex(5);
        emit products->activated(5);
        s.control<QPushButton>("BitBtnGiacOk")->click();
        const QByteArray pumps = s.p.t.tmp.read("pompe.txt"), productTable = s.p.t.tmp.read("prodotti.txt");
        EXPECT_EQ(lineOf(pumps, 1), c.pump1);
        EXPECT_EQ(lineOf(pumps, 2), c.pump2);
        EXPECT_EQ(lineOf(productTable, 1), c.product1);
        EXPECT_EQ(lineOf(productTable, 2), c.product2);
        EXPECT_EQ(pumps.count('\n'), 99);
        EXPECT_EQ(s.p.t.dialogs.texts().filter("prodotti.txt").size(), c.told ? 1 : 0) << s.p.t.dialogs.texts().join("|").toStdString();
        // The program goes on with the tables as saved.
        EXPECT_EQ(s.p.ctx.pumps().tank(1), c.pump1.right(2).toInt());
        EXPECT_EQ(s.p.ctx.pumps().tank(2), c.pump2.right(2).toInt());
    }
}

TEST(TankWindow, StartOnTheSinglePumpsTankAndTheCoverForUsers) {
    {
        Station s("Vireo", "soloPompa=05\r\n");
        ASSERT_TRUE(s.p.ctx.pumps().setTank(5, 3));
        s.p.t.tmp.write("giacenze.txt", stockFile(3, "000042.00"));
        s.open();
        auto* tanks = s.control<QComboBox>("ComboBoxNumCisterne");
        auto* pumps = s.control<QComboBox>("ComboBoxAbbinaPompeCisterne");
        EXPECT_EQ(tanks->currentText(), "03");
        EXPECT_EQ(pumps->currentText(), "05");
        EXPECT_FALSE(tanks->isEnabled());
        EXPECT_FALSE(pumps->isEnabled());
        EXPECT_EQ(s.visible(), "+42,00");
    }
    for (const char* edition : {"ZUBOX", "Vireo"}) {
        SCOPED_TRACE(edition);
        Station s(edition, "fluvexCM=0042\r\nUserModifica=NO\r\n");
        s.p.ctx.state().userLevel = "USER";
        s.open();
        // ZUBOX covers the stock for a user who may not change data; Vireo follows the main window's PanelNoPc.
        EXPECT_EQ(s.control<QWidget>("PanelNoCist")->isHidden(), QString(edition) == "Vireo");
        EXPECT_FALSE(s.control<QWidget>("BitBtnTabellaTaratura")->isHidden() == (QString(edition) == "ZUBOX"));
    }
}

// A delivery or a correction whose stock file or register cannot be written changes neither of them: every file of
// the folder is as it was (the event log aside), the box names the file and the system's reason, and the same
// change goes through once the disk works again.
TEST(TankWindow, AFileThatCannotBeWrittenLeavesStockAndRegisterAsTheyWere) {
    using support::FileFault;
    struct Case {
        const char* button;
        const char* file;
        FileFault::Step step;
    };
    const Case cases[] = {
        {"BitBtnApportoInCisterna", "giacenze.txt", FileFault::Write},
        {"BitBtnApportoInCisterna", "giacenze.txt", FileFault::Rename},
        {"BitBtnApportoInCisterna", "storicomovimenti.txt", FileFault::Write},
        {"BitBtnApportoInCisterna", "storicomovimenti.txt", FileFault::Rename},
        {"BitBtnCorreggiGiacenza", "giacenze.txt", FileFault::Flush},
        {"BitBtnCorreggiGiacenza", "storicomovimenti.txt", FileFault::Flush},
    };
    const QByteArray registerLine = "05,20261201,08,00,S,000500.00,00000,misura\r\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.button) + " " + c.file + " " + std::to_string(c.step));
        Station s;
        s.p.t.tmp.write("giacenze.txt", stockFile(5, "000500.00"));
        s.p.t.tmp.write("storicomovimenti.txt", registerLine);
        s.open();
        s.chooseTank(5);
        const QStringList kept = {"VIREO.LOG", "BKStoMov/"};
        const auto before = s.p.t.tmp.snapshot(kept);
        {
            FileFault fault(c.file, c.step);
            s.p.t.dialogs.type("1000");
            s.control<QPushButton>(c.button)->click();
            EXPECT_GT(fault.hits(), 0);
        }
        EXPECT_EQ(s.p.t.tmp.changedSince(before, kept), QStringList{});
        const QString told = s.p.t.dialogs.texts().filter(c.file).join("|");
        EXPECT_TRUE(told.contains(FileFault::reason(c.step))) << told.toStdString();
        EXPECT_EQ(s.p.t.dialogs.texts().filter(c.file).size(), 1) << told.toStdString();  // one box a failure
        s.chooseTank(5);
        EXPECT_EQ(s.visible(), "+500,00");

        s.p.t.dialogs.type("1000");
        s.control<QPushButton>(c.button)->click();
        EXPECT_EQ(s.stockLine(5), QByteArray(c.button[6] == 'A' ? "001500.00" : "001000.00"));
        EXPECT_EQ(s.p.t.tmp.read("storicomovimenti.txt").count('\n'), 2);
    }
}

// A delivery killed at any of its file changes: after the next start the register and the stock both hold it or
// neither does.
TEST(TankWindow, ADeliveryKilledAtAnyPointIsInBothFilesOrInNeitherAfterAStart) {
    const QByteArray registerLine = "05,20261201,08,00,S,000500.00,00000,misura\r\n";
    const QByteArray delivered = "05,20261213,10,45,A,001000.00,00000,Cisterne e Prodotti->Cisterne->Apporto in cisterna\r\n";
    int undone = 0, finished = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        Station s;
        s.p.t.tmp.write("giacenze.txt", stockFile(5, "000500.00"));
        s.p.t.tmp.write("storicomovimenti.txt", registerLine);
        s.open();
        const auto run = support::runKilledAt(s.p.t.tmp.path(), n, [&s] { s.deliver(5, "1000"); });
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        shell::endLeftChanges(s.p.t.services);
        const QByteArray stock = s.stockLine(5), reg = s.p.t.tmp.read("storicomovimenti.txt");
        if (stock == "000500.00") {
            ++undone;
            EXPECT_EQ(reg, registerLine);
        } else {
            ++finished;
            EXPECT_EQ(stock, "001500.00");
            EXPECT_EQ(reg, registerLine + delivered);
        }
        EXPECT_EQ(s.p.t.tmp.leftCopies(), QStringList{});
    }
    EXPECT_GT(undone, 2);
    EXPECT_GT(finished, 0);
}

// A stock file with a bad sector at the start: the start and the window tell it with the file and the system's
// reason, and no delivery writes the stock the short read gave (tanks 2 and 3 would be lost as zeros); once the
// file reads again the same delivery goes through on the real stock.
TEST(TankWindow, AStockFileThatCannotBeReadIsToldAndNotRewritten) {
    using support::FileFault;
    const QByteArray file = "004000.00\r\n005000.00\r\n006000.00\r\n" + stockFile(99, "000000.00").mid(33);
    std::optional<FileFault> fault;
    fault.emplace("giacenze.txt", FileFault::Read, 0);
    Station s("Vireo", {}, [&](support::TempWorkFolder& tmp) { tmp.write("giacenze.txt", file); });
    const QString why = s.p.t.tmp.file("giacenze.txt") + ": " + FileFault::reason(FileFault::Read);
    EXPECT_EQ(s.p.t.dialogs.texts().filter(why).size(), 1) << s.p.t.dialogs.texts().join("|").toStdString();
    s.open();
    EXPECT_EQ(s.p.t.dialogs.texts().filter(why).size(), 1);
    const QStringList kept = {"VIREO.LOG"};
    const auto before = s.p.t.tmp.snapshot(kept);
    s.p.t.dialogs.clear();
    s.deliver(2, "1000");
    EXPECT_TRUE(s.p.t.dialogs.texts().join("|").contains(why)) << s.p.t.dialogs.texts().join("|").toStdString();
    EXPECT_EQ(s.p.t.tmp.changedSince(before, kept), QStringList{});

    fault.reset();
    s.window().hide();
    s.open();
    EXPECT_TRUE(s.p.t.dialogs.texts().filter(why).isEmpty());
    s.deliver(2, "1000");
    EXPECT_TRUE(s.p.t.dialogs.texts().filter("Errore").isEmpty()) << s.p.t.dialogs.texts().join("|").toStdString();
    EXPECT_EQ(s.p.t.tmp.read("giacenze.txt").left(33), "004000.00\r\n006000.00\r\n006000.00\r\n");
}

// The second file of the assignment cannot be opened or put in place, whether the assignment changed its product
// or only its tank: OK tells the file and its reason, pompe.txt keeps the old tank and the window stays open on the
// user's assignment, which OK saves once the disk works again.
TEST(TankWindow, AnAssignmentWhoseProductTableCannotBeWrittenIsToldAndKept) {
    using support::FileFault;
    for (const auto step : {FileFault::Open, FileFault::Rename})
        for (const bool product : {false, true}) {
            SCOPED_TRACE(testing::Message() << FileFault::reason(step).toStdString() << (product ? ", product too" : ""));
            Station s;
            s.open();
            const QByteArray pumps = s.p.t.tmp.read("pompe.txt"), productTable = s.p.t.tmp.read("prodotti.txt");
            s.p.t.dialogs.answer(platform::Dialogs::Yes);
            s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
            s.control<QComboBox>("ComboBoxAbbinaPompeCisterne")->setCurrentIndex(4);
            s.chooseTank(3);
            if (product) {
                auto* products = s.control<QComboBox>("ComboBoxAbbinaProdottiPompe");
                products->setCurrentIndex(5);
                emit products->activated(5);
            }
            {
                FileFault fault("prodotti.txt", step);
                s.control<QPushButton>("BitBtnGiacOk")->click();
                if (product || step == FileFault::Open) {
                    EXPECT_GT(fault.hits(), 0);
                }
            }
            if (!product && step == FileFault::Rename) {
                // prodotti.txt unchanged is no file of this save: the tank alone is written.
                EXPECT_EQ(lineOf(s.p.t.tmp.read("pompe.txt"), 5), "05,03");
                EXPECT_FALSE(s.window().isVisible());
                continue;
            }
            EXPECT_EQ(s.p.t.tmp.read("pompe.txt"), pumps);
            EXPECT_EQ(s.p.t.tmp.read("prodotti.txt"), productTable);
            const QString told = s.p.t.dialogs.texts().filter("prodotti.txt").join("|");
            EXPECT_TRUE(told.contains(FileFault::reason(step))) << s.p.t.dialogs.texts().join("|").toStdString();
            EXPECT_TRUE(s.window().isVisible());
            ASSERT_TRUE(s.window().assignmentMode());
            s.control<QPushButton>("BitBtnGiacOk")->click();
            EXPECT_EQ(lineOf(s.p.t.tmp.read("pompe.txt"), 5), "05,03");
            EXPECT_EQ(lineOf(s.p.t.tmp.read("prodotti.txt"), 5), product ? "05,05" : "05,00");
        }
}

// An ordinary account of the group, one table of the assignment a file it may read but not write (its own 0444 one,
// another account's 0644 one). A save that must change that table is refused before anything is written: OK, and the
// close box after it, tell the file and the system's reason, both tables keep their bytes, and the window stays open
// on the user's choice, which OK saves once the file may be written. A save that leaves that table as it is writes
// the other one alone.
TEST(TankWindow, AnAssignmentOverATableThisAccountMayNotWriteIsToldAndKept) {
    using support::group::asRoot, support::group::becomeAccount, support::group::deny, support::group::Denial,
        support::group::inChild, support::group::kDenials, support::group::shareWithTheGroup;
    if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run as an account of a group beside another account";
    struct Change {
        const char* name;
        bool tank, product;
    };
    const Change kChanges[] = {{"tank and product", true, true}, {"tank only", true, false}, {"product only", false, true}};
    for (const char* file : {tanks::PumpAssignment::kProductFile, tanks::PumpAssignment::kTankFile})
        for (const Denial& d : kDenials)
            for (const Change& c : kChanges) {
                SCOPED_TRACE(testing::Message() << file << ", " << d.name << ", " << c.name);
                const bool refused = QLatin1String(file) == QLatin1String(tanks::PumpAssignment::kTankFile) ? c.tank : c.product;
                const char* tank = c.tank ? "05,03" : "05,05";
                const char* product = c.product ? "05,05" : "05,00";
                const auto asTheAccount = [&] {
                    Station s;
                    const QString path = s.p.t.tmp.file(file);
                    shareWithTheGroup(s.p.t.tmp.path());
                    deny(d, path);
                    becomeAccount();
                    s.open();
                    s.p.t.dialogs.answer(platform::Dialogs::Yes);
                    s.control<QToolButton>("SpeedButtonPompeCisterne")->click();
                    s.control<QComboBox>("ComboBoxAbbinaPompeCisterne")->setCurrentIndex(4);
                    if (c.tank) s.chooseTank(3);
                    auto* products = s.control<QComboBox>("ComboBoxAbbinaProdottiPompe");
                    if (c.product) {
                        products->setCurrentIndex(5);
                        emit products->activated(5);
                    }
                    const QByteArray denied = s.p.t.tmp.read(file);
                    const auto before = s.p.t.tmp.snapshot({"VIREO.LOG"});
                    s.p.t.dialogs.clear();
                    s.control<QPushButton>("BitBtnGiacOk")->click();
                    if (!refused) {
                        EXPECT_TRUE(s.p.t.dialogs.texts().isEmpty()) << qPrintable(s.p.t.dialogs.texts().join("|"));
                        EXPECT_FALSE(s.window().isVisible());
                        EXPECT_EQ(s.p.t.tmp.read(file), denied);
                        EXPECT_EQ(lineOf(s.p.t.tmp.read("pompe.txt"), 5), tank);
                        EXPECT_EQ(lineOf(s.p.t.tmp.read("prodotti.txt"), 5), product);
                        return;
                    }
                    const QString why = path + ": " + QString::fromLocal8Bit(std::strerror(EACCES));
                    EXPECT_EQ(s.p.t.dialogs.texts().filter(why).size(), 1) << qPrintable(s.p.t.dialogs.texts().join("|"));
                    s.window().close();
                    EXPECT_EQ(s.p.t.dialogs.texts().filter(why).size(), 2) << qPrintable(s.p.t.dialogs.texts().join("|"));
                    EXPECT_EQ(s.p.t.tmp.changedSince(before, {"VIREO.LOG"}), QStringList{});
                    EXPECT_TRUE(s.window().isVisible());
                    ASSERT_TRUE(s.window().assignmentMode());
                    EXPECT_EQ(s.control<QComboBox>("ComboBoxNumCisterne")->currentText(), c.tank ? "03" : "05");
                    EXPECT_EQ(products->currentIndex(), c.product ? 5 : 0);

                    asRoot([&] { EXPECT_EQ(::chmod(QFile::encodeName(path).constData(), 0664), 0); });
                    s.control<QPushButton>("BitBtnGiacOk")->click();
                    EXPECT_FALSE(s.window().isVisible());
                    EXPECT_EQ(lineOf(s.p.t.tmp.read("pompe.txt"), 5), tank);
                    EXPECT_EQ(lineOf(s.p.t.tmp.read("prodotti.txt"), 5), product);
                };
                EXPECT_TRUE(inChild(asTheAccount));
            }
}
