#include "cards/PassDevice.h"

#include "cards/CardBytes.h"

#include <QtCore/QHash>

namespace cards::pass {

namespace {

enum class Form { Counter, Byte };

struct FieldSpec {
    Form form;
    int at;
    int scale = 1;      // a counter's unit in the card: 1000 metres a kilometre, 3600 seconds an hour
    bool counter = false;  // its change asks for the counters to be reprogrammed
};

const QHash<QString, FieldSpec>& fieldSpecs() {
    static const QHash<QString, FieldSpec> specs = {
        {QStringLiteral("MaskEditVpContaMetri"), {Form::Counter, 144, 1000, true}},
        {QStringLiteral("MaskEditVpContaMinuti"), {Form::Counter, 148, 3600, true}},
        {QStringLiteral("MaskEditVpFermo"), {Form::Counter, 152, 3600, true}},
        {QStringLiteral("MaskEditVpSalita"), {Form::Counter, 156, 1000, true}},
        {QStringLiteral("MaskEditVpDiscesa"), {Form::Counter, 160, 1000, true}},
        {QStringLiteral("MaskEditVpMetriUltimoRif"), {Form::Counter, 164, 1000}},
        {QStringLiteral("MaskEditVpMinUltimoRif"), {Form::Counter, 168, 3600}},
        {QStringLiteral("MaskEditVpV1"), {Form::Byte, 216}},
        {QStringLiteral("MaskEditVpV2"), {Form::Byte, 218}},
        {QStringLiteral("MaskEditVpV3"), {Form::Byte, 220}},
        {QStringLiteral("MaskEditVpVMAX"), {Form::Byte, 222}},
        {QStringLiteral("MaskEditVpDebug"), {Form::Byte, 223}},
    };
    return specs;
}

qint64 numberOrZero(const QString& text) { return wholeNumber(text).value_or(0); }

}  // namespace

std::optional<qint64> wholeNumber(const QString& text) {
    QString whole = text;
    const qsizetype comma = whole.indexOf(QLatin1Char(','));
    if (comma >= 0) whole.truncate(comma);
    else if (const qsizetype point = whole.indexOf(QLatin1Char('.')); point >= 0) whole.truncate(point);
    bool ok = false;
    const qint64 v = whole.trimmed().toLongLong(&ok);
    if (!ok) return std::nullopt;
    return v;
}

Stored storeField(CardDesk& desk, const QString& control, const QString& text) {
    const auto it = fieldSpecs().constFind(control);
    if (it == fieldSpecs().cend()) return Stored::NotHere;
    const FieldSpec& f = *it;
    if (f.form == Form::Counter) {
        const std::optional<qint64> v = wholeNumber(text);
        if (!v) return Stored::NotANumber;
        // The counters are unsigned 32-bit numbers: a negative or too large value would wrap round.
        const qint64 units = *v * f.scale;
        if (*v < 0 || units > 0xFFFFFFFFLL) return Stored::DoesNotFit;
        for (CardImage* image : {&desk.readImage, &desk.editImage})
            bytes::putBe32(image->data() + f.at, static_cast<std::uint32_t>(units));
        return Stored::Yes;
    }
    const qint64 v = numberOrZero(text);
    if (v < 0 || v > 255) return Stored::DoesNotFit;
    desk.readImage[f.at] = static_cast<std::uint8_t>(v);
    desk.editImage[f.at] = static_cast<std::uint8_t>(v);
    return Stored::Yes;
}

bool isCounterField(const QString& control) {
    const auto it = fieldSpecs().constFind(control);
    return it != fieldSpecs().cend() && it->counter;
}

bool isSpeedField(const QString& control) {
    return control == QLatin1String("MaskEditVpV1") || control == QLatin1String("MaskEditVpV2") ||
           control == QLatin1String("MaskEditVpV3") || control == QLatin1String("MaskEditVpVMAX");
}

int requestReprogramming(CardImage& edit, bool counters, bool parameters) {
    edit[128] = counters && parameters ? 4 : counters ? 2 : parameters ? 3 : 0;
    const int state = counters || parameters ? 3 : 0;
    edit[CardImage::kCardState] = static_cast<std::uint8_t>(state);
    return state;
}

QList<SpeedCopy> speedOrder(int left, const std::array<QString, 3>& speeds) {
    const qint64 v1 = numberOrZero(speeds[0]), v2 = numberOrZero(speeds[1]), v3 = numberOrZero(speeds[2]);
    QList<SpeedCopy> copies;
    switch (left) {
    case 0:
        if (v1 >= v2) copies.append({1, 0});
        if (v1 >= v3) copies.append({2, 0});
        break;
    case 1:
        if (v2 < v1) copies.append({0, 1});
        if (v2 >= v3) copies.append({2, 1});
        break;
    case 2:
        if (v3 < v1) copies.append({0, 2});
        if (v3 < v2) copies.append({1, 2});
        break;
    default:
        break;
    }
    return copies;
}

int logOptions(const std::array<bool, 4>& ticks) {
    int sum = 0;
    for (int b = 0; b < 4; ++b)
        if (ticks[static_cast<std::size_t>(b)]) sum += 1 << b;
    return sum;
}

std::array<bool, 4> logTicks(int options) {
    std::array<bool, 4> ticks{};
    for (int b = 0; b < 4; ++b) ticks[static_cast<std::size_t>(b)] = (options >> b) & 1;
    return ticks;
}

void clearPreviousEnabling(CardDesk& desk) {
    for (int at = 164; at <= 171; ++at) {
        desk.readImage[at] = 0;
        desk.editImage[at] = 0;
    }
}

void showCarriedVehicle(CardDesk& desk) {
    for (CardImage* image : {&desk.readImage, &desk.editImage})
        for (int i = 0; i < 32; ++i) (*image)[32 + i] = (*image)[64 + i];
}

}  // namespace cards::pass
