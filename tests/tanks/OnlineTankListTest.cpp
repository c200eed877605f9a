// The tank window's online list against the fake online service on three hosts: rows by edition, positions
// from the board rows, the cell cache and the lookup page, and the cache file across program runs.
#include "tanks/TFormCisterne.h"
#include "tanks/OnlineTankList.h"

#include "FakeOnlineService.h"
#include "Printing.h"
#include "RunningProgram.h"
#include "TankListPages.h"

#include <QtWidgets/QPushButton>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Pages = peers::TankListPages;

QByteArray discardFile(int pump) {
    QByteArray out;
    for (int n = 1; n <= 99; ++n) out += QString::asprintf("%02d,%d\r\n", n, n == pump ? 1 : 0).toLatin1();
    return out;
}

QByteArray stockFile(const QList<QByteArray>& first) {
    QByteArray out;
    for (int n = 0; n < 99; ++n) out += first.value(n, "000000.00") + "\r\n";
    return out;
}

// The online service on its three hosts, and the program runs that ask it, one after another over one folder.
struct Service {
    support::TestServices t;
    peers::FakeOnlineService service;
    Pages pages;
    QString main, tesk, third;
    std::unique_ptr<app::AppContext> ctx;

    Service() {
        EXPECT_TRUE(service.listen());
        main = service.host();
        tesk = service.addHost();
        third = service.addHost();
        service.setSeeds({'t', 'k', 'w'});
        service.addAccount("1234");
        pages.install(service);
        t.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 45)));
    }
    // Starts the program as usual (the previous run ends first, with its windows).
    TFormCisterne& start(const QString& edition, const QByteArray& settings = {}) {
        ctx.reset();
        ctx = std::make_unique<app::AppContext>(t.services);
        support::writeKnownVersionSettings(
            t.tmp, settings + "[Hosts]\r\nOnlineService=" + main.toLatin1() + "\r\nTeskService=" + tesk.toLatin1() +
                       "\r\nOnlineServiceModel3=" + third.toLatin1() + "\r\n[Online]\r\nSeeds=tkw\r\n");
        EXPECT_TRUE(ctx->createWindows(app::AppContext::programWindows()));
        ctx->state().editionName = edition;
        ctx->state().machineCode = "1234";
        return *ctx->windows().formCisterne;
    }
    TFormCisterne& show(const QString& edition, const QByteArray& settings = {}) {
        TFormCisterne& w = start(edition, settings);
        w.show();
        return w;
    }
    QString header(TFormCisterne& w, int column) {
        return support::control<QTableWidget>(w, "StringGridCisterne")->horizontalHeaderItem(column)->text();
    }
};

QString pad(const char* text, int width) { return QString::fromLatin1(text).leftJustified(width, ' '); }

}  // namespace

TEST(OnlineTankList, RowsFromBothHostsWithTheirPositions) {
    Service s;
    s.t.tmp.write("scartaPompe.txt", discardFile(2));
    Pages::Tank t1{.pump = "01", .second = "1234,"};
    Pages::Tank t2{.pump = "02", .litres = "04000"};
    Pages::Tank t3{.pump = "03", .level = "123", .levelTenth = "4", .temperature = "21", .temperatureTenth = "5",
                   .litres = "01234"};
    const QByteArray row = Pages::tankRow(Pages::Tank{.pump = "06"});
    const QByteArray mainTanks = Pages::tankRow(t1) + Pages::tankRow(t2) + Pages::tankRow(t3) +
                                 row.left(89) + "\n" +              // 90 bytes
                                 row.left(90) + "X\n" +             // 92 bytes
                                 row.left(90) + "\r\n";             // CR LF: one byte too long
    Pages::Tank t4{.pump = "04", .level = "123", .levelTenth = "4", .temperature = "21", .temperatureTenth = "5"};
    Pages::Tank t5{.pump = "05", .updated = "01-12-2026 10:00", .second = "00850"};
    const QByteArray thirdTanks = Pages::tankRow(t5) + Pages::tankRow(t4);
    s.pages.setTankReply(s.main, mainTanks);
    s.pages.setTankReply(s.third, thirdTanks);
    s.pages.setTankReply(s.tesk, Pages::tankRow(Pages::Tank{.pump = "09"}));  // not this edition's host
    const QByteArray cell = "222-01-1A2B-00C4";
    const QByteArray mainBoards = Pages::boardRow({.pump = "01", .latitude = "45.1234", .longitude = "9.5678"}) +
                                  Pages::boardRow({.pump = "02", .latitude = "1.0", .longitude = "1.0"}) +
                                  Pages::boardRow({.pump = "03", .cell = "  " + cell}) +
                                  Pages::boardRow({.code = "9999", .pump = "01", .latitude = "7.0", .longitude = "7.0"});
    const QByteArray thirdBoards = Pages::boardRow({.pump = "04", .cell = cell}) +
                                   Pages::boardRow({.pump = "05", .latitude = "1.5", .longitude = "2.5"}) +
                                   Pages::boardRow({.pump = "05", .latitude = "3.5", .longitude = "4.5"});
    s.pages.setBoardReply(s.main, mainBoards);
    s.pages.setBoardReply(s.third, thirdBoards);
    s.pages.setCellPosition("222", "1", "6699", "196", "45.4642", "9.1900");

    TFormCisterne& w = s.show("Vireo");
    const QString desc = pad("Gasolio piazzale", 30);
    const QList<QStringList> expected = {
        {"1234-01", desc, "12-12-2026 08:00", "01234", "001500", "45.1234,9.5678"},
        {"1234-03", desc, "12-12-2026 08:00", "01234 (cm:123.4 T:21.5)", "001500", "45.4642,9.1900"},
        {"1234-04", desc, "12-12-2026 08:00", "00000 (cm:123.4 T:21.5)", "001500", "45.4642,9.1900"},
        {"1234-05", desc, "01-12-2026 10:00", "00850", "001500", "3.5,4.5"},
    };
    EXPECT_EQ(w.gridRows(), expected);
    EXPECT_EQ(s.header(w, 0), "/\\  Cod.Macc.");
    EXPECT_EQ(s.pages.lookups(), 1);
    EXPECT_EQ(s.t.tmp.read("cisttmp.csv"), mainTanks + thirdTanks);
    EXPECT_EQ(s.t.tmp.read("voltmp.csv"), mainBoards + thirdBoards);
    const auto asked = s.service.callsTo(Pages::kTankPath);
    ASSERT_EQ(asked.size(), 2);
    EXPECT_EQ(asked[0].host, s.main);
    EXPECT_EQ(asked[1].host, s.third);
    EXPECT_EQ(asked[0].query("codiceMacchina"), "1234");
    EXPECT_EQ(asked[0].query("zulevel"), "1");
    EXPECT_EQ(s.service.callsTo(Pages::kLookupPath).first().host, s.main);
    EXPECT_TRUE(s.service.problems().isEmpty()) << qPrintable(s.service.problems());

    // Pages that list nothing leave the grid as it was.
    s.pages.setTankReply(s.main, {});
    s.pages.setTankReply(s.third, {});
    w.hide();
    w.show();
    EXPECT_EQ(w.gridRows(), expected);

    // The position found is kept at the program's end; a run that never shows the window leaves the file alone,
    // and the next run that shows it finds the cell without asking.
    s.ctx.reset();
    EXPECT_EQ(s.t.tmp.read("cellId2gps.txt"), cell + "=45.4642,9.1900\r\n");
    s.t.tmp.write("cellId2gps.txt", cell + "=45.4642,9.1900\r\nstale\r\n");
    s.start("Vireo");
    s.ctx.reset();
    EXPECT_EQ(s.t.tmp.read("cellId2gps.txt"), cell + "=45.4642,9.1900\r\nstale\r\n");
    s.pages.setTankReply(s.main, mainTanks);
    s.pages.setTankReply(s.third, thirdTanks);
    TFormCisterne& again = s.show("Vireo");
    EXPECT_EQ(again.gridRows(), expected);
    EXPECT_EQ(s.pages.lookups(), 1);
}

// A host's tank page whose request failed (here cut by the close inside a row) adds nothing to the list: the other
// host's rows are all listed and kept in cisttmp.csv as they came, and when both fail the grid and the file stay as
// the last list left them.
TEST(OnlineTankList, AFailedPageAddsNothingToTheList) {
    using Ending = peers::FakeOnlineService::Ending;
    Service s;
    const QByteArray mainTanks = Pages::tankRow(Pages::Tank{.pump = "01"});
    const QByteArray thirdTanks = Pages::tankRow(Pages::Tank{.pump = "02"}) + Pages::tankRow(Pages::Tank{.pump = "03"});
    s.pages.setTankReply(s.main, mainTanks);
    s.pages.setTankReply(s.third, thirdTanks);
    TFormCisterne& w = s.show("Vireo");
    ASSERT_EQ(w.gridRows().size(), 3);
    const auto pumps = [&w] {
        QStringList out;
        for (const QStringList& row : w.gridRows()) out << row[0];
        return out;
    };

    s.pages.setTankEnding(s.main, Ending::CutByClose, 50);
    w.hide();
    w.show();
    EXPECT_EQ(pumps(), QStringList({"1234-02", "1234-03"}));
    EXPECT_EQ(s.t.tmp.read("cisttmp.csv"), thirdTanks);

    s.pages.setTankEnding(s.third, Ending::CutByClose, 120);
    w.hide();
    w.show();
    EXPECT_EQ(pumps(), QStringList({"1234-02", "1234-03"}));
    EXPECT_EQ(s.t.tmp.read("cisttmp.csv"), thirdTanks);
    EXPECT_EQ(s.service.callsTo(Pages::kTankPath).size(), 6);
}

// An antenna position is kept in the cache only from a lookup answer that came whole. One that ended where its
// connection closed inside its text, or short of the length it announced, shows no position, is not kept in
// cellid2gps.txt, and the cell is asked again at the next show.
TEST(OnlineTankList, OnlyAWholeLookupAnswerIsCached) {
    using Ending = peers::FakeOnlineService::Ending;
    const QByteArray cell = "222-01-1A2B-00C4";
    const QByteArray answer = "{\"lat\":45.464270,\"lon\":9.190000,\"range\":1000,\"samples\":12}";
    const struct Case {
        const char* name;
        Ending ending;
        qsizetype keep;  // the bytes sent of a cut answer
        bool whole;
    } cases[] = {
        {"whole at its announced length", Ending::Whole, 0, true},
        {"cut by the close after the latitude", Ending::CutByClose, answer.indexOf(",") + 1, false},
        {"cut by the close after the latitude's mark", Ending::CutByClose, answer.indexOf(":") + 1, false},
        {"short of its announced length", Ending::ShortOfLength, answer.indexOf(",") + 1, false},
    };
    const QString position = "45.464270,9.190000";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Service s;
        s.pages.setTankReply(s.main, Pages::tankRow(Pages::Tank{.pump = "01"}));
        s.pages.setBoardReply(s.main, Pages::boardRow({.pump = "01", .cell = cell}));
        s.pages.setCellPosition("222", "1", "6699", "196", "45.464270", "9.190000");
        s.pages.setLookupEnding(c.ending, c.keep);
        TFormCisterne& w = s.show("Vireo");
        ASSERT_EQ(w.gridRows().size(), 1);
        EXPECT_EQ(w.gridRows()[0][5], c.whole ? position : QString());
        EXPECT_EQ(s.pages.lookups(), 1);

        // The next show finds the cell in the cache, or asks for it again and keeps the whole answer.
        s.pages.setLookupEnding(Ending::Whole, 0);
        w.hide();
        w.show();
        EXPECT_EQ(w.gridRows()[0][5], position);
        EXPECT_EQ(s.pages.lookups(), c.whole ? 1 : 2);
        s.ctx.reset();
        EXPECT_EQ(s.t.tmp.read("cellId2gps.txt"), cell + "=" + position.toLatin1() + "\r\n");
    }
}

TEST(OnlineTankList, CloudEditionsShowTheLocalStockOfThePumpsTank) {
    Service s;
    // Held stocks: minus half a litre, 1000.50 litres, and exactly 50,000,000 hundredths.
    s.t.tmp.write("giacenze.txt", stockFile({"999999.50", "001000.50", "500000.00"}));
    QByteArray tanks;
    for (const char* pump : {"01", "02", "03", "x4"})
        tanks += Pages::tankRow(Pages::Tank{.pump = pump, .stock = "777777", .level = "100", .litres = "01234"});
    s.pages.setTankReply(s.main, tanks);
    TFormCisterne& w = s.show("ZUBOX", "fluvexCM=0042\r\n");
    QStringList stocks, probes;
    for (const QStringList& r : w.gridRows()) {
        stocks << r[4];
        probes << r[3];
    }
    EXPECT_EQ(stocks, QStringList({"0", "1000", "500000", ""}));  // a pump that is no number: no stock
    EXPECT_EQ(probes, QStringList(4, "01234"));
    EXPECT_EQ(s.service.callsTo(Pages::kTankPath).value(1).host, s.third);
}

TEST(OnlineTankList, TarnReadingsHideTheComputedStock) {
    Service s;
    s.pages.setTankReply(s.main, Pages::tankRow(Pages::Tank{.pump = "01"}) +
                                     Pages::tankRow(Pages::Tank{.pump = "02", .litres = "00500"}));
    TFormCisterne& w = s.show("TARN TQ55");
    const auto rows = w.gridRows();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0][1], "");
    EXPECT_EQ(rows[0][4], "0");  // no reading: the local stock stays
    EXPECT_EQ(rows[1][3], "00500 (cm:000.0 T:00.0)");
    EXPECT_EQ(rows[1][4], "");
    EXPECT_EQ(s.header(w, 1), "");
    EXPECT_EQ(s.header(w, 4), "");
    EXPECT_TRUE(support::control<QWidget>(w, "PanelNoCist")->isVisible());
    EXPECT_TRUE(support::control<QPushButton>(w, "BitBtnStoricoCisterne")->isHidden());
}

TEST(OnlineTankList, TheSecondHostFollowsTheEdition) {
    const struct {
        const char* edition;
        bool tesk;
    } cases[] = {{"Vireo", false}, {"Tesk", true}, {"FLUVEXA", true}, {"ZUBOX KDX", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.edition);
        Service s;
        for (const QString& host : {s.main, s.tesk, s.third}) s.pages.setTankReply(host, "0");
        s.show(c.edition, "fluvexCM=0042\r\n");
        for (const QString& path : {Pages::kTankPath, Pages::kBoardPath}) {
            const auto calls = s.service.callsTo(path);
            ASSERT_EQ(calls.size(), 2);
            EXPECT_EQ(calls[0].host, s.main);
            EXPECT_EQ(calls[1].host, c.tesk ? s.tesk : s.third);
        }
    }
}

TEST(OnlineTankList, BoundedLinesKeepTheirEnds) {
    EXPECT_EQ(tanks::OnlineTankList::boundedLines("ab\r\ncdefg\nh", 4),
              QList<QByteArray>({"ab\r\n", "cdef", "g\n", "h"}));
}

TEST(OnlineTankList, ACacheThatCannotBeSavedIsLogged) {
    Service s;
    s.show("Vireo");
    QDir(s.t.tmp.path()).mkdir("cellId2gps.txt");  // a folder where the file should go
    s.ctx.reset();
    EXPECT_TRUE(s.t.tmp.read("VIREO.LOG").contains("cellId2gps.txt")) << s.t.tmp.read("VIREO.LOG").constData();
}
