// Showing a card in the editor: the view that the two images, the edition, the reader and the write state give,
// and the address lookup of a pass device's farthest position against a local geocoding service.
#include "cards/CardBytes.h"
#include "cards/CardShow.h"
#include "cards/ReverseGeocoder.h"

#include "HttpServer.h"
#include "TestServices.h"

#include <gtest/gtest.h>

using namespace cards;

namespace {

// A desk holding the same card as read and as edited.
CardDesk deskWith(std::uint8_t kind, const std::function<void(CardImage&)>& fill = {}) {
    // The kind is set before the filler runs, so a filler may compute checks that depend on it.
    // The copy comes last, so both images start out equal, and a test that wants them to differ
    // changes one afterwards.
    CardDesk d;
    d.readImage[36] = kind;
    if (fill) fill(d.readImage);
    d.takeReadIntoEdit();
    return d;
}

CardShowContext onMifare(const QString& edition = QStringLiteral("Vireo")) {
    CardShowContext c;
    c.edition = edition;
    c.readerKind = QStringLiteral("VirDeskCL");
    // Writing is enabled so that a disabled control in a test comes from the card or the edition
    // and not from the write state.
    c.writeEnabled = true;
    return c;
}

// Makes the image pass as a valid Mifare card. The check covers header bytes 32 to 37, so this has
// to run after those are filled.
void marked(CardImage& i) {
    i[CardImage::kMifareMarker] = 'A';
    i[CardImage::kHeaderCheck] = i.headerCheck();
}

}  // namespace

// Bit 4 outranks bit 0: with 0x11 the hours item is ticked although bit 0 says no counter. Km has
// no bit of its own and shows when both are clear.
TEST(CardShow, VehicleFunctionBitsTickTheCounterItems) {
    const struct {
        std::uint8_t bits;
        bool km, hours;
    } cases[] = {{0x10, false, true}, {0x00, true, false}, {0x01, false, false}, {0x11, false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bits);
        CardDesk d = deskWith(1, [&](CardImage& i) { i[37] = c.bits; });
        const CardView v = showCard(d, onMifare()).view;
        // The Read list comes from the card and the Write list from the edited copy. They agree
        // here because the two images hold the same bytes.
        for (const char* list : {"CheckListBoxFunzioniRead", "CheckListBoxFunzioniWrite"}) {
            EXPECT_EQ(v.ticked(list, 0), c.km);
            EXPECT_EQ(v.ticked(list, 1), c.hours);
        }
        EXPECT_EQ(v.visible("PanelAutomezzi"), true);
        EXPECT_EQ(v.visible("PanelAutisti"), false);
        EXPECT_EQ(v.index("ComboBoxTipoCartaWrite"), 0);
    }
}

TEST(CardShow, HeaderPairsLimitsAndHighlightsOfAVehicleCard) {
    CardDesk d = deskWith(1, [](CardImage& i) {
        bytes::putPair(i.data() + 32, 5012);
        bytes::putPair(i.data() + 34, 45);
        // Bit 2 makes the limit field highlighted below, while the code field, whose function is
        // off, stays plain.
        i[37] = 0x04;                       // decreasing limit
        bytes::putTriple(i.data() + 39, 123456);
        // 120 is stored as 1 and 20, and byte 51 adds 50 hundredths, giving "0120.50". The period
        // fields read the same three bytes, but pad to five digits, and the Write one leaves the
        // hundredths out.
        bytes::putPair(i.data() + 49, 120);
        i[51] = 50;
        // Consumption is in tenths: 123 shows as "12.3", and the 5 in byte 61 shows as "0.5" with
        // its leading zero.
        i[46] = 123;
        i[61] = 5;
        bytes::putPair(i.data() + 55, 731);
    });
    // Changes the low byte of the card number alone, so the Read field must still say 45 while the
    // Write field says 46. Without this, a mix-up of the two images would go unnoticed.
    d.editImage[35] = 46;  // the edited copy differs from the card
    const CardView v = showCard(d, onMifare()).view;
    EXPECT_EQ(v.text("MaskEditCodiceMacchinaRead"), QStringLiteral("5012"));
    EXPECT_EQ(v.text("MaskEditNumeroCartaRead"), QStringLiteral("45"));
    EXPECT_EQ(v.text("MaskEditNumeroCartaWrite"), QStringLiteral("46"));
    EXPECT_EQ(v.text("MaskEditNumeroAutomezzoWrite"), QStringLiteral("731"));
    EXPECT_EQ(v.text("MaskEditKmUltimoWrite"), QStringLiteral("123456"));
    EXPECT_EQ(v.text("MaskEditLimitaRead"), QStringLiteral("0120.50"));
    EXPECT_EQ(v.text("MaskEditPresPeriodoWrite"), QStringLiteral("00120"));
    EXPECT_EQ(v.text("MaskEditPresPeriodoRead"), QStringLiteral("00120.50"));
    EXPECT_EQ(v.text("MaskEditConsumoDaWrite"), QStringLiteral("12.3"));
    EXPECT_EQ(v.text("MaskEditConsumoAWrite"), QStringLiteral("0.5"));
    EXPECT_EQ(v.find(QStringLiteral("MaskEditLimitaWrite"))->highlighted, true);
    EXPECT_EQ(v.find(QStringLiteral("MaskEditCodiceWrite"))->highlighted, false);
    // Not a factory card: the customer code stays read-only.
    EXPECT_EQ(v.find(QStringLiteral("MaskEditCodiceMacchinaWrite"))->readOnly, true);
}

// Item 2 follows bit 6 and item 1 is its opposite, so the pair stays exclusive even when the other
// bits are set, as with 0xFF.
TEST(CardShow, DriverCardTicksExactlyOneOfTheVehiclePair) {
    for (std::uint8_t bits : {0x00, 0x40, 0x48, 0xFF}) {
        SCOPED_TRACE(bits);
        CardDesk d = deskWith(5, [&](CardImage& i) { i[37] = bits; });
        const CardView v = showCard(d, onMifare()).view;
        EXPECT_NE(v.ticked("CheckListBoxFunzioniAutistaWrite", 1), v.ticked("CheckListBoxFunzioniAutistaWrite", 2));
        EXPECT_EQ(v.ticked("CheckListBoxFunzioniAutistaWrite", 2), bytes::bit(bits, 6));
        EXPECT_EQ(v.visible("PanelAutisti"), true);
        EXPECT_EQ(v.visible("PanelVirpassPar"), true);
    }
}

TEST(CardShow, DriverCardWithPumpLimitsShowsThePumpsInsteadOfThePassDevice) {
    CardDesk d = deskWith(5, [](CardImage& i) {
        // Pumps start at byte 39 with eight to a byte, so bit 1 of byte 40 is index 8 + 1 = 9. The
        // 100 in byte 52 puts the list in force and ticks its last item.
        i[40] = 0x02;  // pump 10
        i[52] = 100;
    });
    CardShowContext ctx = onMifare();
    ctx.driverPumpLimits = true;
    const CardShow s = showCard(d, ctx);
    EXPECT_EQ(s.view.visible("CheckListBoxPompeAutista"), true);
    EXPECT_EQ(s.view.visible("PanelVirpassPar"), false);
    EXPECT_TRUE(s.view.ticked("CheckListBoxPompeAutista", 9));
    // The neighbouring pump stays off, which catches an index that is one out.
    EXPECT_FALSE(s.view.ticked("CheckListBoxPompeAutista", 8));
    EXPECT_TRUE(s.view.ticked("CheckListBoxPompeAutista", 99));
    EXPECT_FALSE(s.view.find(QStringLiteral("MaskEditLitriMaxWrite")));  // those bytes hold pumps
    // The pass device is not shown, so there is no position for the caller to look up.
    EXPECT_FALSE(s.farthestPosition);
}

TEST(CardShow, PassDeviceValuesPositionsAndRoute) {
    CardDesk d = deskWith(5, [](CardImage& i) {
        // 12345 is divided by 1000 and rounded to two decimals, which gives 12,35. The 5400 below
        // is divided by 3600 and gives 1,50.
        bytes::putBe32(i.data() + 144, 12345);
        bytes::putBe32(i.data() + 148, 5400);
        i[128] = 4;
        // Year, month, day, hour, minute and second, each a plain binary byte. The shown text puts
        // the day first: 05/03/26.
        i[129] = 26, i[130] = 3, i[131] = 5, i[132] = 14, i[133] = 7, i[134] = 9;
        i[223] = 5;
        // Hundredths again: 105 shows as 1,05.
        i[225] = 105;
        bytes::putBe32(i.data() + 172, std::uint32_t(45500000));   // farthest
        bytes::putBe32(i.data() + 176, std::uint32_t(-7000001));
        bytes::putBe32(i.data() + 136, std::uint32_t(45000000));   // refuelling
        bytes::putBe32(i.data() + 140, std::uint32_t(9100000));
    });
    CardShowContext ctx = onMifare();
    // A comma tells apart the two ways of formatting. Distances and times follow this separator,
    // while positions keep the point, because the comma there parts latitude from longitude.
    ctx.decimalSeparator = QLatin1Char(',');
    const CardShow s = showCard(d, ctx);
    const CardView& v = s.view;
    EXPECT_EQ(v.text("MaskEditVpContaMetri"), QStringLiteral("12,35"));
    EXPECT_EQ(v.text("MaskEditVpContaMinuti"), QStringLiteral("1,50"));
    EXPECT_EQ(v.text("MaskEditVpUltimaAbilitazione"), QStringLiteral("05/03/26 14:07:09"));
    EXPECT_EQ(v.text("MaskEditVpFirmware"), QStringLiteral("1,05"));
    EXPECT_TRUE(v.checked("CheckBoxVpProgPerc"));
    EXPECT_TRUE(v.checked("CheckBoxVpProgParam"));
    EXPECT_EQ(v.enabled("CheckBoxVpProgPerc"), false);
    EXPECT_TRUE(v.ticked("CheckListBoxLog", 0));
    EXPECT_FALSE(v.ticked("CheckListBoxLog", 1));
    EXPECT_TRUE(v.ticked("CheckListBoxLog", 2));
    EXPECT_EQ(v.text("MaskEditVpDestPiuDistante"), QStringLiteral("45.5,-7.000001"));
    EXPECT_EQ(s.farthestPosition, QStringLiteral("45.5,-7.000001"));
    // No start position is set, so the refuelling place serves as both start and end of the route,
    // with the farthest point in between.
    EXPECT_EQ(v.text("MaskEditVpUltimaPos"), QStringLiteral("from:45,9.1+to:45.5,-7.000001+to:45,9.1"));
    // Showing stores nothing of the pass device's values.
    EXPECT_EQ(bytes::be32(d.editImage.data() + 144), 12345u);
}

// The refuelling place stands in for a missing start. With a start but no refuelling place the
// farthest point is dropped too, and an empty farthest point ends the text after "+to:". With
// neither start nor refuelling place the route is empty.
TEST(CardShow, RouteText) {
    const struct {
        const char *start, *farthest, *refuelling, *route;
    } cases[] = {
        {"", "F", "P", "from:P+to:F+to:P"},
        {"S", "F", "", "from:S"},
        {"S", "F", "P", "from:S+to:F+to:P"},
        {"S", "", "P", "from:S+to:"},
        {"", "F", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(routeText(QLatin1String(c.start), QLatin1String(c.farthest), QLatin1String(c.refuelling)),
                  QLatin1String(c.route))
            << c.start << " " << c.farthest << " " << c.refuelling;
}

// The high byte of the customer code chooses the panels: 85 shows the programming fields alone, 60
// adds the covers and the disabling controls, and 10 shows just the covers.
TEST(CardShow, ProgrammingCardPanelsByCustomerCode) {
    const struct {
        int customerHi;
        bool prog, covers, disabling;
    } cases[] = {{85, true, false, false}, {60, true, true, true}, {10, false, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customerHi);
        CardDesk d = deskWith(9, [&](CardImage& i) {
            i[32] = std::uint8_t(c.customerHi);
            i[33] = 7;
            // One bit for each card, lowest first, so 0x21 marks 0 and 5. Card 5 shows as ticked
            // only where the disabling controls are shown.
            i[480] = 0x21;     // cards 0 and 5
            // Driver entries are two bytes each, shown as four hex digits and not as a base 100
            // number: 12 AB is "12AB".
            i[272] = 0x12, i[273] = 0xAB;
        });
        const CardView v = showCard(d, onMifare()).view;
        EXPECT_EQ(v.visible("PanelProg800"), c.prog);
        EXPECT_EQ(v.visible("PanelCopri1Prog800"), c.covers);
        EXPECT_EQ(v.visible("PanelCopri2Prog800"), c.covers);
        EXPECT_EQ(v.visible("ButtonDisabilita"), c.disabling);
        EXPECT_EQ(v.ticked("CheckListBoxTessereDisabilitate", 5), c.disabling);
        EXPECT_EQ(v.index("ComboBoxTipoCartaWrite"), 2);
        // Showing such a card also changes the edited image: where the programming fields are
        // visible, the high byte of the customer code is stored at 256. Otherwise the byte stays
        // 0.
        EXPECT_EQ(d.editImage[256], c.prog ? c.customerHi : 0);
        if (c.prog) {
            EXPECT_EQ(v.text("MaskEdit800codmac"), QStringLiteral("%1").arg(c.customerHi * 100 + 7));
            EXPECT_EQ(v.find(QStringLiteral("StringGrid800Autisti"))->column->at(0), QStringLiteral("12AB"));
        }
    }
}

TEST(CardShow, ProgrammingCardAmountsAndAreaCheck) {
    CardDesk d = deskWith(9, [](CardImage& i) {
        i[32] = 85;
        // Five base 100 parts with the high one first, the last being the hundredths: 0, 1, 23, 45
        // and 67 read as 00012345.67.
        const std::uint8_t tot[] = {0, 1, 23, 45, 67};
        for (int k = 0; k < 5; ++k) i[513 + k] = tot[k];
        // This amount is kept in units of ten thousand, so 12 shows as 120000.
        i[524] = 12;
        i[498] = 1;
        // The helper has already set kind 9, so this fills the marks of the programming area as
        // well as the header check, and the 800ck box can be ticked.
        i.setChecksForWrite(false);
    });
    const CardView v = showCard(d, onMifare()).view;
    EXPECT_EQ(v.text("MaskEdit800Tot"), QStringLiteral("00012345.67"));
    EXPECT_EQ(v.text("MaskEdit800Apporto"), QStringLiteral("120000"));
    EXPECT_TRUE(v.checked("CheckBox800Orologio"));
    EXPECT_TRUE(v.checked("CheckBox800ck"));
}

TEST(CardShow, DataCardTotalsAtBothOffsetsAndABlankForAZeroConstant) {
    const auto fill = [](CardImage& i) {
        // The whole part of a constant is in byte 46 for either reader, but its hundredths are in
        // 765 or 1017. Both get 50, so each reader finds 150 hundredths.
        i[46] = 1;  // pump 1: 1.50 pulses a litre
        i[47] = 0;  // pump 2: no constant
        // The totals are five bytes, low byte first, at 750 for the Mifare reader and at 10 for
        // the memory card. The same count goes into both places, so one set of expectations serves
        // both readers.
        i[765] = 50;
        i[1017] = 50;
        // 2^32 + 3,000,000,000 pulses: the fifth byte and a low word past 2^31.
        bytes::putLe32(i.data() + 750, 3000000000u);
        i[754] = 1;
        bytes::putLe32(i.data() + 10, 3000000000u);
        i[14] = 1;
        // Three bytes, low byte first. 150 pulses x 100 / 150 gives the 100 expected below.
        i[26] = 0x96, i[27] = 0, i[28] = 0;  // 150
    };
    for (const char* reader : {"VirDeskCL", "CHIPDRIVE"}) {
        SCOPED_TRACE(reader);
        CardDesk d = deskWith(8, fill);
        CardShowContext ctx = onMifare();
        ctx.readerKind = QLatin1String(reader);
        const CardView v = showCard(d, ctx).view;
        // The product needs 64 bits, and the quotient 4863311530.67 is cut, not rounded.
        EXPECT_EQ(v.text("MaskEditTotal1"), QStringLiteral("4863311530"));  // 7294967296 x 100 / 150
        EXPECT_EQ(v.text("MaskEditGiac1"), QStringLiteral("100"));
        // Without a constant there is nothing to divide by, so the fields stay blank and do not
        // show a zero.
        EXPECT_EQ(v.text("MaskEditTotal2"), QString());
        EXPECT_EQ(v.text("MaskEditGiac2"), QString());
        EXPECT_EQ(v.text("MaskEditImpDec1write"), QStringLiteral("50"));
        EXPECT_EQ(v.index("ComboBoxTipoCartaWrite"), 3);
        EXPECT_EQ(v.visible("PanelScaricoDati"), true);
    }
}

// Messages 2, 3 and 6 bring up the button, while 0 and 4 do not. The last row repeats message 2
// without the marker and check, and the button must stay hidden.
TEST(CardShow, DownloadButtonWantsAFinishedMessageAndAValidCard) {
    const struct {
        std::uint8_t message;
        bool valid, shown;
    } cases[] = {{2, true, true}, {3, true, true}, {6, true, true}, {0, true, false}, {4, true, false}, {2, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.message) << c.valid);
        CardDesk d = deskWith(8, [&](CardImage& i) {
            i[44] = c.message;
            i[46] = 1;
            if (c.valid) marked(i);
        });
        const CardView v = showCard(d, onMifare()).view;
        EXPECT_EQ(v.visible("BitBtnScaricoDati"), c.shown);
        // The message itself is shown in each case, even on a card that is not valid.
        EXPECT_EQ(v.index("ComboBoxMessaggiRead"), c.message);
    }
}

// Kind 7 opens the data panel but has no entry in the kind list, so the index is -1. An unknown
// kind such as 42 gets the same index and none of the four panels.
TEST(CardShow, KindSevenAndUnknownKindsSelectNothing) {
    CardDesk d = deskWith(7);
    CardView v = showCard(d, onMifare()).view;
    EXPECT_EQ(v.index("ComboBoxTipoCartaWrite"), -1);
    EXPECT_EQ(v.index("ComboBoxTipoCartaRead"), -1);
    EXPECT_EQ(v.visible("PanelScaricoDati"), true);
    d = deskWith(42);
    v = showCard(d, onMifare()).view;
    EXPECT_EQ(v.index("ComboBoxTipoCartaWrite"), -1);
    for (const char* p : {"PanelAutomezzi", "PanelAutisti", "PanelScaricoDati", "PanelProg800"})
        EXPECT_EQ(v.visible(p), false) << p;
}

TEST(CardShow, TableCardAsksForTheTerminal) {
    CardDesk d = deskWith(10);
    const CardShow s = showCard(d, onMifare());
    // The request for the terminal comes back beside the view, so opening it is left to the
    // caller.
    EXPECT_TRUE(s.showTableTerminal);
    EXPECT_EQ(s.view.index("ComboBoxTipoCartaWrite"), 4);
    EXPECT_EQ(s.view.visible("PanelCopri1Prog800"), true);
}

// A plain card carries 'A' in byte 767 and the XOR in byte 38, a zuPass card 'B' and the letter
// 'A'. The zuPass box comes out of the card's bytes: one left ticked from an earlier card is
// cleared unless both bytes fit.
TEST(CardShow, IdentityCheckAndZuPass) {
    const struct {
        const char* name;
        std::uint8_t marker, check;  // bytes 767 and 38; check 0xFF: the right XOR
        // State of the box before the showing. While it is on, marker 'B' counts as a valid
        // identity even when byte 38 holds the XOR, as the last row shows.
        bool zuPassBefore;
        bool id, ck, zuPass;
    } cases[] = {
        {"plain card", 'A', 0xFF, false, true, true, false},
        {"no marker", 0, 0xFF, false, false, true, false},
        {"wrong check", 'A', 0x55, false, true, false, false},
        {"zuPass card", 'B', 'A', false, true, true, true},
        {"zuPass box left on, plain card", 'A', 0xFF, true, true, true, false},
        {"zuPass box on, marker B, check not A", 'B', 0xFF, true, true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CardDesk d = deskWith(1, [&](CardImage& i) {
            i[32] = 12;
            i[767] = c.marker;
            // 0xFF can serve as the sign for "compute it" because the real check here is 12 XOR 1
            // = 13. It is taken after byte 32 is set, since that byte is part of it.
            i[38] = c.check == 0xFF ? i.headerCheck() : c.check;
        });
        CardShowContext ctx = onMifare();
        ctx.zuPassTicked = c.zuPassBefore;
        const CardView v = showCard(d, ctx).view;
        EXPECT_EQ(v.checked("CheckBoxIdValido"), c.id);
        EXPECT_EQ(v.checked("CheckBoxCK"), c.ck);
        EXPECT_EQ(v.checked("CheckBoxZuPass"), c.zuPass);
    }
}

TEST(CardShow, MemoryCardReaderMarksTheEditedCardAndAFactoryCardTakesACustomerCode) {
    CardDesk d = deskWith(9, [](CardImage& i) {
        // Customer code 9999 on a kind 9 card is the factory state, the one in which the customer
        // code may be typed.
        i[32] = 99, i[33] = 99;
        i[38] = i.headerCheck();
        i[1020] = 'A';
    });
    // Cleared in the edited copy alone, so the 'A' found afterwards must have been put there by
    // showCard.
    d.editImage[1020] = 0;
    CardShowContext ctx = onMifare();
    ctx.readerKind = QStringLiteral("CHIPDRIVE");
    CardView v = showCard(d, ctx).view;
    EXPECT_EQ(d.editImage[1020], 'A');
    EXPECT_TRUE(v.checked("CheckBoxIdValido"));
    EXPECT_EQ(v.find(QStringLiteral("MaskEditCodiceMacchinaWrite"))->readOnly, false);

    // The same card on a Mifare reader lacks the Mifare marker: not valid, so no customer code.
    d.editImage[1020] = 0;
    v = showCard(d, onMifare()).view;
    // With a Mifare reader showCard leaves byte 1020 alone, as the marker for that reader is byte
    // 767.
    EXPECT_EQ(d.editImage[1020], 0);
    EXPECT_EQ(v.find(QStringLiteral("MaskEditCodiceMacchinaWrite"))->readOnly, true);
}

// The edition decides which panels exist for the user, and the write state then enables or
// disables controls. The order matters for the state choice, which write enabling may give back
// except in one edition.
TEST(CardShow, EditionsAndWriteState) {
    CardDesk d = deskWith(1);
    CardShowContext ctx = onMifare(QStringLiteral("ZUBOX"));
    CardView v = showCard(d, ctx).view;
    EXPECT_EQ(v.visible("PanelAutomezzi"), false);
    EXPECT_EQ(v.visible("PanelPreselezione"), true);
    EXPECT_EQ(v.visible("SpeedButtonHelp"), false);
    EXPECT_EQ(v.enabled("ComboBoxStatoWrite"), true);  // write enabling gives it back, but not in TARN TQ55

    ctx.edition = QStringLiteral("TARN TQ55");
    ctx.writeEnabled = true;
    v = showCard(d, ctx).view;
    // The neighbouring kind choice is enabled, so it is the edition that holds the state choice
    // back and not the write state.
    EXPECT_EQ(v.enabled("ComboBoxStatoWrite"), false);
    EXPECT_EQ(v.enabled("ComboBoxTipoCartaWrite"), true);

    ctx = onMifare(QStringLiteral("Teskold"));
    // With writing off the controls are disabled but stay visible, so the card can still be read
    // on screen.
    ctx.writeEnabled = false;
    v = showCard(d, ctx).view;
    EXPECT_EQ(v.enabled("MaskEditLitriMaxWrite"), false);
    EXPECT_EQ(v.enabled("PanelAutomezzi"), false);
    EXPECT_EQ(v.enabled("ComboBoxStatoWrite"), false);
    EXPECT_EQ(v.visible("PanelAutomezzi"), true);

    // The same high byte 10 hides the programming fields in the Vireo edition, so their showing
    // here comes from the edition.
    d = deskWith(9, [](CardImage& i) { i[32] = 10; });
    v = showCard(d, onMifare(QStringLiteral("FLUVEXA"))).view;
    EXPECT_EQ(v.visible("PanelProg800"), true);  // FLUVEXA shows the programming fields whatever the code
    EXPECT_EQ(v.visible("PanelCopri1Prog800"), true);
}

TEST(ReverseGeocoder, AsksOncePerPositionWithoutTheLoginAndQuotesTheName) {
    support::TestServices t;
    peers::HttpServer service;
    ASSERT_TRUE(service.listen());
    QByteArray answer = R"({"place_id":1,"display_name":"Via X 1","address":{}})";
    // The handler captures the answer by reference, so assigning a new text later changes what the
    // running service returns.
    service.setHandler([&](const peers::HttpServer::Request&) {
        peers::HttpServer::Response r;
        r.contentType = "application/json";
        r.body = answer;
        return r;
    });
    ReverseGeocoder geocoder(t.services, [] { return platform::HttpProxy{}; });
    EXPECT_EQ(geocoder.addressOf(service.baseUrl(), QStringLiteral("45.5,-7.000001")), QStringLiteral("\"Via X 1\""));
    // The repeated call is answered from memory, which the single request counted below confirms.
    // The returned name carries its own quotation marks.
    EXPECT_EQ(geocoder.addressOf(service.baseUrl(), QStringLiteral("45.5,-7.000001")), QStringLiteral("\"Via X 1\""));
    ASSERT_EQ(service.requests().size(), 1);
    const auto& req = service.requests().first();
    EXPECT_EQ(req.path(), QStringLiteral("/reverse"));
    EXPECT_EQ(req.query(QStringLiteral("lat")), QStringLiteral("45.5"));
    EXPECT_EQ(req.query(QStringLiteral("lon")), QStringLiteral("-7.000001"));
    EXPECT_EQ(req.headers.value("user-agent"), QByteArray(ReverseGeocoder::kUserAgent));
    // The position goes out with nothing that identifies the user: no key or session in the
    // address, and no cookie or authorization header.
    EXPECT_FALSE(req.target.contains("key=") || req.target.contains("session") || req.target.contains("Seckey"));
    EXPECT_FALSE(req.headers.contains("cookie") || req.headers.contains("authorization"));

    // No name in the answer, and no answer at all: the fixed text replaces the position.
    answer = R"({"error":"Unable to geocode"})";
    // A new position is needed here, since the earlier one would be answered from memory and never
    // reach the changed answer.
    EXPECT_EQ(geocoder.addressOf(service.baseUrl(), QStringLiteral("1,2")), std::nullopt);
    peers::HttpServer silent;
    ASSERT_TRUE(silent.listen());
    silent.setHandler([](const peers::HttpServer::Request&) {
        peers::HttpServer::Response r;
        // Closes the connection without replying, so a failed transfer is tested apart from an
        // answer that lacks a name.
        r.dropConnection = true;
        return r;
    });
    EXPECT_EQ(geocoder.addressOf(silent.baseUrl(), QStringLiteral("3,4")), std::nullopt);
    EXPECT_EQ(geocoder.addressOf(service.baseUrl(), QString()), std::nullopt);  // no position: nothing asked
    // One request for the first position and one for "1,2". The empty position added none, and
    // "3,4" went to the other server.
    EXPECT_EQ(service.requests().size(), 2);

    CardView v;
    v["MaskEditVpDestPiuDistante"].text = QStringLiteral("1,2");
    // Without an address the fixed text takes the place of the coordinates in the field. With one,
    // the quoted name goes into the hint.
    applyFarthestAddress(v, std::nullopt);
    EXPECT_EQ(v.text("MaskEditVpDestPiuDistante"), QStringLiteral("Posizione piu' lontana dalla partenza"));
    applyFarthestAddress(v, QStringLiteral("\"Via X 1\""));
    EXPECT_EQ(v.find(QStringLiteral("MaskEditVpDestPiuDistante"))->hint, QStringLiteral("\"Via X 1\""));
}
