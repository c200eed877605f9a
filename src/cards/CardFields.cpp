/*
 * Turns what the card editor's controls show into bytes of the edited card image. Number fields go
 * through one table, keyed by control name, which gives each its format, first byte, limit and
 * owning card kind; storing a typed text, finding the bytes it fills and writing shown numbers
 * back all read that table. Ticks, lists and clicks have handlers of their own, several of them on
 * the bits of byte 37. Only prepareQrPass refreshes the header check here, so other changes to
 * bytes 32 to 37 leave byte 38 stale until CardImage::setChecksForWrite.
 */
#include "cards/CardFields.h"

#include "cards/CardBytes.h"
#include "cards/DeskFiles.h"

#include <QtCore/QHash>

namespace cards {

namespace {

using bytes::withBit;

// Limit and Period share their bytes, as do GreatestLitres and Preselection; the edition decides
// which of each two is stored.
enum class Form { Pair, Triple, Tenths, Byte, Limit, GreatestLitres, Preselection, Period, Hundredths1, Hundredths2 };

// The card kinds whose layout holds a field: the header every kind shares, or one kind's own bytes.
enum class Owner { Header, Vehicle, Driver, DataCard, Programming };

struct FieldSpec {
    Form form;
    int at = 0;         // first byte
    int most = 0;       // greatest value the bytes hold (0: whatever the mask admits fits)
    Owner owner = Owner::Vehicle;  // the fields not marked are a vehicle card's
    // 0 keeps a field out of writeBackShownFields, which handles base-100 numbers only.
    int digits = 0;     // the digits a base-100 number shows in its field
};

const QHash<QString, FieldSpec>& fieldSpecs() {
    static const QHash<QString, FieldSpec> specs = {
        {QStringLiteral("MaskEditCodiceMacchinaWrite"), {Form::Pair, 32, CardImage::kMostCustomerCode, Owner::Header, 5}},
        {QStringLiteral("MaskEditNumeroCartaWrite"), {Form::Pair, 34, 0, Owner::Header, 4}},
        {QStringLiteral("MaskEditNumeroAutomezzoWrite"), {Form::Pair, 55, 0, Owner::Vehicle, 4}},
        {QStringLiteral("MaskEditNumeroAutistaWrite"), {Form::Pair, 55, 0, Owner::Driver, 4}},
        {QStringLiteral("MaskEditCodiceWrite"), {Form::Pair, 58, 0, Owner::Vehicle, 4}},
        {QStringLiteral("MaskEditCodiceAutistaWrite"), {Form::Pair, 58, 0, Owner::Driver, 4}},
        {QStringLiteral("MaskEditAutonomiaWrite"), {Form::Pair, 42, 0, Owner::Vehicle, 4}},
        {QStringLiteral("MaskEditMinKmWrite"), {Form::Pair, 44, 0, Owner::Vehicle, 4}},
        {QStringLiteral("MaskEditKmUltimoWrite"), {Form::Triple, 39, 0, Owner::Vehicle, 6}},
        {QStringLiteral("MaskEditConsumoDaWrite"), {Form::Tenths, 46, 255}},
        {QStringLiteral("MaskEditConsumoAWrite"), {Form::Tenths, 61, 255}},
        {QStringLiteral("MaskEditProdottoWrite"), {Form::Byte, 52}},
        {QStringLiteral("MaskEditPompaWrite"), {Form::Byte, 53}},
        {QStringLiteral("MaskEditSocietaWrite"), {Form::Byte, 54}},
        {QStringLiteral("MaskEditLimitaWrite"), {Form::Limit, 49, 0, Owner::Vehicle, 4}},
        {QStringLiteral("MaskEditLitriMaxWrite"), {Form::GreatestLitres, 47, 0, Owner::Vehicle, 4}},
        {QStringLiteral("MaskEditPreselezioneWrite"), {Form::Preselection, 47, 0, Owner::Vehicle, 4}},
        {QStringLiteral("MaskEditPresPeriodoWrite"), {Form::Period, 49, 25599, Owner::Vehicle, 5}},
        {QStringLiteral("MaskEditImpInt1write"), {Form::Byte, 46, 255, Owner::DataCard}},
        {QStringLiteral("MaskEditImpInt2write"), {Form::Byte, 47, 255, Owner::DataCard}},
        {QStringLiteral("MaskEditImpDec1write"), {Form::Hundredths1, 0, 0, Owner::DataCard}},
        {QStringLiteral("MaskEditImpDec2write"), {Form::Hundredths2, 0, 0, Owner::DataCard}},
        // The programming card's pump settings.
        {QStringLiteral("MaskEdit800NumPompaWrite"), {Form::Byte, 258, 255, Owner::Programming}},
        {QStringLiteral("MaskEdit800NumImpHWrite"), {Form::Byte, 259, 255, Owner::Programming}},
        {QStringLiteral("MaskEdit800NumImpLWrite"), {Form::Byte, 260, 255, Owner::Programming}},
        {QStringLiteral("MaskEdit800SeconRifWrite"), {Form::Byte, 261, 255, Owner::Programming}},
        {QStringLiteral("MaskEdit800FineRifWrite"), {Form::Byte, 262, 255, Owner::Programming}},
    };
    return specs;
}

// Vehicle and driver rows both name bytes 55 and 58, and other kinds use the same positions
// differently, so a write-back has to ask this first.
bool ownedBy(Owner owner, std::uint8_t kind) {
    switch (owner) {
    case Owner::Header: return true;
    case Owner::Vehicle: return kind == std::uint8_t(CardKind::Vehicle);
    case Owner::Driver: return kind == std::uint8_t(CardKind::Driver);
    case Owner::DataCard: return kind == std::uint8_t(CardKind::Data) || kind == std::uint8_t(CardKind::DataAlt);
    case Owner::Programming: return kind == std::uint8_t(CardKind::Programming);
    }
    return false;
}

// A base-100 number written back as its field shows it: a byte above 99 comes back carried into the byte before
// (bytes 2 and 150 as 3 and 50). A value its field shows cut, or above `most`, keeps its bytes.
void normalise(std::uint8_t* at, Form form, int digits, int most) {
    const bool triple = form == Form::Triple;
    const int v = triple ? bytes::triple(at) : bytes::pair(at);
    int shown = 1;
    // Ten to the power of `digits`: a four-digit field gives 10000, so bytes 120 and 5 (12005),
    // which it would show cut, stay as they are.
    for (int d = 0; d < digits; ++d) shown *= 10;
    // The customer code shows five digits, so there `most` is the test that stops it: bytes 255
    // and 255 make 25755, and carrying would need 257 in the first byte.
    if (v >= shown || (most > 0 && v > most)) return;
    if (triple) bytes::putTriple(at, v);
    else bytes::putPair(at, v);
}

// The trimmed text as a decimal number, 0 when it is not one.
int numberOf(const QString& text) {
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 0 ? v : 0;
}

// Characters `from` (counted from 1) on, `count` of them, as a number.
int numberAt(const QString& text, int from, int count) { return numberOf(text.mid(from - 1, count)); }

// The three editions that keep the preselection where the others keep the litre limits.
bool preselectionEdition(const QString& edition) {
    return edition == QLatin1String("ZUBOX") || edition == QLatin1String("TARN TQ55") ||
           edition == QLatin1String("FLUVEXA");
}


Stored store(CardImage& edit, const QString& control, const QString& text, const FieldRules& rules) {
    const auto it = fieldSpecs().constFind(control);
    if (it == fieldSpecs().cend()) return Stored::NotHere;
    const FieldSpec& f = *it;
    std::uint8_t* at = edit.data() + f.at;
    const auto fits = [&](int v) { return f.most == 0 || v <= f.most; };
    switch (f.form) {
    case Form::Pair:
    case Form::Triple:
    case Form::Byte: {
        const int v = numberOf(text);
        if (!fits(v)) return Stored::DoesNotFit;
        if (f.form == Form::Pair) bytes::putPair(at, v);
        else if (f.form == Form::Triple) bytes::putTriple(at, v);
        else *at = static_cast<std::uint8_t>(v);
        return Stored::Yes;
    }
    case Form::Tenths: {
        // Characters 1-2 are the units and 4-5 the tenths, with the separator between: "12,5"
        // gives 12 * 10 + 5 = 125. One byte ends at 255, so "25,5" is stored and "25,6" refused.
        const int v = numberAt(text, 1, 2) * 10 + numberAt(text, 4, 2);
        if (!fits(v)) return Stored::DoesNotFit;
        *at = static_cast<std::uint8_t>(v);
        return Stored::Yes;
    }
    case Form::Limit:
        if (preselectionEdition(rules.edition)) return Stored::NotHere;
        // "0123,45" puts 1 and 23 into bytes 49 and 50, then 45 into byte 51. The positions are
        // fixed, so a text stripped of its leading blanks would be cut in the wrong places.
        bytes::putPair(at, numberAt(text, 1, 4));
        edit[51] = static_cast<std::uint8_t>(numberAt(text, 6, 2));
        return Stored::Yes;
    case Form::GreatestLitres:
        if (preselectionEdition(rules.edition)) return Stored::NotHere;
        bytes::putPair(at, numberOf(text));
        // A new greatest quantity replaces the decreasing limit.
        edit[37] = withBit(withBit(edit[37], 1, false), 2, false);
        return Stored::Yes;
    case Form::Preselection:
        if (!preselectionEdition(rules.edition)) return Stored::NotHere;
        bytes::putPair(at, numberOf(text));
        return Stored::Yes;
    case Form::Period: {
        if (!preselectionEdition(rules.edition)) return Stored::NotHere;
        const int v = numberOf(text.left(5));
        // Tested before the general limit, so that a vehicle card gets its own answer from 25001
        // on; other kinds go up to 25599.
        if (v > 25000 && edit.kind() == std::uint8_t(CardKind::Vehicle)) return Stored::PeriodTooLong;
        if (!fits(v)) return Stored::DoesNotFit;
        bytes::putPair(at, v);
        edit[51] = 0;
        return Stored::Yes;
    }
    case Form::Hundredths1:
    case Form::Hundredths2: {
        // The byte depends on the reader, so the table holds no position for these two and `at`
        // goes unused. storedBytes finds the same row and returns a span for both forms, so the
        // optional is never empty here.
        edit[storedBytes(control, rules)->at] = static_cast<std::uint8_t>(numberOf(text) % 256);
        return Stored::Yes;
    }
    }
    return Stored::NotHere;
}

}  // namespace

Stored storeEditedField(CardImage& edit, const QString& control, const QString& text, const FieldRules& rules) {
    return store(edit, control, text, rules);
}

void writeBackShownFields(CardImage& edit, const FieldRules& rules) {
    const bool preselection = preselectionEdition(rules.edition);
    // A QHash has no fixed order, and none is needed: rows that share bytes differ in owner or are
    // split by edition, so no pair is normalised twice.
    for (const FieldSpec& f : fieldSpecs()) {
        if (f.digits == 0 || !ownedBy(f.owner, edit.kind())) continue;
        std::uint8_t* at = edit.data() + f.at;
        switch (f.form) {
        case Form::Limit:  // the pair only: the hundredths byte stores what it shows
        case Form::GreatestLitres:
            if (!preselection) normalise(at, f.form, f.digits, f.most);
            break;
        case Form::Preselection:
            if (preselection) normalise(at, f.form, f.digits, f.most);
            break;
        case Form::Period:
            // A vehicle card's period above 25000 is refused as typed, so it is not written back either.
            if (preselection) normalise(at, f.form, f.digits, 25000);
            break;
        default:
            normalise(at, f.form, f.digits, f.most);
        }
    }
}

bool isStoreField(const QString& control) { return fieldSpecs().contains(control); }

std::optional<ByteSpan> storedBytes(const QString& control, const FieldRules& rules) {
    const auto it = fieldSpecs().constFind(control);
    if (it == fieldSpecs().cend()) return std::nullopt;
    switch (it->form) {
    case Form::Pair:
    case Form::GreatestLitres:
    case Form::Preselection: return ByteSpan{it->at, 2};
    case Form::Triple:
    case Form::Limit:  // the pair and the hundredths byte after it
    case Form::Period: return ByteSpan{it->at, 3};
    case Form::Tenths:
    case Form::Byte: return ByteSpan{it->at, 1};
    case Form::Hundredths1:
    case Form::Hundredths2: {
        // The first factor's byte, with the second's right after it. Cards on a Mifare reader fill
        // only image bytes 0 to 767, so 1017 would lie beyond them.
        const int pump1 = desk::mifareReader(rules.readerKind) ? 765 : 1017;
        return ByteSpan{pump1 + (it->form == Form::Hundredths2 ? 1 : 0), 1};
    }
    }
    return std::nullopt;
}

namespace handlers {

// Needs the old bits beside the new ticks, since two ticks alone do not tell which came last. Km
// is stored as bits 0 and 4 both clear, hours as bit 4 set, neither as bit 0 set.
void vehicleFunctionsChanged(CardImage& edit, std::array<bool, 7> t) {
    std::uint8_t& f = edit[37];
    if (t[1] && bytes::bit(f, 4) && t[0]) t[1] = false;  // km ticked after hours: km wins
    if (t[0] && bytes::bit(f, 0) && t[1]) t[0] = false;
    // Hours ticked over stored km get here with both ticks still on. Bit 0 then stays clear and
    // bit 4 is set, which is how hours are stored, so km drops out.
    f = withBit(f, 0, !(t[0] || t[1]));
    f = withBit(f, 4, t[1]);
    f = withBit(f, 5, t[2]);
    f = withBit(withBit(f, 2, t[3]), 1, t[3]);
    f = withBit(f, 3, t[4]);
    f = withBit(f, 6, t[5]);
    f = withBit(f, 7, t[6]);
}

// Bit 6 holds the pair: clear for t[1], set for t[2]. While it is clear, unticking t[1] or ticking
// t[2] sets it; while it is set, unticking t[2] or ticking t[1] clears it.
void driverFunctionsChanged(CardImage& edit, std::array<bool, 3> t) {
    std::uint8_t& f = edit[37];
    f = withBit(f, 3, t[0]);
    // Every click on either of the pair switches to the other: exactly one stays ticked.
    if (!t[1] && !bytes::bit(f, 6)) t[2] = true, f = withBit(f, 6, true);
    // The tick changes together with the bit so that the later tests find a settled pair; with
    // t[2] left on here, the last line would set bit 6 again.
    if (t[1] && bytes::bit(f, 6)) t[2] = false, f = withBit(f, 6, false);
    if (!t[2] && bytes::bit(f, 6)) t[1] = true, f = withBit(f, 6, false);
    if (t[2] && !bytes::bit(f, 6)) t[1] = false, f = withBit(f, 6, true);
}

void kindChosen(CardImage& edit, int index) {
    // In the order of the list, not of the codes. Code 7, which ownedBy also takes as a data card,
    // cannot be chosen here.
    static const std::uint8_t kinds[] = {1, 5, 9, 8, 10};
    if (index < 0 || index > 4) return;
    edit[36] = kinds[index];
    if (index >= 1) edit[37] = withBit(edit[37], 5, false);
    if (index >= 2) {
        // The number fields show "0001": card number 1 and number 1.
        bytes::putPair(edit.data() + 34, 1);
        bytes::putPair(edit.data() + CardImage::kHolderNumber, 1);
    }
}

void stateChosen(CardImage& edit, int index) {
    if (index >= 0) edit[CardImage::kCardState] = static_cast<std::uint8_t>(index);
}

void downloadMessageChosen(CardImage& edit, int index) {
    if (index >= 0) edit[44] = static_cast<std::uint8_t>(index);
}

int backupClicked(CardImage& edit, bool ticked) {
    edit[44] = ticked ? 1 : 0;
    return edit[44];
}

void blockByKmClicked(CardImage& edit, bool ticked) { edit[57] = withBit(edit[57], 0, ticked); }

void limitFieldClicked(CardImage& edit) { edit[37] = withBit(edit[37], 1, true); }

void keypadPreselectionClicked(CardImage& edit, bool ticked) { edit[37] = withBit(edit[37], 1, ticked); }

std::array<bool, 100> driverPumpsChanged(CardImage& edit, std::array<bool, 100> ticks, int clicked) {
    if (clicked == 99)
        for (int i = 0; i < 99; ++i) ticks[static_cast<std::size_t>(i)] = ticks[99];
    bool any = false;
    // The pump bytes are rebuilt from the ticks, so an unticked pump needs no case of its own. The
    // 13 bytes give 104 bits for 99 pumps.
    for (int b = 39; b <= 51; ++b) edit[b] = 0;
    for (int i = 0; i < 99; ++i) {
        if (!ticks[static_cast<std::size_t>(i)]) continue;
        any = true;
        // Pump 10 is index 9 and goes to byte 40, bit 1; pump 99 is index 98 and goes to byte 51,
        // bit 2.
        edit[39 + i / 8] = withBit(edit[39 + i / 8], i % 8, true);
    }
    edit[52] = any ? 100 : 0;
    ticks[99] = any;
    return ticks;
}

void zuPassClicked(CardImage& edit, bool ticked) { edit[CardImage::kMifareMarker] = ticked ? 'B' : 'A'; }

}  // namespace handlers

// Has to run before qrPassText, which copies byte 38 as it finds it. The marker at 767 lies
// outside both the check and the text.
void prepareQrPass(CardImage& edit) {
    edit[CardImage::kMifareMarker] = 'A';
    edit[CardImage::kHeaderCheck] = edit.headerCheck();
}

QString qrPassText(const CardImage& edit, const QString& cloudHost) {
    QString hex;
    for (int i = 32; i <= 64; ++i) hex += QStringLiteral("%1").arg(edit[i], 2, 16, QLatin1Char('0')).toUpper();
    return QLatin1Char('"') + QStringLiteral("https://") + cloudHost + QStringLiteral("/webapp?QRI=") + hex +
           QLatin1Char('"');
}

}  // namespace cards
