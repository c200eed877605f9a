// The data card in the controller's format: the decoder alone, and the download with its closing sequence over
// the simulated RF desk reader, into a temporary working folder.
#include "cards/DataCardDownload.h"
#include "cards/DataCardRecord.h"

#include "platform/ChangeJournal.h"

#include "CardDeskFixture.h"
#include "CrashPoint.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

namespace {

using namespace cardtest;
using cards::datacard::decodeController;

// A data card of pumps 3 and 4 with meter constants 42.35 and 40, its data area from byte 48.
cards::CardImage dataCard(const QByteArray& data, int state = 2) {
    cards::CardImage image;
    setHeader(image, 45, 12, 7, 8);
    image[44] = std::uint8_t(state);
    image[42] = 3;
    image[43] = 4;
    image[46] = 42;
    image[47] = 40;
    image[765] = 35;
    std::copy(data.begin(), data.end(), image.bytes.begin() + 48);
    return image;
}

QStringList lines(const cards::CardImage& image) {
    QStringList out;
    for (const auto& l : decodeController(image, true).lines) out.append(l.line.format());
    return out;
}

const QByteArray kMarker = QByteArray::fromHex("FF05031A");
const QByteArray kRecord = QByteArray::fromHex("73AC108B1E2402");
const QByteArray kDriverRecord = QByteArray::fromHex("EA9103E80138884904");
const QByteArray kEnd = QByteArray::fromHex("FFFF");
const QString kLine = "0000,0300,123456,03,0100.00,14,28,20260305,000";

TEST(DataCardRecord, DecodesTheControllersEntries) {
    struct Case {
        const char* name;
        QByteArray data;
        QStringList expected;
    };
    const Case cases[] = {
        {"one record", kMarker + kRecord + kEnd, {kLine}},
        {"a record with driver, second pump", kMarker + kDriverRecord + kEnd,
         {"0260,0017,005000,04,0025.00,09,20,20260305,000"}},
        {"end first", kEnd + kMarker + kRecord, {}},
        {"before any marker", kRecord + kEnd, {"0000,0300,123456,03,0100.00,14,28,20000101,000"}},
        {"month byte 25", QByteArray::fromHex("FF051919") + kRecord + kEnd,
         {"0000,0300,123456,03,0100.00,14,28,20250505,000"}},
        {"minute code 15", kMarker + QByteArray::fromHex("77AC108B1E2402") + kEnd,
         {"0000,0300,123456,03,0100.00,14,60,20260305,000"}},
        {"C8 is a 7-byte record", kMarker + QByteArray::fromHex("C8AC108B1E2402") + kRecord + kEnd,
         {"0000,0300,123456,03,0100.00,25,04,20260305,000", kLine}},
        {"external total then two records", kMarker + QByteArray::fromHex("FE00108B") + kRecord + kRecord + kEnd,
         {kLine, "0000,0300,123456,99,0100.00,14,28,20260305,000", kLine}},
        {"external total then the end", kMarker + kRecord + QByteArray::fromHex("FE00108B") + kEnd, {kLine}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lines(dataCard(c.data)), c.expected);
    }
    // E8, EA, F8 and FA start 9-byte records: each is followed by the 7-byte record, read in step.
    for (const char* first : {"E8", "EA", "F8", "FA"}) {
        const QByteArray record = QByteArray::fromHex(first) + kDriverRecord.mid(1);
        EXPECT_EQ(lines(dataCard(kMarker + record + kRecord + kEnd)).size(), 2) << first;
    }
}

TEST(DataCardRecord, OnlyPumpsOneTo99LowerTheStockAndUnfitRecordsAreKeptApart) {
    cards::CardImage image = dataCard(kMarker + kRecord + QByteArray::fromHex("FE00108B") + kRecord + kEnd);
    auto decoded = decodeController(image, true);
    ASSERT_EQ(decoded.lines.size(), 3);
    EXPECT_TRUE(decoded.lines[1].lowersStock);
    EXPECT_EQ(decoded.lines[2].line.pump, 99);
    EXPECT_FALSE(decoded.lines[2].lowersStock);  // the external total's line
    image[42] = 0;
    decoded = decodeController(image, true);
    ASSERT_EQ(decoded.lines.size(), 3);
    EXPECT_FALSE(decoded.lines[0].lowersStock) << decoded.lines[0].line.format().toStdString();
    // Pump 100 would widen the archive line: such a record is kept apart with the others that do not fit.
    image[42] = 100;
    decoded = decodeController(image, true);
    EXPECT_FALSE(decoded.unfit.isEmpty());
    for (const auto& l : decoded.lines) EXPECT_EQ(l.line.format().size(), 46) << l.line.format().toStdString();
    // A meter constant of 0 for the pump: not stored, listed with its bytes.
    image = dataCard(kMarker + kRecord + kDriverRecord + kEnd);
    image[47] = 0;
    decoded = decodeController(image, true);
    ASSERT_EQ(decoded.lines.size(), 1);
    EXPECT_EQ(decoded.unfit, QStringList({"EA 91 03 E8 01 38 88 49 04"}));
    // Contactless cards end at byte 765; memory cards take their decimals from 1017-1018.
    image = dataCard(kMarker + kRecord + kEnd);
    image[765] = 0;
    image[1017] = 35;
    EXPECT_EQ(decodeController(image, false).lines.first().line.format(), kLine);
}

using DataCardDownloadTest = DataCardFixture;

TEST_F(DataCardDownloadTest, StoresTheRecordsLowersTheStockAndClearsTheCard) {
    services.tmp.write("vireo.sav", "old\r\n");
    present(dataCard(kMarker + kRecord + kEnd));
    download.downloadCardData();

    const QByteArray line = kLine.toLatin1() + "\r\n";
    EXPECT_EQ(file("vireo.ult"), line);
    EXPECT_EQ(file("vireo.sav"), "old\r\n" + line);
    EXPECT_EQ(file("VIREO.DAT"), line);
    EXPECT_EQ(stock.stock(pumps.tank(3)), 5000000 - 10000);
    EXPECT_TRUE(file("giacenze.txt").contains("049900.00"));
    EXPECT_EQ(cardByte(44), 0);
    EXPECT_EQ(file("VIREO.COD"), "4512");
    EXPECT_EQ(machineCode, "4512");
    EXPECT_EQ(file("nopc.txt"), "SCARICO DA CARTA");
    EXPECT_EQ(memo.value(memo.size() - 1), messages.text(240)) << memo.join("|").toStdString();
    EXPECT_EQ(services.dialogs.texts(), QStringList({messages.text(240)}));
    EXPECT_TRUE(file("ultimadig.txt").startsWith("0300,"));  // the last-km file rebuilt from VIREO.ULT
}

TEST_F(DataCardDownloadTest, AnEmptyCardIsStillClearedAndTheSummaryFollowsTheCustomerCode) {
    struct Case {
        const char* edition;
        int hi;
        int summaryLines;
    };
    for (const Case& c : {Case{"Vireo", 45, 5}, Case{"TARN TQ55", 45, 1}, Case{"Vireo", 85, 0}}) {
        SCOPED_TRACE(testing::Message() << c.edition << " " << c.hi);
        edition = QString::fromLatin1(c.edition);
        desk.templateCustomerHi = c.hi;
        cards::CardImage image = dataCard(kEnd + kMarker + kRecord);
        image[32] = std::uint8_t(c.hi);
        present(image);
        services.dialogs.clear();
        download.downloadCardData();
        EXPECT_EQ(memo.size(), c.summaryLines + 1);
        EXPECT_EQ(memo.last(), messages.text(240));
        EXPECT_EQ(file("vireo.ult"), "");
        EXPECT_EQ(cardByte(44), 0);
    }
}

// The reader refuses the clearing write: the records and the stock stay stored once, and the card downloaded again,
// by this program or another one on the folder, is only cleared.
TEST_F(DataCardDownloadTest, ACardNotSeenClearedIsOnlyClearedByItsNextDownload) {
    const QByteArray line = kLine.toLatin1() + "\r\n";
    present(dataCard(kMarker + kRecord + kEnd));
    rfLibrary->failingBlocks = {2};  // the block holding byte 44
    download.downloadCardData();
    EXPECT_EQ(file("vireo.sav"), line);
    EXPECT_EQ(cardByte(44), 2);
    EXPECT_EQ(stock.stock(pumps.tank(3)), 5000000 - 10000);
    ASSERT_EQ(services.dialogs.texts().size(), 1);
    EXPECT_TRUE(services.dialogs.texts()[0].startsWith("Errore nell'azzeramento dei dati.\n"));

    rfLibrary->failingBlocks.clear();
    services.dialogs.clear();
    tanks::TankStock otherStock(services.tmp.folder(), services.log);
    ASSERT_TRUE(otherStock.load().ok());
    cards::DataCardDownload other = downloadWith(otherStock);
    present(dataCard(kMarker + kRecord + kEnd));
    other.downloadCardData();
    EXPECT_EQ(file("vireo.sav"), line);
    EXPECT_EQ(file("VIREO.DAT"), line);
    EXPECT_EQ(file("vireo.ult"), line);
    EXPECT_EQ(otherStock.stock(pumps.tank(3)), 5000000 - 10000);
    EXPECT_TRUE(file("giacenze.txt").contains("049900.00"));
    EXPECT_EQ(cardByte(44), 0);
    EXPECT_EQ(services.dialogs.texts(), QStringList({messages.text(240)}));
    // Seen cleared, the card leaves the list: written again by its controller with the same bytes, it is stored.
    EXPECT_EQ(file("carte_da_azzerare.txt"), "");
}

// The card whose clear was not seen, shown again with nothing to download: cleared with the very records its line
// names, the card was cleared by that download, and the line goes; any other card keeps it.
TEST_F(DataCardDownloadTest, AnEmptyCardTakesOutOnlyTheLineOfItsOwnStoredRecords) {
    struct Case {
        const char* name;
        QByteArray data;
        int state;
        bool lineGoes;
    };
    const Case cases[] = {
        {"cleared", kMarker + kRecord + kEnd, 0, true},
        {"cleared with other records", kMarker + kDriverRecord + kEnd, 0, false},
        {"the controller's own empty state", kMarker + kRecord + kEnd, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(services.tmp.folder().find("carte_da_azzerare.txt"));
        present(dataCard(kMarker + kRecord + kEnd));
        rfLibrary->failingBlocks = {2};  // the block holding byte 44
        download.downloadCardData();
        rfLibrary->failingBlocks.clear();
        const QByteArray line = file("carte_da_azzerare.txt");
        ASSERT_TRUE(line.contains(",4512,0007,"));

        present(dataCard(c.data, c.state));
        memo.clear();
        download.downloadCardData();
        EXPECT_EQ(memo, QStringList({messages.text(246)}));
        EXPECT_EQ(file("carte_da_azzerare.txt"), c.lineGoes ? QByteArray() : line);
    }
}

TEST_F(DataCardDownloadTest, AnArchiveFileThatDoesNotOpenStopsBeforeAnythingChanges) {
    services.tmp.write("vireo.ult", "previous\r\n");
    QDir(services.tmp.path()).mkdir("VIREO.DAT");  // a file that cannot be opened for appending
    present(dataCard(kMarker + kRecord + kEnd));
    download.downloadCardData();
    EXPECT_EQ(file("vireo.ult"), "previous\r\n");
    EXPECT_EQ(cardByte(44), 2);
    EXPECT_EQ(stock.stock(pumps.tank(3)), 5000000);
}

TEST_F(DataCardDownloadTest, TheDownloadStateChoosesWhatHappens) {
    present(dataCard(kMarker + kRecord + kEnd, 4));
    download.downloadCardData();
    EXPECT_EQ(services.dialogs.texts(), QStringList({messages.text(244)}));
    EXPECT_TRUE(services.tmp.read("VIREO.LOG").contains(messages.text(245).toLatin1()));
    for (int state : {0, 1, 5, 7, 8, 12}) {
        memo.clear();
        present(dataCard(kMarker + kRecord + kEnd, state));
        download.downloadCardData();
        EXPECT_EQ(memo, QStringList({messages.text(246)})) << state;
    }
    EXPECT_FALSE(services.tmp.exists("vireo.ult"));
    EXPECT_EQ(cardByte(44), 12);

    // "Scarica Dati" on a customer code outside its ranges says so.
    services.dialogs.clear();
    desk.readImage[32] = 40;
    download.bitBtnScaricoDatiClick();
    EXPECT_EQ(services.dialogs.texts(), QStringList({messages.text(56)}));
}

}  // namespace

namespace {

TEST_F(DataCardDownloadTest, AMemoryCardIsDownloadedAndClearedThroughTheKit) {
    kind = "CHIPDRIVE";
    cards::CardImage image = dataCard(kMarker + kRecord + kEnd);
    image[765] = 0;
    image[1017] = 35;  // a memory card keeps its meter decimals here
    kit.memory = QByteArray(reinterpret_cast<const char*>(image.data()), 1022);
    ASSERT_TRUE(transfer.readCard());
    download.downloadCardData();
    EXPECT_EQ(file("vireo.ult"), kLine.toLatin1() + "\r\n");
    EXPECT_EQ(kit.memory[44], 0);
    EXPECT_EQ(kit.memory.left(32), QByteArray(reinterpret_cast<const char*>(image.data()), 32));
}

}  // namespace

namespace {
struct CardOffice : DataCardFixture {
    CardOffice() {
        withContactlessReader = false;
        SetUp();
    }
    void TestBody() override {}
    using DataCardFixture::download;
    using DataCardFixture::file;
    using DataCardFixture::present;
    using DataCardFixture::pumps;
    using DataCardFixture::rfLibrary;
    using DataCardFixture::services;
    using DataCardFixture::stock;
};
}  // namespace

// A kill at any file change of a card download, then a start and the card downloaded again as its controller then
// left it: every record once, the last-km file from them and the stock lowered once, whether or not the card was
// cleared. A card not cleared has gone on to a twin of its refuelling and one more, and its line in
// carte_da_azzerare.txt, there while the card holds stored records, marks what was stored: the twin and the new one
// are stored, the first not again. A card cleared is shown once with nothing to download (its line goes), then
// written again from its start with the twin and the new one: both are stored. The archive holds an equal refuelling
// of an earlier download of the card, which tells nothing of this one.
TEST(DataCardDownloadKill, AKillAtAnyPointThenAStartAndADownloadLeaveEveryRecordOnce) {
    const QByteArray line = kLine.toLatin1() + "\r\n";
    const QByteArray driverLine = "0260,0017,005000,04,0025.00,09,20,20260305,000\r\n";
    const QByteArray earlier = "old\r\n" + line;
    const QByteArray archive = earlier + line + line + driverLine;
    QTemporaryDir marks;
    int kills = 0, keptOnCard = 0;
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        CardOffice o;
        o.services.tmp.write("vireo.sav", earlier);
        o.present(dataCard(kMarker + kRecord + kEnd));
        const QString cleared = marks.filePath(QString::number(n));
        o.rfLibrary->afterWrite = [&cleared](int block) {
            if (block == 2) QFile(cleared).open(QIODevice::WriteOnly);  // the block of the download state
        };
        const auto run = support::runKilledAt(o.services.tmp.path(), n, [&o] { o.download.downloadCardData(); }, {"VIREO.LOG"});
        ASSERT_NE(run, support::CrashRun::Broken);
        if (run == support::CrashRun::Finished) break;
        ++kills;
        platform::ChangeJournal::endLeftChanges(o.services.tmp.path());
        ASSERT_TRUE(o.stock.load().ok());
        ASSERT_TRUE(o.stock.applyPending().ok());
        o.rfLibrary->afterWrite = nullptr;
        const bool wasCleared = QFile::exists(cleared);
        // Stored, and the card kept its records: the download again must recognise them, by the card's line.
        const bool stored = o.file("vireo.sav") == earlier + line;
        keptOnCard += !wasCleared && stored;
        if (wasCleared) {
            o.present(dataCard(kMarker + kRecord + kEnd, 0));
            o.download.downloadCardData();
            EXPECT_EQ(o.file("carte_da_azzerare.txt"), "");
            o.present(dataCard(kMarker + kRecord + kDriverRecord + kEnd));
        } else {
            EXPECT_EQ(o.file("carte_da_azzerare.txt").contains(",4512,0007,"), stored);
            o.present(dataCard(kMarker + kRecord + kRecord + kDriverRecord + kEnd));
        }
        o.download.downloadCardData();
        EXPECT_EQ(o.file("vireo.sav"), archive);
        EXPECT_EQ(o.file("ultimadig.txt"), "0017,005000\r\n0300,123456\r\n");
        EXPECT_EQ(o.stock.stock(o.pumps.tank(3)), 5000000 - 20000);
        EXPECT_EQ(o.stock.stock(o.pumps.tank(4)), -2500);
        EXPECT_TRUE(o.file("giacenze.txt").contains("049800.00"));
        EXPECT_EQ(o.file("carte_da_azzerare.txt"), "");
    }
    EXPECT_GT(kills, 5);
    EXPECT_GE(keptOnCard, 1);
}
