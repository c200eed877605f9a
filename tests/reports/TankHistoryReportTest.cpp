#include "reports/SortedTextList.h"

#include "FileFault.h"
#include "TankReportFixture.h"

#include "Printing.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace reports_test;

namespace {

const QStringList kRegister = {
    "01,20240101,08,00,S,000100.00,00000,altra cisterna",
    "02,20240130,08,00,S,001000.00,00000,Verifica",
    "01,20240201,09,00,A,000900.00,00000,altra cisterna",
    "02,20240131,09,00,A,000500.00,00000,DDT 1",
    "02,20240304,12,00,S,001000.00,00000,",
    "02,20240305,07,09,A,001234.50,00000,DAS 77",
};

// The report's lines from the start line on, up to the blank line before the summary.
QStringList listing(const TankReportFixture& f) {
    const QStringList all = f.reportLines();
    QStringList out;
    bool in = false;
    for (const QString& l : all) {
        if (l.startsWith("******************")) in = true;
        if (in && l.isEmpty()) break;
        if (in) out << l;
    }
    return out;
}

}  // namespace

TEST(TankHistoryReport, RunningStockFromTheReferenceCheck) {
    TankReportFixture f;
    f.decimalSeparator = ",";
    f.writeArchive("VIREO.SAV", {
                                    rec(1, 7, 1000, 3, "0045.50", "08,00", "20240130"),    // the check's minute: taken
                                    rec(1, 7, 1000, 3, "0011.00", "07,59", "20240130"),    // before the period
                                    rec(12, 345, 123456, 3, "0020.00", "10,15", "20240201"),
                                    rec(12, 345, 123456, 4, "0099.00", "10,15", "20240201"),  // tank 1
                                });
    const auto out = f.runTank(tankRequest(kRegister));
    ASSERT_TRUE(out.ran);
    EXPECT_EQ(f.t.dialogs.shown().size(), 0);

    const QStringList lines = f.reportLines();
    ASSERT_GE(lines.size(), 8);
    EXPECT_EQ(lines.mid(0, 7), QStringList({"", "WinVirFree", "", "  Storico cisterne dal 01/02/2024  al 31/03/2024",
                                            "  Cisterna numero 2 GASOLIO NORD (Pompe:2 3 90 )", ""}) << lines[6]);
    EXPECT_EQ(lines[6], f.messages.text(623));  // "$K$" and "$UNIT$" filled by the message table
    EXPECT_EQ(listing(f),
              QStringList({"******************  +01454,50",
                           "  01/02/2024 10:15  +01434,50" + QString(8, ' ') + "0345" + QString(5, ' ') + "0012" +
                               QString(6, ' ') + "123456" + QString(4, ' ') + "-0020.00" + QString(6, ' ') + "03",
                           "**04/03/2024 12:00  +01000,00       ************* VERIFICA **     01000.00      **",
                           "**05/03/2024 07:09  +02234,50       ************* APPORTO  **     01234.50      ** DAS 77"}));
    // Every line is 200 characters and carries no record position.
    for (const QString& l : f.report.lines.lines()) EXPECT_EQ(l.size(), 200);
    for (int k = 0; k < f.report.lines.lineCount(); ++k) EXPECT_EQ(f.report.lines.recordOffset(k), -1);
    EXPECT_EQ(f.report.tankReportStartStock, "1454.50");
    EXPECT_EQ(out.lastReportTotals[4], 2.0);
    EXPECT_DOUBLE_EQ(out.lastReportTotals[0], 20.0);
    EXPECT_DOUBLE_EQ(out.lastReportTotals[2], 2234.5);
}

TEST(TankHistoryReport, OrderDuplicatesRepairsAndWarnings) {
    TankReportFixture f;
    const QByteArray dup = rec(5, 20, 500, 3, "0010.00", "11,00", "20240202");
    const QByteArray limit = rec(5, 21, 500, 3, "0655.35", "11,30", "20240202");
    const QByteArray sameMinute = rec(5, 22, 500, 3, "0001.00", "12,00", "20240202");
    const QByteArray dashes = "--11" + rec(0, 23, 500, 3, "0001.00", "13,00", "20240202").mid(4);
    const QByteArray month21 = rec(5, 24, 500, 3, "0001.00", "14,00", "20242131");
    const QByteArray lastNoEnd = rec(5, 25, 500, 3, "0001.00", "15,00", "20240203");
    f.writeArchive("VIREO.SAV", {rec(5, 19, 500, 3, "0001.00", "12,00", "20240304"), dup, dup, limit, limit, sameMinute,
                                 QByteArray(sameMinute).replace(20, 7, "0002.00"), dashes, month21, lastNoEnd},
                   false);
    QStringList reg = kRegister;
    reg << "02,20240304,12,00,N,000000.00,00000,sonda" << "02,20240304,12,00,A,000010.00,00000,stesso minuto"
        << "02,20240304,12,00,A,000010.00,00000,stesso minuto";
    f.settings.doppiWarning = "SI";
    reports::TankHistoryRequest request = tankRequest(reg);
    request.reportFrom = QDate(2024, 1, 31);
    const auto out = f.runTank(request);
    ASSERT_TRUE(out.ran);

    // One warning: the same-minute pair with different litres; the meter-limit pair is neither warned nor removed.
    ASSERT_EQ(f.t.dialogs.shown().size(), 1);
    EXPECT_TRUE(f.t.dialogs.shown()[0].text.startsWith("Verificare questi 2 rifornimenti con stessa data:"));
    const QStringList l = listing(f).mid(1);
    QStringList vehicles;
    for (const QString& line : l) vehicles << (line.startsWith("  ") ? line.mid(37, 4) : line.mid(49, 10).trimmed());
    EXPECT_EQ(vehicles, QStringList({"APPORTO", "0024", "0020", "0021", "0021", "0022", "0022", "0023", "0025", "0019",
                                     "APPORTO", "NOTA", "VERIFICA", "APPORTO"}))
        << l.join('\n').toStdString();
    EXPECT_EQ(l[1].left(12), "  31/01/2024");  // month "21" reads as 01
    EXPECT_EQ(l[7].mid(46, 4), "0000");        // "--11" reads as driver 0000
    // The copy is marked deleted in the archive; nothing else changed.
    const QByteArray disk = f.t.tmp.read("VIREO.SAV");
    EXPECT_EQ(disk.count("\r\n*"), 1);
    EXPECT_TRUE(disk.contains(dup + "\r\n*" + dup.mid(1)));

    struct Case {
        const char* name;
        QString doppi;
        int pump;
        bool exportMarked;
        int boxes;
    };
    f.pumps.setTank(91, 2);
    const Case cases[] = {{"warning on", "SI", 3, false, 1}, {"warning off", "NO", 3, false, 0},
                          {"pump 90 and on", "SI", 91, false, 0}, {"export mark", "SI", 3, true, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.settings.doppiWarning = c.doppi;
        f.writeArchive("VIREO.SAV", {rec(5, 22, 500, c.pump, "0001.00", "12,00", "20240202"),
                                     rec(5, 22, 500, c.pump, "0002.00", "12,00", "20240202")});
        reports::TankHistoryRequest r = tankRequest(kRegister);
        r.exportMarked = c.exportMarked;
        f.runTank(r);
        EXPECT_EQ(f.t.dialogs.shown().size(), c.boxes);
    }
}

TEST(TankHistoryReport, SelectionAndDamagedLines) {
    TankReportFixture f;
    const QByteArray good = rec(5, 20, 500, 3, "0010.00", "11,00", "20240202");
    const QByteArray cut = good.left(30);
    f.writeArchive("VIREO.SAV", {good, "0000,0000,000000,03,0000.00,11,00,20240202,000", cut}, false);
    f.t.dialogs.answer(platform::Dialogs::Ok);
    auto out = f.runTank(tankRequest(kRegister));
    ASSERT_TRUE(out.ran);
    ASSERT_EQ(f.t.dialogs.shown().size(), 1);  // the null record is skipped, the cut line asks
    EXPECT_EQ(f.t.dialogs.shown()[0].caption, "Errore nel formato del file");
    EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(QString::fromLatin1(cut)));
    EXPECT_TRUE(f.t.tmp.read("VIREO.SAV").endsWith("\r\n*" + cut.mid(1)));
    EXPECT_EQ(listing(f).size(), 4);

    // A first pump with a blank last pump takes no refuelling: only register entries.
    f.writeArchive("VIREO.SAV", {good});
    reports::TankHistoryRequest r = tankRequest(kRegister);
    r.pumps = {"05", "  "};
    out = f.runTank(r);
    EXPECT_EQ(listing(f).size(), 3);
    EXPECT_EQ(out.lastReportTotals[0], 0.0);
    r.pumps = {"03", "03"};
    out = f.runTank(r);
    EXPECT_EQ(listing(f).size(), 4);

    // A record with a Windows-1252 letter (the euro, byte 0x80) in its km stand is listed and exported with it.
    QByteArray euro = good;
    euro[15] = '\x80';
    f.writeArchive("VIREO.SAV", {euro});
    ASSERT_TRUE(f.runTank(tankRequest(kRegister)).ran);
    EXPECT_EQ(listing(f).filter(QString::fromUtf8("00050\u20ac")).size(), 1) << qPrintable(listing(f).join('\n'));
    EXPECT_TRUE(f.t.tmp.read("reportOnline.csv").contains(";00050\x80;"));
}

// A damaged line before a bad sector of the archive: the read error stops the report before the line is asked
// about, and nothing is marked.
TEST(TankHistoryReport, AReadErrorAfterADamagedLineStopsBeforeItsBox) {
    TankReportFixture f;
    const QByteArray good = rec(5, 20, 500, 3, "0010.00", "11,00", "20240202");
    const QByteArray cut = good.left(30);
    f.writeArchive("VIREO.SAV", {good, cut, good, good});
    const QByteArray before = f.t.tmp.read("VIREO.SAV");
    {
        const support::FileFault sector("VIREO.SAV", support::FileFault::Read, before.size() - 10);
        EXPECT_FALSE(f.runTank(tankRequest(kRegister)).ran);
    }
    ASSERT_EQ(f.t.dialogs.shown().size(), 1) << f.t.dialogs.texts().join("|").toStdString();
    EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(support::FileFault::reason(support::FileFault::Read)));
    EXPECT_EQ(f.t.tmp.read("VIREO.SAV"), before);
}

TEST(TankHistoryReport, UnreadableInputStopsTheRun) {
    struct Case {
        const char* name;
        QStringList reg;
        int reference;
        QByteArray record;
        QString named;
    };
    const QByteArray good = rec(5, 20, 500, 3, "0010.00", "11,00", "20240202");
    const Case cases[] = {
        {"reference names no line", kRegister, 17, good, "riferimento"},
        {"register date", kRegister + QStringList{"02,2024x305,07,09,A,000001.00,00000,"}, 1, good, "2024x305"},
        {"register quantity", kRegister + QStringList{"02,20240305,08,09,A,0000x1.00,00000,"}, 1, good, "0000x1.00"},
        {"litres", kRegister, 1, QByteArray(good).replace(21, 1, "x"), "0x10.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TankReportFixture f;
        f.report.litresCorrection = {true, 1, 1, "-0.00 %"};
        f.writeArchive("VIREO.SAV", {c.record});
        f.t.tmp.write("reportOnline.csv", "stale");
        const auto out = f.runTank(tankRequest(c.reg, c.reference));
        EXPECT_FALSE(out.ran);
        EXPECT_EQ(out.lastReportTotals[4], -1.0);
        ASSERT_EQ(f.t.dialogs.shown().size(), 1);
        EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(c.named)) << f.t.dialogs.shown()[0].text.toStdString();
        EXPECT_FALSE(f.t.tmp.exists("reportOnline.csv"));
        EXPECT_FALSE(f.t.tmp.exists("tmp/newsav.txt"));
    }
}

TEST(SortedTextList, CaseInsensitiveOrderKeepsTheFirstOfEqualKeys) {
    reports::SortedTextList list;
    for (const char* k : {"2024/03/04 12:00 S,b", "2024/03/04 12:00      0001", "2024/03/04 12:00 a,x", "2024/03/04 12:00 N,c",
                          "2024/03/04 12:00 A,X", "2024/03/04 11:59 S"})
        list.add(QString::fromLatin1(k));
    list.sort();
    QStringList keys;
    for (qsizetype i = 0; i < list.size(); ++i) keys << list.key(i);
    EXPECT_EQ(keys, QStringList({"2024/03/04 11:59 S", "2024/03/04 12:00      0001", "2024/03/04 12:00 a,x",
                                 "2024/03/04 12:00 N,c", "2024/03/04 12:00 S,b"}));
}

// A list of a large archive's size: its texts span several blocks, one text is longer than a block, and texts
// that differ only in letter case or in a Windows-1252 letter keep their order and their characters.
TEST(SortedTextList, KeysOverManyBlocksComeBackWholeAndInOrder) {
    const auto folded = [](const QString& s) {
        QString f = s;
        for (QChar& c : f)
            if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
        return f;
    };
    QStringList added;
    for (int i = 0; i < 40000; ++i) {
        const int n = (i * 7919) % 10007;
        QString k = QStringLiteral("%1 %2 pi\u00e8 %3").arg(n % 97, 3, 10, QLatin1Char('0')).arg(n).arg(QString(40, QLatin1Char('x')));
        if (i % 3 == 0) k = k.toUpper();
        added << k;
    }
    added << QString(1500000, QLatin1Char('m')) << QString();
    reports::SortedTextList list;
    for (const QString& k : added) list.add(k);
    list.sort();

    // The same order by hand: stable, letter case ignored, the first of equal keys kept.
    QStringList expected = added;
    std::stable_sort(expected.begin(), expected.end(),
                     [&](const QString& a, const QString& b) { return folded(a).toLatin1() < folded(b).toLatin1(); });
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [&](const QString& a, const QString& b) { return folded(a) == folded(b); }),
                   expected.end());
    ASSERT_EQ(list.size(), expected.size());
    for (qsizetype i = 0; i < list.size(); ++i) ASSERT_EQ(list.key(i), expected[i]) << i;
}

// An archive in date order with a few keys that belong further up, read in order while the keys behind are given
// back: the ordered head and the later keys merge as a full sort would order them (equal keys: the first added
// stays, wherever it was added), and every key still to be read comes back whole.
TEST(SortedTextList, AnOrderedHeadTakesTheLaterKeysAndGivesBackWhatTheWalkPassed) {
    QStringList added;
    for (int i = 0; i < 120000; ++i)  // some 8 MB of keys: several blocks
        added << QStringLiteral("2024/%1 %2 veicolo%3").arg(i / 1000, 4, 10, QLatin1Char('0')).arg(i % 1000, 3, 10, QLatin1Char('0')).arg(QString(40, u'x'));
    added[500] = added[500].toUpper();  // still in order: letter case is ignored
    for (int i = 0; i < 3000; ++i) {
        const int at = (i * 7919) % 120000;
        // Before, equal to (in another case, so dropped) and after keys of the head, in no order.
        added << (i % 3 == 0 ? added[at].left(12) : i % 3 == 1 ? added[at].toLower() : added[at] + u'!');
    }
    reports::SortedTextList list;
    for (const QString& k : added) list.add(k);
    list.sort();

    QStringList expected = added;
    const auto folded = [](const QString& s) { return s.toLower().toLatin1(); };
    std::stable_sort(expected.begin(), expected.end(), [&](const QString& a, const QString& b) { return folded(a) < folded(b); });
    expected.erase(std::unique(expected.begin(), expected.end(),
                               [&](const QString& a, const QString& b) { return folded(a) == folded(b); }),
                   expected.end());
    ASSERT_EQ(list.size(), expected.size());
    QString key;
    for (qsizetype i = 0; i < list.size(); ++i) {
        list.passed(i);
        list.key(i, key);
        ASSERT_EQ(key, expected[i]) << i;
    }
}
