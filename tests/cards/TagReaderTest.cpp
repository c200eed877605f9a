// The tag reader over the simulated RF desk reader library: one line in tag.txt per pass that reads a tag.
#include "cards/TagReader.h"

#include "Printing.h"
#include "SimRfDeskLibrary.h"
#include "TestServices.h"

#include <QtCore/QDir>

#include <gtest/gtest.h>

using cards::CardImage;
using cards::TagReader;
using peers::SimRfDeskLibrary;

namespace {

// A tag whose card data begin 12, 34, 0, 7, 1 and hold 0 and 25 at record bytes 23 and 24: customer 1234,
// card 7, a vehicle card of vehicle 25.
SimRfDeskLibrary::Card vehicleTag() {
    SimRfDeskLibrary::Card c;
    QByteArray block2(16, '\0');
    block2[0] = 12, block2[1] = 34, block2[2] = 0, block2[3] = 7, block2[4] = 1;
    QByteArray block4(16, '\0');
    block4[23 - 16] = 0, block4[24 - 16] = 25;
    c.blocks.replace(2 * 16, 16, block2);
    c.blocks.replace(4 * 16, 16, block4);
    return c;
}

struct TagDesk {
    support::TestServices t;
    cards::CardDesk desk;
    SimRfDeskLibrary* sim = nullptr;
    QString kind = QStringLiteral("VirDeskRF");
    std::unique_ptr<cards::RfDeskReader> rf;
    messages::MessageTable messages;
    std::unique_ptr<cards::RfLinkDeskReader> rfLink;
    std::unique_ptr<TagReader> reader;

    TagDesk() {
        t.clock.setScale(0.001);
        auto lib = std::make_unique<SimRfDeskLibrary>();
        sim = lib.get();
        sim->readerPorts = {2};
        sim->card = vehicleTag();
        rf = std::make_unique<cards::RfDeskReader>(
            desk, std::move(lib),
            cards::RfDeskReader::Env{t.tmp.folder(), t.clock, t.dialogs, t.log, [] { return QStringLiteral("Vireo"); },
                                     [this] { return kind; }, {}});
        rfLink = std::make_unique<cards::RfLinkDeskReader>(
            desk, cards::RfLinkDeskReader::Env{t.clock, t.dialogs, messages, t.services.programArgument, t.beeper, {}});
        reader = std::make_unique<TagReader>(
            TagReader::Env{t.services, *rf, *rfLink, desk.readImage, [this] { return kind; }});
    }
    // Runs the loop until `passes` passes are done.
    void run(int passes) {
        reader->run([this, passes](int n) {
            if (n == passes) t.end.request();
        });
    }
    QStringList lines() const { return QString::fromLatin1(t.tmp.read("tag.txt")).split("\r\n", Qt::SkipEmptyParts); }
};

}  // namespace

TEST(TagReadLine, FieldsAndTheRightAlignedMoment) {
    CardImage image;
    const std::pair<int, int> bytes[] = {{32, 12}, {33, 34}, {34, 0}, {35, 7}, {36, 1}, {55, 0}, {56, 25}};
    for (const auto& [at, value] : bytes) image[at] = static_cast<std::uint8_t>(value);
    EXPECT_EQ(cards::tagReadLine("13/12/2024 10:15:30", image), "13/12/2024 10:15:30,1234,0007,0025,01\r\n");
    EXPECT_EQ(cards::tagReadLine("13/12/24 10:15", image), " 13/12/24 10:15,1234,0007,0025,01\r\n");
    image[32] = 99, image[33] = 99, image[36] = 10;
    EXPECT_EQ(cards::tagReadLine("x", image), QByteArray(14, ' ') + "x,9999,0007,0025,10\r\n");
}

TEST(TagReader, EveryPassThatReadsATagAddsALineAndABeep) {
    TagDesk d;
    ASSERT_TRUE(d.rf->openRfDeskLibrary());
    d.sim->signals_.clear();
    d.t.tmp.write("tag.txt", "earlier line\r\n");  // appended to, never emptied
    d.run(3);
    const QStringList lines = d.lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "earlier line");
    for (int i = 1; i < 4; ++i) EXPECT_TRUE(lines[i].endsWith(",1234,0007,0025,01")) << lines[i].toStdString();
    EXPECT_EQ(d.sim->signals_.filter("beep").size(), 3);
    EXPECT_TRUE(d.sim->blocksRead.contains(2) && d.sim->blocksRead.contains(4));

    // The tag taken away: passes read nothing and write nothing.
    d.sim->card.reset();
    EXPECT_EQ(d.reader->pass(), TagReader::Pass::NothingRead);
    EXPECT_EQ(d.lines().size(), 4);
}

TEST(TagReader, WhatItCannotReadOrWrite) {
    {
        SCOPED_TRACE("RF library not loaded, or a reader the loop does not read");
        TagDesk d;
        EXPECT_FALSE(d.reader->canRead());
        EXPECT_EQ(d.reader->pass(), TagReader::Pass::NothingRead);
        EXPECT_EQ(d.sim->requests, 0);  // nothing is asked of a library that is not loaded
        for (const char* kind : {"CHIPDRIVE", "COM3", "0"}) {
            d.kind = QString::fromLatin1(kind);
            EXPECT_FALSE(d.reader->canRead()) << kind;
        }
        d.kind = QStringLiteral("VirDeskCL");
        EXPECT_TRUE(d.reader->canRead());
    }
    {
        SCOPED_TRACE("tag.txt that cannot be written");
        TagDesk d;
        ASSERT_TRUE(d.rf->openRfDeskLibrary());
        QDir(d.t.tmp.path()).mkdir("tag.txt");  // a file that no one can open for writing, whoever runs the test
        int passes = 0;
        d.reader->run([&passes](int n) { passes = n; });  // ends by itself
        EXPECT_EQ(passes, 0);
        // The file and the system's reason.
        ASSERT_EQ(d.t.dialogs.texts().size(), 1);
        const QString told = d.t.dialogs.texts()[0];
        EXPECT_TRUE(told.startsWith("Impossibile scrivere il file tag.txt: ") && told.size() > 38) << told.toStdString();
    }
}
