#include "reports/CollectionPass.h"

#include "ReportFixture.h"

#include "Printing.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace reports_test;
using reports::ReportArchive;

namespace {

// The vehicle, km and date of every record a single sub-report selected ("VVVV KKKKKK dd/mm/yyyy hh:mm").
QStringList selected(const ReportFixture& f) {
    QStringList out;
    if (f.seen.empty()) return out;
    for (qsizetype i = 0; i < f.seen[0].state.chronological.size(); ++i) {
        const QString d = reports::toString(f.seen[0].state.chronological.displayLine(i));
        out << d.mid(21, 4) + " " + d.mid(40, 6) + " " + d.left(16);
    }
    return out;
}

// One field of selected(), `length` characters from `from`, for every record in the list's order.
QStringList selectedFields(const ReportFixture& f, int from, int length) {
    QStringList out;
    for (const QString& s : selected(f)) out << s.mid(from, length);
    return out;
}

}  // namespace

TEST(CollectionPass, LineClassificationRepairsAndPrompts) {
    ReportFixture f;
    const QByteArray good = rec(1, 12, 100, 1, "0010.00", "09,00", "20240305");
    const QByteArray oldCentury = rec(1, 13, 100, 1, "0010.00", "09,00", "19050305");
    const QByteArray month21 = rec(1, 14, 100, 1, "0010.00", "09,00", "20242105").replace(34, 4, "2024");
    const QByteArray dashes = "--11" + rec(1, 15, 100, 1, "0010.00", "09,00", "20240305").mid(4);
    const QByteArray tooLong = good + "0";
    const QByteArray badPump = QByteArray(good).replace(17, 2, "-1");
    const QByteArray lastNoEnd = rec(1, 16, 100, 1, "0010.00", "09,00", "20240305");
    f.writeArchive("VIREO.SAV", {good, "", "  \t ", "*" + good.mid(1), oldCentury, month21, dashes, tooLong, badPump, lastNoEnd},
                   false);
    f.t.dialogs.answer(platform::Dialogs::Ok);      // too long: deleted
    f.t.dialogs.answer(platform::Dialogs::Cancel);  // pump -1: kept
    reports::ReportRequest r = marchRequest();
    r.fromDate = QDate(2000, 1, 1);
    ASSERT_TRUE(f.run(r).ran);

    // Only the damaged lines ask, with the line as read.
    ASSERT_EQ(f.t.dialogs.shown().size(), 2);
    EXPECT_EQ(f.t.dialogs.shown()[0].caption, "Errore nel formato del file");
    EXPECT_EQ(f.t.dialogs.shown()[0].buttons, platform::Dialogs::OkCancel);
    EXPECT_EQ(f.t.dialogs.shown()[0].text,
              "E' stato riscontrato un errore nel formato del filevireo.sav \nLa riga corrente verrà scartata: \n" +
                  QString::fromLatin1(tooLong) +
                  "\nPremere OK per cancellare automaticamente la riga danneggiata dall'archivio \noppure premere "
                  "Annulla per ignorare l'errore.");
    EXPECT_TRUE(f.t.dialogs.shown()[1].text.contains(QString::fromLatin1(badPump)));

    EXPECT_EQ(selected(f), QStringList({"0013 000100 05/03/2005 09:00", "0014 000100 05/01/2024 09:00",
                                        "0012 000100 05/03/2024 09:00", "0015 000100 05/03/2024 09:00",
                                        "0016 000100 05/03/2024 09:00"}));
    EXPECT_EQ(f.seen[0].state.chronological.displayLine(3)[30], '0');  // "--11" reads as driver 0000
    // Offsets are the lines' byte positions in the CR LF file.
    const QByteArray disk = f.t.tmp.read("VIREO.SAV");
    for (qsizetype i = 0; i < f.seen[0].state.chronological.size(); ++i) {
        const qint64 at = f.seen[0].state.chronological.offset(i);
        EXPECT_TRUE(at == 0 || disk[at - 1] == '\n') << at;
    }
    // The century is repaired in the file, the month only as read; OK marked the lines, Cancel left its line.
    QByteArray expected = good + "\r\n\r\n  \t \r\n*" + good.mid(1) + "\r\n" + QByteArray(oldCentury).replace(34, 2, "20") +
                          "\r\n" + month21 + "\r\n" + dashes + "\r\n*" + tooLong.mid(1) + "\r\n" + badPump + "\r\n" +
                          lastNoEnd;
    EXPECT_EQ(disk, expected);

    // A last line cut short is damaged.
    f.writeArchive("VIREO.SAV", {good, lastNoEnd.left(30)}, false);
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    f.run(r);
    EXPECT_EQ(f.t.dialogs.shown().size(), 1);
    EXPECT_EQ(selected(f), QStringList({"0012 000100 05/03/2024 09:00"}));

    // The last batch is never repaired on disk, and its records ignore the period.
    f.writeArchive("VIREO.ULT", {oldCentury});
    r.archive = ReportArchive::LastBatch;
    r.fromDate = QDate(2024, 3, 1);
    f.run(r);
    EXPECT_EQ(selected(f), QStringList({"0013 000100 05/03/2005 09:00"}));
    EXPECT_EQ(f.t.tmp.read("VIREO.ULT"), oldCentury + "\r\n");

    // A record-length line with a Windows-1252 sign in a field is damaged, and its box shows the sign.
    const QByteArray accented = QByteArray(good).replace(6, 1, "\x80");  // a euro sign in the vehicle
    f.writeArchive("VIREO.SAV", {good, accented}, false);
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    r.archive = ReportArchive::Cumulative;
    f.run(r);
    ASSERT_EQ(f.t.dialogs.shown().size(), 1);
    EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(QString::fromLatin1(good).replace(6, 1, QChar(0x20AC))));
    EXPECT_EQ(selected(f), QStringList({"0012 000100 05/03/2024 09:00"}));
}

// A record's fields are numbers also with blanks or a sign before their digits, and the decimal point is not
// checked: such a record is listed as it stands, among records of digits alone, in either order of the lists.
TEST(CollectionPass, FieldsThatAreNotDigitsAloneAreListedAsTheyStand) {
    const QByteArray digits = rec(1, 12, 100, 1, "0010.00", "09,00", "20240305", 130);
    const auto with = [&digits](int at, const char* text) { return QByteArray(digits).replace(at, int(qstrlen(text)), text); };
    const QList<QByteArray> records = {
        digits,          with(0, " 001"), with(0, "+001"), with(5, " 012"), with(10, " 00100"), with(17, " 1"),
        with(20, " 010"), with(25, " 0"),  with(24, "x"),   with(24, ","),   with(28, " 9"),     with(31, " 0"),
        with(31, "xx"),  with(43, " 30"),  digits,
    };
    for (const bool averages : {false, true}) {
        SCOPED_TRACE(averages);
        ReportFixture f;
        f.writeArchive("VIREO.SAV", records);
        reports::ReportRequest r = marchRequest();
        r.averages = averages;
        r.chronological = !averages;
        ASSERT_TRUE(f.run(r).ran);
        const reports::RecordList& list = averages ? f.seen[0].state.averages : f.seen[0].state.chronological;
        ASSERT_EQ(list.size(), records.size());
        QStringList expected, listed;
        for (qsizetype i = 0; i < records.size(); ++i) {
            // Code 130 is job 2; " 30" has no job.
            const QString job = records[i].endsWith(" 30") ? QStringLiteral("000") : QStringLiteral("002");
            expected << reports::toString(reports::makeDisplayLine(QString::fromLatin1(records[i]), job));
            listed << reports::toString(list.displayLine(i));
        }
        std::sort(expected.begin(), expected.end());
        std::sort(listed.begin(), listed.end());
        EXPECT_EQ(listed, expected);
    }
}

TEST(CollectionPass, PeriodBoundsAndPumpRange) {
    ReportFixture f;
    f.writeArchive("VIREO.SAV", {rec(0, 1, 1, 1, "0001.00", "07,59", "20240301"), rec(0, 2, 1, 1, "0001.00", "08,00", "20240301"),
                                 rec(0, 3, 1, 2, "0001.00", "18,00", "20240331"), rec(0, 4, 1, 1, "0001.00", "18,01", "20240331"),
                                 rec(0, 5, 1, 9, "0001.00", "12,00", "20240315")});
    struct Case {
        const char* name;
        std::function<void(reports::ReportRequest&)> set;
        QStringList vehicles;
    };
    const Case cases[] = {
        {"period 01/03 08:00 - 31/03 18:00", [](reports::ReportRequest&) {}, {"0002", "0005", "0003"}},
        {"start after end", [](reports::ReportRequest& r) { r.fromDate = QDate(2024, 4, 1); }, {}},
        {"pumps 01-02", [](reports::ReportRequest& r) { r.pumps = {"01", "02"}; }, {"0002", "0003"}},
        {"first pump empty: no pump test", [](reports::ReportRequest& r) { r.pumps = {"  ", "01"}; }, {"0002", "0005", "0003"}},
        {"last batch: no period", [](reports::ReportRequest& r) { r.archive = ReportArchive::LastBatch; },
         {"0001", "0002", "0005", "0003", "0004"}},
    };
    f.t.tmp.write("VIREO.ULT", f.t.tmp.read("VIREO.SAV"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports::ReportRequest r = marchRequest();
        c.set(r);
        f.run(r);
        EXPECT_EQ(selectedFields(f, 0, 4), c.vehicles);
    }
}

TEST(CollectionPass, RecordFilters) {
    ReportFixture f;
    f.vehicles = QStringList{registryLine(1, "", "NORD", ' ', ' '), registryLine(2, "", "SUD", ' ', 'X'),
                             registryLine(3, "", "NORD", ' ', 'X')};
    f.drivers = QStringList{registryLine(7, "", "TURNO A", ' ', ' ')};
    f.pumps.setProduct(2, 1);  // pump 2 dispenses Benzina, the others Gasolio
    f.writeArchive("VIREO.SAV", {rec(7, 1, 1, 1, "0001.00", "09,00", "20240305", 133),
                                 rec(8, 2, 1, 2, "0001.00", "09,00", "20240305", 5),
                                 rec(7, 3, 1, 1, "0001.00", "09,00", "20240305"),
                                 rec(8, 4, 1, 1, "0001.00", "09,00", "20240305", 133)});
    struct Case {
        const char* name;
        std::function<void(ReportFixture&, reports::ReportRequest&)> set;
        QStringList vehicles;
    };
    const Case cases[] = {
        {"no filter (X ticked)", [](ReportFixture&, reports::ReportRequest&) {}, {"0001", "0002", "0003", "0004"}},
        {"product Gasolio", [](ReportFixture&, reports::ReportRequest& r) { r.productIndex = 1; }, {"0001", "0003", "0004"}},
        {"product Benzina", [](ReportFixture&, reports::ReportRequest& r) { r.productIndex = 2; }, {"0002"}},
        {"vehicles 2 to 3", [](ReportFixture&, reports::ReportRequest& r) { r.vehicleFrom = "0002", r.vehicleTo = "0003"; },
         {"0002", "0003"}},
        {"vehicles 5 to empty", [](ReportFixture&, reports::ReportRequest& r) { r.vehicleFrom = "0005"; }, {}},
        {"driver 8", [](ReportFixture&, reports::ReportRequest& r) { r.driver = "0008"; }, {"0002", "0004"}},
        {"group NORD; unknown vehicle left out",
         [](ReportFixture&, reports::ReportRequest& r) {
             r.groupItems = QStringList{"", "<Cicla tutti i gruppi>", "NORD"};
             r.groupIndex = 2;
         },
         {"0001", "0003"}},
        {"driver group",
         [](ReportFixture&, reports::ReportRequest& r) { r.driverGroupSelected = true, r.driverGroup = "TURNO A"; },
         {"0001", "0003"}},
        {"X unticked: marked vehicles out, unknown in", [](ReportFixture&, reports::ReportRequest& r) { r.xFilter = false; },
         {"0001", "0004"}},
        {"register, X unticked: all",
         [](ReportFixture& f, reports::ReportRequest& r) { f.settings.registroSpagna = "SI", r.xFilter = false; },
         {"0001", "0002", "0003", "0004"}},
        {"register, X ticked: marked and unknown only",
         [](ReportFixture& f, reports::ReportRequest&) { f.settings.registroSpagna = "SI"; }, {"0002", "0003", "0004"}},
        {"job 5: code 133 in, code 005 out", [](ReportFixture&, reports::ReportRequest& r) { r.job = "005"; },
         {"0001", "0004"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        f.settings.registroSpagna = "NO";
        reports::ReportRequest r = marchRequest();
        c.set(f, r);
        f.run(r);
        EXPECT_EQ(selectedFields(f, 0, 4), c.vehicles);
    }
    // Jobs as the lists hold them: code 133 is job 5.
    f.run(marchRequest());
    EXPECT_EQ(f.seen[0].chronological[0].mid(67, 3), "005");
}

// The registry is asked once for each vehicle and driver: its answer must hold for every record of that vehicle
// or driver, whichever record came first.
TEST(CollectionPass, ARegistryFilterHoldsForEveryRecordOfAVehicleOrDriver) {
    ReportFixture f;
    f.vehicles = QStringList{registryLine(1, "", "NORD", ' ', ' '), registryLine(2, "", "SUD", ' ', 'X'),
                             registryLine(3, "", "NORD", ' ', ' ')};
    // Driver 3 is unknown.
    f.drivers = QStringList{registryLine(1, "", "TURNO A", ' ', ' '), registryLine(2, "", "TURNO B", ' ', ' ')};
    // Each vehicle and driver more than once, the ones left out both first and later; drivers and vehicles share
    // numbers, with other answers.
    f.writeArchive("VIREO.SAV", {rec(2, 2, 1, 1, "0001.00", "09,00", "20240305"), rec(1, 1, 2, 1, "0001.00", "09,00", "20240305"),
                                 rec(2, 1, 3, 1, "0001.00", "09,00", "20240305"), rec(1, 2, 4, 1, "0001.00", "09,00", "20240305"),
                                 rec(3, 3, 5, 1, "0001.00", "09,00", "20240305"), rec(1, 3, 6, 1, "0001.00", "09,00", "20240305")});
    struct Case {
        const char* name;
        std::function<void(reports::ReportRequest&)> set;
        QStringList kms;
    };
    const Case cases[] = {
        {"group NORD",
         [](reports::ReportRequest& r) {
             r.groupItems = QStringList{"", "<Cicla tutti i gruppi>", "NORD"};
             r.groupIndex = 2;
         },
         {"000002", "000003", "000005", "000006"}},
        {"driver group TURNO A", [](reports::ReportRequest& r) { r.driverGroupSelected = true, r.driverGroup = "TURNO A"; },
         {"000002", "000004", "000006"}},
        {"X unticked: vehicle 2 out", [](reports::ReportRequest& r) { r.xFilter = false; },
         {"000002", "000003", "000005", "000006"}},
        {"group NORD and driver group TURNO A",
         [](reports::ReportRequest& r) {
             r.groupItems = QStringList{"", "<Cicla tutti i gruppi>", "NORD"};
             r.groupIndex = 2;
             r.driverGroupSelected = true, r.driverGroup = "TURNO A";
         },
         {"000002", "000006"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports::ReportRequest r = marchRequest();
        c.set(r);
        f.run(r);
        QStringList kms = selectedFields(f, 5, 6);
        kms.sort();
        EXPECT_EQ(kms, c.kms);
    }
}

TEST(CollectionPass, BaselineReadingBeforeThePeriod) {
    ReportFixture f;
    f.writeArchive("VIREO.SAV", {rec(0, 12, 1000, 1, "0001.00", "09,00", "20240210"),
                                 rec(0, 12, 2000, 1, "0001.00", "09,00", "20240220"),
                                 rec(0, 12, 2100, 1, "0001.00", "10,00", "20240220"),
                                 rec(0, 12, 900, 1, "0001.00", "09,00", "20240205"),
                                 rec(0, 12, 3000, 1, "0001.00", "07,00", "20240301")});
    for (const bool full : {false, true}) {
        SCOPED_TRACE(full);
        f.settings.fullPeriod = full;
        f.run(marchRequest());
        const auto& s = f.seen[0].state;
        EXPECT_EQ(s.vehicleLastKm[12], full ? 2000 : 3000);
        EXPECT_EQ(s.vehicleBaselineDate[12], full ? 20240220 : 20240301);
        EXPECT_EQ(s.vehicleBaselineDate[13], reports::SubReportState::kNoBaseline);
    }
}

// An archive big enough to be read in two halves side by side: what each half finds is the report's as if read in
// one, and what asks or writes comes in file order: damaged lines' boxes, century repairs, readings before the
// period (the last in the file counts, whatever its date), the exported and the corrected records.
TEST(CollectionPass, ABigArchiveReadsInTwoHalvesAsInOne) {
    const int n = int(reports::CollectionPass::kSplitFrom / 48) + 1000;  // CR LF lines of 48 bytes
    QList<QByteArray> lines;
    std::vector<bool> selectedLine;
    for (int i = 0; i < n; ++i) {
        const QByteArray time = QString::asprintf("%02d,%02d", 8 + i % 10, i % 60).toLatin1();
        const QByteArray date = QString::asprintf("202403%02d", 1 + int(qint64(i) * 31 / n)).toLatin1();
        lines << rec(i % 97 + 1, i % 5000, i, 1 + i % 8, "0010.00", time.constData(), date.constData());
        selectedLine.push_back(true);
    }
    const auto special = [&](int at, const QByteArray& line, bool selected) {
        lines[at] = line;
        selectedLine[size_t(at)] = selected;
    };
    const int oldFirst = 5, oldSecond = n - 7, damagedOk = 9, damagedCancel = n - 9, damagedLast = n - 4;
    special(oldFirst, rec(1, 4000, 1, 1, "0010.00", "09,00", "19050305"), false);  // repaired: before the period
    special(oldSecond, rec(1, 4001, 1, 1, "0010.00", "09,00", "19050305"), false);
    special(damagedOk, lines[damagedOk] + "0", false);
    special(damagedCancel, QByteArray(lines[damagedCancel]).replace(17, 2, "AB"), false);
    special(damagedLast, lines[damagedLast] + "0", false);
    special(20, rec(1, 7000, 111, 1, "0010.00", "09,00", "20240210"), false);
    special(n - 20, rec(1, 7000, 222, 1, "0010.00", "09,00", "20240205"), false);  // older, later in the file
    special(30, rec(1, 7001, 333, 1, "0010.00", "09,00", "20240201"), false);
    special(n - 30, rec(1, 9999, 5, 77, "0010.00", "09,00", "20240331"), true);  // the one pump 77, the top vehicle
    special(40, QByteArray(lines[40]).replace(0, 4, " 001"), true);             // keys kept as text
    special(n - 40, QByteArray(lines[n - 40]).replace(0, 4, " 001"), true);
    // The two long lines are a byte longer than the rest.
    const auto offsetOf = [&](int i) { return qint64(i) * 48 + (i > damagedOk ? 1 : 0) + (i > damagedLast ? 1 : 0); };
    std::vector<qint64> offsets, expectedOffsets;
    QByteArray exported;
    int selectedCount = 0;
    for (int i = 0; i < n; ++i) {
        if (!selectedLine[size_t(i)]) continue;
        expectedOffsets.push_back(offsetOf(i));
        exported += lines[i] + "\r\n";
        ++selectedCount;
    }

    struct Case {
        const char* name;
        bool exporting, correcting;
    };
    for (const Case& c : {Case{"report", false, false}, Case{"export", true, false}, Case{"litres correction", false, true}}) {
        SCOPED_TRACE(c.name);
        ReportFixture f;
        f.writeArchive("VIREO.SAV", lines);
        ASSERT_GE(f.t.tmp.read("VIREO.SAV").size(), reports::CollectionPass::kSplitFrom);
        reports::ReportRequest r = marchRequest();
        if (c.exporting) r.exportFile = f.t.tmp.file("out.vir");
        if (c.correcting) f.report.litresCorrection = {true, 2, 1, "-50 %"};
        f.t.dialogs.answer(platform::Dialogs::Ok);
        f.t.dialogs.answer(platform::Dialogs::Cancel);
        f.t.dialogs.answer(platform::Dialogs::Ok);
        f.t.dialogs.answer(platform::Dialogs::No);  // export: the archive stays as it is
        const auto out = f.run(r);
        ASSERT_EQ(f.seen.size(), 1u);

        // The damaged lines ask in file order; the century is repaired in both halves, OK marks in both.
        ASSERT_GE(f.t.dialogs.shown().size(), 3);
        EXPECT_TRUE(f.t.dialogs.shown()[0].text.contains(QString::fromLatin1(lines[damagedOk])));
        EXPECT_TRUE(f.t.dialogs.shown()[1].text.contains(QString::fromLatin1(lines[damagedCancel])));
        EXPECT_TRUE(f.t.dialogs.shown()[2].text.contains(QString::fromLatin1(lines[damagedLast])));
        const QByteArray disk = f.t.tmp.read("VIREO.SAV");
        const auto diskLine = [&disk, &offsetOf](int i) {
            const qint64 at = offsetOf(i);
            return disk.mid(at, disk.indexOf('\r', at) - at);
        };
        EXPECT_EQ(diskLine(oldFirst), QByteArray(lines[oldFirst]).replace(34, 2, "20"));
        EXPECT_EQ(diskLine(oldSecond), QByteArray(lines[oldSecond]).replace(34, 2, "20"));
        EXPECT_EQ(diskLine(damagedOk), "*" + lines[damagedOk].mid(1));
        EXPECT_EQ(diskLine(damagedCancel), lines[damagedCancel]);
        EXPECT_EQ(diskLine(damagedLast), "*" + lines[damagedLast].mid(1));

        // Every record of both halves, once, in the list's order.
        const SubReportSeen& seen = f.seen[0];
        EXPECT_TRUE(std::is_sorted(seen.chronological.begin(), seen.chronological.end()));
        offsets.clear();
        for (const QByteArray& text : seen.chronological) offsets.push_back(text.mid(text.lastIndexOf('*') + 1).toLongLong());
        std::sort(offsets.begin(), offsets.end());
        EXPECT_EQ(offsets, expectedOffsets);
        EXPECT_EQ(seen.state.vehicleLastKm[7000], 222);
        EXPECT_EQ(seen.state.vehicleBaselineDate[7000], 20240205);
        EXPECT_EQ(seen.state.vehicleLastKm[7001], 333);
        EXPECT_EQ(seen.state.vehicleBaselineDate[4001], 20050305);
        EXPECT_TRUE(seen.pumpSeen[77]);
        EXPECT_EQ(seen.highestVehicle, 9999);

        if (c.exporting) {
            const QByteArray file = f.t.tmp.read("out.vir");
            EXPECT_EQ(file.size(), exported.size());
            EXPECT_TRUE(file == exported);  // not printed: four megabytes
        }
        if (c.correcting) {
            EXPECT_TRUE(out.correctedArchiveComplete);
            EXPECT_EQ(f.t.tmp.read("tmp/newsav.txt").count(",0005.00,"), selectedCount);
        }
    }
}

TEST(CollectionPass, LitresCorrectionWritesTheCorrectedArchive) {
    ReportFixture f;
    const QByteArray inside = rec(1, 12, 100, 1, "0105.00", "09,00", "20240305");
    const QByteArray filtered = rec(2, 13, 100, 1, "0105.00", "09,00", "20240306");
    const QByteArray outside = rec(1, 12, 100, 1, "0105.00", "09,00", "20240205");
    const QByteArray month21 = rec(1, 12, 100, 1, "0021.00", "09,00", "20242105").replace(34, 4, "2023");
    const QByteArray big = rec(1, 12, 100, 1, "9990.00", "09,00", "20240307");
    f.writeArchive("VIREO.SAV", {inside, filtered, outside, "short", "*deleted", month21, big});
    f.report.litresCorrection = {true, 105, 100, "-4.76 %"};
    reports::ReportRequest r = marchRequest();
    r.driver = "0001";
    f.t.dialogs.answer(platform::Dialogs::Cancel);  // the damaged line is kept, in newsav.txt too
    const auto out = f.run(r);
    EXPECT_EQ(f.t.tmp.read("tmp/newsav.txt"), QByteArray(inside).replace(20, 7, "0100.00") + "\r\n" +
                                                  QByteArray(filtered).replace(20, 7, "0100.00") + "\r\n" + outside +
                                                  "\r\nshort\r\n" + QByteArray(month21).replace(38, 1, "0") + "\r\n" +
                                                  QByteArray(big).replace(20, 7, "9514.29") + "\r\n");
    EXPECT_EQ(reports::toString(f.seen[0].state.chronological.displayLine(0)).mid(51, 7), "0100.00");

    // 9990.00 / 0.99 does not fit four digits: refused, reported, kept as it was.
    f.report.litresCorrection = {true, 99, 100, "+1 %"};
    f.t.dialogs.answer(platform::Dialogs::Cancel);
    const auto refused = f.run(r);
    EXPECT_EQ(refused.correctionsRefused, 1);
    EXPECT_FALSE(refused.correctedArchiveComplete);
    EXPECT_TRUE(out.correctedArchiveComplete);
    EXPECT_TRUE(f.t.tmp.read("tmp/newsav.txt").endsWith(big + "\r\n"));
    EXPECT_TRUE(f.t.dialogs.shown().last().text.contains("10000"));

    struct Case {
        int whole, hundredths;
        qint64 reported, real;  // the divisor is reported / real
        std::optional<QString> field;
    };
    // Rounded once, half away from zero, from the exact quotient: 10.01 / 2 is 5.005, not the 5.00499... of binary,
    // and 10.05 x 1.1 / 2.2 is 5.025, whatever R / T is in binary.
    for (const Case& c : {Case{105, 0, 105, 100, "0100.00"}, Case{100, 0, 105, 100, "0095.24"},
                          Case{0, 1, 1, 1, "0000.01"}, Case{10, 1, 2, 1, "0005.01"}, Case{0, 1, 2, 1, "0000.01"},
                          Case{20, 9, 2, 1, "0010.05"}, Case{10, 5, 22, 11, "0005.03"},
                          Case{9999, 99, 999999, 1000000, std::nullopt}, Case{9999, 99, 1, 1, "9999.99"},
                          Case{9999, 99, 9999, 10000, std::nullopt}, Case{10, 0, 0, 1, std::nullopt},
                          Case{10, 0, -1, 1, std::nullopt}}) {
        SCOPED_TRACE(c.whole);
        archive::LitresCorrectionState correction;
        correction.reported = c.reported;
        correction.real = c.real;
        EXPECT_EQ(reports::correctedLitresField(c.whole, c.hundredths, correction), c.field);
    }
}

TEST(CollectionPass, LitresCorrectionTakesEachLineOnceWhateverTheCycles) {
    ReportFixture f;
    f.vehicles = QStringList{registryLine(1, "Furgone", "ALFA"), registryLine(2, "Camion", "BETA")};
    const QByteArray alfa = rec(1, 1, 100, 1, "0100.00", "09,00", "20240305");
    const QByteArray beta = rec(1, 2, 100, 2, "0080.00", "09,00", "20240306");
    const QByteArray unknown = rec(1, 9, 100, 3, "0040.00", "09,00", "20240307");  // in no group
    const QByteArray pump0 = rec(1, 1, 100, 0, "0020.00", "09,00", "20240308");
    const QByteArray before = rec(1, 1, 100, 1, "0100.00", "09,00", "20240205");
    // Marked by the collection pass, found damaged by the chronological one (its reading) and kept: it stays as it
    // stands, in no sub-report's correction, dashes and litres alike.
    const QByteArray badReading = "----" + rec(1, 1, 100, 1, "0050.00", "09,30", "20240305").mid(4).replace(6, 6, "00X100");
    f.writeArchive("VIREO.SAV", {alfa, badReading, beta, before, unknown, "short", pump0});
    const auto corrected = [](QByteArray line) { return line.replace(20, 7, QByteArray::number(line.mid(20, 7).toDouble() / 1.25, 'f', 2).rightJustified(7, '0')); };

    struct Case {
        const char* name;
        bool everyPump, groupCycle;
        int subReports;
        bool pump0Corrected;  // a pump cycle starts at pump 1: pump 0 is in none of its sub-reports
    };
    for (const Case& c : {Case{"pump cycle", true, false, 3, false}, Case{"group cycle", false, true, 2, true},
                          Case{"both", true, true, 6, false}}) {
        SCOPED_TRACE(c.name);
        f.report.litresCorrection = {true, 125, 100, "-20.00 %"};
        reports::ReportRequest r = marchRequest();
        r.everyPump = c.everyPump;
        r.groupCycle = c.groupCycle;
        r.groupItems = QStringList{"", "<Cicla tutti i gruppi>", "ALFA", "BETA"};
        r.groupIndex = c.groupCycle ? 1 : -1;  // no group chosen: every vehicle
        // The damaged lines are kept: the short one in every sub-report, the bad reading where pump 1 and ALFA are.
        for (int i = 0; i < c.subReports + 1; ++i) f.t.dialogs.answer(platform::Dialogs::Cancel);
        const auto out = f.runStandard(r);
        ASSERT_EQ(f.seen.size(), size_t(c.subReports));
        EXPECT_EQ(f.t.dialogs.shown().size(), c.subReports + 1);
        EXPECT_TRUE(out.correctedArchiveComplete);
        EXPECT_EQ(f.t.tmp.read("tmp/newsav.txt"), corrected(alfa) + "\r\n" + badReading + "\r\n" + corrected(beta) +
                                                      "\r\n" + before + "\r\n" +
                                                      corrected(unknown) + "\r\nshort\r\n" +
                                                      (c.pump0Corrected ? corrected(pump0) : pump0) + "\r\n");
        EXPECT_EQ(out.correctedBytes, f.t.tmp.read("tmp/newsav.txt").size());
        EXPECT_EQ(out.correctedFrom.size, f.t.tmp.read("VIREO.SAV").size());
    }
}
