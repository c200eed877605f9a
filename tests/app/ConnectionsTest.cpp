// The connections window over simulated sites: the all-sites cycle with its report, the daily download time,
// editing the site list, and the start with the system.
#include "app/AppContext.h"
#include "app/AutoStartEntry.h"
#include "app/TFormComPort.h"
#include "app/windows/TFormConnessioni.h"
#include "archive/TFormReport.h"
#include "link/AllSitesCycle.h"
#include "link/ConnectionList.h"
#include "link/ControllerProtocol.h"
#include "link/PortProbe.h"

#include "ControllerSim.h"
#include "ModemSim.h"
#include "OtherWriter.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "ScopedEnvironment.h"
#include "TestServices.h"

#include "platform/TextFile.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>
#include <QtWidgets/QTimeEdit>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>

using comlink::Site;

namespace {

// Rows as load() gave them, then new ones: row i shows the site read at i.
QList<qsizetype> inOrder(qsizetype rows) {
    QList<qsizetype> shows;
    for (qsizetype i = 0; i < rows; ++i) shows << i;
    return shows;
}

QByteArray siteLine(const QString& description, const QString& number) {
    return (description.leftJustified(30) + number.leftJustified(30)).toLatin1() + "\r\n";
}

// winvirfree over a temporary folder that this version has run in before, with its windows created. No site here
// is a silent controller over TCP, so every download waits for a reply's first byte with a limit against a hang.
struct Program {
    explicit Program(double scale = 0.01) {
        s.clock.setScale(scale);
        support::writeKnownVersionSettings(s.tmp, support::kReplyLimitSetting);
    }
    void start() {
        ctx = std::make_unique<app::AppContext>(s.services);
        ASSERT_TRUE(ctx->createWindows(app::AppContext::programWindows()));
        form = ctx->windows().formConnessioni;
        ASSERT_NE(form, nullptr);
    }
    template <class W>
    W* control(const char* name) {
        return form->findChild<W*>(QLatin1String(name));
    }
    void click(const char* name) {
        auto* b = control<QPushButton>(name);
        ASSERT_NE(b, nullptr) << name;
        b->click();
    }
    QStringList reportLines() const { return ctx->reportState().lines.lines(); }

    support::TestServices s;
    std::unique_ptr<app::AppContext> ctx;
    TFormConnessioni* form = nullptr;
};

peers::ControllerSim::Record record(int vehicle, int pulses) {
    peers::ControllerSim::Record r;
    r.year = 24, r.month = 12, r.day = 12, r.hour = 8, r.minute = 30;
    r.vehicle = vehicle, r.pump = 1, r.pulses = pulses, r.km = 1000;
    return r;
}

}  // namespace

TEST(Connections, ThreeSiteCycleDownloadsTwoTriesTheSilentOneThriceAndWritesTheReport) {
    Program p(0.05);
    peers::ControllerSim overTcp(p.s.clock);
    peers::ControllerSim overModem(p.s.clock);
    peers::ModemSim modem(p.s.clock);
    ASSERT_TRUE(overTcp.isValid() && overModem.isValid() && modem.isValid());
    overTcp.setCustomerCode(42);
    overTcp.addRecord(record(7, 1234));
    overModem.setCustomerCode(42);
    overModem.addRecord(record(8, 5000));
    modem.addSite("0551234", &overModem);
    modem.setOutcome("0559999", peers::ModemSim::Outcome::NoCarrier);
    p.s.ports.set("COM5", modem.deviceName());
    p.s.tmp.write("modem.ser", "COM5&D2&C1X0Q0V1E0S0=0");
    p.s.tmp.write("modem.bps", "10");
    p.s.tmp.write("vireo.ser", "COM1\r\nbr19200\r\n");
    p.s.tmp.write("impianti.txt", siteLine("Deposito muto", "0559999") + siteLine("Cantiere TCP", overTcp.tcpConnectionString()) +
                                      siteLine("Deposito via modem", "0551234"));
    p.start();
    ASSERT_TRUE(p.ctx->tankStock().load().ok());
    QSignalSpy finished(&p.form->cycle(), &comlink::AllSitesCycle::finished);

    p.form->show();
    p.click("BitBtnScaricaTutti");
    p.click("BitBtnScaricaAdesso");
    ASSERT_TRUE(finished.wait(60000) || finished.size() == 1);

    // Unattended: every failure went to the report, none to a box.
    EXPECT_EQ(p.s.dialogs.texts(), QStringList());
    EXPECT_EQ(modem.dialled(), QStringList({"0559999", "0551234", "0559999", "0559999"}));
    EXPECT_FALSE(modem.inCall());
    // Both sites downloaded into the archive, and cleared after their whole record streams.
    const QByteArray sav = p.s.tmp.read("VIREO.SAV");
    EXPECT_TRUE(sav.contains("0000,0007,001000,01,0012.34,08,30,20241212,000\r\n")) << sav.constData();
    EXPECT_TRUE(sav.contains("0000,0008,001000,01,0050.00,08,30,20241212,000\r\n")) << sav.constData();
    EXPECT_TRUE(overTcp.wasCleared());
    EXPECT_TRUE(overModem.wasCleared());

    const QString rep = platform::text::fromDisk(p.s.tmp.read("vireo.rep"));
    const QString tcpSite = QStringLiteral("Cantiere TCP").leftJustified(30);
    const QString modemSite = QStringLiteral("Deposito via modem").leftJustified(30);
    const QString silentSite = QStringLiteral("Deposito muto").leftJustified(30);
    EXPECT_TRUE(rep.startsWith(QString(55, '*') + "\nScarico dati da tutti gli impianti13/12/2024 10:15:30\n" + QString(55, '*') + "\n"))
        << rep.toStdString();
    QStringList tries;
    for (const QString& l : rep.split('\n'))
        if (l.startsWith("Scarico dati dal deposito:")) tries << l.mid(26);
    EXPECT_EQ(tries, QStringList({tcpSite + " Prova n.1", silentSite + " Prova n.1", modemSite + " Prova n.1",
                                  silentSite + " Prova n.2", silentSite + " Prova n.3"}));
    EXPECT_TRUE(rep.endsWith("Scarico dati ultimato\n\nReport dello scarico:\nDeposito:" + tcpSite + " Dati scaricati\nDeposito:" +
                             silentSite + " DATI NON SCARICATI!!!!\nDeposito:" + modemSite +
                             " Dati scaricati\nFine scarico:13/12/2024 10:15:30\n"))
        << rep.toStdString();
    // The cycle's sign is gone, and the user's own link is back.
    EXPECT_EQ(p.ctx->windows().formReport->windowTitle(), "");
    EXPECT_EQ(p.ctx->protocol().settings().connectionString, "COM1");
    EXPECT_FALSE(p.s.end.requested());
}

// Another run holds the folder's data files past the limit: the cycle stores nothing, clears no controller and ends
// at once, its report listing every site as not downloaded, rather than read each controller three times more.
TEST(Connections, ACycleWhoseFilesAnotherRunHoldsEndsWithNothingCleared) {
    Program p(0.05);
    peers::ControllerSim first(p.s.clock), second(p.s.clock);
    ASSERT_TRUE(first.isValid() && second.isValid());
    for (auto* sim : {&first, &second}) {
        sim->setCustomerCode(42);
        sim->addRecord(record(7, 1234));
    }
    p.s.tmp.write("impianti.txt", siteLine("Primo", first.tcpConnectionString()) + siteLine("Secondo", second.tcpConnectionString()));
    p.start();
    // Another station's change holds the lock (a lock of its own open file, as another process has).
    support::OtherWriter other(p.s.tmp.path());
    ASSERT_TRUE(other.hold());
    QSignalSpy finished(&p.form->cycle(), &comlink::AllSitesCycle::finished);
    p.form->show();
    p.click("BitBtnScaricaTutti");
    p.click("BitBtnScaricaAdesso");
    ASSERT_TRUE(finished.wait(60000) || finished.size() == 1);

    EXPECT_FALSE(first.wasCleared());
    EXPECT_FALSE(second.wasCleared());
    EXPECT_TRUE(second.commands().isEmpty());
    EXPECT_FALSE(p.s.tmp.exists("VIREO.SAV"));
    const QString rep = platform::text::fromDisk(p.s.tmp.read("vireo.rep"));
    EXPECT_EQ(rep.count("DATI NON SCARICATI!!!!"), 2) << rep.toStdString();
}

TEST(Connections, TheDailyTimeStartsTheCycleOnceADay) {
    Program p;
    p.start();
    p.form->show();
    p.click("BitBtnScaricaTutti");
    p.control<QTimeEdit>("DateTimePickerOraScarico")->setTime(QTime(3, 0, 0));
    p.s.clock.set(QDateTime(QDate(2024, 12, 13), QTime(2, 59, 59)));
    p.control<QCheckBox>("CheckBoxAutoScarico")->click();
    EXPECT_FALSE(p.control<QPushButton>("BitBtnScaricaAdesso")->isEnabled());
    EXPECT_FALSE(p.control<QPushButton>("BitBtnFuori")->isEnabled());
    const auto cycles = [&p] { return p.reportLines().count("Scarico dati ultimato"); };

    QTest::qWait(80);  // ten ticks of 800 ms
    EXPECT_EQ(cycles(), 0);
    p.s.clock.set(QDateTime(QDate(2024, 12, 13), QTime(3, 0, 0)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cycles() >= 1; }, 10000));
    QTest::qWait(80);  // the later ticks of that second start nothing
    EXPECT_EQ(cycles(), 1);
    EXPECT_TRUE(p.s.tmp.exists("vireo.rep"));
    p.s.clock.set(QDateTime(QDate(2024, 12, 14), QTime(3, 0, 0)));
    EXPECT_TRUE(QTest::qWaitFor([&] { return cycles() >= 2; }, 10000));
    QTest::qWait(80);
    EXPECT_EQ(cycles(), 2);

    p.control<QCheckBox>("CheckBoxAutoScarico")->click();
    p.s.clock.set(QDateTime(QDate(2024, 12, 15), QTime(3, 0, 0)));
    QTest::qWait(80);
    EXPECT_EQ(cycles(), 2);
    EXPECT_TRUE(p.control<QPushButton>("BitBtnScaricaAdesso")->isEnabled());
}

// A list of many rows that are no usable address, planted or damaged, is told in one box, not one a row; every row
// is still in the grid, an empty cell read as empty.
TEST(Connections, ManyMalformedAddressesAreToldOnce) {
    Program p;
    QByteArray list;
    for (int i = 0; i < 500; ++i) list += siteLine(QString("Sito %1").arg(i, 3, 10, QChar('0')), "TCP:rotto");
    list += siteLine("Vuoto", "");
    p.s.tmp.write("impianti.txt", list);
    p.start();
    EXPECT_EQ(p.s.dialogs.texts().size(), 1) << p.s.dialogs.texts().join('|').toStdString();
    auto* grid = p.control<QTableWidget>("StringGridCollegamenti");
    ASSERT_EQ(grid->rowCount(), 501);
    EXPECT_EQ(grid->item(499, 1)->text().trimmed(), "TCP:rotto");
}

TEST(Connections, EditingTheListGuardsUnsavedChanges) {
    Program p;
    p.s.tmp.write("impianti.txt", siteLine("Deposito nord", "0551111") + siteLine("Deposito sud", "0552222"));
    p.start();
    p.form->show();
    auto* grid = p.control<QTableWidget>("StringGridCollegamenti");
    auto* save = p.control<QPushButton>("BitBtnSalvaModifiche");
    ASSERT_EQ(grid->rowCount(), 2);
    EXPECT_FALSE(save->isEnabled());

    // Cancel in the clearing question changes nothing.
    grid->setCurrentCell(1, 0);
    p.s.dialogs.answer(platform::Dialogs::Cancel);
    p.click("BitBtnCancella");
    EXPECT_EQ(grid->item(1, 1)->text().trimmed(), "0552222");
    EXPECT_FALSE(save->isEnabled());

    // A new row; with unsaved changes nothing is dialled and the download panel stays shut.
    p.click("BitBtnNuovo");
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->item(2, 0)->text(), "Descrizione dell'impianto");
    EXPECT_TRUE(save->isEnabled());
    p.s.dialogs.clear();
    p.click("BitBtnChiama");
    p.click("BitBtnScaricaTutti");
    EXPECT_EQ(p.s.dialogs.texts(), QStringList({"Prima bisogna salvare le modifiche effettuate!",
                                                 "Prima bisogna salvare le modifiche effettuate!"}));
    EXPECT_FALSE(p.control<QWidget>("PanelScarico")->isVisible());

    // A description longer than its columns is refused; the file stays.
    grid->item(2, 0)->setText(QString(31, 'X'));
    grid->item(2, 1)->setText("0553333");
    p.s.dialogs.clear();
    p.click("BitBtnSalvaModifiche");
    EXPECT_EQ(p.s.dialogs.texts(), QStringList({"Riga 3: descrizione piu' lunga di 30 caratteri"}));
    EXPECT_EQ(p.s.tmp.read("impianti.txt"), siteLine("Deposito nord", "0551111") + siteLine("Deposito sud", "0552222"));

    // A good row is saved in order and the list reloaded.
    grid->item(2, 0)->setText("Alfa");
    p.click("BitBtnSalvaModifiche");
    EXPECT_FALSE(save->isEnabled());
    EXPECT_EQ(p.s.tmp.read("impianti.txt"),
              siteLine("Alfa", "0553333") + siteLine("Deposito nord", "0551111") + siteLine("Deposito sud", "0552222"));
    EXPECT_EQ(grid->item(0, 0)->text(), QStringLiteral("Alfa").leftJustified(30));

    // The first key typed in a cell enables "Salva", before the cell is committed.
    grid->setCurrentCell(0, 1);
    QTest::keyClick(grid, Qt::Key_5);
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    EXPECT_TRUE(save->isEnabled());
    QTest::keyClick(editor, Qt::Key_Escape);

    // Closing with unsaved changes asks; No drops them and the window hides.
    grid->item(0, 1)->setText("0554444");
    p.s.dialogs.clear();
    p.s.dialogs.answer(platform::Dialogs::No);
    p.form->close();
    EXPECT_EQ(p.s.dialogs.texts(), QStringList({"Vuoi salvare le modifiche effettuate?"}));
    EXPECT_FALSE(p.form->isVisible());
    EXPECT_FALSE(save->isEnabled());
    EXPECT_TRUE(p.s.tmp.read("impianti.txt").startsWith(siteLine("Alfa", "0553333")));
}

// Two stations: the links window shown, another station's save of the site list, then this window's save. A site
// is its description: sites of both stay; one the other station changed or added under the same description keeps
// the other's line and is told.
// The keys in the site list: Enter presses no button (the window names no default), Esc goes through the window's
// close step, as the close icon does: a typed site is asked about and the main window's modem buttons come back.
TEST(Connections, EnterInTheListPressesNothingAndEscClosesThroughTheCloseStep) {
    const struct {
        const char* name;
        std::function<void(Program&)> leave;
    } ways[] = {
        {"Esc in the list",
         [](Program& p) { QTest::keyClick(p.control<QTableWidget>("StringGridCollegamenti"), Qt::Key_Escape); }},
        {"close icon", [](Program& p) { p.form->windowHandle()->close(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        Program p;
        p.s.tmp.write("impianti.txt", siteLine("Deposito nord", "0551111"));
        p.start();
        QWidget& main = *p.ctx->windows().formComPort;
        main.show();
        support::control<QAbstractButton>(main, "SpeedButtonModem")->click();
        ASSERT_TRUE(p.form->isVisible());
        ASSERT_TRUE(support::control<QWidget>(main, "SpeedButtonStaccaModem")->isVisible());
        auto* grid = p.control<QTableWidget>("StringGridCollegamenti");
        grid->setFocus();
        grid->setCurrentCell(0, 0);
        QTest::keyClick(grid, Qt::Key_Return);
        EXPECT_EQ(grid->rowCount(), 1);
        EXPECT_FALSE(p.control<QPushButton>("BitBtnSalvaModifiche")->isEnabled());

        p.click("BitBtnNuovo");
        grid->item(1, 1)->setText("0553333");
        p.s.dialogs.clear();
        p.s.dialogs.answer(platform::Dialogs::Cancel);
        way.leave(p);
        EXPECT_EQ(p.s.dialogs.texts(), QStringList({"Vuoi salvare le modifiche effettuate?"}));
        EXPECT_TRUE(p.form->isVisible());
        p.s.dialogs.answer(platform::Dialogs::Yes);
        way.leave(p);
        EXPECT_FALSE(p.form->isVisible());
        EXPECT_EQ(p.s.tmp.read("impianti.txt"),
                  siteLine("Deposito nord", "0551111") + siteLine("Descrizione dell'impianto", "0553333"));
        EXPECT_TRUE(support::control<QWidget>(main, "SpeedButtonModem")->isVisible());
        EXPECT_FALSE(support::control<QWidget>(main, "SpeedButtonStaccaModem")->isVisible());
    }
}

TEST(Connections, ASaveGoesOntoTheSiteListAsItIsNow) {
    enum class Act { Add, Clear, Renumber };
    struct Case {
        const char* name;
        Site other;  // the site the other station adds or renumbers
        Act act;
        QByteArray after;
        bool told;
    };
    const QByteArray nord = siteLine("Deposito nord", "0551111"), sud = siteLine("Deposito sud", "0552222");
    const Case cases[] = {
        {"both add", {"Cantiere B", "0557777"}, Act::Add,
         siteLine("Alfa", "0553333") + siteLine("Cantiere B", "0557777") + nord + sud, false},
        {"clearing a row keeps their new site", {"Cantiere B", "0557777"}, Act::Clear,
         siteLine("Cantiere B", "0557777") + nord, false},
        {"a new number beside their new site", {"Cantiere B", "0557777"}, Act::Renumber,
         siteLine("Cantiere B", "0557777") + siteLine("Deposito nord", "0554444") + sud, false},
        {"the same site renumbered there", {"Deposito nord", "0559999"}, Act::Renumber,
         siteLine("Deposito nord", "0559999") + sud, true},
        {"the same description added there", {"alfa", "0557777"}, Act::Add, siteLine("alfa", "0557777") + nord + sud, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.s.tmp.write("impianti.txt", nord + sud);
        p.start();
        p.form->show();
        {
            comlink::ConnectionList other(p.s.tmp.folder());
            auto rows = other.load().value();
            bool found = false;
            for (Site& r : rows)
                if (r.description.trimmed() == c.other.description) found = true, r.number = c.other.number;
            if (!found) rows.append(c.other);
            ASSERT_TRUE(other.save(rows, inOrder(rows.size())).ok());
        }
        auto* grid = p.control<QTableWidget>("StringGridCollegamenti");
        if (c.act == Act::Add) {
            p.click("BitBtnNuovo");
            grid->item(2, 0)->setText("Alfa");
            grid->item(2, 1)->setText("0553333");
        } else if (c.act == Act::Clear) {
            grid->setCurrentCell(1, 0);
            p.s.dialogs.answer(platform::Dialogs::Ok);
            p.click("BitBtnCancella");
        } else {
            grid->item(0, 1)->setText("0554444");
        }
        p.s.dialogs.clear();
        p.click("BitBtnSalvaModifiche");
        EXPECT_EQ(p.s.tmp.read("impianti.txt"), c.after);
        EXPECT_EQ(p.s.dialogs.texts().filter("impianti.txt").size(), c.told ? 1 : 0) << p.s.dialogs.texts().join("|").toStdString();
        EXPECT_EQ(grid->rowCount(), c.after.count('\n'));  // the grid shows the list as saved
    }
}

// A site is known by the row the window read: a new description or number moves that site. Against another
// station's change of the same site the other station's line stands and the box names the site; never the old and
// the new description side by side, never a site brought back.
TEST(Connections, AChangedSiteIsOneSiteAgainstAnotherStation) {
    const QByteArray nord = siteLine("Deposito nord", "0551111"), sud = siteLine("Deposito sud", "0552222");
    struct Case {
        const char* name;
        std::function<void(QList<Site>&)> other;  // the other station's change of its rows
        int column;  // the window's change of the first row: 0 its description, 1 its number, 2 cleared, 3 cleared
                     // and filled again by "Nuovo" (the list's only row)
        QByteArray after;
        bool told;
        QByteArray read = {};  // the list as the window read it, when not the two sites
    };
    const auto renumberNord = [](QList<Site>& rows) { rows[0].number = "0559999"; };
    const auto renameNord = [](QList<Site>& rows) { rows[0].description = "Deposito uno"; };
    const auto removeNord = [](QList<Site>& rows) { rows[0].number.clear(); };
    const Case cases[] = {
        {"renamed beside a new site", [](QList<Site>& rows) { rows.append(Site{"Cantiere B", "0557777"}); }, 0,
         siteLine("Cantiere B", "0557777") + siteLine("Deposito primo", "0551111") + sud, false},
        {"renamed here, renumbered there", renumberNord, 0, siteLine("Deposito nord", "0559999") + sud, true},
        {"renamed on both", renameNord, 0, sud + siteLine("Deposito uno", "0551111"), true},
        {"renamed here, removed there", removeNord, 0, sud, true},
        {"renamed onto a description added there", [](QList<Site>& rows) { rows.append(Site{"Deposito primo", "0557777"}); }, 0,
         nord + siteLine("Deposito primo", "0557777") + sud, true},
        {"renumbered here, renamed there", renameNord, 1, sud + siteLine("Deposito uno", "0551111"), true},
        {"renumbered here, removed there", removeNord, 1, sud, true},
        {"cleared here, renamed there", renameNord, 2, sud + siteLine("Deposito uno", "0551111"), true},
        {"a new site in the row of a cleared one, renumbered there", renumberNord, 3,
         siteLine("Cantiere C", "0556666") + siteLine("Deposito nord", "0559999"), true, nord},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Program p;
        p.s.tmp.write("impianti.txt", c.read.isEmpty() ? nord + sud : c.read);
        p.start();
        p.form->show();
        {
            comlink::ConnectionList other(p.s.tmp.folder());
            auto rows = other.load().value();
            c.other(rows);
            ASSERT_TRUE(other.save(rows, inOrder(rows.size())).ok());
        }
        auto* grid = p.control<QTableWidget>("StringGridCollegamenti");
        if (c.column < 2) {
            grid->item(0, c.column)->setText(c.column == 0 ? "Deposito primo" : "0554444");
        } else {
            grid->setCurrentCell(0, 0);
            p.s.dialogs.answer(platform::Dialogs::Ok);
            p.click("BitBtnCancella");
        }
        if (c.column == 3) {
            p.click("BitBtnNuovo");
            ASSERT_EQ(grid->rowCount(), 1);
            grid->item(0, 0)->setText("Cantiere C");
            grid->item(0, 1)->setText("0556666");
        }
        p.s.dialogs.clear();
        p.click("BitBtnSalvaModifiche");
        EXPECT_EQ(p.s.tmp.read("impianti.txt"), c.after);
        const QString told = p.s.dialogs.texts().join("|");
        EXPECT_EQ(told.contains("impianti.txt") && told.contains("\nDeposito nord"), c.told) << told.toStdString();
    }
}

// A line with a description only is a row the window shows without a number: a save of other rows keeps it as
// it is, once, and a save that changes nothing writes nothing.
TEST(Connections, ALineWithADescriptionOnlyIsKeptOnce) {
    Program p;
    const QByteArray nord = siteLine("Deposito nord", "0551111");
    p.s.tmp.write("impianti.txt", nord + "Solo descrizione\r\n" + siteLine("Deposito sud", "0552222"));
    p.start();
    p.form->show();
    auto* grid = p.control<QTableWidget>("StringGridCollegamenti");
    ASSERT_EQ(grid->rowCount(), 3);
    grid->item(1, 1)->setText("0553333");
    p.click("BitBtnSalvaModifiche");
    const QByteArray saved = nord + siteLine("Deposito sud", "0553333") + "Solo descrizione\r\n";
    EXPECT_EQ(p.s.tmp.read("impianti.txt"), saved);
    // The rows changed and changed back: nothing to write, so the file keeps even an order no save would give it.
    const QByteArray unsorted = "Solo descrizione\r\n" + saved;
    p.s.tmp.write("impianti.txt", unsorted);
    grid->item(0, 1)->setText("0550000");
    grid->item(0, 1)->setText("0551111");
    p.click("BitBtnSalvaModifiche");
    EXPECT_EQ(p.s.tmp.read("impianti.txt"), unsorted);
}

// "Chiama" on a telephone site before any modem is set up: the modem search runs, and the call goes on through
// the modem the user took there, or ends with "Il modem non risponde" when none was found.
TEST(Connections, ACallWithoutAModemSearchesAndThenDialsOrSaysSo) {
    for (const bool modemThere : {true, false}) {
        SCOPED_TRACE(modemThere);
        // The dialogue waits fixed spans for the modem's replies (ATZ 3 s): at a tenth of real time a loaded
        // machine still answers within them.
        Program p(0.1);
        for (const QString& name : comlink::searchPortNames())
            p.s.ports.set(name, QStringLiteral("/nonexistent/tty") + name);
        peers::ControllerSim site(p.s.clock);
        peers::ModemSim modem(p.s.clock);
        ASSERT_TRUE(site.isValid() && modem.isValid());
        modem.addSite("0551234", &site);
        if (modemThere) p.s.ports.set("COM3", modem.deviceName());
        p.s.tmp.write("impianti.txt", siteLine("Deposito via modem", "0551234"));
        p.start();
        p.form->show();
        p.control<QTableWidget>("StringGridCollegamenti")->setCurrentCell(0, 0);
        p.s.dialogs.clear();  // every box takes its first button: the search, the modem found, the notices
        p.click("BitBtnChiama");

        const QStringList told = p.s.dialogs.texts();
        ASSERT_FALSE(told.isEmpty());
        if (modemThere) {
            EXPECT_EQ(p.s.tmp.read("modem.ser"), "COM3&D2&C1X0Q0V1E0S0=0");
            EXPECT_EQ(modem.dialled(), QStringList{"0551234"});
            EXPECT_TRUE(modem.inCall());
            EXPECT_EQ(told.last(), "Collegamento remoto effettuato.");
            EXPECT_TRUE(p.ctx->protocol().modemCallActive());
        } else {
            EXPECT_FALSE(p.s.tmp.exists("modem.ser"));
            EXPECT_EQ(told.last(), "Il modem non risponde");
            EXPECT_FALSE(p.form->isVisible());
        }
    }
}

TEST(Connections, StartWithTheSystemWritesAndRemovesTheAutostartEntry) {
    const app::AutoStartEntry entry("WinVirfree VOL rx", "/opt/win virfree/$bin\\x", "/data/flotta 1");
    EXPECT_EQ(entry.entryText(),
              "[Desktop Entry]\nType=Application\nName=WinVirfree VOL rx\n"
              "Exec=\"/opt/win virfree/\\\\$bin\\\\\\\\x\"\nPath=/data/flotta 1\nTerminal=false\n");

    Program p;
    const support::ScopedEnvironment config("XDG_CONFIG_HOME", QFile::encodeName(p.s.tmp.file("config")));
    p.start();
    p.form->show();
    auto* box = p.control<QCheckBox>("CheckBoxAutoRun");
    const QString file = p.s.tmp.file("config/autostart/winvirfree-vol-rx.desktop");
    EXPECT_FALSE(box->isChecked());
    box->click();
    EXPECT_TRUE(box->isChecked());
    ASSERT_TRUE(QFile::exists(file));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("\nPath=" + QDir(p.s.tmp.path()).absolutePath().toUtf8() + "\n")) << text.constData();
    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(QFile::exists(file));
}

// The entry that cannot be written or removed is told with its file and the system's reason, and left as it is: a
// file where its folder should be, a folder at its name, a link at its name (which is never written through).
TEST(Connections, AnAutostartEntryThatCannotBeWrittenOrRemovedIsToldWithItsFileAndReason) {
    const QString entryName = "config/autostart/winvirfree-vol-rx.desktop";
    struct Case {
        const char* name;
        QString plant;  // a regular file planted in the entry's way, or the link at its name
        bool link;
        bool enabled;  // what the box shows: a folder at the entry's name counts as an entry
        int reason;    // the system's error told, 0 for the link, which the program refuses by itself
    };
    for (const Case& c : {Case{"file for its folder", "config/autostart", false, false, ENOTDIR},
                          Case{"folder at its name", entryName + "/kept", false, true, EISDIR},
                          Case{"link at its name", entryName, true, false, 0}}) {
        SCOPED_TRACE(c.name);
        Program p;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(p.s.tmp.file(c.plant)).absolutePath()));
        if (c.link) ASSERT_TRUE(QFile::link(p.s.tmp.file("elsewhere.desktop"), p.s.tmp.file(c.plant)));
        else p.s.tmp.write(c.plant, "planted");
        const support::ScopedEnvironment config("XDG_CONFIG_HOME", QFile::encodeName(p.s.tmp.file("config")));
        p.start();
        p.form->show();
        auto* box = p.control<QCheckBox>("CheckBoxAutoRun");
        EXPECT_EQ(box->isChecked(), c.enabled);
        box->click();
        EXPECT_EQ(box->isChecked(), c.enabled);
        const QString prefix = "AutoStart: " + p.s.tmp.file(entryName) + ": ";
        const QStringList told = p.s.dialogs.texts();
        EXPECT_EQ(told.size(), 1) << told.join("|").toStdString();
        if (c.reason) EXPECT_EQ(told.value(0), prefix + QString::fromLocal8Bit(std::strerror(c.reason)));
        else
            EXPECT_TRUE(told.value(0).startsWith(prefix) && told.value(0).size() > prefix.size())
                << told.join("|").toStdString();
        if (c.link) {
            EXPECT_TRUE(QFileInfo(p.s.tmp.file(c.plant)).isSymLink());
            EXPECT_FALSE(p.s.tmp.exists("elsewhere.desktop"));
        } else {
            EXPECT_EQ(p.s.tmp.read(c.plant), "planted");
        }
    }
}
