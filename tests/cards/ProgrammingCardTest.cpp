// The programming card's fields, the driver codes and their printout, and the PIN list that is not written.
#include "cards/CardFields.h"
#include "cards/PinList.h"
#include "cards/ProgrammingCard.h"
#include "messages/BuiltInMessages.h"
#include "messages/MessageTable.h"

#include "TestServices.h"

#include "ImageBytes.h"

#include <gtest/gtest.h>

using namespace cards;

namespace {

// Checks the functions that fill a programming card, mostly by calling one on a blank image and
// comparing the bytes it leaves. The same image is often carried through several calls, because
// later steps depend on what earlier ones stored. Functions that produce user texts take a message
// table, which this helper fills from the built-in messages. Confirmation and random numbers are
// passed in as lambdas, so answers and draws are fixed. The last test covers the PIN list, which
// ends in a refusal and no file.
messages::MessageTable builtInTable() {
    messages::MessageTable t;
    for (const auto& m : messages::builtInMessages()) t.set(m.number, QString::fromUtf16(m.text));
    return t;
}

}  // namespace

TEST(ProgrammingCard, PumpFieldsStopAtWhatAByteHolds) {
    // Spaces around a number are ignored and 255 is the largest value taken. A number that is too
    // big is refused and leaves the byte alone, while text that is no number is stored as 0.
    const struct {
        const char* control;
        const char* text;
        int at;
        int value;  // -1: refused, the byte stays 0xEE
    } cases[] = {
        {"MaskEdit800NumPompaWrite", "7 ", 258, 7},   {"MaskEdit800NumImpHWrite", "255", 259, 255},
        {"MaskEdit800NumImpHWrite", "256", 259, -1},  {"MaskEdit800NumImpLWrite", "5", 260, 5},
        {"MaskEdit800SeconRifWrite", "300", 261, -1}, {"MaskEdit800FineRifWrite", "x", 262, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        CardImage i;
        i.bytes.fill(0xEE);
        const Stored s = storeEditedField(i, QLatin1String(c.control), QLatin1String(c.text), {});
        EXPECT_EQ(s, c.value < 0 ? Stored::DoesNotFit : Stored::Yes);
        EXPECT_EQ(i[c.at], c.value < 0 ? 0xEE : c.value);
    }
}

TEST(ProgrammingCard, CorrectionsAndTheirAmounts) {
    CardImage i;
    prog::correctionAmountTyped(i, prog::Correction::Totaliser, QStringLiteral("00012345.67"));
    // Typing an amount also sets its tick byte, the leading 01. Each pair of decimal digits is
    // then one binary byte: 00 01 23 45 67 becomes 00 01 17 2D 43.
    EXPECT_EQ(bytesOf(i, 512, 6), QByteArray::fromHex("010001172D43"));
    prog::correctionAmountTyped(i, prog::Correction::StockReversal, QStringLiteral("123456.78"));
    EXPECT_EQ(bytesOf(i, 518, 5), QByteArray::fromHex("010C22384E"));

    // Storno after Apporto, and the reverse: never both.
    prog::correctionClicked(i, prog::Correction::TankDelivery, true);
    prog::correctionClicked(i, prog::Correction::StockReversal, true);
    EXPECT_EQ(i[518], 1);
    EXPECT_EQ(i[523], 0);
    prog::correctionAmountTyped(i, prog::Correction::TankDelivery, QStringLiteral("001500"));
    // Typing a delivery amount cancels the stock reversal just as ticking its box does, so both
    // ways in keep the two corrections apart.
    EXPECT_EQ(i[518], 0);
    EXPECT_EQ(bytesOf(i, 523, 4), QByteArray::fromHex("01000F00"));
    prog::correctionClicked(i, prog::Correction::TankDelivery, false);
    EXPECT_EQ(i[523], 0);

    // The boxes show the low bit of their bytes, whatever else a template or a read card holds there.
    i[512] = 0x21, i[518] = 0x20, i[523] = 0x03;
    EXPECT_TRUE(prog::correctionTicked(i, prog::Correction::Totaliser));
    EXPECT_FALSE(prog::correctionTicked(i, prog::Correction::StockReversal));
    EXPECT_TRUE(prog::correctionTicked(i, prog::Correction::TankDelivery));
}

TEST(ProgrammingCard, ClockInBcdAndTheReservedLock) {
    CardImage i;
    prog::clockClicked(i, true, QDateTime(QDate(2026, 3, 5), QTime(14, 7, 33)));
    // The time is in BCD with the smaller units first: minute 07, hour 14, then day 05, month 03,
    // year 26. The 33 seconds do not appear.
    EXPECT_EQ(bytesOf(i, 498, 8), QByteArray::fromHex("0140071400050326"));
    prog::clockClicked(i, false, QDateTime());
    // Unticking clears the first byte and leaves the stored time, so the invalid date passed in is
    // not used.
    EXPECT_EQ(bytesOf(i, 498, 8), QByteArray::fromHex("0040071400050326"));

    const QString code = QStringLiteral("583946");
    EXPECT_FALSE(prog::reservedFieldsOpen(i, QStringLiteral("58394"), code));
    EXPECT_TRUE(prog::reservedFieldsOpen(i, QStringLiteral("583946"), code));
    // The code must match exactly; a longer text that merely begins with it does not open the
    // fields.
    EXPECT_FALSE(prog::reservedFieldsOpen(i, QStringLiteral("5839461"), code));
    // A card with 99 in both of these bytes opens the reserved fields without a code.
    i[32] = 99, i[33] = 99;
    EXPECT_TRUE(prog::reservedFieldsOpen(i, QString(), code));
}

TEST(ProgrammingCard, DisabledCardsAllNoneAndOne) {
    CardImage i;
    // Ticks 1 to 99 are cards, 0 stands for all and 100 for none. The function returns the ticks
    // as the window should now show them, so the result must be assigned back.
    std::array<bool, 101> ticks{};
    bool answer = false;
    int asked = 0;
    const auto confirm = [&](int text, int caption) {
        // Packs both message numbers into one value, so 126127 means text 126 under caption 127.
        asked = text * 1000 + caption;
        return answer;
    };
    ticks[0] = true;
    ticks = prog::disabledCardTicked(i, ticks, 0, confirm);  // "Tutte", cancelled
    EXPECT_EQ(asked, 126127);
    EXPECT_EQ(bytesOf(i, 480, 16), QByteArray(16, 0));
    // Refusing the question takes the tick back and leaves the card's bytes as they were.
    EXPECT_FALSE(ticks[0]);
    answer = true;
    ticks[0] = true;
    ticks = prog::disabledCardTicked(i, ticks, 0, confirm);
    // Card n is bit n % 8 of byte 480 + n / 8. There is no card 0, so its bit stays clear and the
    // first byte is FE instead of FF.
    EXPECT_EQ(bytesOf(i, 480, 16), QByteArray::fromHex("FE") + QByteArray(15, char(0xFF)));
    EXPECT_TRUE(ticks[99]);
    EXPECT_FALSE(ticks[0]);
    ticks[100] = true;
    ticks = prog::disabledCardTicked(i, ticks, 100, confirm);
    EXPECT_EQ(asked, 128129);
    EXPECT_EQ(bytesOf(i, 480, 16), QByteArray(16, 0));
    EXPECT_FALSE(ticks[13]);
    ticks[13] = true;
    ticks = prog::disabledCardTicked(i, ticks, 13, confirm);
    // Card 13 is bit 5 of the second byte, hence 20 at 481.
    EXPECT_EQ(bytesOf(i, 480, 3), QByteArray::fromHex("002000"));
}

TEST(ProgrammingCard, CalibrationOfThePulsesPerLitre) {
    // The factor is a whole byte and a tenths byte. The new one is the old times real over shown,
    // cut to a tenth: 97.5 * 19.37 / 20.00 = 94.428, stored as 94 and 4. The message then gives
    // the litres that factor yields, 20 * 94.4 / 97.5 = 19.364. A zero factor or zero litres shown
    // gives no calculation. Working in rounded numbers would turn 94.999999 into 95.0 and break
    // the row that expects 94.9.
    const struct {
        int high, low;            // the card's factor as read
        const char *shown, *real;
        bool stored;
        int newHigh, newLow;
        const char* messageEnd;   // what the message ends with
    } cases[] = {
        {100, 0, "0010.00", "0009.50", true, 95, 0, "scrittura sulla carta"},
        {97, 5, "0020.00", "0019.37", true, 94, 4, " saranno:19.3641025641026"},
        {97, 5, "0000.00", "0019.37", false, 0, 0, "nessun calcolo."},
        {0, 0, "0020.00", "0019.37", false, 0, 0, "nessun calcolo."},
        {200, 0, "0010.00", "0020.00", false, 0, 0, "sulla carta."},
        // The new factor is cut to its tenth from the exact quotient, and 256 is refused only when reached.
        {255, 9, "1023.61", "1024.01", true, 255, 9, " saranno:1023.61"},  // 255.99999902...
        {100, 0, "0007.25", "0018.56", false, 0, 0, "supera 255: non puo' essere scritto sulla carta."},  // 256
        {100, 0, "0007.25", "0018.55", true, 255, 8, " saranno:18.5455"},
        {100, 1, "1002.57", "0951.49", true, 94, 9, " saranno:950.488441558442"},  // 94.99999900...
        {100, 0, "1000.00", "0001.00", true, 0, 1, "scrittura sulla carta"},     // exactly 0.1
        {100, 0, "1000.01", "0001.00", false, 0, 0, "inferiore a 0,1: non puo' essere scritto sulla carta."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        // The old factor is taken from the read image and the new one goes into the edit image,
        // which stays at 0 when nothing is stored.
        CardImage read, edit;
        read[259] = std::uint8_t(c.high), read[260] = std::uint8_t(c.low);
        const auto r = prog::calibrate(read, edit, QLatin1String(c.shown), QLatin1String(c.real), QStringLiteral("Vireo"));
        EXPECT_EQ(r.stored, c.stored);
        EXPECT_EQ(edit[259], c.newHigh);
        EXPECT_EQ(edit[260], c.newLow);
        EXPECT_TRUE(r.message.endsWith(QLatin1String(c.messageEnd))) << r.message.toStdString();
    }
}

TEST(ProgrammingCard, DriverCodesFromTheGrid) {
    const auto table = builtInTable();
    CardImage i;
    // The list starts at driver 1, so entries 3 and 7 are drivers 4 and 8. The first holder of a
    // repeated code keeps it; the second is set to "0000" and raises the one message.
    QStringList codes(99, QStringLiteral("0000"));
    codes[3] = QStringLiteral("1234");
    codes[7] = QStringLiteral("1234");
    codes[8] = QStringLiteral("A12");
    codes[9] = QStringLiteral("0B3C");
    const QStringList shown = prog::storeDriverCodes(i, codes, table);
    ASSERT_EQ(shown.size(), 1);  // the "0000" rows raise nothing
    EXPECT_EQ(shown[0], table.text(107) + QStringLiteral("1234") + table.text(108));
    EXPECT_EQ(prog::driverCode(i, 4), QStringLiteral("1234"));
    EXPECT_EQ(prog::driverCode(i, 8), QStringLiteral("0000"));
    // A short code is filled with zeros on the left.
    EXPECT_EQ(prog::driverCode(i, 9), QStringLiteral("0A12"));
    // Driver n has two bytes at 272 + 2 * (n - 1), so entry 9, driver 10, is at 290.
    EXPECT_EQ(bytesOf(i, 272 + 2 * 9, 2), QByteArray::fromHex("0B3C"));

    // Letters go up to D and are turned into capitals. In first place A is accepted but B is not.
    EXPECT_EQ(prog::codeKey(QLatin1Char('e')), std::nullopt);
    EXPECT_EQ(prog::codeKey(QLatin1Char('c')), QLatin1Char('C'));
    EXPECT_TRUE(prog::firstCharacterRefused(QStringLiteral("B123")));
    EXPECT_FALSE(prog::firstCharacterRefused(QStringLiteral("A123")));
}

TEST(ProgrammingCard, FactoryTagAndRandomCodes) {
    CardImage i;
    prog::factoryCodes(i);
    EXPECT_EQ(bytesOf(i, 272, 2), QByteArray::fromHex("0001"));
    // The last of the 99 codes, at 272 + 2 * 98 = 468. Factory codes are the driver's own number
    // in decimal digits, and tag codes put an A in front of it.
    EXPECT_EQ(bytesOf(i, 468, 2), QByteArray::fromHex("0099"));
    prog::tagCodes(i);
    EXPECT_EQ(bytesOf(i, 272, 2), QByteArray::fromHex("A001"));
    EXPECT_EQ(prog::driverCode(i, 99), QStringLiteral("A099"));

    // One customer on each side of 80: below it codes have digits only, from 80 on they may also
    // have the letters A to D.
    for (int customer : {12, 85}) {
        SCOPED_TRACE(customer);
        i[32] = std::uint8_t(customer);
        // A fixed seed makes the draws the same in each run. The shift by 8 skips the low bits,
        // which repeat quickly in a generator of this kind.
        unsigned seed = 7;
        const auto draw = [&seed](int below) {
            seed = seed * 1103515245u + 12345u;
            return int((seed >> 8) % unsigned(below));
        };
        prog::randomCodes(i, 10, draw);
        bool letters = false;
        for (int n = 1; n <= 99; ++n) {
            const QString c = prog::driverCode(i, n);
            if (n > 10) {
                EXPECT_EQ(c, QStringLiteral("0000")) << n;
            }
            // The first character must be a digit even when letters are allowed, since a leading A
            // marks a tag.
            EXPECT_TRUE(c.at(0).isDigit()) << c.toStdString();
            for (QChar ch : c) {
                EXPECT_LE(ch, QLatin1Char('D'));
                letters = letters || ch.isLetter();
            }
        }
        EXPECT_EQ(letters, customer >= 80);
    }
}

// A source that gives every code twice over, "0000" first: each driver still gets a code of its own, never "0000".
TEST(ProgrammingCard, RandomCodesDrawAgainOverACodeTaken) {
    for (int count : {99, 60}) {
        SCOPED_TRACE(count);
        CardImage i;
        i[32] = 60;
        int draws = 0;
        const auto draw = [&draws](int) {
            const int code = draws / 4;  // draws 4k to 4k + 3: the code k, as two pairs of decimal digits, twice
            // Relies on two draws per code, the high pair first. Draws 48 to 51 give code 12
            // twice: 00, 12, 00, 12.
            const int pair = draws % 2 == 0 ? code / 100 : code % 100;
            ++draws;
            // Packs the pair as two decimal digits in one byte: 12 becomes 1 * 16 + 2 = 0x12.
            return pair / 10 * 16 + pair % 10;
        };
        prog::randomCodes(i, count, draw);
        // "0000" is turned down twice and 0001 goes to driver 1. Its repeat is turned down for
        // driver 2, who gets 0002, and so on, so driver n ends with the code n.
        for (int n = 1; n <= 99; ++n)
            EXPECT_EQ(prog::driverCode(i, n), n <= count ? QString::asprintf("%04d", n) : QStringLiteral("0000")) << n;
    }
}

TEST(ProgrammingCard, CodePrintoutPlainAndExtended) {
    const auto table = builtInTable();
    CardImage i;
    i[272 + 2 * 4] = 0x08, i[273 + 2 * 4] = 0x73;  // driver 5: 0873
    i[272 + 2 * 5] = 0xA0, i[273 + 2 * 5] = 0x12;  // driver 6: tag 012
    QStringList lines = prog::codePrintout(i, false, QStringLiteral("TITLE"), table);
    // Six heading rows and then one row per driver, so driver n is at 6 + n - 1.
    ASSERT_EQ(lines.size(), 6 + 99);
    EXPECT_EQ(lines.mid(0, 6), (QStringList{QString(), QStringLiteral("TITLE"), QString(), table.text(114), QString(),
                                            table.text(113)}));
    EXPECT_EQ(lines[6 + 4], QStringLiteral("        05       0873"));
    EXPECT_EQ(lines[6 + 5], QStringLiteral("        06       ") + table.text(112) + QStringLiteral("012"));
    EXPECT_EQ(lines[6], QStringLiteral("        01       ") + table.text(111));

    lines = prog::codePrintout(i, true, QStringLiteral("TITLE"), table);
    ASSERT_EQ(lines.size(), 6 + 198);
    // The extended list puts a 0 between the halves of the code, 08 0 73. The second block of 99
    // rows numbers the drivers from 101 and swaps the halves around a 1: 73 1 08.
    EXPECT_EQ(lines[6 + 4], QStringLiteral("        05       08073"));
    EXPECT_EQ(lines[6 + 99 + 4], QStringLiteral("       105       73108"));
    EXPECT_EQ(lines[6 + 99], QStringLiteral("        101      ") + table.text(111));
}

TEST(ProgrammingCard, PinListIsNotWrittenWithoutItsRule) {
    support::TestServices t;
    EXPECT_EQ(pins::machineCodeNumber(QStringLiteral("5012")), 5012);
    // One letter makes the whole code 0, not the 50 in front of it, so 0 covers both an unreadable
    // code and "0000".
    EXPECT_EQ(pins::machineCodeNumber(QStringLiteral("50A2")), 0);
    EXPECT_EQ(pins::machineCodeNumber(QStringLiteral("0000")), 0);
    const auto written = pins::writePinList(t.tmp.folder(), 5012);
    ASSERT_FALSE(written.ok());
    // The refusal comes back as an error value, and no empty or partial PIN.CSV may be left
    // behind.
    EXPECT_EQ(written.error().fault, platform::Fault::Refused);
    EXPECT_FALSE(t.tmp.exists(QStringLiteral("PIN.CSV")));
}
