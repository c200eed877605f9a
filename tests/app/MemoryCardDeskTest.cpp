// The memory-card desk reader ("CHIPDRIVE") through the whole program: a private PC/SC service with a virtual
// reader, and a simulated memory card in it that answers the readers' storage-card commands.
#include "PcscStation.h"
#include "RunningProgram.h"

#include "app/AppContext.h"
#include "cards/CardImage.h"

#include <QtCore/QTimer>
#include <QtTest/QTest>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using peers::PcscStation;
using support::RunningProgram;

// Skips where the PC/SC service cannot run here, and fails when the card peer does not come up.
#define REQUIRE_STATION(station)                                                                        \
    if (!(station).ready()) GTEST_SKIP() << "no PC/SC service: " << (station).whyNot().toStdString();  \
    ASSERT_TRUE((station).peerReady()) << (station).peerLog().toStdString()

const QByteArray kPin = QByteArray::fromHex("b7e4");

PcscStation::Options holding(const QByteArray& card, const QStringList& simArguments = {},
                             const QString& reader = QStringLiteral("Virtual Memory Reader")) {
    PcscStation::Options o;
    o.readerName = reader;
    o.card = card;
    o.simArguments = simArguments;
    return o;
}

// The first 32 bytes as the card's maker left them (write-protected on the card).
QByteArray factoryBytes() {
    QByteArray b(32, '\0');
    for (int i = 0; i < 32; ++i) b[i] = char(0xA0 + i);
    return b;
}

// The card's 1024 bytes: the maker's bytes, image bytes 32 to 1020, the PIN error counter (all attempts left)
// and the PIN.
QByteArray memoryCard(const cards::CardImage& image) {
    return factoryBytes() + QByteArray(reinterpret_cast<const char*>(image.data() + 32), 989) + char(0xFF) + kPin;
}

// A vehicle card of customer 4512 as a memory-card desk writes it: vehicle 17, limit 100.00 litres.
cards::CardImage vehicleCard() {
    cards::CardImage image;
    const QByteArray header = QByteArray::fromHex("2D0C0003010000");
    std::copy(header.begin(), header.end(), image.bytes.begin() + 32);
    image[55] = 0;
    image[56] = 17;
    image[49] = 1;
    image[1020] = 'A';
    image[38] = image.headerCheck();
    return image;
}

// The desk set to the memory-card reader, with a template of the card's customer that enables writing.
void onMemoryCardDesk(RunningProgram& p, const cards::CardImage& image, const QByteArray& settings = {}) {
    p.t.tmp.write("virdesk.ser", "CHIPDRIVE");
    p.t.tmp.write("virdesk.def", QByteArray(reinterpret_cast<const char*>(image.data() + 32), 989));
    p.t.clock.setScale(0.01);
    p.start(settings);
}

// Opens the desk on the card and types a new limit into the editor.
void openAndSetLimit(RunningProgram& p, const char* limit) {
    p.t.dialogs.clear();
    p.click("SpeedButtonVirdesk");
    ASSERT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
    ASSERT_TRUE(p.find("PanelVirdesk")->isVisibleTo(&p.main()));
    ASSERT_EQ(p.find<QAbstractButton>("ButtonScriviCarta")->text(), p.ctx.messages().text(47));
    auto* edit = p.find<QLineEdit>("MaskEditLimitaWrite");
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, limit);
}

QByteArray imageBytes(const cards::CardImage& image, int from, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + from), count);
}

TEST(MemoryCardDesk, AVehicleCardIsReadEditedWrittenAndReadBackByteForByte) {
    const cards::CardImage image = vehicleCard();
    PcscStation station(holding(memoryCard(image)));
    REQUIRE_STATION(station);
    RunningProgram p;
    onMemoryCardDesk(p, image);
    openAndSetLimit(p, "012050");
    EXPECT_EQ(p.find<QLineEdit>("MaskEditLimitaRead")->text(), "0100.00");
    ASSERT_EQ(p.ctx.cardDesk().editImage[50], 20);

    p.t.dialogs.clear();
    p.click("ButtonScriviCarta");
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
    const QByteArray card = station.card();
    ASSERT_EQ(card.size(), 1024);
    EXPECT_EQ(card.left(32), factoryBytes());
    EXPECT_EQ(card.mid(32, 989), imageBytes(p.ctx.cardDesk().editImage, 32, 989));
    EXPECT_EQ(card.mid(49, 3), QByteArray::fromHex("011432"));  // 1, 20, 50: 120.50 litres
    EXPECT_EQ(card[1020], 'A');
    EXPECT_EQ(card.mid(1021), char(0xFF) + kPin);  // the right PIN gave every attempt back
    EXPECT_TRUE(station.peerLog().contains("ff d6 00 20 40"));  // written from address 32 in pieces of 64

    // "Leggi Carta" clears both images and reads the whole card again.
    p.click("ButtonLeggiCarta");
    EXPECT_EQ(imageBytes(p.ctx.cardDesk().readImage, 0, 1022), card.left(1022));
    EXPECT_EQ(p.find<QLineEdit>("MaskEditLimitaRead")->text(), "0120.50");
}

TEST(MemoryCardDesk, AWrongPinFailsTheWriteAndIsNotPresentedToThatCardAgain) {
    const cards::CardImage image = vehicleCard();
    const QByteArray before = memoryCard(image);
    PcscStation station(holding(before));
    REQUIRE_STATION(station);
    RunningProgram p;
    onMemoryCardDesk(p, image, "PinCartaMemoria=1a2b\r\n");
    openAndSetLimit(p, "012050");
    p.t.dialogs.clear();
    p.click("ButtonScriviCarta");
    const QStringList refused{
        "PinCartaMemoria: la carta ha rifiutato il PIN. Non le viene presentato di nuovo finche' l'impostazione non "
        "cambia. Tentativi rimasti: 7",
        p.ctx.messages().text(78)};
    EXPECT_EQ(p.t.dialogs.texts(), refused);
    QByteArray card = station.card();
    EXPECT_EQ(card.left(1021), before.left(1021));
    EXPECT_EQ(quint8(card[1021]), 0xFE);  // one attempt of eight gone
    EXPECT_EQ(p.ctx.cardDesk().readImage[50], 0);
    EXPECT_EQ(p.ctx.cardDesk().editImage[50], 20);  // the user's change stays for another try
    EXPECT_FALSE(p.t.tmp.read("VIREO.LOG").contains("1a2b"));

    // Writing again with the same setting costs the card nothing: the PIN is not presented.
    p.t.dialogs.clear();
    p.click("ButtonScriviCarta");
    EXPECT_EQ(p.t.dialogs.texts(), refused);
    EXPECT_EQ(station.peerLog().count("> ff 20 00 00 02"), 1);
    card = station.card();
    EXPECT_EQ(quint8(card[1021]), 0xFE);
    EXPECT_EQ(card.mid(49, 3), before.mid(49, 3));

    // The setting mended: presented, accepted, written, and every attempt back.
    p.ctx.settings().pinCartaMemoria = QStringLiteral("b7e4");
    p.t.dialogs.clear();
    p.click("ButtonScriviCarta");
    EXPECT_TRUE(p.t.dialogs.texts().isEmpty()) << p.t.dialogs.texts().join('|').toStdString();
    card = station.card();
    EXPECT_EQ(card.mid(49, 3), QByteArray::fromHex("011432"));
    EXPECT_EQ(quint8(card[1021]), 0xFF);
}

TEST(MemoryCardDesk, AWriteThatBreaksOffLeavesTheCardReset) {
    const cards::CardImage image = vehicleCard();
    PcscStation station(holding(memoryCard(image), {"--garble-at-write", "2"}));
    REQUIRE_STATION(station);
    RunningProgram p;
    onMemoryCardDesk(p, image);
    openAndSetLimit(p, "012050");
    p.t.dialogs.clear();
    p.click("ButtonScriviCarta");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({p.ctx.messages().text(78)}));
    EXPECT_EQ(p.ctx.cardDesk().editImage[50], 20);
    // The card the PIN opened is closed again before anything else can reach it.
    const QString log = station.peerLog();
    const qsizetype broke = log.indexOf("(answer garbled)");
    ASSERT_GE(broke, 0) << log.toStdString();
    EXPECT_GE(log.indexOf("power", broke), 0) << log.toStdString();
}

TEST(MemoryCardDesk, ACardTakenOutDuringAWriteFailsTheWriteAndKeepsTheEdit) {
    const cards::CardImage image = vehicleCard();
    PcscStation station(holding(memoryCard(image), {"--pull-at-write", "3"}));
    REQUIRE_STATION(station);
    RunningProgram p;
    onMemoryCardDesk(p, image);
    openAndSetLimit(p, "012050");
    p.ctx.cardDesk().editImage[900] = 0x5A;  // a byte of a piece that never arrives
    p.t.dialogs.clear();
    p.click("ButtonScriviCarta");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({p.ctx.messages().text(78)}));
    EXPECT_EQ(p.ctx.cardDesk().readImage[50], 0) << "the read image still shows the card as it was read";
    EXPECT_EQ(p.ctx.cardDesk().editImage[50], 20) << "the edit stays for another try";
    const QByteArray card = station.card();
    EXPECT_EQ(card.left(32), factoryBytes());
    EXPECT_EQ(card.mid(49, 3), QByteArray::fromHex("011432"));  // the pieces before the card went
    EXPECT_EQ(card[900], 0);
    // The reader is empty now: the desk says so and looks no further.
    EXPECT_EQ(p.ctx.smartCardKit().cardInfo().value(0), "Status=wait");
}

TEST(MemoryCardDesk, TheCommandSetFollowsTheReaderNameUnlessTheSettingsNameOne) {
    struct Case {
        const char* name;
        QString reader;
        QByteArray setting;
        QString cardFamily;
        bool works;
    };
    const Case cases[] = {
        {"ACS reader by its name", "ACS ACR39U ICC Reader", "", "acs", true},
        {"ACS set by hand", "Virtual Memory Reader", "ComandiCartaMemoria=ACS\r\n", "acs", true},
        {"storage set by hand on an ACS name", "ACS ACR39U ICC Reader", "ComandiCartaMemoria=PCSC\r\n", "storage", true},
        {"an ACS reader taken for a storage-card one", "Virtual Memory Reader", "", "acs", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cards::CardImage image = vehicleCard();
        PcscStation station(holding(memoryCard(image), {"--family", c.cardFamily}, c.reader));
        REQUIRE_STATION(station);
        RunningProgram p;
        onMemoryCardDesk(p, image, c.setting);
        p.t.dialogs.clear();
        p.click("SpeedButtonVirdesk");
        EXPECT_EQ(p.find("PanelVirdesk")->isVisibleTo(&p.main()), c.works) << station.peerLog().toStdString();
        if (!c.works) continue;
        EXPECT_EQ(p.find<QLineEdit>("MaskEditLimitaRead")->text(), "0100.00");
        p.ctx.cardDesk().editImage[300] = 0x33;
        p.click("ButtonScriviCarta");
        EXPECT_EQ(station.card()[300], 0x33);
    }
}

TEST(MemoryCardDesk, TheDeskReaderSearchFindsTheReader) {
    PcscStation station(holding(memoryCard(vehicleCard())));
    REQUIRE_STATION(station);
    RunningProgram p;
    p.t.clock.setScale(0.01);
    p.start();
    p.t.dialogs.clear();
    p.click("SpeedButtonVirdesk");  // no reader chosen yet: the desk asks to search for one
    EXPECT_TRUE(p.t.dialogs.texts().contains(p.ctx.messages().text(189))) << p.t.dialogs.texts().join('|').toStdString();
    EXPECT_EQ(p.t.tmp.read("virdesk.ser"), "CHIPDRIVE");
    EXPECT_EQ(p.ctx.state().deskReaderKind, "CHIPDRIVE");
    EXPECT_TRUE(p.t.tmp.read("VIREO.LOG").contains("ChipDrive rilevato."));
    EXPECT_EQ(p.find<QLineEdit>("MaskEditLimitaRead")->text(), "0100.00");
}

TEST(MemoryCardDesk, WithNoReaderListedTheSearchKeepsItsNoticeUpWhileItLooks) {
    PcscStation::Options none;
    none.withReader = false;
    PcscStation station(none);
    if (!station.ready()) GTEST_SKIP() << "no PC/SC service: " << station.whyNot().toStdString();
    RunningProgram p;
    p.t.clock.setScale(0.05);
    p.start();
    // Whatever clears the panel meanwhile, the search puts its notice back while it waits for a reader.
    auto* panel = p.find<QLabel>("PanelMessaggi");
    int seen = 0;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (panel->text() == p.ctx.messages().text(91)) ++seen;
        panel->clear();
    });
    watch.start(5);
    p.click("SpeedButtonVirdesk");
    watch.stop();
    EXPECT_GE(seen, 3);
    const QStringList lines = p.ctx.reportState().lines.lines();
    const auto searching = lines.indexOf(p.ctx.messages().text(91));
    ASSERT_GE(searching, 0) << lines.join('|').toStdString();
    EXPECT_EQ(lines.value(searching + 1).trimmed(), p.ctx.messages().text(188));
    EXPECT_FALSE(p.t.tmp.exists("virdesk.ser"));
}

// A 900-series data card of customer 9512, card 7, pump 5 (40 pulses a litre), holding the refuellings `records` of
// 5 March 2026, to download.
cards::CardImage series900Card(const QByteArray& records) {
    cards::CardImage image;
    const QByteArray header = QByteArray::fromHex("5F0C000708");
    std::copy(header.begin(), header.end(), image.bytes.begin() + 32);
    image[44] = 2;   // data to download
    image[46] = 40;  // pulses a litre
    image[47] = 5;   // pump
    const QByteArray data = QByteArray::fromHex("FF05031A") + records + QByteArray::fromHex("FFFF");
    std::copy(data.begin(), data.end(), image.bytes.begin() + 48);
    image[1020] = 'A';
    image[38] = image.headerCheck();
    return image;
}

TEST(MemoryCardDesk, A900SeriesDataCardIsDownloadedIntoTheArchiveAndCleared) {
    const cards::CardImage image = series900Card(QByteArray::fromHex("419101F4"));  // 08:12 vehicle 17, 500 pulses
    PcscStation station(holding(memoryCard(image)));
    REQUIRE_STATION(station);
    RunningProgram p;
    onMemoryCardDesk(p, image);
    p.t.dialogs.clear();
    p.click("SpeedButtonScaricoDaCarta");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({"write!"}));
    const QByteArray line = "0000,0017,000000,05,0012.50,08,12,20260305,000\r\n";
    EXPECT_EQ(p.t.tmp.read("VIREO.ULT"), line);
    EXPECT_TRUE(p.t.tmp.read("VIREO.SAV").endsWith(line));
    EXPECT_TRUE(p.t.tmp.read("VIREO.DAT").endsWith(line));
    EXPECT_EQ(p.t.tmp.read("VIREO.COD"), "9512");
    const QByteArray card = station.card();
    EXPECT_EQ(card[44], 0);  // cleared: a second download finds nothing
    EXPECT_EQ(card.left(44), memoryCard(image).left(44));
    EXPECT_EQ(card[1020], 'A');
}

// The card refuses the PIN at the clearing write, so it keeps its three refuellings: they are stored once, and the
// download again, with the PIN set right, clears the card without storing them a second time.
TEST(MemoryCardDesk, A900SeriesDataCardThatRefusedTheClearingWriteIsOnlyClearedByTheDownloadAgain) {
    // 08:12 vehicle 17, 500 pulses; 09:16 vehicle 18, 1000; 10:16 vehicle 19, 100.
    const cards::CardImage image = series900Card(QByteArray::fromHex("419101F4" "4A1203E8" "52130064"));
    PcscStation station(holding(memoryCard(image)));
    REQUIRE_STATION(station);
    RunningProgram p;
    onMemoryCardDesk(p, image, "PinCartaMemoria=1a2b\r\n");
    p.t.dialogs.clear();
    p.click("SpeedButtonScaricoDaCarta");
    const QStringList told = p.t.dialogs.texts();
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.first(), "write!");
    EXPECT_EQ(told.last(), "Errore nell'azzeramento dei dati - Recuperare la giacenza e il totalizzatore dagli EVENTI!.");
    const QByteArray sav = p.t.tmp.read("VIREO.SAV");
    EXPECT_EQ(sav.count('\n'), 3) << sav.toStdString();
    EXPECT_EQ(station.card()[44], 2);

    p.ctx.settings().pinCartaMemoria = QStringLiteral("b7e4");
    p.t.dialogs.clear();
    p.click("SpeedButtonScaricoDaCarta");
    EXPECT_EQ(p.t.dialogs.texts(), QStringList({"write!"}));
    EXPECT_EQ(p.t.tmp.read("VIREO.SAV"), sav);
    EXPECT_EQ(p.t.tmp.read("VIREO.DAT"), sav);
    EXPECT_EQ(station.card()[44], 0);
}

TEST(MemoryCardDesk, WithoutThePcscServiceTheReaderIsNotUsable) {
    // Nothing listens on the process's service socket.
    setenv("PCSCLITE_CSOCK_NAME", PcscStation::socketPath().toLocal8Bit().constData(), 1);
    RunningProgram p;
    p.t.tmp.write("virdesk.ser", "CHIPDRIVE");
    p.t.clock.setScale(0.01);
    p.start();
    p.t.dialogs.clear();
    p.t.dialogs.answer(platform::Dialogs::Ok);      // "ChipDrive driver non trovato"
    p.t.dialogs.answer(platform::Dialogs::Ok);      // the reader does not answer
    p.t.dialogs.answer(platform::Dialogs::Cancel);  // no search
    p.click("SpeedButtonVirdesk");
    const QStringList shown = p.t.dialogs.texts();
    ASSERT_FALSE(shown.isEmpty());
    EXPECT_EQ(shown.first(), p.ctx.messages().text(147));
    EXPECT_FALSE(p.find("PanelVirdesk")->isVisibleTo(&p.main()));
}

}  // namespace
