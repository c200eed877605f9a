// The card byte forms every card kind shares, the image's header and checks, the Mifare mapping and the desk files.
#include "cards/CardBytes.h"
#include "cards/CardImage.h"
#include "cards/DeskFiles.h"

#include "TestServices.h"

#include <gtest/gtest.h>

using namespace cards;

// The same small buffer is reused throughout. A put call overwrites its own leading bytes, and
// each check reads those before the next call.
TEST(CardBytes, NumbersChecksAndTextsRoundTrip) {
    std::uint8_t b[8] = {};
    // A pair is base 100 with the high part first: 5012 becomes 50 and 12, not the binary 13 94.
    bytes::putPair(b, 5012);
    EXPECT_EQ(b[0], 50);
    EXPECT_EQ(b[1], 12);
    EXPECT_EQ(bytes::pair(b), 5012);
    bytes::putTriple(b, 123456);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 3), QByteArray::fromHex("0C2238"));  // 12 34 56, not BCD
    EXPECT_EQ(bytes::triple(b), 123456);
    EXPECT_EQ(bytes::toBcd(59), 0x59);
    EXPECT_EQ(bytes::fromBcd(0x24), 24);
    bytes::putBe32(b, 0x01020304);
    EXPECT_EQ(bytes::be32(b), 0x01020304u);
    // Reads the same four bytes in the other direction, which proves that the two readers differ
    // in byte order and not in width.
    EXPECT_EQ(bytes::le32(b), 0x04030201u);
    EXPECT_EQ(bytes::be16(b + 2), 0x0304u);
    bytes::putLe32(b, 0xA1B2C3D4);
    EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 4), QByteArray::fromHex("D4C3B2A1"));
    // A negative coordinate goes in as its 32-bit two's complement pattern, and s32 has to give
    // the sign back.
    bytes::putBe32(b, std::uint32_t(-45500000));
    EXPECT_EQ(bytes::s32(b), -45500000);
    EXPECT_EQ(bytes::withBit(0x00, 3, true), 0x08);
    EXPECT_EQ(bytes::withBit(0xFF, 0, false), 0xFE);
    EXPECT_TRUE(bytes::bit(0x20, 5));

    struct Coordinate {
        std::int32_t millionths;
        const char* text;
    };
    // Six decimals with trailing zeros removed: 45500000 is 45.500000 and becomes "45.5", and a
    // whole number loses the point as well. For -500 the whole part is 0, so the sign has to be
    // added separately or it would be lost.
    const Coordinate coordinates[] = {{45500000, "45.5"}, {-7000001, "-7.000001"}, {12000000, "12"}, {-500, "-0.0005"}};
    for (const auto& c : coordinates) EXPECT_EQ(bytes::coordinate(c.millionths), QString::fromLatin1(c.text));
    EXPECT_EQ(bytes::position(45500000, 9190000), "45.5,9.19");
    // A zero latitude counts as no position, even though the longitude is set.
    EXPECT_EQ(bytes::position(0, 9190000), "");

    const std::uint8_t uid[4] = {0x0A, 0x1B, 0x2C, 0x3D};
    EXPECT_EQ(bytes::hexUid(uid), "0A1B2C3D");
    EXPECT_EQ(bytes::parseHexUid("0a1b2c3d"), (std::array<std::uint8_t, 4>{0x0A, 0x1B, 0x2C, 0x3D}));
    // One digit too few, one too many, a letter past F, and a sign in place of a digit. The last
    // two have the right length, so checking the length alone would let them through.
    for (const char* bad : {"0A1B2C3", "0A1B2C3DE", "0A1B2C3G", "+A1B2C3D"}) EXPECT_FALSE(bytes::parseHexUid(bad)) << bad;
}

TEST(CardImage, HeaderAndProgrammingChecks) {
    CardImage image;
    // The check is a plain XOR, so an empty header matches its zero check byte. A match alone
    // therefore does not prove that a card was written.
    EXPECT_EQ(image.headerCheck(), 0);  // an all-zero header
    bytes::putPair(image.data() + 32, 5012);
    bytes::putPair(image.data() + 34, 42);
    image[36] = 1;
    image.setChecksForWrite(false);
    // Bytes 32 to 37 are 32 0C 00 2A 01 00. Their XOR runs 3E, 3E, 14, 15, 15, and the result 15
    // is stored in byte 38.
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(image.data() + 32), 7), QByteArray::fromHex("320C002A010015"));
    EXPECT_TRUE(image.headerCheckMatches());
    EXPECT_EQ(image[496], 0);  // not a programming card
    // With true, byte 38 takes the fixed letter 'A' in place of the XOR.
    image.setChecksForWrite(true);
    EXPECT_EQ(image[38], 'A');

    CardImage program;
    // Kind 9 makes setChecksForWrite also fill bytes 496 and 497, which the vehicle card above
    // left alone.
    program[36] = 9;
    // A varying pattern, cut to the low byte: offset 300 gives 2100, stored as 52. Equal bytes
    // would cancel each other out in an XOR.
    for (int i = 256; i < 496; ++i) program[i] = static_cast<std::uint8_t>(i * 7);
    program.setChecksForWrite(false);
    EXPECT_EQ(program[496], 'A');
    // The end offset is inclusive, so the letter in byte 496 is part of the sum and must be
    // written before byte 497 is computed.
    EXPECT_EQ(program[497], bytes::xorOf(program.data(), 256, 496));  // 241 bytes, 496 already 'A'
}

// The image holds just the data blocks, three of 16 bytes for each sector, so the offset is
// (sector x 3 + block) x 16. Sector 5 block 2 gives 17 x 16 = 272.
TEST(CardImage, MifareBlocksMapOntoTheImage) {
    struct Case {
        int sector, block, offset;
    };
    // Block 3 is the sector trailer with keys and access bits and has no place in the image, hence
    // -1. Sector 16 lies past the last sector of such a card and gets -1 too.
    const Case cases[] = {{0, 0, 0}, {0, 1, 16}, {0, 2, 32}, {0, 3, -1}, {1, 0, 48}, {5, 2, 272}, {15, 2, 752}, {16, 0, -1}};
    for (const Case& c : cases) EXPECT_EQ(mifare::imageOffset(c.sector, c.block), c.offset) << c.sector << "/" << c.block;
    // The last data block starts at 752 and ends at 768, so the reading end is exclusive and byte
    // 767, the marker, is the last one that reaches the image.
    EXPECT_EQ(mifare::imageOffset(15, 2) + 16, mifare::kReadEnd);
}

TEST(DeskFiles, TemplateReaderKindAndRfPort) {
    support::TestServices s;
    const platform::WorkFolder& folder = s.tmp.folder();
    // A missing template is reported as no value, not as an empty image.
    EXPECT_FALSE(desk::loadTemplate(folder));
    s.tmp.write(QStringLiteral("VIRDESK.DEF"), QByteArray(500, char(7)));  // short, found whatever its case
    const auto short500 = desk::loadTemplate(folder);
    ASSERT_TRUE(short500);
    EXPECT_EQ((*short500)[499], 7);
    // The 500 bytes of the file occupy indexes 0 to 499, and the rest up to 988 is padded with
    // 255, not with zero.
    EXPECT_EQ((*short500)[500], 255);
    EXPECT_EQ((*short500)[988], 255);

    CardImage image;
    // Each byte holds the low part of its own offset, so the saved file shows which part of the
    // image it came from.
    for (int i = 0; i < CardImage::kSize; ++i) image[i] = static_cast<std::uint8_t>(i);
    ASSERT_TRUE(desk::saveTemplate(folder, image).ok());
    const QByteArray saved = s.tmp.read(QStringLiteral("VIRDESK.DEF"));
    // The file covers image bytes 32 to 1020, which is 989 bytes. The first 32 bytes are left out,
    // so file index n is image byte n + 32.
    ASSERT_EQ(saved.size(), 989);
    EXPECT_EQ(quint8(saved[0]), 32);
    EXPECT_EQ(quint8(saved[988]), 1020 & 0xFF);

    struct Kind {
        const char* text;
        desk::ReaderFamily family;
    };
    // The three known names match exactly, including their case. Any other text in the table, even
    // "virdeskrf" or "0", falls back to the serial family.
    const Kind kinds[] = {{"VirDeskCL", desk::ReaderFamily::ContactlessUsb}, {"VirDeskRF", desk::ReaderFamily::RfLibrary},
                          {"CHIPDRIVE", desk::ReaderFamily::ChipDrive},      {"COM3", desk::ReaderFamily::Serial},
                          {"virdeskrf", desk::ReaderFamily::Serial},         {"0", desk::ReaderFamily::Serial}};
    for (const Kind& k : kinds) EXPECT_EQ(desk::readerFamily(QString::fromLatin1(k.text)), k.family) << k.text;
    ASSERT_TRUE(desk::writeReaderKind(folder, QStringLiteral("VirDeskCL")).ok());
    EXPECT_EQ(s.tmp.read(QStringLiteral("virdesk.ser")), "VirDeskCL");

    EXPECT_FALSE(desk::readRfPort(folder));
    ASSERT_TRUE(desk::writeRfPort(folder, 7).ok());
    EXPECT_EQ(s.tmp.read(QStringLiteral("virdeskRF.ser")), "7");
    EXPECT_EQ(desk::readRfPort(folder), 7);
    // A port file with stray characters still works: the blank in front is skipped and reading
    // stops at the first character that is not a digit.
    s.tmp.write(QStringLiteral("virdeskRF.ser"), " 12x");
    EXPECT_EQ(desk::readRfPort(folder), 12);
}
