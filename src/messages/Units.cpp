/*
 * Carries the unit names from stored values or a fixed-column choice item into the consumption
 * texts and message placeholders. The column widths bind the parts together: changing an item's
 * layout means changing the offsets in unitsFromItem.
 */
#include "messages/Units.h"

namespace messages {

UnitNames UnitNames::fromStored(const QString& unit, const QString& shortUnit, const QString& distance,
                                const QString& shortDistance) {
    return {unit + QLatin1Char(' '), shortUnit + QLatin1Char(' '), distance, shortDistance + QLatin1Char(' ')};
}

const QStringList& unitItems() {
    static const QStringList items{
        QStringLiteral("Litri ,L. ,Chilometri,Km "), QStringLiteral("Litres,L. ,Kilometres,Km "),
        QStringLiteral("Gallon,G. ,Miles     ,Mil"), QStringLiteral("Pint  ,P. ,Miles     ,Mil"),
        QStringLiteral("Quarts,Q. ,Miles     ,Mil"),
    };
    return items;
}

UnitNames unitsFromItem(const QString& item) {
    // "Gallon,G. ,Miles     ,Mil" gives "Gallon", "G. ", "Miles" with five blanks, and "Mil"; an
    // item that is too short gives short or empty names.
    return {item.mid(0, 6), item.mid(7, 3), item.mid(11, 10), item.mid(22, 3)};
}

QStringList consumptionItems(const UnitNames& units) {
    return {units.shortDistance + QLatin1Char('/') + units.unit,
            units.unit + QStringLiteral("/100") + units.shortDistance};
}

namespace {

void fillOne(QString& line, QLatin1StringView placeholder, const QString& value) {
    const qsizetype width = placeholder.size();
    // A stored "Gallon" is held as "Gallon " with its blank, seven characters, and is cut back to
    // the six of $UNIT$.
    const QString fitted = value.left(width).leftJustified(width, QLatin1Char(' '));
    // Searching on from at + 1 ends the loop even when the value itself contains the placeholder.
    for (qsizetype at = line.indexOf(placeholder); at >= 0; at = line.indexOf(placeholder, at + 1))
        line.replace(at, width, fitted);
}

}  // namespace

void fillUnitPlaceholders(QString& line, const UnitNames& units) {
    fillOne(line, QLatin1StringView("$UNIT$"), units.unit);
    fillOne(line, QLatin1StringView("$U$"), units.shortUnit);
    fillOne(line, QLatin1StringView("$CHILOMET$"), units.distance);
    fillOne(line, QLatin1StringView("$K$"), units.shortDistance);
}

}  // namespace messages
