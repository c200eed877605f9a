// The pass-device values a driver card carries, as the user changes them on the card editor.
#include "cards/PassDevice.h"

#include "ImageBytes.h"

#include <gtest/gtest.h>

using namespace cards;

// Checks how values typed on the editor become bytes of a card, comparing fixed offsets after each
// call. Functions given the whole desk must leave the same bytes in the read image and the edit
// image, while the reprogramming request changes the single image it gets. Images are filled with
// a marker value where a refused entry has to be shown to leave them alone. The speed order works
// on texts alone and touches no card.
TEST(PassDevice, CountersGoIntoBothImagesAsWholeUnits) {
    // Values are four bytes, high byte first, after the decimals are dropped: 12 times 1000 is
    // 12000, or 2EE0; 3 times 3600 is 10800, or 2A30; 2 times 3600 is 7200, or 1C20. A refused
    // text leaves the 0xEE filling in both images.
    const struct {
        const char* control;
        const char* text;
        bool stored;
        int at;
        QByteArray bytes;
    } cases[] = {
        {"MaskEditVpContaMetri", "12,7", true, 144, QByteArray::fromHex("00002EE0")},
        {"MaskEditVpContaMetri", "12.7", true, 144, QByteArray::fromHex("00002EE0")},
        {"MaskEditVpContaMetri", "1.234,5", false, 144, QByteArray::fromHex("EEEEEEEE")},  // "1.234" is no number
        {"MaskEditVpMinUltimoRif", "3", true, 168, QByteArray::fromHex("00002A30")},
        {"MaskEditVpFermo", " 2 ", true, 152, QByteArray::fromHex("00001C20")},
        {"MaskEditVpSalita", "abc", false, 156, QByteArray::fromHex("EEEEEEEE")},
        {"MaskEditVpDiscesa", "", false, 160, QByteArray::fromHex("EEEEEEEE")},
        {"MaskEditVpContaMinuti", "9999999", false, 148, QByteArray::fromHex("EEEEEEEE")},  // beyond 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " '" << c.text << "'");
        CardDesk d;
        d.readImage.bytes.fill(0xEE);
        d.editImage.bytes.fill(0xEE);
        EXPECT_EQ(pass::storeCounter(d, QLatin1String(c.control), QLatin1String(c.text)), c.stored);
        EXPECT_EQ(bytesOf(d.readImage, c.at, 4), c.bytes);
        EXPECT_EQ(bytesOf(d.editImage, c.at, 4), c.bytes);
    }
    EXPECT_TRUE(pass::counterAsksReprogramming(QStringLiteral("MaskEditVpContaMetri")));
    EXPECT_FALSE(pass::counterAsksReprogramming(QStringLiteral("MaskEditVpMinUltimoRif")));
}

TEST(PassDevice, ReprogrammingRequestAndState) {
    // Byte 128 tells what to reprogram: 2 counters, 3 parameters, 4 both, 0 nothing. Byte 60,
    // which is also the result, is 3 as soon as either is asked.
    const struct {
        bool counters, parameters;
        int command, state;
    } cases[] = {{false, true, 3, 3}, {true, true, 4, 3}, {true, false, 2, 3}, {false, false, 0, 0}};
    for (const auto& c : cases) {
        CardImage i;
        EXPECT_EQ(pass::reprogrammingRequest(i, c.counters, c.parameters), c.state);
        EXPECT_EQ(i[128], c.command);
        EXPECT_EQ(i[60], c.state);
    }
}

TEST(PassDevice, SpeedsKeepTheirOrderWhenLeft) {
    // The field just left wins. Those before it are lowered to it and those after it raised to it,
    // so leaving 20 in the middle of 50, 20, 10 gives 20 three times. A neighbour with the same
    // whole part takes its text too, decimals included: 45 becomes 45,9.
    const struct {
        int left;
        std::array<const char*, 3> before, after;
    } cases[] = {
        {0, {"50", "40", "60"}, {"50", "50", "60"}},
        {2, {"50", "50", "30"}, {"30", "30", "30"}},
        {1, {"50", "20", "10"}, {"20", "20", "20"}},
        {1, {"10", "20", "30"}, {"10", "20", "30"}},
        // Speeds compare by their whole-number part, as they are stored.
        {0, {"45,9", "45", "60"}, {"45,9", "45,9", "60"}},
    };
    for (const auto& c : cases) {
        std::array<QString, 3> texts;
        for (int i = 0; i < 3; ++i) texts[i] = QLatin1String(c.before[i]);
        const auto out = pass::speedOrder(c.left, texts);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(out[i], QLatin1String(c.after[i])) << c.left << " " << i;
    }
}

TEST(PassDevice, LogsPreviousEnablingAndTheCarriedVehicle) {
    // Each flag is one bit, the first being the lowest: 1 + 4 = 5.
    EXPECT_EQ(pass::logValue({true, false, true, false}), 5);
    CardDesk d;
    EXPECT_TRUE(pass::storeByteField(d, QStringLiteral("MaskEditVpDebug"), QStringLiteral("5")));
    EXPECT_EQ(d.readImage[223], 5);
    EXPECT_EQ(d.editImage[223], 5);
    // Text that is no number is stored as 0 here and reported as stored, whereas a counter refuses
    // it.
    EXPECT_TRUE(pass::storeByteField(d, QStringLiteral("MaskEditVpV2"), QStringLiteral("x")));
    EXPECT_EQ(d.editImage[218], 0);
    const struct {
        const char* text;
        bool stored;
        // The rows depend on their order: 300 does not fit a byte, so the field keeps the 255 of
        // the row before.
        int value;
    } speeds[] = {{"50,5", true, 50}, {" 70.2", true, 70}, {"255", true, 255}, {"300", false, 255}};
    for (const auto& c : speeds) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pass::storeByteField(d, QStringLiteral("MaskEditVpVMAX"), QLatin1String(c.text)), c.stored);
        EXPECT_EQ(d.readImage[222], c.value);
        EXPECT_EQ(d.editImage[222], c.value);
    }

    for (CardImage* i : {&d.readImage, &d.editImage}) {
        for (int b = 160; b < 176; ++b) (*i)[b] = 0x11;
        for (int b = 64; b < 96; ++b) (*i)[b] = std::uint8_t(b);
    }
    pass::clearPrevious(d);
    for (const CardImage* i : {&d.readImage, &d.editImage}) {
        // Only the eight bytes from 164 to 171 are cleared; the four on either side must survive.
        EXPECT_EQ(bytesOf(*i, 160, 16), QByteArray(4, 0x11) + QByteArray(8, 0) + QByteArray(4, 0x11));
    }
    pass::showCarriedVehicle(d);
    // Each byte from 64 to 95 holds its own offset, so finding 64 at 32 and 95 at 63 shows the
    // 32-byte block moved down whole, here with one end checked in each image.
    EXPECT_EQ(d.editImage[32], 64);
    EXPECT_EQ(d.readImage[63], 95);
}
