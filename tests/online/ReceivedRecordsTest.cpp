#include "online/OnlineCsvExport.h"
#include "online/ReceivedRecords.h"

#include "FileFault.h"
#include "OnlineLineBuilder.h"
#include "Printing.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using namespace online;
using support::OnlineLineBuilder;

namespace {

OnlineLineBuilder record(int id) {
    auto b = OnlineLineBuilder::workedExample();
    b.kindByte = 0x10;
    b.recordId = QByteArray::number(id).rightJustified(8, '0');
    return b;
}

// A record whose export the settings change: flags that clear its km, a driver past 9999.
QByteArray flagged(int id) {
    auto b = record(id);
    b.flags = 33;
    b.km = 2222;
    b.driver = 12345;
    return b.standardLine();
}

}  // namespace

// 1010-1012 went to VIREO.CSV through an export with the companion's settings (starting totals, km and driver kept),
// 1014 waits in rifoonline.dat: a record is received before when its id with its record is in either file, whatever
// the settings did to its CSV line; the same id with another record, or an id the files skip, is new within the ids
// they hold; below or past them, or a kind the export passes over once exported, the files cannot tell.
TEST(ReceivedRecords, ARecordIsKnownByItsIdAndTheRecordTheServiceGave) {
    support::TestServices t;
    auto other = record(1011);
    other.pulses = 7000;
    const QByteArray shortLine = record(1012).shortLine();
    t.tmp.write("rifoonline.dat", "header\r\n" + flagged(1010) + "\r\n" + record(1011).standardLine() + "\r\n" + shortLine +
                                      "\r\n" + record(1012).standardLine() + "\r\n");
    CsvExportOptions companion;
    companion.rules.startingTotals[1] = 500;
    companion.rules.clearBigDrivers = false;
    companion.rules.clearFlaggedKm = false;
    ASSERT_EQ(OnlineCsvExport(t.services).run(companion), 3);
    t.tmp.write("rifoonline.dat", record(1014).standardLine() + "\r\n");
    const QString replies = t.tmp.file("rifoonline.dat"), csv = t.tmp.file("VIREO.CSV");

    const struct {
        const char* name;
        QByteArray line;
        Received answer;
    } cases[] = {
        {"in VIREO.CSV, exported with other settings", flagged(1010), Received::Before},
        {"in VIREO.CSV", record(1011).standardLine(), Received::Before},
        {"in rifoonline.dat", record(1014).standardLine(), Received::Before},
        {"the same id with another record", other.standardLine(), Received::New},
        {"an id the files skip", record(1013).standardLine(), Received::New},
        {"below the ids the files hold", record(1009).standardLine(), Received::Unknown},
        {"past the ids the files hold", record(1015).standardLine(), Received::Unknown},
        {"a short line the export passed over", shortLine, Received::Unknown},
    };
    std::vector<QByteArray> lines;
    for (const auto& c : cases) lines.push_back(c.line);
    const auto got = receivedBefore(replies, csv, lines);
    ASSERT_TRUE(got.ok()) << got.error().detail.toStdString();
    for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(got.value()[i], cases[i].answer) << cases[i].name;

    // Neither file: nothing can be told. A file that cannot be read fails, never holds nothing.
    support::TestServices empty;
    const auto none = receivedBefore(empty.tmp.file("rifoonline.dat"), empty.tmp.file("VIREO.CSV"), lines);
    ASSERT_TRUE(none.ok());
    EXPECT_EQ(none.value(), std::vector<Received>(lines.size(), Received::Unknown));
    {
        const support::FileFault sector("VIREO.CSV", support::FileFault::Read, 100);
        const auto failed = receivedBefore(replies, csv, lines);
        ASSERT_FALSE(failed.ok());
        EXPECT_EQ(failed.error().fault, platform::Fault::ReadFailed);
    }
    const support::FileFault sector("rifoonline.dat", support::FileFault::Read, 10);
    EXPECT_FALSE(receivedBefore(replies, csv, lines).ok());
}
