/*
 * Turns the desk's two card images, as read and as edited, into the complete state of the card
 * editor: texts, ticks, list items, and which panels and controls are visible or enabled. showCard
 * drives it all: it fills the header, lets the kind of the edited card pick a panel and its
 * helper, applies edition rules over that, and then settles identity and header check. Order
 * matters, because later steps overwrite visibility set earlier, and the button and customer code
 * rules at the end need the identity and check results. The helpers write into the view they are
 * given and read fixed byte offsets, some of which mean different things from one card kind to
 * another.
 */
#include "cards/CardShow.h"

#include "archive/ReportNumbers.h"
#include "cards/CardBytes.h"
#include "cards/DeskFiles.h"
#include "cards/ProgrammingCard.h"

#include <cstdint>

namespace cards {

namespace {

using bytes::bit;

const char* const kFourPanels[] = {"PanelAutomezzi", "PanelAutisti", "PanelScaricoDati", "PanelProg800"};

bool editionIs(const CardShowContext& ctx, const char* name) { return ctx.edition == QLatin1String(name); }
bool cloudBoxEdition(const CardShowContext& ctx) { return editionIs(ctx, "TARN TQ55") || editionIs(ctx, "ZUBOX"); }


QString number(long long v) { return QString::number(v); }
// The width is a minimum, not a limit: 7 with width 2 gives "07", while 120 stays "120". Callers
// that need a fixed length take a remainder first.
QString digits(long long v, int width) { return QStringLiteral("%1").arg(v, width, 10, QLatin1Char('0')); }

// The item a byte selects in a list of `count` items; a value with no item selects nothing.
int item(int value, int count) { return value < count ? value : -1; }

// A device's count in its unit (metres in km, seconds in hours, hundredths), in fixed notation with two decimals
// (seven significant digits) and the locale's separator, rounded once from the exact quotient: 1015 m is "1,02".
QString fixed2(qint64 count, int unit, QChar separator) {
    return archive::numbers::fixed2({count, unit}, 7, QString(separator), archive::numbers::Rounding::Significant);
}

void setPanels(CardView& v, bool visible) {
    for (const char* p : kFourPanels) v[p].visible = visible;
}

void showOnly(CardView& v, const char* shown) {
    // The names are compared by content, since two equal literals in different places need not
    // share an address.
    for (const char* p : kFourPanels) v[p].visible = QLatin1String(p) == QLatin1String(shown);
}

void coverPanels(CardView& v, bool visible) {
    v["PanelCopri1Prog800"].visible = visible;
    v["PanelCopri2Prog800"].visible = visible;
}

// Both sides of a twin pair: "Read" from the card as read, "Write" from the card as edited.
template <class F>
void twin(CardView& v, const char* base, const CardImage& read, const CardImage& edit, F form) {
    // The control names are built from the base, so both controls must exist with exactly these
    // capitalised endings. The same formatter serves both sides, which keeps them comparable at a
    // glance.
    v[QLatin1String(base) + QLatin1String("Read")].text = form(read);
    v[QLatin1String(base) + QLatin1String("Write")].text = form(edit);
}

// Spreads one byte over two lists and a box, for the image whose suffix is given. Bits 3 and 6
// feed both lists, so those entries agree. A byte of 0x48 (bits 3 and 6) ticks entries 0, 4 and 5
// of the first list, and entries 0 and 2 of the driver list.
void functionBits(CardView& v, const char* suffix, const CardImage& image) {
    const std::uint8_t f = image.functionBits();
    auto& list = v[QLatin1String("CheckListBoxFunzioni") + QLatin1String(suffix)];
    list.ticks[1] = bit(f, 4);
    // Entry 0 stands for neither bit 0 nor bit 4 being set. A byte of 0 ticks it, 0x10 ticks entry
    // 1 instead, and 0x01 ticks neither of the two.
    list.ticks[0] = !bit(f, 0) && !bit(f, 4);
    list.ticks[2] = bit(f, 5);
    list.ticks[3] = bit(f, 2);
    list.ticks[4] = bit(f, 3);
    list.ticks[5] = bit(f, 6);
    list.ticks[6] = bit(f, 7);
    auto& driver = v[QLatin1String("CheckListBoxFunzioniAutista") + QLatin1String(suffix)];
    driver.ticks[0] = bit(f, 3);
    // Entries 1 and 2 are the two states of bit 6, so exactly one of them is ticked.
    driver.ticks[1] = !bit(f, 6);
    driver.ticks[2] = bit(f, 6);
    v[QLatin1String("CheckBoxPresDaTast") + QLatin1String(suffix)].checked = bit(f, 1);
}

// Pulses (or stock) in hundredths of a litre by the meter constant; nothing when the constant is 0, which no
// controller can use and which would otherwise stop the card from being shown at all.
QString litres(std::uint64_t pulses, int constant) {
    if (constant == 0) return QString();
    // The multiplication comes before the division to keep the hundredths, and the remainder is
    // dropped: 1000 pulses at constant 150 give 100000 / 150 = 666. A 40-bit count times 100 still
    // fits well inside 64 bits.
    return number(static_cast<long long>(pulses * 100 / static_cast<std::uint64_t>(constant)));
}

// Fills the data card panel. The reader type decides where the decimal parts of the meter
// constants and the totalisers lie, so passing the wrong mifare flag reads unrelated bytes.
void dataCardValues(CardView& v, const CardImage& read, const CardImage& edit, bool mifare) {
    // The list has 12 items: message 11 selects the last one, and 12 or more gives -1, no
    // selection.
    v["ComboBoxMessaggiRead"].index = item(read[44], 12);
    v["ComboBoxMessaggiWrite"].index = item(edit[44], 12);
    // Day, month and year come from bytes 40, 39 and 41, without padding: 7, 3 and 24 show as
    // "7/3/2024".
    v["MaskEditDataUltimoScaricoRead"].text =
        QStringLiteral("%1/%2/%3").arg(read[40]).arg(read[39]).arg(read[41] + 2000);
    v["MaskEditNumeroErog1"].text = number(read[42]);
    v["MaskEditNumeroErog2"].text = number(read[43]);
    // These names end in lower-case "read" and "write", so twin() cannot build them and each side
    // is set by hand.
    v["MaskEditImpInt1read"].text = number(read[46]);
    v["MaskEditImpInt1write"].text = number(edit[46]);
    v["MaskEditImpInt2read"].text = number(read[47]);
    v["MaskEditImpInt2write"].text = number(edit[47]);
    const int dec1 = mifare ? 765 : 1017;
    const int dec2 = mifare ? 766 : 1018;
    v["MaskEditImpDec1read"].text = number(read[dec1]);
    v["MaskEditImpDec1write"].text = number(edit[dec1]);
    v["MaskEditImpDec2read"].text = number(read[dec2]);
    v["MaskEditImpDec2write"].text = number(edit[dec2]);

    // The totalisers count 40 bits: a fifth byte above four taken least significant first, all unsigned.
    const auto total = [&](int low, int high) {
        // The high byte is widened to 64 bits before the shift, because shifting an int by 32
        // would be undefined. With bytes 1, 0, 0, 0 and a high byte of 1 the total is 4294967297.
        return std::uint64_t(read[high]) << 32 | bytes::le32(read.data() + low);
    };
    // The stock is three bytes, least significant first: 16, 39, 0 is 16 + 39 * 256 = 10000.
    const auto stock = [&](int low) { return std::uint64_t(read[low]) | read[low + 1] << 8 | read[low + 2] << 16; };
    // The constant is the whole part times 100 plus the decimal part, so 1 and 50 give 150. It is
    // taken from the card as read, as are the counts divided by it, so editing the constant does
    // not change the figures shown.
    const int k1 = read[46] * 100 + read[dec1];
    const int k2 = read[47] * 100 + read[dec2];
    v["MaskEditTotal1"].text = litres(mifare ? total(750, 754) : total(10, 14), k1);
    v["MaskEditTotal2"].text = litres(mifare ? total(755, 759) : total(15, 19), k2);
    v["MaskEditGiac1"].text = litres(stock(26), k1);
    v["MaskEditGiac2"].text = litres(stock(29), k2);
}

// Fills the programming panel. It relies on showCard having copied the customer code into bytes
// 256 and 257 of the edited image beforehand, since the first field reads it from there.
void programmingValues(CardView& v, const CardImage& read, const CardImage& edit) {
    v["MaskEdit800codmac"].text = number(bytes::pair(edit.data() + 256));
    const struct {
        const char* base;
        int byte;
    } fields[] = {{"MaskEdit800NumPompa", 258}, {"MaskEdit800NumImpH", 259}, {"MaskEdit800NumImpL", 260},
                  {"MaskEdit800SeconRif", 261}, {"MaskEdit800FineRif", 262}};
    for (const auto& f : fields) twin(v, f.base, read, edit, [&](const CardImage& i) { return number(i[f.byte]); });
    v["CheckBox800ContattoPistolaRead"].checked = bit(read[263], 0);
    v["CheckBox800ContattoPistolaWrite"].checked = bit(edit[263], 0);
    v["CheckBox800SondaRead"].checked = bit(read[527], 0);
    v["CheckBox800SondaWrite"].checked = bit(edit[527], 0);
    // From here on the switches have one control, not a pair, and show the edited image.
    v["CheckBox800Orologio"].checked = bit(edit[498], 0);
    v["CheckBox800AggiornaTot"].checked = bit(edit[512], 0);
    v["CheckBox800Storno"].checked = bit(edit[518], 0);
    v["CheckBox800Apporto"].checked = bit(edit[523], 0);
    // Joins a range of bytes, both ends included, as two decimal digits per byte. Bytes 0, 12, 34,
    // 56 at 513 to 516 and 78 at 517 make the total "00123456.78". A byte above 99 would print
    // three digits and lengthen the text.
    const auto pairs = [&](int from, int to) {
        QString s;
        for (int i = from; i <= to; ++i) s += digits(read[i], 2);
        return s;
    };
    v["MaskEdit800Tot"].text = pairs(513, 516) + QLatin1Char('.') + pairs(517, 517);
    v["MaskEdit800Storno"].text = pairs(519, 521) + QLatin1Char('.') + pairs(522, 522);
    v["MaskEdit800Apporto"].text = pairs(524, 526);
    QStringList codes;
    // Driver numbers start at 1 while the list starts at 0, so the code of driver n lands at index
    // n - 1.
    for (int n = 1; n <= 99; ++n) codes << prog::driverCode(edit, n);
    v["StringGrid800Autisti"].column = codes;
    // The check is recomputed from the card as read and compared with its stored byte, so changes
    // to the edited image do not affect this box.
    v["CheckBox800ck"].checked = bytes::xorOf(read.data(), 256, 496) == read[CardImage::kProgramAreaCheck];
}

std::int32_t s32At(const CardImage& i, int at) { return bytes::s32(i.data() + at); }

// Fills the pass-device panel of a driver card from the card as read. Besides the view it sets
// out.farthestPosition, which tells the caller that an address lookup is due; other card kinds
// leave it unset.
void passDeviceValues(CardView& v, const CardImage& read, QChar separator, CardShow& out) {
    const auto pairAt = [&](int at) { return number(bytes::pair(read.data() + at)); };
    v["MaskEditVpNumMezzo"].text = pairAt(87);
    v["MaskEditVpNumVirpass"].text = pairAt(66);
    v["MaskEditVPCodMac"].text = pairAt(64);
    // The command byte packs two independent boxes: 2 ticks the first, 3 the second, and 4 both.
    // Command 1 has a box of its own.
    const int command = read[128];
    v["CheckBoxVPRifoAbilitato"].checked = command == 1;
    v["CheckBoxVpProgPerc"].checked = command == 2 || command == 4;
    v["CheckBoxVpProgParam"].checked = command == 3 || command == 4;
    v["MaskEditVPLivAb"].text = number(read[190]);
    // The stored order is year, month, day, hour, minute, second. Bytes 129 to 134 holding 24, 3,
    // 7, 8, 5, 9 show as "07/03/24 08:05:09".
    v["MaskEditVpUltimaAbilitazione"].text = QStringLiteral("%1/%2/%3 %4:%5:%6")
                                                 .arg(digits(read[131], 2), digits(read[130], 2),
                                                      digits(read[129], 2), digits(read[132], 2),
                                                      digits(read[133], 2), digits(read[134], 2));
    // Distances are divided by 1000 and times by 3600, so 5400 seconds show as 1.50 with a point
    // as separator. The unit given must match what the offset holds.
    const auto scaled = [&](int at, int unit) { return fixed2(bytes::be32(read.data() + at), unit, separator); };
    v["MaskEditVpContaMetri"].text = scaled(144, 1000);
    v["MaskEditVpContaMinuti"].text = scaled(148, 3600);
    v["MaskEditVpFermo"].text = scaled(152, 3600);
    v["MaskEditVpSalita"].text = scaled(156, 1000);
    v["MaskEditVpDiscesa"].text = scaled(160, 1000);
    v["MaskEditVpMetriUltimoRif"].text = scaled(164, 1000);
    v["MaskEditVpMinUltimoRif"].text = scaled(168, 3600);
    v["MaskEditVpMediaAcc"].text = fixed2(bytes::be16(read.data() + 188), 100, separator);
    const char* params[] = {"MaskEditVpTIMEOUTPOS", "MaskEditVpMINOREKMORA", "MaskEditVpMAGGIOREKMORA",
                            "MaskEditVpNUMMINSAT",  "MaskEditVpSECMIN",      "MaskEditVpMAXDISTANZA",
                            "MaskEditVpMOVIMENTO",  "MaskEditVpTEMPOERRATO"};
    // The names stand in storage order, two bytes per value from 200: index 3 reads bytes 206 and
    // 207. Reordering the array would put values into the wrong fields.
    for (int i = 0; i < 8; ++i) v[params[i]].text = number(bytes::be16(read.data() + 200 + 2 * i));
    v["MaskEditVpV1"].text = number(read[216]);
    v["MaskEditVpV2"].text = number(read[218]);
    v["MaskEditVpV3"].text = number(read[220]);
    v["MaskEditVpVMAX"].text = number(read[222]);
    v["MaskEditVpDebug"].text = number(read[223]);
    // Byte 223 is shown twice, as a number above and here as its four low bits: 5 ticks entries 0
    // and 2.
    for (int b = 0; b < 4; ++b) v["CheckListBoxLog"].ticks[b] = bit(read[223], b);
    v["CheckBoxVpSD"].checked = read[224] == 1;
    // The version is held in hundredths: 103 shows as 1.03 with a point as separator.
    v["MaskEditVpFirmware"].text = fixed2(read[225], 100, separator);

    const QString start = bytes::position(s32At(read, 180), s32At(read, 184));
    const QString farthest = bytes::position(s32At(read, 172), s32At(read, 176));
    const QString refuelling = bytes::position(s32At(read, 136), s32At(read, 140));
    v["MaskEditVpDestPiuDistante"].text = farthest;
    // This is set even when the text is empty, so the caller can tell a card without a farthest
    // position from one that has no pass-device values.
    out.farthestPosition = farthest;
    v["MaskEditVpUltimaPos"].text = routeText(start, farthest, refuelling);
}

}  // namespace

// Positions A, B and C give "from:A+to:B+to:C". Without a start, the refuelling position also
// serves as the origin. Without a refuelling position the route ends after its origin, and if the
// start is missing too the result is empty.
QString routeText(const QString& start, const QString& farthest, const QString& refuelling) {
    const QString from = start.isEmpty() ? refuelling : start;
    QString route;
    if (!from.isEmpty()) route = QStringLiteral("from:") + from;
    if (!refuelling.isEmpty()) {
        route += QStringLiteral("+to:") + farthest;
        if (!farthest.isEmpty()) route += QStringLiteral("+to:") + refuelling;
    }
    return route;
}

void applyFarthestAddress(CardView& view, const std::optional<QString>& address) {
    // A found address leaves the position text in place and goes into the hint. Without one the
    // text itself is replaced, so a caller that still needs the position must use
    // CardShow::farthestPosition.
    if (address) view["MaskEditVpDestPiuDistante"].hint = *address;
    else view["MaskEditVpDestPiuDistante"].text = QString::fromLatin1(kFarthestUnknown);
}

// Builds a fresh view on every call. The edited image is taken by non-const reference because
// showing can change it, so a caller that compares or stores that image must expect those bytes to
// differ afterwards.
CardShow showCard(CardDesk& desk, const CardShowContext& ctx) {
    CardShow out;
    CardView& v = out.view;
    const CardImage& read = desk.readImage;
    CardImage& edit = desk.editImage;
    const bool fluvexa = editionIs(ctx, "FLUVEXA");
    // With pump limits on, a driver card keeps its pump bits in bytes 39 to 51 and a flag in byte
    // 52. Those bytes otherwise hold kilometres, limits and product, so the two blocks that show
    // such fields are skipped when this is true.
    const bool driverPumps = edit.kind() == std::uint8_t(CardKind::Driver) && ctx.driverPumpLimits;

    if (editionIs(ctx, "Teskold"))
        for (const char* c : {"MaskEditLimitaWrite", "MaskEditConsumoDaWrite", "MaskEditConsumoAWrite",
                              "MaskEditProdottoWrite", "MaskEditPompaWrite", "MaskEditSocietaWrite",
                              "CheckBoxBloccoWrite", "MaskEditLitriMaxWrite", "MaskEditMinKmWrite"})
            v[c].enabled = false;
    // This is the starting state; the switch on the card kind below may show panels again, which
    // is why the edition rules are applied a second time after it.
    if (cloudBoxEdition(ctx)) {
        setPanels(v, false);
        coverPanels(v, true);
    } else if (fluvexa) {
        for (const char* p : {"PanelAutisti", "PanelAutomezzi", "PanelScaricoDati"}) v[p].visible = false;
    }
    v["CheckBoxVpProgPerc"].enabled = false;
    v["CheckBoxVpProgParam"].enabled = false;

    // The header.
    const auto pairAt = [](int at) { return [at](const CardImage& i) { return number(bytes::pair(i.data() + at)); }; };
    twin(v, "MaskEditCodiceMacchina", read, edit, pairAt(32));
    twin(v, "MaskEditNumeroCarta", read, edit, pairAt(34));
    // Vehicle and driver numbers share bytes 55 and 56. Both pairs are filled, and the card kind
    // decides which panel is seen.
    twin(v, "MaskEditNumeroAutomezzo", read, edit, pairAt(55));
    twin(v, "MaskEditNumeroAutista", read, edit, pairAt(55));

    functionBits(v, "Read", read);
    functionBits(v, "Write", edit);
    // Highlights follow the edited card: bit 2 marks the limit field, bit 3 both code fields.
    v["MaskEditLimitaWrite"].highlighted = bit(edit.functionBits(), 2);
    v["MaskEditCodiceWrite"].highlighted = bit(edit.functionBits(), 3);
    v["MaskEditCodiceAutistaWrite"].highlighted = bit(edit.functionBits(), 3);

    if (!driverPumps) {
        twin(v, "MaskEditLitriMax", read, edit, pairAt(47));
        twin(v, "MaskEditPreselezione", read, edit, pairAt(47));
        // Only the last digits of a pair too large for the field show.
        twin(v, "MaskEditLimita", read, edit, [](const CardImage& i) {
            return digits(bytes::pair(i.data() + 49) % 10000, 4) + QLatin1Char('.') + digits(i[51], 2);
        });
        // The two sides differ in form, the read one adding byte 51 as decimals, so twin() does
        // not fit here.
        v["MaskEditPresPeriodoWrite"].text = digits(bytes::pair(edit.data() + 49) % 100000, 5);
        v["MaskEditPresPeriodoRead"].text =
            digits(bytes::pair(read.data() + 49) % 100000, 5) + QLatin1Char('.') + digits(read[51], 2);
    }
    twin(v, "MaskEditCodice", read, edit, pairAt(58));
    twin(v, "MaskEditCodiceAutista", read, edit, pairAt(58));
    v["CheckBoxBloccoRead"].checked = bit(read[57], 0);
    v["CheckBoxBloccoWrite"].checked = bit(edit[57], 0);
    // Both are hidden for a start; the driver case below shows one or the other, depending on the
    // pump setting.
    v["PanelVirpassPar"].visible = false;
    v["CheckListBoxPompeAutista"].visible = false;

    bool dataCard = false;
    // The edited card's kind chooses the panel, while the list on the "Read" side is set further
    // down from the read card's own kind.
    switch (edit.kind()) {
    case std::uint8_t(CardKind::Vehicle):
        v["ComboBoxTipoCartaWrite"].index = 0;
        showOnly(v, "PanelAutomezzi");
        break;
    case std::uint8_t(CardKind::Driver):
        v["ComboBoxTipoCartaWrite"].index = 1;
        if (ctx.driverPumpLimits) {
            auto& pumps = v["CheckListBoxPompeAutista"];
            pumps.visible = true;
            // Pump entry p is bit p % 8 of byte 39 + p / 8: entry 10 is bit 2 of byte 40. Entry
            // 98, the last one, falls in byte 51.
            for (int p = 0; p < 99; ++p) pumps.ticks[p] = bit(read[39 + p / 8], p % 8);
            pumps.ticks[99] = read[52] == 100;
        } else {
            passDeviceValues(v, read, ctx.decimalSeparator, out);
            v["ComboBoxTipoPercorso"].index = 0;
            v["PanelVirpassPar"].visible = true;
        }
        showOnly(v, "PanelAutisti");
        break;
    case std::uint8_t(CardKind::DataAlt):
    case std::uint8_t(CardKind::Data):
        // Kind 7 has no entry of its own in the list: it selects nothing.
        v["ComboBoxTipoCartaWrite"].index = edit.kind() == std::uint8_t(CardKind::Data) ? 3 : -1;
        showOnly(v, "PanelScaricoDati");
        dataCard = true;
        dataCardValues(v, read, edit, desk::mifareReader(ctx.readerKind));
        break;
    case std::uint8_t(CardKind::Programming): {
        v["ComboBoxTipoCartaWrite"].index = 2;
        setPanels(v, false);
        // This is the upper part of the customer code. Code 6512 has 65 here: the covers stay
        // unless the edition lifts them, the disabling button appears and the programming fields
        // are filled. Code 8500 has 85: covers off, no button, fields filled.
        const int c = edit[32];
        coverPanels(v, !((c >= 80 && c <= 89) || fluvexa));
        // Card k is bit k % 8 of byte 480 + k / 8, so card 10 is bit 2 of byte 481.
        const bool disabling = c >= 50 && c <= 79;
        v["ButtonDisabilita"].visible = disabling;
        // Every card's item, "099" included (bit 3 of byte 492), so that a disabled card 99 shows as such.
        if (disabling)
            for (int k = 0; k <= 99; ++k)
                v["CheckListBoxTessereDisabilitate"].ticks[k] = bit(edit[480 + k / 8], k % 8);
        if ((c >= 20 && c <= 89) || fluvexa) {
            // The copy must come before programmingValues, which shows the customer code from
            // bytes 256 and 257.
            edit[256] = edit[32];
            edit[257] = edit[33];
            programmingValues(v, read, edit);
            v["PanelProg800"].visible = true;
        }
        break;
    }
    case std::uint8_t(CardKind::Table):
        v["ComboBoxTipoCartaWrite"].index = 4;
        setPanels(v, false);
        coverPanels(v, true);
        out.showTableTerminal = true;
        break;
    // An unknown kind selects no type and hides the four panels, but leaves the covers as they
    // were.
    default:
        v["ComboBoxTipoCartaWrite"].index = -1;
        setPanels(v, false);
    }

    // This has to follow the switch, which has just made a panel visible by card kind. FLUVEXA
    // keeps the programming panel in whatever state the switch left it.
    if (cloudBoxEdition(ctx) || fluvexa) {
        v["SpeedButtonHelp"].visible = false;
        for (const char* p : kFourPanels)
            if (!fluvexa || QLatin1String(p) != QLatin1String("PanelProg800")) v[p].visible = false;
        coverPanels(v, true);
        v["ComboBoxStatoWrite"].enabled = false;
        v["PanelPreselezione"].visible = edit.kind() == std::uint8_t(CardKind::Vehicle);
    }

    // The list is not in the numeric order of the kinds: kind 9 is item 2 and kind 8 is item 3.
    // The mapping must agree with the "Write" list set in the switch above.
    switch (read.kind()) {
    case 1: v["ComboBoxTipoCartaRead"].index = 0; break;
    case 5: v["ComboBoxTipoCartaRead"].index = 1; break;
    case 8: v["ComboBoxTipoCartaRead"].index = 3; break;
    case 9: v["ComboBoxTipoCartaRead"].index = 2; break;
    case 10: v["ComboBoxTipoCartaRead"].index = 4; break;
    default: v["ComboBoxTipoCartaRead"].index = -1;  // kind 7 included: no item of its own
    }

    // Identity: the marker a card written by this desk carries.
    bool zuPass = ctx.zuPassTicked;
    bool idValid = false;
    if (desk::mifareReader(ctx.readerKind)) {
        // Both characters are required together: 'B' as marker and 'A' where the header check
        // would be. This recognises such a card even if the box was not ticked.
        if (read[CardImage::kMifareMarker] == 'B' && read[CardImage::kHeaderCheck] == 'A') zuPass = true;
        idValid = read[CardImage::kMifareMarker] == 'A' || zuPass;
    } else {
        idValid = read[CardImage::kMemoryCardMarker] == 'A';
        // Setting the marker here means that a card written later from the edited image carries
        // it, since the memory-card write does not set it.
        edit[CardImage::kMemoryCardMarker] = 'A';
    }
    v["CheckBoxIdValido"].checked = idValid;
    v["ComboBoxStatoRead"].index = item(read[CardImage::kCardState], 4);
    v["ComboBoxStatoWrite"].index = item(edit[CardImage::kCardState], 4);

    if (!driverPumps) {
        twin(v, "MaskEditKmUltimo", read, edit, [](const CardImage& i) { return number(bytes::triple(i.data() + 39)); });
        twin(v, "MaskEditAutonomia", read, edit, pairAt(42));
        twin(v, "MaskEditMinKm", read, edit, pairAt(44));
        // One byte counts tenths: 85 shows as "8.5", and the highest value, 255, as "25.5".
        const auto tenths = [](int at) {
            return [at](const CardImage& i) { return QStringLiteral("%1.%2").arg(i[at] / 10).arg(i[at] % 10); };
        };
        twin(v, "MaskEditConsumoDa", read, edit, tenths(46));
        twin(v, "MaskEditConsumoA", read, edit, tenths(61));
        const auto plain = [](int at) { return [at](const CardImage& i) { return number(i[at]); }; };
        twin(v, "MaskEditProdotto", read, edit, plain(52));
        twin(v, "MaskEditPompa", read, edit, plain(53));
        twin(v, "MaskEditSocieta", read, edit, plain(54));
    }

    // The header check; a ZuPass card carries 'A' in its place.
    bool ck = false;
    // The tick carries over from the previous showing, so it is confirmed against this card. If
    // the card does not bear it out, the tick is cleared and the ordinary header check decides.
    if (zuPass && read[CardImage::kHeaderCheck] == 'A' && idValid) {
        ck = true;
    } else {
        zuPass = false;
        ck = read.headerCheckMatches();
    }
    v["CheckBoxZuPass"].checked = zuPass;
    v["CheckBoxCK"].checked = ck;
    if (dataCard) {
        // The download button depends on the message number of the card as read, although the
        // panel was chosen by the edited card's kind.
        const int message = read[44];
        v["BitBtnScaricoDati"].visible = (message == 2 || message == 3 || message == 6) && idValid && ck;
    }

    // Only a valid factory card may receive a customer code.
    v["MaskEditCodiceMacchinaWrite"].readOnly = !(read[32] == 99 && read[33] == 99 && idValid && ck);

    for (const char* c : {"PanelAutomezzi", "PanelAutisti", "MaskEditNumeroCartaWrite", "ComboBoxTipoCartaWrite"})
        v[c].enabled = ctx.writeEnabled;
    // Comes last so that it decides the final state: TARN TQ55 keeps the card state locked even
    // where the desk may write.
    v["ComboBoxStatoWrite"].enabled = ctx.writeEnabled && !editionIs(ctx, "TARN TQ55");
    return out;
}

}  // namespace cards
