// The temporary-ID list: matching, expiry, one use per ID, and the import of gatelist.txt / templist.txt.
#include "link/IdList.h"

#include "FileFault.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

static std::ostream& operator<<(std::ostream& os, const QString& s) { return os << s.toStdString(); }

using comlink::IdList;
using comlink::ReceiverMemo;

namespace {

// "*VR*V:" id "," spare "," then the two codes offered for A, B and C.
QString request(const char* id, const char* a1 = "00", const char* a2 = "00", const char* b1 = "00",
                const char* b2 = "00", const char* c1 = "00", const char* c2 = "00") {
    return QStringLiteral("*VR*V:%1,0000,%2,%3,%4,%5,%6,%7").arg(id, a1, a2, b1, b2, c1, c2);
}

// An entry in the list's own order, and the import line that makes it.
QByteArray entry(const char* id, const char* codes, const char* expiry, const char* key, const char* value = "00001") {
    return QByteArray(id) + ";" + value + ";" + codes + ";" + expiry + ";" + key + ";";
}
QByteArray importLine(const char* key, const char* id, const char* codes, const char* expiry,
                      const char* value = "00001") {
    return QByteArray(key) + ";" + id + ";" + value + ";" + codes + ";" + expiry + ";";
}

struct Office {
    Office() { s.clock.set(QDateTime(QDate(2024, 12, 13), QTime(14, 30, 0))); }
    QList<QByteArray> listFile() const {
        QList<QByteArray> l = s.tmp.read("idList.txt").split('\n');
        l.removeAll(QByteArray());
        for (QByteArray& x : l) x = x.trimmed();
        return l;
    }
    support::TestServices s;
    ReceiverMemo memo;
    IdList ids{s.services, memo};
};

TEST(IdList, CodesMatchWhenAnyOrEitherOfferedPairFits) {
    struct Case {
        const char* name;
        QString req;
        bool found;
    };
    const Case cases[] = {
        {"A in first place", request("1234", "05", "11", "00", "00", "07"), true},
        {"A in second place", request("1234", "11", "05", "00", "00", "07"), true},
        {"A not offered", request("1234", "11", "12"), false},
        {"B any, C second", request("1234", "05", "00", "99", "98", "00", "07"), true},
        {"C not offered", request("1234", "05", "00", "00", "00", "06", "08"), false},
        {"other ID", request("1235", "05"), false},
    };
    Office o;
    o.s.tmp.write("idList.txt", entry("1234", "05;00;07", "20241231;2359", "KEY001") + "\r\n");
    o.ids.importIdLists(true);
    for (const Case& c : cases) EXPECT_EQ(o.ids.findIdEntry(c.req).has_value(), c.found) << c.name;
    // Code C "07" must be offered: the "00" of the request is no wildcard.
    EXPECT_FALSE(o.ids.findIdEntry(request("1234", "05")).has_value());
}

TEST(IdList, AnswersUseTheEntryUpAndExpireAfterTheirMinute) {
    struct Case {
        const char* name;
        QTime now;
        QString answer;
        const char* logEnd;
    };
    const Case cases[] = {
        {"before", QTime(14, 29), QStringLiteral("*00042;00;00;00;KEY001;"), ";OK;"},
        {"at the minute", QTime(14, 30, 59), QStringLiteral("*00042;00;00;00;KEY001;"), ";OK;"},
        {"after", QTime(14, 31), QStringLiteral("*ERR:TMEOUT"), ";ERR;TIMEOUT"},
    };
    for (const Case& c : cases) {
        Office o;
        o.s.clock.set(QDateTime(QDate(2024, 12, 13), c.now));
        o.s.tmp.write("idList.txt", entry("1234", "00;00;00", "20241213;1430", "KEY001", "00042") + "\r\n" +
                                        entry("5555", "00;00;00", "20241213;1430", "KEY002") + "\r\n");
        EXPECT_EQ(o.ids.answerIdRequest(request("1234")), c.answer) << c.name;
        EXPECT_EQ(o.ids.answerIdRequest(request("1234")), QStringLiteral("*ERR:NONAUT")) << c.name;
        const QByteArray log = o.s.tmp.read("risplist.txt");
        EXPECT_EQ(log, "KEY001;1234;00042;00;00;00;20241213;1430;20241213;" +
                           QByteArray::number(c.now.hour() * 100 + c.now.minute()) + c.logEnd + "\n")
            << c.name;
        // The entry that was not asked for survives the save, though the list was never shown.
        EXPECT_EQ(o.listFile(), QList<QByteArray>{entry("5555", "00;00;00", "20241213;1430", "KEY002")}) << c.name;
    }
}

TEST(IdList, BrokenRequestsAreSyntaxErrorsAndLogNothing) {
    Office o;
    o.s.tmp.write("idList.txt", entry("1234", "00;00;00", "20241231;2359", "KEY001") + "\r\n");
    QString noColon = request("1234");
    noColon[5] = QLatin1Char(';');
    QString noComma = request("1234");
    noComma[27] = QLatin1Char(' ');
    for (const QString& r : {noColon, noComma, QStringLiteral("*VR*V:1234,0000"), QString()})
        EXPECT_EQ(o.ids.answerIdRequest(r), QStringLiteral("*ERR:SINTAX")) << r;
    EXPECT_FALSE(o.s.tmp.exists("risplist.txt"));
    EXPECT_EQ(o.listFile().size(), 1);
}

TEST(IdList, ImportAddsReplacesCancelsAndRefusesPastOrBrokenLines) {
    Office o;
    o.s.tmp.write("idList.txt", entry("1111", "00;00;00", "20241231;2359", "KEY001") + "\r\n" +
                                    entry("1112", "00;00;00", "20241231;2359", "KEY002") + "\r\n" +
                                    entry("1113", "00;00;00", "20241231;2359", "KEY002") + "\r\n");
    o.s.tmp.write("gatelist.txt",
                  importLine("KEY003", "9999", "01;02;03", "20241231;2359") + "\r\n" +   // new
                      importLine("KEY001", "7777", "00;00;00", "20241231;2359") + "\r\n" +  // replaces KEY001
                      importLine("KEY002", "0000", "00;00;00", "20241231;2359") + "\r\n" +  // cancels both KEY002
                      importLine("KEY004", "AB12", "00;00;00", "20241231;2359") + "\r\n" +  // lettered: an ID
                      importLine("KEY005", "4444", "00;00;00", "20241213;1429") + "\r\n" +  // past
                      importLine("KEY003", "0000", "00;00;00", "20241212;2359") + "\r\n" +  // past cancel: refused
                      "KEY006,4444,00001,00,00,00,20241231,2359,\r\n"                       // no separators
                      "short\r\n" +
                      request("AB12").toLatin1() + "\r\n");  // a request: answered into the memo only
    o.ids.importIdLists(false);
    EXPECT_FALSE(o.s.tmp.exists("gatelist.txt"));
    EXPECT_FALSE(o.s.tmp.exists("templist.txt"));
    EXPECT_EQ(o.listFile(), (QList<QByteArray>{entry("7777", "00;00;00", "20241231;2359", "KEY001"),
                                               entry("9999", "01;02;03", "20241231;2359", "KEY003")}));
    const QStringList& memo = o.memo.lines();
    EXPECT_EQ(memo.count(QStringLiteral("Errore! - La data deve essere futura.")), 2);
    EXPECT_TRUE(memo.contains(QStringLiteral("ERRORE nel formato della riga:KEY006,4444,00001,00,00,00,20241231,2359,")));
    EXPECT_TRUE(memo.contains(QStringLiteral("Cancello ID:KEY002")));
    EXPECT_TRUE(memo.contains(QStringLiteral("-->*00001;00;00;00;KEY004;"))) << memo.join('\n');
    EXPECT_FALSE(memo.join('\n').contains(QStringLiteral("short")));
}

TEST(IdList, GateListWaitsWhileATempListIsPending) {
    Office o;
    o.s.tmp.write("templist.txt", importLine("KEY001", "1111", "00;00;00", "20241231;2359") + "\r\n");
    o.s.tmp.write("gatelist.txt", importLine("KEY002", "2222", "00;00;00", "20241231;2359") + "\r\n");
    o.ids.importIdLists(false);
    EXPECT_EQ(o.ids.entries().size(), 1);
    EXPECT_TRUE(o.s.tmp.exists("gatelist.txt"));
    o.ids.importIdLists(false);
    EXPECT_EQ(o.ids.entries().size(), 2);
    EXPECT_FALSE(o.s.tmp.exists("gatelist.txt"));
}

// An ID list that fails to read part-way is not saved from what was read with the imported lines: the list and
// the pending import stay as they are, and the next import, with the disk working, takes both.
TEST(IdList, AListReadInPartIsNotSavedOver) {
    Office o;
    const QByteArray list = entry("1111", "00;00;00", "20241231;2359", "KEY001") + "\r\n" +
                            entry("1112", "00;00;00", "20241231;2359", "KEY002") + "\r\n";
    o.s.tmp.write("idList.txt", list);
    o.s.tmp.write("templist.txt", importLine("KEY003", "3333", "00;00;00", "20241231;2359") + "\r\n");
    {
        const support::FileFault fault("idList.txt", support::FileFault::Read, 40);
        o.ids.importIdLists(false);
    }
    EXPECT_EQ(o.s.tmp.read("idList.txt"), list);
    EXPECT_TRUE(o.s.tmp.exists("templist.txt"));
    o.ids.importIdLists(false);
    EXPECT_EQ(o.listFile().size(), 3);
    EXPECT_FALSE(o.s.tmp.exists("templist.txt"));
}

// Another station's receiver imports IDs and uses them up too: an answer and an import here go onto idList.txt as it
// is then. The entry added elsewhere answers and the one used up elsewhere does not, and neither is put back.
TEST(IdList, AnswersAndImportsGoOntoTheListAsAnotherStationLeftIt) {
    Office o;
    const QByteArray one = entry("1111", "00;00;00", "20241231;2359", "KEY001");
    const QByteArray two = entry("2222", "00;00;00", "20241231;2359", "KEY002");
    o.s.tmp.write("idList.txt", one + "\r\n");
    o.ids.importIdLists(true);
    o.s.tmp.write("idList.txt", two + "\r\n");  // elsewhere: KEY001 used up, KEY002 imported
    EXPECT_EQ(o.ids.answerIdRequest(request("1111")), QStringLiteral("*ERR:NONAUT"));
    EXPECT_EQ(o.listFile(), QList<QByteArray>{two});
    const QByteArray three = entry("3333", "00;00;00", "20241231;2359", "KEY003");
    o.s.tmp.write("idList.txt", two + "\r\n" + three + "\r\n");  // elsewhere: KEY003 imported
    o.s.tmp.write("gatelist.txt", importLine("KEY004", "4444", "00;00;00", "20241231;2359") + "\r\n");
    o.ids.importIdLists(false);
    EXPECT_EQ(o.listFile(), (QList<QByteArray>{two, three, entry("4444", "00;00;00", "20241231;2359", "KEY004")}));
    EXPECT_EQ(o.ids.answerIdRequest(request("2222")), QStringLiteral("*00001;00;00;00;KEY002;"));
    EXPECT_EQ(o.listFile(), (QList<QByteArray>{three, entry("4444", "00;00;00", "20241231;2359", "KEY004")}));
}

TEST(IdList, ShowFlagListsTheFileInAFreshMemo) {
    Office o;
    o.memo.add(QStringLiteral("old"));
    o.s.tmp.write("idList.txt", entry("1234", "00;00;00", "20241231;2359", "KEY001") + "\r\n");
    o.ids.importIdLists(true);
    EXPECT_EQ(o.memo.lines(), (QStringList{QStringLiteral("Id attuali:"),
                                           QString::fromLatin1(entry("1234", "00;00;00", "20241231;2359", "KEY001"))}));
}

}  // namespace
