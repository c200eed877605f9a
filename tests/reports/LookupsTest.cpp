#include "reports/RecordList.h"
#include "reports/ReportLookups.h"

#include "Printing.h"

#include <gtest/gtest.h>

using reports::NameListLookups;

namespace {

QString vehicleLine(const char* code, const char* name, const char* group, char counter = ' ', char x = ' ') {
    QString l = QString::fromLatin1(code) + QLatin1Char(',') + QString::fromLatin1(name).leftJustified(40) + QLatin1Char(',') +
                QString::fromLatin1(group).leftJustified(50);
    l = l.leftJustified(102);
    return l + QLatin1Char(counter) + QLatin1Char(',') + QLatin1Char(x);
}

}  // namespace

TEST(Lookups, FindByNumberWalksTheOrderedList) {
    const NameListLookups l({vehicleLine("0001", "A", "G"), vehicleLine("0005", "B", "G"), vehicleLine("0009", "C", "G")},
                            {QStringLiteral("0005,X"), QStringLiteral("0003,Y")}, {}, {});
    struct Case {
        int number;
        std::optional<int> index;
    };
    for (const Case c : {Case{1, 0}, Case{5, 1}, Case{9, 2}, Case{7, std::nullopt}, Case{10, std::nullopt},
                         Case{0, std::nullopt}, Case{-1, std::nullopt}, Case{10000, std::nullopt}}) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(l.findVehicleIndex(c.number), c.index);
    }
    // The walk stops at the first greater number: an out-of-order line is not found.
    EXPECT_EQ(l.findDriverIndex(5), 0);
    EXPECT_EQ(l.findDriverIndex(3), std::nullopt);
}

TEST(Lookups, RegistryColumnsJobAndPumpNames) {
    const NameListLookups l({vehicleLine("0012", "FIAT DUCATO", "  CANTIERE NORD ", '2', 'X')}, {},
                            {QStringLiteral("003,Strade"), QStringLiteral("007,Cantiere Nord")},
                            {QStringLiteral("03,DIESEL"), QStringLiteral("04,PETROL"), QStringLiteral("13,UREA")});
    const QString v = *l.vehicleLine(12);
    EXPECT_EQ(reports::registry::name(v).trimmed(), "FIAT DUCATO");
    EXPECT_EQ(reports::registry::group(v).trimmed(), "CANTIERE NORD");
    EXPECT_EQ(reports::registry::counterType(v), QLatin1Char('2'));
    EXPECT_TRUE(reports::registry::hasXMark(v));
    EXPECT_FALSE(reports::registry::hasXMark(QStringLiteral("0012")));

    EXPECT_EQ(l.jobName(7), "007,Cantiere Nord");
    EXPECT_EQ(l.jobName(5), "005");
    EXPECT_EQ(l.jobName(0), "000");
    EXPECT_EQ(l.jobName(127), "127");
    EXPECT_EQ(l.pumpName(3), "DIESEL");
    EXPECT_EQ(l.pumpName(13), "UREA");
    EXPECT_EQ(l.pumpName(5), "");
}

TEST(RecordList, EntriesAreTheTextsTheReportsOrderBy) {
    const QString record = QStringLiteral("0001,0012,045678,03,0030.50,08,15,20240301,130");
    const reports::DisplayLine d = reports::makeDisplayLine(record, u"002");
    EXPECT_EQ(reports::toString(d),
              "01/03/2024 08:15     0012     0001      045678     0030.50      03 002");

    reports::RecordList chrono(reports::RecordList::Layout::Chronological);
    reports::RecordList averages(reports::RecordList::Layout::Averages);
    const QString earlier = QStringLiteral("0001,0099,045000,03,0010.00,07,00,20240301,000");
    for (qint64 offset : {qint64(123), qint64(1000)}) chrono.add(d, offset);
    chrono.add(reports::makeDisplayLine(earlier, u"000"), 5000);
    chrono.add(d, 123);  // the same record again is kept once
    chrono.sort();
    ASSERT_EQ(chrono.size(), 3);
    EXPECT_EQ(chrono.text(0), "2024/03/01 07:00     0099     0001      045000     0010.00      03 000*5000");
    // Offsets compare as text: "1000" before "123".
    EXPECT_EQ(chrono.text(1), "2024/03/01 08:15     0012     0001      045678     0030.50      03 002*1000");
    EXPECT_EQ(chrono.offset(2), 123);
    EXPECT_EQ(chrono.displayLine(1), d);

    averages.add(d, 47);
    averages.add(reports::makeDisplayLine(earlier, u"000"), 0);
    averages.sort();
    EXPECT_EQ(averages.text(0), "0012     2024/03/01 08:15 0001      045678     0030.50      03 00247");
    EXPECT_EQ(averages.offset(1), 0);
    EXPECT_EQ(averages.displayLine(0), d);
}
