/*
 * Reads and writes the fixed-width registry line shared by vehicles and drivers. Both specialised
 * parsers go through RegistryLine::parse and wrap its result, so a line refused there is refused
 * for either with the same error. format() puts the fields at the offsets parse() reads, so a
 * changed width or position must change in both.
 */
#include "archive/RegistryLine.h"

#include "archive/DriverLine.h"
#include "archive/VehicleLine.h"

#include <optional>

namespace archive {

using platform::Fault;
using platform::failure;

// Pads but never cuts: 7 gives "0007", while 12345 would give five characters and shift every
// later field.
QString fourDigits(int n) { return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')); }

namespace {

// A run of characters read as a whole number, blanks removed; nullopt when it is not one.
std::optional<int> numberIn(QStringView text) {
    // Blanks go wherever they stand, so "1 2" reads as 12.
    QString digits;
    for (QChar c : text)
        if (c != u' ') digits.append(c);
    if (digits.isEmpty()) return std::nullopt;
    // isDigit() also accepts digits of other scripts, hence the bound at 127.
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > 127) return std::nullopt;
    bool ok = false;
    const int n = digits.toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

QString fitted(const QString& text, int width) { return text.left(width).leftJustified(width, u' '); }

}  // namespace

int RegistryLine::numberOf(QStringView line) { return numberIn(line.left(4)).value_or(0); }

platform::Result<RegistryLine> RegistryLine::parse(QStringView line) {
    // The fixed indexes up to 104 below rely on this check.
    if (line.size() < kLength)
        return failure(Fault::BadLine, QStringLiteral("riga dell'anagrafica piu' corta di 105 caratteri"));
    const int n = numberOf(line);
    if (n < 1 || n > kMaxNumber) return failure(Fault::BadLine, QStringLiteral("riga dell'anagrafica senza numero"));
    RegistryLine r;
    r.number = n;
    r.name = line.mid(5, kNameWidth).toString();
    r.group = line.mid(46, kGroupWidth).toString();
    // An unreadable tag becomes 0 and does not refuse the line.
    r.tag = numberIn(line.mid(97, 4)).value_or(0);
    r.counterType = line[102];
    r.replacedMark = line[104];
    return r;
}

QString RegistryLine::format() const {
    const QChar comma = u',';
    const auto oneChar = [](QChar c) { return c.isNull() ? QChar(u' ') : c; };
    return fourDigits(number) + comma + fitted(name, kNameWidth) + comma + fitted(group, kGroupWidth) + comma +
           fourDigits(tag) + comma + oneChar(counterType) + comma + oneChar(replacedMark);
}

QString RegistryLine::code() const { return fourDigits(number); }

platform::Result<VehicleLine> VehicleLine::parse(QStringView line) {
    auto r = RegistryLine::parse(line);
    if (!r.ok()) return r.error();
    return VehicleLine(r.value());
}

VehicleLine::Counter VehicleLine::counter() const {
    if (counterType == u'*') return Counter::Hours;
    if (counterType == u'!') return Counter::TenthsOfHours;
    return Counter::Km;
}

int VehicleLine::kmMillions() const {
    const char16_t c = counterType.unicode();
    // '3' gives 3; the hour marks and a blank give 0.
    return c >= u'1' && c <= u'6' ? c - u'0' : 0;
}

platform::Result<DriverLine> DriverLine::parse(QStringView line) {
    auto r = RegistryLine::parse(line);
    if (!r.ok()) return r.error();
    return DriverLine(r.value());
}

}  // namespace archive
