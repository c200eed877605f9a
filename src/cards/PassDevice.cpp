/*
 * Turns the texts of named controls into bytes of the card images. Two tables map a control's name
 * to its place: four-byte counters with a scale, and single-byte fields. The store functions look
 * the control up, check the range and then write the same bytes to both images, so a refused value
 * changes neither. The remaining functions work on fixed positions or plain values.
 */
#include "cards/PassDevice.h"

#include "cards/CardBytes.h"

#include <QtCore/QHash>

#include <algorithm>

namespace cards::pass {

namespace {

struct Counter {
    int at;
    int scale;       // metres a kilometre, seconds an hour
    bool reprogram;  // ticks "Riprog.Dati Perc."
};

const QHash<QString, Counter>& counters() {
    static const QHash<QString, Counter> c = {
        {QStringLiteral("MaskEditVpContaMetri"), {144, 1000, true}},
        {QStringLiteral("MaskEditVpContaMinuti"), {148, 3600, true}},
        {QStringLiteral("MaskEditVpFermo"), {152, 3600, true}},
        {QStringLiteral("MaskEditVpSalita"), {156, 1000, true}},
        {QStringLiteral("MaskEditVpDiscesa"), {160, 1000, true}},
        {QStringLiteral("MaskEditVpMetriUltimoRif"), {164, 1000, false}},
        {QStringLiteral("MaskEditVpMinUltimoRif"), {168, 3600, false}},
    };
    return c;
}

const QHash<QString, int>& byteFields() {
    static const QHash<QString, int> b = {
        {QStringLiteral("MaskEditVpV1"), 216},   {QStringLiteral("MaskEditVpV2"), 218},
        {QStringLiteral("MaskEditVpV3"), 220},   {QStringLiteral("MaskEditVpVMAX"), 222},
        {QStringLiteral("MaskEditVpDebug"), 223},
    };
    return b;
}

}  // namespace

std::optional<long long> wholePart(const QString& text) {
    QString t = text.trimmed();
    const int comma = t.indexOf(QLatin1Char(','));
    const int point = t.indexOf(QLatin1Char('.'));
    // The comma is looked for first: "12,9" and "12.9" both give 12, but "1.234,5" leaves "1.234",
    // which is no whole number and yields nothing.
    if (comma >= 0) t = t.left(comma);
    else if (point >= 0) t = t.left(point);
    bool ok = false;
    const long long v = t.trimmed().toLongLong(&ok);
    if (!ok || v < 0) return std::nullopt;
    return v;
}

namespace {

// A speed or log value: its whole-number part, 0 when that is no number.
long long numberOr0(const QString& text) { return wholePart(text).value_or(0); }

}  // namespace

bool storeCounter(CardDesk& desk, const QString& control, const QString& text) {
    const auto it = counters().constFind(control);
    if (it == counters().cend()) return false;
    const auto whole = wholePart(text);
    // The counters hold 32 bits: a value beyond them is no number the pass device can take.
    if (!whole || *whole > 0xFFFFFFFFLL / it->scale) return false;
    // The check before makes this cast exact. At scale 3600 the largest whole part accepted is
    // 1193046, stored as 4294965600; 12 hours become 43200.
    const auto value = static_cast<std::uint32_t>(*whole * it->scale);
    bytes::putBe32(desk.readImage.data() + it->at, value);
    bytes::putBe32(desk.editImage.data() + it->at, value);
    return true;
}

bool counterAsksReprogramming(const QString& control) {
    const auto it = counters().constFind(control);
    return it != counters().cend() && it->reprogram;
}

bool storeByteField(CardDesk& desk, const QString& control, const QString& text) {
    const auto it = byteFields().constFind(control);
    if (it == byteFields().cend()) return false;
    // Unlike a counter, a text that is no number is not refused: it stores 0 and reports success,
    // and so does "-5".
    const long long number = numberOr0(text);
    // One byte each: a larger value would wrap round to another speed.
    if (number > 255) return false;
    const auto v = static_cast<std::uint8_t>(number);
    desk.readImage[*it] = v;
    desk.editImage[*it] = v;
    return true;
}

std::optional<ByteSpan> storedBytes(const QString& control) {
    if (const auto c = counters().constFind(control); c != counters().cend()) return ByteSpan{c->at, 4};
    if (const auto b = byteFields().constFind(control); b != byteFields().cend()) return ByteSpan{*b, 1};
    return std::nullopt;
}

int reprogrammingRequest(CardImage& edit, bool counters, bool parameters) {
    // Both boxes must be tested first, or a double request would come out as 2, counters alone.
    edit[128] = counters && parameters ? 4 : counters ? 2 : parameters ? 3 : 0;
    const int state = counters || parameters ? 3 : 0;
    edit[CardImage::kCardState] = static_cast<std::uint8_t>(state);
    return state;
}

// The field just left wins and its neighbours are pulled to it. Leaving field 1 with 50, 40, 60
// gives 40, 40, 60; leaving field 0 with 70, 50, 60 gives 70 three times.
std::array<QString, 3> speedOrder(int left, std::array<QString, 3> t) {
    const auto v = [&t](int i) { return numberOr0(t[static_cast<std::size_t>(i)]); };
    switch (left) {
    case 0:
        // Whole parts are compared but texts are copied, and equality copies too: "50,9" replaces
        // "50,2".
        if (v(0) >= v(1)) t[1] = t[0];
        if (v(0) >= v(2)) t[2] = t[0];
        break;
    case 1:
        if (v(1) < v(0)) t[0] = t[1];
        if (v(1) >= v(2)) t[2] = t[1];
        break;
    case 2:
        if (v(2) < v(0)) t[0] = t[2];
        if (v(2) < v(1)) t[1] = t[2];
        break;
    }
    return t;
}

int logValue(const std::array<bool, 4>& ticked) {
    int v = 0;
    // Items 0 and 2 ticked give 1 + 4 = 5.
    for (int i = 0; i < 4; ++i)
        if (ticked[static_cast<std::size_t>(i)]) v += 1 << i;
    return v;
}

void clearPrevious(CardDesk& desk) {
    // These are the two four-byte counters at 164 and 168 in the table above.
    for (int b = 164; b <= 171; ++b) {
        desk.readImage[b] = 0;
        desk.editImage[b] = 0;
    }
}

void showCarriedVehicle(CardDesk& desk) {
    // Each image is copied within itself, so differences between the two remain; the source bytes
    // 64 to 95 stay in place.
    for (CardImage* image : {&desk.readImage, &desk.editImage})
        std::copy(image->bytes.begin() + 64, image->bytes.begin() + 96, image->bytes.begin() + 32);
}

}  // namespace cards::pass
