// The card editor's field handlers: what a typed text, a tick or a choice stores in the edited card.
#include "cards/CardFields.h"

#include "ImageBytes.h"

#include <gtest/gtest.h>

using namespace cards;

namespace {

// The reader defaults to a name that starts with VirDesk, so a test names one only where the
// reader decides which bytes are written.
FieldRules rulesOf(const char* edition, const char* reader = "VirDeskCL") {
    return {QLatin1String(edition), QLatin1String(reader)};
}

}  // namespace

// Each row runs one typed text through storeEditedField and checks both the result and the bytes.
// Numbers are split in base 100, not BCD: "4512" becomes 45 and 12, which is 2D 0C, and "123456"
// becomes 12, 34 and 56. Consumption is kept in tenths in one byte, so "12.3" is 123 or 7B, while
// "25.6" would need 256 and is refused. A blank or non-numeric text stores zero.
TEST(CardFields, TypedTextsStoreTheirBytes) {
    const struct {
        const char* control;
        const char* text;  // as the field shows it, mask blanks included
        const char* edition;
        // Offset in the image of the first byte compared. The length of the expected bytes decides
        // how many follow.
        int at;
        QByteArray bytes;
        // Three refusals are told apart: the value is too large for its bytes, the field does not
        // belong to this edition, or the period exceeds 25000. The limit and the period share
        // bytes 49 to 51, so the edition decides which of the two fields may write there.
        Stored stored;
    } cases[] = {
        {"MaskEditNumeroCartaWrite", "4512", "Vireo", 34, QByteArray::fromHex("2D0C"), Stored::Yes},
        {"MaskEditNumeroCartaWrite", "    ", "Vireo", 34, QByteArray::fromHex("0000"), Stored::Yes},
        {"MaskEditNumeroAutistaWrite", "73  ", "Vireo", 55, QByteArray::fromHex("0049"), Stored::Yes},
        {"MaskEditKmUltimoWrite", "123456", "Vireo", 39, QByteArray::fromHex("0C2238"), Stored::Yes},
        {"MaskEditConsumoDaWrite", "12.3", "Vireo", 46, QByteArray::fromHex("7B"), Stored::Yes},
        {"MaskEditConsumoAWrite", " 2.5", "Vireo", 61, QByteArray::fromHex("19"), Stored::Yes},
        {"MaskEditConsumoAWrite", "25.6", "Vireo", 61, QByteArray::fromHex("EE"), Stored::DoesNotFit},
        {"MaskEditCodiceMacchinaWrite", "25599", "Vireo", 32, QByteArray::fromHex("FF63"), Stored::Yes},
        {"MaskEditCodiceMacchinaWrite", "25600", "Vireo", 32, QByteArray::fromHex("EEEE"), Stored::DoesNotFit},
        {"MaskEditImpInt1write", "256", "Vireo", 46, QByteArray::fromHex("EE"), Stored::DoesNotFit},
        {"MaskEditImpInt2write", "255", "Vireo", 47, QByteArray::fromHex("FF"), Stored::Yes},
        {"MaskEditLimitaWrite", "0120.50", "Vireo", 49, QByteArray::fromHex("011432"), Stored::Yes},
        {"MaskEditLimitaWrite", "0120.50", "ZUBOX", 49, QByteArray::fromHex("EEEEEE"), Stored::NotHere},
        {"MaskEditLitriMaxWrite", "80", "FLUVEXA", 47, QByteArray::fromHex("EEEE"), Stored::NotHere},
        {"MaskEditPreselezioneWrite", "1234", "Vireo", 47, QByteArray::fromHex("EEEE"), Stored::NotHere},
        {"MaskEditPreselezioneWrite", "1234", "TARN TQ55", 47, QByteArray::fromHex("0C22"), Stored::Yes},
        {"MaskEditPresPeriodoWrite", "25000", "ZUBOX", 49, QByteArray::fromHex("FA0000"), Stored::Yes},
        {"MaskEditPresPeriodoWrite", "25001", "ZUBOX", 49, QByteArray::fromHex("EEEEEE"), Stored::PeriodTooLong},
        {"MaskEditPresPeriodoWrite", "25000", "Vireo", 49, QByteArray::fromHex("EEEEEE"), Stored::NotHere},
        {"MaskEditProdottoWrite", "7 ", "Vireo", 52, QByteArray::fromHex("07"), Stored::Yes},
        {"MaskEditSocietaWrite", "x", "Vireo", 54, QByteArray::fromHex("00"), Stored::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.control << " '" << c.text << "' " << c.edition);
        CardImage i;
        // No accepted row expects EE, so an EE in the table means that a refused text left the
        // byte as it was. With a zero background, a refusal that wrote zeros would go unnoticed.
        i.bytes.fill(0xEE);
        // The kind has to be set after the fill, which would otherwise leave 0xEE as the kind.
        i[36] = 1;  // a vehicle card
        EXPECT_EQ(storeEditedField(i, QLatin1String(c.control), QLatin1String(c.text), rulesOf(c.edition)), c.stored);
        EXPECT_EQ(bytesOf(i, c.at, int(c.bytes.size())), c.bytes);
    }
}

// The hundredths of the two pump constants live at 765 and 766 when the reader name starts with
// VirDesk, and at 1017 and 1018 for other readers. Both places are checked for each reader, so a
// handler that wrote to both would fail too.
TEST(CardFields, HundredthsGoWhereTheReaderKeepsThem) {
    for (const char* reader : {"VirDeskCL", "VirDeskRF", "CHIPDRIVE", "COM3"}) {
        SCOPED_TRACE(reader);
        CardImage i;
        storeEditedField(i, QStringLiteral("MaskEditImpDec1write"), QStringLiteral("45"), rulesOf("Vireo", reader));
        // The trailing mask blank must not shift the value: "7 " is 7, not 70.
        storeEditedField(i, QStringLiteral("MaskEditImpDec2write"), QStringLiteral("7 "), rulesOf("Vireo", reader));
        const bool mifare = QLatin1String(reader).startsWith(QLatin1String("VirDesk"));
        EXPECT_EQ(i[765], mifare ? 45 : 0);
        EXPECT_EQ(i[766], mifare ? 7 : 0);
        EXPECT_EQ(i[1017], mifare ? 0 : 45);
        EXPECT_EQ(i[1018], mifare ? 0 : 7);
    }
}

// Storing the greatest litres by typing has a side effect on the function bits that the write-back
// during a showing must not have. Merely displaying a card with a decreasing limit would otherwise
// switch that limit off.
TEST(CardFields, GreatestLitresClearsTheDecreasingLimitOnlyWhenTyped) {
    CardImage i;
    i[36] = 1;
    // 0x86 has bits 7, 2 and 1 set. Typing clears bits 2 and 1, the decreasing limit, and bit 7
    // has to survive, which leaves 0x80.
    i[37] = 0x86;
    // Low byte of the pair at 47 and 48. Byte 47 is still zero, so the field stands for 80 litres.
    i[48] = 80;
    writeBackShownFields(i, rulesOf("Vireo"));
    EXPECT_EQ(i[37], 0x86);
    EXPECT_EQ(i[48], 80);
    storeEditedField(i, QStringLiteral("MaskEditLitriMaxWrite"), QStringLiteral("90"), rulesOf("Vireo"));
    EXPECT_EQ(i[37], 0x80);
    EXPECT_EQ(i[48], 90);
}

// A showing may rewrite a number in its normal base 100 form without changing its value. Bytes 2
// and 150 mean 2 x 100 + 150 = 350 and come back as 3 and 50, or 03 32. For km, 10, 150 and 99
// mean 115099 and come back as 11, 50 and 99.
TEST(CardFields, AShowingWritesBackOnlyTheNumbersOfTheCardsOwnKindNormalised) {
    const struct {
        const char* name;
        // The kind decides which fields own the bytes. Offset 47 holds the greatest litres on a
        // vehicle card but records on a data card, where normalising would corrupt them.
        int kind;
        const char* edition;
        int at;
        // Equal values before and after mark numbers that must not be touched. A vehicle number of
        // 120 x 100 + 5 = 12005 is cut by its field, so writing the shown text back would lose
        // digits. Codes above 25599 and periods above 25000, such as 250 x 100 + 10 = 25010, would
        // be refused if typed and stay as they are too.
        QByteArray before, after;
    } cases[] = {
        {"card number, bytes 2 and 150", 1, "Vireo", 34, QByteArray::fromHex("0296"), QByteArray::fromHex("0332")},
        {"card number on a data card", 8, "Vireo", 34, QByteArray::fromHex("0296"), QByteArray::fromHex("0332")},
        {"greatest litres", 1, "Vireo", 47, QByteArray::fromHex("00FF"), QByteArray::fromHex("0237")},
        {"a data card's records", 8, "Vireo", 47, QByteArray::fromHex("00FF"), QByteArray::fromHex("00FF")},
        {"limit: the pair, not the hundredths", 1, "Vireo", 49, QByteArray::fromHex("019696"),
         QByteArray::fromHex("023296")},
        {"km", 1, "Vireo", 39, QByteArray::fromHex("0A9663"), QByteArray::fromHex("0B3263")},
        {"a vehicle number its field shows cut", 1, "Vireo", 55, QByteArray::fromHex("7805"),
         QByteArray::fromHex("7805")},
        {"a product its field shows cut", 1, "Vireo", 52, QByteArray::fromHex("C8"), QByteArray::fromHex("C8")},
        {"a customer code above 25599", 1, "Vireo", 32, QByteArray::fromHex("FFFF"), QByteArray::fromHex("FFFF")},
        {"a period above 25000", 1, "ZUBOX", 49, QByteArray::fromHex("FA0A05"), QByteArray::fromHex("FA0A05")},
        {"driver number", 5, "Vireo", 55, QByteArray::fromHex("0296"), QByteArray::fromHex("0332")},
        {"a vehicle's range on a driver card", 5, "Vireo", 42, QByteArray::fromHex("0296"),
         QByteArray::fromHex("0296")},
        {"a vehicle's code on a programming card", 9, "Vireo", 58, QByteArray::fromHex("0296"),
         QByteArray::fromHex("0296")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardImage i;
        i[36] = std::uint8_t(c.kind);
        // Places the raw bytes directly, since the field handlers would already store them
        // normalised.
        std::copy(c.before.begin(), c.before.end(), i.bytes.begin() + c.at);
        writeBackShownFields(i, rulesOf(c.edition));
        EXPECT_EQ(bytesOf(i, c.at, int(c.after.size())), c.after);
    }
}

// The km and hours items share one state in byte 37: bit 4 set means hours, bits 4 and 0 both
// clear mean km, and bit 0 means no counter. When both ticks arrive set, the handler needs the old
// byte to know which was there first. With 0x10 before, hours was on, so km is the new tick and
// wins.
TEST(CardFields, VehicleFunctionsKmAndHoursExcludeEachOther) {
    const struct {
        const char* name;
        std::uint8_t before;
        // Ticks in list order, km first and hours second. The fourth is the decreasing limit,
        // which drives bits 2 and 1 together. In the last row the third, fifth, sixth and seventh
        // ticks add up to 0xE8, bits 3, 5, 6 and 7.
        std::array<bool, 7> ticks;
        std::uint8_t after;
    } cases[] = {
        {"km ticked after hours wins", 0x10, {true, true, false, false, false, false, false}, 0x00},
        {"hours ticked after km wins", 0x00, {true, true, false, false, false, false, false}, 0x10},
        {"km unticked: no counter", 0x00, {false, false, false, false, false, false, false}, 0x01},
        {"decreasing limit sets bits 2 and 1", 0x00, {true, false, false, true, false, false, false}, 0x06},
        {"decreasing limit off clears both", 0x06, {true, false, false, false, false, false, false}, 0x00},
        {"secret, driver code, job", 0x00, {true, false, true, false, true, true, true}, 0xE8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardImage i;
        i[37] = c.before;
        handlers::vehicleFunctionsChanged(i, c.ticks);
        EXPECT_EQ(i[37], c.after);
    }
    // On an untouched image, clicking the limit field sets bit 1 alone, unlike the decreasing
    // limit tick, which gives 0x06. Unticking the keypad preselection clears that same bit, so the
    // two handlers depend on each other through it.
    CardImage i;
    handlers::limitFieldClicked(i);
    EXPECT_EQ(i[37], 0x02);
    handlers::keypadPreselectionClicked(i, false);
    EXPECT_EQ(i[37], 0x00);
}

// Bit 6 of byte 37 holds the pair: clear is "carta", set is "numero". One bit cannot express both
// or neither, so after a click the handler flips it instead of copying the two ticks.
TEST(CardFields, DriverPairAlwaysHoldsExactlyOne) {
    // Each click on either item of the pair, from either state, switches to the other.
    const struct {
        std::uint8_t before;
        // The ticks as the list has them right after the click, when the pair is briefly both on
        // or both off. The first item is the secret code, independent of the pair and stored as
        // 0x08.
        std::array<bool, 3> ticks;
        std::uint8_t after;
    } cases[] = {
        {0x00, {false, false, false}, 0x40},  // "carta" unticked: "numero"
        {0x00, {false, true, true}, 0x40},    // "numero" ticked
        {0x40, {false, false, false}, 0x00},  // "numero" unticked: "carta"
        {0x40, {false, true, true}, 0x00},    // "carta" ticked
        {0x40, {true, true, true}, 0x08},     // "carta" ticked, with the secret code
    };
    for (const auto& c : cases) {
        CardImage i;
        i[37] = c.before;
        handlers::driverFunctionsChanged(i, c.ticks);
        // The cast makes a failure print the old byte as a number, not as a character.
        EXPECT_EQ(i[37], c.after) << int(c.before);
    }
}

TEST(CardFields, KindStateMessageAndBoxes) {
    CardImage i;
    // With each bit set beforehand, the 0xDF below shows that choosing this kind clears bit 5 and
    // leaves the other seven.
    i[37] = 0xFF;
    handlers::kindChosen(i, 2);
    EXPECT_EQ(i[36], 9);
    EXPECT_EQ(bytesOf(i, 34, 2), QByteArray::fromHex("0001"));
    EXPECT_EQ(bytesOf(i, 55, 2), QByteArray::fromHex("0001"));
    EXPECT_EQ(i[37], 0xDF);
    // Choices 3 and 4 reset the card number, whose low byte is set anew for each pass. The loop
    // ends on choice 4, which is why the kind checked after it is 10.
    for (int index : {3, 4}) {
        i[34] = 5;
        handlers::kindChosen(i, index);
        EXPECT_EQ(i[34], 0);
    }
    EXPECT_EQ(i[36], 10);
    // Going back to a vehicle card keeps the card number and bit 5, so the resets belong to
    // particular kinds and not to a change of kind as such.
    i[34] = 5, i[37] = 0x20;
    handlers::kindChosen(i, 0);
    EXPECT_EQ(i[36], 1);
    EXPECT_EQ(i[34], 5);
    EXPECT_EQ(i[37], 0x20);

    handlers::stateChosen(i, 3);
    EXPECT_EQ(i[60], 3);
    handlers::downloadMessageChosen(i, 6);
    EXPECT_EQ(i[44], 6);
    // Ticking the backup box stores message 1 over the 6 chosen just before and also returns it,
    // so both results are checked.
    EXPECT_EQ(handlers::backupClicked(i, true), 1);
    EXPECT_EQ(i[44], 1);
    // The high bits are set first to show that the km block touches bit 0 alone: F0 becomes F1.
    i[57] = 0xF0;
    handlers::blockByKmClicked(i, true);
    EXPECT_EQ(i[57], 0xF1);
    // The box switches the marker in byte 767 between 'B' and 'A'. Unticking writes 'A' and does
    // not merely clear the byte.
    handlers::zuPassClicked(i, true);
    EXPECT_EQ(i[767], 'B');
    handlers::zuPassClicked(i, false);
    EXPECT_EQ(i[767], 'A');
}

// Pumps 1 to 99 take one bit each from byte 39 on, lowest bit first, and byte 52 holds 100 while
// the list is in force. Each call returns the corrected ticks, which must be fed into the next
// call as the list would show them.
TEST(CardFields, PumpsAllowedToADriver) {
    CardImage i;
    std::array<bool, 100> ticks{};
    ticks[99] = true;  // "ON" on an empty list
    ticks = handlers::driverPumpsChanged(i, ticks, 99);
    // 99 pumps fill 12 bytes with 96 bits, and the last three give 07 in byte 51. The 64 after it
    // is the 100 that switches the list on.
    EXPECT_EQ(bytesOf(i, 39, 14), QByteArray(12, char(0xFF)) + QByteArray::fromHex("0764"));
    for (bool t : ticks) EXPECT_TRUE(t);
    // Switching "ON" off clears the pump bits along with the mark, so no old selection comes back
    // later.
    ticks[99] = false;
    ticks = handlers::driverPumpsChanged(i, ticks, 99);
    EXPECT_EQ(bytesOf(i, 39, 14), QByteArray(14, 0));
    EXPECT_FALSE(ticks[0]);

    // Index 9 is bit 1 of the second byte, hence 02 at byte 40. Ticking a single pump also
    // switches the list on, although "ON" was off when the handler was called.
    ticks[9] = true;  // pump 10 alone
    ticks = handlers::driverPumpsChanged(i, ticks, 9);
    EXPECT_EQ(bytesOf(i, 39, 14), QByteArray::fromHex("0002000000000000000000000064"));
    EXPECT_TRUE(ticks[99]);
}

TEST(CardFields, QrPassOfAZeroCard) {
    CardImage i;
    // Starts from the other marker and a wrong check byte, so the test can tell that prepareQrPass
    // sets both. Zero is also the header check of an all-zero header.
    i[767] = 'B';
    i[38] = 0x55;
    prepareQrPass(i);
    EXPECT_EQ(i[767], 'A');
    EXPECT_EQ(i[38], 0);
    // 66 zero digits stand for 33 bytes. The marker 'A' in byte 767 is not among them, as it would
    // show up as 41.
    EXPECT_EQ(qrPassText(i, QStringLiteral("cloud.example")),
              QStringLiteral("\"https://cloud.example/webapp?QRI=") + QString(66, QLatin1Char('0')) +
                  QLatin1Char('"'));
    // The digits begin with byte 32, the first byte of the customer code, so AB has to come
    // straight after the equals sign.
    i[32] = 0xAB;
    EXPECT_TRUE(qrPassText(i, QStringLiteral("c")).contains(QLatin1String("QRI=AB00")));
}
