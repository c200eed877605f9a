// The tank window's online grid: sorting, header clicks, colours, row and position clicks.
#include "tanks/TFormCisterne.h"
#include "tanks/TankGrid.h"

#include "Printing.h"
#include "RunningProgram.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

using namespace tanks;

namespace {

// Checks the tank grid at two levels: the grid functions on plain strings, with today's date and
// the decimal separator passed in, and then the same behaviour through clicks in a shown window.
// Rows are built with one filled column, sorted, and read back as that column alone, so a failure
// shows only the cells under test. The window test depends on its order of steps: the pump's tank
// is set before the rows are clicked, and each header click reverses the order the next one starts
// from.
QList<QStringList> rowsWith(int column, const QStringList& values) {
    QList<QStringList> rows;
    for (const QString& v : values) {
        QStringList row(grid::kColumns);
        row[column] = v;
        rows.append(row);
    }
    return rows;
}

QStringList columnOf(const QList<QStringList>& rows, int column) {
    QStringList out;
    for (const QStringList& r : rows) out.append(r.value(column));
    return out;
}

}  // namespace

TEST(TankGrid, SortsByNumberDateOrText) {
    auto stocks = rowsWith(4, {"300", "2500", "abc", "1200"});
    grid::sort(stocks, 4, true, ".");
    EXPECT_EQ(columnOf(stocks, 4), QStringList({"2500", "1200", "300", "abc"}));  // not a number: 0
    // Day-first text would put "01-12-2026" ahead of "15-11-2026", so the expected order holds
    // only if the cells are compared as dates and times.
    auto dates = rowsWith(2, {"01-12-2026 10:00", "15-11-2026 09:00", "01-12-2026 08:30"});
    grid::sort(dates, 2, false, ".");
    EXPECT_EQ(columnOf(dates, 2), QStringList({"15-11-2026 09:00", "01-12-2026 08:30", "01-12-2026 10:00"}));
    auto codes = rowsWith(0, {"1234-07", "0042-01", "1234-02"});
    grid::sort(codes, 0, false, ".");
    EXPECT_EQ(columnOf(codes, 0), QStringList({"0042-01", "1234-02", "1234-07"}));
    EXPECT_EQ(grid::pumpOfCode("1234-07"), 7);
    EXPECT_EQ(grid::pumpOfCode("1234-x7"), 0);
}

TEST(TankGrid, ColoursTellLowStocksAndOldReadings) {
    const QDate today(2026, 12, 13);
    struct Case {
        int column;
        const char* text;
        grid::Colour colour;
    };
    // The limits are pinned from both sides: 2000 is still black while 2000.5 is green. In column
    // 3 the number before the blank decides. Reading dates are judged by age: up to one day is
    // green, two days black, four days red, and a date after today is red too.
    const Case cases[] = {
        {4, "2000", grid::Colour::Black},       {4, "2000.5", grid::Colour::Green},
        {4, "850", grid::Colour::Red},          {4, "", grid::Colour::Default},
        {3, "02500 (cm:1)", grid::Colour::Green}, {3, "01000", grid::Colour::Red},
        {2, "13-12-2026 08:00", grid::Colour::Green}, {2, "12-12-2026 08:00", grid::Colour::Green},
        {2, "11-12-2026 08:00", grid::Colour::Black}, {2, "09-12-2026 08:00", grid::Colour::Red},
        {2, "14-12-2026 08:00", grid::Colour::Red},   {2, "xx-12-2026", grid::Colour::Default},
        {1, "Tank A", grid::Colour::Default},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(grid::cellColour(c.column, c.text, today, "."), c.colour);
    }
}

TEST(TankGrid, HeaderClicksAndRowClicksInTheWindow) {
    support::RunningProgram p;
    p.t.clock.set(QDateTime(QDate(2026, 12, 13), QTime(10, 45)));
    p.start();
    TFormCisterne& w = *p.ctx.windows().formCisterne;
    ASSERT_TRUE(p.ctx.pumps().setTank(7, 3));
    w.show();
    w.setGridRows({{"1234-07", "A", "01-12-2026 10:00", "", "300", "45.1,9.2 & via Roma"},
                   {"1234-01", "B", "15-11-2026 09:00", "", "2500", ""},
                   {"1234-02", "C", "01-12-2026 08:30", "", "1200", ""}});
    auto* grid = support::control<QTableWidget>(w, "StringGridCisterne");
    auto* header = grid->horizontalHeader();
    emit header->sectionClicked(4);
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text(), "/\\  Giac.calc.");
    emit header->sectionClicked(4);
    EXPECT_EQ(grid->horizontalHeaderItem(4)->text(), "\\/  Giac.calc.");
    EXPECT_EQ(columnOf(w.gridRows(), 4), QStringList({"2500", "1200", "300"}));
    emit header->sectionClicked(4);
    EXPECT_EQ(columnOf(w.gridRows(), 4), QStringList({"300", "1200", "2500"}));
    EXPECT_EQ(grid->horizontalHeaderItem(0)->text(), "Cod.Macc.");

    // A row of pump 7 selects its tank; a position opens the map page with the text as its query value.
    w.StringGridCisterneClick(0, 1);
    EXPECT_EQ(support::control<QComboBox>(w, "ComboBoxNumCisterne")->currentText(), "03");
    w.StringGridCisterneClick(0, 5);
    w.StringGridCisterneClick(1, 5);  // an empty position opens nothing
    // The blank and the "&" must be escaped, since a bare "&" would end the q value early.
    EXPECT_EQ(p.t.urls.reached(),
              QStringList({"https://" + p.ctx.hosts().onlineService + "/vol/maps.asp?q=45.1,9.2%20%26%20via%20Roma"}));
}
