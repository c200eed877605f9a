// The register window's period presets and date rules, and the tank names of listacisterne.txt.
#include "tanks/RegisterPeriod.h"
#include "tanks/TankNames.h"

#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using namespace tanks;

TEST(RegisterPeriod, PresetsOnAFixedWednesday) {
    const QDate wednesday(2024, 3, 13);
    struct Case {
        int entry;
        QDate from, to;
    };
    // Weeks run Monday to Sunday, so from Wednesday 13 March the last full one is 4 to 10 March.
    // The two presets for the current month end on the day passed in, not on the month's last day.
    const Case cases[] = {
        {period::FromLastMonth, {2024, 2, 1}, wednesday},
        {period::ThisMonth, {2024, 3, 1}, wednesday},
        {period::LastWeek, {2024, 3, 4}, {2024, 3, 10}},
        {period::LastMonth, {2024, 2, 1}, {2024, 2, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        EXPECT_EQ(period::preset(c.entry, wednesday), (period::Period{c.from, c.to}));
    }
    // ByHand has no dates of its own, so the result is empty and a caller must test it before
    // using a period.
    EXPECT_FALSE(period::preset(period::ByHand, wednesday));
    // On a Monday the week before is the one that ended yesterday; in January last month is December.
    EXPECT_EQ(period::preset(period::LastWeek, {2024, 3, 11}), (period::Period{{2024, 3, 4}, {2024, 3, 10}}));
    EXPECT_EQ(period::preset(period::LastMonth, {2024, 1, 5}), (period::Period{{2023, 12, 1}, {2023, 12, 31}}));
}

TEST(RegisterPeriod, AStartDateEndsThePeriodOnTheLastDayOfItsMonth) {
    const QDate today(2025, 6, 20);
    // The same day in a leap year and in a common one: the end is 29 February in 2024 and 28
    // February in 2025.
    EXPECT_EQ(period::startChanged({2024, 2, 10}, today), (period::Period{{2024, 2, 10}, {2024, 2, 29}}));
    EXPECT_EQ(period::startChanged({2025, 2, 10}, today), (period::Period{{2025, 2, 10}, {2025, 2, 28}}));
    // Neither date after today.
    EXPECT_EQ(period::startChanged({2025, 6, 3}, today), (period::Period{{2025, 6, 3}, today}));
    // A start of 3 July is pulled back to 20 June, and the end is held there too, which leaves a
    // period of one day.
    EXPECT_EQ(period::startChanged({2025, 7, 3}, today), (period::Period{today, today}));
    // An end before the start, or after today.
    EXPECT_EQ(period::endChanged({{2025, 3, 10}, {2025, 3, 1}}, today), (period::Period{{2025, 3, 10}, {2025, 3, 10}}));
    // The start stays put in both cases and only the end moves: up from 1 March to the start, down
    // from 1 August to today.
    EXPECT_EQ(period::endChanged({{2025, 3, 10}, {2025, 8, 1}}, today), (period::Period{{2025, 3, 10}, today}));
}

TEST(TankNames, LoadCreatesTheFirstNameAndDropsBlankLines) {
    support::TestServices s;
    TankNames names(s.tmp.folder());
    ASSERT_TRUE(names.load("Cisterna 1").ok());
    EXPECT_EQ(s.tmp.read("listacisterne.txt"), "01,Cisterna 1\r\n");

    // This file already has names, so the name passed to load is not added. The entries are sorted
    // by number, and the cleaned list is written back to disk by load itself.
    s.tmp.write("listacisterne.txt", "02,Gasolio\r\n\r\n  \r\n01,Benzina\r\n");
    ASSERT_TRUE(names.load("Cisterna 1").ok());
    EXPECT_EQ(names.entries(), QStringList({"01,Benzina", "02,Gasolio"}));
    EXPECT_EQ(s.tmp.read("listacisterne.txt"), "01,Benzina\r\n02,Gasolio\r\n");
    // The number is matched in its two-digit form, so "2" finds "02", at position 1 of the sorted
    // list.
    EXPECT_EQ(names.indexOf("2"), 1);
    EXPECT_EQ(names.indexOf("03"), -1);
}

TEST(TankNames, ANewNameGetsTheCountPlusOneOrTheFirstFreeNumber) {
    struct Case {
        QByteArray file;
        const char* proposed;
    };
    // Three names propose 04, which is free. Two names would give 03, but it is taken in the other
    // two lists, so the lowest gap is used: 02, then 01.
    const Case cases[] = {
        {"01,a\r\n02,b\r\n05,c\r\n", "04"},
        {"01,a\r\n03,b\r\n", "02"},
        {"02,a\r\n03,b\r\n", "01"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.constData());
        support::TestServices s;
        s.tmp.write("listacisterne.txt", c.file);
        TankNames names(s.tmp.folder());
        ASSERT_TRUE(names.load("x").ok());
        EXPECT_EQ(names.proposedNumber(), c.proposed);
    }
    support::TestServices s;
    TankNames names(s.tmp.folder());
    ASSERT_TRUE(names.load("Cisterna 1").ok());
    // An unused number adds an entry, stored as "04", while a number already listed has its name
    // replaced. Both reach the file without a separate save.
    ASSERT_TRUE(names.set("4", "Urea").ok());
    ASSERT_TRUE(names.set("01", "Gasolio").ok());
    EXPECT_EQ(s.tmp.read("listacisterne.txt"), "01,Gasolio\r\n04,Urea\r\n");
    names.hide("04");
    EXPECT_EQ(names.entries(), QStringList({"01,Gasolio"}));
    EXPECT_EQ(s.tmp.read("listacisterne.txt"), "01,Gasolio\r\n04,Urea\r\n");  // back at the next load
    // Loading again brings 04 back into the list, so remove has an entry to take out and return.
    ASSERT_TRUE(names.load("x").ok());
    ASSERT_EQ(names.remove("04").value().number, "04");
    EXPECT_EQ(s.tmp.read("listacisterne.txt"), "01,Gasolio\r\n");
}
