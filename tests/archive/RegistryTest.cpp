// The registry lines, the grid's save and import rules, the registry and group files, and the text forms of
// the registry exchange.
#include "archive/DriverLine.h"
#include "archive/GroupList.h"
#include "archive/RegistryFile.h"
#include "archive/RegistryRows.h"
#include "archive/RegistrySync.h"
#include "archive/VehicleLine.h"

#include "platform/ChangeJournal.h"

#include "CrashPoint.h"
#include "Printing.h"
#include "FileFault.h"
#include "OtherWriter.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <QtCore/QDir>

using namespace archive;

namespace {

// A registry line from its fields, written out by hand so the test does not share the formatter.
QString line(const char* number, const QString& name, const QString& group, const char* tag, char counter = ' ',
             char mark = ' ') {
    return QLatin1String(number) + u',' + name.leftJustified(40, u' ') + u',' + group.leftJustified(50, u' ') + u',' +
           QLatin1String(tag) + u',' + QLatin1Char(counter) + u',' + QLatin1Char(mark);
}

}  // namespace

TEST(RegistryLine, ParsesFormatsAndReadsTheCounterType) {
    const QString van = line("0012", "VAN 12", "NORD", "0034", '3', 'X');
    ASSERT_EQ(van.size(), 105);
    const auto v = VehicleLine::parse(van);
    ASSERT_TRUE(v.ok());
    EXPECT_EQ(v.value().number, 12);
    EXPECT_EQ(v.value().name, QString("VAN 12").leftJustified(40));  // as stored, for the report columns
    EXPECT_EQ(v.value().trimmedGroup(), "NORD");
    EXPECT_EQ(v.value().tag, 34);
    EXPECT_TRUE(v.value().replaced());
    EXPECT_EQ(v.value().kmMillions(), 3);
    EXPECT_EQ(v.value().counter(), VehicleLine::Counter::Km);
    EXPECT_EQ(v.value().format(), van);

    struct Case { char code; VehicleLine::Counter counter; int millions; };
    for (const Case c : {Case{' ', VehicleLine::Counter::Km, 0}, Case{'*', VehicleLine::Counter::Hours, 0},
                         Case{'!', VehicleLine::Counter::TenthsOfHours, 0}, Case{'6', VehicleLine::Counter::Km, 6},
                         Case{'9', VehicleLine::Counter::Km, 0}}) {
        const auto p = VehicleLine::parse(line("0001", "A", "", "0001", c.code));
        ASSERT_TRUE(p.ok());
        EXPECT_EQ(p.value().counter(), c.counter) << c.code;
        EXPECT_EQ(p.value().kmMillions(), c.millions) << c.code;
    }

    // Over-long names and groups are cut, so the line keeps its 105 characters.
    DriverLine d;
    d.number = 7;
    d.name = QString(45, u'N');
    d.group = QString(60, u'G');
    d.tag = 7;
    EXPECT_EQ(d.format(), line("0007", QString(40, u'N'), QString(50, u'G'), "0007"));

    struct Bad { const char* name; QString text; };
    for (const Bad& b : {Bad{"104 characters", van.left(104)}, Bad{"number 0000", "0000" + van.mid(4)},
                         Bad{"letters", "12AB" + van.mid(4)}, Bad{"negative", "-012" + van.mid(4)}}) {
        EXPECT_FALSE(DriverLine::parse(b.text).ok()) << b.name;
    }
}

TEST(RegistryRows, SavePadsCutsLeavesOutAndWarnsOfActiveDuplicates) {
    QList<RegistryRow> rows = {
        {"7", "FURGONE", " NORD ", "7", "", ""},
        {"12", QString(45, u'N'), QString(55, u'G'), "", "*", "X"},
        {"12", "NUOVO", "SUD", "12", " ", " "},
        {"", "", "", "", "", ""},                  // blanked by "Cancella"
        {"10000", "TOO BIG", "", "abc", "", ""},   // "Nuovo" after 9999
        {"0012", "ANCORA", "", "12", "", ""},
    };
    const RegistrySavePlan plan = planRegistrySave(rows);
    EXPECT_EQ(plan.registryLines,
              QStringList({line("0007", "FURGONE", " NORD ", "0007"), line("0012", "ANCORA", "", "0012"),
                           line("0012", QString(40, u'N'), QString(50, u'G'), "0000", '*', 'X'),
                           line("0012", "NUOVO", "SUD", "0012")}));
    // Two active lines of 0012 ("ANCORA" and "NUOVO"); the replaced one does not count.
    EXPECT_EQ(plan.duplicates, QStringList({"0012"}));
    EXPECT_EQ(plan.legacyLines.first(), "0007 " + QString("FURGONE").leftJustified(40) + "NORD");
    EXPECT_EQ(plan.legacyLines.size(), 4);
    // The grid shows what was saved; the rows left out keep their place, the last one is made current.
    EXPECT_EQ(plan.rows[0].number, "0007");
    EXPECT_EQ(plan.rows[1].name.size(), 40);
    EXPECT_EQ(plan.rows[1].group.size(), 50);
    EXPECT_EQ(plan.rows[3].tag, "0");
    EXPECT_EQ(plan.rows[4].tag, "0");
    EXPECT_EQ(plan.lastInvalidRow, 4);

    // A replaced line next to the one in use saves without a warning.
    EXPECT_TRUE(planRegistrySave({{"12", "A", "", "", "", "X"}, {"12", "B", "", "", "", ""}}).duplicates.isEmpty());
}

TEST(RegistryRows, NewRowsAndCsvLines) {
    QList<RegistryRow> rows = {{}};
    EXPECT_EQ(addNewRow(rows), 0);
    EXPECT_EQ(rows[0].number, "0001");
    EXPECT_EQ(rows[0].tag, "0001");
    rows.append({"0120", "X", "", "0120", " ", " "});
    EXPECT_EQ(addNewRow(rows), 2);
    EXPECT_EQ(rows[2].number, "121");
    EXPECT_EQ(rows[2].tag, "121");

    struct Case { const char* text; std::optional<CsvRegistryEntry> entry; };
    const Case cases[] = {
        {"12;VAN 12;NORD\r\n", CsvRegistryEntry{12, "VAN 12", "NORD"}},
        {"12;;VAN 12", CsvRegistryEntry{12, "VAN 12", ""}},
        {";;7;AUTO;G1;extra", CsvRegistryEntry{7, "AUTO", "G1"}},
        {"Numero;Nome;Gruppo", std::nullopt},
        {"0;X", std::nullopt},
        {"10000;X", std::nullopt},
        {"12", std::nullopt},
        {"\n12;X", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parseCsvRegistryLine(QString::fromLatin1(c.text)), c.entry) << c.text;

    EXPECT_EQ(counterTypeItem("6"), 8);
    EXPECT_EQ(counterTypeItems()[counterTypeItem("6")], "6    Km+6.000.000");
    EXPECT_EQ(counterTypeItem("9"), 0);
    EXPECT_EQ(counterTypeCode(1), "*");
}

TEST(RegistryFile, LoadsSkipsReportsAndBacksUpWithoutOverwriting) {
    support::TestServices ts;
    const QString good = line("0003", "TRE", "G", "0003");
    const QString last = line("0001", "UNO", "G", "0001");
    const QByteArray original =
        (good + "\r\n" + good.left(104) + "\r\n" + "00AB" + good.mid(4) + "\r\n" + last).toLatin1();
    ts.tmp.write("AUTO.TXT", original);
    const RegistryFile file(ts.tmp.folder(), RegistryKind::Vehicles);
    const auto loaded = file.loadRows();
    ASSERT_EQ(loaded.rows.size(), 2);  // the last line has no line end and is still read
    EXPECT_EQ(loaded.rows[0], (RegistryRow{"0001", "UNO", "G", "0001", " ", " "}));
    EXPECT_EQ(loaded.rows[1].number, "0003");
    EXPECT_EQ(loaded.badLines, QStringList({"00AB" + good.mid(4)}));

    // A downloaded copy replaces the file only after the current file went to the backup folder; a second
    // backup in the same second gets its own name.
    ASSERT_TRUE(file.backup({good}, ts.clock).ok());
    ASSERT_TRUE(file.replace({last}, ts.clock).ok());
    EXPECT_EQ(ts.tmp.read("AUTO.TXT"), (last + "\r\n").toLatin1());
    const QStringList kept = QDir(ts.tmp.file("BKAuto")).entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(kept, QStringList({"BKAUTO13-12-2024_10_15_30.txt", "BKAUTO13-12-2024_10_15_30_2.txt"}));
    EXPECT_EQ(ts.tmp.read("BKAuto/BKAUTO13-12-2024_10_15_30.txt"), (good + "\r\n").toLatin1());
    EXPECT_EQ(ts.tmp.read("BKAuto/BKAUTO13-12-2024_10_15_30_2.txt"), original + "\r\n");
}

// The copy from the online service replaces the registry only under the writer lock: while another station's change
// holds it, the registry, its backups and its legacy list stay as they are.
TEST(RegistryFile, ADownloadedCopyWaitsForTheWriterLock) {
    support::TestServices ts;
    const QByteArray registry = (line("0001", "UNO", "G", "0001") + "\r\n").toLatin1();
    ts.tmp.write("auto.txt", registry);
    const RegistryFile file(ts.tmp.folder(), RegistryKind::Vehicles);
    support::OtherWriter other(ts.tmp.path());
    ASSERT_TRUE(other.hold());
    EXPECT_EQ(file.replace({line("0002", "DUE", "G", "0002")}, ts.clock).fault(), platform::Fault::Busy);
    EXPECT_EQ(file.save({}, {line("0002", "DUE", "G", "0002")}, {}, ts.clock).fault(), platform::Fault::Busy);
    EXPECT_EQ(ts.tmp.read("auto.txt"), registry);
    EXPECT_FALSE(ts.tmp.exists("BKAuto"));
    EXPECT_FALSE(ts.tmp.exists("automezzi.txt"));
}

// The registry and the older program's copy of it, killed at any point of a save: after the next start both are
// the old ones or both the new ones.
TEST(RegistryFile, ASaveKilledAtAnyPointLeavesBothFilesOldOrBothNew) {
    const QByteArray oldRegistry = (line("0001", "UNO", "G", "0001") + "\r\n").toLatin1();
    const QString old1 = line("0001", "UNO", "G", "0001");
    const QString fresh = line("0002", "DUE", "G", "0002");
    int old = 0, renewed = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        support::TestServices ts;
        ts.tmp.write("auto.txt", oldRegistry);
        ts.tmp.write("automezzi.txt", "old copy\r\n");
        const RegistryFile file(ts.tmp.folder(), RegistryKind::Vehicles);
        const auto run = support::runKilledAt(ts.tmp.path(), n, [&] { file.save({old1}, {fresh}, {}, ts.clock); });
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        platform::ChangeJournal::endLeftChanges(ts.tmp.path());
        EXPECT_EQ(ts.tmp.leftCopies(), QStringList{});
        if (ts.tmp.read("auto.txt") == oldRegistry) {
            ++old;
            EXPECT_EQ(ts.tmp.read("automezzi.txt"), "old copy\r\n");
        } else {
            ++renewed;
            EXPECT_EQ(ts.tmp.read("auto.txt"), (fresh + "\r\n").toLatin1());
            EXPECT_EQ(ts.tmp.read("automezzi.txt"), "0002 DUE" + QByteArray(37, ' ') + "G\r\n");
        }
    }
    EXPECT_GT(old, 2);
    EXPECT_GT(renewed, 1);
}

TEST(GroupList, LoadsSortedWithoutRepeatsAndSavesWithoutBlanks) {
    support::TestServices ts;
    ts.tmp.write("gruppi.txt", "NORD\r\nSUD\r\nNORD\r\n\r\nest\r\n");
    const GroupList groups = GroupList::vehicleGroups(ts.tmp.folder());
    EXPECT_EQ(groups.load().value(), QStringList({"est", "NORD", "SUD"}));
    const QStringList read = groups.load().value();
    // Another station adds a name and removes one meanwhile; the window removes that one too, renames one (the
    // same name moved, not a second beside it) and adds one: the save keeps every change, once. A name is its own
    // key: the one removed may have been renamed there, so its removal is told.
    ts.tmp.write("gruppi.txt", "NORD\r\nSUD\r\nOVEST\r\n");
    auto saved = groups.save(read, {"", "NORD", "SUD 2", "  ", "EST"});
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value().names, QStringList({"EST", "NORD", "OVEST", "SUD 2"}));
    EXPECT_EQ(saved.value().conflicts, QStringList({"est"}));
    EXPECT_EQ(ts.tmp.read("gruppi.txt"), QByteArray("EST\r\nNORD\r\nOVEST\r\nSUD 2\r\n"));
    // One name renamed here and there: the other station's name stands, told; nothing else to write, nothing
    // written (not even sorted).
    ts.tmp.write("gruppi.txt", "NORD 1\r\nEST\r\nOVEST\r\nSUD 2\r\n");
    saved = groups.save(saved.value().names, {"EST", "NORD 2", "OVEST", "SUD 2"});
    ASSERT_TRUE(saved.ok());
    EXPECT_EQ(saved.value().conflicts, QStringList({"NORD"}));
    EXPECT_EQ(ts.tmp.read("gruppi.txt"), QByteArray("NORD 1\r\nEST\r\nOVEST\r\nSUD 2\r\n"));
    EXPECT_FALSE(GroupList::driverGroups(ts.tmp.folder()).readNames().ok());
    EXPECT_TRUE(GroupList::driverGroups(ts.tmp.folder()).load().value().isEmpty());
    // A list that fails to read part-way is no shorter list: the editor would save it without the rest.
    const support::FileFault fault("gruppi.txt", support::FileFault::Read, 3);
    EXPECT_EQ(groups.load().fault(), platform::Fault::ReadFailed);
}

TEST(RegistrySync, TextFormsOfTheExchange) {
    // Names keep "&", "'" and "=": they travel escaped, so they cannot split the form fields.
    EXPECT_EQ(RegistrySync::encodeText({"A&B 'C'=D", "x+y#%*<>?" + QString(QChar(0xE8))}),
              "A%26B%20%27C%27%3DD%0D%0Ax%2By%23%25%2A%3C%3E?%E8%0D%0A");
    EXPECT_EQ(RegistrySync::decodeReply("000%0D%0AA+B%26%e8%00%zz%4"), QString::fromUtf8("000\r\nA B&è%00%zz%4"));
}
