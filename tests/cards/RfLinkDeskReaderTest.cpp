// The contactless USB desk reader's driver against the simulated desk reader, through the shipped reader
// library (linked at load time, as the program links it) over the USB socket.
#include "cards/RfLinkDeskReader.h"

#include "SharedDeskReaderSim.h"
#include "TestServices.h"

#include <gtest/gtest.h>

#include <cstdlib>

using cards::CardDesk;
using cards::RfLinkDeskReader;
using peers::DeskReaderSim;

namespace {

// Data block b of the test card holds 16 bytes of value b.
DeskReaderSim::Card testCard(const char* uidHex) {
    // The loop starts at 1 and skips trailers, so block 0 and the trailers stay as blank() made
    // them.
    DeskReaderSim::Card c = DeskReaderSim::Card::blank(QByteArray::fromHex(uidHex));
    for (int b = 1; b < 64; ++b)
        if (b % 4 != 3) c.blocks.replace(b * 16, 16, QByteArray(16, char(b)));
    return c;
}

QByteArray imageBytes(const cards::CardImage& image, int from, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data() + from), count);
}

class RfLinkDeskReaderTest : public ::testing::Test {
protected:
    // The simulated reader is shared by the whole process. Each test needs its own card and an
    // empty log, or its counts would include requests of the tests before it.
    void SetUp() override {
        sim().setCard(testCard("A1B2C3D4"));
        sim().clearLog();
        services.clock.setScale(0.01);
        messages.set(131, QStringLiteral("AVVICINARE UN SOLO TAG AL LETTORE!!!"));
    }
    static DeskReaderSim& sim() { return cardtest::sharedDeskReaderSim(); }
    RfLinkDeskReader reader(const QString& argument = QString()) {
        // Kept in the fixture because the default argument is a temporary that ends with the
        // calling expression, while the returned reader lives on.
        m_argument = argument;
        return RfLinkDeskReader(desk, {services.clock, services.dialogs, messages, m_argument, services.beeper, {}});
    }
    int count(quint8 cmd) const { return int(sim().commands().count(cmd)); }

    support::TestServices services;
    messages::MessageTable messages;
    CardDesk desk;
    QString m_argument;
};


}  // namespace

TEST_F(RfLinkDeskReaderTest, ReadFillsTheMifareBytesAndWriteChangesOnlyTheDataBlocks) {
    desk.readImage.bytes.fill(0xEE);
    RfLinkDeskReader r = reader();
    ASSERT_TRUE(r.readCard());
    // A copy, not a reference: it is the state before the write, against which block 0 and the
    // trailers are compared afterwards.
    const DeskReaderSim::Card card = *sim().card();
    for (int s = 0; s < 16; ++s)
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(imageBytes(desk.readImage, 48 * s + 16 * k, 16), card.block(4 * s + k)) << s << "/" << k;
    EXPECT_EQ(imageBytes(desk.readImage, 768, 257), QByteArray(257, char(0xEE)));
    EXPECT_EQ(sim().buzzerCount(), 1);
    EXPECT_EQ(sim().ledCount(), 0);
    EXPECT_EQ(sim().loadedKey(), QByteArray(6, char(0xFF)));

    desk.takeReadIntoEdit();
    // The values run from 0x80 to 0xBC and start again every 61 bytes. None of them occurs in the
    // data blocks 1 to 62 of the test card, so a block that was not written cannot pass for a
    // written one.
    for (int i = 0; i < 1025; ++i) desk.editImage[i] = static_cast<std::uint8_t>(0x80 + i % 61);
    ASSERT_TRUE(r.writeCard());
    const DeskReaderSim::Card after = *sim().card();
    EXPECT_EQ(after.block(0), card.block(0));
    for (int s = 0; s < 16; ++s) {
        EXPECT_EQ(after.block(4 * s + 3), card.block(4 * s + 3)) << "trailer " << s;
        // Sector 0 starts at its second block, since block 0 is not written.
        for (int k = (s == 0 ? 1 : 0); k < 3; ++k)
            EXPECT_EQ(after.block(4 * s + k), imageBytes(desk.editImage, 48 * s + 16 * k, 16)) << s << "/" << k;
    }
    // The log was not cleared in between, so this is one buzz for the read and one for the write.
    EXPECT_EQ(sim().buzzerCount(), 2);
}

TEST_F(RfLinkDeskReaderTest, ASecondTagStopsTheReadWithABeepAndMessage131) {
    // Key load, card wait, then a read and a same-card check per sector: sector 5's read is request 12.
    for (const QString& argument : {QString(), QStringLiteral("TAGREADER")}) {
        SCOPED_TRACE(argument.toStdString());
        sim().setCard(testCard("A1B2C3D4"));
        sim().clearLog();
        // Key load and card wait are 2 requests, and sectors 0 to 4 take 2 each: 12 in all. The
        // other tag is therefore in place when sector 5 is read.
        sim().swapCardAfter(12, testCard("0F0E0D0C"));
        services.dialogs.clear();
        services.beeper.beeps = 0;
        RfLinkDeskReader r = reader(argument);
        EXPECT_FALSE(r.readCard());
        EXPECT_EQ(services.beeper.beeps, 1);
        // With TAGREADER as the program argument the read still stops and beeps, but no box is
        // shown.
        EXPECT_EQ(services.dialogs.texts(),
                  argument.isEmpty() ? QStringList{QStringLiteral("AVVICINARE UN SOLO TAG AL LETTORE!!!")} : QStringList{});
        EXPECT_EQ(count(0x90), 1 + 6 + 5);  // card wait, sectors 0 to 5, checks after sectors 0 to 4
        EXPECT_EQ(sim().buzzerCount(), 0);
    }
}

TEST_F(RfLinkDeskReaderTest, SectorWritesAreRetriedThreeTimesWithTheKeptUid) {
    RfLinkDeskReader r = reader();
    ASSERT_TRUE(r.readCard());
    desk.takeReadIntoEdit();

    sim().clearLog();
    // Four failures use up the first try and its three retries, so the write gives up on the first
    // sector. The single failure further down is absorbed by one retry.
    sim().failNext(4);
    EXPECT_FALSE(r.writeCard());
    EXPECT_EQ(count(0x91), 4);
    EXPECT_EQ(sim().buzzerCount(), 0);

    sim().clearLog();
    sim().failNext(1);
    EXPECT_TRUE(r.writeCard());
    // The retry names the card by the UID first detected, not by the bytes the failed reply left in the area.
    QList<QByteArray> writes;
    for (const auto& req : sim().line().requests())
        if (!req.resync && req.cmd() == 0x91) writes.append(req.data());
    ASSERT_GE(writes.size(), 2);
    // writes[0] is the failed try and writes[1] its retry. The UID stands at bytes 3 to 6 of the
    // data, behind three leading bytes.
    EXPECT_EQ(writes[1].mid(3, 4), QByteArray::fromHex("A1B2C3D4"));
    EXPECT_EQ(writes[1].left(3), QByteArray::fromHex("010201"));
}

TEST_F(RfLinkDeskReaderTest, NoCardAndNoReader) {
    sim().takeCardAway();
    RfLinkDeskReader r = reader();
    EXPECT_FALSE(r.readCard());
    // Each of the 50 tries to find a card sends one 0x90 request and one LED request.
    EXPECT_EQ(sim().ledCount(), 50);
    EXPECT_EQ(count(0x90), 50);

    // Presence is about the reader, not the card: it answers although no card lies on it, and an
    // error reply to 0x26 makes it absent.
    EXPECT_TRUE(r.isPresent());
    sim().setReply(0x26, 0x8F, {});
    EXPECT_FALSE(r.isPresent());
}

TEST(RfLinkSectorKey, SetByHandOrTheTransportKey) {
    EXPECT_EQ(RfLinkDeskReader::sectorKeyFrom("A0A1A2A3A4A5"), (RfLinkDeskReader::SectorKey{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5}));
    // Anything but exactly 12 hex digits gives the whole transport key: empty, too short, 11
    // digits, a G, 14 digits. No part of a bad key is used.
    for (const char* bad : {"", "FFFF", "A0A1A2A3A4A", "A0A1A2A3A4G5", "A0A1A2A3A4A5A6"})
        EXPECT_EQ(RfLinkDeskReader::sectorKeyFrom(bad), RfLinkDeskReader::kTransportKey) << bad;
}
