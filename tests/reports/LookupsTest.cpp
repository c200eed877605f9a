#include "reports/RecordList.h"
#include "platform/Codec.h"
#include "reports/ReportFields.h"
#include "reports/ReportLookups.h"

#include "Printing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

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

TEST(ReportFields, StrictNumbers) {
    struct Case {
        const char16_t* text;
        std::optional<int> value;
    };
    const Case cases[] = {
        {u"0042", 42},          {u"999999999", 999999999}, {u"2147483647", 2147483647}, {u"2147483648", std::nullopt},
        {u"  42", 42},          {u"+7", 7},                {u"-07", -7},                {u"4 2", std::nullopt},
        {u"42 ", std::nullopt}, {u"", std::nullopt},       {u"  ", std::nullopt},       {u"-", std::nullopt},
        {u"12a", std::nullopt}, {u"1\u0663", std::nullopt},  // an Arabic-Indic digit is not a digit here
        {u"1/2", std::nullopt}, {u"0:9", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(reports::fields::strict(c.text), c.value);
        EXPECT_EQ(reports::fields::lenient(c.text), c.value.value_or(0));
    }
    // At known columns (here 2-5), digits alone take a shorter way than the rest: both read as strict() does, in
    // a line as text and in the same line as bytes.
    for (const char16_t* line : {u"x0042", u"x  42", u"x+007", u"x-007", u"x4 2 ", u"x12a4", u"x1/23", u"x0:99", u"x12",
                                 u"x", u"x9999y", u"x12\u00e94"}) {
        SCOPED_TRACE(QString::fromUtf16(line).toStdString());
        const auto expected = reports::fields::strict(reports::fields::cols(line, 2, 5));
        using reports::fields::lenientAt, reports::fields::numberAt;
        const QByteArray bytes = QString::fromUtf16(line).toLatin1();
        const auto check = [&expected](auto view) {
            int value = -1;
            EXPECT_EQ((numberAt<2, 5>(view, value)), expected.has_value());
            EXPECT_EQ(value, expected.value_or(0));
            EXPECT_EQ((lenientAt<2, 5>(view)), expected.value_or(0));
        };
        check(QStringView(line));
        check(QByteArrayView(bytes));
    }
}

TEST(RecordList, EntriesAreTheTextsTheReportsOrderBy) {
    const QString record = QStringLiteral("0001,0012,045678,03,0030.50,08,15,20240301,130");
    const reports::DisplayLine d = reports::makeDisplayLine(record, u"002");
    EXPECT_EQ(reports::toString(d),
              "01/03/2024 08:15     0012     0001      045678     0030.50      03 002");
    // A cut record or job leaves blanks where its characters are missing.
    EXPECT_EQ(reports::toString(reports::makeDisplayLine(record.left(12), u"0")),
              "  /  /       :       0012     0001      04                         0  ");

    reports::RecordList chrono(reports::RecordList::Layout::Chronological);
    reports::RecordList averages(reports::RecordList::Layout::Averages);
    const QString earlier = QStringLiteral("0001,0099,045000,03,0010.00,07,00,20240301,000");
    for (qint64 offset : {qint64(123), qint64(1000)}) chrono.add(record, u"002", offset);
    chrono.add(earlier, u"000", 5000);
    chrono.add(record, u"002", 123);  // the same record again is kept once
    chrono.sort();
    ASSERT_EQ(chrono.size(), 3);
    EXPECT_EQ(chrono.text(0), "2024/03/01 07:00     0099     0001      045000     0010.00      03 000*5000");
    // Offsets compare as text: "1000" before "123".
    EXPECT_EQ(chrono.text(1), "2024/03/01 08:15     0012     0001      045678     0030.50      03 002*1000");
    EXPECT_EQ(chrono.offset(2), 123);
    EXPECT_EQ(chrono.displayLine(1), d);

    averages.add(record, u"002", 47);
    averages.add(earlier, u"000", 0);
    averages.sort();
    EXPECT_EQ(averages.text(0), "0012     2024/03/01 08:15 0001      045678     0030.50      03 00247");
    EXPECT_EQ(averages.offset(1), 0);
    EXPECT_EQ(averages.displayLine(0), d);
}

// Keys of digits are held packed and any other key as text: mixed in one list, every entry must still order as its
// text does, byte by byte, equal entries kept once, and give back its display line unchanged.
TEST(RecordList, PackedAndTextKeysOrderAsTheirTexts) {
    const QString base = QStringLiteral("0001,0012,045678,03,0030.50,08,15,20240301,130");
    const auto with = [&](int at, const QString& text) { return QString(base).replace(at, text.size(), text); };
    const QString records[] = {
        base,
        with(5, QStringLiteral(" 012")),          // blank before a number
        with(0, QStringLiteral("-001")),          // signed driver
        with(10, QStringLiteral("04567X")),       // letter in the reading
        with(10, QString::fromUtf8("0456\u20AC8")),  // Windows-1252 byte 0x80
        with(10, QString::fromUtf8("045\u00E978")),  // byte 0xE9
        with(24, QStringLiteral(",")),            // no decimal point
        with(31, QStringLiteral(" 5")),           // blank minute
        with(34, QStringLiteral("202403 1")),     // blank in the day
        with(34, QStringLiteral("20240229")),
        with(41, QStringLiteral("/")),            // a mark in the last digit of the day
        with(26, QStringLiteral(":")),            // just past '9', in the hundredths
        with(18, QStringLiteral("\u00b9")),       // byte 0xb9: '9' with the high bit
        with(17, QStringLiteral("9.")),           // decimal point in the pump
        with(34, QStringLiteral("20241231")),
        with(28, QStringLiteral("23")),
        with(17, QStringLiteral("99")),
        with(5, QStringLiteral("9999")),
        base.left(45),                            // cut short
    };
    const char16_t* jobs[] = {u"000", u"002", u"00X", u"02"};

    struct Added {
        QString record;
        const char16_t* job;
        reports::DisplayLine display;
        qint64 offset;
    };
    std::vector<Added> added;
    for (int k = 0; k < int(std::size(records)); ++k)
        for (const char16_t* job : jobs)
            added.push_back({records[k], job, reports::makeDisplayLine(records[k], job), qint64(k) * 100 + 7});
    const size_t distinct = added.size();
    for (size_t i = 0; i < distinct; i += 2) {  // equal key; offsets past 4 GiB and past 64 GiB too
        Added again = added[i];
        const qint64 n = qint64(i);
        again.offset = n % 3 == 0 ? 1000 + n : n % 3 == 1 ? ((n % 15 + 1) << 32) + 1000 + n : (qint64(1) << 36) + n;
        added.push_back(again);
    }
    for (size_t i = 0; i < distinct; i += 5) added.push_back(added[i]);                            // equal entry

    for (const auto layout : {reports::RecordList::Layout::Chronological, reports::RecordList::Layout::Averages}) {
        SCOPED_TRACE(int(layout));
        const auto textOf = [layout](const Added& a) {
            const auto& d = a.display;
            const auto part = [&d](int from, int count) { return QByteArray(d.data() + from, count); };
            const QByteArray date = part(6, 4) + '/' + part(3, 2) + '/' + part(0, 2);
            const QByteArray offset = QByteArray::number(a.offset);
            if (layout == reports::RecordList::Layout::Chronological) return date + part(10, 60) + '*' + offset;
            return part(21, 9) + date + part(10, 7) + part(30, 40) + offset;
        };
        std::vector<std::pair<QByteArray, const Added*>> expected;
        for (const Added& a : added) expected.emplace_back(textOf(a), &a);
        std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
        expected.erase(std::unique(expected.begin(), expected.end(),
                                   [](const auto& a, const auto& b) { return a.first == b.first; }),
                       expected.end());

        // Added in three ascending runs that overlap throughout (as every third entry in the order), and in no
        // order at all, the last also as Windows-1252 bytes.
        std::vector<const Added*> byText;
        for (const Added& a : added) byText.push_back(&a);
        std::stable_sort(byText.begin(), byText.end(), [&](const Added* a, const Added* b) { return textOf(*a) < textOf(*b); });
        reports::RecordList inRuns(layout), unordered(layout), fromBytes(layout);
        for (size_t run = 0; run < 3; ++run)
            for (size_t i = run; i < byText.size(); i += 3) inRuns.add(byText[i]->record, byText[i]->job, byText[i]->offset);
        for (size_t i = 0; i < added.size(); ++i) {
            const Added& a = added[(i * 7) % added.size()];
            unordered.add(a.record, a.job, a.offset);
            fromBytes.add(platform::cp1252::encode(a.record), platform::cp1252::encode(QStringView(a.job)), a.offset);
        }
        // Filled as two lists side by side, one lending the other the end of its room, and merged: the records of
        // even offsets in one, of odd offsets in the other (equal entries go to one list). Either list may
        // outgrow its part of the room.
        struct Lent {
            const char* name;
            qsizetype room, first;
        };
        std::vector<std::unique_ptr<reports::RecordList>> merged;
        const qsizetype even = std::count_if(added.begin(), added.end(), [](const Added& a) { return a.offset % 2 == 0; });
        for (const Lent& l : {Lent{"room for both", qsizetype(added.size()) + 10, even + 5},
                              Lent{"the borrower outgrows its part", even + 3, even},
                              Lent{"the lender outgrows its part", qsizetype(added.size()) + 10, 4},
                              Lent{"both outgrow theirs", 10, 4}, Lent{"no room to lend", 0, 4}}) {
            SCOPED_TRACE(l.name);
            auto lender = std::make_unique<reports::RecordList>(layout);
            reports::RecordList borrower(layout);
            lender->reserve(l.room);
            lender->lend(borrower, l.first);
            for (size_t i = 0; i < added.size(); ++i) {
                const Added& a = added[(i * 7) % added.size()];
                (a.offset % 2 == 0 ? *lender : borrower).add(platform::cp1252::encode(a.record),
                                                            platform::cp1252::encode(QStringView(a.job)), a.offset);
            }
            lender->sort();
            borrower.sort();
            lender->mergeBorrowed(borrower);
            EXPECT_TRUE(borrower.isEmpty());
            merged.push_back(std::move(lender));
        }
        std::vector<reports::RecordList*> lists{&inRuns, &unordered, &fromBytes};
        for (const auto& list : merged) lists.push_back(list.get());
        for (size_t k = 0; k < lists.size(); ++k) {
            SCOPED_TRACE(k);
            reports::RecordList* list = lists[k];
            if (k < 3) list->sort();
            const reports::RecordList copy = *list;
            ASSERT_EQ(copy.size(), qsizetype(expected.size()));
            for (qsizetype i = 0; i < copy.size(); ++i) {
                SCOPED_TRACE(expected[size_t(i)].first.toStdString());
                EXPECT_EQ(copy.text(i), expected[size_t(i)].first);
                EXPECT_EQ(copy.offset(i), expected[size_t(i)].second->offset);
                EXPECT_EQ(copy.displayLine(i), expected[size_t(i)].second->display);
            }
        }
    }
}
