#include "reports/PassRecordView.h"

#include "reports/ReportFields.h"
#include "reports/ReportNumbers.h"

#include <optional>

namespace reports::pass {

namespace {

using fields::cols;

// A count of the device divided by its unit (metres per km, seconds per hour...), in the shortest decimal form of
// the exact quotient: 353 s are 0.0980555555555556 h.
QString shortest(qint64 count, qint64 unit, const QString& separator) {
    return archive::numbers::general(platform::number::Quotient{count, unit}, separator);
}

// A position pair: both values in millionths of a degree; nothing when either is zero.
QString position(QStringView line, int first, int second) {
    const int a = fields::lenient(cols(line, first, first + 9));
    const int b = fields::lenient(cols(line, second, second + 9));
    if (a == 0 || b == 0) return {};
    constexpr qint64 kMillionths = 1000000;
    return shortest(a, kMillionths, QStringLiteral(".")) + QLatin1Char(',') + shortest(b, kMillionths, QStringLiteral("."));
}

// "$FF" or "0xFF" (leading blanks and a sign allowed), up to eight digits, taken as a signed 32-bit number as the
// integer conversion does; nothing when the text is not written that way.
std::optional<double> hexadecimal(QStringView text) {
    qsizetype i = 0;
    while (i < text.size() && text[i] == QLatin1Char(' ')) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+'))) negative = text[i++] == QLatin1Char('-');
    if (text.mid(i).startsWith(QLatin1Char('$')))
        i += 1;
    else if (text.mid(i).startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        i += 2;
    else
        return std::nullopt;
    const QStringView digits = text.mid(i);
    if (digits.isEmpty() || digits.size() > 8) return std::nullopt;
    bool ok = false;
    const quint32 value = digits.toUInt(&ok, 16);
    if (!ok) return std::nullopt;
    const auto signedValue = static_cast<qint32>(value);
    return negative ? -double(signedValue) : double(signedValue);
}

}  // namespace

double parseCardCode(QStringView text) {
    if (text.size() > 10) text = text.right(10);
    if (text.size() == 10) {
        if (const auto head = fields::strict(text.left(4)); head && *head > 4290) return 4294967295.0;
    }
    if (const auto hex = hexadecimal(text)) return *hex;
    return fields::lenient(text);
}

QList<std::pair<QString, QString>> viewerFields(QStringView line, const QString& sep) {
    line = line.left(298);
    const auto plain = [&](int first, int last) { return cols(line, first, last).toString(); };
    // The codes are whole numbers (at most 4294967295), held exactly by the double.
    const auto scaled = [&](int first, int last, qint64 unit) {
        return shortest(qint64(parseCardCode(cols(line, first, last))), unit, sep);
    };
    return {
        {QStringLiteral("MaskEditVpTagAuti"), plain(1, 4)},
        {QStringLiteral("MaskEditVpNumMezzo"), plain(6, 9)},
        {QStringLiteral("MaskEditVpKmDigit"), plain(11, 16)},
        {QStringLiteral("MaskEditVpTracciato"), plain(48, 50)},
        {QStringLiteral("MaskEditVpFirmwareVp"), plain(52, 54)},
        {QStringLiteral("MaskEditVpFirmwareVireo"), plain(56, 58)},
        {QStringLiteral("MaskEditVpNumAuti"), plain(60, 63)},
        {QStringLiteral("MaskEditVpNumVirpass"), plain(65, 68)},
        {QStringLiteral("MaskEditVpMessaggio"), plain(70, 72)},
        {QStringLiteral("MaskEditVpContaMetri"), scaled(74, 83, 1000)},
        {QStringLiteral("MaskEditVpContaMinuti"), scaled(85, 94, 3600)},
        {QStringLiteral("MaskEditVpFermo"), scaled(96, 105, 3600)},
        {QStringLiteral("MaskEditVpSalita"), scaled(107, 116, 1000)},
        {QStringLiteral("MaskEditVpDiscesa"), scaled(118, 127, 1000)},
        {QStringLiteral("MaskEditVpMediaAcc"), scaled(129, 133, 100)},
        {QStringLiteral("MaskEditVpC1"), plain(135, 144)},
        {QStringLiteral("MaskEditVpC2"), plain(146, 155)},
        {QStringLiteral("MaskEditVpC3"), plain(157, 166)},
        {QStringLiteral("MaskEditVpC4"), plain(168, 177)},
        {QStringLiteral("MaskEditVpUltimaPos"), position(line, 179, 190)},
        {QStringLiteral("MaskEditVpDestPiuDistante"), position(line, 201, 212)},
        {QStringLiteral("MaskEditVpPosIni"), position(line, 223, 234)},
    };
}

}  // namespace reports::pass
