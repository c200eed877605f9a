// The card desk's reader as the whole program sets it up: the sector key set by hand in the settings file reaches
// the contactless desk reader through the reader library the program is linked with; and what the desk's windows
// write onto the card on that reader.
#include "DeskReaderSim.h"
#include "FileFault.h"
#include "RunningProgram.h"
#include "WindowLayout.h"

#include "app/AppContext.h"
#include "app/windows/Windows.h"
#include "cards/CardBytes.h"
#include "cards/CardImage.h"
#include "tanks/TFormTerminal.h"
#include "tanks/TableGrid.h"

#include <QtCore/QSet>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QRadioButton>
#include <QtWidgets/QTableWidget>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <optional>
#include <vector>

#include <QtCore/QDir>

#include <cstdlib>
#include <unistd.h>

namespace {

// The reader library takes its USB setting once, at the first call of the process, and one process may run every
// test of this program: each test's simulated reader serves this one address, set before any test runs, and
// while no test has a reader there the library finds none.
const QString& readerSocket() {
    static const QString path = QDir::temp().filePath(QStringLiteral("rflink-app-tests-%1.sock").arg(::getpid()));
    return path;
}
[[maybe_unused]] const bool g_readerSet = [] {
    setenv("RFLINK01_USB", ("socket:" + readerSocket()).toLocal8Bit().constData(), 1);
    return true;
}();

// A contactless desk reader with a blank card, at the tests' reader address.
struct DeskReader : peers::DeskReaderSim {
    DeskReader() : peers::DeskReaderSim(Card::blank(QByteArray::fromHex("DEADBEEF")), readerSocket()) {}
};

}  // namespace

TEST(CardDesk, SectorKeySetByHandReachesTheReaderAndIsNeverWrittenBack) {
    DeskReader sim;
    support::RunningProgram p;
    p.start("ChiaveSettoreRF=A0A1A2A3A4A5\r\n");
    EXPECT_TRUE(p.ctx.rfLinkReader().isPresent());
    EXPECT_TRUE(p.ctx.rfLinkReader().loadReaderKey());
    EXPECT_EQ(sim.loadedKey(), QByteArray::fromHex("A0A1A2A3A4A5"));

    // Without the key the cards' transport key is used, and saving the settings does not add it.
    p.t.tmp.write(QStringLiteral("winvirfree.ini"), "[Data]\r\n");
    ASSERT_TRUE(p.ctx.settings().load(p.t.tmp.folder()).ok());
    EXPECT_TRUE(p.ctx.rfLinkReader().loadReaderKey());
    EXPECT_EQ(sim.loadedKey(), QByteArray(6, char(0xFF)));
    ASSERT_TRUE(p.ctx.settings().save().ok());
    EXPECT_FALSE(p.t.tmp.read(QStringLiteral("winvirfree.ini")).contains("ChiaveSettoreRF"));
}

TEST(CardDesk, ReaderLibraryFileAndCardPinSetByHandAreTheOnesUsedAndNeverWrittenBack) {
    support::RunningProgram p;
    p.start("LibreriaLettoreRF=" RFDESK_STUB_LIBRARY "\r\nPinCartaMemoria=1a2b\r\n");
    // The file named is loaded: an old release of the library is refused by the entry point it lacks.
    p.t.dialogs.clear();
    EXPECT_FALSE(p.ctx.rfDeskReader().openRfDeskLibrary());
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({"function rf_anticoll GetProcAddress failure!"}));
    EXPECT_EQ(p.ctx.settings().pinCartaMemoria, "1a2b");
    ASSERT_TRUE(p.ctx.settings().save().ok());
    const QByteArray ini = p.t.tmp.read(QStringLiteral("winvirfree.ini"));
    EXPECT_TRUE(ini.contains("PinCartaMemoria=1a2b"));  // the line set by hand stays as it was
    EXPECT_EQ(ini.count("PinCartaMemoria"), 1);

    // Without the setting no library is looked for.
    p.t.tmp.write(QStringLiteral("winvirfree.ini"), "[Data]\r\n");
    ASSERT_TRUE(p.ctx.settings().load(p.t.tmp.folder()).ok());
    ASSERT_TRUE(p.ctx.settings().save().ok());
    EXPECT_FALSE(p.t.tmp.read(QStringLiteral("winvirfree.ini")).contains("PinCartaMemoria"));
    EXPECT_FALSE(p.t.tmp.read(QStringLiteral("winvirfree.ini")).contains("LibreriaLettoreRF"));
    EXPECT_EQ(p.ctx.settings().pinCartaMemoria, "b7e4");
}

TEST(CardDesk, TheTemplateButtonsLoadAndSaveVirdeskDef) {
    support::RunningProgram p;
    p.start();
    p.t.dialogs.clear();
    p.click("ButtonCarica");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({"Errore nel caricamento."}));

    QByteArray stored(989, char(0x21));
    stored[0] = char(45);
    stored[1] = char(12);
    stored[4] = char(9);
    p.t.tmp.write("virdesk.def", stored);
    p.t.dialogs.clear();
    p.click("ButtonCarica");
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty());
    const cards::CardImage& edited = p.ctx.cardDesk().editImage;
    EXPECT_EQ(edited.customerCode(), 4512);
    EXPECT_EQ(edited.kind(), 1);  // outside the customer codes 5000-8999 a template is a vehicle card
    EXPECT_TRUE(edited.headerCheckMatches());

    // Saved back as parameters once the user agrees: the edited image as it now stands.
    p.t.dialogs.answer(platform::Dialogs::Ok);
    p.click("ButtonSalva");
    EXPECT_EQ(p.t.dialogs.texts().last(), p.ctx.messages().text(86));
    QByteArray expected = stored;
    expected[4] = char(1);
    expected[6] = char(edited.headerCheck());
    expected[988] = 'A';  // the editor marks the card for a reader of byte-addressed cards (none chosen yet)
    EXPECT_EQ(p.t.tmp.read("virdesk.def"), expected);
}

namespace {

// Image byte i of a 1K card lies in data block i % 48 / 16 of sector i / 48.
int cardOffset(int imageByte) { return (4 * (imageByte / 48) + imageByte % 48 / 16) * 16 + imageByte % 16; }

// The card of UID `uid` on the simulated contactless reader, which the program's reader library reaches, and the
// desk reader kind that names it.
void onContactlessDesk(DeskReader& sim, support::RunningProgram& p, const cards::CardImage& image,
                       const QByteArray& uid = QByteArray::fromHex("A1B2C3D4")) {
    peers::DeskReaderSim::Card card = peers::DeskReaderSim::Card::blank(uid);
    for (int i = 16; i < 768; ++i) card.blocks[cardOffset(i)] = char(image[i]);
    sim.setCard(card);
    p.t.tmp.write("virdesk.ser", "VirDeskCL");
}

// A vehicle card of customer 4512 written by a contactless desk: vehicle 17, limit 100.00 litres.
cards::CardImage vehicleCard() {
    cards::CardImage image;
    const QByteArray header = QByteArray::fromHex("2D0C0003010000");
    std::copy(header.begin(), header.end(), image.bytes.begin() + 32);
    image[55] = 0;
    image[56] = 17;
    image[49] = 1;  // limit: pair 49-50 whole litres, 51 hundredths
    image[767] = 'A';
    image[38] = image.headerCheck();
    return image;
}

}  // namespace

TEST(CardDesk, OpensReadsAVehicleCardWritesItsNewLimitAndReadsItBack) {
    const cards::CardImage image = vehicleCard();
    DeskReader sim;
    support::RunningProgram p;
    onContactlessDesk(sim, p, image);
    // The template is the same customer's card: with its identity and check right it enables writing.
    p.t.tmp.write("virdesk.def", QByteArray(reinterpret_cast<const char*>(image.data() + 32), 989));
    p.t.clock.setScale(0.01);
    p.start();
    p.t.dialogs.clear();
    p.click("SpeedButtonVirdesk");
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(p.find("PanelVirdesk")->isVisibleTo(&p.main()));
    EXPECT_EQ(p.find<QAbstractButton>("ButtonScriviCarta")->text(), p.ctx.messages().text(47));
    EXPECT_EQ(p.find<QLineEdit>("MaskEditLimitaRead")->text(), "0100.00");

    auto* limit = p.find<QLineEdit>("MaskEditLimitaWrite");
    limit->setFocus();
    limit->selectAll();
    QTest::keyClicks(limit, "012050");
    ASSERT_EQ(p.ctx.cardDesk().editImage[50], 20) << limit->displayText().toStdString();
    p.click("ButtonScriviCarta");
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();

    const auto after = sim.card();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->blocks.mid(cardOffset(48), 4), QByteArray::fromHex("00011432"));  // 49-51: 1, 20, 50
    EXPECT_EQ(after->blocks[cardOffset(767)], 'A');
    // The vehicle number as its field shows it.
    EXPECT_TRUE(p.t.tmp.read("limita.txt").endsWith("   17,0120.50\r\n")) << p.t.tmp.read("limita.txt").toStdString();
    EXPECT_TRUE(p.t.tmp.read("VIREO.LOG").contains("Aggiorna limitazione automezzo: 17 litri:0120.50"));

    p.click("ButtonLeggiCarta");
    EXPECT_EQ(p.find<QLineEdit>("MaskEditLimitaRead")->text(), "0120.50");
}

TEST(CardDesk, ABlankCardReadIsToldAsACardOfUnknownKind) {
    const cards::CardImage image = vehicleCard();
    DeskReader sim;
    support::RunningProgram p;
    onContactlessDesk(sim, p, image);
    p.t.clock.setScale(0.01);
    p.start();
    p.click("SpeedButtonVirdesk");
    sim.setCard(peers::DeskReaderSim::Card::blank(QByteArray::fromHex("0BADCAFE")));
    p.t.dialogs.clear();
    p.click("ButtonLeggiCarta");
    ASSERT_EQ(p.t.dialogs.shown().size(), 1) << p.t.dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(p.t.dialogs.shown()[0].text.contains("sconosciuto (0)")) << p.t.dialogs.texts()[0].toStdString();
    for (const char* page : {"PanelAutomezzi", "PanelAutisti", "PanelScaricoDati", "PanelProg800"})
        EXPECT_FALSE(p.find(page)->isVisibleTo(&p.main())) << page;

    // A known card read afterwards says nothing.
    onContactlessDesk(sim, p, image);
    p.t.dialogs.clear();
    p.click("ButtonLeggiCarta");
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
    EXPECT_TRUE(p.find("PanelAutomezzi")->isVisibleTo(&p.main()));
}

// The argument VIRDESKTOP (any letter case) opens the card desk as the main window is shown, with the card on the
// reader read into the editor; without it the desk stays closed.
TEST(CardDesk, TheVirdesktopArgumentOpensTheDeskOnTheCardOfTheReaderAtStart) {
    DeskReader sim;
    for (const char* argument : {"", "virdesktop"}) {
        SCOPED_TRACE(argument);
        const bool opens = *argument != '\0';
        support::RunningProgram p;
        onContactlessDesk(sim, p, vehicleCard());
        p.setArgument(QString::fromLatin1(argument));
        p.t.clock.setScale(0.01);
        p.start();
        p.t.dialogs.clear();
        p.main().show();
        EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
        EXPECT_EQ(p.find("PanelVirdesk")->isVisibleTo(&p.main()), opens);
        EXPECT_EQ(p.find<QLineEdit>("MaskEditLimitaRead")->text(), opens ? "0100.00" : "");
        EXPECT_FALSE(p.t.end.requested());
        EXPECT_FALSE(p.t.tmp.exists("VIREO.ULT"));  // the desk alone: nothing downloaded
    }
}

namespace {

// The image bytes in which two copies of a card's blocks differ, as "byte: before>after".
QStringList changedImageBytes(const QByteArray& before, const QByteArray& after) {
    QStringList changed;
    for (int i = 0; i < 768; ++i) {
        const int at = cardOffset(i);
        if (before[at] != after[at])
            changed << QString::asprintf("%d: %02X>%02X", i, unsigned(quint8(before[at])), unsigned(quint8(after[at])));
    }
    return changed;
}

// A card of customer `hi` x 100 + 12 whose bytes from 39 on are a pattern full of values above 99, which no
// field of another kind could show and store back whole.
cards::CardImage patternCard(int hi, int kind) {
    cards::CardImage image;
    for (int i = 39; i < 767; ++i) image[i] = std::uint8_t(i * 37 + 11);
    const QByteArray header = QByteArray::fromHex("000C0003000000");
    std::copy(header.begin(), header.end(), image.bytes.begin() + 32);
    image[32] = std::uint8_t(hi);
    image[36] = std::uint8_t(kind);
    return image;
}

void putHex(cards::CardImage& image, int at, const char* hex) {
    const QByteArray b = QByteArray::fromHex(hex);
    std::copy(b.begin(), b.end(), image.bytes.begin() + at);
}

// The marker and check bytes a card written by a contactless desk carries.
cards::CardImage sealed(cards::CardImage image) {
    image[38] = image.headerCheck();
    image[767] = 'A';
    if (image.kind() == 9) {
        image[256] = image[32];
        image[257] = image[33];
        image[496] = 'A';
        image[497] = image.programAreaCheck();
    }
    return image;
}

}  // namespace

// Read, shown and written back unchanged, a card of any kind stays as it was, byte for byte: a field stores back
// only over the bytes of its own card kind, and a value its field cannot show whole is not cut.
TEST(CardDesk, EveryKindOfCardWrittenBackUnchangedStaysAsItWas) {
    struct Case {
        const char* name;
        cards::CardImage card;
    };
    std::vector<Case> cases;
    {
        // Real vehicle fields, with a hundredths byte, a product and a consumption their masks cannot show whole.
        cards::CardImage c = patternCard(45, 1);
        putHex(c, 37, "08" "00" "0C2238" "0500" "0100" "7B" "0050" "0114" "96" "C8" "07" "03" "0011" "01" "0C22"
                      "00" "FF");
        cases.push_back({"vehicle", sealed(c)});
    }
    {
        // A driver card carrying pass-device values; no farthest position, so nothing is looked up.
        cards::CardImage c = patternCard(45, 5);
        c[37] = 0x40;
        putHex(c, 55, "0049");
        putHex(c, 58, "2B15");
        c[60] = 0;
        std::fill(c.bytes.begin() + 172, c.bytes.begin() + 180, 0);
        cases.push_back({"driver with pass-device values", sealed(c)});
    }
    {
        cards::CardImage c = patternCard(45, 9);
        putHex(c, 258, "075F050305" "01");
        c[60] = 0;
        cases.push_back({"programming", sealed(c)});
    }
    {
        // Three refuellings of pumps 3 and 4, 42.35 and 40.00 pulses a litre, waiting to be downloaded.
        cards::CardImage c = patternCard(45, 8);
        putHex(c, 39, "03051A" "0304" "02" "00" "2A" "28");
        putHex(c, 48, "FF05031A" "73AC108B1E2402" "7AB00FA01E2508" "E9C10BB81E26128105" "FFFF");
        c[765] = 35, c[766] = 0;
        cases.push_back({"data card", sealed(c)});
    }
    {
        cards::CardImage c = patternCard(45, 7);
        putHex(c, 42, "03" "00" "0A");
        putHex(c, 48, "970305" "0E1E" "05" "002710" "170306" "0F00" "0C" "FF3A98" "0000000000FFFFFFFF");
        cases.push_back({"KeMate3 card, kind 7", sealed(c)});
    }
    {
        cards::CardImage c = patternCard(45, 8);
        c[44] = 9;
        c[145] = 2;
        cases.push_back({"KeMate totals card", sealed(c)});
    }
    {
        cards::CardImage c = patternCard(95, 8);
        putHex(c, 44, "02" "00" "28" "03" "FF05031A" "73AC01F4" "FFFF");
        cases.push_back({"900-series data card", sealed(c)});
    }
    {
        cards::CardImage c = patternCard(45, 10);
        c[751] = c[752] = 0;
        cases.push_back({"calibration table", sealed(c)});
    }

    DeskReader sim;
    std::atomic<int> writes = 0;
    sim.setCardObserver([&writes](const peers::DeskReaderSim::Card&) { ++writes; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        onContactlessDesk(sim, p, c.card);
        p.t.tmp.write("virdesk.def", QByteArray(reinterpret_cast<const char*>(vehicleCard().data() + 32), 989));
        p.t.clock.setScale(0.01);
        p.start();
        const QByteArray before = sim.card()->blocks;
        p.t.dialogs.clear();
        p.click("SpeedButtonVirdesk");
        writes = 0;
        p.click("ButtonScriviCarta");
        EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
        EXPECT_GT(writes, 0);
        EXPECT_EQ(changedImageBytes(before, sim.card()->blocks), QStringList());
    }
    sim.setCardObserver(nullptr);
}

namespace {

// A data card of customer 4512 (or `customer`), card 7 (or `number`), from pumps 3 and 4 (42.35 and 40 pulses a
// litre), holding the refuellings `records` of 5 March 2026.
cards::CardImage dataCard(const QByteArray& records, int customer = 4512, int number = 7) {
    cards::CardImage image;
    image[32] = std::uint8_t(customer / 100);
    image[33] = std::uint8_t(customer % 100);
    image[34] = std::uint8_t(number / 100);
    image[35] = std::uint8_t(number % 100);
    image[36] = 8;
    image[38] = image.headerCheck();
    image[42] = 3;
    image[43] = 4;
    image[44] = 2;
    image[46] = 42;
    image[47] = 40;
    image[765] = 35;
    image[767] = 'A';
    const QByteArray data = QByteArray::fromHex("FF05031A") + records + QByteArray::fromHex("FFFF");
    std::copy(data.begin(), data.end(), image.bytes.begin() + 48);
    return image;
}

// 14:28, vehicle 300, km 123456, 100.00 litres on pump 3.
const QByteArray kRefuelling = QByteArray::fromHex("73AC108B1E2402");
const QByteArray kRefuellingLine = "0000,0300,123456,03,0100.00,14,28,20260305,000\r\n";
// 15:40, vehicle 300, km 123500, 60.00 litres on pump 3.
const QByteArray kSecondRefuelling = QByteArray::fromHex("7D2C09ED1E26C2");
const QByteArray kSecondLine = "0000,0300,123500,03,0060.00,15,40,20260305,000\r\n";

// A KeMate3 card of vehicle tags (download state 10) of the same customer and pump, holding the fills `fills`.
cards::CardImage keMate3Card(const QByteArray& fills) {
    cards::CardImage image = dataCard({});
    image[44] = 10;
    const QByteArray data = fills + QByteArray::fromHex("0000000000FFFFFFFF");  // the end record
    std::copy(data.begin(), data.end(), image.bytes.begin() + 48);
    return image;
}

// 10:20 on 5 March 2023, tag 12, 100.00 litres; the same a minute later.
const QByteArray kFill = QByteArray::fromHex("1703050A140C002710");
const QByteArray kFillLine = "0000,0012,000000,03,0100.00,10,20,20230305,000\r\n";
const QByteArray kLaterFill = QByteArray::fromHex("1703050A150C002710");
const QByteArray kLaterFillLine = "0000,0012,000000,03,0100.00,10,21,20230305,000\r\n";

// The desk on the data card, with the template of its customer.
void onDataCardDesk(DeskReader& sim, support::RunningProgram& p, const cards::CardImage& image) {
    onContactlessDesk(sim, p, image);
    p.t.tmp.write("virdesk.def", QByteArray::fromHex("2D0C") + QByteArray(987, '\0'));
    p.t.clock.setScale(0.01);
    p.start();
}

// The download of the data card `image`, on the desk that `p` opens on it, with its clearing write refused by the
// reader: the stock of the tank of pump 3 before it (`earlier`: before a download of the same records that saw its
// card cleared, as a card the controller then wrote again as it was). The dialogs hold what that download told.
qint64 downloadRefusingTheClear(DeskReader& sim, support::RunningProgram& p, const cards::CardImage& image,
                                bool earlier = false) {
    onDataCardDesk(sim, p, image);
    const qint64 before = p.ctx.tankStock().stock(p.ctx.pumps().tank(3));
    if (earlier) {
        p.click("SpeedButtonScaricoDaCarta");
        EXPECT_EQ(sim.card()->blocks[cardOffset(44)], 0);
        onContactlessDesk(sim, p, image);
    }
    sim.setReply(0x91, peers::DeskReaderSim::kFailure, {});  // every block write
    p.t.dialogs.clear();
    p.click("SpeedButtonScaricoDaCarta");
    sim.clearReply(0x91);
    EXPECT_EQ(sim.card()->blocks[cardOffset(44)], image[44]);
    return before;
}

}  // namespace

TEST(CardDesk, TheDataCardButtonDownloadsADataCardIntoTheArchiveAndClearsIt) {
    DeskReader sim;
    support::RunningProgram p;
    onDataCardDesk(sim, p, dataCard(kRefuelling));
    const QByteArray card = sim.card()->blocks;
    const qint64 before = p.ctx.tankStock().stock(p.ctx.pumps().tank(3));
    p.t.dialogs.clear();
    p.click("SpeedButtonScaricoDaCarta");

    EXPECT_EQ(p.t.tmp.read("VIREO.ULT"), kRefuellingLine);
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kRefuellingLine);
    EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), kRefuellingLine);
    EXPECT_EQ(p.t.tmp.read("VIREO.COD"), "4512");
    EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before - 10000);
    // The closing write clears the download state and the card state, and nothing else.
    EXPECT_EQ(changedImageBytes(card, sim.card()->blocks), QStringList({"44: 02>00", "60: FF>00"}));
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({p.ctx.messages().text(240)}));
}

namespace {

// A card of customer 4512 as a contactless desk wrote it, from vehicleCard() with the changes `change` makes.
template <class Change>
cards::CardImage cardOf(Change change) {
    cards::CardImage image = vehicleCard();
    change(image);
    return sealed(image);
}

// The desk opened on `image`, with writing enabled by a template of the same customer, by a program started with
// the settings lines `settings`.
void openDeskOn(DeskReader& sim, support::RunningProgram& p, const cards::CardImage& image,
                const QByteArray& settings = {}) {
    onContactlessDesk(sim, p, image);
    p.t.tmp.write("virdesk.def", QByteArray(reinterpret_cast<const char*>(image.data() + 32), 989));
    p.t.clock.setScale(0.01);
    p.start(settings);
    p.click("SpeedButtonVirdesk");
    ASSERT_EQ(p.find<QAbstractButton>("ButtonScriviCarta")->text(), p.ctx.messages().text(47));
}

QByteArray onCard(const DeskReader& sim, int from, int count) {
    const QByteArray blocks = sim.card()->blocks;
    QByteArray out;
    for (int i = from; i < from + count; ++i) out += blocks[cardOffset(i)];
    return out;
}

}  // namespace

// Random codes on a programming card whose codes are digits only (customer 6012: 10,000 codes): 99 codes drawn
// freely would share one in about two rounds of five, so 40 rounds show a shared code every time. Each driver's
// code is its own, never "0000", and "Scrivi TAG" puts exactly the codes shown on the card.
TEST(CardDesk, RandomDriverCodesAreEachDriversOwnOnTheCardWritten) {
    DeskReader sim;
    support::RunningProgram p;
    openDeskOn(sim, p, cardOf([](cards::CardImage& c) {
                   c[32] = 60;
                   c[36] = 9;
               }));
    ASSERT_TRUE(p.find("PanelProg800")->isVisibleTo(&p.main()));
    auto* grid = p.find<QTableWidget>("StringGrid800Autisti");
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE(round);
        p.t.dialogs.clear();
        p.t.dialogs.answer(platform::Dialogs::Ok);
        p.click("ButtonGeneraCodici");
        QSet<QString> codes;
        QByteArray shown;
        for (int row = 0; row < 99; ++row) {
            const QString code = grid->item(row, 1)->text();
            EXPECT_NE(code, "0000") << "driver " << row + 1;
            codes.insert(code);
            shown += QByteArray::fromHex(code.toLatin1());
        }
        ASSERT_EQ(codes.size(), 99);
        p.click("ButtonScriviCarta");
        EXPECT_EQ(p.t.dialogs.texts(), QStringList{p.ctx.messages().text(109)});
        EXPECT_EQ(onCard(sim, 272, 198), shown);
    }
}

// "ScritturaContinua" from card 9998, vehicle 9998: the next card is 9999, and the series ends there, told;
// the numbers never start again at 0001.
TEST(CardDesk, ASeriesOfCardsEndsAt9999) {
    DeskReader sim;
    support::RunningProgram p;
    openDeskOn(sim, p, cardOf([](cards::CardImage& c) {
                   c[34] = c[55] = 99;
                   c[35] = c[56] = 98;
               }));
    const auto shownNumbers = [&p] {
        return p.find<QLineEdit>("MaskEditNumeroCartaWrite")->text() + "/" +
               p.find<QLineEdit>("MaskEditNumeroAutomezzoWrite")->text().trimmed();
    };
    p.t.dialogs.clear();
    p.click("ButtonScriviContinua");
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
    EXPECT_EQ(shownNumbers(), "9999/9999");

    p.click("ButtonScriviContinua");
    EXPECT_EQ(onCard(sim, 34, 2) + onCard(sim, 55, 2), QByteArray::fromHex("63636363"));
    EXPECT_EQ(p.t.dialogs.texts(),
              QStringList{"Serie terminata: 9999 e' il numero piu' alto di carta e di automezzo o autista. "
                          "La carta successiva non e' stata preparata."});
    EXPECT_EQ(shownNumbers(), "9999/9999");
    EXPECT_EQ(p.ctx.cardDesk().editImage.cardNumber(), 9999);
    EXPECT_EQ(p.ctx.cardDesk().editImage.holderNumber(), 9999);
}

// A table card on the desk opened at start: a table generated for a vertical tank of the default sizes (its first
// centimetre holds less than a litre) goes onto the card whole, over the card's old table.
TEST(CardDesk, AGeneratedTableGoesOntoTheTableCardWhole) {
    const cards::CardImage image = cardOf([](cards::CardImage& c) {
        c[36] = 10;
        for (int b = 272; b < 372; ++b) c[b] = 30;  // the old table: 30 litres a centimetre to 100 cm
    });
    DeskReader sim;
    support::RunningProgram p;
    onContactlessDesk(sim, p, image);
    p.t.tmp.write("virdesk.def", QByteArray(reinterpret_cast<const char*>(image.data() + 32), 989));
    p.setArgument(QStringLiteral("VIRDESKTOP"));
    p.t.clock.setScale(0.01);
    p.start();
    p.main().show();
    TFormTerminal* terminal = p.ctx.windows().formTerminal;
    ASSERT_TRUE(terminal && terminal->isVisible());
    ASSERT_EQ(terminal->windowTitle(), p.ctx.messages().text(1463));
    const auto click = [terminal](const char* name) { support::control<QAbstractButton>(*terminal, name)->click(); };
    click("ButtonZusCreaDaDimensioni");
    support::control<QWidget>(*terminal, "RadioGroupTipoCisterna")
        ->findChildren<QRadioButton*>()
        .value(1)
        ->click();
    click("ButtonZusGeneraDaDim");
    p.t.dialogs.clear();
    click("ButtonZusSalvaSuTag");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList{"Tabella salvata"});

    const tanks::TableGrid& grid = terminal->tableGrid();
    ASSERT_EQ(grid.litres(1), 0);
    ASSERT_GT(grid.litres(350), 9000);
    QByteArray rises;
    for (int r = 1; r <= 480; ++r) rises += char(r <= 350 ? grid.litres(r) - grid.litres(r - 1) : 0);
    EXPECT_EQ(onCard(sim, 272, 4), QByteArray::fromHex("00020405"));
    EXPECT_EQ(onCard(sim, 272, 480), rises);
    terminal->hide();
}

// The card not seen cleared, whether the reader refused the clearing write or the card took it and left before it
// was read again: its refuelling is in the archive and the stock once, and stays so when the user downloads the
// card again as it then stands. Its line in carte_da_azzerare.txt stays until the card is seen cleared: by the
// download again, or by that download finding the card cleared already (a factory card under the template's code).
TEST(CardDesk, ADataCardNotSeenClearedHasItsRefuellingStoredOnceThroughTheDownloadAgain) {
    struct Case {
        const char* name;
        bool refused;
        int againTold;  // the message the download again ends with
        int customer;
    };
    DeskReader sim;
    for (const Case& c : {Case{"the reader refuses the clearing write", true, 240, 4512},
                          Case{"the card leaves the field before the re-read", false, 55, 4512},
                          Case{"a factory card leaves the field before the re-read", false, 55, 9999}}) {
        SCOPED_TRACE(c.name);
        const cards::CardImage image = dataCard(kRefuelling, c.customer);
        support::RunningProgram p;
        sim.clearLog();
        onDataCardDesk(sim, p, image);
        const qint64 before = p.ctx.tankStock().stock(p.ctx.pumps().tank(3));
        std::mutex lastMutex;
        std::optional<peers::DeskReaderSim::Card> last;  // the card as the last write left it
        sim.setCardObserver([&](const peers::DeskReaderSim::Card& card) {
            const std::lock_guard lock(lastMutex);
            last = card;
        });
        if (c.refused) sim.setReply(0x91, peers::DeskReaderSim::kFailure, {});  // every block write
        else sim.takeCardAwayAfterWriting(62);                                 // the last block the write reaches
        p.t.dialogs.clear();
        p.click("SpeedButtonScaricoDaCarta");
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kRefuellingLine);
        EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), kRefuellingLine);
        EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before - 10000);
        ASSERT_EQ(p.t.dialogs.texts().size(), 1) << p.t.dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(p.t.dialogs.texts()[0].startsWith("Errore nell'azzeramento dei dati.\n"));
        EXPECT_TRUE(p.t.tmp.read("carte_da_azzerare.txt").contains(",4512,0007,"));

        // The card back on the reader as the first download left it.
        sim.clearReply(0x91);
        sim.setCardObserver(nullptr);
        if (!c.refused) {
            const std::lock_guard lock(lastMutex);
            ASSERT_TRUE(last);
            sim.setCard(last);
        }
        p.t.dialogs.clear();
        p.click("SpeedButtonScaricoDaCarta");
        EXPECT_EQ(p.t.dialogs.texts(), QStringList({p.ctx.messages().text(c.againTold)}));
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kRefuellingLine);
        EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), kRefuellingLine);
        EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before - 10000);
        EXPECT_EQ(sim.card()->blocks[cardOffset(44)], 0);
        EXPECT_EQ(p.t.tmp.read("carte_da_azzerare.txt"), "");
    }
}

// The card whose clearing write the reader refused, brought back as its controller then left it: each refuelling
// it holds goes into the archive and the stock once, whatever the controller added to it or wrote over it since and
// whatever the office did to the stored lines meanwhile; a new refuelling equal to one stored before, by this download
// or an earlier one, is stored all the same; an archive that cannot be read stores nothing and keeps the card as it is.
TEST(CardDesk, ADataCardNotSeenClearedStoresOnlyTheRefuellingsNotStoredYet) {
    struct Case {
        const char* name;
        cards::CardImage first;  // the card at the download whose clear the reader refuses
        cards::CardImage back;   // the card when it comes back
        bool unreadable;         // VIREO.SAV fails to read during that download
        QByteArray archive;      // VIREO.SAV and VIREO.DAT after it
        qint64 lowered;          // hundredths off the tank of pump 3 in all
        bool earlier = false;    // the same card, downloaded and seen cleared before `first` was written
        bool corrected = false;  // the office corrects the km of the first stored refuelling before the card is back
        bool oldLine = false;    // the card's line as an earlier version wrote it, without its records' marks
    };
    const cards::CardImage first = dataCard(kRefuelling);
    const Case cases[] = {
        {"refilled after the first refuelling", first, dataCard(kRefuelling + kSecondRefuelling), false,
         kRefuellingLine + kSecondLine, 16000},
        {"redone as it was", first, first, false, kRefuellingLine, 10000},
        {"rewritten from its start", first, dataCard(kSecondRefuelling), false, kRefuellingLine + kSecondLine, 16000},
        // A twin: the same vehicle, km and preset litres in the same four-minute step, equal in every byte.
        {"refilled with a twin of the first refuelling", first, dataCard(kRefuelling + kRefuelling), false,
         kRefuellingLine + kRefuellingLine, 20000},
        {"a KeMate3 card refilled with an equal fill", keMate3Card(kFill), keMate3Card(kFill + kFill), false,
         kFillLine + kFillLine, 20000},
        {"a KeMate3 card refilled a minute later (control)", keMate3Card(kFill), keMate3Card(kFill + kLaterFill), false,
         kFillLine + kLaterFillLine, 20000},
        {"refilled after the office corrected the first refuelling", first, dataCard(kRefuelling + kSecondRefuelling),
         false, kRefuellingLine + kSecondLine, 16000, false, true},
        {"corrected and redone as it was (control)", first, first, false, kRefuellingLine, 10000, false, true},
        {"a twin of an earlier download's, refilled with a third", first, dataCard(kRefuelling + kRefuelling), false,
         kRefuellingLine + kRefuellingLine + kRefuellingLine, 30000, true},
        {"a KeMate3 fill equal to an earlier download's, refilled with a third", keMate3Card(kFill),
         keMate3Card(kFill + kFill), false, kFillLine + kFillLine + kFillLine, 30000, true},
        // An earlier version's line marks no record: each is judged by the archive, as that version judged it.
        {"an earlier version's line, refilled", first, dataCard(kRefuelling + kSecondRefuelling), false,
         kRefuellingLine + kSecondLine, 16000, false, false, true},
        {"an earlier version's line, refilled, the archive unreadable", first, dataCard(kRefuelling + kSecondRefuelling),
         true, kRefuellingLine, 10000, false, false, true},
    };
    // The km the office typed over the first stored line's.
    const auto correct = [](QByteArray lines) { return lines.replace(lines.indexOf(",123456,"), 8, ",123460,"); };
    DeskReader sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        const qint64 before = downloadRefusingTheClear(sim, p, c.first, c.earlier);
        ASSERT_EQ(p.t.tmp.read("VIREO.SAV"), c.archive.left(c.earlier ? 96 : 48));
        if (c.corrected) p.t.tmp.write("VIREO.SAV", correct(p.t.tmp.read("VIREO.SAV")));
        if (c.oldLine) {
            const QByteArray line = p.t.tmp.read("carte_da_azzerare.txt");
            ASSERT_EQ(line.count(','), 5) << line.toStdString();
            p.t.tmp.write("carte_da_azzerare.txt", line.left(line.lastIndexOf(',')) + "\r\n");
        }

        onContactlessDesk(sim, p, c.back);
        p.t.dialogs.clear();
        {
            std::optional<support::FileFault> bad;
            if (c.unreadable) bad.emplace("VIREO.SAV", support::FileFault::Read, 0);
            p.click("SpeedButtonScaricoDaCarta");
        }
        const QStringList told = p.t.dialogs.texts();
        if (c.unreadable) {
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].startsWith(p.ctx.messages().text(258) + "\n")) << told[0].toStdString();
            EXPECT_TRUE(told[0].contains(support::FileFault::reason(support::FileFault::Read))) << told[0].toStdString();
            EXPECT_EQ(sim.card()->blocks[cardOffset(44)], c.back[44]);
        } else {
            EXPECT_EQ(told, QStringList({p.ctx.messages().text(240)})) << told.join('|').toStdString();
            EXPECT_EQ(sim.card()->blocks[cardOffset(44)], 0);
            EXPECT_EQ(p.t.tmp.read("carte_da_azzerare.txt"), "");
        }
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), c.corrected ? correct(c.archive) : c.archive);
        EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), c.archive);
        EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before - c.lowered);
    }
}

// A refuelling whose km or pump the archive line cannot hold: the card's other refuelling is stored and the card
// cleared; the one left out is told with its bytes and kept in the folder.
TEST(CardDesk, ADataCardRefuellingTheArchiveLineCannotHoldIsKeptApartAndTheCardCleared) {
    struct Case {
        const char* name;
        QByteArray record;
        int secondPump;
        const char* kept;
    };
    const Case cases[] = {
        {"km 1,000,000", QByteArray::fromHex("73AC108BF42402"), 4, "carta 4512/0007: 73 AC 10 8B F4 24 02"},
        {"pump 100", QByteArray::fromHex("73AC108B1E240A"), 100, "carta 4512/0007: 73 AC 10 8B 1E 24 0A"},
    };
    DeskReader sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cards::CardImage image = dataCard(kRefuelling + c.record);
        image[43] = std::uint8_t(c.secondPump);
        support::RunningProgram p;
        onDataCardDesk(sim, p, image);
        const qint64 before = p.ctx.tankStock().stock(p.ctx.pumps().tank(3));
        p.t.dialogs.clear();
        p.click("SpeedButtonScaricoDaCarta");
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), kRefuellingLine);
        EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), kRefuellingLine);
        EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before - 10000);
        EXPECT_EQ(sim.card()->blocks[cardOffset(44)], 0);
        const QByteArray kept = p.t.tmp.read("rifo_carta_scartati.txt");
        EXPECT_TRUE(kept.endsWith(QByteArray(c.kept) + "\r\n")) << kept.toStdString();
        EXPECT_EQ(kept.count('\n'), 1);
        const QStringList told = p.t.dialogs.texts();
        ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].startsWith(QStringLiteral("Rifornimenti non memorizzati, fuori misura: 1\n") + (c.kept + 17)))
            << told[0].toStdString();
        EXPECT_TRUE(told[0].contains("rifo_carta_scartati.txt"));
        EXPECT_EQ(told[1], p.ctx.messages().text(240));
        EXPECT_TRUE(p.t.tmp.read("VIREO.LOG").contains(c.kept + 17)) << "the bytes in the event log";
    }
}

// Two data cards of one customer code and card number (the card editor numbers every data card 1): the line of the
// one whose clearing the reader refused stays its own. Another card of that name, downloaded and cleared meanwhile,
// neither takes it for its own nor removes it, so the first, brought back as it was, is only cleared. A line written
// without the card's identity, as an earlier version wrote it, still tells its card.
TEST(CardDesk, TwoDataCardsOfOneNameEachKeepTheirOwnLineUntilCleared) {
    struct Other {
        int customer;
        int number;
    };
    struct Case {
        const char* name;
        std::optional<Other> other;  // downloaded and cleared between the two downloads of the first
        bool oldLine;                // the first's line without its identity
    };
    const Case cases[] = {
        {"another card of the same code and number", Other{4512, 7}, false},
        {"another card numbered 0008", Other{4512, 8}, false},
        {"another card of customer 4501", Other{4501, 7}, false},
        {"the line without the card's identity", std::nullopt, true},
    };
    DeskReader sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        const qint64 before = downloadRefusingTheClear(sim, p, dataCard(kRefuelling));
        ASSERT_EQ(p.t.tmp.read("VIREO.SAV"), kRefuellingLine);

        QByteArray archive = kRefuellingLine;
        qint64 lowered = 10000;
        if (c.other) {
            onContactlessDesk(sim, p, dataCard(kSecondRefuelling, c.other->customer, c.other->number),
                              QByteArray::fromHex("0B1B2B3B"));
            p.t.dialogs.clear();
            p.click("SpeedButtonScaricoDaCarta");
            EXPECT_EQ(p.t.dialogs.texts(), QStringList({p.ctx.messages().text(240)}));
            EXPECT_EQ(sim.card()->blocks[cardOffset(44)], 0);
            archive += kSecondLine;
            lowered += 6000;
        }
        if (c.oldLine) {
            // An earlier version's: the fingerprint, the name and when, without the identity and the records' marks.
            const QByteArray line = p.t.tmp.read("carte_da_azzerare.txt");
            ASSERT_TRUE(line.contains(",A1B2C3D4,")) << line.toStdString();
            p.t.tmp.write("carte_da_azzerare.txt", line.split(',').mid(0, 4).join(',') + "\r\n");
        }

        onContactlessDesk(sim, p, dataCard(kRefuelling));
        p.t.dialogs.clear();
        p.click("SpeedButtonScaricoDaCarta");
        EXPECT_EQ(p.t.dialogs.texts(), QStringList({p.ctx.messages().text(240)}));
        EXPECT_EQ(sim.card()->blocks[cardOffset(44)], 0);
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), archive);
        EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), archive);
        EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before - lowered);
        EXPECT_EQ(p.t.tmp.read("carte_da_azzerare.txt"), "");
    }
}

// A data card whose clearing the reader refused, holding a refuelling of pump 100 that the archive line cannot hold:
// brought back as it was or refilled with one more refuelling, its next download keeps that refuelling apart no
// second time and does not tell it again; refilled with an equal one, it keeps and tells that new one, also when an
// earlier download of the card, seen cleared, kept an equal one apart.
TEST(CardDesk, ADataCardNotSeenClearedKeepsItsUnfitRefuellingApartOnce) {
    const QByteArray pump100 = QByteArray::fromHex("73AC108B1E240A");  // the second pump's
    const QByteArray kept = "carta 4512/0007: 73 AC 10 8B 1E 24 0A\r\n";
    struct Case {
        const char* name;
        QByteArray back;     // the card's records when it comes back
        QByteArray archive;  // VIREO.SAV and VIREO.DAT after it
        qint64 lowered;      // hundredths off the tank of pump 3 in all
        bool earlier = false;  // the card's records downloaded once before, the card seen cleared
        int keptLines = 1;     // rifo_carta_scartati.txt's lines after it
    };
    const Case cases[] = {
        {"redone as it was", kRefuelling + pump100, kRefuellingLine, 10000},
        {"refilled with one more refuelling", kRefuelling + pump100 + kSecondRefuelling, kRefuellingLine + kSecondLine,
         16000},
        {"refilled with an equal pump-100 refuelling", kRefuelling + pump100 + pump100, kRefuellingLine, 10000, false, 2},
        {"written again after a download seen cleared, then refilled with an equal one", kRefuelling + pump100 + pump100,
         kRefuellingLine + kRefuellingLine, 20000, true, 3},
    };
    const auto withPump100 = [](const QByteArray& records) {
        cards::CardImage image = dataCard(records);
        image[43] = 100;
        return image;
    };
    DeskReader sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        const qint64 before = downloadRefusingTheClear(sim, p, withPump100(kRefuelling + pump100), c.earlier);
        ASSERT_TRUE(p.t.tmp.read("rifo_carta_scartati.txt").endsWith(kept));
        ASSERT_EQ(p.t.dialogs.texts().size(), 2) << p.t.dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(p.t.dialogs.texts()[0].startsWith("Rifornimenti non memorizzati, fuori misura: 1\n"));

        onContactlessDesk(sim, p, withPump100(c.back));
        p.t.dialogs.clear();
        p.click("SpeedButtonScaricoDaCarta");
        const QStringList told = p.t.dialogs.texts();
        ASSERT_EQ(told.size(), c.keptLines > (c.earlier ? 2 : 1) ? 2 : 1) << told.join('|').toStdString();
        if (told.size() == 2) {
            EXPECT_TRUE(told[0].startsWith("Rifornimenti non memorizzati, fuori misura: 1\n"));
        }
        EXPECT_EQ(told.last(), p.ctx.messages().text(240));
        const QByteArray apart = p.t.tmp.read("rifo_carta_scartati.txt");
        EXPECT_EQ(apart.count('\n'), c.keptLines) << apart.toStdString();
        EXPECT_TRUE(apart.endsWith(kept)) << apart.toStdString();
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), c.archive);
        EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), c.archive);
        EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before - c.lowered);
        EXPECT_EQ(sim.card()->blocks[cardOffset(44)], 0);
        EXPECT_EQ(p.t.tmp.read("carte_da_azzerare.txt"), "");
    }
}

// A refuelling dated by its card's marker on a day that never was is kept apart with that marker, so what the
// controller recorded stays in the folder, and the card is cleared; the days that exist beside it are stored.
TEST(CardDesk, ADataCardRefuellingOnADayThatNeverWasIsKeptApartWithItsDate) {
    struct Case {
        const char* name;
        const char* marker;  // FF, day, month, year
        const char* stored;  // nothing: kept apart
    };
    const Case cases[] = {
        {"31/02", "FF1F021A", nullptr},
        {"29/02 of a common year", "FF1D021A", nullptr},
        {"29/02 of a leap year", "FF1D0218", "0000,0300,123456,03,0100.00,14,28,20240229,000\r\n"},
        {"28/02", "FF1C021A", "0000,0300,123456,03,0100.00,14,28,20260228,000\r\n"},
    };
    DeskReader sim;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cards::CardImage image = dataCard(kRefuelling);
        const QByteArray marker = QByteArray::fromHex(c.marker);
        std::copy(marker.begin(), marker.end(), image.bytes.begin() + 48);
        support::RunningProgram p;
        onDataCardDesk(sim, p, image);
        const qint64 before = p.ctx.tankStock().stock(p.ctx.pumps().tank(3));
        p.t.dialogs.clear();
        p.click("SpeedButtonScaricoDaCarta");
        EXPECT_EQ(sim.card()->blocks[cardOffset(44)], 0);
        const QStringList told = p.t.dialogs.texts();
        if (c.stored) {
            EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), c.stored);
            EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), c.stored);
            EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before - 10000);
            EXPECT_FALSE(p.t.tmp.exists("rifo_carta_scartati.txt"));
            EXPECT_EQ(told, QStringList{p.ctx.messages().text(240)}) << told.join('|').toStdString();
            continue;
        }
        EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), "");
        EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), "");
        EXPECT_EQ(p.ctx.tankStock().stock(p.ctx.pumps().tank(3)), before);
        const QByteArray bytes = "carta 4512/0007: " + marker.toHex(' ').toUpper() + " 73 AC 10 8B 1E 24 02";
        const QByteArray kept = p.t.tmp.read("rifo_carta_scartati.txt");
        EXPECT_TRUE(kept.endsWith(bytes + "\r\n")) << kept.toStdString();
        EXPECT_EQ(kept.count('\n'), 1);
        ASSERT_EQ(told.size(), 2) << told.join('|').toStdString();
        EXPECT_TRUE(told[0].startsWith("Rifornimenti non memorizzati, fuori misura: 1\n" + bytes.mid(17)))
            << told[0].toStdString();
    }
}

// A value a card field refuses with its message, typed key by key into the window: the keys before it were stored
// as they came, yet the field shows again what it held before the edit, and the write puts exactly that on the
// card (12,345 m, not the 429 km of "429496"; an earlier edit the user left stays). The greatest value each field
// takes is written whole.
TEST(CardDesk, AValueRefusedAsItIsTypedLeavesTheFieldAndTheCardAsBeforeTheEdit) {
    // A driver card carrying pass-device values: 12,345 m, an hour stopped, V1 30, V2 40, V3 60.
    const cards::CardImage passDevice = cardOf([](cards::CardImage& c) {
        c[36] = 5;
        cards::bytes::putBe32(c.data() + 144, 12345);
        cards::bytes::putBe32(c.data() + 152, 3600);
        c[216] = 30, c[218] = 40, c[220] = 60;
    });
    // A vehicle card of the cloud box edition, whose bytes 49-51 hold a preselection period.
    const auto period = [](const char* held) {
        return cardOf([held](cards::CardImage& c) {
            const QByteArray bytes = QByteArray::fromHex(held);
            std::copy(bytes.begin(), bytes.end(), c.bytes.begin() + 49);
        });
    };
    const struct {
        const char* name;
        cards::CardImage card;
        const char* field;
        const char* finished;  // an edit of the field typed and left before, or none
        const char* typed;
        int at;
        const char* written;  // the field's bytes on the card written
        const char* told;     // the message, none for a value taken
    } cases[] = {
        {"km past 32 bits", passDevice, "MaskEditVpContaMetri", nullptr, "4294968", 144, "00003039",
         "'4294968' non e' un numero intero valido"},
        {"km past 32 bits after an edit left", passDevice, "MaskEditVpContaMetri", "12", "4294968", 144, "00002EE0",
         "'4294968' non e' un numero intero valido"},
        {"greatest km", passDevice, "MaskEditVpContaMetri", nullptr, "4294967", 144, "FFFFFED8", nullptr},
        {"hours stopped past 32 bits", passDevice, "MaskEditVpFermo", nullptr, "1193047", 152, "00000E10",
         "'1193047' non e' un numero intero valido"},
        {"greatest hours stopped", passDevice, "MaskEditVpFermo", nullptr, "1193046", 152, "FFFFF960", nullptr},
        {"speed past a byte", passDevice, "MaskEditVpV2", nullptr, "256", 218, "28",
         "'256' non e' un valore valido: da 0 a 255"},
        {"greatest speed", passDevice, "MaskEditVpV2", nullptr, "255", 218, "FF", nullptr},
        {"period past 25000", period("FA0000"), "MaskEditPresPeriodoWrite", nullptr, "25001", 49, "FA0000",
         "PREPeriod INPUT ERROR! MAX:25000"},
        {"period of 25000", period("0C0000"), "MaskEditPresPeriodoWrite", nullptr, "25000", 49, "FA0000", nullptr},
    };
    DeskReader sim;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        support::RunningProgram p;
        openDeskOn(sim, p, c.card, "hd=ZUBOX\r\n");
        support::showLaidOut(p.main());
        if (c.card.kind() == 5) p.click("ButtonVpEdit");
        auto* field = p.find<QLineEdit>(c.field);
        if (c.finished) {
            QTest::mouseClick(field, Qt::LeftButton);
            ASSERT_TRUE(field->hasFocus());
            QTest::keyClicks(field, QString::fromLatin1(c.finished));
            QTest::keyClick(field, Qt::Key_Tab);
            ASSERT_FALSE(field->hasFocus());
        }
        const QString held = field->text();
        p.t.dialogs.clear();
        QTest::mouseClick(field, Qt::LeftButton);  // selects the whole text, which the keys replace
        QTest::keyClicks(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(p.t.dialogs.texts(), c.told ? QStringList{QString::fromLatin1(c.told)} : QStringList());
        EXPECT_EQ(field->text(), c.told ? held : QString::fromLatin1(c.typed));
        p.t.dialogs.clear();
        p.click("ButtonScriviCarta");
        EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
        const QByteArray written = QByteArray::fromHex(c.written);
        EXPECT_EQ(onCard(sim, c.at, int(written.size())).toHex().toUpper(), written.toHex().toUpper());
    }
}

// A driver card carrying pass-device counts, read from the desk: each value is shown in its unit (metres in km,
// seconds in hours, hundredths) rounded once from the exact count, a half hundredth upwards.
TEST(CardDesk, PassDeviceValuesAreRoundedOnceFromTheDevicesCounts) {
    const struct {
        const char* field;
        int at;
        quint32 count;
        const char* shown;  // with "." for the locale's separator
    } cases[] = {
        {"MaskEditVpContaMetri", 144, 1015, "1.02"},    {"MaskEditVpContaMinuti", 148, 558, "0.16"},
        {"MaskEditVpFermo", 152, 54, "0.02"},           {"MaskEditVpSalita", 156, 1035, "1.04"},
        {"MaskEditVpDiscesa", 160, 1175, "1.18"},       {"MaskEditVpMetriUltimoRif", 164, 4294967295u, "4294967.00"},
        {"MaskEditVpMinUltimoRif", 168, 4294967295u, "1193046.00"},
    };
    const cards::CardImage card = cardOf([&cases](cards::CardImage& c) {
        c[36] = 5;
        for (const auto& v : cases) cards::bytes::putBe32(c.data() + v.at, v.count);
        cards::bytes::putBe16(c.data() + 188, 1005);  // mean acceleration in hundredths
    });
    DeskReader sim;
    support::RunningProgram p;
    openDeskOn(sim, p, card);
    const QString separator = p.ctx.state().localeDecimalSeparator.left(1);
    for (const auto& v : cases)
        EXPECT_EQ(p.find<QLineEdit>(v.field)->text(), QString::fromLatin1(v.shown).replace('.', separator)) << v.field;
    EXPECT_EQ(p.find<QLineEdit>("MaskEditVpMediaAcc")->text(), "10" + separator + "05");
}
