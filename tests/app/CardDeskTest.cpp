// The card desk's reader as the whole program sets it up: the sector key set by hand in the settings file reaches
// the contactless desk reader through the reader library the program is linked with.
#include "DeskReaderSim.h"
#include "RunningProgram.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(CardDesk, SectorKeySetByHandReachesTheReaderAndIsNeverWrittenBack) {
    peers::DeskReaderSim sim;
    setenv("RFLINK01_USB", sim.usbSpec().toLocal8Bit().constData(), 1);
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
    unsetenv("RFLINK01_USB");
}
