// The RF desk reader's driver against the simulated maker's library, and the run-time loader against a real
// library file.
#include "cards/RfDeskReader.h"

#include "cards/LoadedRfDeskLibrary.h"

#include "SimRfDeskLibrary.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using cards::CardDesk;
using cards::RfDeskLibrary;
using cards::RfDeskReader;
using peers::SimRfDeskLibrary;

namespace {

// Data block b of the card holds 16 bytes of value b; the trailers hold 0xEE.
SimRfDeskLibrary::Card numberedCard() {
    SimRfDeskLibrary::Card c;
    // Block b starts at byte b * 16 of one flat array, so block 5 fills bytes 80 to 95 and block
    // 7, a trailer, bytes 112 to 127.
    for (int b = 0; b < 64; ++b) c.blocks.replace(b * 16, 16, QByteArray(16, b % 4 == 3 ? char(0xEE) : char(b)));
    return c;
}

QByteArray bytesOf(const cards::CardImage& image, int from, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + from), count);
}

// Both ends are included: dataBlocks(1, 63) drops 16 trailers from 63 numbers and leaves 47
// blocks.
QList<int> dataBlocks(int from, int to) {
    QList<int> out;
    for (int b = from; b <= to; ++b)
        if (b % 4 != 3) out.append(b);
    return out;
}

class RfDeskReaderTest : public ::testing::Test {
protected:
    void SetUp() override { services.clock.setScale(0.001); }

    // A reader over the simulated library; the library object stays reachable through `sim`.
    RfDeskReader& reader(std::unique_ptr<RfDeskLibrary> lib = nullptr) {
        // A test that passes its own library leaves sim as it was, so only tests using the default
        // may look through it.
        if (!lib) {
            auto owned = std::make_unique<SimRfDeskLibrary>();
            // The pointer has to be taken before the move below empties owned. The reader then
            // owns the library, and the next call of reader() replaces both the reader and sim.
            sim = owned.get();
            sim->readerPorts = {3};
            sim->card = numberedCard();
            lib = std::move(owned);
        }
        // Edition and kind go in as callbacks on the fixture, so a value that a test sets later is
        // what the reader gets when it next asks.
        m_reader = std::make_unique<RfDeskReader>(
            desk, std::move(lib),
            RfDeskReader::Env{services.tmp.folder(), services.clock, services.dialogs, services.log,
                              [this] { return edition; }, [this] { return kind; }, {}});
        return *m_reader;
    }
    // A reader whose library found the reader on COM3.
    RfDeskReader& openReader() {
        RfDeskReader& r = reader();
        EXPECT_TRUE(r.openRfDeskLibrary());
        // A successful search signals too, with a beep or a light. Dropping those lets each test
        // compare only the signals of its own calls.
        sim->signals_.clear();
        return r;
    }

    support::TestServices services;
    CardDesk desk;
    SimRfDeskLibrary* sim = nullptr;
    QString edition = QStringLiteral("Vireo");
    QString kind = QStringLiteral("VirDeskRF");
    // Declared last and so destroyed first, while the services, the desk and the strings its
    // callbacks read still exist.
    std::unique_ptr<RfDeskReader> m_reader;
};

TEST_F(RfDeskReaderTest, ReadsTheDataBlocksInOrderWithoutTrailers) {
    RfDeskReader& r = openReader();
    // The filler shows which bytes the read leaves alone.
    desk.readImage.bytes.fill(0x77);
    ASSERT_TRUE(r.readCard());
    // The image packs three data blocks per sector without the trailer, so sector s starts at 48 *
    // s. For s = 5, k = 1, image bytes 256 to 271 must hold card block 21.
    for (int s = 0; s < 16; ++s)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(bytesOf(desk.readImage, 48 * s + 16 * k, 16), QByteArray(16, char(4 * s + k))) << s << k;
    // The 16 sectors take 16 * 48 = 768 bytes. The 257 bytes behind them do not come from the card
    // and must keep the filler.
    EXPECT_EQ(bytesOf(desk.readImage, 768, 257), QByteArray(257, char(0x77)));
    EXPECT_EQ(sim->blocksRead, dataBlocks(0, 63));
    EXPECT_EQ(sim->signals_, QStringList({"light 3", "beep 10", "light 2"}));
}

TEST_F(RfDeskReaderTest, NoCardIsFiftySelectionsThenTheFailedLight) {
    RfDeskReader& r = openReader();
    // The card can be taken away only after openReader(), which makes the simulated library and
    // puts a card on it.
    sim->card.reset();
    EXPECT_FALSE(r.readCard());
    EXPECT_EQ(sim->requests, 50);
    EXPECT_EQ(sim->signals_, QStringList({"light 3", "light 1"}));
}

TEST_F(RfDeskReaderTest, ACardTakenAwayKeepsTheBlocksAlreadyRead) {
    RfDeskReader& r = openReader();
    sim->removeAfterBlocks = 3;
    desk.readImage.bytes.fill(0x77);
    EXPECT_FALSE(r.readCard());
    EXPECT_EQ(bytesOf(desk.readImage, 0, 48), numberedCard().blocks.left(48));
    // Three blocks are exactly sector 0, 48 bytes. The other 720 bytes of the 768-byte card area
    // must keep what they held before the read.
    EXPECT_EQ(bytesOf(desk.readImage, 48, 720), QByteArray(720, char(0x77)));
    // A failed block lights "done", as a good read does.
    EXPECT_EQ(sim->signals_, QStringList({"light 3", "light 2"}));
}

TEST_F(RfDeskReaderTest, WritesFromByte16AndCopiesEachGoodBlockIntoTheReadImage) {
    RfDeskReader& r = openReader();
    // The product wraps at 256 and, 7 being odd, repeats only after 256 bytes. Neighbouring blocks
    // therefore differ (byte 16 is 112, byte 32 is 224), and a block written one place off shows
    // up.
    for (int i = 0; i < cards::CardImage::kSize; ++i) desk.editImage[i] = static_cast<std::uint8_t>(i * 7);
    desk.readImage.bytes.fill(0);
    sim->failingBlocks = {9};
    EXPECT_FALSE(r.writeCard());
    EXPECT_EQ(sim->blocksWritten, QList<int>({1, 2, 4, 5, 6, 8}));
    EXPECT_EQ(bytesOf(desk.readImage, 16, 6 * 16), bytesOf(desk.editImage, 16, 6 * 16));
    // Block 9 is the one that failed. Seven data blocks come before it (0, 1, 2, 4, 5, 6, 8), so
    // its place is 7 * 16 = 112, and the read image must still hold zeros there.
    EXPECT_EQ(bytesOf(desk.readImage, 112, 16), QByteArray(16, '\0'));
    EXPECT_EQ(sim->signals_, QStringList({"light 3", "light 1"}));

    sim->failingBlocks.clear();
    sim->blocksWritten.clear();
    sim->signals_.clear();
    ASSERT_TRUE(r.writeCard());
    EXPECT_EQ(sim->blocksWritten, dataBlocks(1, 63));
    // The offset moves on only for data blocks, while the block number jumps over trailers: block
    // 2 comes from byte 32 and block 4 from byte 48.
    int offset = 16;
    for (int b : dataBlocks(1, 63)) {
        EXPECT_EQ(sim->card->block(b), bytesOf(desk.editImage, offset, 16)) << b;
        offset += 16;
    }
    // Block 0 keeps the card's own content, and the first 16 bytes of the edit image are not sent.
    EXPECT_EQ(sim->card->block(0), numberedCard().block(0));
    EXPECT_EQ(sim->card->block(7), QByteArray(16, char(0xEE)));
    EXPECT_EQ(bytesOf(desk.readImage, 16, 752), bytesOf(desk.editImage, 16, 752));
    EXPECT_EQ(sim->signals_, QStringList({"light 3", "light 2", "beep 10"}));
}

TEST_F(RfDeskReaderTest, TrailersAndCallsBeforeTheLibraryIsLoadedReachNothing) {
    // Plain reader() builds the driver without opening the library, which is the state that the
    // first three calls need.
    RfDeskReader& r = reader();
    std::uint8_t data[16];
    EXPECT_FALSE(r.beep(1));
    EXPECT_FALSE(r.selectCard());
    EXPECT_FALSE(r.readBlock(0, data));
    ASSERT_TRUE(r.openRfDeskLibrary());
    ASSERT_TRUE(r.selectCard());
    // Counting from zero here proves that a trailer is refused by the driver itself, before the
    // library is called, even with a card selected.
    sim->blockCalls = 0;
    for (int trailer : {3, 7, 63}) EXPECT_FALSE(r.readBlock(trailer, data)) << trailer;
    EXPECT_EQ(sim->blockCalls, 0);
    sim->signals_.clear();
    EXPECT_TRUE(r.beep(3));
    EXPECT_TRUE(r.beep(0));
    // Three signals in total for both calls: asking for no beeps is a success, not an error.
    EXPECT_EQ(sim->signals_, QStringList({"beep 10", "beep 10", "beep 10"}));
}

TEST_F(RfDeskReaderTest, SearchTriesTheKeptPortThenScansAndKeepsThePortFound) {
    struct Case {
        const char* name;
        QByteArray kept;           // virdeskRF.ser, empty: none
        std::set<int> readerPorts;
        bool found;
        QByteArray keptAfter;
        QList<int> opened;
        QStringList signals_;
    };
    QList<int> oneTo49;
    for (int p = 1; p <= 49; ++p) oneTo49.append(p);
    // The scan starts again at COM1 and does not skip the port already tried, so 3 appears twice:
    // 3, 1, 2, 3 and on to 12.
    const QList<int> stale = QList<int>({3}) + oneTo49.mid(0, 12);
    // A port that answers from the file is signalled by a beep, one found by the scan by a light.
    // The file is rewritten only after a successful scan, so the byte-order mark survives. Its
    // literal is split because "\xBF12" would be read as one long hex escape.
    const Case cases[] = {
        {"kept port answers", "12", {12}, true, "12", {12}, {"beep 10"}},
        {"kept port after a byte-order mark", "\xEF\xBB\xBF" "12\r", {12}, true, "\xEF\xBB\xBF" "12\r", {12}, {"beep 10"}},
        {"stale port, reader on COM12", "3", {12}, true, "12", stale, {"light 2"}},
        {"no file, reader on COM12", "", {12}, true, "12", oneTo49.mid(0, 12), {"light 2"}},
        {"no reader", "7", {}, false, "7", QList<int>({7}) + oneTo49, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The port kept by the case before must not become the starting point of this one.
        QFile::remove(services.tmp.file("virdeskRF.ser"));
        if (!c.kept.isEmpty()) services.tmp.write("virdeskRF.ser", c.kept);
        RfDeskReader& r = reader();
        sim->readerPorts = c.readerPorts;
        EXPECT_EQ(r.openRfDeskLibrary(), c.found);
        EXPECT_EQ(services.tmp.exists("virdeskRF.ser") ? services.tmp.read("virdeskRF.ser") : QByteArray(), c.keptAfter);
        EXPECT_EQ(sim->portsOpened, c.opened);
        EXPECT_EQ(sim->signals_, c.signals_);
        EXPECT_TRUE(services.dialogs.texts().isEmpty());
    }
    // The stale port was closed before the scan opened the others: every port opened but the last was closed.
    QFile::remove(services.tmp.file("virdeskRF.ser"));
    services.tmp.write("virdeskRF.ser", "3");
    RfDeskReader& r = reader();
    sim->readerPorts = {12};
    ASSERT_TRUE(r.openRfDeskLibrary());
    EXPECT_EQ(sim->closes, 5);  // COM3 (kept), then COM1 to COM4 of the scan; COM5 to COM11 do not exist
    EXPECT_EQ(r.port(), 12);
}

TEST_F(RfDeskReaderTest, AMissingLibraryOrEntryPointIsNamed) {
    struct Case {
        const char* name;
        bool present;
        std::set<RfDeskLibrary::Entry> missing;
        const char* edition;
        QStringList shown;
    };
    // Opening fails in every case, but a box is not always shown: the quiet edition hides the lost
    // library, and a missing rf_init_com is not named in any box.
    const Case cases[] = {
        {"no library", false, {}, "Vireo", {"VIRDESK RFID LIB not Found!"}},
        {"no library, quiet edition", false, {}, "ZUBOX KDX", {}},
        {"no rf_init_com", true, {RfDeskLibrary::InitCom}, "Vireo", {}},
        {"no rf_request", true, {RfDeskLibrary::Request}, "Vireo", {"function rf_request GetProcAddress failure!"}},
        {"no rf_anticoll", true, {RfDeskLibrary::Anticoll}, "Vireo", {"function rf_anticoll GetProcAddress failure!"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.dialogs.clear();
        edition = QString::fromLatin1(c.edition);
        RfDeskReader& r = reader();
        sim->libraryPresent = c.present;
        sim->missing = c.missing;
        EXPECT_FALSE(r.openRfDeskLibrary());
        // A library that is present but lacks one entry point counts as not loaded at all, and no
        // port may be tried with it.
        EXPECT_FALSE(r.isLoaded());
        EXPECT_TRUE(sim->portsOpened.isEmpty());
        EXPECT_EQ(services.dialogs.texts(), c.shown);
    }
}

TEST_F(RfDeskReaderTest, AnErrorInsideTheSearchIsNoReaderAndIsLogged) {
    RfDeskReader& r = reader();
    // The error must not leave openRfDeskLibrary(): the caller sees a plain false, the text goes
    // to the log and no port is kept.
    sim->throwAtInit = true;
    EXPECT_FALSE(r.openRfDeskLibrary());
    EXPECT_TRUE(services.tmp.read("VIREO.LOG").contains("port driver fault"));
    EXPECT_FALSE(services.tmp.exists("virdeskRF.ser"));
}

TEST_F(RfDeskReaderTest, TheLoaderRefusesALibraryFileByTheEntryPointItLacks) {
    struct Case {
        const char* name;
        QString path;
        QStringList shown;
    };
    const Case cases[] = {
        {"no file named", QString(), {"VIRDESK RFID LIB not Found!"}},
        {"missing file", services.tmp.file("libnothere.so"), {"VIRDESK RFID LIB not Found!"}},
        {"not a library", services.tmp.file("virdesk.def"), {"VIRDESK RFID LIB not Found!"}},
        {"old release", QStringLiteral(RFDESK_STUB_LIBRARY), {"function rf_anticoll GetProcAddress failure!"}},
    };
    // The cases above hold only paths, so it is enough that this file exists before the loop
    // starts.
    services.tmp.write("virdesk.def", QByteArray(989, 'x'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        services.dialogs.clear();
        RfDeskReader& r = reader(std::make_unique<cards::LoadedRfDeskLibrary>([path = c.path] { return path; }));
        EXPECT_FALSE(r.openRfDeskLibrary());
        EXPECT_EQ(services.dialogs.texts(), c.shown);
    }
}

}  // namespace
